#pragma once

// The player_info plugin: the page callbacks that read the tiredness and the
// effects of the own character from info and inventory pages ("player:
// tiredness", "player:effects"), and the refresh worker that keeps the own
// info and the session marker cookie "DevizIdir" fresh.
//
// Thread: the callbacks run on the proxy's request tasks; the worker is one
// task of its own. Each takes only its ports.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/player_info/page/self_info.hpp"

namespace rozuz_ovezoz::plugins::player_info
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::player_info";
inline constexpr std::string_view MARKER_TARGET = "rozuz_ovezoz::proxy_state";
inline constexpr std::string_view EFFECTS_EVENT = "player:effects";
inline constexpr std::string_view MARKER_COOKIE = "DevizIdir";
inline constexpr std::chrono::seconds LIVE_DELAY{180};
inline constexpr std::chrono::seconds IDLE_DELAY{10};
// A marker with no more than this left is renewed ...
inline constexpr std::int64_t MARKER_MARGIN_SEC = 3600;
// ... to now plus this.
inline constexpr std::int64_t MARKER_LIFETIME_SEC = 86400;

using ruzad_ived::plugins::player_info::page::self_info::ActiveEffect;

struct PageCallbackPorts
{
    events::event_sink::SharedEventSink sink;
    // Records the tiredness in the player state.
    std::function<void(std::uint8_t)> record_tiredness;
    // The heal watch's look at the effects, labelled "page-effects".
    std::function<void(std::span<const ActiveEffect>)> observe_effects;
};

void on_tiredness_page(const PageCallbackPorts& ports, std::string_view body);
void on_effects_page(const PageCallbackPorts& ports, std::string_view body);

// Adds "effects": [{"code", "name", "size", "leftSec"}, ...] in list order.
void json_insert_effects_list(nlohmann::json& out, std::span<const ActiveEffect> effects);

// The largest "DevizIdir" value that reads as a decimal number (one leading
// "+" allowed) among the cookies; none without one.
[[nodiscard]] std::optional<std::uint64_t> marker_deadline(std::span<const proxy_state::cookies::StoredCookie> cookies);

struct MarkerPorts
{
    proxy_state::cookie_jar::SessionCookieJar* jar = nullptr;
    // The game's main base address, without the trailing "/".
    std::string main_base;
    // Unix seconds.
    std::int64_t now = 0;
    // Writes the jar to the character's cookie file; spawned, not waited for.
    std::function<void()> persist;
};

// Renews the marker when it is missing or has an hour or less left. Failures
// are logged, never returned. The caller checks the session cookie.
void renew_session_marker(const MarkerPorts& ports);

// The renewal's write of the jar to the character's cookie file, through the
// one jar writer (a failed write reaches the storage health report); a
// failure is logged here.
void persist_renewed_jar(proxy_state::ProxyState& state);

struct WorkerPorts
{
    // The session cookie "ZadurAruv" is in the jar.
    std::function<bool()> session_live;
    std::function<void()> renew_marker;
    // Sends the own-info action and waits for its reply; false when the
    // queue refused it.
    std::function<bool()> fetch_self_info;
    // False when the engine stops.
    std::function<bool(std::chrono::seconds)> sleep;
};

// Logs its start, then every 180 s while live (10 s otherwise) renews the
// marker and fetches the own info. Ends only when `sleep` answers false.
void run_player_info_worker(const WorkerPorts& ports);

} // namespace rozuz_ovezoz::plugins::player_info
