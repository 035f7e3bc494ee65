/*
 * Declares the mine map commands as table rows that pair an argument list with a handler, and each
 * handler turns checked arguments into one call of the mine sync service. A call passes the
 * declaration's checks first, then its handler builds fresh ports from the engine and hands over
 * the request. No state is kept between calls. Credentials go through one reader twice, as the
 * argument's check and again in the handler.
 */
#include "app/commands/mines/sync.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "app/commands/mines/mines.hpp"
#include "rozuz_ovezoz/plugins/mines/service.hpp"
#include "rozuz_ovezoz/plugins/mines/sync.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"

namespace keldmark_lib::commands::mines::sync
{

namespace
{

#ifdef KELDMARK_MINE_MAP_BASE_URL
constexpr std::string_view BUILT_BASE = KELDMARK_MINE_MAP_BASE_URL;
#else
constexpr std::string_view BUILT_BASE = "https://maps.keldmark.example";
#endif

using command::Answer;
namespace ms = rozuz_ovezoz::plugins::mines::sync;
namespace sv = rozuz_ovezoz::plugins::mines::service;

// The proxy settings are read once and copied into the client lambda, so a client built later in
// the same request still uses them. `emit_tiles` holds the engine's ports by reference, so the
// result must not outlive the engine.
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

// An empty string means the credentials are accepted; otherwise the reader's own error text
// becomes the refusal.
std::string credentials_refusal(const nlohmann::json& value)
{
    auto creds = sv::read_map_credentials(value);
    return creds ? std::string() : std::move(creds.error());
}

// Read again once the declaration took it, so it holds.
sv::MapCredentials creds_of(const declared::Call& call)
{
    // Both dereferences rest on `creds` being declared and having passed `credentials_refusal`. A
    // command whose argument list lacks CREDS must not come here.
    return *sv::read_map_credentials(*call.args.find("creds"));
}

using declared::Arg;
using declared::Type;

constexpr Arg CREDS{.key = "creds", .type = Type::Any, .check = credentials_refusal};
constexpr Arg OPTIONAL_TITLE{.key = "title", .type = Type::Text, .required = false};
constexpr Arg OPTIONAL_PASSWORD{.key = "password", .type = Type::Text, .required = false};

constexpr Arg CREATE_ARGS[] = {{.key = "title", .type = Type::Text}, OPTIONAL_PASSWORD};
constexpr Arg CREDS_ARGS[] = {CREDS};
constexpr Arg META_ARGS[] = {CREDS, OPTIONAL_TITLE, OPTIONAL_PASSWORD};
constexpr Arg PUBLISH_ARGS[] = {CREDS, {.key = "label", .type = Type::Text}, {.key = "appVersion", .type = Type::Text}};
constexpr Arg SYNC_ARGS[] = {
    CREDS,
    {.key = "label", .type = Type::Text},
    {.key = "appVersion", .type = Type::Text},
    {.key = "cursor", .type = Type::Whole},
    {.key = "pushedAt", .type = Type::Whole},
};

// Publishing sends what syncing sends, without the cursor and push time.
ms::SyncRequest request_of(const declared::Call& call, bool incremental)
{
    ms::SyncRequest out{
        .credentials = creds_of(call),
        .label = call.text("label"),
        .app_version = call.text("appVersion")};
    // PUBLISH_ARGS declares neither `cursor` nor `pushedAt`, so they may be read only for a sync.
    // For a publish both fields keep the defaults of SyncRequest.
    if (incremental)
    {
        out.cursor = call.whole("cursor");
        out.pushed_at = call.whole("pushedAt");
    }
    return out;
}

// The one command here that takes no credentials.
Answer create_mine_map(const declared::Call& call)
{
    return ms::create_mine_map(ports_of(*call.engine), call.text("title"), call.optional_text("password"));
}

Answer link_mine_map(const declared::Call& call)
{
    return ms::link_mine_map(ports_of(*call.engine), creds_of(call));
}

Answer set_mine_map_meta(const declared::Call& call)
{
    return ms::set_mine_map_meta(
        ports_of(*call.engine),
        creds_of(call),
        call.optional_text("title"),
        call.optional_text("password"));
}

Answer delete_mine_map(const declared::Call& call)
{
    return ms::delete_mine_map(ports_of(*call.engine), creds_of(call));
}

Answer sync_mine_map(const declared::Call& call)
{
    return ms::sync_mine_map(ports_of(*call.engine), request_of(call, true));
}

Answer publish_mine_map(const declared::Call& call)
{
    return ms::publish_mine_map(ports_of(*call.engine), request_of(call, false));
}

// Each argument list must cover the keys its handler reads, since the handlers ask for them by
// name and type without testing for them first. Needs::Engine goes with the unconditional
// `*call.engine` in the handlers.
constexpr declared::Command COMMANDS[] = {
    {"create_mine_map", declared::Needs::Engine, CREATE_ARGS, create_mine_map},
    {"link_mine_map", declared::Needs::Engine, CREDS_ARGS, link_mine_map},
    {"set_mine_map_meta", declared::Needs::Engine, META_ARGS, set_mine_map_meta},
    {"delete_mine_map", declared::Needs::Engine, CREDS_ARGS, delete_mine_map},
    {"sync_mine_map", declared::Needs::Engine, SYNC_ARGS, sync_mine_map},
    {"publish_mine_map", declared::Needs::Engine, PUBLISH_ARGS, publish_mine_map},
};

} // namespace

// Gives the built origin even while the engine holds another base; the choice between the two is
// made in `ports_of`.
std::string_view default_mine_map_base()
{
    return BUILT_BASE;
}

std::span<const declared::Command> mine_sync_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::mines::sync
