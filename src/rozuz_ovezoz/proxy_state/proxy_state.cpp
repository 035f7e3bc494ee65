#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

#include <array>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/session_files.hpp"

namespace rozuz_ovezoz::proxy_state
{

namespace fs = std::filesystem;
using ruzad_ived::page::PageKind;

namespace
{

// In the order of the page kinds.
constexpr std::array<std::string_view, ruzad_ived::page::PAGE_KIND_COUNT> PAGE_KIND_NAMES = {
    "login",     "battle",       "inventory", "map",        "airship",
    "mine",      "info",         "treasury",  "clan",       "addon",
    "craft",     "dwarfshop",    "market",    "shop",       "resource_exchange",
    "auction",   "dealer_house", "castle",    "postoffice", "arena",
    "city",      "citydef",      "pier",      "fort",       "souvenir_shop",
    "city_hall", "labyrinth",    "chat",      "unknown",
};

} // namespace

ProxyState::ProxyState(
    fs::path root,
    cookie_jar::SharedCookieJar jar,
    events::event_sink::SharedEventSink event_sink,
    std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health,
    SharedClient client,
    client_builder::ClientEnvironment environment)
    : sessions_root(std::move(root))
    , cookie_jar(std::move(jar))
    , sink(std::move(event_sink))
    , storage_health(std::move(health))
    , session_watch(rt::watch_channel(false).first)
    , upstream_client(std::move(client))
    , client_environment(std::move(environment))
{}

std::expected<SharedProxyState, std::string> build_proxy_state(
    fs::path root,
    events::event_sink::SharedEventSink sink,
    std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health,
    client_builder::ClientEnvironment environment)
{
    auto jar = std::make_shared<cookie_jar::SessionCookieJar>();
    auto client = client_builder::build_upstream_client(jar, DEFAULT_ROUTE, std::nullopt, environment);
    if (!client)
    {
        return std::unexpected(std::move(client.error()));
    }
    return std::make_shared<ProxyState>(
        std::move(root),
        std::move(jar),
        std::move(sink),
        std::move(health),
        std::move(*client),
        std::move(environment));
}

std::string endpoint_id(ProxyState& state)
{
    return *locks::lock_named(state.endpoint_id, slot::ENDPOINT_ID);
}

SharedClient upstream_client(const ProxyState& state)
{
    return *locks::read_named(state.upstream_client, slot::UPSTREAM_CLIENT);
}

stores::player_state::PlayerState snapshot_player_state(ProxyState& state)
{
    return *locks::lock_named(state.player_state, slot::PLAYER_STATE);
}

std::optional<PageKind> session_page_kind(ProxyState& state)
{
    return *locks::lock_named(state.session_page, slot::SESSION_PAGE);
}

std::string_view page_kind_name(const PageKind& kind)
{
    return PAGE_KIND_NAMES.at(static_cast<std::size_t>(kind.variant));
}

std::string_view current_page_kind_name(ProxyState& state)
{
    const auto page = *locks::lock_named(state.current_page, slot::CURRENT_PAGE);
    return page ? page_kind_name(*page) : std::string_view("unknown");
}

std::optional<ProxyConfig> saved_proxy_config(const ProxyState& state)
{
    return *locks::read_named(state.session_proxy, slot::SESSION_PROXY);
}

std::optional<SessionCreds> session_credentials(ProxyState& state)
{
    return *locks::lock_named(state.session_creds, slot::SESSION_CREDS);
}

PaletteBlock game_palette_block(ProxyState& state)
{
    return *locks::lock_named(state.game_palette, slot::GAME_PALETTE);
}

void set_game_palette_block(ProxyState& state, PaletteBlock block)
{
    // The old block is released after the lock, so a last reference never
    // frees a large text under it.
    PaletteBlock old = std::move(block);
    std::swap(old, *locks::lock_named(state.game_palette, slot::GAME_PALETTE));
}

PageActivity page_activity_since(ProxyState& state, std::uint64_t mark)
{
    const std::uint64_t seen = state.main_page_observations.load();
    return PageActivity{
        .main_pages_since = seen >= mark ? seen - mark : 0,
        .page_fetches = *locks::lock_named(state.page_fetches, slot::PAGE_FETCHES),
    };
}

void set_session_watch(ProxyState& state, bool live)
{
    state.session_watch.send_if_changed(live);
}

void store_replay_main(ProxyState& state, std::string body)
{
    auto replay = locks::lock_named(state.replay_main, slot::REPLAY_MAIN);
    if (body.size() <= REPLAY_MAIN_CAP)
    {
        *replay = std::move(body);
        return;
    }
    common::log::warn(LOG_TARGET, "replay cache: {} bytes exceeds cap; clearing instead", body.size());
    replay->reset();
}

void mark_frame_linked(ProxyState& state, bool main_frame_load)
{
    auto link = locks::lock_named(state.frame_link, slot::FRAME_LINK);
    if (main_frame_load || std::holds_alternative<events::frame_reload::NoFrame>(*link))
    {
        *link = events::frame_reload::Linked{};
    }
}

void mute_auto_logout(ProxyState& state)
{
    *locks::lock_named(state.auto_logout_mute, slot::AUTO_LOGOUT_MUTE) = true;
    common::log::info(LOG_TARGET, "auto-logout muted until the client leaves the battle page");
}

void clear_auto_logout_mute(ProxyState& state)
{
    auto mute = locks::lock_named(state.auto_logout_mute, slot::AUTO_LOGOUT_MUTE);
    if (*mute)
    {
        common::log::info(LOG_TARGET, "auto-logout mute cleared — the battle page is behind us");
    }
    *mute = false;
}

void end_session(ProxyState& state)
{
    locks::lock_named(state.session_creds, slot::SESSION_CREDS)->reset();
    *locks::lock_named(state.session_live, slot::SESSION_LIVE) = false;
    *locks::lock_named(state.underground, slot::UNDERGROUND) = false;
    clear_auto_logout_mute(state);
    locks::lock_named(state.session_page, slot::SESSION_PAGE)->reset();
    locks::lock_named(state.replay_main, slot::REPLAY_MAIN)->reset();
}

void release_session_lock(ProxyState& state)
{
    std::optional<fs::path> released;
    {
        auto held = locks::lock_named(state.session_lock, slot::SESSION_LOCK);
        if (held->has_value())
        {
            released = std::move((*held)->path);
            // Closing the file, still under the slot, is what releases the lock.
            held->reset();
        }
    }
    if (released)
    {
        common::log::info(LOG_TARGET, "released session lock {}", released->string());
    }
}

void restore_cached_credentials(ProxyState& state, SessionCreds creds)
{
    auto bound = locks::lock_named(state.cookies_path, slot::COOKIES_PATH);
    auto expected = session_files::character_file(state.sessions_root, creds.character_id, session_files::COOKIES_FILE);
    if (!expected || !bound->has_value() || **bound != *expected)
    {
        return;
    }
    auto held = locks::lock_named(state.session_creds, slot::SESSION_CREDS);
    if (held->has_value())
    {
        return;
    }
    common::log::info(
        LOG_TARGET,
        "kept the cached credentials for {} — the login failed before sending them",
        creds.nick);
    *held = std::move(creds);
}

} // namespace rozuz_ovezoz::proxy_state
