#pragma once

// The shape of an application command until the dispatcher registers them: a
// name, and a handler that takes its managed state and the call's JSON object
// of arguments and answers a JSON value or an error text. Also the argument
// readers with the dispatcher's wording, and the hop of a command's work onto
// the blocking pool.
//
// Thread: a handler runs on its command's task; it may block (waiting for
// its blocking job), never on the main thread.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "runtime/task.hpp"

namespace keldmark_lib::commands::command
{

// Ordered, so records keep their fixed key order in the answer.
using Answer = std::expected<nlohmann::ordered_json, std::string>;

// "invalid args `<key>` for command `<name>`: <reason>"
[[nodiscard]] std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);

// A required text argument, as a reference into `args` (so the caller can wipe
// it); a missing key or another JSON type is the argument error.
[[nodiscard]] std::expected<std::string*, std::string> text_arg(
    nlohmann::json& args,
    std::string_view command,
    std::string_view key);

[[nodiscard]] std::expected<bool, std::string> bool_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key);

// "limit": a whole number of zero or more; larger than any journal reads all.
[[nodiscard]] std::expected<std::size_t, std::string> limit_arg(const nlohmann::json& args, std::string_view command);

// An optional argument: none when the key is absent or null.
[[nodiscard]] const nlohmann::json* optional_arg(const nlohmann::json& args, std::string_view key);

// An optional text argument; another JSON type is the argument error.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_text_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key);

// A required integer from 0 to 65535.
[[nodiscard]] std::expected<std::uint16_t, std::string> port_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key);

// A required integer from 0 to 255.
[[nodiscard]] std::expected<std::uint8_t, std::string> byte_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key);

// A required argument of any JSON value, null included.
[[nodiscard]] std::expected<const nlohmann::json*, std::string> json_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key);

// A required argument of any JSON type but null.
[[nodiscard]] std::expected<const nlohmann::json*, std::string> value_arg(
    const nlohmann::json& args,
    std::string_view command,
    std::string_view key);

// An enumeration value in either form: its name as a string, or an object of
// that one name whose value is null. The name, or the reader's error
// ("string or map", "map with a single key", "unit variant").
[[nodiscard]] std::expected<std::string, std::string> variant_name(const nlohmann::json& value);

// Runs `job` on the blocking pool and waits for it. The error describes a job
// that failed: "task failed: <what>" when it threw, "task was cancelled" when
// it ended unanswered.
template <class F>
[[nodiscard]] std::expected<std::invoke_result_t<F&>, std::string> run_blocking(F job)
{
    using Outcome = std::expected<std::invoke_result_t<F&>, std::string>;
    auto reply = rt::spawn_blocking([job = std::move(job)]() mutable -> Outcome {
        try
        {
            return job();
        }
        catch (const std::exception& e)
        {
            return std::unexpected(std::string("task failed: ") + e.what());
        }
        catch (...)
        {
            return std::unexpected(std::string("task failed: unknown exception"));
        }
    });
    auto got = reply.recv();
    if (!got)
    {
        return std::unexpected(std::string("task was cancelled"));
    }
    return std::move(*got);
}

// The answer of a command whose operation ran as a blocking job: a failed job
// is `task_prefix` and its description ("vault task: task was cancelled"), an
// operation's error is `error_text(error)`, a result is `to_json(result)` (or
// `to_json()` for an operation without one).
template <class T, class E, class ErrorText, class ToJson>
[[nodiscard]] Answer answer_job(
    std::expected<std::expected<T, E>, std::string> outcome,
    std::string_view task_prefix,
    ErrorText error_text,
    ToJson to_json)
{
    if (!outcome)
    {
        return std::unexpected(std::string(task_prefix) + outcome.error());
    }
    if (!*outcome)
    {
        return std::unexpected(error_text(std::move(outcome->error())));
    }
    if constexpr (std::is_void_v<T>)
    {
        return to_json();
    }
    else
    {
        return to_json(**outcome);
    }
}

} // namespace keldmark_lib::commands::command
