#pragma once

// The window's libraries (GTK, WebKitGTK, the tray and notifications) live in
// a module, "keldmark-window.so", loaded only when the window opens: `--serve`
// never maps them (they were most of its idle memory).
//
// The module travels inside the program, which loads it from a sealed
// in-memory file: the updater's package is the executable alone, and a module
// kept beside it from another build would not match the program it resolves
// against. The module takes the rest of the platform layer and the log from
// the program, which exports them (window_exports.list), and hands back its
// desktop through the one C-linkage entry point `keldmark_window_entry`.
//
// Thread: the main thread.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/desktop/desktop.hpp"
#include "platform/desktop/dialogs.hpp"

namespace platform::window::window_module
{

// The in-memory file's name, as the process's maps show it.
inline constexpr const char* FILE_NAME = "keldmark-window.so";
inline constexpr const char* ENTRY_SYMBOL = "keldmark_window_entry";

struct Entry
{
    // Initialises GTK once per process; false when there is no display.
    bool (*init_display)() = nullptr;
    // Needs `init_display`. One per process.
    std::expected<std::unique_ptr<desktop::Desktop>, std::string> (*create_desktop)() = nullptr;
    // The installed WebKitGTK's version, "2.50.6".
    std::string (*webkit_version)() = nullptr;
    void (*show_error_box)(std::string_view title, std::string_view text, desktop::dialogs::Level level) = nullptr;
    void (*ask)(desktop::dialogs::Question question, std::function<void(bool confirmed)> answered) = nullptr;
};

using EntryFunction = const Entry* (*)();

// Loads the module, once; later calls give the same answer. The error says
// why (a library of the web engine missing, say) and starts with "webview",
// so the start-up box explains the missing component.
[[nodiscard]] std::expected<const Entry*, std::string> load();

// The module's entry once `load` has succeeded; null before.
[[nodiscard]] const Entry* loaded();

} // namespace platform::window::window_module
