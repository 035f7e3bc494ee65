#pragma once

// Recurring series on the engine side: the check of the action a series is
// to repeat, the start of its prepared sequence, and the resume record kept
// in the character's "recurring" section while a series runs.
//
// Thread: the calling task; `save_series_resume` blocks for the file work and
// `check_series_action` for the player lookup of an attack. The engine's
// ports are `plugins::recurring::init_ports::recurring_ports`.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/plugins/player_info/records/card.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/recurring/settings/recurring.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace rozuz_ovezoz::plugins::recurring
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::recurring";
inline constexpr std::string_view SECTION = "recurring";
inline constexpr std::string_view UNAVAILABLE_TEXT = "функция недоступна в этой сборке";

using ruzad_ived::plugins::recurring::settings::recurring::RecurringAction;
using ruzad_ived::plugins::recurring::settings::recurring::SeriesResume;

// The stored form: {"action", "label", "done", "total"}.
[[nodiscard]] nlohmann::json series_resume_json(const SeriesResume& record);

// What a series needs of the engine.
struct RecurringPorts
{
    // The settings store the resume record is kept in.
    settings::PlayerSettings* player = nullptr;
    // After a write of the active character's settings: pushes them to the
    // drivers and publishes them.
    std::function<void()> settings_changed;
    // Hands a sequence to the runner; the error is the runner's refusal.
    std::function<std::expected<void, std::string>(ruzad_ived::plugins::sequences::records::ActionSequence)> start;
    // The public card of a player by nick; the error is the lookup's text.
    std::function<std::expected<player_info::card::PlayerCard, std::string>(std::string_view nick)> fetch_card;
    // The character's own nick from its session; none when unknown.
    std::function<std::optional<std::string>()> own_nick;
};

// Writes `record` as the "resume" of the character's "recurring" section, or
// {} for none; a write that would change nothing is skipped, and the active
// character's settings are put in force and published after a write of
// theirs. No puid does nothing; every failure is logged and swallowed.
void save_series_resume(
    const RecurringPorts& ports,
    std::optional<std::string_view> puid,
    std::optional<SeriesResume> record);

// Starts the sequence; its name, or the runner's refusal unchanged.
[[nodiscard]] std::expected<std::string, std::string> start_labelled_sequence(
    const RecurringPorts& ports,
    ruzad_ived::plugins::sequences::records::ActionSequence sequence);

// The action to run, or the refusal: protect and totem are not in this
// build; an attack gets a trimmed, checked nick of an online player and the
// single-use form of its catalog entry.
[[nodiscard]] std::expected<RecurringAction, std::string> check_series_action(
    const RecurringPorts& ports,
    RecurringAction action);

// "Bait { item: Primanka }", "Attack { nick: \"N\", action_id: \"…\" }", …
[[nodiscard]] std::string debug_form(const RecurringAction& action);

} // namespace rozuz_ovezoz::plugins::recurring
