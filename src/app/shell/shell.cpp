#include "app/shell/shell.hpp"

#include <algorithm>
#include <utility>

#include "app/shell/desktop_entry.hpp"
#include "app/shell/identity.hpp"
#include "app/shell/startup_dialogs.hpp"
#include "app/window/webview_crash.hpp"
#include "app/window/window_lost.hpp"
#include "app/window/window_state.hpp"
#include "common/log.hpp"
#include "platform/system/process.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "ruzad_ived/page/names.hpp"

namespace keldmark_lib::shell
{

namespace
{

constexpr std::string_view SHELL_TARGET = "keldmark_lib";

constexpr std::string_view REOPEN_FAILED_TEXT =
    "Не удалось заново открыть окно клиента: компонент WebKitGTK не запустился. Автоматизация продолжает "
    "работать.\n\n«Перезапустить» закроет эту копию и откроет её заново. Если окно так и не появится — закройте "
    "все копии Keldmark и запустите снова.";

constexpr std::string_view REFUSED_TEXT = "the webview was refused; this process can't build it again";

constexpr std::string_view STARTUP_REFUSED_TITLE = "Keldmark — окно не открылось";
constexpr std::string_view STARTUP_REFUSED_TEXT =
    "Не удалось открыть окно клиента: компонент WebKitGTK не запустился.\n\nЗакройте все копии Keldmark (значок в "
    "трее → «Выход») и запустите клиент снова. Если окно всё равно не появится — перезагрузите компьютер.\n\n";

} // namespace

Shell::Shell(ShellOptions options)
    : options_(std::move(options))
    , desktop_(*options_.desktop)
{}

void Shell::set_engine(engine_access::EngineAccess* engine)
{
    options_.engine = engine;
}

bool Shell::teardown_requested() const
{
    return teardown_requested_.load();
}

bool Shell::reload_pending() const
{
    return reload_pending_.load();
}

bool Shell::restart_requested() const
{
    return restart_requested_.load();
}

void Shell::request_restart()
{
    restart_requested_.store(true);
    desktop_.exit(0);
}

bool Shell::client_flag(std::string_view key, bool fallback) const
{
    return engine_access::setting_flag(options_.engine, CLIENT_SECTION, key, fallback);
}

std::expected<void, std::string> Shell::create_main_window()
{
    if (webview_refused_.load())
    {
        return std::unexpected(std::string(REFUSED_TEXT));
    }
    const auto character = options_.engine != nullptr ? options_.engine->session_character() : std::nullopt;
    const auto grouping = character ? character : options_.launch_nick;
    const auto saved = options_.window_state_file.empty()
                           ? std::nullopt
                           : window::window_state::read_state(options_.window_state_file);
    const auto state = saved.value_or(window::window_state::WindowState{});
    platform::desktop::WindowSpec spec{
        .title = std::string(shell::identity::PRODUCT_NAME),
        .width = state.width,
        .height = state.height,
        .wm_class = shell::identity::window_class(options_.identifier, grouping),
        .icon_rgba = options_.icon_rgba,
        .bridge_script = options_.bridge_script,
        .data_dir = options_.webview_data_dir,
        .session_script = character ? options_.session_script : std::string(),
        .maximized = state.maximized,
    };
    common::log::info(SHELL_TARGET, "webview data folder: {}", options_.webview_data_dir.string());
    platform::desktop::WindowCallbacks callbacks{
        .close_requested = [this] { return on_close_requested(); },
        .destroyed = [this] { on_main_window_destroyed(); },
        .web_process_terminated = [this](platform::desktop::Termination reason) { on_web_process_terminated(reason); },
        .new_window_requested = [this](const std::string& uri) { on_new_window(uri); },
        .leaving = [this](platform::desktop::WindowGeometry geometry) { save_window_state(geometry); },
        .refused = [this, at_startup = !window_built_once_.exchange(true)](
                       const std::string& cause) { on_webview_refused(cause, at_startup); },
    };
    if (auto built = desktop_.build_main_window(std::move(spec), options_.handlers, std::move(callbacks)); !built)
    {
        return built;
    }
    common::log::info(window::webview_crash::LOG_TARGET, "webview crash logging armed (WebKit web-process-terminated)");
    stamp_window_identity(character);
    return {};
}

bool opens_externally(std::string_view uri)
{
    auto parts = rozuz_ovezoz::http::parse_url(std::string(uri));
    if (!parts || (parts->scheme != "http" && parts->scheme != "https"))
    {
        return false;
    }
    const auto& host = parts->host;
    return host != platform::webview::FRONT_END_HOST && host != platform::webview::CONTENT_HOST;
}

void Shell::save_window_state(platform::desktop::WindowGeometry geometry)
{
    if (options_.window_state_file.empty() || geometry.width < window::window_state::MIN_SIDE ||
        geometry.height < window::window_state::MIN_SIDE)
    {
        return;
    }
    const window::window_state::WindowState state{
        .width = std::min(geometry.width, window::window_state::MAX_SIDE),
        .height = std::min(geometry.height, window::window_state::MAX_SIDE),
        .maximized = geometry.maximized,
    };
    if (auto written = window::window_state::write_state(options_.window_state_file, state); !written)
    {
        common::log::warn(
            window::window_state::LOG_TARGET,
            "window state: writing {} failed: {}",
            options_.window_state_file.string(),
            written.error());
    }
}

void Shell::write_desktop_entry(const std::string& character)
{
    auto program = platform::system::process::current_exe();
    if (!program)
    {
        common::log::warn(
            shell::desktop_entry::LOG_TARGET,
            "taskbar: current_exe failed, leaving the group as is: {}",
            program.error());
        return;
    }
    if (auto written = shell::desktop_entry::write_character_entry(
            options_.applications_folder,
            *program,
            character,
            shell::identity::character_app_id(options_.identifier, character));
        !written)
    {
        common::log::warn(
            shell::desktop_entry::LOG_TARGET,
            "taskbar: writing the desktop entry failed: {}",
            written.error());
    }
}

bool Shell::webview_refused() const
{
    return webview_refused_.load();
}

void Shell::on_webview_refused(const std::string& cause, bool at_startup)
{
    if (webview_refused_.exchange(true))
    {
        return;
    }
    common::log::error(
        window::window_lost::LOG_TARGET,
        "main window: the webview was refused ({}); this process can't build it again",
        window::window_lost::webview_cause().value_or(cause.empty() ? std::string("no cause logged") : cause));
    if (desktop_.has_main_window())
    {
        teardown_requested_.store(true);
        if (auto destroyed = desktop_.destroy_main_window(); !destroyed)
        {
            common::log::error(
                SHELL_TARGET,
                "main window: destroying the refused window failed: {}",
                destroyed.error());
        }
    }
    if (at_startup)
    {
        exit_window_refused();
        return;
    }
    show_reopen_failed_dialog();
}

void Shell::exit_window_refused()
{
    common::log::error(window::window_lost::LOG_TARGET, "fatal: the main window was refused at startup — exiting");
    const auto cause = window::window_lost::webview_cause();
    if (cause && shell::startup_dialogs::is_missing_interface_error(ruzad_ived::page::names::lower_case(*cause)))
    {
        const auto box = shell::startup_dialogs::startup_error_text(*cause);
        desktop_.show_error_box(box.title, box.text, platform::desktop::dialogs::Level::Error);
    }
    else
    {
        desktop_.show_error_box(
            std::string(STARTUP_REFUSED_TITLE),
            std::string(STARTUP_REFUSED_TEXT) + shell::startup_dialogs::log_location_notice(),
            platform::desktop::dialogs::Level::Error);
    }
    desktop_.exit(1);
}

void Shell::on_new_window(const std::string& uri)
{
    if (!opens_externally(uri) || !options_.open_uri)
    {
        return;
    }
    if (auto opened = options_.open_uri(uri); !opened)
    {
        common::log::warn(SHELL_TARGET, "on_new_window: opening {} failed: {}", uri, opened.error());
    }
}

void Shell::stamp_window_identity(const std::optional<std::string>& name)
{
    // A refused view may leave a window behind that could not be destroyed;
    // it is no window to stamp.
    const bool window = !webview_refused_.load() && desktop_.has_main_window();
    if (!window)
    {
        common::log::warn(shell::identity::LOG_TARGET, "identity: no main window to stamp");
    }
    else if (auto set = desktop_.set_title(shell::identity::window_title(name)); !set)
    {
        common::log::warn(shell::identity::LOG_TARGET, "identity: set_title failed: {}", set.error());
    }
    if (const auto character = name ? name : options_.launch_nick;
        character && window && !options_.applications_folder.empty())
    {
        write_desktop_entry(*character);
    }
    set_tray_tooltip(name);
}

void Shell::build_tray()
{
    const bool show = !client_flag("hideTrayIcon", false);
    if (desktop_.has_tray())
    {
        if (auto set = desktop_.set_tray_visible(show); !set)
        {
            common::log::warn(TRAY_TARGET, "tray: set_visible({}) failed: {}", show, set.error());
        }
        return;
    }
    if (!show)
    {
        return;
    }
    platform::desktop::TraySpec spec{
        .id = std::string(TRAY_ID),
        .tooltip = std::string(shell::identity::PRODUCT_NAME),
        .icon_rgba = options_.icon_rgba,
        .items = {
            {.id = "show", .label = "Показать"},
            {.id = "reload", .label = "Перезагрузить окно"},
            {.id = "new_instance", .label = "Новый аккаунт"},
            {.id = "", .label = ""},
            {.id = "quit", .label = "Выход"},
        }};
    platform::desktop::TrayCallbacks callbacks{
        .menu_item = [this](const std::string& id) { on_tray_menu_item(id); },
        .activated = [this] { show_main_window(); },
    };
    if (auto built = desktop_.build_tray(std::move(spec), std::move(callbacks)); !built)
    {
        common::log::error(TRAY_TARGET, "tray: building the tray icon failed: {}", built.error());
        return;
    }
    if (options_.engine != nullptr)
    {
        if (auto character = options_.engine->session_character())
        {
            set_tray_tooltip(character);
        }
    }
}

bool Shell::tray_available() const
{
    return !client_flag("hideTrayIcon", false) && desktop_.has_tray() && desktop_.tray_connected();
}

void Shell::set_tray_tooltip(const std::optional<std::string>& text)
{
    if (!desktop_.has_tray())
    {
        return;
    }
    if (auto set = desktop_.set_tray_tooltip(text.value_or(std::string(shell::identity::PRODUCT_NAME))); !set)
    {
        common::log::warn(TRAY_TARGET, "tray: set_tooltip failed: {}", set.error());
    }
}

void Shell::on_tray_menu_item(const std::string& id)
{
    if (id == "show")
    {
        show_main_window();
    }
    else if (id == "reload")
    {
        reload_main_window("tray");
    }
    else if (id == "new_instance")
    {
        if (options_.spawn_new_instance)
        {
            options_.spawn_new_instance();
        }
    }
    else if (id == "quit")
    {
        confirm_exit();
    }
}

void Shell::show_main_window()
{
    if (webview_refused_.load() || !desktop_.has_main_window())
    {
        if (auto built = create_main_window(); !built)
        {
            common::log::error(TRAY_TARGET, "tray: rebuilding the main window failed: {}", built.error());
        }
    }
    // A refused window that could not be destroyed is no window to show.
    if (webview_refused_.load() || !desktop_.has_main_window())
    {
        show_reopen_failed_dialog();
        return;
    }
    desktop_.show_main_window();
    teardown_requested_.store(false);
}

void Shell::show_for_another_copy()
{
    show_main_window();
    desktop_.flash_main_window_unless_active([] {
        common::log::info(
            shell::identity::LAUNCH_TARGET,
            "taskbar: foreground refused, flashing the window's button instead");
    });
}

void Shell::park_in_tray()
{
    if (!webview_refused_.load() && desktop_.has_main_window())
    {
        desktop_.hide_main_window();
        teardown_requested_.store(true);
        if (auto destroyed = desktop_.destroy_main_window(); !destroyed)
        {
            common::log::error(
                TRAY_TARGET,
                "tray: destroying the main window failed: {}; staying loaded",
                destroyed.error());
            teardown_requested_.store(false);
            desktop_.show_main_window();
            return;
        }
        common::log::info(TRAY_TARGET, "parked in the tray: window torn down, engine keeps running");
    }
    if (options_.engine == nullptr || client_flag("trayHintShown", false))
    {
        return;
    }
    if (options_.notify_later)
    {
        options_.notify_later(std::string(shell::identity::PRODUCT_NAME), std::string(PARK_NOTICE));
    }
    else
    {
        (void)desktop_.notify(shell::identity::PRODUCT_NAME, PARK_NOTICE);
    }
    if (auto saved = options_.engine->save_global_setting(CLIENT_SECTION, "trayHintShown", true); !saved)
    {
        common::log::warn(TRAY_TARGET, "tray: persisting trayHintShown failed: {}", saved.error());
    }
}

bool Shell::on_close_requested()
{
    const auto minimize =
        options_.engine != nullptr ? options_.engine->global_setting(CLIENT_SECTION, "minimizeToTray") : std::nullopt;
    const bool minimize_off = minimize && minimize->is_boolean() && !minimize->get<bool>();
    if (!minimize_off && tray_available())
    {
        park_in_tray();
        return true;
    }
    if (options_.engine != nullptr && client_flag("confirmOnExit", false))
    {
        confirm_exit();
        return true;
    }
    return false;
}

void Shell::confirm_exit()
{
    if (options_.engine == nullptr || !client_flag("confirmOnExit", false))
    {
        desktop_.exit(0);
        return;
    }
    if (exit_confirm_open_.exchange(true))
    {
        return;
    }
    const bool was_parked = teardown_requested_.load();
    // A refused view cannot come back: the question goes up on its own.
    if (was_parked && !webview_refused_.load())
    {
        show_main_window();
    }
    desktop_.ask(
        platform::desktop::dialogs::Question{
            .title = std::string(shell::identity::PRODUCT_NAME),
            .text = std::string(EXIT_QUESTION),
            .ok_label = "Выйти",
            .cancel_label = "Отмена",
            .level = platform::desktop::dialogs::Level::Warning,
            .over_main_window = !webview_refused_.load() && desktop_.has_main_window()},
        [this, was_parked](bool confirmed) { on_exit_answer(was_parked, confirmed); });
}

void Shell::on_exit_answer(bool was_parked, bool confirmed)
{
    exit_confirm_open_.store(false);
    if (confirmed)
    {
        desktop_.exit(0);
    }
    else if (was_parked)
    {
        park_in_tray();
    }
}

void Shell::reload_main_window(std::string_view source)
{
    common::log::info(RELOAD_TARGET, "window reload requested ({})", source);
    if (webview_refused_.load() || !desktop_.has_main_window())
    {
        show_main_window();
        return;
    }
    if (reload_pending_.exchange(true))
    {
        return;
    }
    desktop_.hide_main_window();
    teardown_requested_.store(true);
    if (auto destroyed = desktop_.destroy_main_window(); !destroyed)
    {
        common::log::error(
            RELOAD_TARGET,
            "window reload: destroying the main window failed: {}; keeping it",
            destroyed.error());
        reload_pending_.store(false);
        teardown_requested_.store(false);
        desktop_.show_main_window();
    }
}

void Shell::on_main_window_destroyed()
{
    if (reload_pending_.exchange(false))
    {
        if (auto posted = desktop_.post([this] { show_main_window(); }); !posted)
        {
            common::log::error(RELOAD_TARGET, "window reload: scheduling the rebuild failed: {}", posted.error());
            show_reopen_failed_dialog();
        }
        return;
    }
    // The desktop keeps running without windows; the last window going is
    // the user's exit unless the client itself took the window down.
    if (!teardown_requested_.load())
    {
        desktop_.exit(0);
    }
}

void Shell::show_reopen_failed_dialog()
{
    if (reopen_dialog_open_.exchange(true))
    {
        return;
    }
    const bool tray_offered = tray_available();
    desktop_.ask(
        platform::desktop::dialogs::Question{
            .title = std::string(shell::identity::PRODUCT_NAME),
            .text = std::string(REOPEN_FAILED_TEXT),
            .ok_label = "Перезапустить",
            .cancel_label = tray_offered ? "Оставить в трее" : "Выйти",
            .level = platform::desktop::dialogs::Level::Error},
        [this, tray_offered](bool relaunch) { on_reopen_answer(tray_offered, relaunch); });
}

void Shell::on_reopen_answer(bool tray_offered, bool relaunch)
{
    reopen_dialog_open_.store(false);
    if (relaunch)
    {
        common::log::warn(
            window::window_lost::LOG_TARGET,
            "main window not restored — relaunching at the player's request");
        restart_requested_.store(true);
        desktop_.exit(0);
    }
    else if (!tray_offered)
    {
        desktop_.exit(0);
    }
}

void Shell::on_web_process_terminated(platform::desktop::Termination reason)
{
    switch (window::webview_crash::on_web_process_terminated(reason, options_.restart_stamp, options_.clock()))
    {
        case window::webview_crash::CrashAction::LogOnly:
            break;
        case window::webview_crash::CrashAction::Reload:
            if (auto reloaded = desktop_.reload_view(); !reloaded)
            {
                common::log::error(
                    window::webview_crash::LOG_TARGET,
                    "webview crash: top-document reload failed: {}",
                    reloaded.error());
            }
            break;
        case window::webview_crash::CrashAction::BreakLoop:
        {
            const auto box = window::webview_crash::loop_dialog_text();
            desktop_.show_error_box(box.title, box.text, platform::desktop::dialogs::Level::Error);
            desktop_.exit(1);
            break;
        }
    }
}

void Shell::on_exit()
{
    // The window goes here, not with the desktop, so that its state is kept.
    if (desktop_.has_main_window())
    {
        teardown_requested_.store(true);
        (void)desktop_.destroy_main_window();
    }
    if (options_.engine != nullptr)
    {
        options_.engine->release_session_lock();
    }
}

} // namespace keldmark_lib::shell
