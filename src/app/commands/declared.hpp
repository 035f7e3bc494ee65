#pragma once

// A command that declares what it reads: its arguments (key, JSON type,
// required or a default, an integer's range) and whether it needs the running
// engine. `run` checks the declaration before the handler, in that order: any
// other state it needs, the engine (or after the arguments, for
// `EngineAfterArgs` and `ManualAction`), then each argument in declared order
// (an object's fields after it), answering the same error texts the argument
// readers of `command.hpp` answer. The handler then reads its arguments as
// declared, without checking them again.
//
// Thread: a handler runs on its command's task, as any command's.

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::declared
{

enum class Type
{
    Text,
    Integer,
    Bool,
    Object,
    Array,
    // A whole number from 0 to the largest 64-bit one.
    Whole,
    // Any JSON value, null included; `check` may narrow it.
    Any,
    // A journal's "limit": a whole number of zero or more.
    Limit,
    // Any JSON value but null; `check` may narrow it.
    Value,
};

struct Arg
{
    std::string_view key;
    Type type;
    // Optional: absent or null is none, or `fallback` (a JSON text) when set.
    bool required = true;
    std::string_view fallback{};
    // An integer's range; the error names it as "an integer from <min> to <max>".
    std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // The argument's own reader: the reason it refuses the value, empty when
    // it takes it.
    std::string (*check)(const nlohmann::json& value) = nullptr;
    // A required one whose absence is read as null, so it answers the
    // refusal of a wrong value rather than the missing key's.
    bool missing_as_null = false;
    // A required argument's own text for its absence, in place of the
    // reader's usual "command <name> missing required key <key>".
    std::string_view missing{};
    // The object argument, declared before it, that holds this one as a
    // field; its error names the two as "<within>.<key>". Absent while the
    // object is.
    std::string_view within{};
};

// A journal's "limit", refused alike when missing or wrong.
inline constexpr Arg LIMIT{.key = "limit", .type = Type::Limit, .missing_as_null = true};

enum class Needs
{
    Nothing,
    Engine,
    // The engine, asked for once the arguments held: a malformed call
    // answers its argument error even without an engine.
    EngineAfterArgs,
    // A manual action: as `EngineAfterArgs`, then refused while an action
    // sequence runs unpaused.
    ManualAction,
};

// What a handler gets once its declaration held: the engine when it declared
// one, and its arguments with each declared default in place.
struct Call
{
    std::string_view name;
    managed::ManagedState& state;
    managed::EngineState* engine;
    nlohmann::json& args;

    // A declared text; a reference so a handler may wipe a secret in it.
    [[nodiscard]] std::string& text(std::string_view key) const;
    [[nodiscard]] std::int64_t integer(std::string_view key) const;
    [[nodiscard]] std::uint64_t whole(std::string_view key) const;
    // A declared optional text; none when absent or null.
    [[nodiscard]] std::optional<std::string> optional_text(std::string_view key) const;
    [[nodiscard]] bool flag(std::string_view key) const;
    // A declared argument; none for an optional one that is absent or null.
    [[nodiscard]] const nlohmann::json* value(std::string_view key) const;
};

struct Command
{
    std::string_view name;
    Needs needs;
    std::span<const Arg> args;
    command::Answer (*handler)(const Call& call);
    // The keys whose values hold secrets (a password, a proxy setting): their
    // texts are wiped in the call's arguments whichever way it ends, a refusal
    // before the handler included.
    std::span<const std::string_view> secrets{};
    // A state besides the engine that the command needs (the vault, the
    // updater), asked for before anything else: why it is not there.
    std::expected<void, std::string> (*held)(const managed::ManagedState& state, std::string_view name) = nullptr;
};

// The first argument of `args` that breaks `declared`, as its error text;
// fills in the defaults of the optional ones that are absent.
[[nodiscard]] std::expected<void, std::string> check_args(
    std::string_view name,
    std::span<const Arg> declared,
    nlohmann::json& args);

// Zeroes and empties the texts held by `keys` in `args`; `run` does so for a
// command's secrets whichever way the call ends.
void wipe_secrets(std::span<const std::string_view> keys, nlohmann::json& args);

[[nodiscard]] command::Answer run(const Command& command, managed::ManagedState& state, nlohmann::json args);

// An `Arg::check` from a record reader (`Result<T> Read(const json&)`): its
// error's message, empty when the value reads.
template <auto Read>
[[nodiscard]] std::string refusal_of(const nlohmann::json& value)
{
    auto read = Read(value);
    return read ? std::string() : std::move(read.error().message);
}

// A declared argument read again with the reader its `check` used, which
// took it; none for an optional one that is absent or null.
template <auto Read>
[[nodiscard]] auto read_again(const Call& call, std::string_view key)
{
    const auto* given = call.value(key);
    using Value = std::remove_cvref_t<decltype(*Read(*given))>;
    return given == nullptr ? std::optional<Value>() : std::optional<Value>(*Read(*given));
}

} // namespace keldmark_lib::commands::declared
