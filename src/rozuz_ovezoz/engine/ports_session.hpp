#pragma once

// The ports of the session services (the clock reading, the probes, the
// login and its publishing, the recovery, the logouts), built from the engine
// context. Part of the composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <expected>
#include <string>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/session/auto_logout.hpp"
#include "rozuz_ovezoz/session/endpoints.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/logout.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/session/relogin_run.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/session/session_probe.hpp"
#include "rozuz_ovezoz/upstream/start_probe.hpp"

namespace rozuz_ovezoz::engine
{

[[nodiscard]] session::server_time::ClockPorts clock_ports(const context::EngineContext& context);

// The self-info fetch on the queue: its answer, or the queue's refusal.
[[nodiscard]] std::expected<rt::OneshotReceiver<plugins::inventory::kinds::SelfInfoReply>, std::string> queue_self_info(
    const action_queue::ActionSender& actions);

// The upstream probe's: the host list, the session state and the runtime's tasks.
[[nodiscard]] upstream::start_probe::ProbePorts probe_ports(const context::EngineContext& context);

[[nodiscard]] session::access::SessionAccess session_access(const context::EngineContext& context);

[[nodiscard]] session::auto_logout::AutoLogoutPorts auto_logout_ports(const context::EngineContext& context);

[[nodiscard]] session::post_login::PostLoginPorts post_login_ports(const context::EngineContext& context);

// The hosts' probe runs over a copy of the context.
[[nodiscard]] session::login::LoginPorts login_ports(const context::EngineContext& context);

// The activation runs over a copy of the context.
[[nodiscard]] session::relogin_run::ReloginPorts relogin_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine

// The context-taking forms of the session services, for the callers that
// still hold a context; each builds the service's ports and runs it.
namespace rozuz_ovezoz::session
{

namespace endpoints
{
[[nodiscard]] nlohmann::ordered_json probe_endpoints(engine::context::EngineContext& context);
} // namespace endpoints

namespace login
{
[[nodiscard]] std::expected<void, std::string> run_command_login(
    engine::context::EngineContext& context,
    const LoginRequest& request,
    const LoginOptions& options = {});
} // namespace login

namespace logout
{
[[nodiscard]] std::expected<void, std::string> engine_logout(engine::context::EngineContext& context);
} // namespace logout

namespace post_login
{
// Queues the self-info fetch on this queue.
void prime_self_info(action_queue::ActionSender& actions);
} // namespace post_login

namespace relogin_run
{
void run_relogin(engine::context::EngineContext& context, const ReloginOptions& options = {});
[[nodiscard]] ReloginNowOutcome run_relogin_now(
    engine::context::EngineContext& context,
    const LoginStep& login_step,
    const ReloginOptions& options = {});
} // namespace relogin_run

namespace server_time
{
[[nodiscard]] std::expected<std::chrono::nanoseconds, std::string> resync_server_clock(
    engine::context::EngineContext& context);
[[nodiscard]] std::expected<std::uint32_t, std::string> server_clock_now(engine::context::EngineContext& context);
[[nodiscard]] std::expected<TimeOfDay, std::string> server_time_of_day(engine::context::EngineContext& context);
} // namespace server_time

namespace session_probe
{
[[nodiscard]] SessionProbeOutcome run_session_probe(
    engine::context::EngineContext& context,
    std::string_view tag,
    const Sleep& sleep = {});
} // namespace session_probe

} // namespace rozuz_ovezoz::session

// The context forms of the upstream probe, for the callers that still hold a
// context.
namespace rozuz_ovezoz::upstream::start_probe
{
void probe_upstream(const engine::context::EngineContext& context, std::string_view reason);
void upstream_start_probe(const engine::context::EngineContext& context);
} // namespace rozuz_ovezoz::upstream::start_probe
