#pragma once

// The client's life on the desktop: the main window (built, torn down and
// built again while the engine keeps running), its identity, the tray, what
// closing the window means, the exit, the window reload, recovery when the
// window cannot come back, and the answer to a crashed web process.
//
// Closing the window parks the client in the tray when "minimizeToTray" is on
// and a tray host shows the icon; otherwise "confirmOnExit" decides between a
// confirmation and a plain exit. With the window gone and no teardown of the
// client's own under way, the client exits.
//
// Thread: the main thread, all of it. The flags are atomics so that a
// test-and-set is one exchange.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine_access/engine_access.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/webview/webview.hpp"

namespace keldmark_lib::shell
{

inline constexpr std::string_view TRAY_TARGET = "keldmark_lib::tray";
inline constexpr std::string_view RELOAD_TARGET = "keldmark_lib::window_reload";
inline constexpr std::string_view TRAY_ID = "main";
inline constexpr std::string_view CLIENT_SECTION = "client";
inline constexpr std::string_view PARK_NOTICE =
    "Свёрнут в трей — автоматизация продолжает работать. Полный выход — через меню в трее.";
inline constexpr std::string_view EXIT_QUESTION = "Закрыть клиент? Автоматизация остановится.";

struct ShellOptions
{
    platform::desktop::Desktop* desktop = nullptr;
    // None before the engine exists; settings then count as their "no engine" values.
    engine_access::EngineAccess* engine = nullptr;
    std::string identifier;
    // The character named on the command line and found in the roster.
    std::optional<std::string> launch_nick;
    std::filesystem::path webview_data_dir;
    std::string bridge_script;
    // Marks the front end's top window as built while a game session was live;
    // injected only then. Empty for none.
    std::string session_script{};
    std::vector<std::uint8_t> icon_rgba;
    platform::webview::Handlers handlers;
    // The web process's restart stamp; none turns the loop guard off.
    std::optional<std::filesystem::path> restart_stamp;
    std::function<std::filesystem::file_time_type()> clock = [] {
        return std::filesystem::file_time_type::clock::now();
    };
    std::function<void()> spawn_new_instance;
    // Hands an address to the desktop's default handler.
    std::function<std::expected<void, std::string>(const std::string& uri)> open_uri{};
    // Where the window's size and maximised state are kept between runs;
    // empty: not kept.
    std::filesystem::path window_state_file{};
    // Where the character's hidden desktop entry goes; empty: none is written.
    std::filesystem::path applications_folder{};
    // Shows a desktop notification off the main thread (the notification
    // service may take its time to answer); empty: the desktop is asked in place.
    std::function<void(std::string title, std::string body)> notify_later{};
};

// Whether a page's new-window request goes to the desktop: http(s) addresses
// of hosts other than those the view serves the client on. Everything else is
// dropped; the view never opens a second window.
[[nodiscard]] bool opens_externally(std::string_view uri);

class Shell
{
public:
    explicit Shell(ShellOptions options);

    // Builds the window "main" and stamps it with the session's character.
    [[nodiscard]] std::expected<void, std::string> create_main_window();
    // Title and tray tooltip follow `name`; none shows the product name.
    void stamp_window_identity(const std::optional<std::string>& name);

    void build_tray();
    [[nodiscard]] bool tray_available() const;
    void set_tray_tooltip(const std::optional<std::string>& text);
    void show_main_window();
    // Another copy started for this character: the window comes to the
    // front, or its taskbar button flashes when the window manager refuses.
    void show_for_another_copy();
    void park_in_tray();

    // True keeps the window open.
    [[nodiscard]] bool on_close_requested();
    void confirm_exit();
    void reload_main_window(std::string_view source);
    void show_reopen_failed_dialog();
    void on_web_process_terminated(platform::desktop::Termination reason);
    void on_new_window(const std::string& uri);
    // Keeps the window's size and maximised state for the next window.
    void save_window_state(platform::desktop::WindowGeometry geometry);
    // The window's web view never showed the front end: no window is built
    // again in this process. The first window of the process ends it
    // (`exit_window_refused`); a later one offers the reopen dialog.
    void on_webview_refused(const std::string& cause, bool at_startup);
    // The start-up window was refused: the explanation box, then exit code 1.
    void exit_window_refused();
    // The character's hidden desktop entry, which relaunches it.
    void write_desktop_entry(const std::string& character);
    [[nodiscard]] bool webview_refused() const;
    // The process is about to end: the session lock goes.
    void on_exit();

    void set_engine(engine_access::EngineAccess* engine);
    [[nodiscard]] bool teardown_requested() const;
    [[nodiscard]] bool reload_pending() const;
    // The player chose to start this copy again.
    [[nodiscard]] bool restart_requested() const;
    // Ends the loop so that the client starts again (after an update).
    void request_restart();

private:
    void on_main_window_destroyed();
    void on_exit_answer(bool was_parked, bool confirmed);
    void on_reopen_answer(bool tray_offered, bool relaunch);
    void on_tray_menu_item(const std::string& id);
    [[nodiscard]] bool client_flag(std::string_view key, bool fallback) const;

    ShellOptions options_;
    platform::desktop::Desktop& desktop_;
    std::atomic<bool> teardown_requested_{false};
    // Set once and never cleared: one shell serves the whole process.
    std::atomic<bool> webview_refused_{false};
    // Set by the first window built; a refusal of that window is one at start-up.
    std::atomic<bool> window_built_once_{false};
    std::atomic<bool> reload_pending_{false};
    std::atomic<bool> exit_confirm_open_{false};
    std::atomic<bool> reopen_dialog_open_{false};
    std::atomic<bool> restart_requested_{false};
};

} // namespace keldmark_lib::shell
