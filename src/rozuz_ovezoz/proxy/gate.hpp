#pragma once

// The two entries of the local scheme into the proxy: the web view's (the
// application runs each of its game requests through it on a task of its
// own) and the engine's own page requests. Both let only local hosts pass,
// refuse calls of the desktop commands that reached the scheme instead of the
// command bridge, run the pipeline, and finish its answer: an error becomes a
// 502, static files get a week's cache lifetime, documents lazy images.
// The front end under "/__app" is the application's to serve, before this.
//
// Thread: the request's task. The entries keep nothing between requests.

#include <span>
#include <string_view>

#include "rozuz_ovezoz/proxy/links.hpp"
#include "rozuz_ovezoz/proxy/message.hpp"
#include "rozuz_ovezoz/proxy/pipeline.hpp"

namespace rozuz_ovezoz::proxy::gate
{

// The bridge's secret header: a command call carries it, a game page never.
inline constexpr std::string_view INVOKE_KEY_HEADER = "X-Keldmark-Token";
// A desktop command's path ("/plugin%3A…" as the web view sends it), as the
// path reads once its escapes are decoded.
inline constexpr std::string_view PLUGIN_PATH_PREFIX = "/plugin:";
// The loopback host's command and event bridge paths: a call of them that
// reaches the content origin is a command call too.
inline constexpr std::string_view BRIDGE_PREFIX = "/__bridge/";

// Every command name of the application, in its table's order.
[[nodiscard]] std::span<const std::string_view> desktop_command_names();

// No authority, or the host "localhost" or the content host
// "game.localhost", ASCII letters compared without regard to case.
[[nodiscard]] bool is_local_host(std::string_view uri);

// The invoke-key header, "/" plus a command name, a "/plugin:" path, or a
// bridge path; the path is compared as `message::normalized_path` makes it
// and once its %XX escapes (either case) are decoded, so
// "/plugin:app|version", "/plugin%3aapp%7Cversion", "/vault%5Funlock" and
// "/x/../get_settings" are all refused. The entries below send the request
// with that normalised path.
[[nodiscard]] bool is_desktop_command_request(const message::Request& request);

// 404, "text/plain; charset=utf-8", empty body.
[[nodiscard]] message::Answer not_found_answer();

// A document gets lazy images (with the origin's links); otherwise a 200
// answer to a static-file request gets the week's Cache-Control.
[[nodiscard]] message::Answer finish_answer(message::Answer answer, bool static_file, const links::LinkConfig* links);

// The pipeline that answers a request that passed; its proxy service's
// origin links finish a document.
struct GatePorts
{
    pipeline::PipelinePorts pipeline;
};

// Gate, pipeline and finishing for one request; never fails.
[[nodiscard]] message::Answer handle_webview_request(message::Request request, const GatePorts& ports);

// The same for a request the engine built (it carries the engine's mark).
[[nodiscard]] message::Answer handle_engine_request(message::Request request, const GatePorts& ports);

} // namespace rozuz_ovezoz::proxy::gate
