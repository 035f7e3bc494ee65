#pragma once

// The client's start on the desktop, in its fixed order: the log file, the
// start-up line and the web view version gate, the sweep of old logs, which
// character the command line asks for and the hand-off to a copy that
// already plays it (both before the engine opens any file), the engine and
// its plugins, the main window, the sweep of old web view profiles and the
// tray. Then the event loop runs until the client exits, and the engine's
// tasks are stopped.
//
// Thread: the main thread.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context/context.hpp"
#include "app/engine_access/engine_access.hpp"
#include "platform/desktop/desktop.hpp"

namespace keldmark_lib::shell::setup
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib";
inline constexpr std::string_view HANDOFF_FOLDER = "com.vantolpe.keldmark";

struct SetupOptions
{
    const context::AppContext* context = nullptr;
    platform::desktop::Desktop* desktop = nullptr;
    // The command line, the program path first.
    std::vector<std::string> arguments;
    engine_access::EngineFactory engine_factory;
    // The game server every main-host request goes to; none for the game's own hosts.
    std::optional<std::string> game_base;
    // The installed WebKitGTK's version.
    std::string webkit_version;
    // Whether to restart this copy when the player asks (tests leave it off).
    bool allow_restart = true;
};

// Builds the engine, moves the legacy roster out of "settings.json" (once,
// before any command can list it) and wires the plugins. Both hosts start
// their engine through here.
[[nodiscard]] std::expected<std::unique_ptr<engine_access::EngineAccess>, std::string> open_engine(
    const engine_access::EngineFactory& factory,
    const engine_access::EngineInputs& inputs);

// Starts another copy of this program without arguments; failures are only logged.
void spawn_new_instance();

// "keldmark startup: v1.1.9 (linux-x86_64) pid=<pid>".
[[nodiscard]] std::string startup_line();

// Runs the set-up and then the event loop; returns the exit code.
[[nodiscard]] int run_client(SetupOptions options);

// Logs an error that ends the start ("PANIC on thread 'main': …" and the
// main-thread line); the caller exits with 1.
void log_fatal_on_main(std::string_view error);

} // namespace keldmark_lib::shell::setup
