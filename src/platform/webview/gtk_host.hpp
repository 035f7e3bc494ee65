#pragma once

// The native window: a GTK window holding a WebKit web view that shows the
// front end from the `vivovir` scheme (registered secure and CORS-enabled).
//
// Origins: the front end is "vivovir://localhost/__app/"; game content lives
// on "vivovir://game.localhost/". Requests for any other path of the
// front-end host, or any other host, are answered 404 here and reach no
// handler. The bridge's message handler is visible to every frame, so the
// run's secret goes only into the top frame of the front end (an injected
// script, allowed for the front-end URL only); messages without it, or while
// the view shows anything else, are refused and logged. Calls and answers
// cross sealed under a session key the page agrees (webview/sealed.hpp); a
// message that does not open is refused and logged, and a command for which
// `Handlers::ends_secret_use` holds ends the session. Top-level navigation
// away from the front end is refused and logged; the view opens no windows.
// Drags from other applications are refused; drags inside the page work.
//
// Threads: everything here runs on the main thread (the GTK thread), except
// `emit`, `quit` and answering a responder or reply, which any thread may do:
// answers reach the view through the main context.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/webview/webview.hpp"

// GTK's window type, named without its headers.
extern "C" {
struct _GtkWindow;
}

namespace platform::webview::gtk_host
{

struct Options
{
    std::string title = "Keldmark";
    int width = 1280;
    int height = 800;
    // The window's icon, RGBA row by row, icon_size × icon_size; empty for none.
    std::vector<std::uint8_t> icon_rgba;
    int icon_size = 32;
    // The injected bridge script, with the secret placeholder in it.
    std::string bridge_script;
    // Where the view keeps its data; empty keeps nothing.
    std::filesystem::path data_dir;
    // The window class's name (set before the window is shown); empty keeps GTK's.
    std::string wm_class;
    // The user asked to close the window; true keeps it. Unset lets it close.
    std::function<bool()> close_requested;
    // The window is gone (closed by the user, or `close`).
    std::function<void()> destroyed;
    std::function<void(Termination)> web_process_terminated;
    // Injected like the bridge, into the front end's top frame; empty for none.
    std::string session_script{};
    // A page asked for a new window; the view never opens one itself.
    std::function<void(const std::string& uri)> new_window_requested{};
    // Opens the window maximised (`width` and `height` stay its unmaximised size).
    bool maximized = false;
    // The window is going: its last unmaximised size and whether it was maximised.
    std::function<void(int width, int height, bool maximized)> leaving{};
    // The first load of the front end failed, or the web process ended,
    // before anything was committed: the view is no use. Called once.
    std::function<void(const std::string& cause)> first_load_failed{};
};

// Pixels as the display shows them, RGBA row by row.
struct Capture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Initialises GTK once per process; false when there is no display.
[[nodiscard]] bool init_display();

class GtkHost final : public Host
{
public:
    ~GtkHost() override;

    [[nodiscard]] Origins origins() const override;
    [[nodiscard]] std::string front_end_url() const override;
    // Shows the window and loads the front end.
    [[nodiscard]] std::expected<void, std::string> start(Handlers handlers) override;
    // Returns when `quit` is called or the window is closed.
    void run() override;
    void quit() override;
    [[nodiscard]] std::expected<void, std::string> emit(std::string_view event, const nlohmann::ordered_json& payload)
        override;

    // What `emit` does, for any thread, without the host: it may outlive
    // the window (its events then go nowhere).
    using Emitter = std::function<std::expected<void, std::string>(std::string_view, const nlohmann::ordered_json&)>;
    [[nodiscard]] Emitter emitter() const;

    // Loads a URL in the top frame, as a navigation of the page would (the
    // same policy applies).
    void load(std::string_view uri);
    // Reloads the top document.
    void reload();
    void show();
    // Main thread. Once the window had a moment to come to the front: when it
    // is still not the active one, its taskbar button flashes (the urgency
    // hint, until it takes the focus) and `flashed` runs.
    void flash_unless_active(std::function<void()> flashed);
    // Whether the taskbar button flashes now.
    [[nodiscard]] bool urgent() const;
    void hide();
    void set_title(std::string_view title);
    // Destroys the window; `destroyed` runs before this returns.
    void close();
    [[nodiscard]] bool closed() const;
    [[nodiscard]] std::string uri() const;
    [[nodiscard]] std::string title() const;
    [[nodiscard]] std::pair<int, int> size() const;
    // The GTK window, for dialogs kept over it; none once closed.
    [[nodiscard]] _GtkWindow* native_window() const;
    // What the display shows of the window.
    [[nodiscard]] std::expected<Capture, std::string> capture() const;

    struct Impl;

private:
    friend std::expected<std::unique_ptr<GtkHost>, std::string> create(Options options);
    explicit GtkHost(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Needs `init_display` first.
[[nodiscard]] std::expected<std::unique_ptr<GtkHost>, std::string> create(Options options);

// Runs the main context until `done` holds or the time is up; false on time-out.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

} // namespace platform::webview::gtk_host
