/*
 * Decides whether a request may reach the pipeline and turns whatever comes back, errors included,
 * into an answer. Both entries set the engine mark and meet in run, which normalises the path,
 * refuses foreign hosts and then command calls with the same empty 404, and finishes the
 * pipeline's result. The order matters: the checks and the sending must work on the same
 * normalised address.
 */
#include "rozuz_ovezoz/proxy/gate.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/log.hpp"
#include "common/percent.hpp"
#include "rozuz_ovezoz/proxy/asset_cache.hpp"
#include "rozuz_ovezoz/proxy/bookkeeping.hpp"
#include "rozuz_ovezoz/proxy/content_type.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"

namespace rozuz_ovezoz::proxy::gate
{

namespace
{

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::proxy";

constexpr std::array DESKTOP_COMMAND_NAMES = std::to_array<std::string_view>({
#include "rozuz_ovezoz/proxy/desktop_command_names.inc"
});

constexpr std::array<std::string_view, 2> LOCAL_HOSTS = {"localhost", "game.localhost"};

// A value with control or non-ASCII bytes, such as a line break that would split the log line, is
// logged as "-", just like a missing one.
std::string loggable(const std::optional<std::string>& value)
{
    if (!value || !std::ranges::all_of(*value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); }))
    {
        return "-";
    }
    return *value;
}

message::Answer run(message::Request request, const GatePorts& ports)
{
    // Decided on and sent as one path: the game's server would otherwise
    // resolve the dot segments the gate never saw.
    request.uri = message::with_normalized_path(request.uri);
    const message::UriParts parts = message::split_uri(request.uri);
    if (!is_local_host(request.uri))
    {
        common::log::debug(LOG_TARGET, "foreign-host request refused: {}{}", parts.host.value_or(""), parts.path);
        return not_found_answer();
    }
    if (is_desktop_command_request(request))
    {
        common::log::warn(
            LOG_TARGET,
            "desktop command reached the game proxy, refused: {} {} (origin {}, referer {}, invoke key {})",
            request.method,
            request.uri,
            loggable(http::find_header(request.headers, "Origin")),
            loggable(http::find_header(request.headers, "Referer")),
            http::find_header(request.headers, INVOKE_KEY_HEADER).has_value());
        return not_found_answer();
    }
    // Worked out now because the request, whose address `parts` was split from, is moved into the
    // pipeline below.
    const bool static_file = asset_cache::is_get_for_page(request.method, parts.path);
    // Holding the setup keeps the plain links pointer given to finish_answer valid until the
    // answer is done. Without a proxy service there are no links, and documents stay as they are.
    const std::shared_ptr<const service::OriginSetup> origin =
        ports.pipeline.after_load.proxy ? service::origin_setup(*ports.pipeline.after_load.proxy) : nullptr;
    auto answered = pipeline::proxy_request(std::move(request), ports.pipeline);
    if (!answered)
    {
        common::log::warn(LOG_TARGET, "proxy error: {}", answered.error());
        // The player reads the first line; the reason stays below it for a report.
        return finish_answer(
            message::text_answer(
                502,
                "Страница не загрузилась: сервер игры не ответил. Попробуйте обновить страницу позже.\n\n"
                "vivovir error: " +
                    answered.error()),
            static_file,
            nullptr);
    }
    return finish_answer(std::move(*answered), static_file, origin ? origin->rewriter->links.get() : nullptr);
}

bool is_refused_path(std::string_view path)
{
    if (path.starts_with(PLUGIN_PATH_PREFIX) || path.starts_with(BRIDGE_PREFIX))
    {
        return true;
    }
    // The table holds names without the "/", so the path needs at least that one character:
    // substr(1) throws on an empty path. A name must match whole, while the prefixes above refuse
    // everything below them.
    return std::ranges::find(DESKTOP_COMMAND_NAMES, path.substr(1)) != DESKTOP_COMMAND_NAMES.end();
}

} // namespace

std::span<const std::string_view> desktop_command_names()
{
    return DESKTOP_COMMAND_NAMES;
}

bool is_local_host(std::string_view uri)
{
    const auto host = message::split_uri(uri).host;
    return !host ||
           std::ranges::any_of(LOCAL_HOSTS, [&](std::string_view local) { return http::iequals(*host, local); });
}

bool is_desktop_command_request(const message::Request& request)
{
    // The header's presence is enough; its value is not looked at.
    if (http::find_header(request.headers, INVOKE_KEY_HEADER))
    {
        return true;
    }
    const std::string sent = message::normalized_path(message::split_uri(request.uri).path);
    // Also as a server that decodes every escape before it resolves the dots
    // would read it ("/x/..%2Fget_settings").
    const std::string decoded = common::percent::percent_decode(sent);
    // The first test catches "/plugin%3Aapp". "/x/..%2Fget_settings" decodes to
    // "/x/../get_settings", which passes it; only normalising again gives "/get_settings" for the
    // second.
    return is_refused_path(decoded) || is_refused_path(message::normalized_path(decoded));
}

message::Answer not_found_answer()
{
    return message::text_answer(404, {});
}

message::Answer finish_answer(message::Answer answer, bool static_file, const links::LinkConfig* links)
{
    // Documents leave here before the caching step, so an HTML answer to a static-file request
    // gets no cache lifetime.
    if (content_type::is_html_response(answer.headers))
    {
        if (links != nullptr)
        {
            answer.body = links::add_lazy_loading(std::move(answer.body), *links);
        }
        return answer;
    }
    // Limited to 200, so that a 502 or 404 in place of an image is not given the week's lifetime.
    if (static_file && answer.status == 200)
    {
        message::set_header(answer.headers, "Cache-Control", bookkeeping::cache_header_value());
    }
    return answer;
}

message::Answer handle_webview_request(message::Request request, const GatePorts& ports)
{
    // Overwritten whatever the request came with: the mark tells which entry was used.
    request.engine_made = false;
    return run(std::move(request), ports);
}

message::Answer handle_engine_request(message::Request request, const GatePorts& ports)
{
    request.engine_made = true;
    return run(std::move(request), ports);
}

} // namespace rozuz_ovezoz::proxy::gate
