#pragma once

// A desktop without a display, for tests: it keeps what the client asked of
// it, and the test plays the user (closing the window, answering a question,
// choosing a tray item) and the web view (its process ending).
//
// Thread: the test's, except `emit`, `post` and `exit`, which any thread may
// call, and `notify`, which any thread may call one at a time (the test
// reads what it showed through `shown_notifications` then), as on the real
// desktop; `post` queues until `run_posted`. A call of the main thread's
// made from another thread (the one that built the fake stands for the main
// thread) does what it would, and is kept in `off_main_calls` for the test.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/desktop.hpp"

namespace platform::desktop::fake
{

struct AskedQuestion
{
    desktop::dialogs::Question question;
    std::function<void(bool)> answered;
};

struct AskedFile
{
    FileDialog dialog;
    FileChosen chosen;
};

class FakeDesktop final : public Desktop
{
public:
    [[nodiscard]] std::expected<void, std::string> build_main_window(
        WindowSpec spec,
        webview::Handlers handlers,
        WindowCallbacks callbacks) override;
    [[nodiscard]] bool has_main_window() const override;
    void show_main_window() override;
    void flash_main_window_unless_active(std::function<void()> flashed) override;
    void hide_main_window() override;
    [[nodiscard]] std::expected<void, std::string> destroy_main_window() override;
    [[nodiscard]] std::expected<void, std::string> set_title(std::string_view title) override;
    [[nodiscard]] std::string title() const override;
    [[nodiscard]] std::expected<void, std::string> reload_view() override;
    [[nodiscard]] std::expected<void, std::string> emit(std::string_view event, const nlohmann::ordered_json& payload)
        override;
    [[nodiscard]] int run() override;
    void exit(int code) override;
    [[nodiscard]] std::expected<void, std::string> post(std::function<void()> fn) override;
    void show_error_box(std::string_view title, std::string_view text, desktop::dialogs::Level level) override;
    void ask(desktop::dialogs::Question question, std::function<void(bool confirmed)> answered) override;
    [[nodiscard]] std::expected<void, std::string> build_tray(TraySpec spec, TrayCallbacks callbacks) override;
    [[nodiscard]] bool has_tray() const override;
    [[nodiscard]] std::expected<void, std::string> set_tray_visible(bool visible) override;
    [[nodiscard]] std::expected<void, std::string> set_tray_tooltip(std::string_view text) override;
    [[nodiscard]] bool tray_connected() const override;
    [[nodiscard]] std::expected<void, std::string> notify(std::string_view title, std::string_view body) override;
    void choose_file(FileDialog dialog, FileChosen chosen) override;

    // The user presses the window's close button: the window closes unless
    // the client keeps it. Returns whether it was kept.
    bool user_closes_window();
    void web_process_ends(Termination reason);
    // The window's web view never shows the front end.
    void web_view_refused(const std::string& cause);
    // A page of the window asks for a new window at `uri`.
    void page_opens_window(const std::string& uri);
    void tray_item_chosen(const std::string& id);
    void tray_icon_activated();
    // Answers the oldest open question.
    void answer(bool confirmed);
    // Answers the oldest open file dialog (none: the user closed it).
    void answer_file(std::optional<std::filesystem::path> path);
    // Runs what was posted, in order, including what that posts.
    void run_posted();

    // What the client did.
    int windows_built = 0;
    int windows_destroyed = 0;
    int shows = 0;
    int flashes = 0;
    int hides = 0;
    int reloads = 0;
    std::optional<int> exit_code;
    std::optional<WindowSpec> last_spec;
    // What the last window's web view would call.
    std::optional<webview::Handlers> last_handlers;
    std::vector<std::pair<std::string, std::string>> error_boxes; // title, text
    std::deque<AskedQuestion> questions;
    std::deque<AskedFile> file_dialogs;
    std::vector<std::pair<std::string, std::string>> notifications;
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> shown_notifications() const;
    // The events emitted so far, in order.
    [[nodiscard]] std::vector<std::pair<std::string, nlohmann::json>> events() const;
    std::optional<TraySpec> tray;
    bool tray_visible = false;
    std::string tray_tooltip;

    // The main thread's calls that came from another thread, by name, in order.
    [[nodiscard]] std::vector<std::string> off_main_calls() const;

    // What the test sets up.
    bool connected_tray_host = true;
    // The window manager keeps the window from the front.
    bool refuses_foreground = false;
    std::optional<std::string> fail_build;
    std::optional<std::string> fail_destroy;
    std::optional<std::string> fail_post;
    // The desktop refuses notifications with this text (no notification service).
    std::optional<std::string> fail_notify;
    // Runs in `notify` before it answers, on its caller's thread (a slow
    // notification service).
    std::function<void()> while_notifying;
    // Runs first in `run`, on its caller's thread (what happens while the
    // event loop runs).
    std::function<void()> while_running;
    // How the user left the window (its size and maximised state when it goes);
    // none: as it was built.
    std::optional<WindowGeometry> geometry;

private:
    void on_main(const char* call) const;

    std::thread::id main_thread_ = std::this_thread::get_id();
    mutable std::vector<std::string> off_main_;
    bool window_ = false;
    std::string title_;
    WindowCallbacks callbacks_;
    TrayCallbacks tray_callbacks_;
    // Guards what the calls from any thread touch.
    mutable std::mutex cross_thread_;
    std::deque<std::function<void()>> posted_;
    std::vector<std::pair<std::string, nlohmann::json>> events_;
};

} // namespace platform::desktop::fake
