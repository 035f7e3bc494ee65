#pragma once

// Recurring series: the pacing read from the "recurring" settings section, the
// record of an interrupted series stored there under "resume", and the
// series' label.
//
// Thread: any; pure.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/recurring/settings/recurring_action.hpp"

namespace ruzad_ived::plugins::recurring::settings::recurring
{

using recurring_action::RecurringAction;

// The largest number of runs a series may have.
inline constexpr std::uint16_t MAX_SERIES_COUNT = 9999;
// The longest pause between runs.
inline constexpr std::uint32_t MAX_SERIES_DELAY_MS = 300'000;

struct SeriesResume
{
    RecurringAction action;
    // The label as it was shown; rebuilt on resuming.
    std::string label;
    std::uint16_t done = 0;
    std::uint16_t total = 0;

    bool operator==(const SeriesResume&) const = default;
};

struct SeriesPacing
{
    // A multiple of 100, at most MAX_SERIES_DELAY_MS.
    std::uint32_t delay_ms = 5000;
    // At most MAX_SERIES_COUNT; 0 for no set number of runs.
    std::uint16_t count = 5;

    bool operator==(const SeriesPacing&) const = default;
};

// "count" and "delay" (seconds) of the section, each falling back to 5 runs
// and 5 s on its own when unusable. Never fails.
[[nodiscard]] SeriesPacing parse_recurring_series(const nlohmann::json* section);

// The stored "resume" record when it reads and can be continued: a bait or
// attack series with 1 <= done < total <= MAX_SERIES_COUNT; none otherwise.
[[nodiscard]] std::optional<SeriesResume> read_series_resume(const nlohmann::json* section);

// The label, e.g. "Приманка Для Ботов ×5" or "Закрытое нападение ×∞ → Nick".
[[nodiscard]] std::string series_label(const RecurringAction& action, std::uint16_t count);

} // namespace ruzad_ived::plugins::recurring::settings::recurring
