/*
 * Decides the next movement state and the effects to run, from a route cursor, the outcome of the
 * last effect and a snapshot of inputs. A leg passes through continue_route, which checks the
 * character's place, captcha, tiredness and water, into leg_step, which emits the leg's effect and
 * enters Stepping. The *_completed handlers take that effect's outcome and advance, wait, pause or
 * fail. Planners return either a Route or a finished state, so a failed plan becomes the next
 * state directly. What must survive between calls travels in the cursor and the returned state;
 * the functions keep nothing themselves.
 */
#include "ruzad_ived/plugins/movement/driver/evaluate/machinery.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "ruzad_ived/plugins/movement/islands.hpp"
#include "ruzad_ived/rules/replies.hpp"

namespace ruzad_ived::plugins::movement::driver::evaluate::machinery
{

namespace
{

namespace leg = route::leg;
namespace ph = state::phase;
namespace fx = state::effect;
namespace graph_ns = map::graph;
using state::MovementError;
using ErrorKind = state::MovementError::Kind;
using ButtonKind = page::button::PageButtonKind::Variant;

// A walk at or above this tiredness stops to rest; a recheck below the
// next one lets it go on.
constexpr std::uint8_t TOO_TIRED_ENTRY = 86;
// One below the entry value, which keeps the two from flapping: at 85 a walking character does not
// stop, but one already resting goes on resting until a reading of 84 or less.
constexpr std::uint8_t TOO_TIRED_KEEP = 85;
// Assumed when the step executor says tired but no reading is known.
constexpr std::uint8_t TOO_TIRED_UNREAD = 86;
// The wait after an executor reports the server unavailable, for walk steps and transits alike.
constexpr std::uint16_t SERVER_WAIT_SECS = 30;
constexpr std::uint16_t TOO_TIRED_STEP_WAIT_SECS = 5;
constexpr std::uint16_t REJECT_RETRY_SECS = 2;
// The single attempt on which the player is told of a held exit; holds before and after it send no
// notice.
constexpr std::uint8_t EXIT_HELD_NOTICE_ATTEMPT = 4;
constexpr std::uint8_t WATER_TILL_ZERO_LIMIT = 2;

MovementTransition only(MovementState next)
{
    return MovementTransition{std::move(next), {}};
}

MovementTransition with(MovementState next, std::vector<MovementEffect> effects)
{
    return MovementTransition{std::move(next), std::move(effects)};
}

fx::StartCooldown cooldown_of(std::uint16_t secs)
{
    return fx::StartCooldown{std::chrono::seconds(secs)};
}

// Null past the end of the route, which is how callers recognise a finished one.
const state::RouteLeg* leg_at(const RouteCursor& cursor)
{
    return cursor.idx < cursor.route.size() ? &cursor.route[cursor.idx] : nullptr;
}

// Null both for a finished route and for a leg of another type. The pointer looks into the
// cursor's own route, so take what is needed from it before handing the cursor on.
template <class L>
const L* leg_as(const RouteCursor& cursor)
{
    const state::RouteLeg* current = leg_at(cursor);
    return current != nullptr ? std::get_if<L>(current) : nullptr;
}

// Stops at 255 instead of wrapping to 0, which would send the growing delays that depend on these
// counts back to their shortest wait.
std::uint8_t bump(std::uint8_t count)
{
    return count == 255 ? count : static_cast<std::uint8_t>(count + 1);
}

MovementError transit_failed(std::string text)
{
    return MovementError::with_text(ErrorKind::TransitFailed, std::move(text));
}

// Turns the page position into an index into the graph's tiles, row by row: on a grid 10 wide, x 3
// and y 2 would give 23. Null without a map page, off the grid or beyond the tile list, so callers
// must treat null as "position unknown".
const graph_ns::Tile* position_tile(const MovementInputs& inputs)
{
    if (!inputs.map_page)
    {
        return nullptr;
    }
    const auto& pos = inputs.map_page->current_pos;
    if (pos.x >= graph_ns::GRID_WIDTH || pos.y >= graph_ns::GRID_HEIGHT)
    {
        return nullptr;
    }
    const auto& graph = state::graph_of(inputs);
    const std::size_t index = pos.x + std::size_t{graph_ns::GRID_WIDTH} * pos.y;
    return index < graph.tiles.size() ? &graph.tiles[index] : nullptr;
}

bool on_fatigue_page(const MovementInputs& inputs)
{
    return inputs.map_page && rules::replies::is_fatigue_message(inputs.map_page->message);
}

// The weight of a leg when whole routes are compared. A city costs one per link; a town leg costs
// its quarter moves plus one for the final door or exit, so two moves cost 3. SelectTeleport is
// free because it shares a single jump with the EnterTeleport before it, which already counts 1.
std::size_t leg_cost(const state::RouteLeg& step)
{
    if (const auto* city = std::get_if<leg::TraverseCity>(&step))
    {
        return city->links.size();
    }
    if (std::holds_alternative<leg::SelectTeleport>(step))
    {
        return 0;
    }
    if (const auto* enter = std::get_if<leg::EnterTownBuilding>(&step))
    {
        return enter->quarter_gos.size() + 1;
    }
    if (const auto* move = std::get_if<leg::TownInteriorMove>(&step))
    {
        return move->quarter_gos.size() + 1;
    }
    if (const auto* exit = std::get_if<leg::ExitTown>(&step))
    {
        return exit->quarter_gos.size() + 1;
    }
    return 1;
}

// Tries the remedies from cheapest to last resort: step onto the tile if the page offers it, skip
// the leg if the character already stands there, replan once from the present position, refresh
// the page, and finally fail with RouteInvalidated.
MovementTransition walking_leg(RouteCursor cursor, std::uint8_t attempt, const MovementInputs& inputs)
{
    const std::string tile = std::get<leg::Walk>(cursor.route[cursor.idx]).tile;
    if (!inputs.map_page)
    {
        return error_at(std::move(cursor), MovementError::of(ErrorKind::NoMapState));
    }
    const page::MapPage& page = *inputs.map_page;
    const auto& graph = state::graph_of(inputs);
    const std::uint16_t secs = page.outbound_timeout_sec;
    if (auto walk = walk_target(tile, page, graph))
    {
        return with(ph::Stepping{std::move(cursor), attempt, secs, false}, {std::move(*walk)});
    }
    // The leg counts as walked without an effect, but the page's outbound wait still runs before
    // the next leg.
    if (const graph_ns::Tile* here = position_tile(inputs); here != nullptr && here->id == tile)
    {
        return with(ph::Cooldown{advance(std::move(cursor), 1), secs, false}, {cooldown_of(secs)});
    }
    // A page that does list neighbours, yet not this tile, means the character is off the route.
    // The count permits one replan: leg_step can lead straight back here, and without the limit
    // the two functions could call each other endlessly.
    if (page_lists_adjacent(page) && cursor.replans_used == 0)
    {
        PlanResult plan = plan_to_destination(cursor.route, inputs);
        if (auto* finished = std::get_if<MovementState>(&plan))
        {
            return only(std::move(*finished));
        }
        RouteCursor replanned = state::fresh_cursor(std::move(std::get<Route>(plan)));
        replanned.replans_used = 1;
        return leg_step(std::move(replanned), attempt, inputs);
    }
    if (inputs.refresh_allowed)
    {
        return with(ph::RefreshingMap{std::move(cursor)}, {fx::RefreshFrame{state::RefreshReason::StalePage}});
    }
    return error_at(std::move(cursor), MovementError::of(ErrorKind::RouteInvalidated));
}

// The cursor of a Stepping state whose leg is one of Legs, or none.
template <class... Legs>
const ph::Stepping* stepping_on(const MovementState& current)
{
    const auto* stepping = std::get_if<ph::Stepping>(&current);
    if (stepping == nullptr)
    {
        return nullptr;
    }
    const state::RouteLeg* current_leg = leg_at(stepping->cursor);
    // The fold expression is true when the current leg holds any one of the listed types, which
    // lets one handler serve several kinds of leg.
    if (current_leg == nullptr || !(std::holds_alternative<Legs>(*current_leg) || ...))
    {
        return nullptr;
    }
    return stepping;
}

// The common end of every transit leg. `advance_by` says how many legs the outcome used up; `exit`
// is set for legs that leave a town or building, because their onward target may replace the
// route. A requested stop is honoured here per outcome: it turns waiting and pausing into Idle,
// while failures are still reported as errors.
MovementTransition finish_transit(
    const ph::Stepping& stepping,
    TransitOutcome outcome,
    std::size_t advance_by,
    std::optional<ExitLeg> exit,
    const MovementInputs& inputs)
{
    RouteCursor cursor = stepping.cursor;
    const bool stop = stepping.stop_requested;
    switch (outcome.kind)
    {
        case TransitOutcome::Kind::Arrived:
            if (exit)
            {
                // The cursor is passed as a copy, so it is still whole for the lines below if the
                // leg turns out not to be the named kind of exit and no answer comes back.
                if (auto done = exit_leg_done(*exit, cursor, stop, inputs))
                {
                    return std::move(*done);
                }
            }
            cursor = advance(std::move(cursor), exit ? 1 : advance_by);
            // The leg just finished is already behind the cursor, so a stop keeps only the legs
            // not yet made, as a plan that can be started again.
            if (stop)
            {
                return only(remaining_plan(cursor));
            }
            if (cursor.idx >= cursor.route.size())
            {
                return only(ph::Arrived{});
            }
            // The attempt number belongs to one leg, so the next leg starts again at 1.
            return continue_route(std::move(cursor), 1, inputs, true);
        case TransitOutcome::Kind::Unavailable:
            if (stop)
            {
                return only(ph::Idle{});
            }
            return with(ph::WaitingServer{std::move(cursor)}, {cooldown_of(SERVER_WAIT_SECS)});
        case TransitOutcome::Kind::WrongPage:
            // A refresh serves a walk that is to go on. With a stop requested, or refreshing not
            // allowed, the outcome's text becomes the error instead.
            if (!stop && inputs.refresh_allowed)
            {
                return with(ph::RefreshingMap{std::move(cursor)}, {fx::RefreshFrame{state::RefreshReason::Rejected}});
            }
            return error_at(std::move(cursor), transit_failed(std::move(outcome.text)));
        case TransitOutcome::Kind::Interrupted:
            if (stop)
            {
                return only(ph::Idle{});
            }
            return only(hold_or_pause(std::move(cursor)));
        case TransitOutcome::Kind::Failed:
            return error_at(std::move(cursor), transit_failed(std::move(outcome.text)));
        case TransitOutcome::Kind::Stop:
            break;
    }
    // Only Stop gets here, as the other kinds return inside the switch. It brings its own error
    // and effects, which replace the empty effect list that error_at produces.
    MovementTransition stopped = error_at(std::move(cursor), std::move(outcome.error));
    stopped.effects = std::move(outcome.effects);
    return stopped;
}

TransitOutcome transit(TransitOutcome::Kind kind, std::string text = {})
{
    TransitOutcome out;
    out.kind = kind;
    out.text = std::move(text);
    return out;
}

} // namespace

// The to_transit overloads reduce each executor's outcome to the few kinds finish_transit handles.
// The choice of kind decides what happens next: WrongPage may be cured by a refresh, Interrupted
// pauses, Unavailable waits and tries again, Failed ends in an error with the text given here.
TransitOutcome to_transit(const state::TeleportTransitOutcome& outcome)
{
    using Kind = state::TeleportTransitOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Arrived:
            return transit(TransitOutcome::Kind::Arrived);
        case Kind::NotTeleportMenu:
            return transit(TransitOutcome::Kind::WrongPage, "not a teleport menu");
        case Kind::Interrupted:
            return transit(TransitOutcome::Kind::Interrupted);
        case Kind::DestinationUnavailable:
            return transit(TransitOutcome::Kind::Failed, "destination unavailable");
        case Kind::UnexpectedResponse:
        case Kind::Failed:
            return transit(TransitOutcome::Kind::Failed, outcome.text);
        case Kind::Unavailable:
            break;
    }
    return transit(TransitOutcome::Kind::Unavailable);
}

TransitOutcome to_transit(const state::CityTransitOutcome& outcome)
{
    using Kind = state::CityTransitOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Arrived:
            return transit(TransitOutcome::Kind::Arrived);
        case Kind::NotCityPage:
            return transit(TransitOutcome::Kind::WrongPage, "not a city interior");
        case Kind::LinkMissing:
            // For LinkMissing the outcome's text is the name of the link, so it is wrapped in a
            // sentence; for the failures below it is already the message.
            return transit(TransitOutcome::Kind::Failed, "city link `" + outcome.text + "` missing");
        case Kind::UnexpectedResponse:
        case Kind::Failed:
            return transit(TransitOutcome::Kind::Failed, outcome.text);
        case Kind::Unavailable:
            break;
    }
    return transit(TransitOutcome::Kind::Unavailable);
}

TransitOutcome to_transit(const state::TownInteriorOutcome& outcome)
{
    using Kind = state::TownInteriorOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Arrived:
            return transit(TransitOutcome::Kind::Arrived);
        case Kind::NotTownPage:
            return transit(TransitOutcome::Kind::WrongPage, "not a town interior");
        case Kind::LinkMissing:
            return transit(TransitOutcome::Kind::Failed, "town link `" + outcome.text + "` missing");
        case Kind::ExitRefused:
            // town_interior_completed turns a refused ExitTown leg into a timed hold before it
            // calls this function, so from there this case is left for the other town legs.
            return transit(TransitOutcome::Kind::Failed, "exit refused");
        case Kind::Failed:
            return transit(TransitOutcome::Kind::Failed, outcome.text);
        case Kind::Unavailable:
            break;
    }
    return transit(TransitOutcome::Kind::Unavailable);
}

TransitOutcome to_transit(const state::PlanarTransitOutcome& outcome)
{
    using Kind = state::PlanarTransitOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Arrived:
            return transit(TransitOutcome::Kind::Arrived);
        case Kind::Closed:
        {
            // A closed island needs both a notice to the player and its own error kind, which a
            // plain Failed text could not carry; Stop passes the two through finish_transit
            // unchanged.
            TransitOutcome out = transit(TransitOutcome::Kind::Stop);
            out.effects = {fx::NotifyPlanarClosed{outcome.island_id}};
            out.error = MovementError::with_text(ErrorKind::PlanarClosed, planar_island_name(outcome.island_id));
            return out;
        }
        case Kind::NotPlanarMenu:
            return transit(TransitOutcome::Kind::WrongPage, "not a planar gate menu");
        case Kind::Interrupted:
            return transit(TransitOutcome::Kind::Interrupted);
        case Kind::DestinationUnavailable:
            return transit(TransitOutcome::Kind::Failed, "destination unavailable");
        case Kind::Failed:
            return transit(TransitOutcome::Kind::Failed, outcome.text);
        case Kind::Unavailable:
            break;
    }
    return transit(TransitOutcome::Kind::Unavailable);
}

// Unlike the other overloads, the line after the switch here is Failed, and Unavailable has its
// own case. Bounced is normally taken out earlier by building_exit_completed, which treats it as a
// held exit.
TransitOutcome to_transit(const state::BuildingExitOutcome& outcome)
{
    using Kind = state::BuildingExitOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Arrived:
            return transit(TransitOutcome::Kind::Arrived);
        case Kind::NoExit:
        {
            TransitOutcome out = transit(TransitOutcome::Kind::Stop);
            out.error = MovementError::of(ErrorKind::NoExit);
            return out;
        }
        case Kind::Unavailable:
            return transit(TransitOutcome::Kind::Unavailable);
        case Kind::Bounced:
            return transit(TransitOutcome::Kind::Failed, "bounced on " + page::to_text(outcome.page));
        case Kind::Failed:
            break;
    }
    return transit(TransitOutcome::Kind::Failed, outcome.text);
}

std::string planar_island_name(std::uint8_t island_id)
{
    switch (island_id)
    {
        case 6:
            return "Остров Туротор";
        case 7:
            return "Гиблая Топь";
        case 8:
            return "Форт Звенящей Листвы";
        // An id without a name still gives a readable text: 9 becomes "остров #9".
        default:
            return "остров #" + std::to_string(island_id);
    }
}

// The seconds are read only while the cooldown is marked active; otherwise the answer is 0,
// whatever cooldown_secs still holds.
std::uint16_t inputs_cooldown(const MovementInputs& inputs)
{
    return inputs.cooldown_active ? inputs.cooldown_secs : 0;
}

// The time left on the page's own timer, as opposed to the cooldown tracked in the inputs. No page
// or no timer counts as 0.
std::uint16_t page_cooldown(const MovementInputs& inputs)
{
    return inputs.map_page && inputs.map_page->fin_timeout ? inputs.map_page->fin_timeout->remaining_sec : 0;
}

// Clamps at the end of the route: from index 4 of 5 legs, advancing by 2 gives 5, the finished
// position. The pending dig, the count of rest checks and the schedule belong to the leg left
// behind and are cleared. replans_used stays, so the single replan is not granted anew after each
// leg.
RouteCursor advance(RouteCursor cursor, std::size_t n)
{
    cursor.idx = std::min(cursor.idx + n, cursor.route.size());
    cursor.dig_pending = false;
    cursor.tired_rechecks = 0;
    cursor.scheduled.reset();
    return cursor;
}

// The state and the effect must carry the same seconds, which is why both are built here. Even 0
// seconds goes through the Cooldown state and not straight to the next leg.
MovementTransition wait(RouteCursor cursor, std::uint16_t secs)
{
    return with(ph::Cooldown{std::move(cursor), secs, false}, {cooldown_of(secs)});
}

// Keeps the route and the index of the leg that failed inside the error. error_state is the
// counterpart for failures of planning, where there is no route to keep.
MovementTransition error_at(RouteCursor cursor, MovementError error)
{
    const std::size_t idx = cursor.idx;
    return only(ph::Error{std::move(cursor.route), idx, std::move(error)});
}

MovementState error_state(MovementError error)
{
    return ph::Error{std::nullopt, std::nullopt, std::move(error)};
}

// The gate before a leg starts. Legs that leave a town or building are checked against the place
// they start from and skip the map checks. The others need the map and then pass captcha, bliss,
// water and tiredness in that order, so a remedy is tried before the walk stops to rest.
MovementTransition continue_route(
    RouteCursor cursor,
    std::uint8_t attempt,
    const MovementInputs& inputs,
    bool allow_drink)
{
    const state::RouteLeg* current = leg_at(cursor);
    if (current == nullptr)
    {
        return only(ph::Arrived{});
    }
    const std::string* town = nullptr;
    if (const auto* move = std::get_if<leg::TownInteriorMove>(current))
    {
        town = &move->town;
    }
    else if (const auto* exit = std::get_if<leg::ExitTown>(current))
    {
        town = &exit->town;
    }
    if (town != nullptr)
    {
        // The quarter moves in the leg are valid in one town only, so being in some town is not
        // enough: it must be the one the leg names.
        if (inputs.city_location && inputs.city_location->town == *town)
        {
            return leg_step(std::move(cursor), attempt, inputs);
        }
        return only(hold_or_pause(std::move(cursor)));
    }
    if (std::holds_alternative<leg::LeaveBuilding>(*current))
    {
        if (inputs.has_way_out)
        {
            return leg_step(std::move(cursor), attempt, inputs);
        }
        return only(hold_or_pause(std::move(cursor)));
    }
    if (!inputs.on_map)
    {
        return only(hold_or_pause(std::move(cursor)));
    }
    // Tested before bliss and water, so that no effect is emitted while a captcha is showing.
    if (inputs.captcha)
    {
        return only(ph::PausedCaptcha{std::move(cursor)});
    }
    if (auto bliss = bliss_decision(cursor, bliss_choice(inputs), inputs))
    {
        return std::move(*bliss);
    }
    // Passing false lets a caller move on from a water spot without drinking, even with tiredness
    // over the limit.
    if (allow_drink)
    {
        if (auto drink = drink_at_spot(cursor, inputs))
        {
            return std::move(*drink);
        }
    }
    // Without a known reading the walk goes on; the step itself can then report tiredness through
    // its TooTired outcome.
    if (inputs.tiredness_known && inputs.tiredness >= TOO_TIRED_ENTRY)
    {
        return too_tired(std::move(cursor), inputs.tiredness);
    }
    return leg_step(std::move(cursor), attempt, inputs);
}

// Turns the current leg into one effect and a Stepping state, with none of the checks of
// continue_route. The cursor is not advanced here: the matching *_completed handler recognises its
// outcome by the type of the leg still under the cursor, and moves on from there.
MovementTransition leg_step(RouteCursor cursor, std::uint8_t attempt, const MovementInputs& inputs)
{
    const state::RouteLeg* current = leg_at(cursor);
    if (current == nullptr)
    {
        return only(ph::Arrived{});
    }
    if (std::holds_alternative<leg::Walk>(*current))
    {
        return walking_leg(std::move(cursor), attempt, inputs);
    }
    std::optional<MovementEffect> effect;
    if (std::holds_alternative<leg::EnterTeleport>(*current))
    {
        const leg::SelectTeleport* select = nullptr;
        // A teleport is planned as two legs, the gate and the chosen destination, but performed as
        // one jump. The destination is therefore read ahead from the next leg, and
        // teleport_completed later advances by 2.
        if (cursor.idx + 1 < cursor.route.size())
        {
            select = std::get_if<leg::SelectTeleport>(&cursor.route[cursor.idx + 1]);
        }
        const graph_ns::Tile* dest =
            select != nullptr ? graph_ns::tile_graph_index_of(state::graph_of(inputs), select->dest) : nullptr;
        if (dest == nullptr)
        {
            return error_at(std::move(cursor), transit_failed("teleport leg missing a valid destination"));
        }
        effect = fx::TeleportJump{dest->image_x, dest->image_y};
    }
    else if (std::holds_alternative<leg::SelectTeleport>(*current))
    {
        // This leg is used up together with its gate, so meeting it alone means the route or the
        // index is out of step.
        return error_at(std::move(cursor), transit_failed("stray teleport-select step"));
    }
    else if (const auto* city = std::get_if<leg::TraverseCity>(current))
    {
        effect = fx::CityTransit{city->links};
    }
    else if (const auto* jump = std::get_if<leg::PlanarJump>(current))
    {
        effect = fx::PlanarJump{jump->island_id};
    }
    else if (const auto* enter = std::get_if<leg::EnterTownBuilding>(current))
    {
        effect = fx::TownInteriorTransit{enter->quarter_gos, enter->enter};
    }
    else if (const auto* move = std::get_if<leg::TownInteriorMove>(current))
    {
        effect = fx::TownInteriorMove{move->quarter_gos, move->enter};
    }
    else if (const auto* exit = std::get_if<leg::ExitTown>(current))
    {
        effect = fx::TownExit{exit->quarter_gos, exit->up_go};
    }
    else
    {
        // Stands for LeaveBuilding, but any leg type not matched above would land here too, so a
        // new type needs its own branch.
        effect = fx::LeaveBuilding{};
    }
    // Legs inside towns and buildings may start without a map page; the recorded wait is then 0.
    const std::uint16_t secs = inputs.map_page ? inputs.map_page->outbound_timeout_sec : 0;
    return with(ph::Stepping{std::move(cursor), attempt, secs, false}, {std::move(*effect)});
}

// Matches the graph's tile to one of the page's neighbour cells by coordinates, because the vcode
// for the step is found on the page and not in the graph. None means the step cannot be made from
// this page: the tile is unknown, page.flag is set, or the tile is not a neighbour.
std::optional<fx::Walk> walk_target(
    std::string_view tile_id,
    const page::MapPage& page,
    const graph_ns::TileGraph& graph)
{
    const graph_ns::Tile* tile = graph_ns::tile_graph_index_of(graph, tile_id);
    if (tile == nullptr || page.flag)
    {
        return std::nullopt;
    }
    const auto cell = std::find_if(page.adjacents.begin(), page.adjacents.end(), [tile](const auto& adjacent) {
        return adjacent.col == tile->x && adjacent.row == tile->y;
    });
    if (cell == page.adjacents.end())
    {
        return std::nullopt;
    }
    return fx::Walk{tile->x, tile->y, cell->vcode, page.outbound_gti};
}

// Recovers the goal of the journey from the last leg alone, so a replan needs no separate record
// of it. For a leg that leaves a town or building the goal is its `then`, which may be none: such
// a journey is complete once the character is outside.
std::optional<TravelTarget> route_destination(const Route& route)
{
    if (route.empty())
    {
        return TravelTarget{TravelTarget::Tile{""}};
    }
    const state::RouteLeg& last = route.back();
    auto tile = [](const std::string& id) {
        return std::optional<TravelTarget>(TravelTarget{TravelTarget::Tile{id}});
    };
    if (const auto* walk = std::get_if<leg::Walk>(&last))
    {
        return tile(walk->tile);
    }
    if (const auto* enter = std::get_if<leg::EnterTeleport>(&last))
    {
        return tile(enter->gate);
    }
    if (const auto* select = std::get_if<leg::SelectTeleport>(&last))
    {
        return tile(select->dest);
    }
    if (const auto* jump = std::get_if<leg::PlanarJump>(&last))
    {
        return tile(jump->landing);
    }
    if (const auto* city = std::get_if<leg::TraverseCity>(&last))
    {
        return tile(city->to);
    }
    if (const auto* enter = std::get_if<leg::EnterTownBuilding>(&last))
    {
        return TravelTarget{TravelTarget::Building{enter->town, enter->enter}};
    }
    if (const auto* move = std::get_if<leg::TownInteriorMove>(&last))
    {
        return TravelTarget{TravelTarget::Building{move->town, move->enter}};
    }
    if (const auto* exit = std::get_if<leg::ExitTown>(&last))
    {
        return exit->then;
    }
    // The one alternative left. std::get throws on any other type, so a new kind of leg has to be
    // given its branch above.
    return std::get<leg::LeaveBuilding>(last).then;
}

PlanResult plan_to_destination(const Route& route, const MovementInputs& inputs)
{
    const auto dest = route_destination(route);
    if (!dest)
    {
        // An exit without an onward target leaves nothing to plan.
        return ph::Arrived{};
    }
    if (const auto* tile = std::get_if<TravelTarget::Tile>(&dest->value))
    {
        return plan_from_position(tile->id, inputs);
    }
    const auto& building = std::get<TravelTarget::Building>(dest->value);
    return plan_to_building(building.town, building.enter, inputs);
}

// Plans by where the character is now. In the same town, quarter moves are enough; on the map, a
// world route to one of the town's entrances is needed; anywhere else the character must first get
// out, and the building is carried along as the target for later.
PlanResult plan_to_building(std::string_view town, const state::BuildingEnter& enter, const MovementInputs& inputs)
{
    const auto& catalog = town::towns_catalog();
    const auto found = catalog.find(std::string(town));
    const MovementState no_path = error_state(MovementError::plan_failed(state::RouteError::NoPath));
    if (found == catalog.end())
    {
        return no_path;
    }
    const town::Town& place = found->second;
    if (inputs.city_location && inputs.city_location->town == town)
    {
        const auto quarter = town::quarter_of_building(place.quarters, enter);
        if (!quarter)
        {
            return no_path;
        }
        auto moves = town::plan_quarter_moves(place, inputs.city_location->quarter, *quarter);
        if (!moves)
        {
            return no_path;
        }
        // Even an empty list of moves makes a leg, because the building itself is still to be
        // entered.
        return Route{leg::TownInteriorMove{std::string(town), std::move(*moves), enter}};
    }
    if (inputs.on_map)
    {
        const graph_ns::Tile* here = position_tile(inputs);
        if (here == nullptr)
        {
            return error_state(MovementError::of(ErrorKind::NoMapState));
        }
        auto planned = plan_to_town_building(here->id, town, enter, state::graph_of(inputs), inputs.route_options);
        if (!planned)
        {
            return error_state(MovementError::plan_failed(planned.error()));
        }
        return std::move(*planned);
    }
    // Checked before leaving, so the character does not walk out for a building that the town does
    // not have.
    if (!town::quarter_of_building(place.quarters, enter))
    {
        return no_path;
    }
    return plan_out_of_building(TravelTarget{TravelTarget::Building{std::string(town), enter}}, inputs);
}

// Makes a goal of each entrance from which the building's quarter can be reached, weighted by the
// walk inside, and appends the entry leg to the cheapest world route. An entrance 10 steps away
// with 4 quarter moves weighs 10 + 4 + 1 = 15, one 12 steps away with a single move weighs 14, so
// the farther entrance wins.
std::expected<Route, state::RouteError> plan_to_town_building(
    std::string_view origin,
    std::string_view town,
    const state::BuildingEnter& enter,
    const graph_ns::TileGraph& graph,
    const state::RouteOptions& options)
{
    const graph_ns::Tile* start = graph_ns::tile_graph_index_of(graph, origin);
    if (start == nullptr || !start->active)
    {
        return std::unexpected(state::RouteError::PlayerOnInactiveTile);
    }
    const auto& catalog = town::towns_catalog();
    const auto found = catalog.find(std::string(town));
    if (found == catalog.end())
    {
        return std::unexpected(state::RouteError::NoPath);
    }
    const town::Town& place = found->second;
    const auto quarter = town::quarter_of_building(place.quarters, enter);
    if (!quarter)
    {
        return std::unexpected(state::RouteError::NoPath);
    }
    // Every entrance the building's quarter is reached from, with its walk inside.
    std::vector<std::vector<std::string>> moves_by_goal;
    std::vector<route::RouteGoal> goals;
    for (const auto& entrance : place.entrances)
    {
        auto moves = town::plan_quarter_moves(place, entrance.entry_quarter, *quarter);
        if (!moves)
        {
            continue;
        }
        // goals and moves_by_goal must grow together, and a skipped entrance adds to neither,
        // because the index of the chosen goal is used on both lists below. The added 1 is the
        // entry into the building itself.
        goals.push_back(route::RouteGoal{.tile = entrance.tile, .extra = moves->size() + 1});
        moves_by_goal.push_back(std::move(*moves));
    }
    const auto route_cost = [](const Route& route) {
        std::size_t cost = 0;
        for (const auto& step : route)
        {
            cost += leg_cost(step);
        }
        return cost;
    };
    auto cheapest = route::plan_cheapest_route(graph, origin, goals, options, route_cost);
    if (!cheapest)
    {
        return std::unexpected(state::RouteError::NoPath);
    }
    Route world = std::move(cheapest->route);
    world.push_back(leg::EnterTownBuilding{
        std::string(town),
        std::string(goals[cheapest->goal].tile),
        std::move(moves_by_goal[cheapest->goal]),
        enter});
    return world;
}

// Chooses the exit with the fewest quarter moves from the current quarter; on a tie the one listed
// first stays. The onward target is not planned yet, since the route from outside depends on where
// the exit leads; it is stored in the leg.
PlanResult plan_town_exit(const std::optional<TravelTarget>& then, const MovementInputs& inputs)
{
    if (!inputs.city_location)
    {
        return error_state(MovementError::of(ErrorKind::NoMapState));
    }
    if (then)
    {
        if (const auto* tile = std::get_if<TravelTarget::Tile>(&then->value))
        {
            // An unknown or inactive map tile is refused here, while the character is still in
            // town, and not after it has already left. A building target is not checked at this
            // point.
            const graph_ns::Tile* target = graph_ns::tile_graph_index_of(state::graph_of(inputs), tile->id);
            if (target == nullptr || !target->active)
            {
                return error_state(MovementError::plan_failed(state::RouteError::DestinationNotWalkable));
            }
        }
    }
    const auto& catalog = town::towns_catalog();
    const auto found = catalog.find(inputs.city_location->town);
    const MovementState no_path = error_state(MovementError::plan_failed(state::RouteError::NoPath));
    if (found == catalog.end())
    {
        return no_path;
    }
    const town::Town& place = found->second;
    std::optional<std::vector<std::string>> best;
    const town::Exit* best_exit = nullptr;
    for (const auto& key : place.exits)
    {
        auto moves = town::plan_quarter_moves(place, inputs.city_location->quarter, key);
        if (!moves)
        {
            continue;
        }
        // An exit key is usable only if its quarter exists and has an exit of its own, since that
        // exit's link goes into the leg.
        const auto quarter = place.quarters.find(key);
        if (quarter == place.quarters.end() || !quarter->second.exit)
        {
            continue;
        }
        if (!best || moves->size() < best->size())
        {
            // The moves and the exit are set as a pair, so best_exit is not null once best holds a
            // value.
            best = std::move(*moves);
            best_exit = &*quarter->second.exit;
        }
    }
    if (!best)
    {
        return no_path;
    }
    return Route{leg::ExitTown{place.town, std::move(*best), best_exit->go, then}};
}

// Plans the second part of a journey once the character is out. A building target works out its
// own start; a map tile is planned from the map if the character is there. Otherwise another exit
// is planned first, as when a building opens into a town. The new route begins only after `secs`.
MovementTransition continue_to_then(const TravelTarget& target, std::uint16_t secs, const MovementInputs& inputs)
{
    PlanResult plan = [&]() -> PlanResult {
        if (const auto* building = std::get_if<TravelTarget::Building>(&target.value))
        {
            return plan_to_building(building->town, building->enter, inputs);
        }
        if (inputs.on_map)
        {
            return plan_from_position(std::get<TravelTarget::Tile>(target.value).id, inputs);
        }
        return plan_out_of_building(target, inputs);
    }();
    if (auto* finished = std::get_if<MovementState>(&plan))
    {
        return only(std::move(*finished));
    }
    return wait(state::fresh_cursor(std::move(std::get<Route>(plan))), secs);
}

// Looks ahead on the page just received: if the next tile cannot be stepped onto from here, the
// route is remade before the wait and not after it. This is allowed once, under the same count
// that walking_leg uses. Legs other than Walk need no neighbouring tile and simply wait.
MovementTransition after_walk_step(RouteCursor cursor, std::uint16_t outbound_secs, const MovementInputs& inputs)
{
    const leg::Walk* next = leg_as<leg::Walk>(cursor);
    if (next == nullptr)
    {
        return wait(std::move(cursor), outbound_secs);
    }
    if (!inputs.map_page)
    {
        return error_at(std::move(cursor), MovementError::of(ErrorKind::NoMapState));
    }
    if (cursor.replans_used == 0 && !walk_target(next->tile, *inputs.map_page, state::graph_of(inputs)))
    {
        if (!route_destination(cursor.route))
        {
            return only(ph::Arrived{});
        }
        PlanResult plan = plan_to_destination(cursor.route, inputs);
        if (auto* finished = std::get_if<MovementState>(&plan))
        {
            return only(std::move(*finished));
        }
        // Carries the used replan over to the new cursor; otherwise the next step could replan
        // again.
        RouteCursor replanned = state::fresh_cursor(std::move(std::get<Route>(plan)));
        replanned.replans_used = 1;
        return wait(std::move(replanned), outbound_secs);
    }
    return wait(std::move(cursor), outbound_secs);
}

// Drops the legs already made: at index 2 of 5 legs, the three from index 2 on stay as a plan. A
// finished route leaves nothing to plan and gives Idle.
MovementState remaining_plan(const RouteCursor& cursor)
{
    if (cursor.idx >= cursor.route.size())
    {
        return ph::Idle{};
    }
    return ph::Planned{Route(cursor.route.begin() + static_cast<std::ptrdiff_t>(cursor.idx), cursor.route.end())};
}

// Used when the character is not where the next leg needs it. A scheduled route that has yet to
// leave a building goes back to waiting for its origin, with its target and schedule kept; any
// other route pauses with its leg index, so that it can be taken up again.
MovementState hold_or_pause(RouteCursor cursor)
{
    if (cursor.scheduled)
    {
        if (const auto* leave = leg_as<leg::LeaveBuilding>(cursor); leave != nullptr && leave->then)
        {
            return ph::WaitingOrigin{*leave->then, std::move(*cursor.scheduled)};
        }
    }
    const std::size_t idx = cursor.idx;
    return ph::PausedOffMap{std::move(cursor.route), idx};
}

// The waits sum to 2 + 5 + 12 × 10 = 127 seconds over attempts 1 to 14. None, from attempt 15 on,
// means the exit is given up.
std::optional<std::uint16_t> held_exit_delay(std::uint8_t attempt)
{
    if (attempt <= 1)
    {
        return 2;
    }
    if (attempt == 2)
    {
        return 5;
    }
    if (attempt <= 14)
    {
        return 10;
    }
    return std::nullopt;
}

// Schedules another try after the game has kept the character inside. The attempt number is stored
// as it is; held_in_town_elapsed raises it when the exit is really tried again.
MovementTransition town_exit_held(RouteCursor cursor, std::uint8_t attempt, bool stop_requested)
{
    if (stop_requested)
    {
        return only(ph::Idle{});
    }
    const auto delay = held_exit_delay(attempt);
    if (!delay)
    {
        return error_at(std::move(cursor), MovementError::of(ErrorKind::TownExitHeld));
    }
    std::vector<MovementEffect> effects{cooldown_of(*delay)};
    // Attempts 1 to 3 have used up 2 + 5 + 10 = 17 seconds of waiting by now, so short holds pass
    // without a notice.
    if (attempt == EXIT_HELD_NOTICE_ATTEMPT)
    {
        effects.emplace_back(fx::NotifyExitHeld{});
    }
    return with(ph::HeldInTown{std::move(cursor), attempt}, std::move(effects));
}

// Judges the place afresh, because the character may have got out during the wait. Once out, it
// goes on to the leg's onward target or arrives; still inside, the exit is tried again with the
// next attempt number.
MovementTransition held_in_town_elapsed(RouteCursor cursor, std::uint8_t attempt, const MovementInputs& inputs)
{
    if (!inputs.map_reachable)
    {
        // Nothing was tried, so the attempt number is not raised and the same wait repeats. The
        // fallback of 10 keeps the timer running for a number that has no delay of its own.
        const std::uint16_t delay = held_exit_delay(attempt).value_or(10);
        return with(ph::HeldInTown{std::move(cursor), attempt}, {cooldown_of(delay)});
    }
    const bool in_town = inputs.city_location.has_value();
    if (const auto* exit = leg_as<leg::ExitTown>(cursor))
    {
        const std::optional<TravelTarget> then = exit->then;
        if (!in_town && inputs.on_map)
        {
            if (then)
            {
                return continue_to_then(*then, inputs_cooldown(inputs), inputs);
            }
            return arrival_decision(advance(std::move(cursor), 1), inputs);
        }
        if (!in_town)
        {
            return only(hold_or_pause(std::move(cursor)));
        }
        // The exit is planned anew because the quarter may have changed since the last try. The
        // raised attempt goes along with the fresh cursor, so the waits keep growing and the limit
        // can still be reached.
        PlanResult plan = plan_town_exit(then, inputs);
        if (auto* finished = std::get_if<MovementState>(&plan))
        {
            return only(std::move(*finished));
        }
        return continue_route(state::fresh_cursor(std::move(std::get<Route>(plan))), bump(attempt), inputs, true);
    }
    if (const auto* leave = leg_as<leg::LeaveBuilding>(cursor))
    {
        const std::optional<TravelTarget> then = leave->then;
        // A building may open into a town and not onto the map; either counts as having left it.
        if (inputs.on_map || in_town)
        {
            if (then)
            {
                return continue_to_then(*then, inputs_cooldown(inputs), inputs);
            }
            if (inputs.on_map)
            {
                return arrival_decision(advance(std::move(cursor), 1), inputs);
            }
            return only(ph::Arrived{});
        }
        return continue_route(std::move(cursor), bump(attempt), inputs, true);
    }
    return error_at(std::move(cursor), transit_failed("held leg is not an exit"));
}

// Decides what follows a completed exit. None is returned only if the leg under the cursor is not
// of the given kind, and the caller then advances in the ordinary way.
std::optional<MovementTransition> exit_leg_done(
    ExitLeg kind,
    RouteCursor cursor,
    bool stop_requested,
    const MovementInputs& inputs)
{
    std::optional<TravelTarget> then;
    if (kind == ExitLeg::ExitTown)
    {
        const auto* exit = leg_as<leg::ExitTown>(cursor);
        if (exit == nullptr)
        {
            return std::nullopt;
        }
        then = exit->then;
    }
    else
    {
        const auto* leave = leg_as<leg::LeaveBuilding>(cursor);
        if (leave == nullptr)
        {
            return std::nullopt;
        }
        then = leave->then;
    }
    // Tested before the onward target, so a stop requested during the exit also drops the rest of
    // the journey.
    if (stop_requested)
    {
        return only(ph::Idle{});
    }
    if (!then)
    {
        // arrival_decision may offer bliss or water, which need the map; inside a town the journey
        // ends at once.
        if (inputs.on_map)
        {
            return arrival_decision(advance(std::move(cursor), 1), inputs);
        }
        return only(ph::Arrived{});
    }
    return continue_to_then(*then, inputs_cooldown(inputs), inputs);
}

// A dig left over from a tired step comes first, then the next leg, then the arrival.
MovementTransition resume_after_wait(RouteCursor cursor, std::uint8_t attempt, const MovementInputs& inputs)
{
    auto checked = check_dig_pending(std::move(cursor), inputs);
    if (auto* dig = std::get_if<MovementTransition>(&checked))
    {
        return std::move(*dig);
    }
    RouteCursor kept = std::move(std::get<RouteCursor>(checked));
    // A finished route must not go through continue_route, which would answer Arrived straight
    // away and skip the bliss and the drink that arrival_decision may offer.
    if (kept.idx < kept.route.size())
    {
        return continue_route(std::move(kept), attempt, inputs, true);
    }
    return arrival_decision(std::move(kept), inputs);
}

// `tiredness` is the earlier reading, shown again when there is no fresh one. Each check raises
// the count first, so the wait that follows a failed check is longer than the one before, up to
// the longest step of too_tired_delay.
MovementTransition tired_recheck(RouteCursor cursor, std::uint8_t tiredness, const MovementInputs& inputs)
{
    cursor.tired_rechecks = bump(cursor.tired_rechecks);
    if (!inputs.tiredness_known)
    {
        return too_tired(std::move(cursor), tiredness);
    }
    // Still too tired: bliss and then water are tried, on the map and without a captcha, before
    // another rest is scheduled.
    if (inputs.tiredness >= TOO_TIRED_KEEP)
    {
        if (inputs.on_map && !inputs.captcha)
        {
            if (auto bliss = bliss_decision(cursor, bliss_choice(inputs), inputs))
            {
                return std::move(*bliss);
            }
            if (auto drink = drink_at_spot(cursor, inputs))
            {
                return std::move(*drink);
            }
        }
        return too_tired(std::move(cursor), inputs.tiredness);
    }
    // A fatigue message on a rested reading means the page is older than it.
    if (on_fatigue_page(inputs) && inputs.on_map && inputs.refresh_allowed)
    {
        return with(ph::RefreshingMap{std::move(cursor)}, {fx::RefreshFrame{state::RefreshReason::StalePage}});
    }
    return resume_after_wait(std::move(cursor), 1, inputs);
}

// Plans to a map tile from the tile the page puts the character on. An empty route is a success,
// since there is nothing left to walk, and becomes Arrived and not an empty plan.
PlanResult plan_from_position(std::string_view tile, const MovementInputs& inputs)
{
    const graph_ns::Tile* here = position_tile(inputs);
    if (here == nullptr)
    {
        return error_state(MovementError::of(ErrorKind::NoMapState));
    }
    const auto& graph = state::graph_of(inputs);
    auto planned = route::plan_route(graph, here->id, tile, inputs.route_options);
    if (planned)
    {
        if (planned->empty())
        {
            return ph::Arrived{};
        }
        return std::move(*planned);
    }
    // With planar jumps switched off, a target on an island is unreachable because of the setting
    // and not because of the map. The error then names the island; in the other cases the
    // planner's own error is kept.
    if (planned.error() == state::RouteError::NoPath && !inputs.route_options.planar)
    {
        if (const islands::Island* island = islands::destination_island(here->id, tile, graph))
        {
            return error_state(MovementError::with_text(ErrorKind::PlanarOff, std::string(island->name)));
        }
    }
    return error_state(MovementError::plan_failed(planned.error()));
}

// A town is left through its exits, any other building through its way out, and with neither the
// plan fails as NoExit. The town is tested first, as its exits may need quarter moves that
// LeaveBuilding does not carry.
PlanResult plan_out_of_building(const std::optional<TravelTarget>& target, const MovementInputs& inputs)
{
    if (inputs.city_location)
    {
        return plan_town_exit(target, inputs);
    }
    if (inputs.has_way_out)
    {
        return Route{leg::LeaveBuilding{target}};
    }
    return error_state(MovementError::of(ErrorKind::NoExit));
}

// Handles the result of one walk step. The lambda decides as if the walk were to go on, and a stop
// requested during the step is applied to its answer afterwards, in one place for all outcomes.
MovementTransition step_completed(
    const MovementState& current,
    const state::WalkStepOutcome& outcome,
    const MovementInputs& inputs)
{
    const ph::Stepping* stepping = stepping_on<leg::Walk>(current);
    // An outcome that arrives when no walk step is under way leaves the state as it was, with no
    // effects. The other *_completed handlers keep the same rule for their legs.
    if (stepping == nullptr)
    {
        return only(current);
    }
    RouteCursor cursor = stepping->cursor;
    const std::uint16_t outbound = stepping->outbound_secs;
    using Kind = state::WalkStepOutcome::Kind;
    MovementTransition next = [&]() -> MovementTransition {
        switch (outcome.kind)
        {
            case Kind::Ok:
            {
                // Advanced before the dig check, so that whatever state the dig leads to resumes
                // from the next leg and not from the step just made.
                cursor = advance(std::move(cursor), 1);
                if (auto dig = dig_spot(cursor, outbound, inputs))
                {
                    return std::move(*dig);
                }
                return after_walk_step(std::move(cursor), outbound, inputs);
            }
            case Kind::TooTired:
            {
                RouteCursor moved = advance(std::move(cursor), 1);
                // The step counts as made although the character is now too tired to dig. The mark
                // has to be set after advance, which clears it; check_dig_pending then looks at
                // the spot once the character has rested.
                moved.dig_pending = true;
                const std::uint8_t tiredness = inputs.tiredness_known ? inputs.tiredness : TOO_TIRED_UNREAD;
                return with(ph::TooTired{std::move(moved), tiredness}, {cooldown_of(TOO_TIRED_STEP_WAIT_SECS)});
            }
            case Kind::ServerReject:
                // A reject without a reason may pass, so the first attempt is repeated after 2
                // seconds, a later one asks for a fresh page, and only then does the route fail. A
                // reject with a reason fails at once and shows that reason.
                if (!outcome.reason)
                {
                    if (stepping->attempt < 2)
                    {
                        return with(
                            ph::Retrying{std::move(cursor), stepping->attempt},
                            {cooldown_of(REJECT_RETRY_SECS)});
                    }
                    if (inputs.refresh_allowed)
                    {
                        return with(
                            ph::RefreshingMap{std::move(cursor)},
                            {fx::RefreshFrame{state::RefreshReason::Rejected}});
                    }
                    return error_at(
                        std::move(cursor),
                        MovementError::with_text(
                            ErrorKind::StepFailed,
                            std::string("server rejected after ") + "1" + " retries and " + "4" + " refreshes"));
                }
                return error_at(std::move(cursor), MovementError::with_text(ErrorKind::StepFailed, *outcome.reason));
            case Kind::Failed:
                return error_at(
                    std::move(cursor),
                    MovementError::with_text(ErrorKind::StepFailed, outcome.reason.value_or("")));
            case Kind::PageStateEvent:
            {
                const std::size_t idx = cursor.idx;
                // The cursor is not advanced here, so the paused route still begins with the step
                // that was interrupted.
                return only(ph::PausedEvent{std::move(cursor.route), idx, outcome.page_kind});
            }
            case Kind::Unavailable:
                break;
        }
        return with(ph::WaitingServer{std::move(cursor)}, {cooldown_of(SERVER_WAIT_SECS)});
    }();
    if (stepping->stop_requested)
    {
        // A cooldown has to run out even when the player stops, so it is kept and only marked. Any
        // other follow-up is dropped for Idle together with its effects: no retry, refresh or dig
        // is started.
        if (auto* cooldown = std::get_if<ph::Cooldown>(&next.next))
        {
            cooldown->stop_requested = true;
            return next;
        }
        return only(ph::Idle{});
    }
    return next;
}

MovementTransition teleport_completed(
    const MovementState& current,
    const state::TeleportTransitOutcome& outcome,
    const MovementInputs& inputs)
{
    const ph::Stepping* stepping = stepping_on<leg::EnterTeleport>(current);
    if (stepping == nullptr)
    {
        return only(current);
    }
    // The SelectTeleport leg after the gate goes with it.
    return finish_transit(*stepping, to_transit(outcome), 2, std::nullopt, inputs);
}

MovementTransition city_completed(
    const MovementState& current,
    const state::CityTransitOutcome& outcome,
    const MovementInputs& inputs)
{
    const ph::Stepping* stepping = stepping_on<leg::TraverseCity>(current);
    if (stepping == nullptr)
    {
        return only(current);
    }
    return finish_transit(*stepping, to_transit(outcome), 1, std::nullopt, inputs);
}

MovementTransition planar_completed(
    const MovementState& current,
    const state::PlanarTransitOutcome& outcome,
    const MovementInputs& inputs)
{
    const ph::Stepping* stepping = stepping_on<leg::PlanarJump>(current);
    if (stepping == nullptr)
    {
        return only(current);
    }
    return finish_transit(*stepping, to_transit(outcome), 1, std::nullopt, inputs);
}

// Serves three kinds of town leg. The exit differs from the other two: a held exit goes to timed
// retries in place of an error, and a completed one continues to its onward target.
MovementTransition town_interior_completed(
    const MovementState& current,
    const state::TownInteriorOutcome& outcome,
    const MovementInputs& inputs)
{
    const ph::Stepping* stepping = stepping_on<leg::EnterTownBuilding, leg::TownInteriorMove, leg::ExitTown>(current);
    if (stepping == nullptr)
    {
        return only(current);
    }
    using Kind = state::TownInteriorOutcome::Kind;
    const auto* exit = leg_as<leg::ExitTown>(stepping->cursor);
    if (exit != nullptr)
    {
        // A missing up-link after two attempts is the game holding the exit too.
        const bool held = outcome.kind == Kind::ExitRefused ||
                          (outcome.kind == Kind::LinkMissing && stepping->attempt >= 2 && outcome.text == exit->up_go);
        if (held)
        {
            return town_exit_held(stepping->cursor, stepping->attempt, stepping->stop_requested);
        }
    }
    return finish_transit(
        *stepping,
        to_transit(outcome),
        1,
        exit != nullptr ? std::optional<ExitLeg>(ExitLeg::ExitTown) : std::nullopt,
        inputs);
}

// Sorts out two cases before the common handling. A bounce is a held exit and is retried on the
// timer; a failed exit of a scheduled journey goes back to waiting for its origin, where an
// unscheduled one would end in an error.
MovementTransition building_exit_completed(
    const MovementState& current,
    const state::BuildingExitOutcome& outcome,
    const MovementInputs& inputs)
{
    const ph::Stepping* stepping = stepping_on<leg::LeaveBuilding>(current);
    if (stepping == nullptr)
    {
        return only(current);
    }
    using Kind = state::BuildingExitOutcome::Kind;
    if (outcome.kind == Kind::Bounced)
    {
        return town_exit_held(stepping->cursor, stepping->attempt, stepping->stop_requested);
    }
    if ((outcome.kind == Kind::Failed || outcome.kind == Kind::NoExit) && !stepping->stop_requested)
    {
        const auto& leave = std::get<leg::LeaveBuilding>(stepping->cursor.route[stepping->cursor.idx]);
        if (stepping->cursor.scheduled && leave.then)
        {
            std::vector<MovementEffect> effects;
            // The way back to the map is requested only if the map can be reached and no other
            // automation is at work; otherwise the state just waits, with no effects.
            if (inputs.map_reachable && !inputs.automation_busy)
            {
                effects.emplace_back(fx::ReturnToMap{});
            }
            return with(ph::WaitingOrigin{*leave.then, *stepping->cursor.scheduled}, std::move(effects));
        }
    }
    return finish_transit(*stepping, to_transit(outcome), 1, ExitLeg::LeaveBuilding, inputs);
}

// The first button of that kind on the map page, or null. The pointer looks into `inputs` and
// lives no longer than they do.
const page::button::PageButton* map_button(const MovementInputs& inputs, ButtonKind kind)
{
    if (!inputs.map_page)
    {
        return nullptr;
    }
    const auto& buttons = inputs.map_page->mapbt;
    const auto found = std::find_if(buttons.begin(), buttons.end(), [kind](const auto& button) {
        return button.kind.variant() == kind;
    });
    return found != buttons.end() ? &*found : nullptr;
}

// When this is false, the absence of a tile from the page says nothing about the character's
// position, so walking_leg goes on to a refresh and does not replan.
bool page_lists_adjacent(const page::MapPage& page)
{
    return !page.flag && !page.adjacents.empty();
}

// Blazh is tested first and wins when both remedies qualify. With both enabled and thresholds of
// 40 and 20, a reading of 30 gives Pohlebka and 45 gives Blazh. An unknown reading gives none, and
// so does a running auto-hunt if the setting says to skip it.
std::optional<BlissChoice> bliss_choice(const MovementInputs& inputs)
{
    const auto& bliss = inputs.bliss;
    const bool suspended = bliss.skip_during_hunt && bliss.auto_hunt;
    if (!inputs.tiredness_known || suspended)
    {
        return std::nullopt;
    }
    if (bliss.enabled && inputs.tiredness >= bliss.threshold)
    {
        return BlissChoice{BlissChoice::Kind::Blazh, bliss.order};
    }
    if (bliss.pohlebka_enabled && inputs.tiredness >= bliss.pohlebka_threshold)
    {
        return BlissChoice{BlissChoice::Kind::Pohlebka, state::BlazhOrder::ZelyeFirst};
    }
    return std::nullopt;
}

std::optional<MovementTransition> bliss_decision(
    const RouteCursor& cursor,
    const std::optional<BlissChoice>& choice,
    const MovementInputs& inputs)
{
    if (!choice)
    {
        return std::nullopt;
    }
    // A remedy already in effect is not used again; otherwise each pass through continue_route
    // would ask for it once more while the reading stays high. A different remedy may still be
    // used on top.
    if (inputs.bliss_in_effect && inputs.bliss_in_effect->number() == choice->number())
    {
        return std::nullopt;
    }
    return with(ph::UsingBliss{cursor}, {fx::UseBliss{*choice}});
}

std::optional<MovementTransition> drink_at_spot(const RouteCursor& cursor, const MovementInputs& inputs)
{
    if (!inputs.water_enabled || !inputs.tiredness_known)
    {
        return std::nullopt;
    }
    // During a drink cooldown with water_till_zero on, the limit drops to 2 whatever the threshold
    // is, so drinking goes on down to that reading. The limit itself does not call for a drink:
    // with a threshold of 30, a reading of 30 walks on and 31 drinks.
    const std::uint8_t limit =
        inputs.water_till_zero && inputs.in_drink_cooldown ? WATER_TILL_ZERO_LIMIT : inputs.water_threshold;
    if (inputs.tiredness <= limit)
    {
        return std::nullopt;
    }
    const page::button::PageButton* spot = map_button(inputs, ButtonKind::Dri);
    if (spot == nullptr)
    {
        return std::nullopt;
    }
    // map_page can be dereferenced here because map_button returns null without one.
    return with(ph::Drinking{cursor}, {fx::Drink{spot->vcode, page_lists_adjacent(*inputs.map_page)}});
}

// Seconds until the next rest check, longer each time: the first four waits sum to 5 + 20 + 60 +
// 300 = 385, and from then on the check comes every ten minutes.
std::uint16_t too_tired_delay(std::uint8_t tired_rechecks)
{
    switch (tired_rechecks)
    {
        case 0:
            return 5;
        case 1:
            return 20;
        case 2:
            return 60;
        case 3:
            return 300;
        default:
            return 600;
    }
}

MovementTransition too_tired(RouteCursor cursor, std::uint8_t tiredness)
{
    // Read before the cursor is moved into the new state.
    const std::uint16_t delay = too_tired_delay(cursor.tired_rechecks);
    return with(ph::TooTired{std::move(cursor), tiredness}, {cooldown_of(delay)});
}

// Returns a transition if the dig takes over, otherwise the cursor for the caller to go on with.
// While the fatigue message is on the page the mark is left set, so the dig is put off and not
// lost.
std::variant<MovementTransition, RouteCursor> check_dig_pending(RouteCursor cursor, const MovementInputs& inputs)
{
    // A tired character cannot dig; the dig waits until it has rested.
    if (!cursor.dig_pending || on_fatigue_page(inputs))
    {
        return cursor;
    }
    // Cleared before dig_spot copies the cursor into its state; with the mark still set, the same
    // spot would be offered again after the dig.
    cursor.dig_pending = false;
    if (auto dig = dig_spot(cursor, inputs_cooldown(inputs), inputs))
    {
        return std::move(*dig);
    }
    return cursor;
}

// Automatic digging needs both the setting and a shovel. If either is lacking, pause_on_dig can
// still stop the walk for the player, and with that off too the spot is passed by.
std::optional<MovementTransition> dig_spot(const RouteCursor& cursor, std::uint16_t secs, const MovementInputs& inputs)
{
    if (map_button(inputs, ButtonKind::Dig) == nullptr)
    {
        return std::nullopt;
    }
    if (inputs.auto_dig && !inputs.shovels.empty())
    {
        // Only arms the dig: the wait of `secs` has to run out first, and the dig effect itself
        // comes from arm_auto_dig.
        return with(ph::AutoDigArmed{cursor, secs}, {cooldown_of(secs)});
    }
    if (inputs.pause_on_dig)
    {
        return only(ph::PausedDig{cursor});
    }
    return std::nullopt;
}

// A pause wins over walking on, and then no notice is sent. Otherwise the route continues after
// the wait given by the page, or after 0 seconds without one, and the player is told that the walk
// went on.
MovementTransition after_dig(RouteCursor cursor, const std::optional<page::MapPage>& page, bool pause_on_dig)
{
    if (pause_on_dig)
    {
        return only(ph::PausedDig{std::move(cursor)});
    }
    const std::uint16_t secs = page ? page->outbound_timeout_sec : 0;
    return with(ph::Cooldown{std::move(cursor), secs, false}, {cooldown_of(secs), fx::NotifyDigWalkedOn{}});
}

MovementTransition arm_auto_dig(RouteCursor cursor, const MovementInputs& inputs)
{
    // The shovels and complect_after are taken from the inputs at this moment, not from those seen
    // when the dig was armed.
    return with(ph::AutoDigging{std::move(cursor)}, {fx::AutoDigg{inputs.shovels, inputs.complect_after}});
}

// The last things done at the end of a route: bliss if wanted on arrival, then water, then
// Arrived. The cursor, already past the last leg, goes into the bliss or drink state, so a later
// resume finds the route finished and comes back here.
MovementTransition arrival_decision(RouteCursor cursor, const MovementInputs& inputs)
{
    if (inputs.arrival_bliss && inputs.on_map && !inputs.captcha)
    {
        std::optional<BlissChoice> choice;
        // The threshold plays no part on arrival: any reading except a known 0 asks for Blazh, and
        // so does an unknown one. bliss_decision still declines if it is already in effect.
        if (!(inputs.tiredness_known && inputs.tiredness == 0))
        {
            choice = BlissChoice{BlissChoice::Kind::Blazh, inputs.bliss.order};
        }
        if (auto bliss = bliss_decision(cursor, choice, inputs))
        {
            return std::move(*bliss);
        }
    }
    if (auto drink = drink_at_spot(cursor, inputs))
    {
        return std::move(*drink);
    }
    return only(ph::Arrived{});
}

} // namespace ruzad_ived::plugins::movement::driver::evaluate::machinery
