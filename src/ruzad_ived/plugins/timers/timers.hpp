#pragma once

// Timers as the scheduler sees them: when a timer is due, the records of one
// run (request, result, report), the per-timer bookkeeping of recorded
// outcomes and retries, the JSON the list is saved as, and the Russian texts
// of finished runs.
//
// Thread: any; pure.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/town.hpp"
#include "ruzad_ived/plugins/timers/settings/timers.hpp"

namespace ruzad_ived::plugins::timers
{

using settings::timer_action::TimerAction;
using settings::timers::Timer;
using settings::timers::TimerOutcomeKind;

// ---- One run ----

struct Manual
{
    bool operator==(const Manual&) const = default;
};

// A run by hand that stands for the timer's open occurrence.
struct ManualOpen
{
    std::uint64_t occurrence_ms = 0;
    bool operator==(const ManualOpen&) const = default;
};

struct Scheduled
{
    bool operator==(const Scheduled&) const = default;
};

using TimerRunMode = std::variant<Manual, ManualOpen, Scheduled>;

struct TimerRunRequest
{
    TimerRunMode mode = Scheduled{};
    std::string id;
    std::string label;
    std::uint64_t occurrence_ms = 0;
    std::uint64_t armed_at_ms = 0;
    // Units of this occurrence used by an earlier, interrupted run.
    std::uint8_t used_before = 0;
    // The character whose timer this is; its report counts only while that
    // character is still the active one. Empty without a character.
    std::string character;
    bool operator==(const TimerRunRequest&) const = default;
};

namespace result
{
struct Done
{
    bool operator==(const Done&) const = default;
};

struct PartlyUsed
{
    std::uint8_t used = 0;
    std::uint8_t total = 0;
    bool operator==(const PartlyUsed&) const = default;
};

struct OutOfStock
{
    bool last_charge_kept = false;
    bool operator==(const OutOfStock&) const = default;
};

struct UnavailableNow
{
    bool operator==(const UnavailableNow&) const = default;
};

struct ComplectNotFound
{
    std::string name;
    bool operator==(const ComplectNotFound&) const = default;
};

struct TargetGone
{
    bool operator==(const TargetGone&) const = default;
};

struct DoneWithNote
{
    std::string note;
    bool operator==(const DoneWithNote&) const = default;
};

struct Interrupted
{
    std::uint8_t used = 0;
    bool operator==(const Interrupted&) const = default;
};

struct Unconfirmed
{
    std::uint8_t used = 0;
    bool operator==(const Unconfirmed&) const = default;
};

struct Refused
{
    std::string reason;
    std::uint8_t used = 0;
    bool operator==(const Refused&) const = default;
};

struct AbilityFailed
{
    bool operator==(const AbilityFailed&) const = default;
};

struct AbilityAlreadyActive
{
    bool operator==(const AbilityAlreadyActive&) const = default;
};

struct NotAvailable
{
    bool operator==(const NotAvailable&) const = default;
};

struct NotStarted
{
    std::string reason;
    bool operator==(const NotStarted&) const = default;
};

struct RetryAfter
{
    std::chrono::nanoseconds delay{};
    bool operator==(const RetryAfter&) const = default;
};

struct Held
{
    std::optional<std::string> reason;
    bool operator==(const Held&) const = default;
};

struct Skipped
{
    std::optional<std::string> reason;
    bool operator==(const Skipped&) const = default;
};

struct ConfigError
{
    std::string reason;
    bool operator==(const ConfigError&) const = default;
};

struct Late
{
    std::uint32_t lateness_secs = 0;
    bool operator==(const Late&) const = default;
};
} // namespace result

using TimerRunResult = std::variant<
    result::Done,
    result::PartlyUsed,
    result::OutOfStock,
    result::UnavailableNow,
    result::ComplectNotFound,
    result::TargetGone,
    result::DoneWithNote,
    result::Interrupted,
    result::Unconfirmed,
    result::Refused,
    result::AbilityFailed,
    result::AbilityAlreadyActive,
    result::NotAvailable,
    result::NotStarted,
    result::RetryAfter,
    result::Held,
    result::Skipped,
    result::ConfigError,
    result::Late>;

inline constexpr std::chrono::seconds PASSING_RETRY{30};
inline constexpr std::chrono::seconds WINDOW_RETRY{5};

struct TimerRunReport
{
    TimerRunRequest request;
    TimerRunResult result;
};

// ---- Bookkeeping of the scheduler ----

struct RecordedOutcome
{
    std::uint64_t at_ms = 0;
    std::uint8_t kind = 0;
    std::uint64_t occurrence_ms = 0;
    std::uint64_t armed_at_ms = 0;
    bool disarmed = false;
    bool operator==(const RecordedOutcome&) const = default;
};

struct OccurrenceCount
{
    std::uint64_t occurrence_ms = 0;
    std::uint8_t count = 0;
    bool operator==(const OccurrenceCount&) const = default;
};

using OccurrenceCounts = std::unordered_map<std::string, OccurrenceCount>;

struct TimerRunMemory
{
    std::unordered_map<std::string, RecordedOutcome> outcomes;
    OccurrenceCounts used_so_far;
    OccurrenceCounts retries;
    std::unordered_map<std::string, std::uint64_t> in_flight;
    std::unordered_map<std::string, std::uint64_t> held_notified;
};

// Sets lastOutcome, disarms for codes 2, 3 and 7 and for any code of a timer
// without a repeat period, remembers the outcome and sets `dirty`.
void record_timer_outcome(
    Timer& timer,
    TimerRunMemory& memory,
    bool& dirty,
    std::uint64_t occurrence_ms,
    std::uint8_t code,
    std::uint64_t now_ms);
void remember_timer_outcome(TimerRunMemory& memory, const std::string& id, RecordedOutcome outcome);
[[nodiscard]] std::uint8_t retry_count_for(
    const OccurrenceCounts& map,
    const std::string& id,
    std::uint64_t occurrence_ms);
std::uint8_t bump_retry_count(OccurrenceCounts& map, const std::string& id, std::uint64_t occurrence_ms);
void put_occurrence_count(
    OccurrenceCounts& map,
    const std::string& id,
    std::uint64_t occurrence_ms,
    std::uint8_t count);

// Copies newer recorded outcomes of the same arming back into a fresh list;
// answers how many timers changed.
std::size_t restore_recorded_outcomes(std::vector<Timer>& timers, const TimerRunMemory& memory);

// ---- Saved form ----

// One timer as the section "timers" stores it (objects ordered by key).
[[nodiscard]] nlohmann::json timer_json(const Timer& timer);
[[nodiscard]] nlohmann::json timers_json(const std::vector<Timer>& timers);
// Puts the list under "timers" of the section, keeping its other keys; a
// section that is not an object becomes one.
void store_timers_in_section(nlohmann::json& section, nlohmann::json list);

// ---- Texts ----

inline constexpr std::string_view SCHEDULED_PREFIX = "Таймер";
inline constexpr std::string_view MANUAL_PREFIX = "Таймер (вручную)";
inline constexpr std::string_view ABSENT_ACTION = "функция недоступна в этой сборке";
inline constexpr std::string_view ABSENT_TARGET = "Недоступная цель";

[[nodiscard]] std::string short_duration_text(std::uint32_t secs);
// The first 40 characters of the message, "…" after a longer one.
[[nodiscard]] std::string telegram_label(std::string_view message);
[[nodiscard]] std::string_view ability_display_name(settings::timer_action::AbilityKind ability);
// "Сет: {}" by the set's name; none gives "Сет: (удалён)".
[[nodiscard]] std::string set_label(const std::optional<std::string>& name);
// The label of the kinds that need no lookup; none for the others.
[[nodiscard]] std::optional<std::string> plain_action_label(const TimerAction& action);
// "{name} ({tile})" when the map knows the tile under a name; the tile text
// otherwise (also without a map).
[[nodiscard]] std::string tile_label(const movement::map::graph::TileGraph* graph, std::string_view tile);
// "{name} ({town name})" from the first catalog row with the same reference
// and town; "{town}/Build(\"..\")" or "{town}/Code(\"..\")" otherwise.
[[nodiscard]] std::string building_label(
    const std::vector<movement::town::TownBuildingRow>& rows,
    const settings::timer_action::GoToBuilding& action);
[[nodiscard]] std::optional<std::string> timer_notice_text(
    const TimerAction& action,
    std::string_view label,
    std::uint8_t used_before,
    const TimerRunResult& result);
[[nodiscard]] std::string timer_stopped_text(
    const TimerAction& action,
    std::string_view label,
    std::string_view reason);

[[nodiscard]] inline std::uint8_t saturating_add(std::uint8_t a, std::uint8_t b)
{
    const unsigned sum = unsigned{a} + unsigned{b};
    return sum > 255 ? std::uint8_t{255} : static_cast<std::uint8_t>(sum);
}

} // namespace ruzad_ived::plugins::timers
