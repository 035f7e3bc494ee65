/*
 * Runs the desktop on GTK 3: one main window holding a WebKit view, a tray icon, dialogs and
 * notifications, all driven by one GLib main loop. create() starts the display and returns the
 * object; run() then turns the loop until exit() or a termination signal ends it. Calls that touch
 * GTK pass through redirected() first, which may hand them to the loop, so their work happens
 * there and a late failure can only be logged. Events for the page take another path: emit()
 * copies an emitter under a lock and calls it from whichever thread it is on. A closed window's
 * host is set aside and freed on a later turn of the loop, because its own handlers may still be
 * running.
 */
#include "platform/desktop/gtk_desktop.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/log.hpp"
#include "platform/desktop/dialogs_gtk.hpp"
#include "platform/webview/gtk_host.hpp"
#include "platform/webview/main_thread.hpp"

namespace platform::desktop::gtk_desktop
{

namespace
{

constexpr std::string_view TARGET = "platform::desktop";

// Runs client code from inside GLib and GTK callbacks. Those callers are C, so an exception must
// not unwind through them: it is logged under `what` and dropped, and the loop carries on.
template <class F>
void guarded(std::string_view what, F&& fn) noexcept
{
    try
    {
        fn();
    }
    catch (const std::exception& e)
    {
        common::log::error(TARGET, "desktop: {} failed: {}", what, e.what());
    }
    catch (...)
    {
        common::log::error(TARGET, "desktop: {} failed", what);
    }
}

using webview::main_thread::redirected;

// What a call handed to the main loop can still tell: its failure, logged.
void log_failure(std::string_view what, const std::expected<void, std::string>& done)
{
    if (!done)
    {
        common::log::warn(TARGET, "desktop: {} failed: {}", what, done.error());
    }
}

// Takes ownership of `error`: the message is copied out before the error is freed, so the caller
// must not use or free it afterwards. A null error, or one without a message, gives "unknown
// error".
std::string take_error(GError* error)
{
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr)
    {
        g_error_free(error);
    }
    return text;
}

class GtkDesktop;

// The user data of one tray menu item: its "activate" handler gets a single pointer, yet needs
// both the desktop and the id to report.
struct TrayEntry
{
    GtkDesktop* desktop;
    std::string id;
};

// GTK objects, the host and the tray state belong to the main thread. What other threads may reach
// is either atomic (exiting_, exit_code_, connected_) or behind a mutex (emitter_, and libnotify
// with its context).
class GtkDesktop final : public Desktop
{
public:
    GtkDesktop()
        : loop_(g_main_loop_new(nullptr, FALSE))
    {}

    // The emitter goes first, under the lock, so that no emit() can pick it up once the host is
    // being freed. Hosts still waiting in retired_ are freed here too. The indicator is released
    // before the folder its icon is read from is removed.
    ~GtkDesktop() override
    {
        {
            const std::lock_guard lock(emit_mutex_);
            emitter_ = nullptr;
        }
        host_.reset();
        retired_.clear();
        if (indicator_ != nullptr)
        {
            g_object_unref(indicator_);
        }
        if (!icon_folder_.empty())
        {
            // With an error code, a failed removal is ignored instead of throwing out of the
            // destructor.
            std::error_code ignored;
            std::filesystem::remove_all(icon_folder_, ignored);
        }
        g_main_loop_unref(loop_);
    }

    // Creates the host, stores it, starts it and only then publishes its emitter. A failure at
    // either step leaves no host behind, so the call can be made again. It is not redirected: the
    // caller needs the real result, so it has to be on the main thread.
    std::expected<void, std::string> build_main_window(
        WindowSpec spec,
        webview::Handlers handlers,
        WindowCallbacks callbacks) override
    {
        if (has_main_window())
        {
            return std::unexpected(std::string("desktop: the main window already exists"));
        }
        webview::gtk_host::Options options{
            .title = spec.title,
            .width = spec.width,
            .height = spec.height,
            .icon_rgba = std::move(spec.icon_rgba),
            .icon_size = 32,
            .bridge_script = std::move(spec.bridge_script),
            .data_dir = std::move(spec.data_dir),
            .wm_class = std::move(spec.wm_class),
            .close_requested = std::move(callbacks.close_requested),
            .destroyed =
                [this, destroyed = std::move(callbacks.destroyed)] {
                    // Retiring comes before the client is told: host_ is empty by then, so
                    // has_main_window() is already false inside `destroyed` and a new window may
                    // be built from there.
                    retire_host();
                    if (destroyed)
                    {
                        destroyed();
                    }
                },
            // Answered from the loop, after WebKit has finished with the
            // ended process, not inside its signal.
            .web_process_terminated =
                [this, ended = std::move(callbacks.web_process_terminated)](webview::Termination reason) {
                    if (ended)
                    {
                        (void)post([ended, reason] { ended(reason); });
                    }
                },
            .session_script = std::move(spec.session_script),
            .new_window_requested = std::move(callbacks.new_window_requested),
            .maximized = spec.maximized,
            .leaving =
                [leaving = std::move(callbacks.leaving)](int width, int height, bool maximized) {
                    if (leaving)
                    {
                        leaving(WindowGeometry{.width = width, .height = height, .maximized = maximized});
                    }
                },
            .first_load_failed =
                [this, refused = std::move(callbacks.refused)](const std::string& cause) {
                    // Posted for the same reason as the ended process above. `cause` is captured
                    // by value because the reference need not outlive this handler.
                    if (refused)
                    {
                        (void)post([refused, cause] { refused(cause); });
                    }
                },
        };
        auto host = webview::gtk_host::create(std::move(options));
        if (!host)
        {
            return std::unexpected(host.error());
        }
        // Stored before start(), so a handler that fires during the start finds the host in host_.
        host_ = std::move(*host);
        if (auto started = host_->start(std::move(handlers)); !started)
        {
            host_.reset();
            return started;
        }
        // From here on, emit() on other threads reaches this window. Until this point their events
        // are dropped without an error.
        const std::lock_guard lock(emit_mutex_);
        emitter_ = host_->emitter();
        return {};
    }

    // Both tests are needed: a host can already be closed while host_ still holds it, until
    // retire_host() moves it out.
    bool has_main_window() const override
    {
        return host_ && !host_->closed();
    }

    // The pattern of the redirected methods: when redirected() returns true, the call has been
    // handed to the main loop, where the lambda calls this same method again, and this thread must
    // touch nothing more. Without a window the call does nothing.
    void show_main_window() override
    {
        if (redirected("show_main_window", [this] { show_main_window(); }))
        {
            return;
        }
        if (has_main_window())
        {
            host_->show();
        }
    }

    // `flashed` is copied into the lambda, not moved, because the direct path below still needs
    // it. Without a window it is dropped and not called.
    void flash_main_window_unless_active(std::function<void()> flashed) override
    {
        if (redirected("flash_main_window_unless_active", [this, flashed] {
                flash_main_window_unless_active(flashed);
            }))
        {
            return;
        }
        if (has_main_window())
        {
            host_->flash_unless_active(std::move(flashed));
        }
    }

    void hide_main_window() override
    {
        if (redirected("hide_main_window", [this] { hide_main_window(); }))
        {
            return;
        }
        if (has_main_window())
        {
            host_->hide();
        }
    }

    // On a redirected call, success means only that the request was handed over; "no main window"
    // then goes to the log instead of the caller. The same holds for the other redirected methods
    // that return a result.
    std::expected<void, std::string> destroy_main_window() override
    {
        if (redirected("destroy_main_window", [this] { log_failure("destroy_main_window", destroy_main_window()); }))
        {
            return {};
        }
        if (!has_main_window())
        {
            return std::unexpected(std::string("desktop: no main window"));
        }
        // Closing can lead to the `destroyed` handler, which empties host_, so host_ must not be
        // used after this line.
        host_->close();
        return {};
    }

    std::expected<void, std::string> set_title(std::string_view title) override
    {
        // The title is copied into a string, since the caller's view may be gone by the time the
        // loop runs the lambda.
        if (redirected("set_title", [this, owned = std::string(title)] { log_failure("set_title", set_title(owned)); }))
        {
            return {};
        }
        if (!has_main_window())
        {
            return std::unexpected(std::string("desktop: no main window"));
        }
        host_->set_title(title);
        return {};
    }

    // Has to answer at once, so it cannot be handed to the loop as set_title() is: call it on the
    // main thread. Without a window it gives an empty string.
    std::string title() const override
    {
        return has_main_window() ? host_->title() : std::string();
    }

    std::expected<void, std::string> reload_view() override
    {
        if (redirected("reload_view", [this] { log_failure("reload_view", reload_view()); }))
        {
            return {};
        }
        if (!has_main_window())
        {
            return std::unexpected(std::string("desktop: no main window"));
        }
        host_->reload();
        return {};
    }

    // Any thread. The push runs outside the lock: it may answer the page's
    // waiting poll at once, on the GTK thread.
    std::expected<void, std::string> emit(std::string_view event, const nlohmann::ordered_json& payload) override
    {
        // A copy, so the call below still has its target if retire_host() clears emitter_ as soon
        // as the lock is released.
        webview::gtk_host::GtkHost::Emitter emitter;
        {
            const std::lock_guard lock(emit_mutex_);
            emitter = emitter_;
        }
        // No window is not an error here: the event is dropped and the call reports success.
        if (!emitter)
        {
            return {};
        }
        return emitter(event, payload);
    }

    // Returns the code given to exit(). The two signal handlers are installed only while this
    // runs.
    int run() override
    {
        const guint interrupt = g_unix_signal_add(SIGINT, &GtkDesktop::on_signal, this);
        const guint terminate = g_unix_signal_add(SIGTERM, &GtkDesktop::on_signal, this);
        // Quitting a loop that is not yet running has no lasting effect, so an earlier exit() has
        // to be noticed here. After exit(3) and then run(), the loop is skipped and 3 is returned;
        // without the test it would start and wait.
        if (!exiting_.load())
        {
            g_main_loop_run(loop_);
        }
        g_source_remove(interrupt);
        g_source_remove(terminate);
        return exit_code_.load();
    }

    // The first code wins: after exit(3), a SIGTERM that calls exit(0) still leaves 3. The loop is
    // told to quit on each call, which GLib allows from any thread.
    void exit(int code) override
    {
        bool expected = false;
        if (exiting_.compare_exchange_strong(expected, true))
        {
            exit_code_.store(code);
        }
        g_main_loop_quit(loop_);
    }

    // Any thread. The function is boxed on the heap because GLib carries only a pointer; the last
    // callback deletes it once the source is gone, whether or not it ran. The default priority,
    // higher than the usual idle one, keeps posted calls from waiting behind redraws, and calls of
    // equal priority run in the order they were posted.
    std::expected<void, std::string> post(std::function<void()> fn) override
    {
        auto* boxed = new std::function<void()>(std::move(fn));
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                guarded("posted call", [data] { (*static_cast<std::function<void()>*>(data))(); });
                return G_SOURCE_REMOVE;
            },
            boxed,
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        return {};
    }

    void show_error_box(std::string_view title, std::string_view text, desktop::dialogs::Level level) override
    {
        if (redirected(
                "show_error_box",
                [this, owned_title = std::string(title), owned_text = std::string(text), level] {
                    show_error_box(owned_title, owned_text, level);
                }))
        {
            return;
        }
        desktop::dialogs_gtk::show_error_box(title, text, level);
    }

    // The question is answered later through `answered`.
    void ask(desktop::dialogs::Question question, std::function<void(bool confirmed)> answered) override
    {
        if (redirected("ask", [this, question, answered] { ask(question, answered); }))
        {
            return;
        }
        // Looked up after the redirect, on the main thread, and before `question` is moved from.
        // If the window has gone meanwhile, the parent is null and the question stands alone.
        auto* parent = question.over_main_window && has_main_window() ? host_->native_window() : nullptr;
        desktop::dialogs_gtk::ask_over(parent, std::move(question), std::move(answered));
    }

    // Shows the dialog and returns at once; `chosen` is called later from the "response" handler,
    // with the path, or with nothing if the user cancelled.
    void choose_file(FileDialog dialog, FileChosen chosen) override
    {
        if (redirected("choose_file", [this, dialog, chosen] { choose_file(dialog, chosen); }))
        {
            return;
        }
        const bool save = dialog.mode == FileDialogMode::Save;
        GtkFileChooserNative* native = gtk_file_chooser_native_new(
            save ? "Сохранить файл" : "Открыть файл",
            nullptr,
            save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
            save ? "Сохранить" : "Открыть",
            "Отмена");
        auto* chooser = GTK_FILE_CHOOSER(native);
        gtk_file_chooser_set_select_multiple(chooser, FALSE);
        // Local files only, so that the choice can be given as a filesystem path.
        gtk_file_chooser_set_local_only(chooser, TRUE);
        if (save)
        {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            if (!dialog.default_name.empty())
            {
                gtk_file_chooser_set_current_name(chooser, dialog.default_name.c_str());
            }
        }
        if (dialog.filter)
        {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, dialog.filter->name.c_str());
            for (const auto& extension : dialog.filter->extensions)
            {
                // Both cases: the chooser's patterns are case-sensitive.
                std::string lower;
                // The ASCII functions change only A-Z and a-z and leave the bytes of other UTF-8
                // letters as they are, whatever the locale.
                std::string upper;
                for (const unsigned char c : extension)
                {
                    lower.push_back(static_cast<char>(g_ascii_tolower(c)));
                    upper.push_back(static_cast<char>(g_ascii_toupper(c)));
                }
                // Extensions come without the dot: "pdf" gives "*.pdf" and "*.PDF". A mixed
                // "*.Pdf" matches neither.
                gtk_file_filter_add_pattern(filter, fmt::format("*.{}", lower).c_str());
                gtk_file_filter_add_pattern(filter, fmt::format("*.{}", upper).c_str());
            }
            gtk_file_chooser_add_filter(chooser, filter);
        }
        // From here the callback belongs to the "response" handler, which frees it.
        auto* boxed = new FileChosen(std::move(chosen));
        g_signal_connect(
            native,
            "response",
            G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
                // Owns the box again, so it is freed when the handler returns, even if the
                // callback throws.
                std::unique_ptr<FileChosen> owned(static_cast<FileChosen*>(data));
                std::optional<std::filesystem::path> path;
                if (response == GTK_RESPONSE_ACCEPT)
                {
                    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self)))
                    {
                        path = std::filesystem::path(name);
                        g_free(name);
                    }
                }
                // Guarded, so that a throwing callback neither unwinds into GTK nor skips the
                // release of the dialog below.
                guarded("file dialog answer", [&] { (*owned)(std::move(path)); });
                // Drops the reference held since the dialog was created; nothing else here keeps a
                // pointer to it.
                g_object_unref(self);
            }),
            boxed);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    }

    // Writes the icon first, since the indicator loads it by name from that folder. If that fails,
    // no indicator is made and has_tray() stays false.
    std::expected<void, std::string> build_tray(TraySpec spec, TrayCallbacks callbacks) override
    {
        if (redirected("build_tray", [this, spec, callbacks] {
                log_failure("build_tray", build_tray(spec, callbacks));
            }))
        {
            return {};
        }
        if (indicator_ != nullptr)
        {
            return std::unexpected(std::string("tray: the icon already exists"));
        }
        auto icon = write_icon(spec.icon_rgba);
        if (!icon)
        {
            return std::unexpected(icon.error());
        }
        tray_callbacks_ = std::move(callbacks);
        // The icon name must equal the stem of the file write_icon() saves, "keldmark-tray.png",
        // or the indicator will not find it in the theme path set next.
        indicator_ = app_indicator_new(spec.id.c_str(), "keldmark-tray", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        app_indicator_set_icon_theme_path(indicator_, icon_folder_.c_str());
        app_indicator_set_icon_full(indicator_, "keldmark-tray", spec.tooltip.c_str());
        app_indicator_set_title(indicator_, spec.tooltip.c_str());
        GtkWidget* menu = gtk_menu_new();
        GtkWidget* first = nullptr;
        for (const auto& item : spec.items)
        {
            // An item with an empty id is a separator: it gets no handler and cannot become the
            // middle click's target.
            if (item.id.empty())
            {
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
                continue;
            }
            GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
            // Each entry is allocated on its own, so the pointer given to the handler stays valid
            // when item_ids_ grows and moves its elements.
            item_ids_.push_back(std::make_unique<TrayEntry>(TrayEntry{.desktop = this, .id = item.id}));
            g_signal_connect(
                entry,
                "activate",
                G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                    auto* chosen = static_cast<TrayEntry*>(data);
                    guarded("tray item", [&] {
                        if (chosen->desktop->tray_callbacks_.menu_item)
                        {
                            chosen->desktop->tray_callbacks_.menu_item(chosen->id);
                        }
                    });
                }),
                item_ids_.back().get());
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
            // Keeps the first real item: for a separator followed by items "a" and "b", it is "a".
            // The order of spec.items therefore decides what a middle click does.
            first = first != nullptr ? first : entry;
        }
        // Menu items are created hidden; without this the menu would open empty.
        gtk_widget_show_all(menu);
        app_indicator_set_menu(indicator_, GTK_MENU(menu));
        // Tray hosts report no plain click: the secondary activation (a
        // middle click) stands for it and shows the window.
        if (first != nullptr)
        {
            app_indicator_set_secondary_activate_target(indicator_, first);
        }
        // connected_ starts false, so tray_connected() stays false until the indicator reports a
        // tray host, and turns false again if that host goes.
        g_signal_connect(
            indicator_,
            APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
            G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer data) {
                static_cast<GtkDesktop*>(data)->connected_.store(connected != FALSE);
            }),
            this);
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        visible_ = true;
        return {};
    }

    bool has_tray() const override
    {
        return indicator_ != nullptr;
    }

    // Hiding makes the indicator passive but keeps it, with its menu and callbacks, so it can be
    // shown again without another build_tray().
    std::expected<void, std::string> set_tray_visible(bool visible) override
    {
        if (redirected("set_tray_visible", [this, visible] {
                log_failure("set_tray_visible", set_tray_visible(visible));
            }))
        {
            return {};
        }
        if (indicator_ == nullptr)
        {
            return std::unexpected(std::string("tray: no icon"));
        }
        app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
        visible_ = visible;
        return {};
    }

    std::expected<void, std::string> set_tray_tooltip(std::string_view text) override
    {
        if (redirected("set_tray_tooltip", [this, owned = std::string(text)] {
                log_failure("set_tray_tooltip", set_tray_tooltip(owned));
            }))
        {
            return {};
        }
        if (indicator_ == nullptr)
        {
            return std::unexpected(std::string("tray: no icon"));
        }
        // A view need not end in a null character, which the C call requires. The indicator's
        // title serves as the tooltip, as in build_tray().
        const std::string owned(text);
        app_indicator_set_title(indicator_, owned.c_str());
        return {};
    }

    // A hidden icon counts as not connected, even when a tray host is there.
    bool tray_connected() const override
    {
        return indicator_ != nullptr && visible_ && connected_.load();
    }

    std::expected<void, std::string> notify(std::string_view title, std::string_view body) override
    {
        // libnotify keeps its state unguarded: one call at a time.
        const std::lock_guard lock(notify_mutex_);
        // The service's proxy, made at the first call, delivers its signals
        // to the context in force then: this one, run here, so that they
        // never reach the main loop while another thread frees the
        // notification they name.
        g_main_context_push_thread_default(notify_context_.get());
        auto shown = show_notification(title, body);
        // Delivers what has already arrived, without waiting for more. Signals that come later
        // stay queued in this context until the next notify().
        while (g_main_context_iteration(notify_context_.get(), FALSE) != FALSE)
        {}
        g_main_context_pop_thread_default(notify_context_.get());
        return shown;
    }

private:
    // Called only by notify(), which holds the lock and has put its own context in force.
    // libnotify is started at the first notification; if that fails, the next call tries again.
    static std::expected<void, std::string> show_notification(std::string_view title, std::string_view body)
    {
        if (!notify_is_initted() && !notify_init("Keldmark"))
        {
            return std::unexpected(std::string("notifications: libnotify did not start"));
        }
        const std::string owned_title(title);
        const std::string owned_body(body);
        NotifyNotification* note = notify_notification_new(owned_title.c_str(), owned_body.c_str(), nullptr);
        GError* error = nullptr;
        const bool shown = notify_notification_show(note, &error) != FALSE;
        // Releases only our handle: the notification service has the text by now and goes on
        // showing it. `error` is separate and is still read below.
        g_object_unref(note);
        if (!shown)
        {
            return std::unexpected(take_error(error));
        }
        return {};
    }

    // GLib runs this from the main loop, not inside the Unix signal handler, so ordinary calls are
    // allowed. It keeps its source alive because run() removes both sources by id afterwards, and
    // an id that was already gone would draw a GLib warning.
    static gboolean on_signal(gpointer data)
    {
        static_cast<GtkDesktop*>(data)->exit(0);
        return G_SOURCE_CONTINUE;
    }

    // The host may be inside its own signal handler: it is freed later.
    void retire_host()
    {
        if (!host_)
        {
            return;
        }
        {
            // Cleared while the host is still whole, so that no later emit() picks up the emitter
            // of a retired window.
            const std::lock_guard lock(emit_mutex_);
            emitter_ = nullptr;
        }
        retired_.push_back(std::move(host_));
        // Runs once the current handler has returned to the loop. If two hosts are retired before
        // then, the first callback frees both and the second finds the list empty.
        g_idle_add(
            [](gpointer data) -> gboolean {
                static_cast<GtkDesktop*>(data)->retired_.clear();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // The indicator takes its icon by name from a folder: the pixels go to a
    // PNG in a private temporary folder.
    std::expected<void, std::string> write_icon(const std::vector<std::uint8_t>& rgba)
    {
        // 32 x 32 pixels of 4 bytes make 4096 bytes. The pixbuf below reads that many through a
        // bare pointer, so a shorter vector would be read past its end.
        if (rgba.size() != 32 * 32 * 4)
        {
            return std::unexpected(std::string("tray: the icon is not 32 x 32 RGBA"));
        }
        GError* error = nullptr;
        gchar* folder = g_dir_make_tmp("keldmark-tray-XXXXXX", &error);
        if (folder == nullptr)
        {
            return std::unexpected(fmt::format("tray: icon folder: {}", take_error(error)));
        }
        // Recorded before the PNG is written, so the destructor removes the folder even when
        // saving fails.
        icon_folder_ = folder;
        g_free(folder);
        // The pixbuf borrows the vector's memory without copying it, at 32 * 4 = 128 bytes a row,
        // and has no function to free it. It must be released before `rgba` goes.
        GdkPixbuf* pixels =
            gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
        const auto file = (icon_folder_ / "keldmark-tray.png").string();
        const bool saved = gdk_pixbuf_save(pixels, file.c_str(), "png", &error, nullptr) != FALSE;
        g_object_unref(pixels);
        if (!saved)
        {
            return std::unexpected(fmt::format("tray: icon file: {}", take_error(error)));
        }
        return {};
    }

    GMainLoop* loop_;
    // Never reset: after an exit(), a later run() returns at once.
    std::atomic<bool> exiting_{false};
    std::atomic<int> exit_code_{0};
    std::unique_ptr<webview::gtk_host::GtkHost> host_;
    // Where events for the window go, for other threads; set and cleared on
    // the main thread, under the lock.
    std::mutex emit_mutex_;
    webview::gtk_host::GtkHost::Emitter emitter_;
    std::vector<std::unique_ptr<webview::gtk_host::GtkHost>> retired_;
    AppIndicator* indicator_ = nullptr;
    bool visible_ = false;
    std::atomic<bool> connected_{false};
    // Empty until write_icon() has made a folder, which is how the destructor knows whether there
    // is one to remove.
    std::filesystem::path icon_folder_;
    TrayCallbacks tray_callbacks_;
    // Kept for the life of the desktop, because the menu's handlers hold raw pointers into it.
    std::vector<std::unique_ptr<TrayEntry>> item_ids_;
    std::mutex notify_mutex_;
    // A private context that only notify() runs, under notify_mutex_, so GLib callbacks meant for
    // libnotify do not mix with those of the main loop.
    std::unique_ptr<GMainContext, decltype(&g_main_context_unref)> notify_context_{
        g_main_context_new(),
        &g_main_context_unref};
};

} // namespace

// The display has to be opened before GTK is used, so without one no desktop is built and the
// caller gets an error.
std::expected<std::unique_ptr<Desktop>, std::string> create()
{
    if (!webview::gtk_host::init_display())
    {
        return std::unexpected(std::string("desktop: no display"));
    }
    return std::unique_ptr<Desktop>(new GtkDesktop());
}

// The version of the WebKit library loaded at run time, which can differ from the headers this was
// built with.
std::string webkit_version()
{
    return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
}

} // namespace platform::desktop::gtk_desktop
