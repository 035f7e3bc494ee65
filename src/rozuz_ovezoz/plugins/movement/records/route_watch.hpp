#pragma once

// The route watch: how an action sequence waits for the walk it asked the
// movement driver for. The sequence installs the watch just before its
// `ScheduledStart` (origin `Sequence`) and awaits the waiter; the driver
// marks it started and resolves it once the walk arrives, fails or stops.
//
// Thread: any; the slot is taken only to copy or move a value.

#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::plugins::movement::route_watch
{

inline constexpr std::string_view ROUTE_WATCH_SLOT = "movement.route_watch";

struct TrackedRouteOutcome
{
    enum class Kind
    {
        Arrived,
        Failed,
        Stopped,
    };
    Kind kind = Kind::Stopped;
    // Arrived: the state before the change was a moving one.
    bool walked = false;
    std::string text{}; // Failed

    bool operator==(const TrackedRouteOutcome&) const = default;
};

// A walk was moving unless it was Idle, Planned, WaitingOrigin, Arrived or in Error.
[[nodiscard]] bool moving(const ruzad_ived::plugins::movement::driver::state::MovementState& state);

// `Arrived { walked: true }`, `Failed("…")`, `Stopped`.
[[nodiscard]] std::string debug_text(const TrackedRouteOutcome& outcome);

struct RouteWatch
{
    rt::OneshotSender<TrackedRouteOutcome> waiter;
    bool started = false;
    bool quiet = false;
};

using RouteWatchSlot = locks::Mutex<std::optional<RouteWatch>>;

// What the driver reads of the watch in one cycle.
struct WatchView
{
    bool present = false;
    bool started = false;
    bool quiet = false;
};

void install_route_watch(RouteWatchSlot& slot, rt::OneshotSender<TrackedRouteOutcome> waiter, bool quiet);
void clear_route_watch(RouteWatchSlot& slot);
[[nodiscard]] WatchView view_route_watch(RouteWatchSlot& slot);
void mark_route_started(RouteWatchSlot& slot);
// Hands the outcome to the waiter and removes the watch; without a watch
// the outcome is dropped.
void resolve_route_watch(RouteWatchSlot& slot, TrackedRouteOutcome outcome);

// The outcome a state change gives the watch, or none. `own_request`: the
// event is the sequence's own walk request; `skipped`: the driver refused it
// because another walk runs.
[[nodiscard]] std::optional<TrackedRouteOutcome> tracked_route_outcome(
    bool own_request,
    bool started,
    bool skipped,
    const ruzad_ived::plugins::movement::driver::state::MovementState& before,
    const ruzad_ived::plugins::movement::driver::state::MovementState& next);

} // namespace rozuz_ovezoz::plugins::movement::route_watch
