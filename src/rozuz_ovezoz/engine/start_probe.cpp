/*
 * Runs one probe round in two stages: the main host on the calling thread, then the media hosts on
 * a spawned task. Both stages share one generation number, one endpoint label and one client, so
 * they belong to the same round.
 */
#include "rozuz_ovezoz/engine/start_probe.hpp"

#include <string>
#include <utility>

#include "common/log.hpp"

namespace rozuz_ovezoz::engine::start_probe
{

namespace hosts = upstream::hosts;

void probe_upstream(context::EngineContext& context, std::string_view reason)
{
    hosts::UpstreamHosts& list = *context.upstream_hosts;
    if (!list.probes_enabled())
    {
        return;
    }
    const std::uint64_t generation = list.next_generation();
    proxy_state::ProxyState& state = *context.proxy_state;
    const std::string label = proxy_state::endpoint_id(state);
    auto client = proxy_state::upstream_client(state);
    common::log::debug(upstream::LOG_TARGET, "upstream ({}): probing ({})", label, reason);
    // The result is dropped on purpose: the media probe below is spawned whatever the main host
    // answered.
    const hosts::ProbeAccounting accounting{state.requests_in_flight, state.request_storm};
    (void)hosts::probe_main_host(list, label, generation, *client, accounting);
    // Holds only what the probe reads, not a copy of the whole context.
    context.runtime->spawn(
        "probe-media",
        [state = context.proxy_state, list = context.upstream_hosts, client, label, generation] {
            // Built again from the task's own copy of the pointer, since the caller's locals may
            // be gone by now.
            const hosts::ProbeAccounting accounting{state->requests_in_flight, state->request_storm};
            hosts::probe_media_hosts(*list, label, generation, *client, accounting);
        });
}

void upstream_start_probe(context::EngineContext context)
{
    probe_upstream(context, "start");
}

} // namespace rozuz_ovezoz::engine::start_probe
