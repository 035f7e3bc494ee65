#include "app/commands/movement.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/commands/basic.hpp"
#include "app/commands/engine_state.hpp"
#include "common/record_reader.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/movement/island/channel.hpp"
#include "rozuz_ovezoz/plugins/movement/locate.hpp"
#include "rozuz_ovezoz/plugins/movement/map_store.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/plugins/player_info/card.hpp"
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
using managed::ManagedState;
using rozuz_ovezoz::engine::ports::AppPorts;
namespace aq = rozuz_ovezoz::action_queue;
namespace map_store = rozuz_ovezoz::plugins::movement::map_store;
namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace mv = ruzad_ived::plugins::movement;
namespace util = rozuz_ovezoz::util;

constexpr std::string_view STATE_SLOT = "ruzad_ived::plugins::movement::driver::state::MovementState";
constexpr std::string_view MAP_PAGE_SLOT = "MovementMapPageState";
constexpr std::string_view ALLOWANCE_LABEL = "island-allowance";
constexpr std::string_view TELEPORT_LABEL = "teleport-scroll";
// The map page answer's keys, in the order the front end's records list them.
constexpr std::string_view MAP_PAGE_KEYS[] = {
    "current_pos",
    "outbound_timeout_sec",
    "outbound_gti",
    "adjacents",
    "mapbt",
    "message",
    "hpmp",
    "fin_timeout",
    "time_of_day",
};

nlohmann::ordered_json null_answer()
{
    return nlohmann::ordered_json(nullptr);
}

// A request to the driver, refused first while a sequence runs when `guarded`.
Answer send_movement(const managed::EngineState& engine, bool guarded, ms::MovementEvent message)
{
    if (guarded)
    {
        if (auto refusal = basic::refuse_while_sequence_runs(engine.ports))
        {
            return std::unexpected(std::move(*refusal));
        }
    }
    auto sent = rozuz_ovezoz::event_sender::try_send_event(engine.ports.movement->events.sender, std::move(message));
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return null_answer();
}

// A request without arguments.
Answer post_plain(ManagedState& state, std::string_view name, bool guarded, ms::MovementEvent message)
{
    auto engine = managed::engine(state, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return send_movement(**engine, guarded, std::move(message));
}

Answer walk_to(ManagedState& state, nlohmann::json args)
{
    auto tile = command::text_arg(args, "walk_to", "tileId");
    if (!tile)
    {
        return std::unexpected(std::move(tile.error()));
    }
    auto engine = managed::engine(state, "walk_to");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return send_movement(**engine, true, ms::event::WalkTo{.tile = **tile, .origin = ms::WalkOrigin::Player});
}

Answer walk_to_building(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "walk_to_building";
    auto town = command::text_arg(args, NAME, "town");
    if (!town)
    {
        return std::unexpected(std::move(town.error()));
    }
    auto enter_value = command::json_arg(args, NAME, "enter");
    if (!enter_value)
    {
        return std::unexpected(std::move(enter_value.error()));
    }
    auto enter = mv::records::read_building_enter(**enter_value);
    if (!enter)
    {
        return std::unexpected(command::invalid_args(NAME, "enter", enter.error().message));
    }
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return send_movement(
        **engine,
        true,
        ms::event::WalkToBuilding{.town = **town, .enter = std::move(*enter), .origin = ms::WalkOrigin::Player});
}

Answer exit_town(ManagedState& state, nlohmann::json)
{
    return post_plain(state, "exit_town", true, ms::event::ExitTown{.origin = ms::WalkOrigin::Player});
}

Answer start_walk(ManagedState& state, nlohmann::json)
{
    return post_plain(state, "start_walk", true, ms::event::StartWalk{});
}

Answer cancel_walk(ManagedState& state, nlohmann::json)
{
    return post_plain(state, "cancel_walk", true, ms::event::Cancel{});
}

Answer resume_walk(ManagedState& state, nlohmann::json)
{
    return post_plain(state, "resume_walk", false, ms::event::Resume{});
}

Answer drink_now(ManagedState& state, nlohmann::json)
{
    return post_plain(state, "drink_now", true, ms::event::DrinkNow{});
}

Answer dig_now(ManagedState& state, nlohmann::json)
{
    return post_plain(state, "dig_now", true, ms::event::DigNow{});
}

Answer reveal_now(ManagedState& state, nlohmann::json)
{
    return post_plain(state, "reveal_now", true, ms::event::RevealNow{});
}

Answer set_arrival_bliss(ManagedState& state, nlohmann::json args)
{
    auto engine = managed::engine(state, "set_arrival_bliss");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto on = command::bool_arg(args, "set_arrival_bliss", "on");
    if (!on)
    {
        return std::unexpected(std::move(on.error()));
    }
    return send_movement(**engine, false, ms::event::SetArrivalBliss{.enabled = *on});
}

Answer reload_map_xml(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "reload_map_xml";
    auto path = command::optional_text_arg(args, NAME, "path");
    if (!path)
    {
        return std::unexpected(std::move(path.error()));
    }
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    const std::optional<std::string_view> wanted =
        *path ? std::optional<std::string_view>(**path) : std::optional<std::string_view>();
    auto loaded = map_store::load_movement_map(ports.movement->map, wanted);
    if (!loaded)
    {
        return std::unexpected(std::move(loaded.error()));
    }
    ports.sink->emit(MAP_CHANGED_EVENT, nullptr);
    return null_answer();
}

// ---- Readers ---------------------------------------------------------------

// The engine's ports for a reader.
std::expected<AppPorts*, std::string> reader_ports(ManagedState& state, std::string_view name)
{
    auto engine = managed::engine(state, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return &(*engine)->ports;
}

Answer get_movement_state(ManagedState& state, nlohmann::json)
{
    auto ports = reader_ports(state, "get_movement_state");
    if (!ports)
    {
        return std::unexpected(std::move(ports.error()));
    }
    const ms::MovementState copy = *util::read_named((*ports)->movement->state, STATE_SLOT);
    return ms::serialize_movement_state(copy);
}

Answer get_arrival_bliss(ManagedState& state, nlohmann::json)
{
    auto ports = reader_ports(state, "get_arrival_bliss");
    if (!ports)
    {
        return std::unexpected(std::move(ports.error()));
    }
    const std::optional<bool> value =
        *util::read_named((*ports)->movement->arrival_bliss, rozuz_ovezoz::engine::records::ARRIVAL_BLISS_SLOT);
    return value ? nlohmann::ordered_json(*value) : null_answer();
}

Answer get_island_status(ManagedState& state, nlohmann::json)
{
    auto ports = reader_ports(state, "get_island_status");
    if (!ports)
    {
        return std::unexpected(std::move(ports.error()));
    }
    namespace channel = rozuz_ovezoz::plugins::movement_island::channel;
    const auto status = *util::lock_named((*ports)->movement->island_status, channel::ISLAND_STATUS_SLOT);
    return status ? channel::island_status_json(*status) : null_answer();
}

Answer get_map_page(ManagedState& state, nlohmann::json)
{
    auto ports = reader_ports(state, "get_map_page");
    if (!ports)
    {
        return std::unexpected(std::move(ports.error()));
    }
    const auto page = *util::read_named((*ports)->movement->map_page, MAP_PAGE_SLOT);
    if (!page)
    {
        return null_answer();
    }
    const nlohmann::json fields = rozuz_ovezoz::movement_pages::map_page_json(*page);
    nlohmann::ordered_json out;
    for (const auto key : MAP_PAGE_KEYS)
    {
        out[std::string(key)] = fields.at(std::string(key));
    }
    return out;
}

Answer get_player_tile(ManagedState& state, nlohmann::json)
{
    auto ports = reader_ports(state, "get_player_tile");
    if (!ports)
    {
        return std::unexpected(std::move(ports.error()));
    }
    const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*(*ports)->proxy_state);
    if (!player.tile_known)
    {
        return null_answer();
    }
    nlohmann::ordered_json out;
    out["x"] = player.x;
    out["y"] = player.y;
    return out;
}

Answer get_world_tile(ManagedState& state, nlohmann::json)
{
    auto ports = reader_ports(state, "get_world_tile");
    if (!ports)
    {
        return std::unexpected(std::move(ports.error()));
    }
    const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*(*ports)->proxy_state);
    const auto label = rozuz_ovezoz::player_state::tile_label(player);
    return label ? nlohmann::ordered_json(*label) : null_answer();
}

Answer get_city_location(ManagedState& state, nlohmann::json)
{
    auto ports = reader_ports(state, "get_city_location");
    if (!ports)
    {
        return std::unexpected(std::move(ports.error()));
    }
    const auto location = map_store::current_city_location((*ports)->movement->city_location);
    if (!location)
    {
        return null_answer();
    }
    nlohmann::ordered_json out;
    out["town"] = location->town;
    out["quarter"] = location->quarter;
    return out;
}

Answer get_tile_index(ManagedState& state, nlohmann::json)
{
    auto ports = reader_ports(state, "get_tile_index");
    if (!ports)
    {
        return std::unexpected(std::move(ports.error()));
    }
    const auto graph = map_store::movement_map_snapshot((*ports)->movement->map);
    return mv::records::tile_index_json(graph ? *graph : mv::map::graph::TileGraph{});
}

Answer get_nav_model(ManagedState& state, nlohmann::json)
{
    auto ports = reader_ports(state, "get_nav_model");
    if (!ports)
    {
        return std::unexpected(std::move(ports.error()));
    }
    auto model = [&] {
        const auto graph = map_store::movement_map_snapshot((*ports)->movement->map);
        return mv::nav::build_nav_model(graph ? *graph : mv::map::graph::TileGraph{});
    }();
    return mv::nav::nav_model_json(model);
}

// The built-in catalog alone: no engine needed.
Answer get_town_buildings(ManagedState&, nlohmann::json)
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

Answer get_island_allowance(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "get_island_allowance";
    auto target = command::text_arg(args, NAME, "target");
    if (!target)
    {
        return std::unexpected(std::move(target.error()));
    }
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    const auto* spot = mv::islands::island_by_tile(**target);
    if (spot == nullptr)
    {
        return std::unexpected("unknown island spot: " + **target);
    }
    auto got =
        queued::queue_and_wait<aq::IslandAllowanceOutcome>(ports, dropped_label(ALLOWANCE_LABEL), [](auto reply) {
            return aq::IslandAllowance{.reply = std::move(reply)};
        });
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    if (std::holds_alternative<aq::NoMapContext>(*got))
    {
        return std::unexpected(std::string(NO_MAP_CONTEXT_TEXT));
    }
    if (const auto* failed = std::get_if<aq::AllowanceFailed>(&*got))
    {
        return std::unexpected(failed->text);
    }
    // An island may be listed more than once; a zero there says nothing yet.
    for (const auto& entry : std::get<aq::Allowances>(*got).entries)
    {
        if (entry.island == spot->island && entry.seconds != 0)
        {
            return nlohmann::ordered_json(entry.seconds);
        }
    }
    return null_answer();
}

Answer teleport_scroll(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "teleport_scroll";
    auto value = command::json_arg(args, NAME, "wtelid");
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    auto wtelid = common::record_reader::read_integer<std::uint8_t>(**value);
    if (!wtelid)
    {
        return std::unexpected(command::invalid_args(NAME, "wtelid", wtelid.error().message));
    }
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    if (auto refusal = basic::refuse_while_sequence_runs(ports))
    {
        return std::unexpected(std::move(*refusal));
    }
    if (*wtelid == 0 || *wtelid > TELEPORT_POINT_COUNT)
    {
        return std::unexpected("неизвестный пункт телепорта: " + std::to_string(*wtelid));
    }
    auto got = queued::queue_and_wait<aq::ScrollOutcome>(ports, dropped_label(TELEPORT_LABEL), [&](auto reply) {
        return aq::UseTeleportScroll{.reply = std::move(reply), .wtelid = *wtelid};
    });
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    if (std::holds_alternative<aq::ScrollNotCarried>(*got))
    {
        return std::unexpected(std::string(NO_TELEPORT_SCROLL_TEXT));
    }
    if (const auto* failed = std::get_if<aq::ScrollFailed>(&*got))
    {
        return std::unexpected(failed->text);
    }
    return null_answer();
}

Answer locate_player(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "locate_player";
    auto nick = command::text_arg(args, NAME, "nick");
    if (!nick)
    {
        return std::unexpected(std::move(nick.error()));
    }
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    namespace card = rozuz_ovezoz::plugins::player_info::card;
    const card::CardPorts card_ports = ports.player_card();
    namespace locate = rozuz_ovezoz::plugins::movement::locate;
    auto found = locate::locate_player(
        locate::LocatePorts{
            .fetch_card =
                [&card_ports](std::string_view asked) {
                    return card::fetch_player_card(card_ports, asked, std::nullopt);
                },
            .map = [&ports] { return map_store::movement_map_snapshot(ports.movement->map); },
            .sink = ports.sink,
        },
        **nick);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    return locate::locate_result_json(*found);
}

constexpr MovementCommand COMMANDS[] = {
    {"walk_to", walk_to},
    {"walk_to_building", walk_to_building},
    {"exit_town", exit_town},
    {"start_walk", start_walk},
    {"cancel_walk", cancel_walk},
    {"resume_walk", resume_walk},
    {"drink_now", drink_now},
    {"dig_now", dig_now},
    {"reveal_now", reveal_now},
    {"set_arrival_bliss", set_arrival_bliss},
    {"reload_map_xml", reload_map_xml},
    {"get_arrival_bliss", get_arrival_bliss},
    {"get_movement_state", get_movement_state},
    {"get_island_status", get_island_status},
    {"get_map_page", get_map_page},
    {"get_player_tile", get_player_tile},
    {"get_world_tile", get_world_tile},
    {"get_city_location", get_city_location},
    {"get_tile_index", get_tile_index},
    {"get_nav_model", get_nav_model},
    {"get_town_buildings", get_town_buildings},
    {"get_island_allowance", get_island_allowance},
    {"teleport_scroll", teleport_scroll},
    {"locate_player", locate_player},
};

} // namespace

std::span<const MovementCommand> movement_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::movement
