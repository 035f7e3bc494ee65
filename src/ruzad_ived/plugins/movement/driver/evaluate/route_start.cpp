/*
 * Turns one movement event into the next movement state plus a list of effects to run. evaluate
 * dispatches on the event's type to a handler, which reads the current state and the inputs by
 * const reference and returns a new MovementTransition, so nothing is remembered here between
 * calls. Routes come from the machinery planners, whose result is either a Route or an already
 * finished state. Drinks, digs and scrolls are requested as effects, and the matching completion
 * event is later accepted in the phase that was entered with the request. Phases that interrupt a
 * walk keep its cursor or route, from which a later event resumes or replans.
 */
#include "ruzad_ived/plugins/movement/driver/evaluate/route_start.hpp"

#include <type_traits>
#include <utility>

#include "ruzad_ived/plugins/movement/driver/evaluate/machinery.hpp"

namespace ruzad_ived::plugins::movement::driver::evaluate::route_start
{

namespace
{

namespace ph = state::phase;
namespace fx = state::effect;
namespace ev = state::event;
namespace leg = route::leg;
namespace mc = machinery;
using ButtonKind = page::button::PageButtonKind::Variant;
using state::MovementEffect;
using state::MovementError;
using state::MovementInputs;
using state::MovementState;
using state::MovementTransition;
using state::Route;
using state::RouteCursor;
using state::TravelTarget;

// A scheduled start waits this long for its starting point.
constexpr std::uint32_t ORIGIN_WAIT_LIMIT_SECS = 300;

// Answers an event that does not apply to the current phase: a full copy of the state and no
// effects, so timers and cursors inside it stay as they were.
MovementTransition unchanged(const MovementState& current)
{
    return MovementTransition{current, {}};
}

MovementTransition only(MovementState next)
{
    return MovementTransition{std::move(next), {}};
}

MovementTransition with(MovementState next, std::vector<MovementEffect> effects)
{
    return MovementTransition{std::move(next), std::move(effects)};
}

// Tests by phase type alone through a fold over ||. Fields such as stop_requested are not looked
// at, so callers that care about them must check them separately.
template <class... Phases>
bool is_one_of(const MovementState& current)
{
    return (std::holds_alternative<Phases>(current) || ...);
}

// Saturating increment for the retry counter: 254 gives 255, and 255 stays 255. Plain addition
// would wrap to 0 and make a long series of retries look new.
std::uint8_t bump(std::uint8_t count)
{
    return count == 255 ? count : static_cast<std::uint8_t>(count + 1);
}

// A route becomes Planned; a finished plan is the next state.
MovementTransition planned(mc::PlanResult plan)
{
    if (auto* route = std::get_if<Route>(&plan))
    {
        return only(ph::Planned{std::move(*route)});
    }
    return only(std::move(std::get<MovementState>(plan)));
}

std::vector<MovementEffect> return_to_map_if_possible(const MovementInputs& inputs)
{
    // The effect is withheld while other automation is busy. Callers stay in their waiting phase
    // either way, so the next elapsed timer tries again.
    if (inputs.map_reachable && !inputs.automation_busy)
    {
        return {fx::ReturnToMap{}};
    }
    return {};
}

// A tile target plans from the map position on the map, and out of the
// current place elsewhere; a building target by the building planner.
mc::PlanResult plan_to_target(const TravelTarget& target, const MovementInputs& inputs)
{
    // Whatever is not a Building is read as a Tile further down with std::get, which throws on
    // another alternative. A new kind of target therefore needs its own branch here.
    if (const auto* building = std::get_if<TravelTarget::Building>(&target.value))
    {
        return mc::plan_to_building(building->town, building->enter, inputs);
    }
    if (inputs.on_map)
    {
        return mc::plan_from_position(std::get<TravelTarget::Tile>(target.value).id, inputs);
    }
    return mc::plan_out_of_building(target, inputs);
}

// The walk planned afresh to the destination of its route's last leg.
MovementTransition replan(const Route& route, const MovementInputs& inputs)
{
    // An empty route has nothing to head for and ends in Idle, while a route with legs but no
    // destination counts as walked and ends in Arrived.
    if (route.empty())
    {
        return only(ph::Idle{});
    }
    if (!mc::route_destination(route))
    {
        return only(ph::Arrived{});
    }
    mc::PlanResult plan = mc::plan_to_destination(route, inputs);
    if (auto* fresh = std::get_if<Route>(&plan))
    {
        // Only the route is handed in, so the new cursor starts afresh and nothing else from the
        // old cursor is carried over. The walk restarts through a wait with the cooldown from the
        // inputs.
        return mc::wait(state::fresh_cursor(std::move(*fresh)), mc::inputs_cooldown(inputs));
    }
    return only(std::move(std::get<MovementState>(plan)));
}

MovementTransition walk_to(const MovementState& current, ev::WalkTo event, const MovementInputs& inputs)
{
    if (!inputs.on_map)
    {
        return planned(mc::plan_out_of_building(TravelTarget{TravelTarget::Tile{std::move(event.tile)}}, inputs));
    }
    // The tile is passed on without std::move here, unlike in the off-map branch, which gives it
    // away into a TravelTarget and returns at once.
    mc::PlanResult plan = mc::plan_from_position(event.tile, inputs);
    if (auto* route = std::get_if<Route>(&plan))
    {
        // A running cooldown keeps its timer; the new route waits behind it.
        RouteCursor cursor = state::fresh_cursor(std::move(*route));
        // The stop flag is set on purpose. With 40 seconds left, the state becomes a Cooldown of
        // 40 seconds holding the new route; if start_walk clears the flag in time, the walk goes
        // on when the timer ends, otherwise cooldown_elapsed only hands back the remaining plan.
        if (const auto* cooldown = std::get_if<ph::Cooldown>(&current))
        {
            return only(ph::Cooldown{std::move(cursor), cooldown->cooldown_secs, true});
        }
        // A halted cooldown has a timer but no cursor, so it has to become an ordinary Cooldown to
        // hold the new route.
        if (const auto* halted = std::get_if<ph::HaltedCooldown>(&current))
        {
            return only(ph::Cooldown{std::move(cursor), halted->cooldown_secs, true});
        }
        if (const auto* drink = std::get_if<ph::DrinkCooldown>(&current))
        {
            return only(ph::DrinkCooldown{std::move(cursor), drink->cooldown_secs, true});
        }
        return only(ph::Planned{std::move(cursor.route)});
    }
    MovementState& finished = std::get<MovementState>(plan);
    if (std::holds_alternative<ph::Arrived>(finished))
    {
        // Being on the tile already may replace only phases with no timer and no action in flight.
        // A cooldown or a running step is kept, since dropping it would lose its timer or its
        // reply.
        if (is_one_of<ph::Idle, ph::Planned, ph::Arrived, ph::Error>(current))
        {
            return only(ph::Arrived{});
        }
        return unchanged(current);
    }
    return only(std::move(finished));
}

MovementTransition scheduled_start(const MovementState& current, ev::ScheduledStart event, const MovementInputs& inputs)
{
    // Tested before walk_under_way so that a leftover timer takes the new route at once. The stop
    // flag is false here, unlike in walk_to, so the walk sets off by itself when the cooldown
    // ends.
    if (const auto* halted = std::get_if<ph::HaltedCooldown>(&current))
    {
        mc::PlanResult plan = plan_to_target(event.dest, inputs);
        if (auto* route = std::get_if<Route>(&plan))
        {
            return only(ph::Cooldown{state::fresh_cursor(std::move(*route)), halted->cooldown_secs, false});
        }
        return only(std::move(std::get<MovementState>(plan)));
    }
    if (state::walk_under_way(current))
    {
        // The running walk wins: its state is returned as it is, and the scheduled start survives
        // only as a notification.
        return with(current, {fx::NotifyScheduleSkipped{}});
    }
    if (const auto* building = std::get_if<TravelTarget::Building>(&event.dest.value))
    {
        // Standing in the requested building already counts as arrival, without any planning. The
        // kind, the town and the building must all agree, and an unset current town or building
        // means no match.
        if (building->enter.kind == state::BuildingEnter::Kind::Build && inputs.current_town &&
            *inputs.current_town == building->town && inputs.current_building &&
            *inputs.current_building == building->enter.text)
        {
            return only(ph::Arrived{});
        }
    }
    // No starting point is known yet: neither map nor city location, and no usable way out. With
    // has_way_out false, map_reachable true and automation idle, the state waits and asks for the
    // map; with has_way_out true but the map unreachable, it waits without an effect.
    if (!inputs.on_map && !inputs.city_location && (!inputs.has_way_out || !inputs.map_reachable))
    {
        std::vector<MovementEffect> effects;
        if (!inputs.has_way_out && inputs.map_reachable && !inputs.automation_busy)
        {
            effects.emplace_back(fx::ReturnToMap{});
        }
        return with(ph::WaitingOrigin{std::move(event.dest), std::move(event.label)}, std::move(effects));
    }
    // The destination is passed along without the label, so the label is written into the cursor
    // afterwards, when the start has led to a Cooldown.
    MovementTransition started = mc::continue_to_then(event.dest, mc::inputs_cooldown(inputs), inputs);
    if (auto* cooldown = std::get_if<ph::Cooldown>(&started.next))
    {
        cooldown->cursor.scheduled = std::move(event.label);
    }
    return started;
}

MovementTransition start_walk(const MovementState& current, const MovementInputs& inputs)
{
    if (const auto* plan = std::get_if<ph::Planned>(&current))
    {
        RouteCursor cursor = state::fresh_cursor(plan->route);
        // Both conditions are needed: an active cooldown of 0 seconds does not cause a wait, and a
        // nonzero count that is not active is ignored.
        if (inputs.cooldown_active && inputs.cooldown_secs != 0)
        {
            return mc::wait(std::move(cursor), inputs.cooldown_secs);
        }
        return mc::continue_route(std::move(cursor), 1, inputs, true);
    }
    // Outside Planned, starting means withdrawing a pending stop. The route and the timer in the
    // phase are kept, and only the flag changes.
    return std::visit(
        [&current](const auto& st) -> MovementTransition {
            using T = std::decay_t<decltype(st)>;
            // The check must be constexpr because the lambda is instantiated for each phase, and
            // one without stop_requested would not compile in this branch. A new phase that
            // carries the flag has to be added to this list.
            if constexpr (
                std::is_same_v<T, ph::Stepping> || std::is_same_v<T, ph::Cooldown> ||
                std::is_same_v<T, ph::DrinkCooldown>)
            {
                if (st.stop_requested)
                {
                    T resumed = st;
                    resumed.stop_requested = false;
                    return only(std::move(resumed));
                }
            }
            return unchanged(current);
        },
        current);
}

MovementTransition cancel(const MovementState& current)
{
    // A step is in flight and its reply is still to come, so the phase stays Stepping and only
    // records the wish to stop. Cancelling again changes nothing more.
    if (const auto* stepping = std::get_if<ph::Stepping>(&current))
    {
        ph::Stepping marked = *stepping;
        marked.stop_requested = true;
        return only(std::move(marked));
    }
    if (const auto* cooldown = std::get_if<ph::Cooldown>(&current))
    {
        // Cancelling takes two stages. With 25 seconds left, the first cancel marks the Cooldown
        // and keeps its route, so start_walk can undo it; the second drops the route and leaves a
        // HaltedCooldown of 25 seconds, because the timer itself cannot be cancelled.
        if (cooldown->stop_requested)
        {
            return only(ph::HaltedCooldown{cooldown->cooldown_secs});
        }
        ph::Cooldown marked = *cooldown;
        marked.stop_requested = true;
        return only(std::move(marked));
    }
    if (const auto* drink = std::get_if<ph::DrinkCooldown>(&current))
    {
        if (drink->stop_requested)
        {
            return only(ph::HaltedCooldown{drink->cooldown_secs});
        }
        ph::DrinkCooldown marked = *drink;
        marked.stop_requested = true;
        return only(std::move(marked));
    }
    // These hold no route to give up, only a timer or a drink awaiting its reply. Going to Idle
    // would forget that.
    if (is_one_of<ph::HaltedCooldown, ph::ManualDrinking, ph::ManualDrinkCooldown>(current))
    {
        return unchanged(current);
    }
    // The remaining phases lose their route here, paused walks included.
    return only(ph::Idle{});
}

MovementTransition drink_now(const MovementState& current, const MovementInputs& inputs)
{
    // Only where no cursor is kept and no action is in flight: elsewhere the
    // drink would drop the walk or lose a reply.
    if (!is_one_of<ph::Idle, ph::Planned, ph::HaltedCooldown, ph::Arrived, ph::Error>(current))
    {
        return unchanged(current);
    }
    const page::button::PageButton* spot = mc::map_button(inputs, ButtonKind::Dri);
    if (spot == nullptr)
    {
        return unchanged(current);
    }
    // The page is dereferenced on the strength of the button found above, so map_button must
    // return null whenever there is no map page.
    return with(ph::ManualDrinking{}, {fx::Drink{spot->vcode, mc::page_lists_adjacent(*inputs.map_page)}});
}

MovementTransition dig_now(const MovementState& current, const MovementInputs& inputs)
{
    // PausedDig is accepted here because its cursor can be saved for afterwards. HaltedCooldown is
    // not, although drink_now accepts it: a dig would replace its timer.
    if (!is_one_of<ph::Idle, ph::Planned, ph::PausedDig, ph::Arrived, ph::Error>(current))
    {
        return unchanged(current);
    }
    const page::button::PageButton* spot = mc::map_button(inputs, ButtonKind::Dig);
    if (spot == nullptr)
    {
        return unchanged(current);
    }
    // Stays empty unless a walk was paused for digging. digg_completed reads it to choose between
    // going on with that walk and falling back to Idle.
    std::optional<RouteCursor> resume;
    if (const auto* paused = std::get_if<ph::PausedDig>(&current))
    {
        resume = paused->cursor;
    }
    // Listed shovels select the automatic dig, and an empty list the bare one, which needs the
    // button's code. The button must be present for both, since its absence has already returned
    // above.
    if (!inputs.shovels.empty())
    {
        return with(ph::ManualDigging{std::move(resume)}, {fx::AutoDigg{inputs.shovels, inputs.complect_after}});
    }
    return with(
        ph::ManualDigging{std::move(resume)},
        {fx::BareDig{spot->vcode, mc::page_lists_adjacent(*inputs.map_page)}});
}

MovementTransition drink_completed(
    const MovementState& current,
    const state::DrinkOutcome& outcome,
    const MovementInputs& inputs)
{
    using Kind = state::DrinkOutcome::Kind;
    // A drink taken during a walk has a cursor to go on with; the manual one below has none, so
    // the same outcome leads to different phases.
    if (const auto* drinking = std::get_if<ph::Drinking>(&current))
    {
        RouteCursor cursor = drinking->cursor;
        switch (outcome.kind)
        {
            case Kind::Ok:
                return with(
                    ph::DrinkCooldown{std::move(cursor), outcome.cooldown_secs, false},
                    {fx::StartCooldown{std::chrono::seconds(outcome.cooldown_secs)}});
            case Kind::ServerReject:
            case Kind::Failed:
                // A failure is always an error, with empty text if no reason came. A rejection is
                // an error only when it states a reason; without one it falls out of the switch
                // and the drink is skipped.
                if (outcome.reason || outcome.kind == Kind::Failed)
                {
                    return mc::error_at(
                        std::move(cursor),
                        MovementError::with_text(MovementError::Kind::DrinkFailed, outcome.reason.value_or("")));
                }
                break;
            case Kind::Reload:
            {
                const std::size_t idx = cursor.idx;
                // The route is kept in the pause, and page_changed replans from it once the map is
                // shown again.
                return only(ph::PausedEvent{std::move(cursor.route), idx, state::PageEventKind::F5});
            }
            case Kind::Unavailable:
                // The cursor is kept through a 30 second timer, after which cooldown_elapsed
                // resumes the walk. If the map page arrives earlier, page_changed replans it
                // instead.
                return with(ph::WaitingServer{std::move(cursor)}, {fx::StartCooldown{std::chrono::seconds(30)}});
            case Kind::Skippable:
                break;
        }
        // The drink is skipped and the walk goes on without one.
        if (cursor.idx >= cursor.route.size())
        {
            return only(ph::Arrived{});
        }
        return mc::continue_route(std::move(cursor), 1, inputs, false);
    }
    if (std::holds_alternative<ph::ManualDrinking>(current))
    {
        if (outcome.kind == Kind::Ok)
        {
            return with(
                ph::ManualDrinkCooldown{outcome.cooldown_secs},
                {fx::StartCooldown{std::chrono::seconds(outcome.cooldown_secs)}});
        }
        // For a manual drink, any outcome other than Ok simply ends in Idle, with no error state.
        return only(ph::Idle{});
    }
    // A reply that finds the state in another phase is ignored, so a late one cannot disturb what
    // has replaced the drink.
    return unchanged(current);
}

MovementTransition digg_completed(
    const MovementState& current,
    const state::DigOutcome& outcome,
    const MovementInputs& inputs)
{
    using Kind = state::DigOutcome::Kind;
    if (const auto* digging = std::get_if<ph::AutoDigging>(&current))
    {
        // A successful automatic dig waits for the reported seconds, even when they are 0. The
        // manual branch below waits only for a positive number.
        if (outcome.kind == Kind::Ok)
        {
            return mc::wait(digging->cursor, outcome.secs);
        }
        return mc::after_dig(digging->cursor, inputs.map_page, inputs.pause_on_dig);
    }
    if (const auto* manual = std::get_if<ph::ManualDigging>(&current))
    {
        // Without a saved cursor the outcome makes no difference: there is no walk to go on with.
        if (!manual->resume)
        {
            return only(ph::Idle{});
        }
        if (outcome.kind == Kind::Ok && outcome.secs > 0)
        {
            return mc::wait(*manual->resume, outcome.secs);
        }
        return mc::after_dig(*manual->resume, inputs.map_page, inputs.pause_on_dig);
    }
    return unchanged(current);
}

MovementTransition modifier_change(const MovementState& current, bool cleared, const MovementInputs& inputs)
{
    // Must come before the pause below. A cooldown already marked to stop would otherwise become
    // PausedCaptcha, which does not keep the flag, and the cancelled walk would go on once
    // cleared.
    if (const auto* cooldown = std::get_if<ph::Cooldown>(&current); cooldown != nullptr && cooldown->stop_requested)
    {
        if (!cleared)
        {
            return only(ph::Idle{});
        }
    }
    if (const auto* paused = std::get_if<ph::PausedCaptcha>(&current))
    {
        if (cleared)
        {
            return mc::wait(paused->cursor, mc::page_cooldown(inputs));
        }
        return unchanged(current);
    }
    // Each phase listed must be one for which cursor_of yields a cursor, as the result is
    // dereferenced unchecked. Stepping is left out, so a step in flight still gets its reply
    // handled.
    if (!cleared && is_one_of<ph::Cooldown, ph::Retrying, ph::AutoDigArmed, ph::WaitingServer, ph::TooTired>(current))
    {
        return only(ph::PausedCaptcha{*state::cursor_of(current)});
    }
    return unchanged(current);
}

MovementTransition cooldown_elapsed(const MovementState& current, const MovementInputs& inputs)
{
    // These phases wait for a page rather than for time, so an elapsed timer just renews the
    // request for the map and keeps the state.
    if (is_one_of<ph::PausedEvent, ph::PausedOffMap, ph::RefreshingMap, ph::WaitingOrigin>(current))
    {
        // A wait of 299 seconds goes on; at 300 the schedule is abandoned under its label and the
        // state becomes an error. While origin_wait is unset, the limit does not apply.
        if (const auto* waiting = std::get_if<ph::WaitingOrigin>(&current);
            waiting != nullptr && inputs.origin_wait && *inputs.origin_wait >= ORIGIN_WAIT_LIMIT_SECS)
        {
            return with(
                mc::error_state(MovementError::of(MovementError::Kind::ScheduleBlocked)),
                {fx::AbandonSchedule{waiting->label}});
        }
        return with(current, return_to_map_if_possible(inputs));
    }
    if (const auto* cooldown = std::get_if<ph::Cooldown>(&current))
    {
        // With a stop pending, the walk is not resumed; what is left of it is handed back as a
        // plan.
        if (cooldown->stop_requested)
        {
            return only(mc::remaining_plan(cooldown->cursor));
        }
        return mc::resume_after_wait(cooldown->cursor, 1, inputs);
    }
    if (const auto* retrying = std::get_if<ph::Retrying>(&current))
    {
        // The only wait here that passes on a raised attempt count. The Cooldown, WaitingServer
        // and DrinkCooldown branches start again from 1.
        return mc::resume_after_wait(retrying->cursor, bump(retrying->attempt), inputs);
    }
    if (const auto* held = std::get_if<ph::HeldInTown>(&current))
    {
        return mc::held_in_town_elapsed(held->cursor, held->attempt, inputs);
    }
    if (const auto* armed = std::get_if<ph::AutoDigArmed>(&current))
    {
        return mc::arm_auto_dig(armed->cursor, inputs);
    }
    if (const auto* waiting = std::get_if<ph::WaitingServer>(&current))
    {
        return mc::resume_after_wait(waiting->cursor, 1, inputs);
    }
    if (const auto* tired = std::get_if<ph::TooTired>(&current))
    {
        return mc::tired_recheck(tired->cursor, tired->tiredness, inputs);
    }
    if (const auto* drink = std::get_if<ph::DrinkCooldown>(&current))
    {
        if (drink->stop_requested)
        {
            return only(mc::remaining_plan(drink->cursor));
        }
        return mc::resume_after_wait(drink->cursor, 1, inputs);
    }
    // Only a timer was left in these phases, with no route behind it, so its end leads to Idle.
    if (is_one_of<ph::HaltedCooldown, ph::ManualDrinkCooldown>(current))
    {
        return only(ph::Idle{});
    }
    return unchanged(current);
}

// Off the map: a leg that is walked from this very page keeps the state;
// any other waits for the map again.
MovementTransition off_map_leg(const MovementState& current, const RouteCursor& cursor, const MovementInputs& inputs)
{
    // With no leg left there is nothing that could be walked from this page, so the cursor goes
    // straight to hold_or_pause.
    if (cursor.idx < cursor.route.size())
    {
        const state::RouteLeg& here = cursor.route[cursor.idx];
        if (std::holds_alternative<leg::LeaveBuilding>(here) && inputs.has_way_out)
        {
            return unchanged(current);
        }
        // Stays null for legs that do not name a town, which then fall through to hold_or_pause;
        // so does a LeaveBuilding leg without a way out.
        const std::string* town = nullptr;
        if (const auto* move = std::get_if<leg::TownInteriorMove>(&here))
        {
            town = &move->town;
        }
        else if (const auto* exit = std::get_if<leg::ExitTown>(&here))
        {
            town = &exit->town;
        }
        // The page must show the same town the leg belongs to. Being in some other town holds or
        // pauses the walk just as an unrelated page does.
        if (town != nullptr && inputs.city_location && inputs.city_location->town == *town)
        {
            return unchanged(current);
        }
    }
    return only(mc::hold_or_pause(cursor));
}

MovementTransition page_changed(const MovementState& current, bool on_map, const MovementInputs& inputs)
{
    // Handled ahead of the map test because a city location is as good a starting point as the
    // map.
    if (const auto* waiting = std::get_if<ph::WaitingOrigin>(&current))
    {
        if (on_map || inputs.city_location)
        {
            return mc::continue_to_then(waiting->dest, mc::inputs_cooldown(inputs), inputs);
        }
        return unchanged(current);
    }
    if (on_map)
    {
        // Back on the map, a paused walk is planned anew to its destination instead of being
        // resumed at its old index, since the position may have changed in the meantime.
        if (const auto* event = std::get_if<ph::PausedEvent>(&current))
        {
            return replan(event->route, inputs);
        }
        if (const auto* off = std::get_if<ph::PausedOffMap>(&current))
        {
            return replan(off->route, inputs);
        }
        if (const auto* refreshing = std::get_if<ph::RefreshingMap>(&current))
        {
            // The result is either a finished transition about a pending dig, which takes
            // precedence, or the cursor handed back for replanning.
            auto checked = mc::check_dig_pending(refreshing->cursor, inputs);
            if (auto* dig = std::get_if<MovementTransition>(&checked))
            {
                return std::move(*dig);
            }
            return replan(std::get<RouteCursor>(checked).route, inputs);
        }
        if (const auto* waiting_server = std::get_if<ph::WaitingServer>(&current))
        {
            return replan(waiting_server->cursor.route, inputs);
        }
        return unchanged(current);
    }
    if (const auto* stepping = std::get_if<ph::Stepping>(&current))
    {
        const auto& cursor = stepping->cursor;
        // Legs other than Walk can themselves lead through pages off the map, so the change is no
        // reason to interrupt them; the reply to the step decides.
        if (cursor.idx < cursor.route.size() && !std::holds_alternative<leg::Walk>(cursor.route[cursor.idx]))
        {
            return unchanged(current);
        }
        // With a stop pending and the map gone, the route is dropped at once instead of being held
        // for the map's return.
        if (stepping->stop_requested)
        {
            return only(ph::Idle{});
        }
        return off_map_leg(current, cursor, inputs);
    }
    if (const auto* cooldown = std::get_if<ph::Cooldown>(&current))
    {
        if (cooldown->stop_requested)
        {
            return only(ph::Idle{});
        }
        return off_map_leg(current, cooldown->cursor, inputs);
    }
    // HeldInTown is included only while the map is reachable; otherwise it stays held, and the
    // elapsed timer takes care of it.
    if (is_one_of<ph::Retrying, ph::WaitingServer, ph::TooTired>(current) ||
        (std::holds_alternative<ph::HeldInTown>(current) && inputs.map_reachable))
    {
        return off_map_leg(current, *state::cursor_of(current), inputs);
    }
    return unchanged(current);
}

MovementTransition reveal_now(const MovementState& current)
{
    if (is_one_of<ph::Idle, ph::Arrived>(current))
    {
        return with(ph::Revealing{std::nullopt}, {fx::UseRevealScroll{}});
    }
    // The cursor is saved but the seconds left are not; reveal_completed takes a new wait from the
    // page. A cooldown marked to stop is refused, because Revealing does not carry the flag and
    // the walk would restart.
    if (const auto* cooldown = std::get_if<ph::Cooldown>(&current); cooldown != nullptr && !cooldown->stop_requested)
    {
        return with(ph::Revealing{cooldown->cursor}, {fx::UseRevealScroll{}});
    }
    return unchanged(current);
}

MovementTransition reveal_completed(const MovementState& current, const MovementInputs& inputs)
{
    if (const auto* revealing = std::get_if<ph::Revealing>(&current))
    {
        // No saved cursor means the scroll was used from Idle or Arrived, and both end in Idle.
        if (!revealing->resume)
        {
            return only(ph::Idle{});
        }
        return mc::wait(*revealing->resume, mc::page_cooldown(inputs));
    }
    return unchanged(current);
}

MovementTransition bliss_used(const MovementState& current, const MovementInputs& inputs)
{
    const auto* using_bliss = std::get_if<ph::UsingBliss>(&current);
    if (using_bliss == nullptr)
    {
        return unchanged(current);
    }
    const RouteCursor& cursor = using_bliss->cursor;
    // With legs left, the walk goes on after the page's cooldown. Only a finished route goes to
    // the arrival decision, and a pending dig is settled before that.
    if (cursor.idx < cursor.route.size())
    {
        return mc::wait(cursor, mc::page_cooldown(inputs));
    }
    auto checked = mc::check_dig_pending(cursor, inputs);
    if (auto* dig = std::get_if<MovementTransition>(&checked))
    {
        return std::move(*dig);
    }
    return mc::arrival_decision(std::move(std::get<RouteCursor>(checked)), inputs);
}

MovementTransition route_options_changed(const MovementState& current, const MovementInputs& inputs)
{
    // Only a plan that has not been started is recalculated, and only on the map. A walk under way
    // keeps the route it was planned with.
    const auto* plan = std::get_if<ph::Planned>(&current);
    if (plan == nullptr || !inputs.on_map)
    {
        return unchanged(current);
    }
    if (!mc::route_destination(plan->route))
    {
        return only(ph::Idle{});
    }
    mc::PlanResult fresh = mc::plan_to_destination(plan->route, inputs);
    if (auto* route = std::get_if<Route>(&fresh))
    {
        return only(ph::Planned{std::move(*route)});
    }
    MovementState& finished = std::get<MovementState>(fresh);
    // If the new plan finds nothing to walk, the result is Idle and not Arrived, as this plan was
    // never started.
    if (std::holds_alternative<ph::Arrived>(finished))
    {
        return only(ph::Idle{});
    }
    return only(std::move(finished));
}

} // namespace

// The event is taken by value so that the visitor receives it as an rvalue, and handlers can move
// strings and targets out of it instead of copying them.
MovementTransition evaluate(const MovementState& current, state::MovementEvent event, const MovementInputs& inputs)
{
    return std::visit(
        [&current, &inputs](auto&& e) -> MovementTransition {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ev::WalkTo>)
            {
                return walk_to(current, std::move(e), inputs);
            }
            else if constexpr (std::is_same_v<T, ev::WalkToBuilding>)
            {
                // The current phase is not consulted here, nor for ExitTown: the planner's result
                // replaces whatever state was there, including a cooldown.
                return planned(mc::plan_to_building(e.town, e.enter, inputs));
            }
            else if constexpr (std::is_same_v<T, ev::ScheduledStart>)
            {
                return scheduled_start(current, std::move(e), inputs);
            }
            else if constexpr (std::is_same_v<T, ev::ExitTown>)
            {
                // With no target given, the plan covers only the way out.
                return planned(mc::plan_out_of_building(std::nullopt, inputs));
            }
            else if constexpr (std::is_same_v<T, ev::StartWalk>)
            {
                return start_walk(current, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::Cancel>)
            {
                return cancel(current);
            }
            else if constexpr (std::is_same_v<T, ev::Resume>)
            {
                // Only a walk paused for a dig is resumed by this event. The other pauses end
                // through page_changed or modifier_change.
                if (const auto* paused = std::get_if<ph::PausedDig>(&current))
                {
                    return mc::wait(paused->cursor, mc::page_cooldown(inputs));
                }
                return unchanged(current);
            }
            else if constexpr (std::is_same_v<T, ev::DrinkNow>)
            {
                return drink_now(current, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::DigNow>)
            {
                return dig_now(current, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::StepCompleted>)
            {
                return mc::step_completed(current, e.outcome, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::TeleportCompleted>)
            {
                return mc::teleport_completed(current, e.outcome, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::CityCompleted>)
            {
                return mc::city_completed(current, e.outcome, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::TownInteriorCompleted>)
            {
                return mc::town_interior_completed(current, e.outcome, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::BuildingExitCompleted>)
            {
                return mc::building_exit_completed(current, e.outcome, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::PlanarCompleted>)
            {
                return mc::planar_completed(current, e.outcome, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::DrinkCompleted>)
            {
                return drink_completed(current, e.outcome, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::DiggCompleted>)
            {
                return digg_completed(current, e.outcome, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::ModifierChange>)
            {
                return modifier_change(current, e.cleared, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::CooldownElapsed>)
            {
                return cooldown_elapsed(current, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::PageChanged>)
            {
                return page_changed(current, e.on_map, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::RevealNow>)
            {
                return reveal_now(current);
            }
            else if constexpr (std::is_same_v<T, ev::RevealCompleted>)
            {
                return reveal_completed(current, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::BlissUsed>)
            {
                return bliss_used(current, inputs);
            }
            else if constexpr (std::is_same_v<T, ev::RouteOptionsChanged>)
            {
                return route_options_changed(current, inputs);
            }
            else
            {
                // Roster, the auto-gather events, SetArrivalBliss and
                // StateAsked are the driver's own business.
                return unchanged(current);
            }
        },
        std::move(event));
}

} // namespace ruzad_ived::plugins::movement::driver::evaluate::route_start
