/*
 * Puts two sets of commands over the one updater the app holds: `update_check`, which picks the
 * endpoints by source, and the "plugin:" calls, which check the configured endpoints or download
 * and install by `rid`. The updater may be absent, so the facility calls are guarded by the `held`
 * hook in their declarations, while `update_check` makes the same test inside its handler. The
 * restart goes through a callback of the host and does not touch the updater.
 */
#include "app/commands/updater.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "common/log.hpp"
#include "common/record_reader.hpp"

namespace keldmark_lib::commands::updater
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace up = update::updater;

// Once this has passed, `state.app.updater` may be dereferenced, which the facility handlers do
// without a test of their own.
std::expected<void, std::string> updater_held(const ManagedState& state, std::string_view)
{
    if (!state.app.updater)
    {
        return std::unexpected(std::string(up::NOT_REGISTERED_TEXT));
    }
    return {};
}

// get_ref throws if the value is not a string, so this check belongs only behind an argument
// declared as Text.
std::string source_refusal(const nlohmann::json& value)
{
    const auto& source = value.get_ref<const std::string&>();
    return source == "primary" || source == "mirror"
               ? std::string()
               : "unknown variant `" + source + "`, expected `primary` or `mirror`";
}

// An absent or null id is missing.
std::string rid_refusal(const nlohmann::json& value)
{
    if (value.is_null())
    {
        return "missing required key rid";
    }
    // Accepts 0 to 4294967295; -1 and 4294967296 are refused.
    return common::record_reader::read_integer<std::uint32_t>(value) ? std::string()
                                                                     : "expected an unsigned 32-bit number";
}

// Its source is read before the updater is asked for.
Answer update_check(const declared::Call& call)
{
    if (auto held = updater_held(call.state, call.name); !held)
    {
        return std::unexpected(std::move(held.error()));
    }
    auto& updater = *call.state.app.updater;
    // source_refusal has let only two names through, so whatever is not "mirror" is "primary".
    const auto chosen = call.text("source") == "mirror" ? up::Source::Mirror : up::Source::Primary;
    return updater.check(up::endpoints_for(updater.config().endpoints, chosen));
}

Answer facility_check(const declared::Call& call)
{
    auto& updater = *call.state.app.updater;
    return updater.check(updater.config().endpoints);
}

// One body for three commands, with the steps chosen at compile time. For `rid` 7, <true, true>
// downloads 7 and then installs 7, while <false, true> goes straight to the install. A failed
// download returns early, so the install is not tried after it.
template <bool Download, bool Install>
Answer facility_step(const declared::Call& call)
{
    auto& updater = *call.state.app.updater;
    const auto rid = *common::record_reader::read_integer<std::uint32_t>(*call.value("rid"));
    if constexpr (Download)
    {
        if (auto got = updater.download(rid); !got)
        {
            return std::unexpected(std::move(got.error()));
        }
    }
    if constexpr (Install)
    {
        if (auto put = updater.install(rid); !put)
        {
            return std::unexpected(std::move(put.error()));
        }
    }
    return nullptr;
}

Answer process_restart(const declared::Call& call)
{
    if (!call.state.app.restart)
    {
        return std::unexpected(std::string("this host cannot restart the client"));
    }
    // Logged before the call, because a restart may end the process before anything after it runs.
    common::log::info(up::LOG_TARGET, "updater: restarting the client");
    call.state.app.restart();
    return nullptr;
}

using declared::Arg;
using declared::Needs;

constexpr Arg CHECK_ARGS[] = {{.key = "source", .type = declared::Type::Text, .check = source_refusal}};
// An absent `rid` reaches rid_refusal as null, so one branch there answers for both.
constexpr Arg STEP_ARGS[] = {
    {.key = "rid", .type = declared::Type::Any, .check = rid_refusal, .missing_as_null = true},
};

constexpr declared::Command COMMANDS[] = {
    {"update_check", Needs::Nothing, CHECK_ARGS, update_check},
};

// Attaches updater_held to each declaration it builds. An updater call listed without it would
// reach a handler that dereferences the updater untested; the restart is written out by hand
// because it needs no updater.
constexpr declared::Command facility(
    std::string_view name,
    std::span<const Arg> args,
    Answer (*handler)(const declared::Call&))
{
    return {.name = name, .needs = Needs::Nothing, .args = args, .handler = handler, .held = updater_held};
}

constexpr declared::Command FACILITY[] = {
    facility("plugin:updater|check", {}, facility_check),
    facility("plugin:updater|download", STEP_ARGS, facility_step<true, false>),
    facility("plugin:updater|install", STEP_ARGS, facility_step<false, true>),
    facility("plugin:updater|download_and_install", STEP_ARGS, facility_step<true, true>),
    {"plugin:process|restart", Needs::Nothing, {}, process_restart},
};

} // namespace

std::span<const declared::Command> updater_commands()
{
    return COMMANDS;
}

std::span<const declared::Command> facility_commands()
{
    return FACILITY;
}

} // namespace keldmark_lib::commands::updater
