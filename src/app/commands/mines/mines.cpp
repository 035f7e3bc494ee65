#include "app/commands/mines/mines.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/commands/basic.hpp"
#include "app/commands/engine_state.hpp"
#include "common/record_reader.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/mines/bundle.hpp"
#include "rozuz_ovezoz/plugins/mines/journal.hpp"
#include "rozuz_ovezoz/plugins/mines/knowledge.hpp"
#include "rozuz_ovezoz/plugins/mines/pages.hpp"
#include "rozuz_ovezoz/plugins/mines/stats.hpp"
#include "rozuz_ovezoz/plugins/mines/tiles.hpp"
#include "rozuz_ovezoz/plugins/mines/walker/driver.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/stores/character_stores.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"

namespace keldmark_lib::commands::mines
{

namespace
{

using command::Answer;
using managed::ManagedState;
using nlohmann::ordered_json;
using rozuz_ovezoz::engine::ports::AppPorts;
namespace atlas = ruzad_ived::plugins::movement::mine::atlas;
namespace ev = ruzad_ived::plugins::movement::mine::driver::event;
namespace mine_tiles = rozuz_ovezoz::mine_tiles;
using ruzad_ived::plugins::movement::mine::driver::MineEvent;

constexpr std::string_view VIEW_SLOT = "mine_state";

ordered_json null_answer()
{
    return ordered_json(nullptr);
}

// A required integer from 0 to 255.
std::expected<std::uint8_t, std::string> u8_arg(
    const nlohmann::json& args,
    std::string_view command_name,
    std::string_view key)
{
    auto value = command::json_arg(args, command_name, key);
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    auto number = common::record_reader::read_integer<std::uint8_t>(**value);
    if (!number)
    {
        return std::unexpected(command::invalid_args(command_name, key, number.error().message));
    }
    return *number;
}

// ---- Requests to the mine driver ----------------------------------------------

// Refused while a sequence runs unpaused; then sent, unanswered.
Answer post_mine(ManagedState& state, std::string_view name, MineEvent message)
{
    auto engine = managed::engine(state, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    if (auto refusal = basic::refuse_while_sequence_runs(ports))
    {
        return std::unexpected(std::move(*refusal));
    }
    auto sent = rozuz_ovezoz::event_sender::try_send_event(ports.mine->events.sender, std::move(message));
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return null_answer();
}

Answer mine_walk_to(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "mine_walk_to";
    auto x = u8_arg(args, NAME, "x");
    if (!x)
    {
        return std::unexpected(std::move(x.error()));
    }
    auto y = u8_arg(args, NAME, "y");
    if (!y)
    {
        return std::unexpected(std::move(y.error()));
    }
    std::optional<std::uint8_t> level;
    if (command::optional_arg(args, "level") != nullptr)
    {
        auto read = u8_arg(args, NAME, "level");
        if (!read)
        {
            return std::unexpected(std::move(read.error()));
        }
        level = *read;
    }
    if (level)
    {
        return post_mine(state, NAME, ev::WalkToLevel{.x = *x, .y = *y, .level = *level});
    }
    return post_mine(state, NAME, ev::WalkTo{.x = *x, .y = *y});
}

Answer mine_start_walk(ManagedState& state, nlohmann::json)
{
    return post_mine(state, "mine_start_walk", ev::StartWalk{});
}

Answer mine_cancel_walk(ManagedState& state, nlohmann::json)
{
    return post_mine(state, "mine_cancel_walk", ev::CancelWalk{});
}

Answer mine_resume_walk(ManagedState& state, nlohmann::json)
{
    return post_mine(state, "mine_resume_walk", ev::ResumeWalk{});
}

Answer mine_elevator(ManagedState& state, nlohmann::json args)
{
    auto up = command::bool_arg(args, "mine_elevator", "up");
    if (!up)
    {
        return std::unexpected(std::move(up.error()));
    }
    return post_mine(state, "mine_elevator", ev::Elevator{.up = *up});
}

Answer mine_digg(ManagedState& state, nlohmann::json)
{
    return post_mine(state, "mine_digg", ev::Digg{});
}

// ---- What the driver last saw ----------------------------------------------

Answer get_mine_state(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "get_mine_state");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    const rozuz_ovezoz::plugins::movement_mine::MineStateView copy =
        *rozuz_ovezoz::util::read_named((*engine)->ports.mine->view, VIEW_SLOT);
    return rozuz_ovezoz::plugins::movement_mine::mine_state_json(copy);
}

Answer get_mine_page(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "get_mine_page");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    const auto page = rozuz_ovezoz::mine_pages::read_mine_page(*(*engine)->ports.mine);
    return page ? rozuz_ovezoz::mine_pages::mine_page_json(*page) : null_answer();
}

// ---- The built-in mines map: no engine needed ------------------------------

Answer get_mine_level(ManagedState&, nlohmann::json args)
{
    constexpr std::string_view NAME = "get_mine_level";
    auto mine_id = u8_arg(args, NAME, "mineId");
    if (!mine_id)
    {
        return std::unexpected(std::move(mine_id.error()));
    }
    auto level_number = u8_arg(args, NAME, "level");
    if (!level_number)
    {
        return std::unexpected(std::move(level_number.error()));
    }
    const atlas::MineLevel* level = atlas::find_mine_level(atlas::mine_atlas(), *mine_id, *level_number);
    if (level == nullptr)
    {
        return null_answer();
    }
    const auto up = atlas::lift_cell(*level, false);
    const auto down = atlas::lift_cell(*level, true);
    ordered_json cells = ordered_json::array();
    for (std::uint8_t y = 0; y < atlas::MINE_GRID; ++y)
    {
        for (std::uint8_t x = 0; x < atlas::MINE_GRID; ++x)
        {
            const atlas::MineCell& cell = level->cells[atlas::cell_index(x, y)];
            const atlas::Xy at{x, y};
            ordered_json lift = nullptr;
            if (up && *up == at)
            {
                lift = "up";
            }
            else if (down && *down == at)
            {
                lift = "down";
            }
            ordered_json out = ordered_json::object();
            out["img"] = cell.img;
            out["walkable"] = cell.walkable;
            out["elevator"] = cell.elevator;
            out["lift"] = std::move(lift);
            cells.push_back(std::move(out));
        }
    }
    ordered_json out = ordered_json::object();
    out["mine_id"] = *mine_id;
    out["level"] = *level_number;
    out["mine_name"] = level->mine_name;
    out["grid"] = atlas::MINE_GRID;
    out["cells"] = std::move(cells);
    return out;
}

Answer get_mine_catalog(ManagedState&, nlohmann::json)
{
    ordered_json out = ordered_json::array();
    for (const auto& entry : atlas::mine_catalog(atlas::mine_atlas()))
    {
        ordered_json row = ordered_json::object();
        row["mine_id"] = entry.mine_id;
        row["name"] = entry.mine_name;
        row["levels"] = entry.levels;
        out.push_back(std::move(row));
    }
    return out;
}

// ---- The mine tiles store ------------------------------------------------

// The four cell numbers, in the order they are read.
struct CellArgs
{
    std::uint8_t mine_id = 0;
    std::uint8_t level = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
};

std::expected<CellArgs, std::string> cell_args(const nlohmann::json& args, std::string_view name)
{
    CellArgs cell;
    for (auto [key, field] :
         {std::pair{"mineId", &cell.mine_id},
          std::pair{"level", &cell.level},
          std::pair{"x", &cell.x},
          std::pair{"y", &cell.y}})
    {
        auto value = u8_arg(args, name, key);
        if (!value)
        {
            return std::unexpected(std::move(value.error()));
        }
        *field = *value;
    }
    return cell;
}

// One cell's edit under the store's lock, then "mine:tile" with the cell
// afterwards (null once removed), still under the lock.
void edit_cell(
    AppPorts& ports,
    const CellArgs& cell,
    const std::function<std::optional<mine_tiles::MineTile>(mine_tiles::MineTiles&, const std::string&)>& change)
{
    const std::string key = atlas::mine_tile_key(cell.mine_id, cell.level, cell.x, cell.y);
    const auto path = tiles_path(ports);
    if (!path)
    {
        return;
    }
    std::optional<mine_tiles::MineTile> after;
    mine_tiles::edit_mine_tiles(
        *path,
        [&](mine_tiles::MineTiles& tiles) { after = change(tiles, key); },
        [&](const mine_tiles::MineTiles&) {
            ports.sink->emit(
                rozuz_ovezoz::plugins::movement_mine::MINE_TILE_EVENT,
                nlohmann::json{
                    {"key", key},
                    {"tile", after ? mine_tiles::tile_json(*after) : nlohmann::json(nullptr)}});
        });
}

Answer read_mine_tiles(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "read_mine_tiles");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return mine_tiles::tiles_json(mine_tiles::copy_mine_tiles(tiles_path((*engine)->ports)));
}

// "good", "neutral" or "bad", exactly so.
std::optional<mine_tiles::TileKind> tile_kind_of(const nlohmann::json& value)
{
    if (!value.is_string())
    {
        return std::nullopt;
    }
    for (const auto kind : {mine_tiles::TileKind::Good, mine_tiles::TileKind::Neutral, mine_tiles::TileKind::Bad})
    {
        if (value.get_ref<const std::string&>() == mine_tiles::tile_kind_name(kind))
        {
            return kind;
        }
    }
    return std::nullopt;
}

Answer set_mine_tile_kind(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "set_mine_tile_kind";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto cell = cell_args(args, NAME);
    if (!cell)
    {
        return std::unexpected(std::move(cell.error()));
    }
    std::optional<mine_tiles::TileKind> kind;
    if (const nlohmann::json* value = command::optional_arg(args, "kind"))
    {
        kind = tile_kind_of(*value);
        if (!kind)
        {
            return std::unexpected(command::invalid_args(
                NAME,
                "kind",
                "unknown variant " + value->dump() + ", expected one of `good`, `neutral`, `bad`"));
        }
    }
    const std::uint64_t now = rozuz_ovezoz::proxy_state::request_window::unix_now_ms();
    edit_cell((*engine)->ports, *cell, [&](mine_tiles::MineTiles& tiles, const std::string& key) {
        return mine_tiles::set_tile_kind(tiles, key, kind, now);
    });
    return null_answer();
}

Answer set_mine_tile_note(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "set_mine_tile_note";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto cell = cell_args(args, NAME);
    if (!cell)
    {
        return std::unexpected(std::move(cell.error()));
    }
    auto note = command::optional_text_arg(args, NAME, "note");
    if (!note)
    {
        return std::unexpected(std::move(note.error()));
    }
    std::optional<std::string> cleaned =
        *note ? rozuz_ovezoz::mine_knowledge::clean_mine_note(**note) : std::optional<std::string>();
    const std::uint64_t now = rozuz_ovezoz::proxy_state::request_window::unix_now_ms();
    edit_cell((*engine)->ports, *cell, [&](mine_tiles::MineTiles& tiles, const std::string& key) {
        return mine_tiles::set_tile_note(tiles, key, std::move(cleaned), now);
    });
    return null_answer();
}

// A change of the whole store, then "mine:tiles" with it.
Answer edit_store(ManagedState& state, std::string_view name, const std::function<void(mine_tiles::MineTiles&)>& change)
{
    auto engine = managed::engine(state, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    if (const auto path = tiles_path(ports))
    {
        mine_tiles::edit_mine_tiles(*path, change, [&ports](const mine_tiles::MineTiles& tiles) {
            emit_tiles(ports, mine_tiles::tiles_json(tiles));
        });
    }
    return null_answer();
}

Answer clear_mine_tile_marks(ManagedState& state, nlohmann::json)
{
    return edit_store(state, "clear_mine_tile_marks", mine_tiles::clear_tile_marks);
}

Answer forget_mine_tile_source(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "forget_mine_tile_source";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto source = command::text_arg(args, NAME, "sourceId");
    if (!source)
    {
        return std::unexpected(std::move(source.error()));
    }
    const std::string id = **source;
    return edit_store(state, NAME, [&id](mine_tiles::MineTiles& tiles) { mine_tiles::forget_tile_source(tiles, id); });
}

Answer reset_mine_tiles(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "reset_mine_tiles");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    const auto path = tiles_path(ports);
    if (!path)
    {
        emit_tiles(ports, mine_tiles::tiles_json({}));
        return null_answer();
    }
    auto reset =
        mine_tiles::reset_mine_tiles(*path, [&ports](const nlohmann::json& tiles) { emit_tiles(ports, tiles); });
    if (!reset)
    {
        return std::unexpected(std::move(reset.error()));
    }
    return null_answer();
}

Answer build_mine_tiles_bundle(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "build_mine_tiles_bundle";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto version = command::text_arg(args, NAME, "appVersion");
    if (!version)
    {
        return std::unexpected(std::move(version.error()));
    }
    auto& ports = (*engine)->ports;
    return ordered_json(rozuz_ovezoz::mine_bundle::build_mine_knowledge_bundle(
        tiles_path(ports),
        **version,
        rozuz_ovezoz::proxy_state::request_window::unix_now_ms(),
        {},
        [&ports](const nlohmann::json& tiles) { emit_tiles(ports, tiles); }));
}

Answer import_mine_tiles(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "import_mine_tiles";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto text = command::text_arg(args, NAME, "json");
    if (!text)
    {
        return std::unexpected(std::move(text.error()));
    }
    auto batch = rozuz_ovezoz::mine_knowledge::import_mine_knowledge(**text);
    if (!batch)
    {
        return std::unexpected(std::move(batch.error()));
    }
    auto& ports = (*engine)->ports;
    const auto report = mine_tiles::merge_mine_tiles(
        tiles_path(ports),
        std::move(*batch),
        std::nullopt,
        [&ports](const nlohmann::json& tiles) { emit_tiles(ports, tiles); });
    return ordered_json(mine_tiles::import_report_json(report));
}

// ---- The mine journal and statistics ---------------------------------------

Answer read_mine_journal(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "read_mine_journal";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto value = command::json_arg(args, NAME, "limit");
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    auto limit = common::record_reader::read_integer<std::uint64_t>(**value);
    if (!limit)
    {
        return std::unexpected(command::invalid_args(NAME, "limit", limit.error().message));
    }
    return rozuz_ovezoz::mine_journal::read_mine_journal((*engine)->ports.records, static_cast<std::size_t>(*limit));
}

Answer clear_mine_journal(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "clear_mine_journal");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto cleared = rozuz_ovezoz::mine_journal::clear_mine_journal(
        rozuz_ovezoz::mine_journal::mine_journal(),
        (*engine)->ports.records);
    if (!cleared)
    {
        return std::unexpected(std::move(cleared.error()));
    }
    return null_answer();
}

// The statistics record of the session's character.
std::expected<rozuz_ovezoz::mine_stats::MineRecord, std::string> mine_record(ManagedState& state, std::string_view name)
{
    auto engine = managed::engine(state, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return rozuz_ovezoz::mine_stats::snapshot_mine_stats((*engine)->ports.records);
}

Answer read_mine_stats(ManagedState& state, nlohmann::json)
{
    auto record = mine_record(state, "read_mine_stats");
    if (!record)
    {
        return std::unexpected(std::move(record.error()));
    }
    ordered_json out = ordered_json::object();
    const nlohmann::json totals = rozuz_ovezoz::mine_stats::mine_totals_payload(*record);
    if (totals.contains("started_ts_ms"))
    {
        out["started_ts_ms"] = totals["started_ts_ms"];
    }
    out["items"] = totals["items"];
    return out;
}

Answer read_mine_spent(ManagedState& state, nlohmann::json)
{
    auto record = mine_record(state, "read_mine_spent");
    if (!record)
    {
        return std::unexpected(std::move(record.error()));
    }
    ordered_json out = ordered_json::object();
    const nlohmann::json spent = rozuz_ovezoz::mine_stats::mine_spent_payload(*record);
    if (spent.contains("since_ts_ms"))
    {
        out["since_ts_ms"] = spent["since_ts_ms"];
    }
    for (const char* key : {"bliss", "pickaxes", "lights"})
    {
        out[key] = spent[key];
    }
    return out;
}

Answer reset_mine_stats(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "reset_mine_stats");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto cleared = rozuz_ovezoz::mine_stats::clear_mine_stats((*engine)->ports.records);
    if (!cleared)
    {
        return std::unexpected(std::move(cleared.error()));
    }
    return null_answer();
}

constexpr MineCommand COMMANDS[] = {
    {"mine_walk_to", mine_walk_to},
    {"mine_start_walk", mine_start_walk},
    {"mine_cancel_walk", mine_cancel_walk},
    {"mine_resume_walk", mine_resume_walk},
    {"mine_elevator", mine_elevator},
    {"mine_digg", mine_digg},
    {"get_mine_state", get_mine_state},
    {"get_mine_page", get_mine_page},
    {"get_mine_level", get_mine_level},
    {"get_mine_catalog", get_mine_catalog},
    {"read_mine_tiles", read_mine_tiles},
    {"set_mine_tile_kind", set_mine_tile_kind},
    {"set_mine_tile_note", set_mine_tile_note},
    {"clear_mine_tile_marks", clear_mine_tile_marks},
    {"forget_mine_tile_source", forget_mine_tile_source},
    {"reset_mine_tiles", reset_mine_tiles},
    {"build_mine_tiles_bundle", build_mine_tiles_bundle},
    {"import_mine_tiles", import_mine_tiles},
    {"read_mine_journal", read_mine_journal},
    {"clear_mine_journal", clear_mine_journal},
    {"read_mine_stats", read_mine_stats},
    {"read_mine_spent", read_mine_spent},
    {"reset_mine_stats", reset_mine_stats},
};

} // namespace

std::optional<std::filesystem::path> tiles_path(AppPorts& ports)
{
    const auto key = rozuz_ovezoz::character_stores::current_puid(*ports.proxy_state);
    if (!key || !ports.data_folder)
    {
        return std::nullopt;
    }
    return mine_tiles::mine_tiles_path(*ports.data_folder, key->text());
}

void emit_tiles(AppPorts& ports, const nlohmann::json& tiles)
{
    ports.sink->emit(mine_tiles::EVENT, tiles);
}

std::span<const MineCommand> mine_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::mines
