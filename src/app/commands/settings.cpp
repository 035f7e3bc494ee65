/*
 * Answers the settings commands from two stores, the settings data and the player settings, which
 * reads and writes receive together. Both section commands go through write_slice, while a route
 * change stores its own field with mutate_slice; either way a finished write ends in after_save. A
 * route change is refused while the cookie jar holds the session cookie, and otherwise keeps a
 * fixed order: apply the route, save it, drop what ties the proxy to the old session, then notify.
 * Refusals and failures travel back as the error side of Answer, and a write that succeeds answers
 * JSON null.
 */
#include "app/commands/settings.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace keldmark_lib::commands::settings
{

namespace
{

using command::Answer;
using managed::EngineState;
using managed::ManagedState;
namespace ps = rozuz_ovezoz::proxy_state;
namespace store = rozuz_ovezoz::settings;

// The ids set_endpoint accepts, compared exactly: "DE" is refused as unknown. list_endpoints takes
// its ids from route_table, so a route added there can be chosen only once its id stands here too.
constexpr std::string_view ENDPOINT_IDS[] = {"default", "de", "kz"};
// After the address of a game server fixed at the start.
constexpr std::string_view FIXED_ROUTE_SUFFIX = " (задан при запуске)";

// Call it only after the write has succeeded: it passes the stored settings on and has no way to
// report a failure. `rebuild_tray` is a wish, not an order; a host that installed no build_tray
// callback skips it.
void after_save(const ManagedState& state, EngineState& engine, bool rebuild_tray)
{
    // Drivers come before the publish, so whoever hears of the new settings hears after the sync
    // call has returned.
    rozuz_ovezoz::settings::sync::sync_drivers(engine.ports.sync);
    store::publish::publish_settings(
        *engine.publish,
        *engine.ports.sink,
        *engine.ports.settings_data,
        *engine.ports.player_settings);
    if (rebuild_tray && state.app.build_tray)
    {
        state.app.build_tray();
    }
}

using declared::Arg;
using declared::Call;
using declared::Type;

// Shared by the merging and the replacing command. `value` takes any JSON type because write_slice
// looks at the type itself to choose between the two ways of writing.
constexpr Arg SLICE_ARGS[] = {
    {.key = "name", .type = Type::Text},
    {.key = "value", .type = Type::Any},
};

constexpr Arg ENDPOINT_ARGS[] = {
    {.key = "id", .type = Type::Text},
};

Answer get_settings(const Call& call)
{
    const auto& ports = call.engine->ports;
    auto effective = store::effective_plugin_settings(*ports.settings_data, *ports.player_settings);
    // An ordered object keeps insertion order, so `version` comes before `plugins` in the answer.
    nlohmann::ordered_json out;
    out["version"] = effective.version;
    // The sections in byte order of their names, as the store keeps them.
    out["plugins"] = nlohmann::json(std::move(effective.plugins));
    return out;
}

// Merges only if asked to and if the value is an object, since nothing else has fields to lay over
// the stored section. With `merge` set, {"a": 1} goes to merge_slice, while 5, an array or null
// goes to set_slice and replaces the section whole.
Answer write_slice(const Call& call, bool merge)
{
    const std::string section = call.text("name");
    // Null too: a section may be cleared.
    const auto& value = *call.args.find("value");
    auto& ports = call.engine->ports;
    std::expected<void, std::string> saved;
    if (merge && value.is_object())
    {
        saved = store::save::merge_slice(
            *ports.settings_data,
            *ports.player_settings,
            section,
            value.get<nlohmann::json::object_t>());
    }
    else
    {
        saved = store::save::set_slice(*ports.settings_data, *ports.player_settings, section, value);
    }
    if (!saved)
    {
        return std::unexpected(std::move(saved.error()));
    }
    after_save(call.state, *call.engine, section == "client");
    return nlohmann::ordered_json(nullptr);
}

Answer set_settings_slice(const Call& call)
{
    return write_slice(call, true);
}

Answer replace_settings_slice(const Call& call)
{
    return write_slice(call, false);
}

// Runs without an engine too, so the engine pointer is tested before each use. There are three
// outcomes: one entry for a game server fixed at the start, the route table for the engine's
// hosts, or the table for default-built hosts.
Answer list_endpoints(const Call& call)
{
    const auto& state = call.state;
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // A game server fixed at the start is the only one a session reaches: the
    // mirrors' pinned addresses are the real game's.
    if (state.engine && state.engine->ports.upstream_hosts && !state.engine->ports.upstream_hosts->probes_enabled())
    {
        // The id stays "default", which is in ENDPOINT_IDS, so a front end that sends it back
        // passes the id check of set_endpoint.
        out.push_back(
            {{"id", "default"},
             {"label",
              rozuz_ovezoz::upstream::hosts::upstream_main_base(*state.engine->ports.upstream_hosts) +
                  std::string(FIXED_ROUTE_SUFFIX)}});
        return out;
    }
    // The route table needs the host names only; a build without an engine
    // lists the built-in ones.
    const auto hosts =
        state.engine ? state.engine->ports.proxy_state->client_environment.hosts : rozuz_ovezoz::upstream::GameHosts{};
    for (const auto& route : rozuz_ovezoz::upstream::route_table(hosts))
    {
        out.push_back({{"id", route.id}, {"label", route.label}});
    }
    return out;
}

// Looks through a snapshot of the jar for the session cookie by name alone. Its value and age play
// no part: a stored cookie of that name counts as a login.
bool logged_in(ps::ProxyState& proxy)
{
    const auto cookies = proxy.cookie_jar->snapshot();
    return std::ranges::any_of(cookies, [](const auto& stored) {
        return stored.cookie.name == rozuz_ovezoz::session::post_login::SESSION_COOKIE;
    });
}

// The game session forgets its character: an empty jar, no cookie file, and
// no vitals or activity of the old route.
std::expected<void, std::string> forget_session_binding(ps::ProxyState& proxy)
{
    // The jar goes first. If clearing it fails, the cookie path, the file and the slots below are
    // still untouched.
    if (auto cleared = ps::cookie_jar::clear_cookie_jar(*proxy.cookie_jar); !cleared)
    {
        return cleared;
    }
    // Takes the path out and leaves the slot empty in one statement, before the file is touched.
    // An empty slot means there is no file to remove.
    auto cookies = std::exchange(*rozuz_ovezoz::locks::lock_named(proxy.cookies_path, ps::slot::COOKIES_PATH), {});
    if (cookies)
    {
        std::error_code error;
        // A file that is already gone is no error for this overload: it returns false and leaves
        // `error` clear.
        std::filesystem::remove(*cookies, error);
        if (error)
        {
            return std::unexpected(fmt::format("can't remove {}: {}", cookies->string(), error.message()));
        }
    }
    rozuz_ovezoz::locks::lock_named(proxy.vitals_path, ps::slot::VITALS_PATH)->reset();
    rozuz_ovezoz::locks::lock_named(proxy.vitals_observed_at, ps::slot::VITALS_OBSERVED_AT)->reset();
    rozuz_ovezoz::locks::lock_named(proxy.last_activity, ps::slot::LAST_ACTIVITY)->reset();
    return {};
}

// The checks that change nothing run first: an unknown id, then an existing login, which is
// answered with the bare code "logged-in" and not with a sentence.
Answer set_endpoint(const Call& call)
{
    const std::string route = call.text("id");
    if (std::ranges::find(ENDPOINT_IDS, route) == std::end(ENDPOINT_IDS))
    {
        return std::unexpected("unknown endpoint: " + route);
    }
    auto& ports = call.engine->ports;
    auto& proxy = *ports.proxy_state;
    if (logged_in(proxy))
    {
        return std::unexpected(std::string("logged-in"));
    }
    // Must be read before apply_endpoint replaces it; the rollback below has no other source for
    // the old id.
    const std::string previous = ps::endpoint_id(proxy);
    if (auto applied = ps::apply_endpoint(proxy, route); !applied)
    {
        return std::unexpected(std::move(applied.error()));
    }
    // The callback returns nothing, so it reports a section of the wrong type through this flag
    // and leaves that section as it found it.
    bool not_object = false;
    auto saved = store::save::mutate_slice(
        *ports.settings_data,
        *ports.player_settings,
        "client",
        [&route, &not_object](store::SectionMap& plugins, std::string_view slice) {
            auto& client = plugins[std::string(slice)];
            // Indexing creates a missing section as null, so this one test covers both an absent
            // section and one cleared to null.
            if (client.is_null())
            {
                client = nlohmann::json::object();
            }
            if (!client.is_object())
            {
                not_object = true;
                return;
            }
            client["endpoint"] = route;
        });
    // The save itself can succeed although the callback gave up, so both signs are needed. `saved`
    // then decides which of the two texts is returned.
    if (!saved || not_object)
    {
        // A failed rollback is only logged, so the caller still gets the reason why the save
        // failed.
        if (auto restored = ps::apply_endpoint(proxy, previous); !restored)
        {
            common::log::warn(LOG_TARGET, "set_endpoint: putting back route {} failed: {}", previous, restored.error());
        }
        return std::unexpected(saved ? std::string("client settings slice is not an object") : saved.error());
    }
    if (auto forgotten = forget_session_binding(proxy); !forgotten)
    {
        return std::unexpected(std::move(forgotten.error()));
    }
    common::log::info(LOG_TARGET, "set_endpoint: switched upstream route to {}", route);
    after_save(call.state, *call.engine, false);
    return nlohmann::ordered_json(nullptr);
}

using declared::Needs;

// list_endpoints alone may be called without an engine. The other handlers dereference
// `call.engine` untested and depend on Needs::Engine.
constexpr declared::Command COMMANDS[] = {
    {"get_settings", Needs::Engine, {}, get_settings},
    {"set_settings_slice", Needs::Engine, SLICE_ARGS, set_settings_slice},
    {"replace_settings_slice", Needs::Engine, SLICE_ARGS, replace_settings_slice},
    {"list_endpoints", Needs::Nothing, {}, list_endpoints},
    {"set_endpoint", Needs::Engine, ENDPOINT_ARGS, set_endpoint},
};

} // namespace

std::span<const declared::Command> settings_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::settings
