#include "app/commands/absent_features.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "common/record_reader.hpp"

namespace keldmark_lib::commands::absent_features
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace rr = common::record_reader;

// What a command reads besides the engine, and when it takes the engine.
enum class Reads : std::uint8_t
{
    Nothing,
    Key,    // "key": a string, required
    On,     // "on": a boolean, required
    Target, // "target": any value, may be left out
    Siege,  // "siege" and "opts", both required, before the engine
};

struct Absent
{
    std::string_view name;
    Reads reads;
};

constexpr Absent ABSENT[] = {
    {"auto_lab_pause", Reads::On},
    {"auto_lab_start", Reads::Nothing},
    {"auto_lab_stop", Reads::Nothing},
    {"auto_lab_target", Reads::Target},
    {"auto_pier_buy_start", Reads::Nothing},
    {"auto_pier_start", Reads::Nothing},
    {"auto_sell_confirm", Reads::Nothing},
    {"auto_sell_start", Reads::Nothing},
    {"auto_sell_stop", Reads::Nothing},
    {"auto_tournament_start", Reads::Nothing},
    {"fort_buffs_start", Reads::Nothing},
    {"get_auto_fort_state", Reads::Nothing},
    {"get_auto_gathering_state", Reads::Nothing},
    {"get_auto_gladiator_state", Reads::Nothing},
    {"get_market_snipe_state", Reads::Nothing},
    {"get_module_state", Reads::Key},
    {"go_to_siege", Reads::Siege},
    {"market_snipe_sweep_now", Reads::Nothing},
    {"module_refresh", Reads::Key},
    {"run_fair_quests", Reads::Nothing},
};

constexpr std::string_view SIEGE_NAMES[] = {"forpost_plain", "forpost_artifact", "oktal", "tower"};

constexpr std::string_view SIEGE_OPTION_FIELDS[] = {
    "joinPaid",
    "paidMaxBid",
    "paidAdvance",
    "consumableSet",
    "battleGroups",
};

std::expected<void, std::string> read_siege(const nlohmann::json& args, std::string_view name)
{
    auto siege = command::json_arg(args, name, "siege");
    if (!siege)
    {
        return std::unexpected(std::move(siege.error()));
    }
    auto kind = command::variant_name(**siege);
    if (!kind)
    {
        return std::unexpected(command::invalid_args(name, "siege", kind.error()));
    }
    if (std::ranges::find(SIEGE_NAMES, *kind) == std::end(SIEGE_NAMES))
    {
        return std::unexpected(command::invalid_args(name, "siege", rr::unknown_variant(*kind, SIEGE_NAMES).message));
    }
    auto opts = command::json_arg(args, name, "opts");
    if (!opts)
    {
        return std::unexpected(std::move(opts.error()));
    }
    if (!(*opts)->is_object() && !(*opts)->is_array())
    {
        return std::unexpected(
            command::invalid_args(name, "opts", rr::invalid_type(**opts, "struct SiegeOptions").message));
    }
    auto record = rr::Record::open(**opts, SIEGE_OPTION_FIELDS);
    if (!record)
    {
        return std::unexpected(command::invalid_args(name, "opts", record.error().message));
    }
    (void)record->optional("joinPaid", rr::read_bool);
    (void)record->optional("paidMaxBid", rr::read_integer<std::uint64_t>);
    (void)record->optional("paidAdvance", rr::read_integer<std::uint32_t>);
    (void)record->optional("consumableSet", rr::read_text);
    (void)record->optional("battleGroups", rr::list_of(rr::read_text));
    auto read = record->finish(0);
    if (!read)
    {
        return std::unexpected(command::invalid_args(name, "opts", read.error().message));
    }
    return {};
}

std::expected<void, std::string> read_own(nlohmann::json& args, const Absent& command)
{
    switch (command.reads)
    {
        case Reads::Key:
            if (auto key = command::text_arg(args, command.name, "key"); !key)
            {
                return std::unexpected(std::move(key.error()));
            }
            return {};
        case Reads::On:
            if (auto on = command::bool_arg(args, command.name, "on"); !on)
            {
                return std::unexpected(std::move(on.error()));
            }
            return {};
        case Reads::Nothing:
        case Reads::Target:
        case Reads::Siege:
            return {};
    }
    return {};
}

template <std::size_t I>
Answer absent(ManagedState& state, nlohmann::json args)
{
    constexpr const Absent& command = ABSENT[I];
    if constexpr (command.reads == Reads::Siege)
    {
        if (auto read = read_siege(args, command.name); !read)
        {
            return std::unexpected(std::move(read.error()));
        }
    }
    if (auto engine = managed::engine(state, command.name); !engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    if (auto read = read_own(args, command); !read)
    {
        return std::unexpected(std::move(read.error()));
    }
    return std::unexpected(std::string(ABSENT_TEXT));
}

template <std::size_t... I>
constexpr std::array<AbsentCommand, sizeof...(I)> entries(std::index_sequence<I...>)
{
    return {AbsentCommand{ABSENT[I].name, absent<I>}...};
}

constexpr auto COMMANDS = entries(std::make_index_sequence<std::size(ABSENT)>());

} // namespace

std::span<const AbsentCommand> absent_feature_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::absent_features
