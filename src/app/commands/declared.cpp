#include "app/commands/declared.hpp"

#include <utility>

#include <fmt/format.h>

#include "app/commands/basic.hpp"
#include "app/commands/engine_state.hpp"
#include "common/record_reader.hpp"
#include "common/secret_wipe.hpp"

namespace keldmark_lib::commands::declared
{

namespace
{

namespace rr = common::record_reader;

constexpr std::string_view WHOLE_NUMBER = "expected a whole number of zero or more";

std::string integer_range(const Arg& arg)
{
    return fmt::format("an integer from {} to {}", arg.min, arg.max);
}

// The reason `value` is not what `arg` declares; empty when it is.
std::string mismatch(const Arg& arg, const nlohmann::json& value)
{
    switch (arg.type)
    {
        case Type::Text:
            return value.is_string() ? std::string() : rr::invalid_type(value, "a string").message;
        case Type::Bool:
        {
            auto read = rr::read_bool(value);
            return read ? std::string() : read.error().message;
        }
        case Type::Object:
            return value.is_object() ? std::string() : rr::invalid_type(value, "a map").message;
        case Type::Array:
            return value.is_array() ? std::string() : rr::invalid_type(value, "a sequence").message;
        case Type::Whole:
        {
            auto read = rr::read_integer<std::uint64_t>(value);
            return read ? std::string() : read.error().message;
        }
        case Type::Any:
            return {};
        case Type::Limit:
            return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)
                       ? std::string()
                       : std::string(WHOLE_NUMBER);
        case Type::Value:
            return value.is_null() ? rr::invalid_type(value, "a value").message : std::string();
        case Type::Integer:
            break;
    }
    if (value.is_number_unsigned())
    {
        // A parsed number of zero or more is unsigned: the lower bound holds for it too.
        const auto n = value.get<std::uint64_t>();
        if (arg.max < 0 || n > static_cast<std::uint64_t>(arg.max) ||
            (arg.min > 0 && n < static_cast<std::uint64_t>(arg.min)))
        {
            return fmt::format("invalid value: integer `{}`, expected {}", n, integer_range(arg));
        }
        return {};
    }
    if (value.is_number_integer())
    {
        const auto n = value.get<std::int64_t>();
        if (n < arg.min || n > arg.max)
        {
            return fmt::format("invalid value: integer `{}`, expected {}", n, integer_range(arg));
        }
        return {};
    }
    return rr::invalid_type(value, integer_range(arg)).message;
}

// Wipes the declared secrets of a call's arguments when it ends.
struct WipeSecrets
{
    std::span<const std::string_view> keys;
    nlohmann::json& args;

    ~WipeSecrets()
    {
        wipe_secrets(keys, args);
    }
};

} // namespace

std::expected<void, std::string> check_args(std::string_view name, std::span<const Arg> declared, nlohmann::json& args)
{
    if (!args.is_object())
    {
        args = nlohmann::json::object();
    }
    static const nlohmann::json NONE;
    for (const auto& arg : declared)
    {
        nlohmann::json* holder = &args;
        std::string key(arg.key);
        if (!arg.within.empty())
        {
            auto object = args.find(arg.within);
            holder = object != args.end() && object->is_object() ? &*object : nullptr;
            key = fmt::format("{}.{}", arg.within, arg.key);
        }
        if (holder == nullptr)
        {
            continue;
        }
        auto found = holder->find(arg.key);
        const nlohmann::json* given = found != holder->end() ? &*found : arg.missing_as_null ? &NONE : nullptr;
        const bool absent = given == nullptr || (!arg.required && given->is_null());
        if (absent && arg.required)
        {
            return std::unexpected(command::invalid_args(
                name,
                key,
                arg.missing.empty() ? fmt::format("command {} missing required key {}", name, key)
                                    : std::string(arg.missing)));
        }
        if (absent)
        {
            if (!arg.fallback.empty())
            {
                (*holder)[std::string(arg.key)] = nlohmann::json::parse(arg.fallback);
            }
            continue;
        }
        auto reason = mismatch(arg, *given);
        if (reason.empty() && arg.check != nullptr)
        {
            reason = arg.check(*given);
        }
        if (!reason.empty())
        {
            return std::unexpected(command::invalid_args(name, key, reason));
        }
    }
    return {};
}

void wipe_secrets(std::span<const std::string_view> keys, nlohmann::json& args)
{
    if (!args.is_object())
    {
        return;
    }
    for (const auto key : keys)
    {
        const auto found = args.find(key);
        if (found != args.end() && found->is_string())
        {
            common::secret_wipe::wipe_string(found->get_ref<std::string&>());
        }
        else if (found != args.end())
        {
            common::secret_wipe::wipe_json(*found);
        }
    }
}

command::Answer run(const Command& command, managed::ManagedState& state, nlohmann::json args)
{
    const WipeSecrets wipe{command.secrets, args};
    if (command.held != nullptr)
    {
        if (auto held = command.held(state, command.name); !held)
        {
            return std::unexpected(std::move(held.error()));
        }
    }
    auto checked = check_args(command.name, command.args, args);
    managed::EngineState* engine = nullptr;
    const bool after_args = command.needs == Needs::EngineAfterArgs || command.needs == Needs::ManualAction;
    // Which error answers first follows the declaration: the engine's, or
    // for the ones asked for after them the arguments'.
    if (command.needs == Needs::Engine || (after_args && checked))
    {
        auto held = managed::engine(state, command.name);
        if (!held)
        {
            return std::unexpected(std::move(held.error()));
        }
        engine = *held;
    }
    if (!checked)
    {
        return std::unexpected(std::move(checked.error()));
    }
    if (command.needs == Needs::ManualAction)
    {
        if (auto refusal = basic::refuse_while_sequence_runs(engine->ports))
        {
            return std::unexpected(std::move(*refusal));
        }
    }
    return command.handler(Call{command.name, state, engine, args});
}

std::string& Call::text(std::string_view key) const
{
    return args.find(key)->get_ref<std::string&>();
}

std::int64_t Call::integer(std::string_view key) const
{
    return args.find(key)->get<std::int64_t>();
}

std::uint64_t Call::whole(std::string_view key) const
{
    return args.find(key)->get<std::uint64_t>();
}

std::optional<std::string> Call::optional_text(std::string_view key) const
{
    const auto* given = value(key);
    return given == nullptr ? std::nullopt : std::optional<std::string>(given->get<std::string>());
}

bool Call::flag(std::string_view key) const
{
    return args.find(key)->get<bool>();
}

const nlohmann::json* Call::value(std::string_view key) const
{
    return command::optional_arg(args, key);
}

} // namespace keldmark_lib::commands::declared
