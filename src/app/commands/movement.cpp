/*
 * Turns movement and map commands into events for the movement driver, copies of shared state
 * rendered as JSON, or actions queued for the game. Requests to the driver go through one sender;
 * the walk commands also ask for the driver's state afterwards and answer with it. Readers copy a
 * slot or a snapshot and build their JSON from the copy, with null for an empty slot. The table at
 * the end ties each name to its arguments, its handler and what must hold before the handler runs,
 * and the handlers rely on those checks.
 */
#include "app/commands/movement.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"
#include "rozuz_ovezoz/plugins/movement/locate.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/player_info/records/card.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/plugins/movement/islands.hpp"
#include "ruzad_ived/plugins/movement/nav.hpp"
#include "ruzad_ived/plugins/movement/records.hpp"
#include "ruzad_ived/plugins/movement/town.hpp"

namespace keldmark_lib::commands::movement
{

namespace
{

using command::Answer;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace map_store = rozuz_ovezoz::plugins::movement::map_store;
namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace mv = ruzad_ived::plugins::movement;
namespace util = rozuz_ovezoz::locks;

using rozuz_ovezoz::plugins::movement::MAP_PAGE_SLOT;
// Both labels end up in the error text made by `dropped_label`, for example "action dropped:
// teleport-scroll".
constexpr std::string_view ALLOWANCE_LABEL = "island-allowance";
constexpr std::string_view TELEPORT_LABEL = "teleport-scroll";
// A start reads the tiredness from the game first, for up to 5 s; a request
// held for a step's reply waits for that too.
constexpr std::chrono::seconds STATE_ANSWER_WAIT{10};

// JSON null is a success with nothing to tell, or a reader that found no value. Failures travel as
// std::unexpected instead, so the two are not mixed up.
nlohmann::ordered_json null_answer()
{
    return nlohmann::ordered_json(nullptr);
}

using declared::Arg;
using declared::Call;
using declared::Needs;
using declared::Type;

// A request to the driver; a manual one the declaration refused while a
// sequence runs.
Answer send_movement(const Call& call, ms::MovementEvent message)
{
    auto sent = rozuz_ovezoz::events::event_sender::try_send_event(
        call.engine->ports.movement->events.sender,
        std::move(message));
    // A success means only that the event went out to the driver, not that the driver has acted on
    // it.
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return null_answer();
}

// A request to the driver that answers the driver's state once it has taken
// the request, so the route card shows what became of the walk at once; null
// when no driver runs to answer, or none came within the wait.
Answer send_and_answer_state(const Call& call, ms::MovementEvent message)
{
    auto& movement = *call.engine->ports.movement;
    // A failed send ends the call with its error; asking for the state then would show a driver
    // that never got the request.
    if (auto sent = send_movement(call, std::move(message)); !sent)
    {
        return sent;
    }
    // The question follows the request through the same sender, so the state answered is one from
    // after the request was taken. Asked first, it could describe the moment before the walk. An
    // empty result becomes null and not an error, because the request itself has already been
    // sent. The ticket travels in the event so that a reply can be matched to this question.
    const auto state = rozuz_ovezoz::tasks::state_answers::ask_state(
        movement.answers,
        movement.events.sender,
        [](std::uint64_t ticket) { return ms::event::StateAsked{.ticket = ticket}; },
        STATE_ANSWER_WAIT,
        call.engine->ports.stop);
    return state ? Answer(ms::serialize_movement_state(*state)) : null_answer();
}

// The tile id is passed on as given; nothing here compares it with the loaded map.
Answer walk_to(const Call& call)
{
    return send_and_answer_state(
        call,
        ms::event::WalkTo{.tile = call.text("tileId"), .origin = ms::WalkOrigin::Player});
}

Answer walk_to_building(const Call& call)
{
    // `enter` has already passed `read_building_enter` as the argument's check, so the second read
    // is dereferenced without a test. If the check in BUILDING_ARGS changes, this reader must
    // change with it.
    return send_and_answer_state(
        call,
        ms::event::WalkToBuilding{
            .town = call.text("town"),
            .enter = std::move(*declared::read_again<mv::records::read_building_enter>(call, "enter")),
            .origin = ms::WalkOrigin::Player});
}

Answer exit_town(const Call& call)
{
    return send_and_answer_state(call, ms::event::ExitTown{.origin = ms::WalkOrigin::Player});
}

Answer start_walk(const Call& call)
{
    return send_and_answer_state(call, ms::event::StartWalk{});
}

Answer cancel_walk(const Call& call)
{
    return send_and_answer_state(call, ms::event::Cancel{});
}

Answer resume_walk(const Call& call)
{
    return send_and_answer_state(call, ms::event::Resume{});
}

// Answers null once the event is sent, unlike the walk requests, so the caller can't tell from the
// answer whether anything was drunk. The same holds for the other commands that use
// `send_movement` directly.
Answer drink_now(const Call& call)
{
    return send_movement(call, ms::event::DrinkNow{});
}

Answer dig_now(const Call& call)
{
    return send_movement(call, ms::event::DigNow{});
}

Answer reveal_now(const Call& call)
{
    return send_movement(call, ms::event::RevealNow{.by_hand = true});
}

Answer set_arrival_bliss(const Call& call)
{
    return send_movement(call, ms::event::SetArrivalBliss{.enabled = call.flag("on")});
}

Answer reload_map_xml(const Call& call)
{
    auto& ports = call.engine->ports;
    const auto path = call.optional_text("path");
    // `wanted` is only a view of the text behind `path`, so `path` stays in a named variable until
    // the load is over. Without a path the loader gets an empty optional and not an empty string.
    const std::optional<std::string_view> wanted =
        path ? std::optional<std::string_view>(*path) : std::optional<std::string_view>();
    auto loaded = map_store::load_movement_map(ports.movement->map, wanted);
    if (!loaded)
    {
        return std::unexpected(std::move(loaded.error()));
    }
    // Emitted only after a successful load, so listeners aren't told of a change when the call
    // ends in an error. The event carries no map data; a listener has to ask for the map again.
    ports.sink->emit(MAP_CHANGED_EVENT, nullptr);
    return null_answer();
}

// ---- Readers ---------------------------------------------------------------

Answer get_movement_state(const Call& call)
{
    // The guard is a temporary that ends with this statement, so only the copy is made under the
    // lock and the JSON is built after it is released. Holding a reference instead would read the
    // state unguarded.
    const ms::MovementState copy = *rozuz_ovezoz::plugins::movement::read_movement_state(*call.engine->ports.movement);
    return ms::serialize_movement_state(copy);
}

Answer get_arrival_bliss(const Call& call)
{
    // The slot holds an optional, so there are three answers: true, false, and null while no value
    // is set. Null must not be read as false.
    const std::optional<bool> value = *util::read_named(
        call.engine->ports.movement->arrival_bliss,
        rozuz_ovezoz::plugins::movement::ARRIVAL_BLISS_SLOT);
    return value ? nlohmann::ordered_json(*value) : null_answer();
}

Answer get_island_status(const Call& call)
{
    namespace channel = rozuz_ovezoz::plugins::movement::island::channel;
    // Plain `auto` copies the slot's value before the temporary lock ends. With `auto&` the code
    // below would use data that is no longer locked.
    const auto status = *util::lock_named(call.engine->ports.movement->island_status, channel::ISLAND_STATUS_SLOT);
    return status ? channel::island_status_json(*status) : null_answer();
}

Answer get_map_page(const Call& call)
{
    const auto page = *util::read_named(call.engine->ports.movement->map_page, MAP_PAGE_SLOT);
    if (!page)
    {
        return null_answer();
    }
    return rozuz_ovezoz::plugins::movement::pages::map_page_json(*page);
}

Answer get_player_tile(const Call& call)
{
    const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*call.engine->ports.proxy_state);
    // Until the tile is known, x and y don't describe a place, so the answer is null rather than a
    // pair of numbers that would look like a real position.
    if (!player.tile_known)
    {
        return null_answer();
    }
    nlohmann::ordered_json out;
    out["x"] = player.x;
    out["y"] = player.y;
    return out;
}

// Uses the same player snapshot as `get_player_tile` but answers one text label, or null when no
// label can be made from it.
Answer get_world_tile(const Call& call)
{
    const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*call.engine->ports.proxy_state);
    const auto label = rozuz_ovezoz::stores::player_state::tile_label(player);
    return label ? nlohmann::ordered_json(*label) : null_answer();
}

Answer get_city_location(const Call& call)
{
    const auto location = map_store::current_city_location(call.engine->ports.movement->city_location);
    if (!location)
    {
        return null_answer();
    }
    nlohmann::ordered_json out;
    out["town"] = location->town;
    out["quarter"] = location->quarter;
    return out;
}

// With no map loaded this gives an empty graph, so `get_tile_index` and `get_nav_model` run their
// usual code on it and need no null case. The graph is returned by value, so the callers work on a
// copy of their own while the map may be swapped.
mv::map::graph::TileGraph map_graph(const Call& call)
{
    const auto graph = map_store::movement_map_snapshot(call.engine->ports.movement->map);
    return graph ? *graph : mv::map::graph::TileGraph{};
}

Answer get_tile_index(const Call& call)
{
    return mv::records::tile_index_json(map_graph(call));
}

// The model is built anew from the current graph on each call; nothing is cached here, so it
// follows a reload of the map at once.
Answer get_nav_model(const Call& call)
{
    return mv::nav::nav_model_json(mv::nav::build_nav_model(map_graph(call)));
}

// The built-in catalog alone: no engine needed.
Answer get_town_buildings(const Call&)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& row : mv::town::list_town_buildings())
    {
        out.push_back(mv::town::town_building_row_json(row));
    }
    return out;
}

// ---- Commands that wait for the game ---------------------------------------

std::string dropped_label(std::string_view label)
{
    return "action dropped: " + std::string(label);
}

// The target tile is first matched to a known island, then the game is asked for the allowances of
// its islands, and the entry for that island is picked from the reply. The answer is its seconds,
// or null when no entry gives a figure.
Answer get_island_allowance(const Call& call)
{
    auto& ports = call.engine->ports;
    const std::string& target = call.text("target");
    // Looked up before anything is queued, so an unknown tile is refused without an action in the
    // queue.
    const auto* spot = mv::islands::island_by_tile(target);
    if (spot == nullptr)
    {
        return std::unexpected("unknown island spot: " + target);
    }
    // The result has two layers: the outer error says that the action brought no outcome, and the
    // variant inside says what the game replied. Both must be tested before the entries are read.
    auto got = engine_state::queue_and_wait<items_kinds::IslandAllowanceOutcome>(
        ports,
        dropped_label(ALLOWANCE_LABEL),
        [](auto reply) { return items_kinds::IslandAllowance{.reply = std::move(reply)}; });
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    if (std::holds_alternative<items_kinds::NoMapContext>(*got))
    {
        return std::unexpected(std::string(NO_MAP_CONTEXT_TEXT));
    }
    // The `std::get` below relies on this branch and the one above having returned. An alternative
    // added to the outcome needs its own branch, or `std::get` throws.
    if (const auto* failed = std::get_if<items_kinds::AllowanceFailed>(&*got))
    {
        return std::unexpected(failed->text);
    }
    // An island may be listed more than once; a zero there says nothing yet.
    for (const auto& entry : std::get<items_kinds::Allowances>(*got).entries)
    {
        // With entries of 0 and then 1800 seconds for the same island, the first is passed over
        // and the answer is 1800. With zeros alone, or no entry for the island, the loop runs out
        // and the answer is null.
        if (entry.island == spot->island && entry.seconds != 0)
        {
            return nlohmann::ordered_json(entry.seconds);
        }
    }
    return null_answer();
}

Answer teleport_scroll(const Call& call)
{
    auto& ports = call.engine->ports;
    // The declared range of 0 to 255 keeps this cast from changing the number. Without it 257
    // would wrap to 1 and be taken for a real teleport point.
    const auto wtelid = static_cast<std::uint8_t>(call.integer("wtelid"));
    // The declared range is wider than the points: 0 gets past it but is no point, 13 is the last
    // one accepted and 14 is refused here.
    if (wtelid == 0 || wtelid > TELEPORT_POINT_COUNT)
    {
        return std::unexpected("неизвестный пункт телепорта: " + std::to_string(wtelid));
    }
    auto got =
        engine_state::queue_and_wait<items_kinds::ScrollOutcome>(ports, dropped_label(TELEPORT_LABEL), [&](auto reply) {
            return items_kinds::UseTeleportScroll{.reply = std::move(reply), .wtelid = wtelid};
        });
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    if (std::holds_alternative<items_kinds::ScrollNotCarried>(*got))
    {
        return std::unexpected(std::string(NO_TELEPORT_SCROLL_TEXT));
    }
    // Whatever is neither of the two refusals counts as a used scroll and answers null, so a new
    // kind of failure has to be tested before that return.
    if (const auto* failed = std::get_if<items_kinds::ScrollFailed>(&*got))
    {
        return std::unexpected(failed->text);
    }
    return null_answer();
}

Answer locate_player(const Call& call)
{
    auto& ports = call.engine->ports;
    namespace card = rozuz_ovezoz::plugins::player_info::card;
    const card::CardPorts card_ports = ports.player_card();
    namespace locate = rozuz_ovezoz::plugins::movement::locate;
    // `fetch_card` refers to `card_ports` on this stack frame, so the LocatePorts must not be kept
    // beyond this call. The map is given as a function and not as a value, so the snapshot is
    // taken when the lookup asks for it.
    auto found = locate::locate_player(
        locate::LocatePorts{
            .fetch_card =
                [&card_ports](std::string_view asked) {
                    return card::fetch_player_card(card_ports, asked, std::nullopt);
                },
            .map = [&ports] { return map_store::movement_map_snapshot(ports.movement->map); },
            .sink = ports.sink,
        },
        call.text("nick"));
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    return locate::locate_result_json(*found);
}

constexpr Arg TILE_ARGS[] = {{.key = "tileId", .type = Type::Text}};
// `enter` is declared as Any because its form is judged by the reader alone; the same reader then
// produces the value in `walk_to_building`.
constexpr Arg BUILDING_ARGS[] = {
    {.key = "town", .type = Type::Text},
    {.key = "enter", .type = Type::Any, .check = declared::refusal_of<mv::records::read_building_enter>},
};
constexpr Arg BLISS_ARGS[] = {{.key = "on", .type = Type::Bool}};
constexpr Arg MAP_ARGS[] = {{.key = "path", .type = Type::Text, .required = false}};
constexpr Arg ISLAND_ARGS[] = {{.key = "target", .type = Type::Text}};
// These bounds are those of one byte and not of the teleport points, which lets `teleport_scroll`
// cast without loss and refuse a wrong point with its own text.
constexpr Arg SCROLL_ARGS[] = {{.key = "wtelid", .type = Type::Integer, .min = 0, .max = 255}};
constexpr Arg NICK_ARGS[] = {{.key = "nick", .type = Type::Text}};

// ManualAction marks the commands refused while a sequence runs. A row with Needs::Nothing is
// promised no engine, so its handler must not touch `call.engine`; `get_town_buildings` ignores
// its call altogether.
constexpr declared::Command COMMANDS[] = {
    {"walk_to", Needs::ManualAction, TILE_ARGS, walk_to},
    {"walk_to_building", Needs::ManualAction, BUILDING_ARGS, walk_to_building},
    {"exit_town", Needs::ManualAction, {}, exit_town},
    {"start_walk", Needs::ManualAction, {}, start_walk},
    {"cancel_walk", Needs::ManualAction, {}, cancel_walk},
    // Resuming and the bliss switch only continue or tune what the player started.
    {"resume_walk", Needs::Engine, {}, resume_walk},
    {"drink_now", Needs::ManualAction, {}, drink_now},
    {"dig_now", Needs::ManualAction, {}, dig_now},
    {"reveal_now", Needs::ManualAction, {}, reveal_now},
    {"set_arrival_bliss", Needs::Engine, BLISS_ARGS, set_arrival_bliss},
    {"reload_map_xml", Needs::EngineAfterArgs, MAP_ARGS, reload_map_xml},
    {"get_arrival_bliss", Needs::Engine, {}, get_arrival_bliss},
    {"get_movement_state", Needs::Engine, {}, get_movement_state},
    {"get_island_status", Needs::Engine, {}, get_island_status},
    {"get_map_page", Needs::Engine, {}, get_map_page},
    {"get_player_tile", Needs::Engine, {}, get_player_tile},
    {"get_world_tile", Needs::Engine, {}, get_world_tile},
    {"get_city_location", Needs::Engine, {}, get_city_location},
    {"get_tile_index", Needs::Engine, {}, get_tile_index},
    {"get_nav_model", Needs::Engine, {}, get_nav_model},
    {"get_town_buildings", Needs::Nothing, {}, get_town_buildings},
    {"get_island_allowance", Needs::EngineAfterArgs, ISLAND_ARGS, get_island_allowance},
    {"teleport_scroll", Needs::ManualAction, SCROLL_ARGS, teleport_scroll},
    {"locate_player", Needs::EngineAfterArgs, NICK_ARGS, locate_player},
};

} // namespace

std::span<const declared::Command> movement_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::movement
