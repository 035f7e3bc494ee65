#include "ruzad_ived/plugins/sequences/series.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ruzad_ived::plugins::sequences::series
{

records::ActionSequence build_series_sequence(
    recurring::RecurringAction action,
    std::uint16_t count,
    std::uint16_t first,
    std::uint32_t delay_ms)
{
    records::ActionSequence built;
    built.id = "recurring";
    built.name = recurring::series_label(action, count);
    built.steps.emplace_back(records::SeriesAction{
        .action = std::move(action),
        .delay_ms = delay_ms,
        .first = first,
        .total = count,
    });
    return built;
}

records::ActionSequence build_resume_sequence(recurring::SeriesResume resume, std::uint32_t delay_ms)
{
    auto first = static_cast<std::uint16_t>(std::min<std::uint32_t>(resume.done + 1U, UINT16_MAX));
    return build_series_sequence(std::move(resume.action), resume.total, first, delay_ms);
}

} // namespace ruzad_ived::plugins::sequences::series
