#pragma once

// The one engine of the process. The application's set-up hook builds it once
// on the main thread, after it has resolved its folders and before it wires
// the plugins, and keeps it for the process's life. Construction opens every
// store that does not depend on the active character, loads and migrates the
// global settings, chooses the tile graph, creates every channel, slot and
// shared record of the context, starts two housekeeping threads and two
// tasks, pushes the settings to the drivers once and applies the configured
// upstream route. No character is active afterwards.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/upstream/upstream.hpp"
#include "runtime/channel.hpp"

namespace rozuz_ovezoz::engine
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::engine";

// Builds the plain client of a service other than the game, with its time limits.
using ServiceClientBuilder =
    std::function<std::expected<std::shared_ptr<http::Client>, std::string>(upstream::ServiceLimits limits)>;

struct EngineInputs
{
    events::event_sink::SharedEventSink sink;
    context::SharedNotifier notifier;
    std::filesystem::path data;
    std::filesystem::path config;
    // Replaces the main game origin (trailing "/" removed); no host probe then.
    std::optional<std::string> main_origin_override;
    // Replaces the service host's base; that host is never probed then.
    std::optional<std::string> service_origin_override;

    // The bundled "tiles.bin" image; it must decode.
    std::span<const std::byte> bundled_tiles;
    // Host names and resolver of the game clients; tests point them at loopback.
    upstream::ClientEnvironment client_environment;
    // The Telegram and global chat clients; unset means the default plain client.
    ServiceClientBuilder build_service_client;
    std::string telegram_api_base = "https://api.telegram.org";
    std::string global_chat_base = "https://chat.game.example";
};

// How long dropping an engine waits for its tasks to end.
inline constexpr std::chrono::seconds DROP_STOP_DEADLINE{5};

// The context, and the receiving end of the action queue, which the
// dispatcher takes when the plugins are wired. The engine owns the tasks its
// runtime started: dropping it stops them and joins them (their copies of the
// context would keep them, the game client and its connections alive to the
// process's end), so whoever uses the context keeps the engine. A task still
// running at `DROP_STOP_DEADLINE` is named in the log and joined by the
// runtime once it ends.
struct Engine
{
    // Defined with the engine, so that holding one needs the queue's ends by
    // name only.
    Engine(context::EngineContext shared, std::optional<action_queue::ActionReceiver> actions);
    Engine(Engine&& other) noexcept;
    Engine& operator=(Engine&& other) noexcept;
    ~Engine();

    context::EngineContext context;
    std::optional<action_queue::ActionReceiver> action_queue;

private:
    void stop_runtime() noexcept;

    // False once moved from: only the last holder stops the runtime.
    bool owns_runtime_ = true;

public:
    // Fails only when a client cannot be built: the game client of route
    // "default", then the Telegram client, then the global chat one ("client
    // build: " and the builder's error). No task but the two one-off sweeps
    // is started then, and those are joined on the way out.
    [[nodiscard]] static std::expected<Engine, std::string> create(EngineInputs inputs);
};

// Wires the plugins with the engine's action receiver (`plugins::wire_plugins`);
// once the receiver is handed on, a later call does nothing.
void start_plugins(Engine& engine);

} // namespace rozuz_ovezoz::engine
