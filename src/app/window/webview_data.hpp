#pragma once

// The web view's data folder (its profile: cache, the front end's storage)
// inside the application's data folder. Its name carries the accessibility
// mode and the WebKitGTK version, so each pair has a profile of its own; the
// sweep removes the folders other versions and modes left behind.
//
// Every running copy holds a shared lock on "webview.lock" in its folder, so
// the sweep, which needs the lock exclusively, never removes a profile in use.
//
// Thread: `webview_folder_name` anywhere; the sweep runs on a thread of its own.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/file_lock.hpp"

namespace keldmark_lib::window::webview_data
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::window::webview_data";
inline constexpr std::string_view LOCK_FILE = "webview.lock";
inline constexpr std::string_view ACCESSIBILITY_VARIABLE = "KELDMARK_WEBVIEW_ACCESSIBILITY";

// "webview" when accessibility is on (the variable is exactly "1"), else
// "webview-noax"; then "-" and the version with every character other than
// ASCII letters, digits and "." written "-". No version, no suffix.
[[nodiscard]] std::string webview_folder_name(
    std::optional<std::string_view> accessibility,
    std::optional<std::string_view> version);

// Whether a name left in the data folder is an old profile ("webview",
// "webview-noax", "webview-<digit>…", "webview-noax-<digit>…", each maybe with
// a ".trash-" tail, and the runtime's default "EBWebView").
[[nodiscard]] bool is_stale_name(std::string_view name);

// Creates the folder and takes its lock, held while the result lives.
[[nodiscard]] std::expected<platform::system::file_lock::LockFile, std::string> hold_folder(
    const std::filesystem::path& folder);

// Removes stale profiles no copy holds; returns how many went.
std::size_t sweep_webview_data(const std::filesystem::path& data_folder, std::string_view current_name);

} // namespace keldmark_lib::window::webview_data
