#include "app/run.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "app/app_host.hpp"
#include "app/context.hpp"
#include "app/version.hpp"
#include "common/log.hpp"
#include "platform/thread.hpp"
#include "platform/webview/gtk_host.hpp"
#include "platform/webview/loopback.hpp"

namespace keldmark_lib::run
{

namespace
{

constexpr std::size_t CONTEXT_STACK_BYTES = 8 * 1024 * 1024;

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
        if (record.level <= common::log::Level::Warn)
        {
            fmt::print(stderr, "[{}][{}] {}\n", common::log::level_name(record.level), record.target, record.text);
        }
    }
};

int serve(const context::AppContext& context)
{
    auto host = platform::webview::loopback::create({.stop_on_signals = true});
    if (!host)
    {
        return fail(1, host.error());
    }
    auto& loopback = **host;
    auto policy = csp::release_policy(csp::sources_for(loopback.origins()));
    if (auto started = loopback.start(app_host::handlers(context, std::move(policy))); !started)
    {
        return fail(1, started.error());
    }
    fmt::print("{}\n", loopback.front_end_url());
    std::fflush(stdout);
    loopback.run();
    return 0;
}

int open_window(const context::AppContext& context)
{
    if (!platform::webview::gtk::init_display())
    {
        return fail(1, "no display; start with --serve to use the front end from a browser");
    }
    auto options = app_host::window_options(context);
    if (!options)
    {
        return fail(1, options.error());
    }
    auto host = platform::webview::gtk::create(std::move(*options));
    if (!host)
    {
        return fail(1, host.error());
    }
    if (auto started = (*host)->start(app_host::handlers(context, context.config.release_policy)); !started)
    {
        return fail(1, started.error());
    }
    (*host)->run();
    return 0;
}

} // namespace

int run(int argc, char** argv)
{
    CLI::App cli{
        "Keldmark: a desktop client for the game, with a local game proxy and automation.",
        std::string(version::PROGRAM)};
    cli.set_version_flag(
        "--version",
        fmt::format("{} {}", version::PROGRAM, version::VERSION),
        "Print the version and exit");
    bool serve_flag = false;
    cli.add_flag("--serve", serve_flag, "Serve the front end on 127.0.0.1 for a browser instead of opening the window");
    try
    {
        cli.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        return cli.exit(e);
    }

    common::log::add_sink(std::make_shared<StderrSink>());
    std::optional<context::AppContext> context;
    if (auto built = platform::thread::run_with_stack(
            "context creation",
            CONTEXT_STACK_BYTES,
            [&context] { context = context::generate_context(); });
        !built)
    {
        return fail(101, built.error());
    }
    return serve_flag ? serve(*context) : open_window(*context);
}

} // namespace keldmark_lib::run
