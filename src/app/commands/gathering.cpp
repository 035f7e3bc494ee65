/*
 * Serves the gathering commands from three sources: the shared gathering store, the tool latch and
 * the character's spent record. Changes to the store go through change_gathering, which edits,
 * saves and announces in that order. The look and the cut go through map_command, which first
 * refuses while an action sequence runs. Argument checks return an empty string for a value they
 * take, and some handlers rely on them by converting the value again without testing it.
 */
#include "app/commands/gathering.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "app/commands/basic.hpp"
#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "common/record_reader.hpp"
#include "rozuz_ovezoz/plugins/gathering/map.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/push_state.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/spent.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/store.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "ruzad_ived/plugins/gathering/catalog.hpp"

namespace keldmark_lib::commands::gathering
{

namespace
{

using command::Answer;
using nlohmann::json;
using nlohmann::ordered_json;
namespace gs = rozuz_ovezoz::plugins::gathering;
namespace state = ruzad_ived::plugins::gathering::state;
namespace ps = rozuz_ovezoz::plugins::gathering::push_state;

constexpr std::string_view OVERLAY_ABSENT_TEXT = "функция недоступна в этой сборке";
// The game's picture code has five digits; a longer text is no code.
constexpr std::size_t CUT_CODE_MAX = 16;

// Runs the parser only for its verdict: an empty string accepts the value, and a failed parse
// passes on the parser's own error text. profession_of relies on this having run.
std::string profession_refusal(const json& value)
{
    auto profession = state::read_profession(value);
    return profession ? std::string() : std::move(profession.error());
}

// Read again once the declaration took it, so it holds.
state::GatheringProfession profession_of(const declared::Call& call)
{
    return *state::read_profession(*call.args.find("profession"));
}

Answer get_gathering_data(const declared::Call& call)
{
    // A full copy is taken, so the conversion and the JSON are made from a fixed picture after the
    // read access, a temporary of this statement, has ended.
    const state::GatheringData copy =
        *gs::read_gathering_data_state(*gs::gathering_store(call.engine->ports.gathering));
    return state::gathering_data_json<ordered_json>(state::convert_gathering_data(copy));
}

Answer get_gathering_tool(const declared::Call& call)
{
    // The latch is held only for the inner block. The visible state is copied out there, and the
    // JSON is built after the lock is released.
    ps::VisibleToolState tool;
    {
        auto latch =
            rozuz_ovezoz::locks::lock_named(call.engine->ports.gathering_push_state->gather_tool, ps::GATHER_TOOL_SLOT);
        tool = ps::visible_tool_state(*latch);
    }
    ordered_json out = ordered_json::object();
    out["profession"] = tool.profession ? ordered_json(ps::profession_name(*tool.profession)) : ordered_json(nullptr);
    out["owed"] = tool.owed;
    out["missing"] = tool.missing;
    out["error"] = tool.error ? ordered_json(*tool.error) : ordered_json(nullptr);
    return out;
}

Answer get_gathering_catalog(const declared::Call&)
{
    // Starting from an explicit array makes an empty catalog answer [] and not null.
    ordered_json rows = ordered_json::array();
    for (const auto& row : ruzad_ived::plugins::gathering::gathering_catalog())
    {
        rows.push_back(ruzad_ived::plugins::gathering::gathering_plant_json(row));
    }
    return rows;
}

// Changes the data under its lock, then saves `target` and announces the
// state; answers null.
template <class Change>
Answer change_gathering(const declared::Call& call, gs::PersistTarget target, Change change)
{
    auto& ports = call.engine->ports;
    const auto store = gs::gathering_store(ports.gathering);
    // The write access is a temporary that ends with this statement. It has to be gone before the
    // next two calls get the same store, and they run after it so that both the saved and the
    // announced data hold the change.
    change(*gs::write_gathering_data_state(*store));
    gs::persist_gathering_data(*store, target);
    gs::emit_gathering_snapshot(*store, *ports.sink);
    return json(nullptr);
}

void remove_timer(state::GatheringData& data, std::uint64_t id)
{
    // An id that matches no timer erases nothing and is no error; the caller still saves,
    // announces and answers null.
    std::erase_if(data.timers, [&](const state::ActiveTimer& timer) { return timer.id == id; });
}

// Timers, plants and looks of the profession go; a tile left with nothing goes too.
void forget_profession(state::GatheringData& data, state::GatheringProfession profession)
{
    std::erase_if(data.timers, [&](const state::ActiveTimer& t) { return t.profession == profession; });
    // The iterator is moved on only in the loop body, because erasing a tile invalidates its
    // iterator and erase returns the next one. A tile with plants of two professions loses one
    // kind and stays; a tile without plants stays as long as another profession has looked at it.
    for (auto tile = data.memory.begin(); tile != data.memory.end();)
    {
        std::erase_if(tile->second.plants, [&](const auto& p) { return p.second.profession == profession; });
        tile->second.looked_by.erase(profession);
        tile =
            tile->second.plants.empty() && tile->second.looked_by.empty() ? data.memory.erase(tile) : std::next(tile);
    }
    // Runs last, so it works on data from which the profession's timers and tiles are already
    // gone.
    state::prune_regrown_marks(data);
}

Answer remove_gathering_timer(const declared::Call& call)
{
    // The id is read while the lambda is being built, before change_gathering takes write access.
    // Only the Session target is saved here, while clearing a profession saves Both.
    return change_gathering(call, gs::PersistTarget::Session, [id = call.whole("id")](state::GatheringData& data) {
        remove_timer(data, id);
    });
}

Answer clear_gathering_state(const declared::Call& call)
{
    return change_gathering(
        call,
        gs::PersistTarget::Both,
        [profession = profession_of(call)](state::GatheringData& data) { forget_profession(data, profession); });
}

Answer read_gathering_spent(const declared::Call& call)
{
    namespace spent = rozuz_ovezoz::plugins::gathering::spent;
    const auto ports = call.engine->ports.records;
    return spent::gathering_spent_totals(rozuz_ovezoz::records::journal::read_stats(spent::gathering_spent(), ports));
}

Answer reset_gathering_spent(const declared::Call& call)
{
    namespace spent = rozuz_ovezoz::plugins::gathering::spent;
    const auto ports = call.engine->ports.records;
    const auto profession = profession_of(call);
    (void)rozuz_ovezoz::records::journal::update_stats(
        spent::gathering_spent(),
        ports,
        [&](spent::GatheringSpent& record) { return spent::reset_profession(record, profession); });
    return json(nullptr);
}

// The look and the cut run in the command's own task; a running action
// sequence refuses both before anything is read.
template <class Run>
Answer map_command(const declared::Call& call, Run run)
{
    // The run callable returns an expected of its own type. Its error text is passed on unchanged
    // and its value is moved into the Answer, so look_around and cut_resource need no error
    // handling of their own.
    auto& ports = call.engine->ports;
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

Answer look_around(const declared::Call& call)
{
    return map_command(call, [](auto& ports) {
        return rozuz_ovezoz::plugins::gathering::map::look_around(ports.gathering_map);
    });
}

std::string code_refusal(const json& value)
{
    // Counts bytes, not characters, and does not look for digits: 16 bytes pass, 17 are refused.
    // get_ref requires a string, which the Text type in CUT_ARGS declares.
    return value.get_ref<const std::string&>().size() > CUT_CODE_MAX ? "longer than 16 bytes" : "";
}

Answer cut_resource(const declared::Call& call)
{
    // CUT_ARGS limits resId to 0 through the largest 32-bit unsigned value, so this cast cannot
    // change the number. Widening that range would make it wrap.
    const auto id = static_cast<std::uint32_t>(call.integer("resId"));
    return map_command(call, [&](auto& ports) {
        return rozuz_ovezoz::plugins::gathering::map::cut_resource(ports.gathering_map, id, call.text("code"));
    });
}

// A list whose every element `take` takes.
template <bool (*take)(const json&)>
std::string list_refusal(const json& value)
{
    // The array test comes first because all_of over an object would walk its values and over a
    // plain value would treat it as one element. An empty list passes, as no element fails.
    if (!value.is_array())
    {
        return "expected a sequence";
    }
    return std::ranges::all_of(value, take) ? "" : "invalid element";
}

bool is_number(const json& value)
{
    // Takes only what read_integer can deliver as a 32-bit unsigned integer; the value itself is
    // dropped.
    return common::record_reader::read_integer<std::uint32_t>(value).has_value();
}

bool is_text(const json& value)
{
    return value.is_string();
}

// The map overlay of plants is not part of this build: the arguments are
// read, then the answer is always the same refusal.
Answer get_gathering_overlay(const declared::Call&)
{
    return std::unexpected(std::string(OVERLAY_ABSENT_TEXT));
}

using declared::Arg;
using declared::Needs;
using declared::Type;

// Shared by the overlay, clear and reset commands. The type is Any because profession_refusal does
// the whole judgement of the value.
constexpr Arg PROFESSION{
    .key = "profession",
    .type = Type::Any,
    .check = profession_refusal,
    .missing = "missing field `profession`"};

constexpr Arg PROFESSION_ARGS[] = {PROFESSION};
constexpr Arg TIMER_ARGS[] = {{.key = "id", .type = Type::Whole}};
// These bounds and the length check are what cut_resource depends on when it narrows resId and
// passes the code on.
constexpr Arg CUT_ARGS[] = {
    {.key = "resId", .type = Type::Integer, .min = 0, .max = std::numeric_limits<std::uint32_t>::max()},
    {.key = "code", .type = Type::Text, .check = code_refusal},
};
// list_refusal is instantiated once per element test, which gives a plain function pointer that
// fits a constexpr Arg.
constexpr Arg OVERLAY_ARGS[] = {
    PROFESSION,
    {.key = "species", .type = Type::Any, .check = list_refusal<is_number>},
    {.key = "critical", .type = Type::Any, .check = list_refusal<is_number>},
    {.key = "tiles", .type = Type::Any, .check = list_refusal<is_text>},
};

// A handler may read only keys that its row declares. In particular, a command that calls
// profession_of must list PROFESSION, since the lookup result is dereferenced untested.
constexpr declared::Command COMMANDS[] = {
    {"get_gathering_overlay", Needs::EngineAfterArgs, OVERLAY_ARGS, get_gathering_overlay},
    {"look_around", Needs::Engine, {}, look_around},
    {"cut_resource", Needs::EngineAfterArgs, CUT_ARGS, cut_resource},
    {"get_gathering_data", Needs::Engine, {}, get_gathering_data},
    {"get_gathering_tool", Needs::Engine, {}, get_gathering_tool},
    {"get_gathering_catalog", Needs::Engine, {}, get_gathering_catalog},
    {"remove_gathering_timer", Needs::EngineAfterArgs, TIMER_ARGS, remove_gathering_timer},
    {"clear_gathering_state", Needs::EngineAfterArgs, PROFESSION_ARGS, clear_gathering_state},
    {"read_gathering_spent", Needs::Engine, {}, read_gathering_spent},
    {"reset_gathering_spent", Needs::EngineAfterArgs, PROFESSION_ARGS, reset_gathering_spent},
};

} // namespace

// The span points at a constexpr array with static storage, so it stays valid for the whole run of
// the program.
std::span<const declared::Command> gathering_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::gathering
