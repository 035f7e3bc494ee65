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

std::expected<up::Updater*, std::string> registered(const ManagedState& state)
{
    if (!state.app.updater)
    {
        return std::unexpected(std::string(up::NOT_REGISTERED_TEXT));
    }
    return state.app.updater.get();
}

std::expected<std::uint32_t, std::string> rid_arg(const nlohmann::json& args, std::string_view name)
{
    const auto* rid = command::optional_arg(args, "rid");
    if (rid == nullptr)
    {
        return std::unexpected(command::invalid_args(name, "rid", "missing required key rid"));
    }
    auto value = common::record_reader::read_integer<std::uint32_t>(*rid);
    if (!value)
    {
        return std::unexpected(command::invalid_args(name, "rid", "expected an unsigned 32-bit number"));
    }
    return *value;
}

Answer update_check(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view name = "update_check";
    auto source = command::text_arg(args, name, "source");
    if (!source)
    {
        return std::unexpected(std::move(source.error()));
    }
    up::Source chosen = up::Source::Primary;
    if (**source == "mirror")
    {
        chosen = up::Source::Mirror;
    }
    else if (**source != "primary")
    {
        return std::unexpected(command::invalid_args(
            name,
            "source",
            "unknown variant `" + **source + "`, expected `primary` or `mirror`"));
    }
    auto updater = registered(state);
    if (!updater)
    {
        return std::unexpected(std::move(updater.error()));
    }
    return (*updater)->check(up::endpoints_for((*updater)->config().endpoints, chosen));
}

Answer facility_check(ManagedState& state, nlohmann::json)
{
    auto updater = registered(state);
    if (!updater)
    {
        return std::unexpected(std::move(updater.error()));
    }
    return (*updater)->check((*updater)->config().endpoints);
}

template <bool Download, bool Install>
Answer facility_step(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view name = Download && Install ? "plugin:updater|download_and_install"
                                      : Download          ? "plugin:updater|download"
                                                          : "plugin:updater|install";
    auto updater = registered(state);
    if (!updater)
    {
        return std::unexpected(std::move(updater.error()));
    }
    auto rid = rid_arg(args, name);
    if (!rid)
    {
        return std::unexpected(std::move(rid.error()));
    }
    if constexpr (Download)
    {
        if (auto got = (*updater)->download(*rid); !got)
        {
            return std::unexpected(std::move(got.error()));
        }
    }
    if constexpr (Install)
    {
        if (auto put = (*updater)->install(*rid); !put)
        {
            return std::unexpected(std::move(put.error()));
        }
    }
    return nullptr;
}

Answer process_restart(ManagedState& state, nlohmann::json)
{
    if (!state.app.restart)
    {
        return std::unexpected(std::string("this host cannot restart the client"));
    }
    common::log::info(up::LOG_TARGET, "updater: restarting the client");
    state.app.restart();
    return nullptr;
}

constexpr UpdaterCommand COMMANDS[] = {
    {"update_check", update_check},
};

constexpr UpdaterCommand FACILITY[] = {
    {"plugin:updater|check", facility_check},
    {"plugin:updater|download", facility_step<true, false>},
    {"plugin:updater|install", facility_step<false, true>},
    {"plugin:updater|download_and_install", facility_step<true, true>},
    {"plugin:process|restart", process_restart},
};

} // namespace

std::span<const UpdaterCommand> updater_commands()
{
    return COMMANDS;
}

std::span<const UpdaterCommand> facility_commands()
{
    return FACILITY;
}

} // namespace keldmark_lib::commands::updater
