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
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/system/file_lock.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/proxy_state/client_builder.hpp"
#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"
#include "rozuz_ovezoz/proxy_state/guarded_text.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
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
// The largest main page body kept for "/__replay/main".
inline constexpr std::size_t REPLAY_MAIN_CAP = 8388608;
inline constexpr std::size_t PROXY_FETCH_PERMITS = 8;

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
inline constexpr std::string_view PLAYER_STATE = stores::player_state::SLOT_NAME;
inline constexpr std::string_view PAGE_FETCHES = "proxy_state.page_fetches";
inline constexpr std::string_view REQUEST_STORM = request_window::SLOT;
inline constexpr std::string_view REPLAY_MAIN = "proxy_state.replay_main";
inline constexpr std::string_view FRAME_LINK = events::frame_reload::FRAME_LINK_SLOT;
inline constexpr std::string_view GAME_PALETTE = "proxy_state.game_palette";
inline constexpr std::string_view UNDERGROUND = "proxy_state.underground";
inline constexpr std::string_view AUTO_LOGOUT_MUTE = "proxy_state.auto_logout_mute";
inline constexpr std::string_view ENDPOINT_ID = "proxy_state.endpoint_id";
// Unnamed in the record's own list; named here for their poison lines.
inline constexpr std::string_view UPSTREAM_CLIENT = "proxy_state.upstream_client";
inline constexpr std::string_view SESSION_PROXY = "proxy_state.session_proxy";
inline constexpr std::string_view SESSION_LOCK = "session_lock.slot";
// Held across a whole client rebuild, so the route id, the session proxy and
// the client always describe one build.
inline constexpr std::string_view REBUILD = "proxy_state.rebuild";
// Held by a cookie save from reading the path to writing the file, and by an
// unbinding from taking the path to deleting the file, so a save never
// brings back the file of a character that was just logged out.
inline constexpr std::string_view SESSION_FILES = "proxy_state.session_files";
} // namespace slot

using ruzad_ived::settings::proxy::ProxyConfig;

using guarded_text::GuardedText;

// Credentials of the running session. The passwords live in guarded memory
// and never reach a log line.
// The link that leaves the current page, and the short code of the control it
// came from ("up", "ret", ...).
struct PageEscape
{
    std::string link;
    std::string via;

    bool operator==(const PageEscape&) const = default;
};

struct SessionCreds
{
    std::string character_id; // folder under the sessions root
    std::string nick;
    GuardedText password;
    std::optional<GuardedText> flash_password{};
    std::optional<ProxyConfig> proxy{};

    bool operator==(const SessionCreds&) const = default;
};

using SharedClient = std::shared_ptr<http::Client>;
// The palette block pages receive: one immutable text, replaced whole.
using PaletteBlock = std::shared_ptr<const std::string>;

// The bound character's "session.lock", held open (and so locked) until released.
struct HeldSessionLock
{
    std::filesystem::path path;
    platform::system::file_lock::LockFile file;
};

struct ProxyState
{
    // Fixed for the record's life.
    std::filesystem::path sessions_root;
    cookie_jar::SharedCookieJar cookie_jar;
    events::event_sink::SharedEventSink sink;
    std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> storage_health;
    // Whether a game session is established: true once a login publishes
    // one, false when the game ends it or the character is deselected;
    // receivers are made on demand.
    rt::WatchSender<bool> session_watch;

    // Game requests sent by engine code and not yet finished.
    std::atomic<std::uint64_t> requests_in_flight{0};
    // Raised by the page hook once per page it handles.
    std::atomic<std::uint64_t> page_load_epoch{0};
    // Unix ms of the page hook's last run; the chat roster beacon reads it.
    std::atomic<std::uint64_t> last_page_load_ms{0};
    // Serialises a session swap's login with the auto-logout; held across waits.
    rt::OnePermitLock session_operation;
    // Raised after every session swap that logged in.
    std::atomic<std::uint64_t> swap_counter{0};
    // Raised after every successful command login.
    std::atomic<std::uint64_t> login_epoch{0};
    // main.php pages classified, by the page hook, the login and the session probe.
    std::atomic<std::uint64_t> main_page_observations{0};
    // Held by a command login from start to end, so such logins never overlap.
    rt::OnePermitLock login_lock;
    // One per upstream fetch of the local proxy's limited class.
    rt::Semaphore proxy_fetch_permits{PROXY_FETCH_PERMITS};

    locks::Mutex<std::optional<ruzad_ived::page::PageKind>> current_page;
    locks::Mutex<bool> current_page_has_inventory{false};
    locks::Mutex<std::optional<PageEscape>> current_page_escape;
    locks::Mutex<std::optional<ruzad_ived::page::PageKind>> session_page;
    locks::Mutex<bool> session_live{false};
    locks::Mutex<std::optional<SessionCreds>> session_creds;
    locks::Mutex<std::optional<rt::Instant>> last_activity;
    locks::Mutex<std::optional<std::string>> last_go_target;
    locks::Mutex<bool> last_session_expired{false};
    locks::Mutex<std::optional<std::filesystem::path>> cookies_path;
    locks::Mutex<std::optional<std::filesystem::path>> vitals_path;
    locks::Mutex<std::optional<rt::Instant>> vitals_observed_at;
    stores::player_state::PlayerStateSlot player_state;
    locks::Mutex<std::uint64_t> page_fetches{0};
    locks::Mutex<request_window::RequestWindow> request_storm;
    locks::Mutex<std::optional<std::string>> replay_main; // body bytes
    events::frame_reload::FrameLinkSlot frame_link;
    // The palette block pages receive now; replaced whole, never edited. Empty
    // until the engine stores its first block; pages then get the default one.
    locks::Mutex<PaletteBlock> game_palette;
    locks::Mutex<bool> underground{false};
    locks::Mutex<bool> auto_logout_mute{false};
    locks::Mutex<std::optional<HeldSessionLock>> session_lock;
    locks::Mutex<std::monostate> rebuild;
    locks::Mutex<std::monostate> session_files;

    // The route in force and the client built for it; replaced together.
    locks::Mutex<std::string> endpoint_id{std::string(DEFAULT_ROUTE)};
    locks::RwLock<SharedClient> upstream_client;
    locks::RwLock<std::optional<ProxyConfig>> session_proxy;
    // What client builds take from the world (host names, resolver); tests set their own.
    const client_builder::ClientEnvironment client_environment;

    ProxyState(
        std::filesystem::path sessions_root,
        cookie_jar::SharedCookieJar jar,
        events::event_sink::SharedEventSink sink,
        std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health,
        SharedClient client,
        client_builder::ClientEnvironment environment);

    ProxyState(const ProxyState&) = delete;
    ProxyState& operator=(const ProxyState&) = delete;
};

// The kind of the page the game frame shows now; any thread.
[[nodiscard]] inline std::optional<ruzad_ived::page::PageKind> current_page_kind(ProxyState& state)
{
    return *locks::lock_named(state.current_page, slot::CURRENT_PAGE);
}

using SharedProxyState = std::shared_ptr<ProxyState>;

// Makes an empty jar, the client of route "default" with no egress proxy, and
// the record around them. Fails only with the client builder's error.
[[nodiscard]] std::expected<SharedProxyState, std::string> build_proxy_state(
    std::filesystem::path sessions_root,
    events::event_sink::SharedEventSink sink,
    std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health,
    client_builder::ClientEnvironment environment = {});

// A copy of the route id.
[[nodiscard]] std::string endpoint_id(ProxyState& state);

// A copy of the client handle, taken under the read lock; send without the lock.
[[nodiscard]] SharedClient upstream_client(const ProxyState& state);

// ---- Reading the record ----

[[nodiscard]] stores::player_state::PlayerState snapshot_player_state(ProxyState& state);
[[nodiscard]] std::optional<ruzad_ived::page::PageKind> session_page_kind(ProxyState& state);
// The current page's kind in lower case ("city_hall", "inventory"), "unknown" when none.
[[nodiscard]] std::string_view current_page_kind_name(ProxyState& state);
[[nodiscard]] std::string_view page_kind_name(const ruzad_ived::page::PageKind& kind);
[[nodiscard]] std::optional<ProxyConfig> saved_proxy_config(const ProxyState& state);
[[nodiscard]] std::optional<SessionCreds> session_credentials(ProxyState& state);
// A shared reference to the current palette block, empty before the first is
// stored; the lock is held only to copy it.
[[nodiscard]] PaletteBlock game_palette_block(ProxyState& state);

struct PageActivity
{
    std::uint64_t main_pages_since = 0; // never wraps below the mark
    std::uint64_t page_fetches = 0;
};

[[nodiscard]] PageActivity page_activity_since(ProxyState& state, std::uint64_t mark);

// ---- Changing the record ----

// Wakes receivers only when the value changes.
void set_session_watch(ProxyState& state, bool live);
// Bodies above REPLAY_MAIN_CAP empty the slot instead (with a warning).
void store_replay_main(ProxyState& state, std::string body);
// Linked when `main_frame_load`, or when no frame had loaded yet.
void mark_frame_linked(ProxyState& state, bool main_frame_load);
// Pages served from now on carry `block`.
void set_game_palette_block(ProxyState& state, PaletteBlock block);
void mute_auto_logout(ProxyState& state);
void clear_auto_logout_mute(ProxyState& state);
// Drops the credentials and the live flags, the session page and the replay body.
void end_session(ProxyState& state);
// Closes the held "session.lock", if any; the file stays.
void release_session_lock(ProxyState& state);
// What a login's credentials guard does with the copy it still holds when
// dropped: back into the record when that character is still bound and no
// credentials are held; dropped otherwise.
void restore_cached_credentials(ProxyState& state, SessionCreds creds);

// ---- The upstream client ----

// Builds the client of `route_id` and `proxy` from the session jar and stores
// the id, the proxy and the client; on a build failure nothing changes.
// Callers hold the rebuild lock (the apply operations below take it).
[[nodiscard]] std::expected<void, std::string> rebuild_upstream_client(
    ProxyState& state,
    std::string_view route_id,
    const std::optional<ProxyConfig>& proxy);

// Checks and applies a proxy setting with the current route.
[[nodiscard]] std::expected<void, std::string> apply_proxy(ProxyState& state, std::optional<ProxyConfig> proxy);

// Applies a route with the proxy in force.
[[nodiscard]] std::expected<void, std::string> apply_endpoint(ProxyState& state, std::string_view route_id);

// Brings the session proxy in line with the credentials' one; nothing is
// rebuilt when they already agree.
[[nodiscard]] std::expected<void, std::string> apply_credentials_proxy(ProxyState& state, const SessionCreds& creds);

// The end of a session's egress: the session proxy goes and a direct client
// of the same route takes the old one's place, so that the proxy settings and
// the old client's handles and kept connections, which carried the proxy
// password and the session's forms, go (curl's memory is wiped as freed) once
// the requests still holding the old client end. The same as applying no
// proxy; both logouts call it, and a later "no proxy" from the front end only
// builds another direct client.
[[nodiscard]] std::expected<void, std::string> drop_session_proxy(ProxyState& state);

// ---- The jar and the bound character's file ----

// Writes the jar to the bound character's "cookies.json"; without a bound
// character nothing is written (a warning) and it succeeds.
[[nodiscard]] std::expected<void, std::string> save_cookies(ProxyState& state);

// Empties the jar of a character that stays bound; its file is left.
[[nodiscard]] std::expected<void, std::string> reset_cookie_jar(ProxyState& state);

// Ends the session: the jar emptied, the character's "cookies.json" deleted,
// the character unbound and its session lock released.
[[nodiscard]] std::expected<void, std::string> deselect_character(ProxyState& state);

} // namespace rozuz_ovezoz::proxy_state
