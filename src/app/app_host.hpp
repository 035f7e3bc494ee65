#pragma once

// What the application serves through a web view host: the front end from
// the asset table and the commands of this build. The game proxy joins the
// scheme handler later; until then every path outside "/__app" answers 404.

#include <expected>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/authority.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/context.hpp"
#include "app/csp.hpp"
#include "platform/webview/gtk_host.hpp"
#include "platform/webview/webview.hpp"

namespace keldmark_lib::app_host
{

// The framework's command for the application's version.
inline constexpr std::string_view VERSION_COMMAND = "plugin:app|version";

// The bridge takes calls only from the front end's own top document in the
// main window, so every call comes from there.
inline constexpr commands::authority::Caller MAIN_CALLER{.window = "main", .webview = "main", .local = true};

using SharedDispatcher = std::shared_ptr<commands::dispatcher::Dispatcher>;

// The command that names the origin game pages are served on.
inline constexpr std::string_view GAME_ORIGIN_COMMAND = "get_game_origin";

// `context` must outlive the handlers. `policy` names the host's origins;
// `game_origin` is the host's content origin, answered to the front end.
// Without a dispatcher only the framework's version command is answered.
[[nodiscard]] platform::webview::Handlers handlers(
    const context::AppContext& context,
    csp::Policy policy,
    SharedDispatcher dispatcher = nullptr,
    std::string game_origin = {});

// The main window's settings: title, 1280 × 800, the default icon and the
// injected bridge script; an error when this build carries no such script.
[[nodiscard]] std::expected<platform::webview::gtk::Options, std::string> window_options(
    const context::AppContext& context);

// One command: a framework command passes the command authority first;
// unknown names answer "Command <name> not found".
void run_command(
    const context::AppContext& context,
    commands::dispatcher::Dispatcher* dispatcher,
    const std::string& name,
    nlohmann::json args,
    platform::webview::CommandReply reply);

} // namespace keldmark_lib::app_host
