/*
 * Keeps a single route watch in its slot and decides which state change ends it. A watch is
 * installed, marked started and viewed, then cleared or resolved; each of these takes the slot's
 * lock anew, so a view can be out of date once it is returned. tracked_route_outcome touches no
 * slot: it works only from the flags and the two states it is given.
 */
#include "rozuz_ovezoz/plugins/movement/records/route_watch.hpp"

#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/debug_text.hpp"

namespace rozuz_ovezoz::plugins::movement::route_watch
{

namespace
{

namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace ph = ms::phase;

template <class P>
bool is(const ms::MovementState& state)
{
    return std::holds_alternative<P>(state);
}

// Callers must have checked that `next` is an Error, since std::get throws std::bad_variant_access
// for another phase.
TrackedRouteOutcome failed(const ms::MovementState& next)
{
    return TrackedRouteOutcome{
        .kind = TrackedRouteOutcome::Kind::Failed,
        .text = ms::movement_stop_text(std::get<ph::Error>(next).error)};
}

} // namespace

bool moving(const ms::MovementState& state)
{
    return !(
        is<ph::Idle>(state) || is<ph::Planned>(state) || is<ph::WaitingOrigin>(state) || is<ph::Arrived>(state) ||
        is<ph::Error>(state));
}

std::string debug_text(const TrackedRouteOutcome& outcome)
{
    switch (outcome.kind)
    {
        case TrackedRouteOutcome::Kind::Arrived:
            return fmt::format("Arrived {{ walked: {} }}", outcome.walked);
        case TrackedRouteOutcome::Kind::Failed:
            return fmt::format("Failed({})", common::debug_text::quoted(outcome.text));
        case TrackedRouteOutcome::Kind::Stopped:
            break;
    }
    return "Stopped";
}

// A watch still in the slot is overwritten, and its waiter goes with it without getting an
// outcome.
void install_route_watch(RouteWatchSlot& slot, rt::OneshotSender<TrackedRouteOutcome> waiter, bool quiet)
{
    *locks::lock_named(slot, ROUTE_WATCH_SLOT) =
        RouteWatch{.waiter = std::move(waiter), .started = false, .quiet = quiet};
}

void clear_route_watch(RouteWatchSlot& slot)
{
    locks::lock_named(slot, ROUTE_WATCH_SLOT)->reset();
}

WatchView view_route_watch(RouteWatchSlot& slot)
{
    const auto held = locks::lock_named(slot, ROUTE_WATCH_SLOT);
    if (!held->has_value())
    {
        return {};
    }
    return WatchView{.present = true, .started = (*held)->started, .quiet = (*held)->quiet};
}

void mark_route_started(RouteWatchSlot& slot)
{
    auto held = locks::lock_named(slot, ROUTE_WATCH_SLOT);
    if (held->has_value())
    {
        (*held)->started = true;
    }
}

void resolve_route_watch(RouteWatchSlot& slot, TrackedRouteOutcome outcome)
{
    // The watch leaves the slot under the lock and the outcome is sent after the unlock, so the
    // send never runs with the slot held. A second resolve finds nothing to take.
    std::optional<RouteWatch> taken;
    {
        auto held = locks::lock_named(slot, ROUTE_WATCH_SLOT);
        taken = std::exchange(*held, std::nullopt);
    }
    if (taken)
    {
        (void)taken->waiter.send(std::move(outcome));
    }
}

std::optional<TrackedRouteOutcome> tracked_route_outcome(
    bool own_request,
    bool started,
    bool skipped,
    const ms::MovementState& before,
    const ms::MovementState& next)
{
    using Kind = TrackedRouteOutcome::Kind;
    if (own_request)
    {
        if (skipped)
        {
            return TrackedRouteOutcome{.kind = Kind::Failed, .text = "маршрут уже активен — шаг отклонён"};
        }
        // For an own request Arrived counts even when `before` was Arrived too. Idle to Arrived
        // gives walked = false, since Idle is not a moving state.
        if (is<ph::Arrived>(next))
        {
            return TrackedRouteOutcome{.kind = Kind::Arrived, .walked = moving(before)};
        }
        if (is<ph::Error>(next))
        {
            return failed(next);
        }
        return std::nullopt;
    }
    if (!started)
    {
        return std::nullopt;
    }
    // Only leaving an unfinished phase is a stop: WaitingOrigin to Idle gives Stopped, while
    // Arrived to Idle gives none, as that walk had already ended.
    if ((is<ph::Idle>(next) || is<ph::Planned>(next)) &&
        !(is<ph::Idle>(before) || is<ph::Arrived>(before) || is<ph::Error>(before)))
    {
        return TrackedRouteOutcome{.kind = Kind::Stopped};
    }
    // Arrived and Error count only on entry, so staying in either gives no second outcome.
    if (is<ph::Arrived>(next) && !is<ph::Arrived>(before))
    {
        return TrackedRouteOutcome{.kind = Kind::Arrived, .walked = moving(before)};
    }
    if (is<ph::Error>(next) && !is<ph::Error>(before))
    {
        return failed(next);
    }
    return std::nullopt;
}

} // namespace rozuz_ovezoz::plugins::movement::route_watch
