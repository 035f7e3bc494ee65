#pragma once

// The texts of the action sequences: each step's description in the run's
// step list, the attack series' item names and progress lines, and the two
// verdicts on an attack attempt.
//
// Thread: any; pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruzad_ived/plugins/recurring/settings/recurring.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace ruzad_ived::plugins::sequences::texts
{

// The automations a toggle step switches, by its feature byte.
[[nodiscard]] std::string_view toggle_feature_name(std::uint8_t feature);
// "Бонус Ветерана" … "Искажающий туман"; the index itself past the list.
[[nodiscard]] std::string_view ability_name(std::uint8_t ability);
// "замок" … "форт".
[[nodiscard]] std::string_view building_accusative(std::uint8_t building);
// "замка" … "форта".
[[nodiscard]] std::string_view building_genitive(std::uint8_t building);

// The display name of a consumables-catalog id, or the id itself.
[[nodiscard]] std::string consumable_display_name(std::string_view id);

[[nodiscard]] std::string describe_command_step(const plugins::sequences::records::ActionStep& step);

// The series kinds: 0 bait, 1 attack, 2 protection scroll, 3 totem.
enum class SeriesKind : std::uint8_t
{
    Bait,
    Attack,
    Protect,
    Totem,
};

[[nodiscard]] SeriesKind series_kind(const plugins::recurring::settings::recurring_action::RecurringAction& action);
[[nodiscard]] std::string series_item_name(
    const plugins::recurring::settings::recurring_action::RecurringAction& action);
[[nodiscard]] std::string series_out_of_stock_text(
    const plugins::recurring::settings::recurring_action::RecurringAction& action);
[[nodiscard]] std::string series_progress_text(SeriesKind kind, std::uint16_t done, std::uint16_t total);

// The bots do not attack from minute 57 of an hour to the end of minute 2 of
// the next: a bait laid then draws nothing.
struct BotBreak
{
    // Until the next hh:03:00 on the server's clock.
    std::uint32_t wait_secs = 0;
    // That moment, "HH:MM".
    std::string until;
    bool operator==(const BotBreak&) const = default;
};

// None outside the break.
[[nodiscard]] std::optional<BotBreak> bot_break(std::uint64_t server_ms_of_day);
// "<label>: ждём 15:03 — с :57 до :03 боты не нападают"
[[nodiscard]] std::string bot_break_detail(std::string_view step_label, std::string_view until);

// Refusals in a row one repetition takes before the series gives up.
inline constexpr std::uint32_t MAX_SERIES_REFUSALS = 15;
// "игра не принимает «<name>» (<progress>)"
[[nodiscard]] std::string series_refused_text(std::string_view name, std::string_view progress);

// The resume record after repetition `repetition` connected: none once the
// series is over, or when it has no end or more runs than may be resumed.
[[nodiscard]] std::optional<plugins::recurring::settings::recurring::SeriesResume> connected_resume_record(
    const plugins::recurring::settings::recurring_action::RecurringAction& action,
    std::uint16_t repetition,
    std::uint16_t total);

} // namespace ruzad_ived::plugins::sequences::texts
