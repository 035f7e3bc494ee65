#include "app/commands/mines/mines.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/mines/bundle.hpp"
#include "rozuz_ovezoz/plugins/mines/journal.hpp"
#include "rozuz_ovezoz/plugins/mines/pages.hpp"
#include "rozuz_ovezoz/plugins/mines/records/knowledge.hpp"
#include "rozuz_ovezoz/plugins/mines/records/record.hpp"
#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"
#include "rozuz_ovezoz/plugins/mines/stats.hpp"
#include "rozuz_ovezoz/plugins/mines/walker/driver.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/session/character_stores.hpp"
#include "rozuz_ovezoz/tasks/state_answers.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"

namespace keldmark_lib::commands::mines
{

namespace
{

using command::Answer;
using nlohmann::ordered_json;
using rozuz_ovezoz::engine::AppPorts;
namespace atlas = ruzad_ived::plugins::mines::atlas;
namespace ev = ruzad_ived::plugins::mines::driver::event;
namespace mine_tiles = rozuz_ovezoz::plugins::mines::tiles;
using ruzad_ived::plugins::mines::driver::MineEvent;

constexpr std::string_view VIEW_SLOT = "mine_state";
// A request the walker takes at once; a page it is reading comes first.
constexpr std::chrono::seconds STATE_ANSWER_WAIT{10};

ordered_json null_answer()
{
    return ordered_json(nullptr);
}

using declared::Arg;
using declared::Call;
using declared::Needs;
using declared::Type;

constexpr Arg byte_arg(std::string_view key, bool required = true)
{
    return Arg{.key = key, .type = Type::Integer, .required = required, .min = 0, .max = 255};
}

std::uint8_t byte_of(const Call& call, std::string_view key)
{
    return static_cast<std::uint8_t>(call.integer(key));
}

// ---- Requests to the mine driver ----------------------------------------------

// Sent unanswered; the declaration refused it while a sequence runs.
Answer post_mine(const Call& call, MineEvent message)
{
    auto sent =
        rozuz_ovezoz::events::event_sender::try_send_event(call.engine->ports.mine->events.sender, std::move(message));
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return null_answer();
}

// A walk request that answers the walker's state once the driver has taken
// it, as `get_mine_state` reads it, so the mine's route card shows what the
// request made of the walk at once; null when no driver answers in time.
Answer post_mine_and_answer_state(const Call& call, MineEvent message)
{
    auto& mine = *call.engine->ports.mine;
    if (auto sent = post_mine(call, std::move(message)); !sent)
    {
        return sent;
    }
    const auto view = rozuz_ovezoz::tasks::state_answers::ask_state(
        mine.answers,
        mine.events.sender,
        [](std::uint64_t ticket) { return ev::StateAsked{.ticket = ticket}; },
        STATE_ANSWER_WAIT,
        call.engine->ports.stop);
    return view ? Answer(rozuz_ovezoz::plugins::mines::walker::driver::mine_state_json(*view)) : null_answer();
}

Answer mine_walk_to(const Call& call)
{
    const auto x = byte_of(call, "x");
    const auto y = byte_of(call, "y");
    if (call.value("level") != nullptr)
    {
        return post_mine_and_answer_state(call, ev::WalkToLevel{.x = x, .y = y, .level = byte_of(call, "level")});
    }
    return post_mine_and_answer_state(call, ev::WalkTo{.x = x, .y = y});
}

Answer mine_start_walk(const Call& call)
{
    return post_mine_and_answer_state(call, ev::StartWalk{});
}

Answer mine_cancel_walk(const Call& call)
{
    return post_mine_and_answer_state(call, ev::CancelWalk{});
}

Answer mine_resume_walk(const Call& call)
{
    return post_mine_and_answer_state(call, ev::ResumeWalk{});
}

Answer mine_elevator(const Call& call)
{
    return post_mine(call, ev::Elevator{.up = call.flag("up")});
}

Answer mine_digg(const Call& call)
{
    return post_mine(call, ev::Digg{});
}

// ---- What the driver last saw ----------------------------------------------

Answer get_mine_state(const Call& call)
{
    const rozuz_ovezoz::plugins::mines::view::MineStateView copy =
        *rozuz_ovezoz::locks::read_named(call.engine->ports.mine->view, VIEW_SLOT);
    return rozuz_ovezoz::plugins::mines::walker::driver::mine_state_json(copy);
}

Answer get_mine_page(const Call& call)
{
    const auto page = rozuz_ovezoz::plugins::mines::pages::read_mine_page(*call.engine->ports.mine);
    return page ? rozuz_ovezoz::plugins::mines::pages::mine_page_json(*page) : null_answer();
}

// ---- The built-in mines map: no engine needed ------------------------------

Answer get_mine_level(const Call& call)
{
    const auto mine_id = byte_of(call, "mineId");
    const auto level_number = byte_of(call, "level");
    const atlas::MineLevel* level = atlas::find_mine_level(atlas::mine_atlas(), mine_id, level_number);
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
    out["mine_id"] = mine_id;
    out["level"] = level_number;
    out["mine_name"] = level->mine_name;
    out["grid"] = atlas::MINE_GRID;
    out["cells"] = std::move(cells);
    return out;
}

Answer get_mine_catalog(const Call&)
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

// One cell's edit under the store's lock, then "mine:tile" with the cell
// afterwards (null once removed), still under the lock.
void edit_cell(
    const Call& call,
    const std::function<std::optional<mine_tiles::MineTile>(mine_tiles::MineTiles&, const std::string&)>& change)
{
    auto& ports = call.engine->ports;
    const std::string key =
        atlas::mine_tile_key(byte_of(call, "mineId"), byte_of(call, "level"), byte_of(call, "x"), byte_of(call, "y"));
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
                rozuz_ovezoz::plugins::mines::walker::driver::MINE_TILE_EVENT,
                nlohmann::json{
                    {"key", key},
                    {"tile", after ? mine_tiles::tile_json(*after) : nlohmann::json(nullptr)}});
        });
}

Answer read_mine_tiles(const Call& call)
{
    return mine_tiles::tiles_ordered_json(mine_tiles::copy_mine_tiles(tiles_path(call.engine->ports)));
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

std::string tile_kind_refusal(const nlohmann::json& value)
{
    return tile_kind_of(value) ? std::string()
                               : "unknown variant " + value.dump() + ", expected one of `good`, `neutral`, `bad`";
}

Answer set_mine_tile_kind(const Call& call)
{
    const auto* given = call.value("kind");
    const std::optional<mine_tiles::TileKind> kind = given != nullptr ? tile_kind_of(*given) : std::nullopt;
    const std::uint64_t now = rozuz_ovezoz::proxy_state::request_window::unix_now_ms();
    edit_cell(call, [&](mine_tiles::MineTiles& tiles, const std::string& key) {
        return mine_tiles::set_tile_kind(tiles, key, kind, now);
    });
    return null_answer();
}

Answer set_mine_tile_note(const Call& call)
{
    const auto note = call.optional_text("note");
    std::optional<std::string> cleaned =
        note ? rozuz_ovezoz::plugins::mines::knowledge::clean_mine_note(*note) : std::optional<std::string>();
    const std::uint64_t now = rozuz_ovezoz::proxy_state::request_window::unix_now_ms();
    edit_cell(call, [&](mine_tiles::MineTiles& tiles, const std::string& key) {
        return mine_tiles::set_tile_note(tiles, key, std::move(cleaned), now);
    });
    return null_answer();
}

// A change of the whole store, then "mine:tiles" with it.
Answer edit_store(const Call& call, const std::function<void(mine_tiles::MineTiles&)>& change)
{
    auto& ports = call.engine->ports;
    if (const auto path = tiles_path(ports))
    {
        mine_tiles::edit_mine_tiles(*path, change, [&ports](const mine_tiles::MineTiles& tiles) {
            emit_tiles(ports, mine_tiles::tiles_json(tiles));
        });
    }
    return null_answer();
}

Answer clear_mine_tile_marks(const Call& call)
{
    return edit_store(call, mine_tiles::clear_tile_marks);
}

Answer forget_mine_tile_source(const Call& call)
{
    const std::string& id = call.text("sourceId");
    return edit_store(call, [&id](mine_tiles::MineTiles& tiles) { mine_tiles::forget_tile_source(tiles, id); });
}

Answer reset_mine_tiles(const Call& call)
{
    auto& ports = call.engine->ports;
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

Answer build_mine_tiles_bundle(const Call& call)
{
    auto& ports = call.engine->ports;
    return ordered_json(rozuz_ovezoz::plugins::mines::bundle::build_mine_knowledge_bundle(
        tiles_path(ports),
        call.text("appVersion"),
        rozuz_ovezoz::proxy_state::request_window::unix_now_ms(),
        {},
        [&ports](const nlohmann::json& tiles) { emit_tiles(ports, tiles); }));
}

Answer import_mine_tiles(const Call& call)
{
    auto batch = rozuz_ovezoz::plugins::mines::knowledge::import_mine_knowledge(call.text("json"));
    if (!batch)
    {
        return std::unexpected(std::move(batch.error()));
    }
    auto& ports = call.engine->ports;
    const auto report = mine_tiles::merge_mine_tiles(
        tiles_path(ports),
        std::move(*batch),
        std::nullopt,
        [&ports](const nlohmann::json& tiles) { emit_tiles(ports, tiles); });
    return ordered_json(mine_tiles::import_report_json(report));
}

// ---- The mine journal and statistics ---------------------------------------

Answer read_mine_journal(const Call& call)
{
    return rozuz_ovezoz::plugins::mines::journal::read_mine_journal(
        call.engine->ports.records,
        static_cast<std::size_t>(call.whole("limit")));
}

// The journal's and the statistics' clearings answer null, or the error.
Answer cleared(std::expected<void, std::string> done)
{
    if (!done)
    {
        return std::unexpected(std::move(done.error()));
    }
    return null_answer();
}

Answer clear_mine_journal(const Call& call)
{
    return cleared(rozuz_ovezoz::plugins::mines::journal::clear_mine_journal(
        rozuz_ovezoz::plugins::mines::journal::mine_journal(),
        call.engine->ports.records));
}

Answer read_mine_stats(const Call& call)
{
    const auto record = rozuz_ovezoz::plugins::mines::stats::snapshot_mine_stats(call.engine->ports.records);
    ordered_json out = ordered_json::object();
    const nlohmann::json totals = rozuz_ovezoz::plugins::mines::stats::mine_totals_payload(record);
    if (totals.contains("started_ts_ms"))
    {
        out["started_ts_ms"] = totals["started_ts_ms"];
    }
    out["items"] = totals["items"];
    return out;
}

Answer read_mine_spent(const Call& call)
{
    const auto record = rozuz_ovezoz::plugins::mines::stats::snapshot_mine_stats(call.engine->ports.records);
    ordered_json out = ordered_json::object();
    const nlohmann::json spent = rozuz_ovezoz::plugins::mines::stats::mine_spent_payload(record);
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

Answer reset_mine_stats(const Call& call)
{
    return cleared(rozuz_ovezoz::plugins::mines::stats::clear_mine_stats(call.engine->ports.records));
}

constexpr Arg WALK_ARGS[] = {byte_arg("x"), byte_arg("y"), byte_arg("level", false)};
constexpr Arg ELEVATOR_ARGS[] = {{.key = "up", .type = Type::Bool}};
constexpr Arg LEVEL_ARGS[] = {byte_arg("mineId"), byte_arg("level")};
constexpr Arg KIND_ARGS[] = {
    byte_arg("mineId"),
    byte_arg("level"),
    byte_arg("x"),
    byte_arg("y"),
    {.key = "kind", .type = Type::Any, .required = false, .check = tile_kind_refusal},
};
constexpr Arg NOTE_ARGS[] = {
    byte_arg("mineId"),
    byte_arg("level"),
    byte_arg("x"),
    byte_arg("y"),
    {.key = "note", .type = Type::Text, .required = false},
};
constexpr Arg SOURCE_ARGS[] = {{.key = "sourceId", .type = Type::Text}};
constexpr Arg BUNDLE_ARGS[] = {{.key = "appVersion", .type = Type::Text}};
constexpr Arg IMPORT_ARGS[] = {{.key = "json", .type = Type::Text}};
constexpr Arg JOURNAL_ARGS[] = {{.key = "limit", .type = Type::Whole}};

constexpr declared::Command COMMANDS[] = {
    {"mine_walk_to", Needs::ManualAction, WALK_ARGS, mine_walk_to},
    {"mine_start_walk", Needs::ManualAction, {}, mine_start_walk},
    {"mine_cancel_walk", Needs::ManualAction, {}, mine_cancel_walk},
    {"mine_resume_walk", Needs::ManualAction, {}, mine_resume_walk},
    {"mine_elevator", Needs::ManualAction, ELEVATOR_ARGS, mine_elevator},
    {"mine_digg", Needs::ManualAction, {}, mine_digg},
    {"get_mine_state", Needs::Engine, {}, get_mine_state},
    {"get_mine_page", Needs::Engine, {}, get_mine_page},
    {"get_mine_level", Needs::Nothing, LEVEL_ARGS, get_mine_level},
    {"get_mine_catalog", Needs::Nothing, {}, get_mine_catalog},
    {"read_mine_tiles", Needs::Engine, {}, read_mine_tiles},
    {"set_mine_tile_kind", Needs::Engine, KIND_ARGS, set_mine_tile_kind},
    {"set_mine_tile_note", Needs::Engine, NOTE_ARGS, set_mine_tile_note},
    {"clear_mine_tile_marks", Needs::Engine, {}, clear_mine_tile_marks},
    {"forget_mine_tile_source", Needs::Engine, SOURCE_ARGS, forget_mine_tile_source},
    {"reset_mine_tiles", Needs::Engine, {}, reset_mine_tiles},
    {"build_mine_tiles_bundle", Needs::Engine, BUNDLE_ARGS, build_mine_tiles_bundle},
    {"import_mine_tiles", Needs::Engine, IMPORT_ARGS, import_mine_tiles},
    {"read_mine_journal", Needs::Engine, JOURNAL_ARGS, read_mine_journal},
    {"clear_mine_journal", Needs::Engine, {}, clear_mine_journal},
    {"read_mine_stats", Needs::Engine, {}, read_mine_stats},
    {"read_mine_spent", Needs::Engine, {}, read_mine_spent},
    {"reset_mine_stats", Needs::Engine, {}, reset_mine_stats},
};

} // namespace

std::optional<std::filesystem::path> tiles_path(AppPorts& ports)
{
    const auto key = rozuz_ovezoz::session::character_stores::current_puid(*ports.proxy_state);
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

std::span<const declared::Command> mine_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::mines
