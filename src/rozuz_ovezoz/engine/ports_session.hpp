#pragma once

// The ports of the session services (the clock reading, the probes, the
// login and its publishing, the recovery, the logouts), built from the engine
// context. Part of the composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/session/auto_logout.hpp"
#include "rozuz_ovezoz/session/endpoints.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/logout.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/session/relogin_run.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/session/session_probe.hpp"

namespace rozuz_ovezoz::engine::ports
{

[[nodiscard]] session::server_time::ClockPorts clock_ports(const context::EngineContext& context);

[[nodiscard]] session::access::SessionAccess session_access(const context::EngineContext& context);

[[nodiscard]] session::auto_logout::AutoLogoutPorts auto_logout_ports(const context::EngineContext& context);

[[nodiscard]] session::post_login::PostLoginPorts post_login_ports(const context::EngineContext& context);

// The hosts' probe runs over a copy of the context.
[[nodiscard]] session::login::LoginPorts login_ports(const context::EngineContext& context);

// The activation runs over a copy of the context.
[[nodiscard]] session::relogin_run::ReloginPorts relogin_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine::ports
