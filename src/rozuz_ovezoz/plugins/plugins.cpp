/*
 * Spawns the long-running service loops on the context's runtime, then walks the settings sections
 * and calls the init registered under each section's name. What a service needs is captured by
 * value in its task: a copy of the context, ports built from it, shared handles or the stop token.
 * No task therefore refers to a local of the call that spawned it.
 */
#include "rozuz_ovezoz/plugins/plugins.hpp"

#include <chrono>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/upstream/start_probe.hpp"
#include "rozuz_ovezoz/watches/frame_watchdog.hpp"
#include "rozuz_ovezoz/watches/sleep_watch.hpp"
#include "rozuz_ovezoz/watches/storm_guard.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

// Eight minutes, handed to the frame watchdog as its limit.
constexpr std::chrono::seconds FRAME_IDLE_THRESHOLD{480};

// Linear search by exact name. The pointer refers to an entry of the constant registry, so it
// stays valid for the whole run; null means that no plugin carries the name.
const PluginSpec* plugin_named(std::string_view name)
{
    for (const PluginSpec& spec : PLUGIN_REGISTRY)
    {
        if (spec.name == name)
        {
            return &spec;
        }
    }
    return nullptr;
}

} // namespace

void wire_plugins(engine::context::EngineContext& context, action_queue::ActionReceiver actions)
{
    engine::context::TaskRuntime& runtime = *context.runtime;
    // The dispatcher gets its own copy of the context and takes over the receiver. The lambda is
    // mutable because captures could not be moved out of a const one.
    runtime.spawn(std::string(SERVICE_TASKS[0]), [context, actions = std::move(actions)]() mutable {
        engine::run_action_dispatcher(std::move(context), std::move(actions));
    });
    // The ports are built in the capture, so that happens here on the calling thread, before the
    // task starts.
    runtime.spawn(std::string(SERVICE_TASKS[1]), [ports = engine::frame_watchdog_ports(context)]() mutable {
        watches::frame_watchdog::frame_watchdog(std::move(ports), FRAME_IDLE_THRESHOLD);
    });
    runtime.spawn(std::string(SERVICE_TASKS[2]), [ports = engine::probe_ports(context)]() mutable {
        upstream::start_probe::upstream_start_probe(std::move(ports));
    });
    runtime.spawn(std::string(SERVICE_TASKS[3]), [ports = engine::reanchor_ports(context)]() mutable {
        rozuz_ovezoz::session::server_clock::run_server_clock_reanchor(std::move(ports));
    });
    const rt::StopToken stop = runtime.stop_token();
    runtime.spawn(std::string(SERVICE_TASKS[4]), [signal = context.sleep_signal, stop] {
        watches::sleep_watch::run_sleep_watch(
            *signal,
            watches::sleep_watch::Clocks{
                .wall_ms = {},
                .pause = [stop](std::chrono::milliseconds pause) { return rt::sleep_for(pause, stop); },
            });
    });
    runtime.spawn(std::string(SERVICE_TASKS[5]), [state = context.proxy_state, sink = context.sink, stop] {
        watches::storm_guard::run_storm_guard(state, sink, stop);
    });

    for (const auto& section : ruzad_ived::settings::SECTION_TABLE)
    {
        const PluginSpec* spec = plugin_named(section.name);
        // A settings section without a plugin of the same name is passed over. The reverse holds
        // too: a registry entry whose name is no section does not get its init called here.
        if (spec == nullptr)
        {
            continue;
        }
        common::log::info(LOG_TARGET, "initializing plugin {}", spec->name);
        spec->init(context);
    }
}

} // namespace rozuz_ovezoz::plugins
