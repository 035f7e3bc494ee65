#pragma once

// Engine-made page requests: a game page loaded through the local proxy as
// the game frame would load it (session cookies, rewrite, after-load hook,
// page callbacks, replay), judged by a mode, and followed by a reload of the
// front end's game frame.
//
// Thread: the caller's task; any number at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/proxy/gate.hpp"
#include "rozuz_ovezoz/proxy/message.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::proxy::self_fetch
{

enum class FetchMode : std::uint8_t
{
    Page,     // 2xx and a game page
    Lenient,  // 2xx
    NotLogin, // 2xx with a page kind other than Login
};

struct FetchOutcome
{
    std::uint16_t status = 0;
    std::optional<ruzad_ived::page::PageKind> page;
    std::string body;
};

// The engine's entry to the proxy, the session state the replay and the
// frame link live in, the sink the frame reloads go to and the proxy service
// that keeps the way back to the map.
struct SelfFetchPorts
{
    gate::GatePorts gate;
    proxy_state::SharedProxyState state;
    events::event_sink::SharedEventSink sink;
    std::shared_ptr<service::ProxyService> proxy;
};

// GET without a form, POST of the form (already encoded) with one; `path` is
// relative to the proxy root ("main.php?go=inv"). Every outcome comes back.
[[nodiscard]] FetchOutcome fetch_via_proxy(
    const SelfFetchPorts& ports,
    std::string path,
    std::optional<std::string> form,
    std::string_view source,
    FetchMode mode);

[[nodiscard]] std::optional<ruzad_ived::page::PageKind> fetch_page_via_proxy(
    const SelfFetchPorts& ports,
    std::string path,
    std::string_view source);

[[nodiscard]] std::optional<ruzad_ived::page::PageKind> fetch_page_via_proxy_lenient(
    const SelfFetchPorts& ports,
    std::string path,
    std::string_view source);

void visit_page_via_proxy(const SelfFetchPorts& ports, std::string path, std::string_view source);

void fetch_main_page(const SelfFetchPorts& ports, std::string_view source);

// One GET of the main page through the engine's entry; the whole answer, no
// judgement, reload or replay store.
[[nodiscard]] message::Answer request_main_page_via_proxy(const SelfFetchPorts& ports);

// The page the inventory last named as the way back to the map, else "main.php".
[[nodiscard]] std::optional<ruzad_ived::page::PageKind> fetch_map_return_page(
    const SelfFetchPorts& ports,
    std::string_view source);

// What the way back to a playable page needs beyond the proxy: the city
// location and the building exit live with the movement feature.
struct PlayableReturnPorts
{
    // Whether the character stands in a city whose location is known.
    std::function<bool()> city_location_known;
    // Leaves the current building or interior for the map; the outcome's
    // debug form ("Arrived", "NoExit" …).
    std::function<std::string()> exit_building;
};

// The way back to the map, and out of a building when it did not land on
// the map or on a city page with a known location. Nothing is answered; a
// failed exit shows in the debug log only.
void return_to_map(const SelfFetchPorts& ports, const PlayableReturnPorts& exit, std::string_view source);

} // namespace rozuz_ovezoz::proxy::self_fetch
