#pragma once

// What the application serves through a web view host: the front end from
// the asset table, the game's content through the engine's local proxy, and
// the commands of this build.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/authority.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/commands/managed.hpp"
#include "app/context/context.hpp"
#include "app/window/csp.hpp"
#include "platform/webview/gtk_host.hpp"
#include "platform/webview/webview.hpp"
#include "rozuz_ovezoz/proxy/message.hpp"

namespace keldmark_lib::window::app_host
{

// The framework's command for the application's version.
inline constexpr std::string_view VERSION_COMMAND = "plugin:app|version";

// The bridge takes calls only from the front end's own top document in the
// main window, so every call comes from there.
inline constexpr commands::authority::Caller MAIN_CALLER{.window = "main", .webview = "main", .local = true};

using SharedDispatcher = std::shared_ptr<commands::dispatcher::Dispatcher>;

// Serves one request of the content origin; called on a host thread, it
// answers later from an engine task that no other request waits behind.
using GameContent = std::function<void(platform::webview::Request request, platform::webview::Responder responder)>;

// Where a content request runs. `Caller`: on the host's thread that hands it
// over, for a host whose thread waits for the answer anyway and serves no
// other request meanwhile (the loopback host's); handing a page to a worker
// there and back costs two wake-ups and nothing else. Such a host must wait
// for its requests to end before the engine goes.
enum class ContentThread
{
    Worker,
    Caller,
};

// Puts `content_origin` (the host's, as the view addresses game pages) in
// force for the engine's proxy and runs each content request through the
// proxy's web view entry on a worker of `request_workers` that serves no
// other request meanwhile, with its own copy of the engine's handles; the
// workers live as long as the returned handler (with `ContentThread::Caller`,
// on the calling thread instead; one that comes once the engine stops is
// dropped, answered by its responder). Nothing (404 for game paths) without
// an engine. The form over the engine's bare ports is in `game_content.hpp`.
[[nodiscard]] GameContent game_content(
    const std::shared_ptr<commands::managed::EngineState>& engine,
    const std::string& content_origin,
    ContentThread thread = ContentThread::Worker);

// The web view's request in the proxy's form, and the proxy's answer in the host's.
[[nodiscard]] rozuz_ovezoz::proxy::message::Request to_proxy_request(platform::webview::Request request);
[[nodiscard]] platform::webview::Response to_view_response(rozuz_ovezoz::proxy::message::Answer answer);

// `context` must outlive the handlers. `policy` names the host's origins.
// Without a dispatcher only the framework's version command is answered (the
// game's origin is the dispatcher's, from what `game` put in force); without
// `game`, every path outside "/__app" answers 404.
[[nodiscard]] platform::webview::Handlers handlers(
    const context::AppContext& context,
    window::csp::Policy policy,
    SharedDispatcher dispatcher = nullptr,
    GameContent game = {});

// The main window's settings: title, 1280 × 800, the default icon and the
// injected bridge script; an error when this build carries no such script.
[[nodiscard]] std::expected<platform::webview::gtk_host::Options, std::string> window_options(
    const context::AppContext& context);

// One command: a framework command passes the command authority first;
// unknown names answer "Command <name> not found".
void run_command(
    const context::AppContext& context,
    commands::dispatcher::Dispatcher* dispatcher,
    const std::string& name,
    nlohmann::json args,
    platform::webview::CommandReply reply);

} // namespace keldmark_lib::window::app_host
