#pragma once

// Why the web view was refused, as the web view runtime logged it, kept for
// the refusal's own log line and for the start-up explanation.
//
// Thread: any.

#include <optional>
#include <string>
#include <string_view>

namespace keldmark_lib::window::window_lost
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::window::window_lost";
inline constexpr std::string_view WEBVIEW_RUNTIME_TARGET = "platform::webview::gtk";

[[nodiscard]] bool is_webview_runtime_target(std::string_view target);

// Keeps the text from "failed to create webview" on, replacing an earlier
// cause; a text without it changes nothing.
void capture_webview_cause(std::string_view message);

[[nodiscard]] std::optional<std::string> webview_cause();

} // namespace keldmark_lib::window::window_lost
