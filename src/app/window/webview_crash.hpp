#pragma once

// What the client does when the web view's web process ends: a crash, or the
// process killed for its memory, reloads the window, unless the last such
// reload was less than 90 s ago; then the client stops instead of reloading
// a crashing page for ever. An end the client asked for is only logged.
//
// The time of the last reload is the modification time of an empty stamp
// file in the configuration folder, so the guard holds across a restart too.
//
// Thread: the main thread.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/shell/startup_checks.hpp"
#include "platform/desktop/desktop.hpp"

namespace keldmark_lib::window::webview_crash
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::window::webview_crash";
inline constexpr std::string_view STAMP_FILE = "webview-restart.stamp";
inline constexpr std::chrono::seconds LOOP_GUARD{90};

enum class CrashAction
{
    LogOnly,
    Reload,
    BreakLoop,
};

[[nodiscard]] std::string_view reason_name(platform::desktop::Termination reason);

// A stamp from 0 up to (not including) 90 s before `now`; a stamp in the
// future is no loop.
[[nodiscard]] bool within_loop_guard(std::filesystem::file_time_type stamp, std::filesystem::file_time_type now);

// Logs the end and decides. For a reload the stamp is written first (a failed
// write is logged and the reload goes on); without a stamp path every crash
// reloads.
[[nodiscard]] CrashAction on_web_process_terminated(
    platform::desktop::Termination reason,
    const std::optional<std::filesystem::path>& stamp,
    std::filesystem::file_time_type now);

// The box shown before the client stops.
[[nodiscard]] shell::startup_checks::DialogText loop_dialog_text();

} // namespace keldmark_lib::window::webview_crash
