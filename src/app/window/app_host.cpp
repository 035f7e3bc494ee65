#include "app/window/app_host.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "app/assets/app_assets.hpp"
#include "app/commands/engine_state.hpp"
#include "app/window/game_content.hpp"
#include "app/window/request_workers.hpp"
#include "common/log.hpp"
#include "common/log_repeats.hpp"
#include "rozuz_ovezoz/proxy/gate.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/tasks/loop.hpp"

namespace keldmark_lib::window::app_host
{

using platform::webview::CommandReply;
using platform::webview::Request;
using platform::webview::Responder;
using platform::webview::Response;

namespace
{

// The lines of requests are logged once a kind with a count per this interval.
constexpr auto REQUEST_LOG_INTERVAL = std::chrono::seconds(10);

} // namespace

void run_command(
    const context::AppContext& context,
    commands::dispatcher::Dispatcher* dispatcher,
    const std::string& name,
    nlohmann::json args,
    CommandReply reply)
{
    if (auto refused = commands::authority::gate(commands::authority::command_authority(), name, MAIN_CALLER))
    {
        reply.reject(std::move(*refused));
        return;
    }
    if (name == VERSION_COMMAND)
    {
        reply.resolve(context.config.version);
        return;
    }
    if (dispatcher != nullptr && dispatcher->invoke_handler(name, std::move(args), reply))
    {
        return;
    }
    reply.reject(fmt::format("Command {} not found", name));
}

std::expected<platform::webview::gtk_host::Options, std::string> window_options(const context::AppContext& context)
{
    auto script = assets::app_assets::injected_script(*context.assets, "/bridge.js");
    if (!script)
    {
        return std::unexpected(std::string("this build carries no bridge script for the window"));
    }
    return platform::webview::gtk_host::Options{
        .title = context.config.product_name,
        .width = 1280,
        .height = 800,
        .icon_rgba = {context.default_window_icon.begin(), context.default_window_icon.end()},
        .icon_size = context::ICON_SIZE,
        .bridge_script = std::move(*script),
        .data_dir = {},
        .wm_class = {},
        .close_requested = {},
        .destroyed = {},
        .web_process_terminated = {},
    };
}

rozuz_ovezoz::proxy::message::Request to_proxy_request(Request request)
{
    rozuz_ovezoz::proxy::message::Request out;
    out.method = std::move(request.method);
    out.uri = std::move(request.uri);
    out.body = std::move(request.body);
    out.headers.reserve(request.headers.size());
    for (auto& [name, value] : request.headers)
    {
        out.headers.push_back({std::move(name), std::move(value)});
    }
    return out;
}

Response to_view_response(rozuz_ovezoz::proxy::message::Answer answer)
{
    Response out{.status = answer.status, .headers = {}, .body = std::move(answer.body)};
    out.headers.reserve(answer.headers.size());
    for (auto& header : answer.headers)
    {
        out.headers.emplace_back(std::move(header.name), std::move(header.value));
    }
    return out;
}

namespace
{

void serve_game_request(const rozuz_ovezoz::proxy::gate::GatePorts& gate, Request request, Responder responder)
{
    auto answer = rozuz_ovezoz::proxy::gate::handle_webview_request(to_proxy_request(std::move(request)), gate);
    responder.respond(to_view_response(std::move(answer)));
}

} // namespace

GameContent game_content(rozuz_ovezoz::engine::AppPorts engine, const std::string& content_origin, ContentThread thread)
{
    rozuz_ovezoz::proxy::service::set_local_origin(
        *engine.proxy,
        content_origin,
        engine.proxy_state->client_environment.hosts,
        engine.asset_cache->folder);
    if (thread == ContentThread::Caller)
    {
        return
            [stop = engine.runtime->stop_token(), gate = std::move(engine.gate)](Request request, Responder responder) {
                if (stop.stop_requested())
                {
                    return;
                }
                rozuz_ovezoz::tasks::loop::guarded("keldmark_lib", window::request_workers::WORKER_TASK_NAME, [&] {
                    serve_game_request(gate, std::move(request), std::move(responder));
                });
            };
    }
    // The host's thread must not wait for the game, nor one request for another.
    auto workers = std::make_shared<window::request_workers::RequestWorkers>(engine.runtime);
    return [workers = std::move(workers), gate = std::move(engine.gate)](Request request, Responder responder) {
        workers->submit([gate, request = std::move(request), responder = std::move(responder)]() mutable {
            serve_game_request(gate, std::move(request), std::move(responder));
        });
    };
}

GameContent game_content(
    const std::shared_ptr<commands::managed::EngineState>& engine,
    const std::string& content_origin,
    ContentThread thread)
{
    if (!engine)
    {
        return {};
    }
    return game_content(engine->ports, content_origin, thread);
}

platform::webview::Handlers handlers(
    const context::AppContext& context,
    window::csp::Policy policy,
    SharedDispatcher dispatcher,
    GameContent game)
{
    auto shared_policy = std::make_shared<const window::csp::Policy>(std::move(policy));
    // Any local process can send requests in a loop: their lines come one a
    // kind with a count per interval.
    auto request_lines = std::make_shared<common::log_repeats::RepeatLimiter>(REQUEST_LOG_INTERVAL);
    return platform::webview::Handlers{
        .scheme =
            [&context, shared_policy, request_lines, game = std::move(game)](Request request, Responder responder) {
                if (platform::webview::is_front_end_path(request.path))
                {
                    if (auto cue = assets::app_assets::serve_cue_file(request.path, context.custom_sounds))
                    {
                        responder.respond(std::move(*cue));
                        return;
                    }
                    responder.respond(assets::app_assets::serve_app_asset(
                        *context.assets,
                        *shared_policy,
                        request.path,
                        context.pictures,
                        context.emoji_font,
                        request_lines.get()));
                    return;
                }
                // Game pages only ever run on the content origin, never beside the front end.
                if (game && request.origin == platform::webview::Origin::Content)
                {
                    game(std::move(request), std::move(responder));
                    return;
                }
                request_lines->write(
                    common::log::Level::Debug,
                    "keldmark_lib",
                    "scheme: nothing serves the path yet",
                    fmt::format("scheme: nothing serves {} yet", platform::webview::loggable_path(request.path)));
                responder.respond(
                    Response{.status = 404, .headers = {{"Content-Type", "text/plain; charset=utf-8"}}, .body = {}});
            },
        .command =
            [&context, dispatcher](std::string name, nlohmann::json args, CommandReply reply) {
                run_command(context, dispatcher.get(), name, std::move(args), std::move(reply));
            },
        .ends_secret_use = commands::dispatcher::ends_secret_use,
    };
}

} // namespace keldmark_lib::window::app_host
