#pragma once

// The one shared record of session and page state: the local proxy writes the
// page slots as pages pass, the session code the session slots, and the
// dispatcher, executors and drivers read them. Built once by the engine and
// never replaced; every slot is its own named lock, taken only for one copy,
// test or store, never across a request or a wait.
//
// Thread: any. The record lives as long as the engine.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/event_sink.hpp"
#include "rozuz_ovezoz/frame_reload.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/player_state.hpp"
#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/storage_health.hpp"
#include "rozuz_ovezoz/upstream/upstream.hpp"
#include "rozuz_ovezoz/util.hpp"
#include "runtime/sync.hpp"
#include "runtime/wait.hpp"
#include "runtime/watch.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/settings/proxy.hpp"

namespace rozuz_ovezoz::proxy_state
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::proxy_state";
inline constexpr std::string_view DEFAULT_ROUTE = "default";
inline constexpr std::string_view SESSIONS_FOLDER = "sessions";

// The lock names of the slots; each is also the log label of a poisoned lock.
namespace slot
{
inline constexpr std::string_view CURRENT_PAGE = "proxy_state.current_page";
inline constexpr std::string_view CURRENT_PAGE_HAS_INVENTORY = "proxy_state.current_page_has_inventory";
inline constexpr std::string_view CURRENT_PAGE_ESCAPE = "proxy_state.current_page_escape";
inline constexpr std::string_view SESSION_PAGE = "proxy_state.session_page";
inline constexpr std::string_view SESSION_LIVE = "proxy_state.session_live";
inline constexpr std::string_view SESSION_CREDS = "proxy_state.session_creds";
inline constexpr std::string_view LAST_ACTIVITY = "proxy_state.last_activity";
inline constexpr std::string_view LAST_GO_TARGET = "proxy_state.last_go_target";
inline constexpr std::string_view LAST_SESSION_EXPIRED = "proxy_state.last_session_expired";
inline constexpr std::string_view COOKIES_PATH = "proxy_state.cookies_path";
inline constexpr std::string_view VITALS_PATH = "proxy_state.vitals_path";
inline constexpr std::string_view VITALS_OBSERVED_AT = "proxy_state.vitals_observed_at";
inline constexpr std::string_view PLAYER_STATE = player_state::SLOT_NAME;
inline constexpr std::string_view PAGE_FETCHES = "proxy_state.page_fetches";
inline constexpr std::string_view REQUEST_STORM = request_window::SLOT;
inline constexpr std::string_view REPLAY_MAIN = "proxy_state.replay_main";
inline constexpr std::string_view FRAME_LINK = frame_reload::FRAME_LINK_SLOT;
inline constexpr std::string_view GAME_PALETTE = "proxy_state.game_palette";
inline constexpr std::string_view UNDERGROUND = "proxy_state.underground";
inline constexpr std::string_view AUTO_LOGOUT_MUTE = "proxy_state.auto_logout_mute";
inline constexpr std::string_view ENDPOINT_ID = "proxy_state.endpoint_id";
// Unnamed in the record's own list; named here for their poison lines.
inline constexpr std::string_view UPSTREAM_CLIENT = "proxy_state.upstream_client";
inline constexpr std::string_view SESSION_PROXY = "proxy_state.session_proxy";
} // namespace slot

// Credentials of the running session. The password never reaches a log line.
struct SessionCreds
{
    std::string character_id; // folder under the sessions root
    std::string nick;
    std::string password;
    std::optional<std::string> flash_password;
    std::optional<ruzad_ived::settings::proxy::ProxyConfig> proxy;

    bool operator==(const SessionCreds&) const = default;
};

using SharedClient = std::shared_ptr<http::Client>;

struct ProxyState
{
    // Fixed for the record's life.
    std::filesystem::path sessions_root;
    cookie_jar::SharedCookieJar cookie_jar;
    event_sink::SharedEventSink sink;
    std::shared_ptr<storage_health::StorageHealth> storage_health;
    // Whether a game session is established; receivers are made on demand.
    rt::WatchSender<bool> session_watch;

    // Game requests sent by engine code and not yet finished.
    std::atomic<std::uint64_t> requests_in_flight{0};
    // Raised by the page hook once per page it handles.
    std::atomic<std::uint64_t> page_load_epoch{0};
    // Serialises a session swap's login with the auto-logout; held across waits.
    rt::OnePermitLock session_operation;
    // Raised after every session swap that logged in.
    std::atomic<std::uint64_t> swap_counter{0};

    util::Mutex<std::optional<ruzad_ived::page::PageKind>> current_page;
    util::Mutex<bool> current_page_has_inventory{false};
    util::Mutex<std::optional<std::string>> current_page_escape;
    util::Mutex<std::optional<ruzad_ived::page::PageKind>> session_page;
    util::Mutex<bool> session_live{false};
    util::Mutex<std::optional<SessionCreds>> session_creds;
    util::Mutex<std::optional<rt::Instant>> last_activity;
    util::Mutex<std::optional<std::string>> last_go_target;
    util::Mutex<bool> last_session_expired{false};
    util::Mutex<std::optional<std::filesystem::path>> cookies_path;
    util::Mutex<std::optional<std::filesystem::path>> vitals_path;
    util::Mutex<std::optional<rt::Instant>> vitals_observed_at;
    player_state::PlayerStateSlot player_state;
    util::Mutex<std::uint64_t> page_fetches{0};
    util::Mutex<request_window::RequestWindow> request_storm;
    util::Mutex<std::optional<std::string>> replay_main; // body bytes
    frame_reload::FrameLinkSlot frame_link;
    util::Mutex<std::optional<nlohmann::json>> game_palette;
    util::Mutex<bool> underground{false};
    util::Mutex<bool> auto_logout_mute{false};

    // The route in force and the client built for it; replaced together.
    util::Mutex<std::string> endpoint_id{std::string(DEFAULT_ROUTE)};
    util::RwLock<SharedClient> upstream_client;
    util::RwLock<std::optional<ruzad_ived::settings::proxy::ProxyConfig>> session_proxy;
    // What client builds take from the world (host names, resolver); tests set their own.
    const upstream::ClientEnvironment client_environment;

    ProxyState(
        std::filesystem::path sessions_root,
        cookie_jar::SharedCookieJar jar,
        event_sink::SharedEventSink sink,
        std::shared_ptr<storage_health::StorageHealth> health,
        SharedClient client,
        upstream::ClientEnvironment environment);

    ProxyState(const ProxyState&) = delete;
    ProxyState& operator=(const ProxyState&) = delete;
};

using SharedProxyState = std::shared_ptr<ProxyState>;

// Makes an empty jar, the client of route "default" with no egress proxy, and
// the record around them. Fails only with the client builder's error.
[[nodiscard]] std::expected<SharedProxyState, std::string> build_proxy_state(
    std::filesystem::path sessions_root,
    event_sink::SharedEventSink sink,
    std::shared_ptr<storage_health::StorageHealth> health,
    upstream::ClientEnvironment environment = {});

// A copy of the route id.
[[nodiscard]] std::string endpoint_id(ProxyState& state);

// A copy of the client handle, taken under the read lock.
[[nodiscard]] SharedClient upstream_client(const ProxyState& state);

// Builds the client of `route_id` with the egress proxy in force and stores the
// id and the client together; on a build failure nothing changes.
[[nodiscard]] std::expected<void, std::string> apply_endpoint(ProxyState& state, std::string_view route_id);

} // namespace rozuz_ovezoz::proxy_state
