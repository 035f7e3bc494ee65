/*
 * Builds the castle trip from the player's settings and hands it to the sequence runner as one
 * list of steps. start_castle_trip reads and checks the options, then takes one of two ways: on
 * the castle page it plans only the purchase and the return, elsewhere plan_castle_trip works out
 * both routes first. If the return needs a start tile that is not known, planning sends the
 * character back to the map, notes this in the shared trip_locate slot and refuses for now, so a
 * later call can plan with the tile. Bad settings answer ConfigError, and passing obstacles answer
 * NotNow.
 */
#include "rozuz_ovezoz/plugins/castle/trip.hpp"

#include <limits>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/sequences/readers.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/movement/islands.hpp"
#include "ruzad_ived/plugins/timers/settings/timer_action.hpp"

namespace rozuz_ovezoz::plugins::castle::trip
{

namespace
{

namespace seq = ruzad_ived::plugins::sequences::records;
namespace ts = ruzad_ived::plugins::castle::trip_steps;
namespace route = ruzad_ived::plugins::movement::route;
namespace graph = ruzad_ived::plugins::movement::map::graph;
using namespace trip_outcome;

// Counted from the start of a locate. Within it a second attempt is not made, so a start that
// stays unknown cannot send the character to the map on each call.
constexpr std::chrono::seconds LOCATE_GRACE{300};
// The building number shared by the enter and leave steps, which must name the same building.
constexpr std::uint8_t CASTLE = 0;

// The leg's option steps around its route.
ruzad_ived::plugins::timers::settings::timer_action::TripPlan wrap_leg(
    const ts::TripArrivalOptions& options,
    ts::StepGroup route)
{
    return ruzad_ived::plugins::timers::settings::timer_action::assemble_trip_plan(
        {.leading = options.complect_before, .trailing = options.complect_arrival, .closing = options.bliss_arrival},
        std::move(route));
}

// No return leg gives nullopt, whatever the route holds. The callers test this result to decide
// whether a leave step is needed.
std::optional<ts::TripReturn> return_part(const std::optional<BackLeg>& back, ts::StepGroup route)
{
    if (!back)
    {
        return std::nullopt;
    }
    auto leg = wrap_leg(back->options, std::move(route));
    return ts::TripReturn{.first = std::move(leg.lead), .second = std::move(leg.route), .third = std::move(leg.tail)};
}

seq::ActionSequence trip_sequence(ts::TripSteps steps, std::string_view name)
{
    return seq::ActionSequence{
        .return_span = steps.return_span,
        .id = std::string(TRIP_ID),
        .name = std::string(name),
        .steps = std::move(steps.steps),
        .quiet = false,
        // Paced before its first step, and a walk that fails is tried again.
        .unattended = true,
        .silent = false,
        .chat_kind = 0};
}

std::string in_mine_text()
{
    return fmt::format("из рудника нельзя {} — сначала поднимитесь на поверхность", "идти в замок");
}

bool has_teleport(const ts::StepGroup& steps)
{
    return std::ranges::any_of(steps, [](const seq::ActionStep& step) {
        return std::holds_alternative<seq::TeleportScroll>(step);
    });
}

// Back to the map (out of a building when need be), so the next request
// knows the tile the character stands on.
void start_locate(const TripPorts& ports)
{
    // The slot and the task share ownership of this flag. A later locate puts a new flag in the
    // slot, so an older task that ends afterwards clears only its own.
    auto running = std::make_shared<std::atomic<bool>>(true);
    {
        // The slot is filled before the task is spawned, so a call arriving in between already
        // sees the locate as running. The block frees the lock before the spawn.
        auto slot = locks::lock_named(ports.sequences.sequences->trip_locate, sequences::TRIP_LOCATE_SLOT);
        slot->started = rt::Clock::now();
        slot->running = running;
    }
    ports.sequences.spawn("trip-locate-start", [back = ports.return_to_map, running] {
        back("trip-locate-start");
        running->store(false);
    });
}

// The routes of both legs, with the return as it stands after planning: back is empty when it was
// dropped, and notes then holds the reason for the chat.
struct Plan
{
    ts::StepGroup out;
    std::optional<BackLeg> back;
    ts::StepGroup back_route;
    std::vector<std::string> notes;
};

std::expected<Plan, std::string> plan_castle_trip(
    const TripPorts& ports,
    const std::string& castle,
    const ts::TripArrivalOptions& out,
    std::optional<BackLeg> back)
{
    const auto where = sequences::readers::locate_character(ports.sequences);
    Plan plan;
    // Locating is worth its cost only when the return goes to the start, with no tile configured,
    // and neither the map page nor the player's data gives a position.
    if (back && !back->tile && !where.on_map_page && !where.map_page_tile && !where.player_tile)
    {
        std::optional<rt::Instant> started;
        bool running = false;
        {
            // Both values are copied under the lock, which is freed before start_locate locks the
            // same slot again.
            auto slot = locks::lock_named(ports.sequences.sequences->trip_locate, sequences::TRIP_LOCATE_SLOT);
            started = slot->started;
            running = slot->running && slot->running->load();
        }
        if (running)
        {
            return std::unexpected(std::string(LOCATING_TEXT));
        }
        // The last locate has ended without yielding a tile. If it started at 0 s and the player
        // asks again at 10 s, 10 is below 300, so planning goes on and the return is dropped below
        // with a note. After 300 s a new locate may start.
        if (started && rt::Clock::now() - *started < LOCATE_GRACE)
        {
            common::log::debug(
                LOG_TARGET,
                "{}: the start is still unknown after a locate — planning without the return",
                TRIP_ID);
        }
        else if (!sequences::readers::trip_start_blocked(ports.sequences, TRIP_ID))
        {
            // Reached only when no other obstacle blocks the start. A blocked trip falls through
            // to planning without moving the character.
            common::log::info(
                LOG_TARGET,
                "{}: the start tile is unknown off the map — returning to the map before planning",
                TRIP_ID);
            start_locate(ports);
            return std::unexpected(std::string(LOCATING_TEXT));
        }
    }
    const auto map = ports.map();
    const std::optional<std::string>& origin = where.map_page_tile;
    std::optional<std::string> target;
    if (back)
    {
        // A configured return tile wins over the tile the trip starts from.
        target = back->tile ? back->tile : origin;
        if (!target)
        {
            // On the map page a missing tile refuses the trip, as going back to the map could not
            // reveal it. Off the map the trip goes ahead one way, with a note.
            if (where.on_map_page)
            {
                return std::unexpected(std::string(NO_OWN_TILE_TEXT));
            }
            plan.notes.emplace_back(ORIGIN_NOT_KNOWN_NOTE);
            back.reset();
        }
    }
    // Dereferencing target is sound here: whenever back is still set, the block above has found a
    // target or returned.
    if (back && !planar_gates_allowed(ports) && return_needs_gates(*map, castle, *target))
    {
        plan.notes.emplace_back(PLANAR_OFF_NOTE);
        back.reset();
    }
    // A view into where, which lives until the function returns. It stays empty when the map page
    // gave no tile, and the route is then planned without a start.
    const std::optional<std::string_view> from = origin ? std::optional<std::string_view>(*origin) : std::nullopt;
    plan.out = route_steps(route::plan_route_between(*map, from, castle, out.teleport));
    // A route with a scroll does not need the tile to be reachable on foot. Without one, an
    // unreachable castle is refused here instead of failing midway.
    if (!has_teleport(plan.out) &&
        route::target_unreachable(*map, from, route::TravelTarget{route::TravelTarget::Tile{castle}}))
    {
        return std::unexpected(std::string(SCROLL_ONLY_TEXT));
    }
    // Runs after both places that can drop the return, so back_route stays empty for a one-way
    // trip. It must precede the move of back below.
    if (back)
    {
        plan.back_route = route_steps(route::plan_route_between(*map, castle, *target, back->options.teleport));
    }
    plan.back = std::move(back);
    // On the map page the character is neither underground nor inside a building, so these checks
    // concern other pages only.
    if (!where.on_map_page)
    {
        if (*locks::lock_named(ports.sequences.proxy_state->underground, proxy_state::slot::UNDERGROUND))
        {
            return std::unexpected(in_mine_text());
        }
        // A scroll on the way back counts too, so the character must be free to act even when the
        // way out is all walking.
        if (has_teleport(plan.out) || has_teleport(plan.back_route))
        {
            if (auto refusal = ports.free_to_act(TRIP_ID))
            {
                return std::unexpected(std::move(*refusal));
            }
        }
    }
    return plan;
}

} // namespace

// An unset switch allows the gates.
bool planar_gates_allowed(const TripPorts& ports)
{
    return settings::read_setting_switch(*ports.sequences.settings, *ports.sequences.player, "movement", "usePlanar")
        .value_or(true);
}

bool return_needs_gates(const graph::TileGraph& graph, std::string_view castle, std::string_view target)
{
    return ruzad_ived::plugins::movement::islands::destination_island(castle, target, graph) != nullptr;
}

// Keeps the order and any repeats; plan_purchase drops the repeats later. Ids 7, -1, 4294967296,
// 2.0 and "7" give just 7: the others are negative, beyond 32 bits, a fraction type or a string.
// Bad entries are passed over without an error.
std::vector<std::uint32_t> mage_tower_effect_ids(const nlohmann::json* buffs)
{
    std::vector<std::uint32_t> ids;
    if (buffs == nullptr || !buffs->is_array())
    {
        return ids;
    }
    for (const auto& entry : *buffs)
    {
        if (!entry.is_object())
        {
            continue;
        }
        const auto id = entry.find("id");
        if (id == entry.end() || !id->is_number_integer())
        {
            continue;
        }
        // The JSON library stores parsed non-negative integers as unsigned, but a value set from a
        // signed C++ integer stays signed even when positive. Each kind is read in its own type,
        // so a large unsigned number cannot turn negative before the range check.
        if (id->is_number_unsigned())
        {
            const auto value = id->get<std::uint64_t>();
            if (value <= std::numeric_limits<std::uint32_t>::max())
            {
                ids.push_back(static_cast<std::uint32_t>(value));
            }
            continue;
        }
        const auto value = id->get<std::int64_t>();
        if (value >= 0 && value <= std::numeric_limits<std::uint32_t>::max())
        {
            ids.push_back(static_cast<std::uint32_t>(value));
        }
    }
    return ids;
}

// Returns the code as parse_tile_code gives it, not the typed text, so callers must go on with the
// result. A tile that is in the graph but inactive is refused like an unknown one; the error
// quotes the trimmed input after label.
std::expected<std::string, std::string> validate_trip_tile(
    const graph::TileGraph& map,
    std::string_view text,
    std::string_view label)
{
    const std::string trimmed(ruzad_ived::page::text::trim(text));
    const auto code = graph::parse_tile_code(trimmed);
    if (code)
    {
        const auto* tile = graph::tile_graph_index_of(map, *code);
        if (tile != nullptr && tile->active)
        {
            return *code;
        }
    }
    return std::unexpected(fmt::format("{} «{}» не найдена на карте", label, trimmed));
}

// Effects of nullopt mean no purchase. An empty list would still add the step, which then fails
// when run, so start_castle_trip refuses it beforehand.
ts::StepGroup castle_visit_steps(const std::optional<std::vector<std::uint32_t>>& effects, bool enter)
{
    ts::StepGroup steps;
    if (enter)
    {
        steps.emplace_back(seq::EnterBuilding{.building = CASTLE});
    }
    if (effects)
    {
        // No access code is known while the trip is being planned, so the executor reads a current
        // one from the main page when the step runs.
        steps.emplace_back(seq::CastleBuff{.effects = *effects, .vcode = std::nullopt});
    }
    return steps;
}

ts::StepGroup route_steps(const std::vector<route::CastleTripStep>& hops)
{
    ts::StepGroup steps;
    for (const auto& hop : hops)
    {
        if (const auto* scroll = std::get_if<route::TeleportScrollStep>(&hop))
        {
            // The planner's finding that the tile can be reached on foot becomes the step's
            // permission to walk if the scroll fails.
            steps.emplace_back(seq::TeleportScroll{
                .walk_on_failure = scroll->reachable_without_scroll,
                .destination = scroll->menu_id});
        }
        else
        {
            steps.emplace_back(seq::WalkToTile{.tile = std::get<route::WalkToTileStep>(hop).tile});
        }
    }
    return steps;
}

// The character is already inside, so there is neither travel nor an enter step. The result is
// nullopt when no option, purchase or return yields a step.
std::optional<seq::ActionSequence> inside_castle_sequence(
    const std::optional<std::vector<std::uint32_t>>& effects,
    const ts::TripArrivalOptions& out,
    const std::optional<BackLeg>& back,
    ts::StepGroup back_route)
{
    auto leg = wrap_leg(out, {});
    auto way_back = return_part(back, std::move(back_route));
    ts::StepGroup leave;
    // Leaving is needed only for a way back; a one-way trip ends inside the castle.
    if (way_back)
    {
        leave.emplace_back(seq::LeaveBuilding{.building = CASTLE});
    }
    auto steps = ts::assemble_trip_steps(
        ts::TripOutbound{.departure = std::move(leg.lead), .travel = {}, .middle = std::move(leg.tail)},
        ts::TripDestination{
            .first = {},
            .second = castle_visit_steps(effects, false),
            .extra = std::move(leave),
            .separator = std::nullopt},
        std::move(way_back));
    if (steps.steps.empty())
    {
        return std::nullopt;
    }
    const std::string_view name = steps.steps.size() == 1 ? BUFF_ONLY_NAME : TRIP_NAME;
    return trip_sequence(std::move(steps), name);
}

seq::ActionSequence outside_castle_sequence(
    const std::optional<std::vector<std::uint32_t>>& effects,
    const ts::TripArrivalOptions& out,
    ts::StepGroup out_route,
    const std::optional<BackLeg>& back,
    ts::StepGroup back_route)
{
    auto leg = wrap_leg(out, std::move(out_route));
    auto way_back = return_part(back, std::move(back_route));
    ts::StepGroup leave;
    if (way_back)
    {
        leave.emplace_back(seq::LeaveBuilding{.building = CASTLE});
    }
    return trip_sequence(
        ts::assemble_trip_steps(
            ts::TripOutbound{
                .departure = std::move(leg.lead),
                .travel = std::move(leg.route),
                .middle = std::move(leg.tail)},
            ts::TripDestination{
                .first = {},
                .second = castle_visit_steps(effects, true),
                .extra = std::move(leave),
                .separator = std::nullopt},
            std::move(way_back)),
        TRIP_NAME);
}

CastleTripOutcome start_castle_trip(const TripPorts& ports, CastleTripRequest request)
{
    // Kept as a local value because section, and the pointers that member returns, point into it
    // until the function ends.
    const auto plugins =
        settings::effective_plugin_settings(*ports.sequences.settings, *ports.sequences.player).plugins;
    const auto found = plugins.find(std::string(SECTION));
    // A section that is missing or no object makes member return null for each key, so the options
    // fall back to their defaults.
    const nlohmann::json* section = found != plugins.end() && found->second.is_object() ? &found->second : nullptr;
    const auto member = [&](const char* key) -> const nlohmann::json* {
        if (section == nullptr)
        {
            return nullptr;
        }
        const auto at = section->find(key);
        return at == section->end() ? nullptr : &*at;
    };
    const nlohmann::json* stored_buff = member("castleAutoBuff");
    // The request's choice beats the stored one. A stored value of another type reads as off, and
    // the type test keeps get from throwing.
    const bool auto_buff =
        request.auto_buff.value_or(stored_buff != nullptr && stored_buff->is_boolean() && stored_buff->get<bool>());
    std::optional<std::vector<std::uint32_t>> effects;
    if (auto_buff)
    {
        effects = mage_tower_effect_ids(member("mageTowerBuffs"));
        // Buying is on but no usable effect is stored: refused now, before the character sets out
        // for nothing.
        if (effects->empty())
        {
            return ConfigError{std::string(NO_EFFECTS_TEXT)};
        }
    }
    const auto out = ts::read_trip_arrival_options(member("out"));
    const nlohmann::json* back_json = member("back");
    std::optional<BackLeg> back;
    // A mistyped switch reads as off; it must not throw out of the trip.
    const bool back_enabled = [back_json] {
        if (back_json == nullptr || !back_json->is_object())
        {
            return false;
        }
        const auto found = back_json->find("enabled");
        return found != back_json->end() && found->is_boolean() && found->get<bool>();
    }();
    if (back_enabled)
    {
        back = BackLeg{
            .options = ts::read_trip_arrival_options(back_json),
            .tile = ts::read_text_option(back_json, "tile")};
    }
    const auto map = ports.map();
    // Checked before the page is looked at, so a bad return tile refuses the trip inside the
    // castle as well.
    if (back && back->tile)
    {
        auto tile = validate_trip_tile(*map, *back->tile, "клетка возврата");
        if (!tile)
        {
            return ConfigError{std::move(tile.error())};
        }
        back->tile = std::move(*tile);
    }
    const auto page = proxy_state::current_page_kind(*ports.sequences.proxy_state);
    if (page && page->variant == ruzad_ived::page::PageKind::Variant::Castle)
    {
        ts::StepGroup back_route;
        // With no configured tile there is no start outside to go back to, so the route stays
        // empty and the way back holds only its option steps.
        if (back && back->tile)
        {
            const auto from = sequences::readers::map_page_tile(ports.sequences);
            back_route = route_steps(route::plan_route_between(
                *map,
                from ? std::optional<std::string_view>(*from) : std::nullopt,
                *back->tile,
                back->options.teleport));
        }
        auto sequence = inside_castle_sequence(effects, out, back, std::move(back_route));
        if (!sequence)
        {
            return NotNow{std::string(ALREADY_INSIDE_TEXT)};
        }
        auto started =
            sequences::control::start_sequence(*ports.sequences.sequences, std::move(*sequence), std::nullopt);
        if (!started)
        {
            return NotNow{std::move(started.error())};
        }
        return Started{};
    }
    const nlohmann::json* stored_tile = member("castleTile");
    // A tile in the request replaces the stored one even when it is blank, and then ends in the
    // error below. The castle tile is read only here, so a trip begun inside works without one.
    std::string tile_text = request.castle_tile.value_or(
        stored_tile != nullptr && stored_tile->is_string() ? stored_tile->get<std::string>() : std::string());
    // Tested apart from validate_trip_tile so that an unset tile gets its own message instead of
    // "не найдена на карте".
    if (ruzad_ived::page::text::trim(tile_text).empty())
    {
        return ConfigError{std::string(NO_TILE_TEXT)};
    }
    auto castle = validate_trip_tile(*map, tile_text, "клетка");
    if (!castle)
    {
        return ConfigError{std::move(castle.error())};
    }
    auto plan = plan_castle_trip(ports, *castle, out, std::move(back));
    if (!plan)
    {
        // Covers lasting refusals as well as the locate just begun, after which the same request
        // can succeed once the map is back.
        return NotNow{std::move(plan.error())};
    }
    auto sequence =
        outside_castle_sequence(effects, out, std::move(plan->out), plan->back, std::move(plan->back_route));
    auto started = sequences::control::start_sequence(*ports.sequences.sequences, std::move(sequence), std::nullopt);
    if (!started)
    {
        return NotNow{std::move(started.error())};
    }
    // Posted only after the start succeeded, so a refused trip leaves no note about a dropped
    // return.
    for (const auto& note : plan->notes)
    {
        ports.post_alert_line(note);
    }
    return Started{};
}

} // namespace rozuz_ovezoz::plugins::castle::trip
