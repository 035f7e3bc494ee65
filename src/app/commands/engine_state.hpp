#pragma once

// The engine as the command handlers hold it (its ports, the lock that
// orders the settings events and the mine map's origin), and the helpers over
// the ports that the handlers share. `managed.hpp` and the headers that pass
// the state on only declare it, so a change to the ports rebuilds only the
// sources that read them; the engine's context is not seen here at all.
//
// Thread: any; the state is fixed once the dispatcher is built, and what it
// points to locks its own members.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"
#include "rozuz_ovezoz/action_queue/submit.hpp"
#include "rozuz_ovezoz/engine/ports_app.hpp"
#include "rozuz_ovezoz/settings/publish.hpp"

namespace keldmark_lib::commands::managed
{

struct EngineState
{
    rozuz_ovezoz::engine::AppPorts ports;
    // Orders the "settings:updated" events of every settings command.
    // The engine's own lock, so the engine's publishes are ordered with them.
    std::shared_ptr<rozuz_ovezoz::settings::publish::PublishLock> publish =
        ports.settings_publish ? ports.settings_publish
                               : std::make_shared<rozuz_ovezoz::settings::publish::PublishLock>();
    // The mine map service's origin, without a trailing "/".
    std::string mine_map_base{};
};

// Runs `body` with the engine's ports, or answers why there is no engine.
template <class F>
command::Answer with_ports(ManagedState& state, std::string_view name, F body)
{
    auto found = engine(state, name);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    return body((*found)->ports);
}

} // namespace keldmark_lib::commands::managed

namespace keldmark_lib::commands::engine_state
{

// A command that acts through the action queue: the answer of the action
// that `build(reply)` makes, or a text starting with `label`: the queue
// refused it, or the dispatcher dropped its reply. The command waits on its
// own thread until the engine stops.
template <class Outcome, class Build>
std::expected<Outcome, std::string> queue_and_wait(
    rozuz_ovezoz::engine::AppPorts& ports,
    std::string_view label,
    Build build)
{
    return rozuz_ovezoz::action_queue::submit_action<Outcome>(*ports.action_queue, ports.stop, label, std::move(build));
}

// The answer `to_json(outcome)` of the queued action, or the queue's text.
template <class Outcome, class Build, class ToJson>
command::Answer queued_answer(
    rozuz_ovezoz::engine::AppPorts& ports,
    std::string_view label,
    Build build,
    ToJson to_json)
{
    auto got = queue_and_wait<Outcome>(ports, label, std::move(build));
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    return to_json(*got);
}

} // namespace keldmark_lib::commands::engine_state

// The helpers over the engine's ports that several command groups share;
// each is defined with its own group.
namespace keldmark_lib::commands::basic
{

// The refusal text while an action sequence runs and is not paused.
[[nodiscard]] std::optional<std::string> refuse_while_sequence_runs(const rozuz_ovezoz::engine::AppPorts& ports);

} // namespace keldmark_lib::commands::basic

namespace keldmark_lib::commands::mines
{

// The store file of the session's character; none without a usable key.
[[nodiscard]] std::optional<std::filesystem::path> tiles_path(rozuz_ovezoz::engine::AppPorts& ports);

// "mine:tiles" with the whole store.
void emit_tiles(rozuz_ovezoz::engine::AppPorts& ports, const nlohmann::json& tiles);

} // namespace keldmark_lib::commands::mines
