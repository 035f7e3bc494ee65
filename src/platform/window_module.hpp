#pragma once

// The window's libraries (GTK, WebKitGTK, the tray and notifications) live in
// a module beside the program, "keldmark-window.so", loaded only when the
// window opens: `--serve` never maps them (they were most of its idle memory).
//
// The module resolves the rest of the platform layer and the log from the
// program itself, which exports them; it hands back its desktop through the
// one C-linkage entry point `keldmark_window_entry`.
//
// Thread: the main thread.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/desktop/desktop.hpp"
#include "platform/dialogs.hpp"

namespace platform::window_module
{

inline constexpr std::string_view FILE_NAME = "keldmark-window.so";
inline constexpr const char* ENTRY_SYMBOL = "keldmark_window_entry";
// Raised whenever `Entry` changes, so an old module beside a new program is refused.
inline constexpr int ENTRY_VERSION = 1;

struct Entry
{
    int version = ENTRY_VERSION;
    // Initialises GTK once per process; false when there is no display.
    bool (*init_display)() = nullptr;
    // Needs `init_display`. One per process.
    std::expected<std::unique_ptr<desktop::Desktop>, std::string> (*create_desktop)() = nullptr;
    // The installed WebKitGTK's version, "2.50.6".
    std::string (*webkit_version)() = nullptr;
    void (*show_error_box)(std::string_view title, std::string_view text, dialogs::Level level) = nullptr;
    void (*ask)(dialogs::Question question, std::function<void(bool confirmed)> answered) = nullptr;
};

using EntryFunction = const Entry* (*)();

// Loads the module from the running program's folder, once; later calls give
// the same answer. The error names the file and why it failed, and starts
// with "webview" (the start-up box then explains the missing component).
[[nodiscard]] std::expected<const Entry*, std::string> load();

// The module's entry once `load` has succeeded; null before.
[[nodiscard]] const Entry* loaded();

} // namespace platform::window_module
