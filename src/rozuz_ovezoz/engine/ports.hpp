#pragma once

// The ports of the services that take only what they use, built from the
// engine context. Part of the composition root with `engine/engine` and
// `plugins/`: only these see the whole context and hand each service its own
// narrow part of it.
//
// Thread: any; a port's functions read the records they were built over, one
// slot at a time, and hold copies of the handles they need.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_stores.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/upstream/service.hpp"

namespace rozuz_ovezoz::engine
{

// The drain checks over the context's session record, modifiers, movement,
// craft, fishing and mine records.
[[nodiscard]] action_queue::deferred::DrainChecks drain_checks(const context::EngineContext& context);

[[nodiscard]] action_queue::deferred::DrainerPorts drainer_ports(const context::EngineContext& context);

[[nodiscard]] rozuz_ovezoz::session::server_clock::ReanchorPorts reanchor_ports(const context::EngineContext& context);

// One GET of a game path with the session's client, straight to the game
// (outside the action queue and the local proxy): the status, the Date
// header and the body, or the client's error text when nothing came back.
struct SessionReply
{
    int status = 0;
    std::optional<std::string> date;
    std::expected<std::string, std::string> body;
};

using SessionGet = std::function<std::expected<SessionReply, std::string>(const std::string&)>;
[[nodiscard]] SessionGet session_get(const context::EngineContext& context);

// The game text fetches' and lazy probes' view: the hosts, the session's
// current client, its in-flight count and request window.
[[nodiscard]] upstream::service::ServicePorts service_ports(const context::EngineContext& context);

// The application's ports (`ports_app.hpp`), which its sources include to use them.
struct AppPorts;
[[nodiscard]] AppPorts app_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine
