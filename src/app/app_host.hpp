#pragma once

// What the application serves through a web view host: the front end from
// the asset table and the commands of this build. The game proxy joins the
// scheme handler later; until then every path outside "/__app" answers 404.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "app/context.hpp"
#include "app/csp.hpp"
#include "platform/webview/gtk_host.hpp"
#include "platform/webview/webview.hpp"

namespace keldmark_lib::app_host
{

// The framework's command for the application's version.
inline constexpr std::string_view VERSION_COMMAND = "plugin:app|version";

// The command that names the origin game pages are served on.
inline constexpr std::string_view GAME_ORIGIN_COMMAND = "get_game_origin";

// `context` must outlive the handlers. `policy` names the host's origins;
// `game_origin` is the host's content origin, answered to the front end.
[[nodiscard]] platform::webview::Handlers handlers(
    const context::AppContext& context,
    csp::Policy policy,
    std::string game_origin = {});

// The main window's settings: title, 1280 × 800, the default icon and the
// injected bridge script; an error when this build carries no such script.
[[nodiscard]] std::expected<platform::webview::gtk::Options, std::string> window_options(
    const context::AppContext& context);

// One command; unknown names answer "Command <name> not found".
void run_command(
    const context::AppContext& context,
    const std::string& name,
    const nlohmann::json& args,
    platform::webview::CommandReply reply);

} // namespace keldmark_lib::app_host
