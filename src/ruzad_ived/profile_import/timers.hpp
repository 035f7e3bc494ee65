#pragma once
// Timers of imported profiles: the consumable lookup, the use-count limit,
// the trigger builder, the first form's timers and the timers section writer.
// Every imported timer is stored switched off.
//
// Pure. Thread: any.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/plugins/timers/settings/timers.hpp"
#include "ruzad_ived/profile_import/profile_import.hpp"

namespace ruzad_ived::profile_import::timers
{

using plugins::timers::settings::timers::Timer;
using plugins::timers::settings::timers::TimerAction;

struct TimerTrigger
{
    std::uint32_t first_secs = 0;
    std::optional<std::uint32_t> repeat_secs;
};

// The id of the first consumable whose name matches the trimmed name.
[[nodiscard]] std::optional<std::string> find_consumable_key(std::string_view name);
// 1 to 99; a cut above 99 warns.
[[nodiscard]] std::uint8_t limit_use_count(
    std::optional<std::int64_t> count,
    std::string_view label,
    std::vector<std::string>& warnings);
// None when the timer is refused (the warning is already appended).
[[nodiscard]] std::optional<TimerTrigger> build_timer_trigger(
    std::optional<std::int64_t> time,
    std::optional<std::int64_t> interval,
    bool repeat,
    std::string_view label,
    std::int64_t now_ms,
    std::vector<std::string>& warnings);
// The record of an imported timer: off, "after", grid, catch-up 1800 s.
[[nodiscard]] Timer imported_timer(
    std::string id,
    TimerAction action,
    const TimerTrigger& trigger,
    std::int64_t now_ms);

// The saved form; the same writer the scheduler saves with.
[[nodiscard]] nlohmann::json timers_to_json(const std::vector<Timer>& timers);
// The note and section "timers"; nothing for an empty list.
void write_timers_section(const std::vector<Timer>& timers, ImportContext& context);

void import_corvane_timers(Elements root, std::int64_t now_ms, ImportContext& context);

} // namespace ruzad_ived::profile_import::timers
