/*
 * Once a second the shared window is pruned and judged under its lock, and the result is copied
 * into a report so that logging and emitting happen after release. Too many requests make a burst
 * if the exempt ones explain the excess, and a runaway otherwise. Each kind has its own hold-off
 * stored in the window, so one does not silence the other.
 */
#include "rozuz_ovezoz/watches/storm_guard.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/tasks/loop.hpp"
#include "runtime/select.hpp"

namespace rozuz_ovezoz::watches::storm_guard
{

namespace rw = proxy_state::request_window;

namespace
{

// Used only for the log texts and the rate; the span actually kept is decided by
// prune_rate_window, and the two must agree for the figures to be true.
constexpr std::uint64_t WINDOW_SECONDS = 10;
constexpr std::size_t LISTED_LABELS = 3;

struct Report
{
    bool burst = false;
    std::size_t count = 0;
    std::size_t exempt = 0;
    std::string labels;
};

// The caller must hold the window's lock, since this prunes entries and arms a hold-off.
std::optional<Report> take_report(rw::RequestWindow& window, std::uint64_t now_ms)
{
    rw::prune_rate_window(window, now_ms);
    const std::size_t count = window.entries.size();
    if (count <= window.threshold)
    {
        return std::nullopt;
    }
    const auto exempt =
        static_cast<std::size_t>(std::count_if(window.entries.begin(), window.entries.end(), [](const auto& entry) {
            return entry.second == EXEMPT_LABEL;
        }));
    // With a threshold of 30, 40 requests of which 15 are exempt leave 25, a burst; with 5 exempt,
    // 35 remain, a runaway. The exempt are a subset of the count, so the subtraction cannot wrap.
    const bool burst = count - exempt <= window.threshold;
    std::optional<std::uint64_t>& until = burst ? window.battle_storm_warn_until : window.storm_warn_until;
    if (until && now_ms < *until)
    {
        return std::nullopt;
    }
    // Writes through the reference, arming only the chosen kind; it may report again once now_ms
    // reaches this value.
    until = now_ms + window.hold_ms;
    return Report{.burst = burst, .count = count, .exempt = exempt, .labels = busiest_labels(window)};
}

} // namespace

std::string busiest_labels(const rw::RequestWindow& window)
{
    // The keys are views into the window's entries, which must stay unchanged until the text is
    // built.
    std::map<std::string_view, std::size_t> counts;
    for (const auto& entry : window.entries)
    {
        ++counts[entry.second];
    }
    std::vector<std::pair<std::string_view, std::size_t>> ranked(counts.begin(), counts.end());
    // The map is ordered by label already; a stable sort keeps that for ties.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (std::size_t i = 0; i < ranked.size() && i < LISTED_LABELS; ++i)
    {
        if (i > 0)
        {
            text += ", ";
        }
        text += fmt::format("{} ×{}", ranked[i].first, ranked[i].second);
    }
    return text;
}

void check_request_storm(
    locks::Mutex<rw::RequestWindow>& slot,
    std::uint64_t now_ms,
    events::event_sink::EventSink* sink)
{
    std::optional<Report> report;
    {
        // The lock covers only the judging, so slow logging or a sink's handler does not hold up
        // code that needs the window.
        auto window = locks::lock_named(slot, rw::SLOT);
        report = take_report(*window, now_ms);
    }
    if (!report)
    {
        return;
    }
    if (report->burst)
    {
        common::log::warn(
            LOG_TARGET,
            "request burst: {} game requests in {} s ({} exempt, ~{}/s) — {}. The exempt traffic's own pacing already "
            "bounds it. Sustained across a whole fight this is the group-fight resubmit spin (see OWNER_TODO.md) — a "
            "correctness bug, not a rate one.",
            report->count,
            WINDOW_SECONDS,
            report->exempt,
            report->exempt / WINDOW_SECONDS,
            report->labels);
    }
    else
    {
        common::log::error(
            LOG_TARGET,
            "runaway requests: {} game requests in {} s — {}. This is a client bug: the driver behind the busiest "
            "label is sending without pacing.",
            report->count,
            WINDOW_SECONDS,
            report->labels);
        // Only a runaway reaches the sink, and a null sink leaves just the log line.
        if (sink != nullptr)
        {
            sink->emit(RUNAWAY_EVENT, nlohmann::ordered_json{{"count", report->count}, {"labels", report->labels}});
        }
    }
}

void run_storm_guard(
    proxy_state::SharedProxyState state,
    events::event_sink::SharedEventSink sink,
    const rt::StopToken& stop)
{
    rt::Interval interval(std::chrono::seconds(1));
    while (interval.tick(stop))
    {
        tasks::loop::guarded(LOG_TARGET, "storm guard", [&] {
            check_request_storm(state->request_storm, rw::unix_now_ms(), sink.get());
        });
    }
}

} // namespace rozuz_ovezoz::watches::storm_guard
