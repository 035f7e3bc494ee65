#pragma once

// The desktop the client lives on: its one main window (rebuilt as often as
// the client needs while the event loop keeps running), the event loop
// itself, message boxes, the tray icon and desktop notifications. The GTK
// back-end serves the real desktop; the fake serves tests without a display.
//
// Thread: the main thread (the event loop's), except `post`, `exit` and
// `emit`, which any thread may call, and `notify`, which any thread may call
// and which takes one call at a time. Callbacks run on the main thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/desktop/dialogs.hpp"
#include "platform/webview/webview.hpp"

namespace platform::desktop
{

using Termination = webview::Termination;

struct WindowSpec
{
    std::string title;
    int width = 1280;
    int height = 800;
    // The desktop's grouping key (the window class's name; the class is the product name).
    std::string wm_class;
    std::vector<std::uint8_t> icon_rgba; // 32 × 32 RGBA, or empty
    std::string bridge_script;
    std::filesystem::path data_dir;
    // Run in the front end's top frame only, at document start; empty for none.
    std::string session_script{};
    // Opens maximised; `width` and `height` stay the unmaximised size.
    bool maximized = false;
};

// What the window was like when it went.
struct WindowGeometry
{
    int width = 0;
    int height = 0;
    bool maximized = false;
};

struct WindowCallbacks
{
    // The user asked to close the window; true keeps it open.
    std::function<bool()> close_requested;
    // The window is gone, whoever destroyed it.
    std::function<void()> destroyed;
    std::function<void(Termination)> web_process_terminated;
    // A page asked for a new window at this address; none is ever opened.
    std::function<void(const std::string& uri)> new_window_requested{};
    // The window is going (before `destroyed`): its last unmaximised size and
    // whether it was maximised.
    std::function<void(WindowGeometry)> leaving{};
    // The web view never showed the front end (its first load failed or its
    // process ended before): the window is no use. Runs from the loop.
    std::function<void(const std::string& cause)> refused{};
};

struct TrayItem
{
    std::string id; // empty for a separator
    std::string label;
};

struct TraySpec
{
    std::string id;
    std::string tooltip;
    std::vector<std::uint8_t> icon_rgba; // 32 × 32 RGBA
    std::vector<TrayItem> items;
};

struct TrayCallbacks
{
    std::function<void(const std::string& item_id)> menu_item;
    // The icon itself activated (a click, where the tray host reports one).
    std::function<void()> activated;
};

// One file chosen by the user in the desktop's own file dialog.
struct FileFilter
{
    std::string name;                    // "Звук"
    std::vector<std::string> extensions; // without the dot: "mp3"
};

enum class FileDialogMode
{
    Open, // one existing file, no folders
    Save, // a file name to write, confirming an overwrite
};

struct FileDialog
{
    FileDialogMode mode = FileDialogMode::Open;
    std::optional<FileFilter> filter;
    // The proposed file name of a save dialog.
    std::string default_name;
};

// The chosen file; none when the user closed the dialog.
using FileChosen = std::function<void(std::optional<std::filesystem::path>)>;

class Desktop
{
public:
    virtual ~Desktop() = default;

    // The window labelled "main". Building fails while one exists.
    [[nodiscard]] virtual std::expected<void, std::string> build_main_window(
        WindowSpec spec,
        webview::Handlers handlers,
        WindowCallbacks callbacks) = 0;
    [[nodiscard]] virtual bool has_main_window() const = 0;
    // Shows and focuses it; nothing without a window.
    virtual void show_main_window() = 0;
    // After a show: when the window does not come to the front (the window
    // manager refused it), its taskbar button flashes and `flashed` runs,
    // later, on the main thread. Nothing without a window.
    virtual void flash_main_window_unless_active(std::function<void()> flashed) = 0;
    virtual void hide_main_window() = 0;
    // `destroyed` runs before this returns.
    [[nodiscard]] virtual std::expected<void, std::string> destroy_main_window() = 0;
    [[nodiscard]] virtual std::expected<void, std::string> set_title(std::string_view title) = 0;
    [[nodiscard]] virtual std::string title() const = 0;
    // Reloads the top document of the web view.
    [[nodiscard]] virtual std::expected<void, std::string> reload_view() = 0;
    // The payload's objects reach the page with their members in the payload's order.
    [[nodiscard]] virtual std::expected<void, std::string> emit(
        std::string_view event,
        const nlohmann::ordered_json& payload) = 0;

    // Runs the event loop until `exit`; returns its code. SIGINT and SIGTERM exit with 0.
    [[nodiscard]] virtual int run() = 0;
    virtual void exit(int code) = 0;
    // Runs `fn` on the main thread later.
    [[nodiscard]] virtual std::expected<void, std::string> post(std::function<void()> fn) = 0;

    virtual void show_error_box(std::string_view title, std::string_view text, desktop::dialogs::Level level) = 0;
    virtual void ask(desktop::dialogs::Question question, std::function<void(bool confirmed)> answered) = 0;

    [[nodiscard]] virtual std::expected<void, std::string> build_tray(TraySpec spec, TrayCallbacks callbacks) = 0;
    [[nodiscard]] virtual bool has_tray() const = 0;
    [[nodiscard]] virtual std::expected<void, std::string> set_tray_visible(bool visible) = 0;
    [[nodiscard]] virtual std::expected<void, std::string> set_tray_tooltip(std::string_view text) = 0;
    // True only while a tray host shows the icon.
    [[nodiscard]] virtual bool tray_connected() const = 0;

    // Blocks until the notification service answers or its call times out.
    [[nodiscard]] virtual std::expected<void, std::string> notify(std::string_view title, std::string_view body) = 0;

    // Shows the file dialog without blocking; `chosen` runs once, on the main thread.
    virtual void choose_file(FileDialog dialog, FileChosen chosen) = 0;
};

} // namespace platform::desktop
