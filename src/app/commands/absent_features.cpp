/*
 * Declares commands whose shared handler answers every call with the same refusal text. What
 * differs between the table rows is the arguments and the moment the engine is asked for. For
 * go_to_siege two check functions look inside the JSON values and give the text of an error or an
 * empty string. They only validate: nothing they read is kept or passed on to the handler.
 */
#include "app/commands/absent_features.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "app/commands/declared.hpp"
#include "common/record_reader.hpp"

namespace keldmark_lib::commands::absent_features
{

namespace
{

using command::Answer;
namespace rr = common::record_reader;

// The accepted variant names, which are also handed to the error builder; a name added here is
// both accepted and available to the refusal.
constexpr std::string_view SIEGE_NAMES[] = {"forpost_plain", "forpost_artifact", "oktal", "tower"};

// These are the same five keys that siege_options_refusal reads one by one, so a change to this
// list needs the matching change there.
constexpr std::string_view SIEGE_OPTION_FIELDS[] = {
    "joinPaid",
    "paidMaxBid",
    "paidAdvance",
    "consumableSet",
    "battleGroups",
};

// An empty string means the value is accepted. A siege named "oktal" gives an empty string, while
// "castle" is not in SIEGE_NAMES and gives the unknown variant message.
std::string siege_refusal(const nlohmann::json& siege)
{
    auto kind = command::variant_name(siege);
    if (!kind)
    {
        return std::move(kind.error());
    }
    if (std::ranges::find(SIEGE_NAMES, *kind) == std::end(SIEGE_NAMES))
    {
        return rr::unknown_variant(*kind, SIEGE_NAMES).message;
    }
    return {};
}

std::string siege_options_refusal(const nlohmann::json& opts)
{
    // Scalars, strings and null are turned away here with a type error; an object or an array goes
    // on to the record reader.
    if (!opts.is_object() && !opts.is_array())
    {
        return rr::invalid_type(opts, "struct SiegeOptions").message;
    }
    auto record = rr::Record::open(opts, SIEGE_OPTION_FIELDS);
    if (!record)
    {
        return std::move(record.error().message);
    }
    (void)record->optional("joinPaid", rr::read_bool);
    (void)record->optional("paidMaxBid", rr::read_integer<std::uint64_t>);
    (void)record->optional("paidAdvance", rr::read_integer<std::uint32_t>);
    (void)record->optional("consumableSet", rr::read_text);
    (void)record->optional("battleGroups", rr::list_of(rr::read_text));
    // The reads above drop their values and results on purpose, so the outcome of the whole check
    // rests on what finish returns.
    auto read = record->finish(0);
    return read ? std::string() : std::move(read.error().message);
}

using declared::Arg;
using declared::Needs;
using declared::Type;

constexpr Arg KEY_ARGS[] = {{.key = "key", .type = Type::Text}};
constexpr Arg ON_ARGS[] = {{.key = "on", .type = Type::Bool}};
// Any value, or none.
constexpr Arg TARGET_ARGS[] = {{.key = "target", .type = Type::Any, .required = false}};
// Both arguments are declared as Any because a plain type cannot express their shape; the check
// functions do that work.
constexpr Arg SIEGE_ARGS[] = {
    {.key = "siege", .type = Type::Any, .check = siege_refusal},
    {.key = "opts", .type = Type::Any, .check = siege_options_refusal},
};

Answer not_in_this_build(const declared::Call&)
{
    // The error side of Answer owns its text, hence the copy out of the string_view.
    return std::unexpected(std::string(ABSENT_TEXT));
}

constexpr declared::Command COMMANDS[] = {
    {"auto_lab_pause", Needs::Engine, ON_ARGS, not_in_this_build},
    {"auto_lab_start", Needs::Engine, {}, not_in_this_build},
    {"auto_lab_stop", Needs::Engine, {}, not_in_this_build},
    {"auto_lab_target", Needs::Engine, TARGET_ARGS, not_in_this_build},
    {"auto_pier_buy_start", Needs::Engine, {}, not_in_this_build},
    {"auto_pier_start", Needs::Engine, {}, not_in_this_build},
    {"auto_sell_confirm", Needs::Engine, {}, not_in_this_build},
    {"auto_sell_start", Needs::Engine, {}, not_in_this_build},
    {"auto_sell_stop", Needs::Engine, {}, not_in_this_build},
    {"auto_tournament_start", Needs::Engine, {}, not_in_this_build},
    {"fort_buffs_start", Needs::Engine, {}, not_in_this_build},
    {"get_auto_fort_state", Needs::Engine, {}, not_in_this_build},
    {"get_auto_gathering_state", Needs::Engine, {}, not_in_this_build},
    {"get_auto_gladiator_state", Needs::Engine, {}, not_in_this_build},
    {"get_market_snipe_state", Needs::Engine, {}, not_in_this_build},
    {"get_module_state", Needs::Engine, KEY_ARGS, not_in_this_build},
    // Its arguments are read before the engine.
    {"go_to_siege", Needs::EngineAfterArgs, SIEGE_ARGS, not_in_this_build},
    {"market_snipe_sweep_now", Needs::Engine, {}, not_in_this_build},
    {"module_refresh", Needs::Engine, KEY_ARGS, not_in_this_build},
    {"run_fair_quests", Needs::Engine, {}, not_in_this_build},
};

} // namespace

// The span points at a constant with static storage, so it stays valid for the whole program.
std::span<const declared::Command> absent_feature_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::absent_features
