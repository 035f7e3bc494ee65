#include "platform/desktop/fake.hpp"

#include <utility>

namespace platform::desktop::fake
{

void FakeDesktop::on_main(const char* call) const
{
    if (std::this_thread::get_id() == main_thread_)
    {
        return;
    }
    const std::scoped_lock lock(cross_thread_);
    off_main_.emplace_back(call);
}

std::vector<std::string> FakeDesktop::off_main_calls() const
{
    const std::scoped_lock lock(cross_thread_);
    return off_main_;
}

std::expected<void, std::string> FakeDesktop::build_main_window(
    WindowSpec spec,
    webview::Handlers handlers,
    WindowCallbacks callbacks)
{
    on_main("build_main_window");
    if (fail_build)
    {
        return std::unexpected(*fail_build);
    }
    if (window_)
    {
        return std::unexpected(std::string("desktop: the main window already exists"));
    }
    window_ = true;
    title_ = spec.title;
    last_spec = std::move(spec);
    last_handlers = std::move(handlers);
    callbacks_ = std::move(callbacks);
    ++windows_built;
    return {};
}

bool FakeDesktop::has_main_window() const
{
    return window_;
}

void FakeDesktop::show_main_window()
{
    on_main("show_main_window");
    if (window_)
    {
        ++shows;
    }
}

void FakeDesktop::flash_main_window_unless_active(std::function<void()> flashed)
{
    on_main("flash_main_window_unless_active");
    if (window_ && refuses_foreground)
    {
        ++flashes;
        if (flashed)
        {
            flashed();
        }
    }
}

void FakeDesktop::hide_main_window()
{
    on_main("hide_main_window");
    if (window_)
    {
        ++hides;
    }
}

std::expected<void, std::string> FakeDesktop::destroy_main_window()
{
    on_main("destroy_main_window");
    if (fail_destroy)
    {
        return std::unexpected(*fail_destroy);
    }
    if (!window_)
    {
        return std::unexpected(std::string("desktop: no main window"));
    }
    window_ = false;
    ++windows_destroyed;
    if (auto leaving = std::exchange(callbacks_.leaving, nullptr))
    {
        leaving(geometry.value_or(WindowGeometry{
            .width = last_spec ? last_spec->width : 0,
            .height = last_spec ? last_spec->height : 0,
            .maximized = last_spec && last_spec->maximized,
        }));
    }
    auto destroyed = std::exchange(callbacks_.destroyed, nullptr);
    if (destroyed)
    {
        destroyed();
    }
    return {};
}

std::expected<void, std::string> FakeDesktop::set_title(std::string_view title)
{
    on_main("set_title");
    if (!window_)
    {
        return std::unexpected(std::string("desktop: no main window"));
    }
    title_ = std::string(title);
    return {};
}

std::string FakeDesktop::title() const
{
    return title_;
}

std::expected<void, std::string> FakeDesktop::reload_view()
{
    on_main("reload_view");
    if (!window_)
    {
        return std::unexpected(std::string("desktop: no main window"));
    }
    ++reloads;
    return {};
}

std::expected<void, std::string> FakeDesktop::emit(std::string_view event, const nlohmann::ordered_json& payload)
{
    const std::scoped_lock lock(cross_thread_);
    events_.emplace_back(std::string(event), nlohmann::json(payload));
    return {};
}

std::vector<std::pair<std::string, nlohmann::json>> FakeDesktop::events() const
{
    const std::scoped_lock lock(cross_thread_);
    return events_;
}

int FakeDesktop::run()
{
    if (while_running)
    {
        while_running();
    }
    run_posted();
    const std::scoped_lock lock(cross_thread_);
    return exit_code.value_or(0);
}

void FakeDesktop::exit(int code)
{
    const std::scoped_lock lock(cross_thread_);
    if (!exit_code)
    {
        exit_code = code;
    }
}

std::expected<void, std::string> FakeDesktop::post(std::function<void()> fn)
{
    if (fail_post)
    {
        return std::unexpected(*fail_post);
    }
    const std::scoped_lock lock(cross_thread_);
    posted_.push_back(std::move(fn));
    return {};
}

void FakeDesktop::show_error_box(std::string_view title, std::string_view text, desktop::dialogs::Level /*level*/)
{
    on_main("show_error_box");
    error_boxes.emplace_back(std::string(title), std::string(text));
}

void FakeDesktop::ask(desktop::dialogs::Question question, std::function<void(bool confirmed)> answered)
{
    on_main("ask");
    questions.push_back(AskedQuestion{.question = std::move(question), .answered = std::move(answered)});
}

void FakeDesktop::choose_file(FileDialog dialog, FileChosen chosen)
{
    on_main("choose_file");
    file_dialogs.push_back(AskedFile{.dialog = std::move(dialog), .chosen = std::move(chosen)});
}

std::expected<void, std::string> FakeDesktop::build_tray(TraySpec spec, TrayCallbacks callbacks)
{
    on_main("build_tray");
    tray = std::move(spec);
    tray_tooltip = tray->tooltip;
    tray_visible = true;
    tray_callbacks_ = std::move(callbacks);
    return {};
}

bool FakeDesktop::has_tray() const
{
    return tray.has_value();
}

std::expected<void, std::string> FakeDesktop::set_tray_visible(bool visible)
{
    on_main("set_tray_visible");
    tray_visible = visible;
    return {};
}

std::expected<void, std::string> FakeDesktop::set_tray_tooltip(std::string_view text)
{
    on_main("set_tray_tooltip");
    tray_tooltip = std::string(text);
    return {};
}

bool FakeDesktop::tray_connected() const
{
    return tray.has_value() && tray_visible && connected_tray_host;
}

std::expected<void, std::string> FakeDesktop::notify(std::string_view title, std::string_view body)
{
    if (while_notifying)
    {
        while_notifying();
    }
    if (fail_notify)
    {
        return std::unexpected(*fail_notify);
    }
    const std::lock_guard lock(cross_thread_);
    notifications.emplace_back(std::string(title), std::string(body));
    return {};
}

std::vector<std::pair<std::string, std::string>> FakeDesktop::shown_notifications() const
{
    const std::lock_guard lock(cross_thread_);
    return notifications;
}

bool FakeDesktop::user_closes_window()
{
    if (!window_)
    {
        return false;
    }
    if (callbacks_.close_requested && callbacks_.close_requested())
    {
        return true;
    }
    (void)destroy_main_window();
    return false;
}

void FakeDesktop::web_view_refused(const std::string& cause)
{
    if (window_ && callbacks_.refused)
    {
        callbacks_.refused(cause);
    }
}

void FakeDesktop::page_opens_window(const std::string& uri)
{
    if (window_ && callbacks_.new_window_requested)
    {
        callbacks_.new_window_requested(uri);
    }
}

void FakeDesktop::web_process_ends(Termination reason)
{
    if (window_ && callbacks_.web_process_terminated)
    {
        callbacks_.web_process_terminated(reason);
    }
}

void FakeDesktop::tray_item_chosen(const std::string& id)
{
    if (tray_callbacks_.menu_item)
    {
        tray_callbacks_.menu_item(id);
    }
}

void FakeDesktop::tray_icon_activated()
{
    if (tray_callbacks_.activated)
    {
        tray_callbacks_.activated();
    }
}

void FakeDesktop::answer(bool confirmed)
{
    if (questions.empty())
    {
        return;
    }
    auto asked = std::move(questions.front());
    questions.pop_front();
    asked.answered(confirmed);
}

void FakeDesktop::answer_file(std::optional<std::filesystem::path> path)
{
    if (file_dialogs.empty())
    {
        return;
    }
    auto asked = std::move(file_dialogs.front());
    file_dialogs.pop_front();
    asked.chosen(std::move(path));
}

void FakeDesktop::run_posted()
{
    for (;;)
    {
        std::function<void()> fn;
        {
            const std::scoped_lock lock(cross_thread_);
            if (posted_.empty())
            {
                return;
            }
            fn = std::move(posted_.front());
            posted_.pop_front();
        }
        fn();
    }
}

} // namespace platform::desktop::fake
