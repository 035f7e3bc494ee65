#include "rozuz_ovezoz/proxy/self_fetch.hpp"

#include <algorithm>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/proxy/bookkeeping.hpp"
#include "rozuz_ovezoz/proxy/gate.hpp"

namespace rozuz_ovezoz::proxy::self_fetch
{

namespace
{

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::proxy";
constexpr std::string_view ENGINE_ORIGIN = "vivovir://localhost/";

using ruzad_ived::page::PageKind;

// What a URL can carry unescaped: the unreserved and reserved characters and "%".
bool fits_url(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

bool succeeded(const FetchOutcome& outcome, FetchMode mode)
{
    const bool ok_status = outcome.status >= 200 && outcome.status <= 299;
    switch (mode)
    {
        case FetchMode::Page:
            return ok_status && bookkeeping::is_game_page(outcome.page);
        case FetchMode::Lenient:
            return ok_status;
        case FetchMode::NotLogin:
            return ok_status && outcome.page && outcome.page->variant != PageKind::Variant::Login;
    }
    return false;
}

void reload_frame(const SelfFetchPorts& ports, std::string_view source, events::frame_reload::FrameReloadKind kind)
{
    proxy_state::ProxyState& state = *ports.state;
    events::frame_reload::request_frame_reload(
        events::frame_reload::FrameReloadPorts{*ports.sink, state.frame_link, state.page_load_epoch},
        source,
        kind);
}

std::string page_text(const std::optional<PageKind>& page)
{
    return page ? std::string(ruzad_ived::page::variant_name(page->variant)) : std::string("None");
}

} // namespace

FetchOutcome fetch_via_proxy(
    const SelfFetchPorts& ports,
    std::string path,
    std::optional<std::string> form,
    std::string_view source,
    FetchMode mode)
{
    if (path.empty() || !std::ranges::all_of(path, fits_url))
    {
        common::log::warn(
            LOG_TARGET,
            "{}: self-fetch of {} not built: {}",
            source,
            path,
            "the path holds a character a URL cannot");
        return FetchOutcome{.status = 400, .page = std::nullopt, .body = {}};
    }
    message::Request request;
    request.uri = std::string(ENGINE_ORIGIN) + path;
    if (form)
    {
        request.method = "POST";
        request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
        request.body = std::move(*form);
    }
    message::Answer answer = gate::handle_engine_request(std::move(request), ports.gate);
    FetchOutcome outcome{
        .status = static_cast<std::uint16_t>(std::clamp(answer.status, 0, 65535)),
        .page = answer.page,
        .body = std::move(answer.body),
    };
    if (succeeded(outcome, mode))
    {
        // The hook keeps game pages for the replay itself; what it does not
        // keep is kept here, so the frame shows what the engine was answered.
        // A lenient fetch never looks at the page, a login page included.
        if (outcome.status == 200 && !bookkeeping::is_game_page(outcome.page))
        {
            proxy_state::store_replay_main(*ports.state, outcome.body);
        }
        reload_frame(ports, source, events::frame_reload::FrameReloadKind::Replay);
        return outcome;
    }
    if (outcome.page && outcome.page->variant == PageKind::Variant::Login)
    {
        common::log::warn(
            LOG_TARGET,
            "{}: self-fetch of {} → {} (page: Login); leaving the repaint to the recovery path",
            source,
            path,
            http::status_text(outcome.status));
        return outcome;
    }
    common::log::warn(
        LOG_TARGET,
        "{}: self-fetch of {} → {} (page: {}); falling back to a live client reload",
        source,
        path,
        http::status_text(outcome.status),
        page_text(outcome.page));
    reload_frame(ports, source, events::frame_reload::FrameReloadKind::Fresh);
    return outcome;
}

std::optional<PageKind> fetch_page_via_proxy(const SelfFetchPorts& ports, std::string path, std::string_view source)
{
    return fetch_via_proxy(ports, std::move(path), std::nullopt, source, FetchMode::Page).page;
}

std::optional<PageKind> fetch_page_via_proxy_lenient(
    const SelfFetchPorts& ports,
    std::string path,
    std::string_view source)
{
    return fetch_via_proxy(ports, std::move(path), std::nullopt, source, FetchMode::Lenient).page;
}

void visit_page_via_proxy(const SelfFetchPorts& ports, std::string path, std::string_view source)
{
    (void)fetch_page_via_proxy(ports, std::move(path), source);
}

void fetch_main_page(const SelfFetchPorts& ports, std::string_view source)
{
    visit_page_via_proxy(ports, "main.php", source);
}

message::Answer request_main_page_via_proxy(const SelfFetchPorts& ports)
{
    message::Request request;
    request.uri = std::string(ENGINE_ORIGIN) + "main.php";
    return gate::handle_engine_request(std::move(request), ports.gate);
}

std::optional<PageKind> fetch_map_return_page(const SelfFetchPorts& ports, std::string_view source)
{
    std::optional<std::string> url = *locks::read_named(ports.proxy->map_return_url, service::MAP_RETURN_URL_SLOT);
    return fetch_page_via_proxy(ports, url.value_or("main.php"), source);
}

void return_to_map(const SelfFetchPorts& ports, const PlayableReturnPorts& exit, std::string_view source)
{
    const std::optional<PageKind> page = fetch_map_return_page(ports, source);
    if (page && page->variant == PageKind::Variant::Map)
    {
        return;
    }
    if (page && page->variant == PageKind::Variant::City && exit.city_location_known && exit.city_location_known())
    {
        return;
    }
    if (!exit.exit_building)
    {
        return;
    }
    common::log::debug(LOG_TARGET, "{}: escape after return-to-playable → {}", source, exit.exit_building());
}

} // namespace rozuz_ovezoz::proxy::self_fetch
