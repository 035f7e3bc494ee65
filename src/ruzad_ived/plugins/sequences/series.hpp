#pragma once

// The one-step command sequence a recurring series runs as.
//
// Thread: any; pure.

#include <cstdint>

#include "ruzad_ived/plugins/recurring/settings/recurring.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace ruzad_ived::plugins::sequences::series
{

namespace recurring = plugins::recurring::settings::recurring;

// Sequence "recurring" of one series step; `first` counts from 1.
[[nodiscard]] records::ActionSequence build_series_sequence(
    recurring::RecurringAction action,
    std::uint16_t count,
    std::uint16_t first,
    std::uint32_t delay_ms);

// Continues after the stored runs, with a freshly built label.
[[nodiscard]] records::ActionSequence build_resume_sequence(recurring::SeriesResume resume, std::uint32_t delay_ms);

} // namespace ruzad_ived::plugins::sequences::series
