/*
 * Drives the walk state machine: `evaluate` picks the next state and its effects, while
 * `DriverCore` supplies the inputs, stores the state, carries out the effects and feeds the
 * answers back as further events. `run_movement_driver` is the loop that waits on the event
 * channel, the pending reply, the captcha feed, a drain and one deadline, and hands each wake-up
 * to a core method. One action at a time may await its reply in `in_flight_`; a walk request that
 * comes meanwhile is parked and replayed once the slot is free. The core changes its fields
 * without a lock, so its methods rely on being called from that one loop.
 */
#include "rozuz_ovezoz/plugins/movement/driver.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_transit.hpp"
#include "runtime/random_start_wait.hpp"
#include "runtime/select.hpp"
#include "ruzad_ived/plugins/movement/driver/evaluate/route_start.hpp"
#include "ruzad_ived/plugins/movement/islands.hpp"

namespace rozuz_ovezoz::plugins::movement::driver
{

namespace
{

namespace ph = ms::phase;
namespace ev = ms::event;
namespace fx = ms::effect;
namespace aq = action_queue;
namespace bliss_kinds = rozuz_ovezoz::plugins::bliss::kinds;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace nt_notice = ruzad_ived::plugins::notifications::notice;

template <class P>
bool is(const ms::MovementState& state)
{
    return std::holds_alternative<P>(state);
}

// The states in which a reply of the action kind is still awaited.
bool keeps_reply(std::uint8_t kind, const ms::MovementState& state)
{
    // `cycle` asks this after the effects have run and drops the reply slot when it turns false.
    // Steps, transits, teleports and building exits share the default, as they wait in `Stepping`.
    // An action with a waiting state of its own needs a case here, or its reply is dropped in the
    // cycle that sent it.
    switch (kind)
    {
        case KIND_DRINK:
            return is<ph::Drinking>(state) || is<ph::ManualDrinking>(state);
        case KIND_DIG:
            return is<ph::AutoDigging>(state) || is<ph::ManualDigging>(state);
        case KIND_REVEAL:
            return is<ph::Revealing>(state);
        case KIND_BLISS:
            return is<ph::UsingBliss>(state);
        default:
            return is<ph::Stepping>(state);
    }
}

// A walk was moving: the state was none of the resting ones.
using route_watch::moving;

// The route of a walk the bliss-on-arrival option applies to, or none.
const ms::Route* bliss_route(const ms::MovementState& state)
{
    // States with a cursor are tried first, then those that hold the route in another way. A dig
    // by hand or a reveal counts only when it has a walk to resume. The pointer aims into `state`,
    // so it must not be kept across a change of state.
    if (const auto* cursor = ms::cursor_of(state))
    {
        return &cursor->route;
    }
    if (const auto* planned = std::get_if<ph::Planned>(&state))
    {
        return &planned->route;
    }
    if (const auto* paused = std::get_if<ph::PausedEvent>(&state))
    {
        return &paused->route;
    }
    if (const auto* off_map = std::get_if<ph::PausedOffMap>(&state))
    {
        return &off_map->route;
    }
    if (const auto* digging = std::get_if<ph::ManualDigging>(&state); digging && digging->resume)
    {
        return &digging->resume->route;
    }
    if (const auto* revealing = std::get_if<ph::Revealing>(&state); revealing && revealing->resume)
    {
        return &revealing->resume->route;
    }
    return nullptr;
}

// A route whose last leg ends inside a town: no drink on arrival there.
bool ends_in_town(const ms::Route& route)
{
    // `route.back()` below needs at least one leg.
    if (route.empty())
    {
        return false;
    }
    namespace leg = ruzad_ived::plugins::movement::route::leg;
    using ruzad_ived::plugins::movement::route::TravelTarget;
    // Leaving a town or a building can lead on to a further target; only a `Building` target puts
    // the end of the route back inside a town.
    const auto into_building = [](const std::optional<TravelTarget>& then) {
        return then && std::holds_alternative<TravelTarget::Building>(then->value);
    };
    const auto& last = route.back();
    if (std::holds_alternative<leg::EnterTownBuilding>(last) || std::holds_alternative<leg::TownInteriorMove>(last))
    {
        return true;
    }
    if (const auto* exit = std::get_if<leg::ExitTown>(&last))
    {
        return into_building(exit->then);
    }
    if (const auto* leave = std::get_if<leg::LeaveBuilding>(&last))
    {
        return into_building(leave->then);
    }
    return false;
}

std::optional<ms::WalkOrigin> origin_of(const ms::MovementEvent& event)
{
    // Picks out the event types that carry an `origin`. The `if constexpr` is needed because
    // `e.origin` need not exist for the others. `StartWalk` gives none, so `cycle` does not
    // replace the origin recorded when the walk was asked for.
    return std::visit(
        []<class E>(const E& e) -> std::optional<ms::WalkOrigin> {
            if constexpr (
                std::is_same_v<E, ev::WalkTo> || std::is_same_v<E, ev::WalkToBuilding> ||
                std::is_same_v<E, ev::ScheduledStart> || std::is_same_v<E, ev::ExitTown>)
            {
                return e.origin;
            }
            else
            {
                return std::nullopt;
            }
        },
        event);
}

// The requests that `on_channel_event` parks while a reply is awaited. `ScheduledStart` is not
// among them although it carries an origin, so it is evaluated at once.
bool is_target(const ms::MovementEvent& event)
{
    return std::holds_alternative<ev::WalkTo>(event) || std::holds_alternative<ev::WalkToBuilding>(event) ||
           std::holds_alternative<ev::ExitTown>(event);
}

// The countdown the state shows: (seconds, kind 0 step or 1 drink).
std::optional<std::pair<std::uint16_t, std::uint8_t>> countdown_of(const ms::MovementState& state)
{
    // A `Cooldown` of 30 seconds gives (30, 0) and a `DrinkCooldown` of 30 gives (30, 1). `cycle`
    // compares the pair with the last one it sent. `WaitingServer` gives none here; `cycle` works
    // that one out from the deadline.
    if (const auto* s = std::get_if<ph::Cooldown>(&state))
    {
        return std::pair{s->cooldown_secs, std::uint8_t{0}};
    }
    if (const auto* s = std::get_if<ph::HaltedCooldown>(&state))
    {
        return std::pair{s->cooldown_secs, std::uint8_t{0}};
    }
    if (const auto* s = std::get_if<ph::AutoDigArmed>(&state))
    {
        return std::pair{s->cooldown_secs, std::uint8_t{0}};
    }
    if (const auto* s = std::get_if<ph::DrinkCooldown>(&state))
    {
        return std::pair{s->cooldown_secs, std::uint8_t{1}};
    }
    if (const auto* s = std::get_if<ph::ManualDrinkCooldown>(&state))
    {
        return std::pair{s->cooldown_secs, std::uint8_t{1}};
    }
    return std::nullopt;
}

// The completion event that carries an action's outcome.
ms::MovementEvent completion_of(ms::WalkStepOutcome outcome)
{
    // One overload for each reply type lets `on_reply` and `send_action` turn an outcome into an
    // event without knowing the action. A new reply type needs its own overload, and must fit one
    // of the shapes `failed_outcome` can fill.
    return ev::StepCompleted{std::move(outcome)};
}

ms::MovementEvent completion_of(ms::TeleportTransitOutcome outcome)
{
    return ev::TeleportCompleted{std::move(outcome)};
}

ms::MovementEvent completion_of(ms::BuildingExitOutcome outcome)
{
    return ev::BuildingExitCompleted{std::move(outcome)};
}

ms::MovementEvent completion_of(ms::CityTransitOutcome outcome)
{
    return ev::CityCompleted{std::move(outcome)};
}

ms::MovementEvent completion_of(ms::TownInteriorOutcome outcome)
{
    return ev::TownInteriorCompleted{std::move(outcome)};
}

ms::MovementEvent completion_of(ms::PlanarTransitOutcome outcome)
{
    return ev::PlanarCompleted{std::move(outcome)};
}

ms::MovementEvent completion_of(ms::DrinkOutcome outcome)
{
    return ev::DrinkCompleted{std::move(outcome)};
}

ms::MovementEvent completion_of(ms::DigOutcome outcome)
{
    return ev::DiggCompleted{std::move(outcome)};
}

// The reveal scroll's answer as the movement state reads it.
ms::MovementEvent completion_of(items_kinds::ScrollOutcome outcome)
{
    using Kind = ms::RevealOutcome::Kind;
    if (auto* failed = std::get_if<items_kinds::ScrollFailed>(&outcome))
    {
        return ev::RevealCompleted{{.kind = Kind::Failed, .reason = std::move(failed->text)}};
    }
    // `ScrollFailed` was handled above, so whatever is not `ScrollApplied` here counts as no
    // scroll.
    return ev::RevealCompleted{
        {.kind = std::holds_alternative<items_kinds::ScrollApplied>(outcome) ? Kind::Used : Kind::NoScroll}};
}

// The bliss drink's answer: none carried is `BothMissing`, a refusal `Ineffective`.
ms::MovementEvent completion_of(bliss_kinds::BlissOutcome outcome)
{
    using Kind = ms::BlissOutcome::Kind;
    if (const auto* drank = std::get_if<bliss_kinds::BlissDrank>(&outcome))
    {
        return ev::BlissUsed{{.kind = Kind::Drank, .item = drank->item}};
    }
    if (std::holds_alternative<bliss_kinds::BlissMissing>(outcome))
    {
        return ev::BlissUsed{{.kind = Kind::BothMissing}};
    }
    if (auto* refused = std::get_if<bliss_kinds::BlissRefused>(&outcome))
    {
        return ev::BlissUsed{{.kind = Kind::Ineffective, .reason = std::move(refused->text)}};
    }
    // `std::get` throws on any other alternative, so a new bliss outcome has to be handled before
    // this line.
    return ev::BlissUsed{{.kind = Kind::Failed, .reason = std::move(std::get<bliss_kinds::BlissFailed>(outcome).text)}};
}

// A `PageChanged` that says the frame left the map page.
bool is_page_left(const ms::MovementEvent& event)
{
    const auto* changed = std::get_if<ev::PageChanged>(&event);
    return changed != nullptr && !changed->on_map;
}

// The `Failed` outcome of each reply type, with its text.
template <class T>
T failed_outcome(std::string text)
{
    // The scroll and bliss replies are variants with a failed alternative of their own. The other
    // reply types are structs with a `Kind::Failed`, whose text sits in `reason` or in `text`; the
    // `requires` test picks the field that exists.
    if constexpr (std::is_same_v<T, items_kinds::ScrollOutcome>)
    {
        return items_kinds::ScrollFailed{std::move(text)};
    }
    else if constexpr (std::is_same_v<T, bliss_kinds::BlissOutcome>)
    {
        return bliss_kinds::BlissFailed{std::move(text)};
    }
    else
    {
        T outcome{};
        outcome.kind = T::Kind::Failed;
        if constexpr (requires(T & t) { t.reason; })
        {
            outcome.reason = std::move(text);
        }
        else
        {
            outcome.text = std::move(text);
        }
        return outcome;
    }
}

// The words are in the Russian genitive, because `NotifyExitHeld` puts them after «из». An
// unlisted kind gives «здания», so the sentence still reads.
std::string_view place_word(std::string_view kind)
{
    if (kind == "castle")
    {
        return "замка";
    }
    if (kind == "city")
    {
        return "города";
    }
    if (kind == "pier")
    {
        return "Причала";
    }
    if (kind == "fort")
    {
        return "форта";
    }
    return "здания";
}

// The page kinds that stand for the inside of a building.
bool building_page(std::string_view page)
{
    // A kind missing from this list does not count as a building for `drop_parked_player_walk`.
    // `city` is left out because that function judges it by town. The size must match the entries:
    // a larger number would add empty strings, and an empty page label would then be found.
    static constexpr std::array<std::string_view, 15> kinds{
        "craft",
        "dwarfshop",
        "market",
        "shop",
        "resource_exchange",
        "auction",
        "dealer_house",
        "castle",
        "postoffice",
        "arena",
        "citydef",
        "pier",
        "fort",
        "souvenir_shop",
        "city_hall"};
    return std::ranges::find(kinds, page) != kinds.end();
}

namespace leg = ruzad_ived::plugins::movement::route::leg;
using ruzad_ived::plugins::movement::route::RouteLeg;

// The leg a parked walk stands at; none for a walk waiting for an origin and
// past the route's end.
const RouteLeg* parked_leg(const ms::MovementState& state)
{
    // The index can equal the route's size, so it is checked before use. The returned pointer aims
    // into the route inside `state` and must not outlive it.
    const auto at = [](const ms::Route& route, std::size_t idx) {
        return idx < route.size() ? &route[idx] : nullptr;
    };
    if (const auto* paused = std::get_if<ph::PausedEvent>(&state))
    {
        return at(paused->route, paused->idx);
    }
    if (const auto* off_map = std::get_if<ph::PausedOffMap>(&state))
    {
        return at(off_map->route, off_map->idx);
    }
    if (const auto* refreshing = std::get_if<ph::RefreshingMap>(&state))
    {
        return at(refreshing->cursor.route, refreshing->cursor.idx);
    }
    return nullptr;
}

// For such a walk, being inside a building is expected: it is no ground to drop the walk, and
// `cycle` then passes `parked` as false to the effects.
bool leaves_building(const ms::MovementState& state)
{
    const RouteLeg* current = parked_leg(state);
    return current != nullptr && std::holds_alternative<leg::LeaveBuilding>(*current);
}

bool has_use_bliss(const std::vector<ms::MovementEffect>& effects)
{
    return std::ranges::any_of(effects, [](const ms::MovementEffect& effect) {
        return std::holds_alternative<fx::UseBliss>(effect);
    });
}

ms::MovementTransition evaluate(const ms::MovementState& state, ms::MovementEvent event, const ms::MovementInputs& in)
{
    return ruzad_ived::plugins::movement::driver::evaluate::route_start::evaluate(state, std::move(event), in);
}

} // namespace

// Tells whether the place the character is in contradicts the leg a parked walk stands at. On page
// `market` a walk at a `LeaveBuilding` leg stays and any other is dropped. On page `city` only a
// `TownInteriorMove` or `ExitTown` leg can stay, and only when its town equals the known one; with
// no known location the walk is dropped. `escape_up` counts as being in a building, whatever the
// page says.
bool drop_parked_player_walk(
    const ms::MovementState& next,
    std::string_view page,
    bool escape_up,
    const std::optional<ms::CityLocation>& city)
{
    const RouteLeg* current = parked_leg(next);
    const bool building = escape_up || building_page(page);
    const bool leaving = leaves_building(next);
    const std::string* leg_town = nullptr;
    if (current != nullptr)
    {
        if (const auto* move = std::get_if<leg::TownInteriorMove>(current))
        {
            leg_town = &move->town;
        }
        else if (const auto* exit = std::get_if<leg::ExitTown>(current))
        {
            leg_town = &exit->town;
        }
    }
    const bool same_city = leg_town != nullptr && city && city->town == *leg_town;
    return (building && !leaving) || (page == "city" && !same_city);
}

DriverCore::DriverCore(DriverPorts ports)
    : ports_(std::move(ports))
{}

// The loop calls this before each wait. It runs one parked request at most and reports whether it
// did, so the loop asks again. The target goes before the `StartWalk` that followed it, since the
// start is meant for that target's plan. While a reply is awaited nothing is replayed.
bool DriverCore::replay_parked()
{
    if (in_flight_)
    {
        return false;
    }
    if (parked_target_)
    {
        // Taken out and cleared before `cycle`, because `cycle` ends in `answer_held_asks`, which
        // holds its answers back while a target is parked.
        ms::MovementEvent event = std::move(*parked_target_);
        parked_target_.reset();
        const auto origin = origin_of(event);
        cycle(std::move(event), origin);
        return true;
    }
    if (start_after_parked_)
    {
        start_after_parked_ = false;
        cycle(ev::StartWalk{}, std::nullopt);
        return true;
    }
    return false;
}

void DriverCore::on_channel_event(ms::MovementEvent event)
{
    if (const auto* asked = std::get_if<ev::StateAsked>(&event))
    {
        // Asked behind a request that waits for a step's reply: the answer
        // waits for what that request makes of the walk.
        if (parked_target_ || start_after_parked_)
        {
            held_asks_.push_back(asked->ticket);
        }
        else if (ports_.answer_state)
        {
            ports_.answer_state(asked->ticket, state_);
        }
        return;
    }
    // The latest target wins: it replaces one already parked, and a start noted for the earlier
    // target is dropped with it.
    if (is_target(event) && in_flight_)
    {
        parked_target_ = std::move(event);
        start_after_parked_ = false;
        return;
    }
    // Evaluated now, this start would apply to the walk still in progress instead of the target
    // waiting behind it.
    if (std::holds_alternative<ev::StartWalk>(event) && parked_target_)
    {
        start_after_parked_ = true;
        return;
    }
    if (const auto* page = std::get_if<ev::PageChanged>(&event); page != nullptr && page->on_map)
    {
        // A map page is a new place: its user list follows, folded into
        // a reload already pending.
        if (auto sent = ports_.refresh_roster(true); !sent)
        {
            common::log::debug(LOG_TARGET, "movement: map-load roster refresh failed: {}", sent.error());
        }
    }
    // The parked request has to go too, or the loop would replay it and a walk would begin right
    // after the cancel. The event itself still reaches `cycle`.
    if (std::holds_alternative<ev::Cancel>(event))
    {
        parked_target_.reset();
        start_after_parked_ = false;
    }
    if (const auto* bliss = std::get_if<ev::SetArrivalBliss>(&event))
    {
        // Only the player's own walk takes it, and not one that ends in a town.
        const ms::Route* route = bliss_route(state_);
        if (walk_origin_ == ms::WalkOrigin::Player && route != nullptr && !ends_in_town(*route))
        {
            arrival_bliss_ = bliss->enabled;
        }
        // Runs after a refusal as well, but sends nothing unless the value differs from the last
        // one sent. No `cycle` follows, so the flag enters the inputs with the next event that is
        // evaluated.
        publish_arrival_bliss();
        return;
    }
    // A user list is not evaluated as a walk event. It feeds the reveal check, which may in turn
    // send a `RevealNow`.
    if (const auto* roster = std::get_if<ev::Roster>(&event))
    {
        note_roster(roster->users);
        check_arrival_reveal();
        return;
    }
    if (const auto* reveal = std::get_if<ev::RevealNow>(&event))
    {
        const auto* cooldown = std::get_if<ph::Cooldown>(&state_);
        // A reveal goes straight through from `Idle`, `Arrived` or a `Cooldown` that has not been
        // asked to stop. In other states the current tile is kept instead, and
        // `check_arrival_reveal` picks it up; with no known position nothing is left pending.
        if (!is<ph::Idle>(state_) && !is<ph::Arrived>(state_) && (cooldown == nullptr || cooldown->stop_requested))
        {
            // The walk cannot stop for it now: it waits for its moment on this tile.
            pending_reveal_ = ports_.map_position ? ports_.map_position() : std::nullopt;
            pending_reveal_by_hand_ = reveal->by_hand;
            return;
        }
        // Kept for `reveal_follow_up`, which words its chat line by it.
        reveal_by_hand_ = reveal->by_hand;
    }
    const auto origin = origin_of(event);
    cycle(std::move(event), origin);
}

// Arms an automatic reveal when the number of invisible players on a tile rises. `reveal_watch_`
// holds the last count and its tile; another tile is compared with 0. On one tile the counts 0, 2,
// 2, 1, 2 arm it at the first 2 and again at the last.
void DriverCore::note_roster(const ms::UserList& users)
{
    if (ports_.reveal_absent() || !ports_.auto_reveal())
    {
        return;
    }
    const std::string page = ports_.current_page_label();
    // Counts from other pages are not compared, so the watch stays as the last map page left it.
    if (page != "map")
    {
        if (users.invisible > 0)
        {
            common::log::debug(
                LOG_TARGET,
                "auto-reveal: roster (invisible={}) ignored — page={}",
                users.invisible,
                page);
        }
        return;
    }
    const auto tile = ports_.map_position ? ports_.map_position() : std::nullopt;
    if (!tile)
    {
        return;
    }
    std::uint32_t previous = 0;
    if (reveal_watch_ && reveal_watch_->tile == *tile)
    {
        previous = reveal_watch_->invisible;
    }
    // Stored on a fall as well, so that a later rise from the lower count is noticed.
    reveal_watch_ = RevealWatch{.tile = *tile, .invisible = users.invisible};
    if (previous < users.invisible)
    {
        pending_reveal_ = *tile;
        pending_reveal_by_hand_ = false;
    }
}

// Turns a pending reveal into a `RevealNow` event once the walk can take it on the tile it was
// meant for. If the character is on another tile, or its position is unknown, the wish is dropped.
// If only the state is in the way, it stays for a later `cycle` or user list.
void DriverCore::check_arrival_reveal()
{
    if (!pending_reveal_)
    {
        return;
    }
    const auto tile = ports_.map_position ? ports_.map_position() : std::nullopt;
    if (!tile || *tile != *pending_reveal_)
    {
        pending_reveal_.reset();
        return;
    }
    const auto* cooldown = std::get_if<ph::Cooldown>(&state_);
    if (!is<ph::Idle>(state_) && !is<ph::Arrived>(state_) && (cooldown == nullptr || cooldown->stop_requested))
    {
        return;
    }
    // Cleared before the send, so one wish gives one event and a failed send is not repeated. The
    // event goes through the port rather than into `cycle`, because `cycle` itself calls this
    // method.
    pending_reveal_.reset();
    if (auto sent = ports_.send_event(ev::RevealNow{.by_hand = pending_reveal_by_hand_}); !sent)
    {
        common::log::debug(LOG_TARGET, "auto-reveal: inject RevealNow failed: {}", sent.error());
    }
}

// Runs at the end of each `cycle`. The questions wait until both the parked target and its start
// are through, so the answer shows what that request made of the walk. The list is emptied before
// the first answer, so no ticket is answered twice.
void DriverCore::answer_held_asks()
{
    if (held_asks_.empty() || parked_target_ || start_after_parked_)
    {
        return;
    }
    for (const std::uint64_t ticket : std::exchange(held_asks_, {}))
    {
        if (ports_.answer_state)
        {
            ports_.answer_state(ticket, state_);
        }
    }
}

// The published value has three forms: none when the option does not apply (not the player's walk,
// no route, or a route that ends in a town), otherwise the flag itself. It is compared with the
// last value sent, so calling this after every cycle does not repeat it.
void DriverCore::publish_arrival_bliss()
{
    std::optional<bool> value;
    if (walk_origin_ == ms::WalkOrigin::Player)
    {
        if (const ms::Route* route = bliss_route(state_); route != nullptr && !ends_in_town(*route))
        {
            value = arrival_bliss_;
        }
    }
    if (value == arrival_bliss_option_)
    {
        return;
    }
    arrival_bliss_option_ = value;
    if (ports_.publish_arrival_bliss)
    {
        ports_.publish_arrival_bliss(value);
    }
}

// Takes the reply if it has come and feeds it to `cycle` as a completion event. `Closed` means the
// sender went away without answering; that becomes a `Failed` outcome, so the walk does not wait
// for a reply that cannot come. If the receiver is merely empty, the slot stays and the loop waits
// again.
void DriverCore::on_reply()
{
    if (!in_flight_)
    {
        return;
    }
    std::optional<ms::MovementEvent> completion;
    std::visit(
        [&]<class T>(rt::OneshotReceiver<T>& receiver) {
            auto got = receiver.try_recv();
            if (got)
            {
                completion = completion_of(std::move(*got));
                return;
            }
            if (got.error() != rt::TryRecvError::Closed)
            {
                return;
            }
            common::log::warn(LOG_TARGET, "movement driver: {}", DROPPED_REPLY_TEXT);
            completion = completion_of(failed_outcome<T>(std::string(DROPPED_REPLY_TEXT)));
        },
        in_flight_->reply);
    if (!completion)
    {
        return;
    }
    // The follow-ups must run before `cycle`: the completion is moved away there, and
    // `bliss_follow_up` sets the record from which `cycle` fills `bliss_in_effect` for this very
    // event.
    if (const auto* reveal = std::get_if<ev::RevealCompleted>(&*completion))
    {
        reveal_follow_up(reveal->outcome);
    }
    if (const auto* dig = std::get_if<ev::DiggCompleted>(&*completion))
    {
        dig_follow_up(dig->outcome);
    }
    if (const auto* bliss = std::get_if<ev::BlissUsed>(&*completion))
    {
        bliss_follow_up(bliss->outcome, bliss_in_flight_);
    }
    // Freed before `cycle`, since the effects of this transition may dispatch the next action, and
    // `dispatch` reports an error when the slot is still taken.
    in_flight_.reset();
    cycle(std::move(*completion), std::nullopt);
}

// A running walk first asks `request_drain`. If that hands back something to wait for, the elapsed
// event is put off and `on_drain_done` delivers it. In other states, or once a stop has been asked
// for, the event goes out at once.
void DriverCore::on_cooldown_elapsed()
{
    // `cycle` keeps the deadline in states with a timer, so a passed one left here would wake the
    // loop again straight away. Parked states also need it empty to get their next 60 seconds.
    cooldown_deadline_.reset();
    const auto* cooling = std::get_if<ph::Cooldown>(&state_);
    if (cooling != nullptr && !cooling->stop_requested && ports_.request_drain)
    {
        if (auto done = ports_.request_drain())
        {
            deferred_drain_ = std::move(*done);
            return;
        }
    }
    cycle(ev::CooldownElapsed{}, std::nullopt);
}

// Other events may have changed the state while the drain ran, a cancel for one, so the elapsed
// event is judged against the state as it is now.
void DriverCore::on_drain_done()
{
    deferred_drain_.reset();
    cycle(ev::CooldownElapsed{}, std::nullopt);
}

// The count starts anew even when no port is set to do the reading. Callers take the figure
// afterwards from the snapshot or from `ports_.tiredness`.
void DriverCore::read_tiredness()
{
    if (ports_.refresh_tiredness)
    {
        ports_.refresh_tiredness();
    }
    steps_since_tiredness_read_ = 0;
}

// Takes one event through the machine. The order matters: notices and the route watch compare the
// old state with the new before the new one is stored; effects run after that, because they may
// fill `in_flight_` and set the deadline; only then are the timer and the reply slot checked
// against the new state. Held questions are answered last, with the final state. `origin` is set
// for requests that name who asked for the walk, and is none for replies, timers and a bare start.
void DriverCore::cycle(ms::MovementEvent event, std::optional<ms::WalkOrigin> origin)
{
    // A walk about to (re)start reads the tiredness first: a start from the
    // plan, a too-tired recheck, and a step after ten counted ones.
    const bool elapsed = std::holds_alternative<ev::CooldownElapsed>(event);
    const auto* cooling = std::get_if<ph::Cooldown>(&state_);
    if ((std::holds_alternative<ev::StartWalk>(event) && is<ph::Planned>(state_)) ||
        (elapsed && is<ph::TooTired>(state_)) ||
        (elapsed && cooling != nullptr && !cooling->stop_requested && steps_since_tiredness_read_ >= 10))
    {
        // Comes before the snapshot, so the snapshot is taken with whatever figure this read
        // leaves.
        read_tiredness();
    }
    const rt::Instant start = ports_.now();
    Snapshot snapshot = ports_.snapshot(state_);
    // Allowed while fewer than 4 refreshes have been made in a row. Each `RefreshFrame` effect
    // raises the count; a fresh plan or a step that went through sets it back to 0.
    snapshot.inputs.refresh_allowed = frame_refreshes_ < 4;
    snapshot.inputs.in_drink_cooldown = is<ph::DrinkCooldown>(state_) || is<ph::ManualDrinkCooldown>(state_);
    snapshot.inputs.arrival_bliss = arrival_bliss_;
    if (bliss_retry_.deadline)
    {
        // Leaving the map page and coming back ends the window early.
        if (!snapshot.inputs.on_map || is_page_left(event))
        {
            bliss_retry_.left_map = true;
        }
        else if (bliss_retry_.left_map)
        {
            bliss_retry_.deadline.reset();
        }
    }
    // Two records can fill `bliss_in_effect`. The choice that ended in `BothMissing` or
    // `Ineffective` lasts until `reset_bliss_record` and goes first; the one that failed counts
    // only until its deadline.
    if (bliss_last_choice_)
    {
        snapshot.inputs.bliss_in_effect = bliss_last_choice_;
    }
    else if (bliss_retry_.deadline && *bliss_retry_.deadline > start)
    {
        snapshot.inputs.bliss_in_effect = bliss_retry_.choice;
    }
    // Whole seconds, cut down: a wait of 59.9 s counts as 59.
    if (origin_wait_since_)
    {
        snapshot.inputs.origin_wait = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::seconds>(start - *origin_wait_since_).count());
    }
    ms::MovementInputs& inputs = snapshot.inputs;
    common::log::debug(
        LOG_TARGET,
        "movement driver: event {} (on_map={}, captcha={})",
        ms::value(event),
        inputs.on_map,
        inputs.captcha);
    // `TooTired` counts as a step made, like `Ok`: both clear the count of refreshes and add one
    // to the steps since the last tiredness read.
    const bool step_went_through = [&] {
        const auto* step = std::get_if<ev::StepCompleted>(&event);
        return step != nullptr && (step->outcome.kind == ms::WalkStepOutcome::Kind::Ok ||
                                   step->outcome.kind == ms::WalkStepOutcome::Kind::TooTired);
    }();
    const bool options_changed = std::holds_alternative<ev::RouteOptionsChanged>(event);
    // The event is copied in, not moved, because it may be evaluated a second time below. The
    // first result is then thrown away, so nothing of it may be acted on before the tiredness is
    // settled.
    ms::MovementTransition transition = evaluate(state_, event, inputs);
    if (has_use_bliss(transition.effects) && ports_.tiredness)
    {
        // A value the client counted up may be off: the drink waits for
        // the game's own figure, and the walk decides again on it.
        if (const TirednessReading counted = ports_.tiredness(); counted.counted)
        {
            common::log::info(
                LOG_TARGET,
                "movement driver: bliss due on a counted tiredness {} — confirming",
                counted.value);
            read_tiredness();
            const TirednessReading read = ports_.tiredness();
            // Only the tiredness is replaced; the rest of the snapshot stays as it was taken for
            // the first evaluation.
            inputs.tiredness_known = read.known;
            inputs.tiredness = read.value;
            transition = evaluate(state_, event, inputs);
        }
    }
    ms::MovementState& next = transition.next;

    // A new origin is recorded only when the request changed the state. One that changed nothing
    // leaves the current walk its own origin, notice flags and bliss record.
    if (origin && next != state_)
    {
        walk_origin_ = origin;
        tired_notice_posted_ = false;
        arrival_bliss_ = false;
        reset_bliss_record();
    }
    bool parked = false;
    if ((is<ph::PausedEvent>(next) || is<ph::PausedOffMap>(next) || is<ph::RefreshingMap>(next) ||
         is<ph::WaitingOrigin>(next)) &&
        walk_origin_ == ms::WalkOrigin::Player)
    {
        const std::string page = ports_.current_page_label();
        const bool escape_up = ports_.escape_is_up && ports_.escape_is_up();
        if (drop_parked_player_walk(next, page, escape_up, inputs.city_location))
        {
            common::log::info(LOG_TARGET, "movement: parked player route dropped — the character is in {} now", page);
            // Dropping the walk is a second evaluation, a `Cancel` from the state just reached.
            // Its effects go behind the first ones, from which `ReturnToMap` is taken out so that
            // the character is not pulled away from where it is now.
            ms::MovementTransition cancelled = evaluate(next, ev::Cancel{}, inputs);
            std::erase_if(transition.effects, [](const ms::MovementEffect& effect) {
                return std::holds_alternative<fx::ReturnToMap>(effect);
            });
            for (auto& effect : cancelled.effects)
            {
                transition.effects.push_back(std::move(effect));
            }
            // `next` is a reference to `transition.next`, so the code below sees the cancelled
            // state.
            transition.next = std::move(cancelled.next);
        }
        else
        {
            // Reaches the effects below, where `ReturnToMap` hands it to the port and picks its
            // log line by it.
            parked = !leaves_building(next);
        }
    }
    // The end of a walk clears what belonged to it. `Error` is not among these states, so a failed
    // walk keeps its origin until a new request changes the state or the walk goes to `Idle` or
    // `Arrived`.
    if (is<ph::Idle>(next) || is<ph::Arrived>(next))
    {
        walk_origin_.reset();
        tired_notice_posted_ = false;
        arrival_bliss_ = false;
        reset_bliss_record();
    }
    // An index at the route's size means that no leg is left, so this is the drink on arrival. The
    // wish is used up here and is out of the inputs from the next event on.
    if (const auto* using_bliss = std::get_if<ph::UsingBliss>(&next);
        using_bliss != nullptr && using_bliss->cursor.idx >= using_bliss->cursor.route.size())
    {
        arrival_bliss_ = false;
    }

    // This has to be a copy: `state_` is overwritten further down, and the arrival and F5 checks
    // after that still need the old state.
    const ms::MovementState before = state_;
    if (next != before)
    {
        common::log::debug(LOG_TARGET, "movement driver: state {} -> {}", ms::value(before), ms::value(next));
    }
    // A sequence tracks the walk it asked for from its own request on; its
    // quiet flag then holds back the error notice.
    const bool own_request = origin == ms::WalkOrigin::Sequence;
    const route_watch::WatchView watch =
        ports_.route_watch ? route_watch::view_route_watch(*ports_.route_watch) : route_watch::WatchView{};
    const bool tracked = watch.present && (own_request || watch.started);
    // An `Error` reached by changing the route options posts no notice.
    if (!options_changed || !is<ph::Error>(next))
    {
        notify_walk_change(before, next, tracked && watch.quiet);
    }
    if (watch.present)
    {
        const bool skipped = std::ranges::any_of(transition.effects, [](const ms::MovementEffect& effect) {
            return std::holds_alternative<fx::NotifyScheduleSkipped>(effect);
        });
        // The outcome is looked for before the route is marked as started, so a request that ends
        // at once resolves the watch instead of leaving it open.
        if (auto outcome = route_watch::tracked_route_outcome(own_request, watch.started, skipped, before, next))
        {
            common::log::info(
                LOG_TARGET,
                "movement driver: tracked route resolved: {}",
                route_watch::debug_text(*outcome));
            route_watch::resolve_route_watch(*ports_.route_watch, std::move(*outcome));
        }
        else if (own_request)
        {
            route_watch::mark_route_started(*ports_.route_watch);
        }
    }
    // `next` is moved from after this line; what follows reads `state_` and `before`.
    state_ = std::move(next);
    if ((is<ph::Planned>(state_) && !is<ph::Planned>(before)) || step_went_through)
    {
        frame_refreshes_ = 0;
    }
    // Stops at 255 so that the small counter cannot wrap round to 0 and put off the next read.
    if (step_went_through && steps_since_tiredness_read_ < 255)
    {
        ++steps_since_tiredness_read_;
    }
    // A break in the walk lifts the count to at least 10: 3 becomes 10, 12 stays 12. The next
    // cooldown that runs out therefore reads the tiredness before the walk steps on.
    if (!is<ph::Stepping>(state_) && !is<ph::Cooldown>(state_) && !is<ph::Retrying>(state_))
    {
        steps_since_tiredness_read_ = std::max<std::uint8_t>(steps_since_tiredness_read_, 10);
    }
    for (auto& effect : transition.effects)
    {
        common::log::debug(LOG_TARGET, "movement driver: effect {}", ms::value(effect));
        execute(std::move(effect), parked);
    }
    check_arrival_reveal();

    // An action's reply is wanted only while the state waits for that kind
    // of reply; a walk request parked behind an abandoned action goes with it.
    if (in_flight_ && !keeps_reply(in_flight_->kind, state_))
    {
        in_flight_.reset();
        parked_target_.reset();
        start_after_parked_ = false;
    }
    if (is<ph::WaitingOrigin>(state_))
    {
        // Set on the first cycle in this state and kept through later ones, so the waiting time
        // adds up from when the wait began.
        if (!origin_wait_since_)
        {
            origin_wait_since_ = start;
        }
    }
    else
    {
        origin_wait_since_.reset();
    }
    // In these states a deadline set by `StartCooldown` is left standing. A state neither here nor
    // among the parked ones loses it, so a new state with a timer must be added, or its deadline
    // is wiped in the cycle that set it.
    const bool keeps_timer = is<ph::Cooldown>(state_) || is<ph::HaltedCooldown>(state_) || is<ph::Retrying>(state_) ||
                             is<ph::HeldInTown>(state_) || is<ph::AutoDigArmed>(state_) ||
                             is<ph::WaitingServer>(state_) || is<ph::TooTired>(state_) ||
                             is<ph::DrinkCooldown>(state_) || is<ph::ManualDrinkCooldown>(state_);
    const bool parked_state = is<ph::PausedEvent>(state_) || is<ph::PausedOffMap>(state_) ||
                              is<ph::RefreshingMap>(state_) || is<ph::WaitingOrigin>(state_);
    if (parked_state)
    {
        // Gives a parked walk a `CooldownElapsed` after 60 s even if no event comes, and another
        // 60 s later as long as it stays parked. A deadline already running is kept and not
        // extended.
        if (!cooldown_deadline_)
        {
            cooldown_deadline_ = start + std::chrono::seconds(60);
        }
    }
    else if (!keeps_timer)
    {
        cooldown_deadline_.reset();
    }
    // If the recheck is due in 300 s and the bliss retry in 45 s, the recheck moves to 45 s. A
    // retry that falls after the recheck, or has already passed, changes nothing.
    if (is<ph::TooTired>(state_) && cooldown_deadline_ && bliss_retry_.deadline && *bliss_retry_.deadline > start &&
        *bliss_retry_.deadline < *cooldown_deadline_)
    {
        const auto gained =
            std::chrono::duration_cast<std::chrono::nanoseconds>(*cooldown_deadline_ - *bliss_retry_.deadline);
        cooldown_deadline_ = bliss_retry_.deadline;
        common::log::debug(
            LOG_TARGET,
            "movement driver: too-tired recheck brought forward {}, to the bliss retry",
            common::debug_text::duration(gained));
    }
    // A sequence that waits on the walk goes on with its own steps; a reload
    // now would cut across them.
    if (is<ph::Arrived>(state_) && moving(before) && !tracked)
    {
        ports_.frame_reload("movement-arrived");
    }
    if (const auto* paused = std::get_if<ph::PausedEvent>(&state_); paused && paused->kind == ms::PageEventKind::F5)
    {
        // The reload belongs to entering the F5 pause. Without this check every later event during
        // the pause would reload the frame again.
        const auto* was = std::get_if<ph::PausedEvent>(&before);
        if (was == nullptr || was->kind != ms::PageEventKind::F5)
        {
            ports_.frame_reload("movement-f5");
        }
    }

    ports_.publish(state_);
    publish_arrival_bliss();
    auto countdown = countdown_of(state_);
    // The wait for the server has no time in its state: its countdown is the
    // driver's own deadline, as the other waits show theirs.
    if (const auto now = ports_.now();
        !countdown && is<ph::WaitingServer>(state_) && cooldown_deadline_ && *cooldown_deadline_ > now)
    {
        // Rounded up, so 4.2 s left shows as 5, and capped at 65535 to fit the 16-bit field.
        const auto left = std::chrono::ceil<std::chrono::seconds>(*cooldown_deadline_ - now).count();
        countdown = std::pair{static_cast<std::uint16_t>(std::min<std::int64_t>(left, 0xffff)), std::uint8_t{0}};
    }
    // Sent only when it differs from the last one sent. While the snapshot reports an active
    // cooldown a countdown is held back and `last_timeout_` stays as it was, so a later cycle can
    // still send it. Clearing the countdown is not held back.
    if (countdown != last_timeout_ && !(countdown && inputs.cooldown_active))
    {
        if (countdown)
        {
            ports_.emit_timeout(countdown->second, countdown->first);
        }
        else
        {
            ports_.emit_timeout(std::nullopt, 0);
        }
        last_timeout_ = countdown;
    }
    answer_held_asks();
}

void DriverCore::dispatch(aq::ActionBox action, PendingAction pending, std::string_view label)
{
    auto sent = ports_.enqueue(std::move(action));
    if (!sent)
    {
        common::log::error(aq::LOG_TARGET, "movement driver: {}: enqueue failed: {}", label, sent.error());
        // The empty slot is the sign of failure that `send_action` looks for.
        in_flight_.reset();
        return;
    }
    if (in_flight_)
    {
        common::log::error(
            LOG_TARGET,
            "movement driver: dispatched an action while one was already in flight — the previous reply receiver "
            "is being dropped and its route will stall; `evaluate` must emit at most one dispatching Effect per "
            "batch");
    }
    // Assigning over a slot still in use drops the older receiver, so the reply to that action can
    // no longer arrive.
    in_flight_ = std::move(pending);
}

// Ties an action to its answer: the sending end goes into the action that `make` builds, the
// receiving end into `in_flight_`, where the loop waits on it. `make` is called once, so the
// callers' lambdas may move parts out of the effect. If the action could not be queued, `failure`
// is sent as an ordinary completion event, and the state machine deals with it as it would with a
// failed reply.
template <class Outcome, class Make>
void DriverCore::send_action(std::uint8_t kind, std::string_view label, Outcome failure, Make make)
{
    auto [reply, receiver] = rt::oneshot<Outcome>();
    dispatch(make(std::move(reply)), PendingAction{.kind = kind, .reply = std::move(receiver)}, label);
    if (!in_flight_)
    {
        (void)ports_.send_event(completion_of(std::move(failure)));
    }
}

// Carries out one effect. Those that start an action are tried first, and each of these returns;
// the visit at the end handles those that work through the ports or set the timer. An effect type
// matched by neither does nothing, so a new one needs a branch here.
void DriverCore::execute(ms::MovementEffect effect, bool parked)
{
    // The departure link of a transit; without one the completion fails at once.
    const auto departure = [this]<class Outcome>(std::string_view name, std::optional<std::string>& url) {
        url = ports_.dep_url();
        if (url)
        {
            return true;
        }
        // `cycle` is still running at this point, so the failure is sent as an event for a later
        // turn of the loop and not evaluated here.
        common::log::error(LOG_TARGET, "movement driver: {} with no `dep` URL on the map page", name);
        (void)ports_.send_event(
            completion_of(failed_outcome<Outcome>(fmt::format("no `dep` URL for {} on the current map page", name))));
        return false;
    };
    // Declared outside the branches because `departure` fills it and the lambda that builds the
    // action moves it out afterwards.
    std::optional<std::string> url;
    if (auto* walk = std::get_if<fx::Walk>(&effect))
    {
        send_action(
            KIND_WALK_STEP,
            "WalkStep",
            failed_outcome<ms::WalkStepOutcome>("enqueue walk step failed"),
            [&](auto reply) {
                return kinds::WalkStep{
                    .vcode = std::move(walk->vcode),
                    .gti = std::move(walk->gti),
                    .reply = std::move(reply),
                    .x = walk->target_x,
                    .y = walk->target_y};
            });
        return;
    }
    if (auto* jump = std::get_if<fx::TeleportJump>(&effect))
    {
        // The outcome type cannot be deduced from the arguments, so it has to be named, and a
        // lambda's templated `operator()` takes it only in this spelling.
        if (departure.template operator()<ms::TeleportTransitOutcome>("teleport", url))
        {
            send_action(
                KIND_TELEPORT,
                "TeleportTransit",
                failed_outcome<ms::TeleportTransitOutcome>("enqueue teleport failed"),
                [&](auto reply) {
                    return kinds::TeleportTransit{
                        .path = std::move(*url),
                        .reply = std::move(reply),
                        .image_x = jump->dest_image_x,
                        .image_y = jump->dest_image_y};
                });
        }
        return;
    }
    if (auto* city = std::get_if<fx::CityTransit>(&effect))
    {
        if (departure.template operator()<ms::CityTransitOutcome>("city transit", url))
        {
            send_action(
                KIND_CITY,
                "CityTransit",
                failed_outcome<ms::CityTransitOutcome>("enqueue city transit failed"),
                [&](auto reply) {
                    return kinds_transit::CityTransit{
                        .path = std::move(*url),
                        .hops = std::move(city->links),
                        .reply = std::move(reply)};
                });
        }
        return;
    }
    if (auto* town = std::get_if<fx::TownInteriorTransit>(&effect))
    {
        if (departure.template operator()<ms::TownInteriorOutcome>("town interior transit", url))
        {
            send_action(
                KIND_TOWN_INTERIOR,
                "TownInteriorTransit",
                failed_outcome<ms::TownInteriorOutcome>("enqueue town interior transit failed"),
                [&](auto reply) {
                    return kinds_transit::TownInteriorTransit{
                        .route = std::move(town->quarter_gos),
                        .path = std::move(*url),
                        .building = std::move(town->enter),
                        .reply = std::move(reply)};
                });
        }
        return;
    }
    if (auto* inner = std::get_if<fx::TownInteriorMove>(&effect))
    {
        // Unlike the transit above, this asks for no departure link: the move is made up of the
        // quarter links and the building alone.
        send_action(
            KIND_TOWN_INTERIOR,
            "TownInteriorMove",
            failed_outcome<ms::TownInteriorOutcome>("enqueue town interior move failed"),
            [&](auto reply) {
                return kinds_transit::TownInteriorMove{
                    .route = std::move(inner->quarter_gos),
                    .building = std::move(inner->enter),
                    .reply = std::move(reply)};
            });
        return;
    }
    if (auto* leave = std::get_if<fx::TownExit>(&effect))
    {
        send_action(
            KIND_TOWN_INTERIOR,
            "TownExit",
            failed_outcome<ms::TownInteriorOutcome>("enqueue town exit failed"),
            [&](auto reply) {
                return kinds_transit::TownExit{
                    .route = std::move(leave->quarter_gos),
                    .exit_link = std::move(leave->up_go),
                    .reply = std::move(reply)};
            });
        return;
    }
    if (std::holds_alternative<fx::LeaveBuilding>(effect))
    {
        send_action(
            KIND_LEAVE_BUILDING,
            "LeaveBuilding",
            failed_outcome<ms::BuildingExitOutcome>("enqueue building exit failed"),
            [&](auto reply) { return kinds::LeaveBuilding{.reply = std::move(reply)}; });
        return;
    }
    if (auto* planar = std::get_if<fx::PlanarJump>(&effect))
    {
        if (departure.template operator()<ms::PlanarTransitOutcome>("planar jump", url))
        {
            send_action(
                KIND_PLANAR,
                "PlanarTransit",
                failed_outcome<ms::PlanarTransitOutcome>("enqueue planar transit failed"),
                [&](auto reply) {
                    return kinds_transit::PlanarTransit{
                        .path = std::move(*url),
                        .reply = std::move(reply),
                        .island = planar->island_id};
                });
        }
        return;
    }
    if (auto* drink = std::get_if<fx::Drink>(&effect))
    {
        send_action(KIND_DRINK, "Drink", failed_outcome<ms::DrinkOutcome>("enqueue drink failed"), [&](auto reply) {
            return kinds::Drink{.vcode = std::move(drink->vcode), .reply = std::move(reply), .sm = drink->sm};
        });
        return;
    }
    if (std::holds_alternative<fx::UseRevealScroll>(effect))
    {
        send_action(
            KIND_REVEAL,
            "UseRevealScroll",
            failed_outcome<items_kinds::ScrollOutcome>("enqueue reveal failed"),
            [](auto reply) { return items_kinds::UseRevealScroll{std::move(reply)}; });
        return;
    }
    if (auto* bliss = std::get_if<fx::UseBliss>(&effect))
    {
        // Remembered here because `bliss_follow_up` needs to know which choice was asked for when
        // the answer comes.
        bliss_in_flight_ = bliss->choice;
        send_action(
            KIND_BLISS,
            "UseBliss",
            failed_outcome<bliss_kinds::BlissOutcome>("enqueue bliss failed"),
            [&](auto reply) { return bliss_kinds::UseBliss{.choice = bliss->choice, .reply = std::move(reply)}; });
        return;
    }
    if (auto* dig = std::get_if<fx::AutoDigg>(&effect))
    {
        send_action(KIND_DIG, "AutoDigg", failed_outcome<ms::DigOutcome>("enqueue auto-dig failed"), [&](auto reply) {
            return ports_.auto_dig_request(std::move(*dig), std::move(reply));
        });
        return;
    }
    if (auto* dig = std::get_if<fx::BareDig>(&effect))
    {
        send_action(KIND_DIG, "BareDig", failed_outcome<ms::DigOutcome>("enqueue bare dig failed"), [&](auto reply) {
            return ports_.bare_dig_request(std::move(*dig), std::move(reply));
        });
        return;
    }
    std::visit(
        [&]<class E>(E& e) {
            if constexpr (std::is_same_v<E, fx::StartCooldown>)
            {
                // Counted from now and not from the cycle's `start`, so the time a tiredness read
                // has taken is not cut from the wait.
                cooldown_deadline_ = ports_.now() + e.duration;
            }
            else if constexpr (std::is_same_v<E, fx::ReturnToMap>)
            {
                if (parked)
                {
                    common::log::info(LOG_TARGET, "movement: player route parked off the map — pressing «Вернуться»");
                }
                else
                {
                    common::log::info(LOG_TARGET, "movement: route awaiting an origin — returning to one engine-side");
                }
                ports_.return_to_map(parked);
            }
            else if constexpr (std::is_same_v<E, fx::RefreshFrame>)
            {
                const auto n = static_cast<std::uint8_t>(frame_refreshes_ + 1);
                if (e.reason == ms::RefreshReason::StalePage)
                {
                    common::log::info(
                        LOG_TARGET,
                        "movement: the map page is stale for the route — refreshing the frame (attempt {}/4)",
                        n);
                }
                else
                {
                    common::log::warn(
                        LOG_TARGET,
                        "movement: step stuck on a bare ERR — refreshing the frame (attempt {}/4)",
                        n);
                    // Both reasons share one count, so the player gets this line only if no other
                    // refresh has been made since the last fresh plan or step that went through.
                    if (frame_refreshes_ == 0)
                    {
                        ports_.post_alert_line("Сбой сервера — обновляю страницу и продолжаю путь…");
                    }
                }
                frame_refreshes_ = n;
                ports_.refresh_frame();
            }
            else if constexpr (std::is_same_v<E, fx::NotifyScheduleSkipped>)
            {
                common::log::info(LOG_TARGET, "movement driver: scheduled start skipped — a route is active");
                ports_.notify(nt_notice::TimedTripSkipped{});
            }
            else if constexpr (std::is_same_v<E, fx::NotifyDigWalkedOn>)
            {
                common::log::info(LOG_TARGET, "movement driver: dig failed, route walking on (hold off)");
                ports_.post_chat_line("Маршрут идёт дальше — «Останавливать маршрут на кладе» выключено.");
            }
            else if constexpr (std::is_same_v<E, fx::NotifyPlanarClosed>)
            {
                std::string_view name = "остров";
                std::string_view scroll = "Телепорт";
                if (const auto* island = ruzad_ived::plugins::movement::islands::island_by_id(e.island_id))
                {
                    name = island->name;
                    scroll = island->scroll;
                }
                common::log::info(LOG_TARGET, "movement driver: planar island «{}» closed — scroll needed", name);
                if (ports_.island_claimed(e.island_id))
                {
                    common::log::debug(LOG_TARGET, "movement driver: island mode owns island {} — quiet", e.island_id);
                    // Leaves the visitor alone: the later effects of the same transition still
                    // run.
                    return;
                }
                ports_.post_chat_line(fmt::format("Проход на «{}» закрыт — используйте свиток «{}».", name, scroll));
            }
            else if constexpr (std::is_same_v<E, fx::NotifyExitHeld>)
            {
                const std::string kind = ports_.current_page_label();
                common::log::warn(
                    LOG_TARGET,
                    "movement: still no way out of {} past the post-fight hold — telling the player",
                    kind);
                const std::string_view place = place_word(kind);
                const std::string body = fmt::format(
                    "Игра не выпускает из {}. Пробую каждые 10 с; не выйдет за 2 мин — маршрут прервётся.",
                    place);
                ports_.post_chat_line(body);
                ports_.notify(nt_notice::CannotLeave{.place = std::string(place)});
            }
            else if constexpr (std::is_same_v<E, fx::AbandonSchedule>)
            {
                common::log::warn(
                    LOG_TARGET,
                    "movement: scheduled route to «{}» abandoned — blocked off the Map page for 5 min",
                    e.label);
                ports_.post_chat_line(
                    fmt::format("Запланированный переход к «{}» отменён — путь был заблокирован 5 мин.", e.label));
            }
        },
        effect);
}

void DriverCore::reveal_follow_up(const ms::RevealOutcome& outcome)
{
    using Kind = ms::RevealOutcome::Kind;
    // The port hears every outcome, not just a missing scroll. Its answer decides below between
    // the long notice about the pause and the short line.
    const bool newly_missing = ports_.note_reveal(outcome);
    switch (outcome.kind)
    {
        case Kind::Used:
            ports_.post_chat_line(
                reveal_by_hand_ ? "Применён Свиток Обнаружения." : "Авто-обнаружение: применён Свиток Обнаружения.");
            // The scroll shows the hidden players: a fresh list, not a coalesced one.
            if (auto sent = ports_.refresh_roster(false); !sent)
            {
                common::log::debug(LOG_TARGET, "auto-reveal: post-use roster refresh failed: {}", sent.error());
            }
            return;
        case Kind::NoScroll:
            if (newly_missing)
            {
                // With the watch gone, the next list that is looked at is compared with 0: two
                // invisible players on the same tile then arm the reveal again, although they were
                // counted before.
                reveal_watch_.reset();
                pending_reveal_.reset();
            }
            if (newly_missing && ports_.auto_reveal())
            {
                ports_.post_chat_line(
                    "Авто-обнаружение: нет Свитка Обнаружения в инвентаре — приостановлено. Снова заработает, когда "
                    "вы откроете инвентарь или заново включите «Авто-обнаружение».");
                return;
            }
            ports_.post_chat_line("Нет Свитка Обнаружения в инвентаре.");
            return;
        case Kind::Failed:
            common::log::warn(LOG_TARGET, "auto-reveal: scroll use failed: {}", outcome.reason);
            return;
    }
}

void DriverCore::dig_follow_up(const ms::DigOutcome& outcome)
{
    using Kind = ms::DigOutcome::Kind;
    // An unset `note_dig` gives false, so a missing shovel then gets the short line.
    const bool newly_missing = ports_.note_dig && ports_.note_dig(outcome);
    switch (outcome.kind)
    {
        case Kind::Ok:
            // A dig that went through with `secs` at 0, or without a message, posts nothing.
            if (outcome.secs > 0 && outcome.message)
            {
                // The dig has a line port of its own; when that is unset, the line goes to the
                // common chat port.
                const std::string line = fmt::format("Клад: {}", *outcome.message);
                (ports_.post_dig_line ? ports_.post_dig_line : ports_.post_chat_line)(line);
            }
            return;
        case Kind::NoShovel:
            if (newly_missing && ports_.auto_dig && ports_.auto_dig())
            {
                ports_.post_chat_line(
                    "Авто-поиск клада: нет выбранной лопаты в инвентаре — приостановлен, этот клад раскопайте "
                    "вручную. Снова заработает, когда вы откроете инвентарь или измените настройки «Клада».");
                return;
            }
            ports_.post_chat_line("Поиск клада: нет выбранной лопаты в инвентаре — раскопайте вручную.");
            return;
        case Kind::Failed:
            common::log::warn(LOG_TARGET, "auto-dig: procedure failed: {}", outcome.reason);
            ports_.post_chat_line("Поиск клада не удался — раскопайте вручную.");
            return;
    }
}

// The retry's `choice` and `left_map` are left as they are: both are read only while its deadline
// is set, and a new failure writes all three together.
void DriverCore::reset_bliss_record()
{
    bliss_retry_.deadline.reset();
    bliss_notice_posted_ = false;
    bliss_last_choice_.reset();
}

// Files the answer for later evaluations. `Drank` clears the record; `BothMissing` and
// `Ineffective` keep the choice until the record is reset; `Failed` keeps it for
// `BLISS_RETRY_WINDOW`, with `left_map` false again. One flag serves both chat lines, so a missing
// item after a failed drink posts no second line until the record is cleared.
void DriverCore::bliss_follow_up(const ms::BlissOutcome& outcome, const ms::BlissChoice& choice)
{
    using Kind = ms::BlissOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Drank:
            reset_bliss_record();
            return;
        case Kind::BothMissing:
            if (choice.kind == ms::BlissChoice::Kind::Blazh && ports_.bliss_none_carried)
            {
                ports_.bliss_none_carried();
            }
            if (!bliss_notice_posted_)
            {
                bliss_notice_posted_ = true;
                const bool keeps_last = ports_.bliss_keeps_last && ports_.bliss_keeps_last();
                ports_.post_chat_line(fmt::format(
                    "{}: нет «Зелья» и «Эликсира Блаженства» в инвентаре{}.",
                    "Усталость",
                    keeps_last ? " (последний заряд «Зелья Блаженства» не тратится)" : ""));
            }
            bliss_last_choice_ = choice;
            return;
        case Kind::Ineffective:
            bliss_last_choice_ = choice;
            return;
        case Kind::Failed:
            common::log::warn(
                LOG_TARGET,
                "bliss (mid-route): use failed: {} — retrying within {}s",
                outcome.reason,
                BLISS_RETRY_WINDOW.count());
            if (!bliss_notice_posted_)
            {
                bliss_notice_posted_ = true;
                ports_.post_chat_line(fmt::format(
                    "{}: не удалось выпить ({}). Повторю не позже чем через {} с.",
                    "Усталость",
                    outcome.reason,
                    BLISS_RETRY_WINDOW.count()));
            }
            bliss_retry_ = {.deadline = ports_.now() + BLISS_RETRY_WINDOW, .choice = choice, .left_map = false};
            return;
    }
}

// Compares the two states, so that a notice goes out on entering a state and not on each event
// within it. `sequence_quiet` holds back only the error notices; arrival, captcha, server and
// tiredness are still told.
void DriverCore::notify_walk_change(const ms::MovementState& before, const ms::MovementState& next, bool sequence_quiet)
{
    if (is<ph::Arrived>(next) && moving(before))
    {
        ports_.notify(nt_notice::RouteDone{});
    }
    if (is<ph::PausedCaptcha>(next) && !is<ph::PausedCaptcha>(before))
    {
        ports_.notify(nt_notice::CaptchaOnRoute{});
    }
    if (const auto* error = std::get_if<ph::Error>(&next); error && !is<ph::Error>(before) && !sequence_quiet)
    {
        if (error->error.kind == ms::MovementError::Kind::PlanarClosed)
        {
            bool quiet = false;
            // The error carries the island's name, while `island_claimed` wants an id, so the ids
            // 6 to 8 are searched for that name. The notice is left out when the matching island
            // is claimed.
            for (std::uint8_t id = 6; id <= 8; ++id)
            {
                const auto* island = ruzad_ived::plugins::movement::islands::island_by_id(id);
                if (island != nullptr && island->name == error->error.text && ports_.island_claimed(id))
                {
                    quiet = true;
                }
            }
            if (!quiet)
            {
                ports_.notify(nt_notice::PassageClosed{.island = error->error.text});
            }
        }
        else
        {
            ports_.notify(nt_notice::MovementError{.text = ms::movement_stop_text(error->error)});
        }
    }
    if (is<ph::WaitingServer>(next))
    {
        // The flag outlives `Stepping`, `Drinking` and `UsingBliss`, so going from `WaitingServer`
        // to `Stepping` and back posts one notice. Any other state, `Cooldown` for one, clears it,
        // and the next wait is announced again.
        if (!server_notice_posted_)
        {
            server_notice_posted_ = true;
            ports_.notify(nt_notice::ServerUnavailable{});
        }
    }
    else if (!(is<ph::Stepping>(next) || is<ph::Drinking>(next) || is<ph::UsingBliss>(next)))
    {
        server_notice_posted_ = false;
    }
    // `cycle` clears the flag when a new origin is recorded or the walk ends in `Idle` or
    // `Arrived`. A walk that steps on and tires again therefore does not repeat the line.
    if (const auto* tired = std::get_if<ph::TooTired>(&next);
        tired && !is<ph::TooTired>(before) && !tired_notice_posted_)
    {
        tired_notice_posted_ = true;
        ports_.post_chat_line(
            fmt::format("Маршрут ждёт: усталость {}% — пойдёт дальше сам, когда спадёт до {}%.", tired->tiredness, 84));
    }
}

// Runs until a stop is asked for or nothing is left that could wake it. Each turn replays a parked
// request if it can, otherwise waits on the live sources and handles the one that woke it. It owns
// the event channel and the captcha feed; the reply, the drain and the deadline are read from the
// core.
void run_movement_driver(DriverPorts ports, rt::Receiver<ms::MovementEvent> events, rt::StopToken stop)
{
    // Taken out before `ports` is moved into the core, because the loop waits on this feed itself.
    auto modifiers = std::exchange(ports.modifier_changes, std::nullopt);
    DriverCore core(std::move(ports));
    common::log::info(LOG_TARGET, "movement driver started");
    // A closed channel ends only its own wait: a step's reply, the cooldown
    // and the captcha feed still carry the walk on.
    bool channel_open = true;
    rt::RandomStartWait wait;
    while (!stop.stop_requested())
    {
        if (core.replay_parked())
        {
            // Goes back to the top so that a stop is seen between two replays and a start parked
            // behind its target gets its turn.
            continue;
        }
        // A pending reply, a deadline or a drain is each enough to keep the loop going; without
        // any source the wait could end only by a stop.
        if (!channel_open && !modifiers && !core.in_flight() && !core.cooldown_deadline() && !core.deferred_drain())
        {
            common::log::info(LOG_TARGET, "movement driver: channels closed, exiting");
            return;
        }
        // The looking starts at a random source each turn, so that a busy
        // channel never starves a step's reply or the captcha feed.
        std::vector<rt::Waitable*> sources;
        // These pointers are taken anew each turn, because handling an event may destroy or
        // replace the receivers they aim into.
        rt::Waitable* channel = nullptr;
        if (channel_open)
        {
            channel = &events.waitable();
            sources.push_back(channel);
        }
        rt::Waitable* reply = nullptr;
        if (auto& pending = core.in_flight())
        {
            reply = std::visit([](auto& receiver) { return &receiver.waitable(); }, pending->reply);
            sources.push_back(reply);
        }
        rt::Waitable* captcha = nullptr;
        if (modifiers)
        {
            captcha = &modifiers->waitable();
            sources.push_back(captcha);
        }
        // While a drain is awaited, its end stands for the timer.
        rt::Waitable* drained = nullptr;
        if (auto& drain = core.deferred_drain())
        {
            drained = &drain->waitable();
            sources.push_back(drained);
        }
        const auto deadline = drained ? rt::never() : core.cooldown_deadline().value_or(rt::never());
        const rt::WaitOutcome outcome = wait(sources, deadline, stop);
        if (outcome.kind == rt::WaitOutcome::Kind::Stopped)
        {
            break;
        }
        // Null when the deadline ended the wait. Sources not in use are null too, which is why
        // each comparison below tests its own pointer first.
        rt::Waitable* const ready = outcome.kind == rt::WaitOutcome::Kind::Ready ? sources.at(outcome.index) : nullptr;
        if (drained && ready == drained)
        {
            core.on_drain_done();
            continue;
        }
        if (captcha && ready == captcha)
        {
            auto got = modifiers->try_recv();
            if (!got && got.error() == rt::TryRecvError::Closed)
            {
                // A closed feed is put aside so that it is not waited on again. Changes of
                // modifiers other than `Captcha` are read and passed over.
                modifiers.reset();
            }
            else if (got && got->modifier == rozuz_ovezoz::records::modifiers::Modifier::Captcha)
            {
                core.on_channel_event(ev::ModifierChange{
                    .cleared = got->edge == rozuz_ovezoz::records::modifiers::ModifierChange::Edge::Off});
            }
            continue;
        }
        if (outcome.kind == rt::WaitOutcome::Kind::Deadline)
        {
            core.on_cooldown_elapsed();
            continue;
        }
        if (channel && ready == channel)
        {
            auto got = events.try_recv();
            if (!got && got.error() == rt::TryRecvError::Closed)
            {
                // From here on the channel is no longer among the sources, and the remaining ones
                // carry on.
                channel_open = false;
                continue;
            }
            // A wake-up with nothing to read is allowed for: the loop simply waits again.
            if (got)
            {
                core.on_channel_event(std::move(*got));
            }
            continue;
        }
        if (reply && ready == reply)
        {
            core.on_reply();
        }
    }
    common::log::info(LOG_TARGET, "movement driver: engine stopping, exiting");
}

} // namespace rozuz_ovezoz::plugins::movement::driver
