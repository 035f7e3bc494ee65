#include "app/commands/gathering.hpp"

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "app/commands/basic.hpp"
#include "app/commands/engine_state.hpp"
#include "common/record_reader.hpp"
#include "rozuz_ovezoz/plugins/gathering/map.hpp"
#include "rozuz_ovezoz/plugins/gathering/spent.hpp"
#include "rozuz_ovezoz/plugins/gathering/store.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "ruzad_ived/plugins/gathering/catalog.hpp"

namespace keldmark_lib::commands::gathering
{

namespace
{

using command::Answer;
using managed::ManagedState;
using nlohmann::json;
using nlohmann::ordered_json;
namespace gs = rozuz_ovezoz::plugins::gathering;
namespace state = ruzad_ived::plugins::gathering::state;
namespace ps = rozuz_ovezoz::settings::push_state;

constexpr std::string_view OVERLAY_ABSENT_TEXT = "функция недоступна в этой сборке";
// The game's picture code has five digits; a longer text is no code.
constexpr std::size_t CUT_CODE_MAX = 16;

std::expected<std::uint64_t, std::string> id_arg(const json& args, std::string_view name)
{
    auto value = command::json_arg(args, name, "id");
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    auto id = common::record_reader::read_integer<std::uint64_t>(**value);
    if (!id)
    {
        return std::unexpected(command::invalid_args(name, "id", id.error().message));
    }
    return *id;
}

std::expected<state::GatheringProfession, std::string> profession_arg(const json& args, std::string_view name)
{
    const auto value = args.find("profession");
    if (value == args.end())
    {
        return std::unexpected(command::invalid_args(name, "profession", "missing field `profession`"));
    }
    auto profession = state::read_profession(*value);
    if (!profession)
    {
        return std::unexpected(command::invalid_args(name, "profession", profession.error()));
    }
    return *profession;
}

Answer get_gathering_data(ManagedState& managed, json)
{
    auto engine = managed::engine(managed, "get_gathering_data");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    const state::GatheringData copy = *gs::read_gathering_data_state(*gs::gathering_store((*engine)->ports.gathering));
    return state::gathering_data_json<ordered_json>(state::convert_gathering_data(copy));
}

Answer get_gathering_tool(ManagedState& managed, json)
{
    auto engine = managed::engine(managed, "get_gathering_tool");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    ps::VisibleToolState tool;
    {
        auto latch = rozuz_ovezoz::util::lock_named((*engine)->ports.push_state->gather_tool, ps::GATHER_TOOL_SLOT);
        tool = ps::visible_tool_state(*latch);
    }
    ordered_json out = ordered_json::object();
    out["profession"] = tool.profession ? ordered_json(ps::profession_name(*tool.profession)) : ordered_json(nullptr);
    out["owed"] = tool.owed;
    out["missing"] = tool.missing;
    out["error"] = tool.error ? ordered_json(*tool.error) : ordered_json(nullptr);
    return out;
}

Answer get_gathering_catalog(ManagedState&, json)
{
    ordered_json rows = ordered_json::array();
    for (const auto& row : ruzad_ived::plugins::gathering::gathering_catalog())
    {
        rows.push_back(ruzad_ived::plugins::gathering::gathering_plant_json(row));
    }
    return rows;
}

// Reads the argument, changes the data under its lock, then saves `target`
// and announces the state; answers null.
template <class Read, class Change>
Answer change_gathering(
    ManagedState& managed,
    std::string_view name,
    const json& args,
    gs::PersistTarget target,
    Read read,
    Change change)
{
    auto argument = read(args, name);
    if (!argument)
    {
        return std::unexpected(std::move(argument.error()));
    }
    auto engine = managed::engine(managed, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    const auto store = gs::gathering_store(ports.gathering);
    change(*gs::write_gathering_data_state(*store), *argument);
    gs::persist_gathering_data(*store, target);
    gs::emit_gathering_snapshot(*store, *ports.sink);
    return json(nullptr);
}

void remove_timer(state::GatheringData& data, std::uint64_t id)
{
    std::erase_if(data.timers, [&](const state::ActiveTimer& timer) { return timer.id == id; });
}

// Timers, plants and looks of the profession go; a tile left with nothing goes too.
void forget_profession(state::GatheringData& data, state::GatheringProfession profession)
{
    std::erase_if(data.timers, [&](const state::ActiveTimer& t) { return t.profession == profession; });
    for (auto tile = data.memory.begin(); tile != data.memory.end();)
    {
        std::erase_if(tile->second.plants, [&](const auto& p) { return p.second.profession == profession; });
        tile->second.looked_by.erase(profession);
        tile =
            tile->second.plants.empty() && tile->second.looked_by.empty() ? data.memory.erase(tile) : std::next(tile);
    }
    state::prune_regrown_marks(data);
}

Answer remove_gathering_timer(ManagedState& managed, json args)
{
    return change_gathering(managed, "remove_gathering_timer", args, gs::PersistTarget::Session, id_arg, remove_timer);
}

Answer clear_gathering_state(ManagedState& managed, json args)
{
    return change_gathering(
        managed,
        "clear_gathering_state",
        args,
        gs::PersistTarget::Both,
        profession_arg,
        forget_profession);
}

Answer read_gathering_spent(ManagedState& managed, json)
{
    auto engine = managed::engine(managed, "read_gathering_spent");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    namespace spent = rozuz_ovezoz::gathering_spent;
    const auto ports = (*engine)->ports.records;
    return spent::gathering_spent_totals(rozuz_ovezoz::journal::read_stats(spent::gathering_spent(), ports));
}

Answer reset_gathering_spent(ManagedState& managed, json args)
{
    constexpr std::string_view NAME = "reset_gathering_spent";
    auto profession = profession_arg(args, NAME);
    if (!profession)
    {
        return std::unexpected(std::move(profession.error()));
    }
    auto engine = managed::engine(managed, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    namespace spent = rozuz_ovezoz::gathering_spent;
    const auto ports = (*engine)->ports.records;
    (void)rozuz_ovezoz::journal::update_stats(spent::gathering_spent(), ports, [&](spent::GatheringSpent& record) {
        return spent::reset_profession(record, *profession);
    });
    return json(nullptr);
}

// The look and the cut run in the command's own task; a running action
// sequence refuses both before anything is read.
template <class Run>
Answer map_command(ManagedState& managed, std::string_view name, Run run)
{
    auto engine = managed::engine(managed, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    if (auto refusal = basic::refuse_while_sequence_runs(ports))
    {
        return std::unexpected(std::move(*refusal));
    }
    auto answer = run(ports);
    if (!answer)
    {
        return std::unexpected(std::move(answer.error()));
    }
    return std::move(*answer);
}

Answer look_around(ManagedState& managed, json)
{
    return map_command(managed, "look_around", [](auto& ports) {
        return rozuz_ovezoz::gathering_map::look_around(ports.gathering_map);
    });
}

Answer cut_resource(ManagedState& managed, json args)
{
    constexpr std::string_view NAME = "cut_resource";
    auto res_id = command::json_arg(args, NAME, "resId");
    if (!res_id)
    {
        return std::unexpected(std::move(res_id.error()));
    }
    auto id = common::record_reader::read_integer<std::uint32_t>(**res_id);
    if (!id)
    {
        return std::unexpected(command::invalid_args(NAME, "resId", id.error().message));
    }
    auto code = command::text_arg(args, NAME, "code");
    if (!code)
    {
        return std::unexpected(std::move(code.error()));
    }
    if ((*code)->size() > CUT_CODE_MAX)
    {
        return std::unexpected(command::invalid_args(NAME, "code", "longer than 16 bytes"));
    }
    return map_command(managed, NAME, [&](auto& ports) {
        return rozuz_ovezoz::gathering_map::cut_resource(ports.gathering_map, *id, **code);
    });
}

// A list argument whose every element `read` takes.
template <class Read>
std::expected<void, std::string> list_arg(const json& args, std::string_view name, std::string_view key, Read read)
{
    auto value = command::json_arg(args, name, key);
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    if (!(*value)->is_array())
    {
        return std::unexpected(command::invalid_args(name, key, "expected a sequence"));
    }
    for (const json& element : **value)
    {
        if (!read(element))
        {
            return std::unexpected(command::invalid_args(name, key, "invalid element"));
        }
    }
    return {};
}

// The map overlay of plants is not part of this build: the arguments are
// read, then the answer is always the same refusal.
Answer get_gathering_overlay(ManagedState& managed, json args)
{
    constexpr std::string_view NAME = "get_gathering_overlay";
    if (auto profession = profession_arg(args, NAME); !profession)
    {
        return std::unexpected(std::move(profession.error()));
    }
    const auto number = [](const json& v) {
        return common::record_reader::read_integer<std::uint32_t>(v).has_value();
    };
    for (const std::string_view key : {"species", "critical"})
    {
        if (auto read = list_arg(args, NAME, key, number); !read)
        {
            return std::unexpected(std::move(read.error()));
        }
    }
    if (auto read = list_arg(args, NAME, "tiles", [](const json& v) { return v.is_string(); }); !read)
    {
        return std::unexpected(std::move(read.error()));
    }
    if (auto engine = managed::engine(managed, NAME); !engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return std::unexpected(std::string(OVERLAY_ABSENT_TEXT));
}

const GatheringCommand COMMANDS[] = {
    {"get_gathering_overlay", get_gathering_overlay},
    {"look_around", look_around},
    {"cut_resource", cut_resource},
    {"get_gathering_data", get_gathering_data},
    {"get_gathering_tool", get_gathering_tool},
    {"get_gathering_catalog", get_gathering_catalog},
    {"remove_gathering_timer", remove_gathering_timer},
    {"clear_gathering_state", clear_gathering_state},
    {"read_gathering_spent", read_gathering_spent},
    {"reset_gathering_spent", reset_gathering_spent},
};

} // namespace

std::span<const GatheringCommand> gathering_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::gathering
