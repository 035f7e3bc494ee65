#include "app/commands/mines/sync.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "app/commands/mines/mines.hpp"
#include "common/record_reader.hpp"
#include "rozuz_ovezoz/plugins/mines/service.hpp"
#include "rozuz_ovezoz/plugins/mines/sync.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"

namespace keldmark_lib::commands::mine_sync
{

namespace
{

#ifdef KELDMARK_MINE_MAP_BASE_URL
constexpr std::string_view BUILT_BASE = KELDMARK_MINE_MAP_BASE_URL;
#else
constexpr std::string_view BUILT_BASE = "https://maps.keldmark.example";
#endif

using command::Answer;
using managed::ManagedState;
namespace ms = rozuz_ovezoz::mine_sync;
namespace sv = rozuz_ovezoz::service;

ms::MineSyncPorts ports_of(managed::EngineState& engine)
{
    auto& ports = engine.ports;
    const auto proxy = rozuz_ovezoz::proxy_state::saved_proxy_config(*ports.proxy_state);
    return ms::MineSyncPorts{
        .build_client = [proxy] { return sv::mine_sync_client(proxy); },
        .base = engine.mine_map_base.empty() ? std::string(BUILT_BASE) : engine.mine_map_base,
        .tiles_path = mines::tiles_path(ports),
        .emit_tiles = [&ports](const nlohmann::json& tiles) { mines::emit_tiles(ports, tiles); },
        .now_ms = [] { return rozuz_ovezoz::proxy_state::request_window::unix_now_ms(); },
    };
}

std::expected<sv::MapCredentials, std::string> creds_arg(const nlohmann::json& args, std::string_view name)
{
    auto value = command::json_arg(args, name, "creds");
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    auto creds = sv::read_map_credentials(**value);
    if (!creds)
    {
        return std::unexpected(command::invalid_args(name, "creds", creds.error()));
    }
    return creds;
}

std::expected<std::uint64_t, std::string> u64_arg(
    const nlohmann::json& args,
    std::string_view name,
    std::string_view key)
{
    auto value = command::json_arg(args, name, key);
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    auto number = common::record_reader::read_integer<std::uint64_t>(**value);
    if (!number)
    {
        return std::unexpected(command::invalid_args(name, key, number.error().message));
    }
    return *number;
}

// The arguments of sync (with its cursor and push time) and of publish.
std::expected<ms::SyncRequest, std::string> sync_args(nlohmann::json& args, std::string_view name, bool incremental)
{
    auto creds = creds_arg(args, name);
    if (!creds)
    {
        return std::unexpected(std::move(creds.error()));
    }
    auto label = command::text_arg(args, name, "label");
    if (!label)
    {
        return std::unexpected(std::move(label.error()));
    }
    auto version = command::text_arg(args, name, "appVersion");
    if (!version)
    {
        return std::unexpected(std::move(version.error()));
    }
    ms::SyncRequest out{.credentials = std::move(*creds), .label = **label, .app_version = **version};
    if (incremental)
    {
        auto cursor = u64_arg(args, name, "cursor");
        if (!cursor)
        {
            return std::unexpected(std::move(cursor.error()));
        }
        auto pushed_at = u64_arg(args, name, "pushedAt");
        if (!pushed_at)
        {
            return std::unexpected(std::move(pushed_at.error()));
        }
        out.cursor = *cursor;
        out.pushed_at = *pushed_at;
    }
    return out;
}

Answer create_mine_map(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "create_mine_map";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto title = command::text_arg(args, NAME, "title");
    if (!title)
    {
        return std::unexpected(std::move(title.error()));
    }
    auto password = command::optional_text_arg(args, NAME, "password");
    if (!password)
    {
        return std::unexpected(std::move(password.error()));
    }
    return ms::create_mine_map(ports_of(**engine), **title, *password);
}

Answer link_mine_map(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "link_mine_map";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto creds = creds_arg(args, NAME);
    if (!creds)
    {
        return std::unexpected(std::move(creds.error()));
    }
    return ms::link_mine_map(ports_of(**engine), *creds);
}

Answer set_mine_map_meta(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "set_mine_map_meta";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto creds = creds_arg(args, NAME);
    if (!creds)
    {
        return std::unexpected(std::move(creds.error()));
    }
    auto title = command::optional_text_arg(args, NAME, "title");
    if (!title)
    {
        return std::unexpected(std::move(title.error()));
    }
    auto password = command::optional_text_arg(args, NAME, "password");
    if (!password)
    {
        return std::unexpected(std::move(password.error()));
    }
    return ms::set_mine_map_meta(ports_of(**engine), *creds, *title, *password);
}

Answer delete_mine_map(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "delete_mine_map";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto creds = creds_arg(args, NAME);
    if (!creds)
    {
        return std::unexpected(std::move(creds.error()));
    }
    return ms::delete_mine_map(ports_of(**engine), *creds);
}

Answer sync_mine_map(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "sync_mine_map";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto request = sync_args(args, NAME, true);
    if (!request)
    {
        return std::unexpected(std::move(request.error()));
    }
    return ms::sync_mine_map(ports_of(**engine), *request);
}

Answer publish_mine_map(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "publish_mine_map";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto request = sync_args(args, NAME, false);
    if (!request)
    {
        return std::unexpected(std::move(request.error()));
    }
    return ms::publish_mine_map(ports_of(**engine), *request);
}

constexpr MineSyncCommand COMMANDS[] = {
    {"create_mine_map", create_mine_map},
    {"link_mine_map", link_mine_map},
    {"set_mine_map_meta", set_mine_map_meta},
    {"delete_mine_map", delete_mine_map},
    {"sync_mine_map", sync_mine_map},
    {"publish_mine_map", publish_mine_map},
};

} // namespace

std::string_view default_mine_map_base()
{
    return BUILT_BASE;
}

std::span<const MineSyncCommand> mine_sync_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::mine_sync
