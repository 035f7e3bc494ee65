/*
 * Sets up the desktop client, runs its main loop and takes it down again. run_client owns a Client
 * that setup_hook fills in a fixed order: a character already open in another copy is handed over
 * first, then come the engine, the shell, the hand-off listener, the window and the tray. Commands
 * on other threads reach the window through ShellAccess, whose pointers are guarded by a mutex and
 * cleared when the Client goes; they post their work to the main thread. Shutdown drops the
 * listener, stops the engine and then tells the shell, before a requested restart replaces the
 * process.
 */
#include "app/shell/setup.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <variant>

#include <fmt/format.h>
#include <unistd.h>

#include "app/assets/app_assets.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/commands/launch.hpp"
#include "app/events/event_sink.hpp"
#include "app/events/notifier.hpp"
#include "app/roster/migration.hpp"
#include "app/shell/desktop_entry.hpp"
#include "app/shell/identity.hpp"
#include "app/shell/log_writer.hpp"
#include "app/shell/shell.hpp"
#include "app/shell/startup_checks.hpp"
#include "app/shell/startup_dialogs.hpp"
#include "app/shell/version.hpp"
#include "app/sound/sound.hpp"
#include "app/update/updater.hpp"
#include "app/window/app_host.hpp"
#include "app/window/webview_crash.hpp"
#include "app/window/webview_data.hpp"
#include "app/window/window_state.hpp"
#include "common/log.hpp"
#include "platform/desktop/opener.hpp"
#include "platform/system/allocator.hpp"
#include "platform/system/file_lock.hpp"
#include "platform/system/folders.hpp"
#include "platform/system/handoff.hpp"
#include "platform/system/process.hpp"
#include "rozuz_ovezoz/proxy/bookkeeping.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "runtime/task.hpp"

namespace keldmark_lib::shell::setup
{

namespace
{

// The platform and architecture are fixed when the program is built, not read from the machine;
// the startup line shows them joined, as in linux-x86_64.
constexpr std::string_view PLATFORM = "linux";
#if defined(__x86_64__)
constexpr std::string_view ARCH = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view ARCH = "aarch64";
#else
constexpr std::string_view ARCH = "unknown";
#endif

// True when another process holds `path`, a lock file; a missing file is free.
bool lock_held_elsewhere(const std::filesystem::path& path)
{
    // Opens without creating, so asking about a character that was never played leaves no lock
    // file behind. A file that can't be opened counts as free.
    auto file = platform::system::file_lock::open_existing_lock_file(path);
    if (!file)
    {
        return false;
    }
    // The result has two levels. An error counts as not held; a value of true means the lock was
    // free, and the answer is false; a value of false means someone else has it, and the answer is
    // true.
    const auto taken = file->try_lock();
    return taken && !*taken;
}

// Before this copy takes any lock of its own: whether another copy holds the
// character's client lock or the engine's session lock of its roster id.
bool character_held_elsewhere(const std::filesystem::path& data, std::string_view app_id, std::string_view id)
{
    // The client lock lies directly in the data folder. App id and suffix are joined as strings
    // first, because the path operator would make the suffix a file inside a folder named after
    // the app id.
    if (lock_held_elsewhere(data / (std::string(app_id) + std::string(engine_access::SESSION_LOCK_SUFFIX))))
    {
        return true;
    }
    // The id becomes a folder name in the path below, so it may hold just letters, digits, '-' and
    // '_'. An id such as "ab-12" passes; "", ".." and "a/b" do not, and then no session lock is
    // looked for. The cast is needed because isalnum is undefined for negative values, which bytes
    // above 127 give where char is signed.
    const bool plain_id = !id.empty() && std::ranges::all_of(id, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
    return plain_id &&
           lock_held_elsewhere(data / rozuz_ovezoz::proxy_state::SESSIONS_FOLDER / std::string(id) / "session.lock");
}

// The shell and the desktop as commands on their own threads see them: both
// are gone once the client is, and such a command may still run then.
struct ShellAccess
{
    // Guards the three fields below. Commands hold it from the null check until post has returned,
    // so the client can't be torn down between the two.
    std::mutex mutex;
    // Both pointers are borrowed. They are set together at the end of build_shell and cleared
    // together by the Client's destructor, and are null outside that span.
    shell::Shell* shell = nullptr;
    platform::desktop::Desktop* desktop = nullptr;
    // Whether this copy answers on the character's hand-off socket itself.
    bool listening = false;
};

// Everything the running client holds; gone when the loop has ended.
struct Client
{
    // Deleting the copies also suppresses the moves, so a Client stays at one address, and the raw
    // pointers that others hold to its parts stay valid while it lives.
    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // A destructor's body runs before the members are destroyed, so a command that takes the mutex
    // afterwards finds null instead of a shell being torn down. Closures hold ShellAccess through
    // a shared_ptr, so the mutex itself outlives the Client.
    ~Client()
    {
        std::lock_guard lock(access->mutex);
        access->shell = nullptr;
        access->desktop = nullptr;
    }

    // The order of these members matters, as they are destroyed from last to first: the listener
    // goes before the shell it calls, the shell before the engine it points to, and the engine
    // before the desktop notifier that its own notifier was built on.
    std::shared_ptr<ShellAccess> access = std::make_shared<ShellAccess>();
    std::unique_ptr<events::notifier::DesktopNotifier> notifier;
    std::shared_ptr<events::event_sink::AppEventSink> sink;
    std::unique_ptr<engine_access::EngineAccess> engine;
    std::unique_ptr<shell::Shell> shell;
    std::unique_ptr<platform::system::handoff::Listener> listener;
    std::optional<platform::system::file_lock::LockFile> webview_folder_lock;
};

using platform::system::folders::Folders;

// The character the command line names, with this copy's id for it and the
// hand-off socket its copies share.
struct Launch
{
    // These fill in steps: without the character argument all three are empty, and the socket may
    // be missing even when the other two are set. A socket therefore implies an identity and an
    // app id, which served_elsewhere relies on when it dereferences them unchecked.
    std::optional<shell::identity::LaunchIdentity> identity;
    std::optional<std::string> app_id;
    std::optional<std::filesystem::path> handoff_socket;
};

Launch read_launch(const SetupOptions& options, const Folders& folders)
{
    Launch out;
    auto value = shell::identity::character_argument(options.arguments);
    if (!value)
    {
        return out;
    }
    out.identity = shell::identity::resolve_launch_identity(*value, engine_access::load_roster(folders.config));
    common::log::info(
        shell::identity::LAUNCH_TARGET,
        "launch: {} \u2192 {}",
        shell::identity::CHARACTER_ARGUMENT,
        shell::identity::debug_text(*out.identity));
    // Every alternative of the identity has a nick, in the roster or not, so one generic lambda
    // serves them all.
    const auto nick = std::visit([](const auto& v) { return v.nick; }, *out.identity);
    out.app_id = shell::identity::character_app_id(platform::system::folders::APP_IDENTIFIER, nick);
    // Failing to get a socket doesn't stop the start. The copy then runs without a hand-off: it
    // neither asks another copy nor listens for one.
    if (auto runtime = platform::system::handoff::runtime_folder())
    {
        if (auto path = platform::system::handoff::socket_path(*runtime, HANDOFF_FOLDER, *out.app_id))
        {
            out.handoff_socket = *path;
        }
        else
        {
            common::log::warn(shell::identity::LAUNCH_TARGET, "launch: {}", path.error());
        }
    }
    return out;
}

// Before the engine: whether another copy already plays the character (and
// was shown, or the player told), so that this copy ends.
bool served_elsewhere(const Launch& launch, const Folders& folders, platform::desktop::Desktop& desktop)
{
    // Without a socket the lock files aren't consulted either, and the start goes on.
    if (!launch.handoff_socket)
    {
        return false;
    }
    const auto& socket = *launch.handoff_socket;
    // A character found in the roster has an id, so its session lock can be checked as well. For
    // any other there is just the socket to ask.
    if (const auto* found = std::get_if<shell::identity::Found>(&*launch.identity))
    {
        // The ports capture by reference, which holds because launch_check is called while
        // everything they name is still in scope.
        const commands::launch::CheckPorts ports{
            .focus_other_window = [&socket] { return platform::system::handoff::hand_off(socket); },
            .session_held_elsewhere = [&] { return character_held_elsewhere(folders.data, *launch.app_id, found->id); },
            .message_box =
                [&desktop](std::string_view title, std::string_view text) {
                    desktop.show_error_box(title, text, platform::desktop::dialogs::Level::Info);
                },
        };
        return commands::launch::launch_check(launch.identity, ports);
    }
    // No other copy took the hand-off, so this one goes on to start.
    if (!platform::system::handoff::hand_off(socket))
    {
        return false;
    }
    common::log::info(
        shell::identity::LAUNCH_TARGET,
        "launch: {} already runs in another copy; shown there",
        std::visit([](const auto& v) { return v.nick; }, *launch.identity));
    return true;
}

std::expected<void, std::string> start_engine(
    const SetupOptions& options,
    const Folders& folders,
    const Launch& launch,
    Client& client)
{
    auto& desktop = *options.desktop;
    // The sink comes first because the desktop notifier takes it, and that notifier comes before
    // the engine because the engine's notifier wraps it.
    client.sink = std::make_shared<events::event_sink::AppEventSink>(desktop);
    client.notifier = std::make_unique<events::notifier::DesktopNotifier>(
        desktop,
        sound::playback_loop(sound::default_playback_ports(sound::builtin_clip)),
        client.sink);
    auto engine = open_engine(
        options.engine_factory,
        engine_access::EngineInputs{
            .data = folders.data,
            .config = folders.config,
            .character_app_id = launch.app_id,
            .sink = client.sink,
            .notifier = std::make_shared<events::notifier::EngineNotifier>(desktop, *client.notifier),
            .game_base = options.game_base,
        });
    if (!engine)
    {
        return std::unexpected(engine.error());
    }
    // Stored on success alone: run_client tests this pointer to know whether there is an engine to
    // stop.
    client.engine = std::move(*engine);
    return {};
}

// The launch check again, asked by a command once the client runs: on the
// main thread, ending the client when another copy serves the character.
std::shared_ptr<commands::managed::LaunchHandle> launch_handle(
    const Launch& launch,
    const Folders& folders,
    const Client& client)
{
    auto handle = std::make_shared<commands::managed::LaunchHandle>(commands::managed::LaunchHandle{
        .target = launch.identity,
        .spawn_new_instance = spawn_new_instance,
        .logs_folder = folders.logs,
        .open_folder = platform::desktop::opener::open_folder,
        .focus_running_character = {},
    });
    // The closure owns copies of the identity, the socket path and the engine state, because a
    // command may call it long after setup_hook and its local Launch are gone.
    handle->focus_running_character = [access = client.access,
                                       launch = launch.identity,
                                       handoff_socket = launch.handoff_socket,
                                       state = client.engine->engine_state()]() -> std::expected<void, std::string> {
        std::lock_guard lock(access->mutex);
        if (access->desktop == nullptr)
        {
            return std::unexpected(std::string("the client is closing"));
        }
        // Success tells the caller that the check was queued, not what it found.
        return access->desktop->post([access, launch, handoff_socket, state] {
            platform::desktop::Desktop* desktop = nullptr;
            bool listening = false;
            {
                // The lock covers just the copying. The check below may talk to another copy or
                // show a box, and commands on other threads would wait on the mutex meanwhile. The
                // copied pointer stays good, since the Client is destroyed on this same main
                // thread.
                std::lock_guard posted_lock(access->mutex);
                desktop = access->desktop;
                listening = access->listening;
            }
            if (desktop == nullptr)
            {
                return;
            }
            const commands::launch::CheckPorts ports{
                // This copy's own socket would answer this copy.
                .focus_other_window =
                    [&] {
                        return !listening && handoff_socket && platform::system::handoff::hand_off(*handoff_socket);
                    },
                .session_held_elsewhere =
                    [&] {
                        // The lock files that character_held_elsewhere reads won't do here, as
                        // this copy's own engine may hold them by now; the proxy's bookkeeping is
                        // asked instead. An identity not in the roster, a missing engine state or
                        // a missing proxy each count as not held.
                        const auto* found = launch ? std::get_if<shell::identity::Found>(&*launch) : nullptr;
                        const auto proxy = state ? commands::managed::proxy_state(*state) : nullptr;
                        return found != nullptr && proxy &&
                               rozuz_ovezoz::proxy::bookkeeping::is_character_live(*proxy, found->id);
                    },
                .message_box =
                    [desktop](std::string_view title, std::string_view text) {
                        desktop->show_error_box(title, text, platform::desktop::dialogs::Level::Info);
                    },
            };
            if (commands::launch::launch_check(launch, ports))
            {
                desktop->exit(0);
            }
        });
    };
    return handle;
}

// What the commands reach of the window and the desktop. Each is asked from a
// command's task and runs on the main thread, or answers "closed" once the
// client is gone.
commands::managed::AppHandle app_handle(
    const Folders& folders,
    const Client& client,
    std::shared_ptr<const commands::managed::LaunchHandle> launch)
{
    return {
        .data_folder = folders.config,
        // Called from a settings command's task: the tray is GTK's, the main thread's.
        .build_tray =
            [access = client.access] {
                // The hooks that touch the window share this pattern: lock, test the desktop,
                // post, and in the posted callback lock and test again, because the client may
                // have gone in between. It needs post to queue the callback; running it inside
                // post would lock the same non-recursive mutex twice on one thread.
                std::lock_guard lock(access->mutex);
                if (access->desktop == nullptr)
                {
                    return;
                }
                if (auto posted = access->desktop->post([access] {
                        // The mutex stays locked while the tray is built, so build_tray must not
                        // call back into one of these hooks.
                        std::lock_guard posted_lock(access->mutex);
                        if (access->shell != nullptr)
                        {
                            access->shell->build_tray();
                        }
                    });
                    !posted)
                {
                    common::log::warn(shell::TRAY_TARGET, "tray: rebuild dispatch failed: {}", posted.error());
                }
            },
        // Called from the login's task: the window is the main thread's.
        .stamp_window_identity =
            [access = client.access](const std::optional<std::string>& name) {
                std::lock_guard lock(access->mutex);
                if (access->desktop == nullptr)
                {
                    return;
                }
                // The name is captured by value, as the parameter is a reference that may be gone
                // when the callback runs.
                if (auto posted = access->desktop->post([access, name] {
                        std::lock_guard posted_lock(access->mutex);
                        if (access->shell != nullptr)
                        {
                            access->shell->stamp_window_identity(name);
                        }
                    });
                    !posted)
                {
                    common::log::warn(
                        shell::desktop_entry::LOG_TARGET,
                        "taskbar: stamp dispatch failed: {}",
                        posted.error());
                }
            },
        // The dialog is the main thread's; a client gone meanwhile answers "closed".
        .choose_file =
            [access = client.access](platform::desktop::FileDialog dialog, platform::desktop::FileChosen chosen) {
                // Wherever the dialog can't be opened, chosen is called with nullopt, so a command
                // waiting for the answer isn't left hanging. That call happens with the mutex
                // held, so chosen must not use a hook that locks it.
                std::lock_guard lock(access->mutex);
                if (access->desktop == nullptr)
                {
                    chosen(std::nullopt);
                    return;
                }
                // The dialog and chosen are copied into the callback, not moved, because chosen is
                // needed again below if the post fails. The lambda is mutable so that it can move
                // its own copies on.
                auto posted = access->desktop->post([access, dialog, chosen]() mutable {
                    std::lock_guard posted_lock(access->mutex);
                    if (access->desktop == nullptr)
                    {
                        chosen(std::nullopt);
                        return;
                    }
                    access->desktop->choose_file(std::move(dialog), std::move(chosen));
                });
                if (!posted)
                {
                    chosen(std::nullopt);
                }
            },
        .launch = std::move(launch),
        .updater = update::updater::make_updater(update::updater::build_config()),
        // A command's task asks; the loop is the main thread's.
        .restart =
            [access = client.access] {
                std::lock_guard lock(access->mutex);
                if (access->desktop == nullptr)
                {
                    return;
                }
                (void)access->desktop->post([access] {
                    std::lock_guard posted_lock(access->mutex);
                    if (access->shell != nullptr)
                    {
                        // The process isn't replaced from inside this callback: run_client asks
                        // restart_requested after the loop has ended.
                        access->shell->request_restart();
                    }
                });
            },
        .open_uri = [](const std::string& uri) { return platform::desktop::opener::open_uri(uri); },
        .open_folder =
            [](const std::filesystem::path& folder) { return platform::desktop::opener::open_folder(folder); },
    };
}

// The web view's profile folder for this WebKit and accessibility setting.
std::string webview_folder_name(const SetupOptions& options)
{
    // An unset variable gives nullopt and one set to nothing gives an empty string, so the naming
    // function can tell the two apart.
    const auto accessibility = [] {
        const char* value = std::getenv(std::string(window::webview_data::ACCESSIBILITY_VARIABLE).c_str());
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }();
    return window::webview_data::webview_folder_name(accessibility, options.webkit_version);
}

std::expected<void, std::string> build_shell(
    const SetupOptions& options,
    const Folders& folders,
    const Launch& launch,
    const std::string& folder_name,
    Client& client)
{
    // Asked for first, so that a failure here returns before a shell exists.
    auto window_options = window::app_host::window_options(*options.context);
    if (!window_options)
    {
        return std::unexpected(window_options.error());
    }
    // Needs start_engine to have succeeded, as the engine and the notifier are dereferenced here.
    // The hooks made for the dispatcher already share client.access, but its pointers are still
    // null, so a hook called this early does nothing or answers that the client is closing.
    client.shell = std::make_unique<shell::Shell>(shell::ShellOptions{
        .desktop = options.desktop,
        .engine = client.engine.get(),
        .identifier = std::string(platform::system::folders::APP_IDENTIFIER),
        .launch_nick = shell::identity::grouping_nick(launch.identity),
        .webview_data_dir = folders.data / folder_name,
        .bridge_script = window_options->bridge_script,
        .session_script =
            assets::app_assets::injected_script(*options.context->assets, "/session_live.js").value_or(""),
        .icon_rgba = window_options->icon_rgba,
        .handlers = window::app_host::handlers(
            *options.context,
            options.context->config.release_policy,
            std::make_shared<commands::dispatcher::Dispatcher>(commands::managed::ManagedState{
                .engine = client.engine->engine_state(),
                .vault = std::make_shared<vault::VaultState>(folders.config, folders.config),
                .app = app_handle(folders, client, launch_handle(launch, folders, client)),
            }),
            window::app_host::game_content(
                client.engine->engine_state(),
                fmt::format("{}://{}", platform::webview::SCHEME, platform::webview::CONTENT_HOST))),
        .restart_stamp = folders.config / window::webview_crash::STAMP_FILE,
        .clock = [] { return std::filesystem::file_time_type::clock::now(); },
        .spawn_new_instance = spawn_new_instance,
        .open_uri = [](const std::string& uri) { return platform::desktop::opener::open_uri(uri); },
        .window_state_file = folders.config / window::window_state::FILE_NAME,
        .applications_folder = folders.applications,
        .notify_later =
            [notifier = client.notifier.get()](std::string title, std::string body) {
                // The raw pointer holds because the Client destroys the shell before the notifier.
                notifier->notify_later({.title = std::move(title), .body = std::move(body)});
            },
    });
    // Published last and under the mutex, so other threads see both pointers or neither, and never
    // a shell still being built.
    std::lock_guard lock(client.access->mutex);
    client.access->shell = client.shell.get();
    client.access->desktop = options.desktop;
    return {};
}

// A later launch of the character shows this copy's window.
void listen_for_handoff(const Launch& launch, platform::desktop::Desktop& desktop, Client& client)
{
    if (!launch.handoff_socket)
    {
        return;
    }
    auto* shell = client.shell.get();
    // The callback just posts, so the window is touched on the main thread. It keeps a raw shell
    // pointer, which is why run_client resets the listener before anything else once the loop
    // ends.
    auto listener = platform::system::handoff::listen(*launch.handoff_socket, [&desktop, shell] {
        (void)desktop.post([shell] { shell->show_for_another_copy(); });
    });
    if (!listener)
    {
        // A failure costs the hand-off and not the start. listening stays false, so
        // focus_running_character goes on trying the socket.
        common::log::warn(shell::identity::LAUNCH_TARGET, "launch: {}", listener.error());
        return;
    }
    client.listener = std::move(*listener);
    std::lock_guard lock(client.access->mutex);
    // Set once the listener is in place; from then on focus_other_window answers false without
    // trying the socket.
    client.access->listening = true;
}

// Old profiles of other WebKit versions go; the engine's stop joins the
// sweep, and an engine without tasks (a fake) leaves it to the blocking pool.
void sweep_old_webview_data(const Folders& folders, const std::string& folder_name, const Client& client)
{
    // Captured by value, because the sweep runs on another thread and may outlast setup_hook's
    // locals.
    auto sweep = [data = folders.data, folder_name] {
        window::webview_data::sweep_webview_data(data, folder_name);
    };
    const auto state = client.engine->engine_state();
    // The engine state and its runtime may each be missing, and both cases end in the same
    // fallback.
    if (const auto runtime = state ? commands::managed::task_runtime(*state) : nullptr)
    {
        runtime->spawn("webview-sweep", std::move(sweep));
    }
    else
    {
        (void)rt::spawn_blocking(std::move(sweep));
    }
}

// None to run the loop; a code to end with at once; an error for a fatal end.
std::expected<std::optional<int>, std::string> setup_hook(const SetupOptions& options, Client& client)
{
    auto& desktop = *options.desktop;
    const auto folders = platform::system::folders::resolve();
    // Set before the first line is logged here, so the startup line goes to the right folder.
    shell::log_writer::global_writer().set_log_folder(folders.logs);
    common::log::info(LOG_TARGET, "{}", startup_line());

    // Checked before the engine is opened, so a WebKit that is too old ends the start with a box
    // and code 1 and nothing to stop.
    if (shell::startup_checks::check_runtime_version(options.webkit_version) ==
        shell::startup_checks::VersionVerdict::TooOld)
    {
        const auto box = shell::startup_checks::webview_too_old_text(options.webkit_version);
        desktop.show_error_box(box.title, box.text, platform::desktop::dialogs::Level::Error);
        return 1;
    }
    shell::startup_checks::sweep_old_logs(folders.logs, std::filesystem::file_time_type::clock::now());

    // The launch identity and the hand-off come before the engine, so a second
    // copy never opens the first copy's files; the roster it is looked up in
    // is moved out of an old settings file first.
    roster::migration::migrate_before_launch(folders.config);
    const auto launch = read_launch(options, folders);
    if (served_elsewhere(launch, folders, desktop))
    {
        // Another copy having the character is a normal end, hence 0. No engine is open yet, so
        // run_client skips its stop.
        return 0;
    }
    if (auto started = start_engine(options, folders, launch, client); !started)
    {
        return std::unexpected(std::move(started.error()));
    }
    // Worked out once and handed to the shell, the folder lock and the sweep, so that all three
    // mean the same folder.
    const auto folder_name = webview_folder_name(options);
    // The engine is running from here on. An error or a code returned below leaves it in
    // client.engine, where run_client stops it.
    if (auto built = build_shell(options, folders, launch, folder_name, client); !built)
    {
        return std::unexpected(std::move(built.error()));
    }
    // A copy that calls while the window is still being made isn't lost: its request is posted to
    // the loop, which starts after this function has returned.
    listen_for_handoff(launch, desktop, client);

    // Taken before the window that uses the profile is created, and kept in the Client until it
    // ends or restarts. Without the lock the client still runs, with a warning.
    auto held = window::webview_data::hold_folder(folders.data / folder_name);
    if (held)
    {
        client.webview_folder_lock = std::move(*held);
    }
    else
    {
        common::log::warn(window::webview_data::LOG_TARGET, "webview data: {}", held.error());
    }
    // A refused web view is left to the shell to report, and other failures are logged and shown
    // here. Both answer with a code and not an error, because run_client would log an error as
    // fatal a second time.
    if (auto built = client.shell->create_main_window(); !built)
    {
        if (client.shell->webview_refused())
        {
            client.shell->exit_window_refused();
            return 1;
        }
        common::log::error(LOG_TARGET, "fatal: building the main window failed: {}", built.error());
        const auto box = shell::startup_dialogs::startup_error_text(built.error());
        desktop.show_error_box(box.title, box.text, platform::desktop::dialogs::Level::Error);
        return 1;
    }
    // Comes after the window was built, so a start that fails there sweeps nothing.
    sweep_old_webview_data(folders, folder_name, client);
    // Called directly, as this is the main thread already; the build_tray hook posts because it is
    // called from others.
    client.shell->build_tray();
    return std::nullopt;
}

} // namespace

// The program is started without arguments, so the new copy names no character, whichever one this
// copy was started for. The function returns nothing, so a failure shows up in the log alone.
void spawn_new_instance()
{
    auto program = platform::system::process::current_exe();
    if (!program)
    {
        common::log::warn(LOG_TARGET, "new-instance: current_exe failed: {}", program.error());
        return;
    }
    if (auto spawned = platform::system::process::spawn_detached(*program); !spawned)
    {
        common::log::warn(LOG_TARGET, "new-instance: spawn {} failed: {}", program->string(), spawned.error());
    }
}

std::expected<std::unique_ptr<engine_access::EngineAccess>, std::string> open_engine(
    const engine_access::EngineFactory& factory,
    const engine_access::EngineInputs& inputs)
{
    auto engine = factory(inputs);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    // The old roster is read through the engine's settings, so this can't run before the factory;
    // it runs before start_plugins so that they start with the roster in place.
    roster::migration::migrate_legacy_roster(inputs.config, (*engine)->global_setting("login", "characters"));
    (*engine)->start_plugins();
    // Left to the end, when the memory used for opening the engine and starting the plugins is no
    // longer needed.
    platform::system::allocator::release_start_memory();
    return std::move(*engine);
}

std::string startup_line()
{
    // An x86_64 build running as process 4321 ends this line with (linux-x86_64) pid=4321.
    return fmt::format("keldmark startup: v{} ({}-{}) pid={}", shell::version::VERSION, PLATFORM, ARCH, ::getpid());
}

// Writes to the log and returns; ending the process is up to the caller. The wording matches what
// on_terminate logs for the main thread, so both kinds of fatal end read alike.
void log_fatal_on_main(std::string_view error)
{
    common::log::error(LOG_TARGET, "PANIC on thread 'main': {}", error);
    common::log::error(LOG_TARGET, "panic on main thread is fatal \u2014 exiting to avoid a session-lock zombie");
}

int run_client(SetupOptions options)
{
    Client client;
    // Three answers are possible: an error is logged as fatal and gives 1, a code is returned as
    // it stands, and an empty optional starts the loop.
    auto outcome = setup_hook(options, client);
    if (!outcome)
    {
        log_fatal_on_main(outcome.error());
        // The setup may have failed before or after the engine was opened, hence the test. The
        // session lock is released after the stop, so another copy can't take the session while
        // this engine is still ending.
        if (client.engine)
        {
            client.engine->stop();
            client.engine->release_session_lock();
        }
        return 1;
    }
    if (*outcome)
    {
        // A code can also come after the engine was opened, as when the main window can't be
        // built, so the same test and order apply.
        if (client.engine)
        {
            client.engine->stop();
            client.engine->release_session_lock();
        }
        return **outcome;
    }
    const int code = options.desktop->run();
    // Goes first, so that a copy launched from now on isn't sent to a client that is closing, and
    // no new request can reach the shell.
    client.listener.reset();
    client.engine->stop();
    client.shell->on_exit();
    if (options.allow_restart && client.shell->restart_requested())
    {
        if (auto program = platform::system::process::current_exe())
        {
            // The restarted copy takes the lock on the same profile folder, so this one lets go of
            // it first.
            client.webview_folder_lock.reset();
            // Returns on failure alone, as success replaces the process. The original arguments go
            // along, so the same character is named again.
            const auto failure = platform::system::process::restart(*program, options.arguments);
            common::log::error(LOG_TARGET, "restart failed: {}", failure);
        }
    }
    // Reached without a restart or after a failed one; either way the loop's own code is the
    // result.
    return code;
}

} // namespace keldmark_lib::shell::setup
