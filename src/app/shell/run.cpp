/*
 * Parses the command line, builds the application context and then takes one of two paths: a
 * loopback server for a browser, or a desktop window. Both paths borrow the context, which lives
 * in run until they have returned, and their result becomes the exit code. The server path opens,
 * serves and stops the engine by itself; the window path loads the window module, the display and
 * the desktop in turn and leaves the rest to the client setup. A terminate handler is installed
 * before either path starts, so an uncaught exception is logged before the process ends.
 */
#include "app/shell/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include "app/commands/dispatcher.hpp"
#include "app/context/context.hpp"
#include "app/engine_access/engine_access.hpp"
#include "app/events/event_sink.hpp"
#include "app/events/notifier.hpp"
#include "app/roster/migration.hpp"
#include "app/shell/identity.hpp"
#include "app/shell/log_writer.hpp"
#include "app/shell/setup.hpp"
#include "app/shell/startup_dialogs.hpp"
#include "app/shell/version.hpp"
#include "app/update/updater.hpp"
#include "app/vault/vault.hpp"
#include "app/window/app_host.hpp"
#include "common/log.hpp"
#include "platform/desktop/opener.hpp"
#include "platform/system/allocator.hpp"
#include "platform/system/folders.hpp"
#include "platform/system/thread.hpp"
#include "platform/webview/loopback.hpp"
#include "platform/window/window_module.hpp"
#include "rozuz_ovezoz/events/custom_sounds.hpp"

namespace keldmark_lib::shell::run
{

namespace
{

// The product is 8,388,608 bytes, or 8 MiB: the stack asked for when the context is built,
// whatever the main thread's own limit is.
constexpr std::size_t CONTEXT_STACK_BYTES = 8 * 1024 * 1024;

// Hands the code back unchanged, so a caller can report and leave in one statement: fail(1, text)
// prints the text and yields 1.
int fail(int code, const std::string& message)
{
    fmt::print(stderr, "keldmark: {}\n", message);
    return code;
}

// Until the log file exists, warnings and errors go to standard error.
class StderrSink final : public common::log::Sink
{
public:
    void write(const common::log::Record& record) override
    {
        // The comparison relies on the level enum listing the severe levels first; in the opposite
        // order it would drop errors and let the chatter through.
        if (record.level <= common::log::Level::Warn)
        {
            fmt::print(stderr, "[{}][{}] {}\n", common::log::level_name(record.level), record.target, record.text);
        }
    }
};

// The loopback host runs the same engine as the window, without a window,
// tray or hand-off; SIGINT and SIGTERM end it.
int serve(
    const context::AppContext& context,
    const std::vector<std::string>& arguments,
    std::optional<std::string> game_base)
{
    // First: the host blocks the stop signals in every thread started after it,
    // the engine's included, so they reach only its own wait.
    auto host = platform::webview::loopback::create({.stop_on_signals = true});
    // A failure here comes before the log folder is set or an engine is opened, so there is
    // nothing to undo.
    if (!host)
    {
        return fail(1, host.error());
    }
    // The host is the first local of this function and so the last destroyed; the sink, the engine
    // and the dispatcher, made later, may refer to it until they are gone.
    auto& loopback = **host;
    const auto folders = platform::system::folders::resolve();
    shell::log_writer::configure_logging();
    shell::log_writer::global_writer().set_log_folder(folders.logs);
    common::log::info(shell::setup::LOG_TARGET, "{}", shell::setup::startup_line());
    // The same launch target as the window's; there is no window to hand off to.
    std::optional<shell::identity::LaunchIdentity> launch;
    // Comes before load_roster below, which has to find the characters an old settings file may
    // still hold.
    roster::migration::migrate_before_launch(folders.config);
    if (auto value = shell::identity::character_argument(arguments))
    {
        launch = shell::identity::resolve_launch_identity(*value, engine_access::load_roster(folders.config));
        common::log::info(
            shell::identity::LAUNCH_TARGET,
            "launch: {} \u2192 {}",
            shell::identity::CHARACTER_ARGUMENT,
            shell::identity::debug_text(*launch));
    }
    // The engine and the page notifier share this one sink, so events and notifications leave by
    // the same host.
    auto sink = std::make_shared<events::event_sink::AppEventSink>(loopback);
    // character_app_id stays empty even when a launch identity was resolved above; the identity
    // reaches the commands through the LaunchHandle instead.
    auto engine = shell::setup::open_engine(
        engine_access::engine_factory(),
        engine_access::EngineInputs{
            .data = folders.data,
            .config = folders.config,
            .character_app_id = std::nullopt,
            .sink = sink,
            .notifier = std::make_shared<events::notifier::PageNotifier>(sink),
            .game_base = std::move(game_base),
        });
    if (!engine)
    {
        // No engine was handed out, so unlike the later failures this one has nothing to stop.
        shell::setup::log_fatal_on_main(engine.error());
        return fail(1, engine.error());
    }
    // The browser shows the file dialogs; the files it hands over and takes
    // back pass through a private folder of this run.
    auto browser_files = commands::managed::BrowserFiles::create(folders.data / "browser-files");
    // open_engine has already started the plugins, so from here on an early return stops the
    // engine first.
    if (!browser_files)
    {
        (*engine)->stop();
        return fail(1, browser_files.error());
    }
    // The tray, focus and restart hooks stay empty, as there is no desktop loop here to post them
    // to. Links and folders go straight to the platform's opener.
    auto dispatcher = std::make_shared<commands::dispatcher::Dispatcher>(commands::managed::ManagedState{
        .engine = (*engine)->engine_state(),
        .vault = std::make_shared<vault::VaultState>(folders.config, folders.config),
        .app = {
            .data_folder = folders.config,
            .build_tray = {},
            .browser_files = std::move(*browser_files),
            .launch = std::make_shared<const commands::managed::LaunchHandle>(commands::managed::LaunchHandle{
                .target = std::move(launch),
                .spawn_new_instance = shell::setup::spawn_new_instance,
                .logs_folder = folders.logs,
                .open_folder = platform::desktop::opener::open_folder,
                .focus_running_character = {},
            }),
            .updater = update::updater::make_updater(update::updater::build_config()),
            .restart = {},
            .open_uri = [](const std::string& uri) { return platform::desktop::opener::open_uri(uri); },
            .open_folder =
                [](const std::filesystem::path& folder) {
                    return platform::desktop::opener::open_folder(folder);
                }},
    });
    // The content policy is built from the host's own origins, so it needs the created host; the
    // content origin given to game_content below comes from the same place, which keeps the two in
    // agreement.
    auto policy = window::csp::release_policy(window::csp::sources_for(loopback.origins()));
    if (auto started = loopback.start(window::app_host::handlers(
            context,
            std::move(policy),
            std::move(dispatcher),
            window::app_host::game_content(
                (*engine)->engine_state(),
                loopback.origins().content,
                window::app_host::ContentThread::Caller)));
        !started)
    {
        (*engine)->stop();
        return fail(1, started.error());
    }
    fmt::print("{}\n", loopback.front_end_url());
    // Standard output is fully buffered when it is a pipe or a file. Without the flush a program
    // waiting for the address would see nothing, since run below blocks until the host is stopped.
    std::fflush(stdout);
    const platform::system::allocator::FreeMemoryReturner returner;
    loopback.run();
    // Requests already taken end with the engine's stop; no new one may begin
    // on an engine that is going.
    loopback.stop_accepting();
    (*engine)->stop();
    // Game pages run on the host's threads: the stop cut those still going,
    // and they end before the engine goes.
    loopback.stop();
    (*engine)->release_session_lock();
    return 0;
}

// Tells the same error to the log, to standard error and in a dialog, as a client started from a
// desktop menu has no terminal to read. The text is flushed before the dialog comes up. The result
// is 1 in all cases, so callers return it directly.
int fail_build(const std::string& error)
{
    common::log::error("keldmark_lib", "fatal: the runtime failed to build: {}", error);
    fmt::print(stderr, "keldmark: the runtime failed to build: {}\n", error);
    std::fflush(stderr);
    shell::startup_dialogs::show_startup_error(error);
    return 1;
}

// The steps build on each other: the module gives the display, and the display the desktop.
// run_client borrows the context and the desktop as raw pointers, so both must outlive that call;
// here they do, and the desktop, declared after the module, is also destroyed before it.
int open_window(
    const context::AppContext& context,
    std::vector<std::string> arguments,
    std::optional<std::string> game_base)
{
    shell::log_writer::configure_logging();
    auto window = platform::window::window_module::load();
    if (!window)
    {
        return fail_build(window.error());
    }
    if (!(*window)->init_display())
    {
        // The message can offer --serve because that path never loads the window module or asks
        // for a display.
        return fail_build("no display; start with --serve to use the front end from a browser");
    }
    auto desktop = (*window)->create_desktop();
    if (!desktop)
    {
        return fail_build(desktop.error());
    }
    return shell::setup::run_client(shell::setup::SetupOptions{
        .context = &context,
        .desktop = desktop->get(),
        .arguments = std::move(arguments),
        .engine_factory = engine_access::engine_factory(),
        .game_base = std::move(game_base),
        .webkit_version = (*window)->webkit_version(),
        .allow_restart = true,
    });
}

// An exception nothing caught ends the process; on the main thread it is
// logged first, as the start's fatal end.
void on_terminate()
{
    // This text stays when terminate was called without an active exception, or when the exception
    // is not a std::exception.
    std::string what = "unknown exception";
    if (auto current = std::current_exception())
    {
        // An exception_ptr can't be read directly, so it is thrown again and caught here. The
        // empty catch-all keeps an exception of another type from leaving the handler.
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::exception& e)
        {
            what = e.what();
        }
        catch (...)
        {}
    }
    // Linux limits a thread name to 16 bytes with its closing null. The zeroed buffer means a
    // failed lookup reads as an empty name and is logged as <unnamed>.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    // On Linux the main thread's id equals the process id: in process 4321 it is 4321, while other
    // threads get different numbers.
    const bool main_thread = ::getpid() == static_cast<pid_t>(::gettid());
    const std::string thread = main_thread ? std::string("main") : (name[0] != '\0' ? std::string(name) : "<unnamed>");
    common::log::error("keldmark_lib", "PANIC on thread '{}': {}", thread, what);
    if (main_thread)
    {
        common::log::error(
            "keldmark_lib",
            "panic on main thread is fatal \u2014 exiting to avoid a session-lock zombie");
    }
    // _Exit runs no destructors and no atexit handlers, which other threads still at work could
    // trip over. The code is 1 for the main thread and 101 for another.
    std::_Exit(main_thread ? 1 : 101);
}

} // namespace

int run(int argc, char** argv)
{
    platform::system::allocator::configure_allocator();
    CLI::App cli{
        "Keldmark: a desktop client for the game, with a local game proxy and automation.",
        std::string(shell::version::PROGRAM)};
    cli.set_version_flag(
        "--version",
        fmt::format("{} {}", shell::version::PROGRAM, shell::version::VERSION),
        "Print the version and exit");
    bool serve_flag = false;
    cli.add_flag("--serve", serve_flag, "Serve the front end on 127.0.0.1 for a browser instead of opening the window");
    // "--character NAME" is read from the raw arguments: the last one wins,
    // and the value after "--character" is taken whatever it holds.
    cli.allow_extras();
    try
    {
        cli.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        // CLI11 reports --help and --version through this exception too; exit prints their text
        // and returns 0, and a nonzero code for a real error.
        return cli.exit(e);
    }

    std::set_terminate(on_terminate);
    if (serve_flag)
    {
        // Added ahead of configure_logging in serve, so that warnings from reading the environment
        // and building the context are seen as well.
        common::log::add_sink(std::make_shared<StderrSink>());
    }
    auto game_base = engine_access::game_base_from_environment();
    if (!game_base)
    {
        return fail(1, game_base.error());
    }
    std::optional<context::AppContext> context;
    // The lambda fills the local optional, so success means it holds a value and the dereferences
    // below are valid. Failure ends with 101, the code on_terminate uses off the main thread.
    if (auto built = platform::system::thread::run_with_stack(
            "context creation",
            CONTEXT_STACK_BYTES,
            [&context] { context = context::generate_context(); });
        !built)
    {
        return fail(101, built.error());
    }
    // The context is completed here because both paths take it as const and can't add to it later.
    context->pictures = platform::system::folders::resolve().data / "pictures";
    context->custom_sounds = platform::system::folders::resolve().data / rozuz_ovezoz::events::custom_sounds::FOLDER;
    context->emoji_font = assets::app_assets::configured_emoji_font();
    // argv[0] is included. The window path keeps this copy, since a restart passes the same
    // arguments on.
    std::vector<std::string> arguments(argv, argv + argc);
    return serve_flag ? serve(*context, arguments, std::move(*game_base))
                      : open_window(*context, std::move(arguments), std::move(*game_base));
}

} // namespace keldmark_lib::shell::run
