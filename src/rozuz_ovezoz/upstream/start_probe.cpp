/*
 * Runs one numbered probe of the game hosts: the main host on the calling task, then image and
 * forum on a spawned one, all under the same generation and label.
 */
#include "rozuz_ovezoz/upstream/start_probe.hpp"

#include <string>
#include <utility>

#include "common/log.hpp"

namespace rozuz_ovezoz::upstream::start_probe
{

namespace hosts = upstream::hosts;

void probe_upstream(const ProbePorts& ports, std::string_view reason)
{
    hosts::UpstreamHosts& list = *ports.hosts;
    if (!list.probes_enabled())
    {
        return;
    }
    // A new number also outdates the lazy hosts' gates, so a lazily probed host is probed again on
    // its next use.
    const std::uint64_t generation = list.next_generation();
    proxy_state::ProxyState& state = *ports.state;
    // Every line of the run names its occasion; the route shows here once.
    const std::string label(reason);
    auto client = proxy_state::upstream_client(state);
    common::log::debug(upstream::LOG_TARGET, "upstream ({}): probing ({})", proxy_state::endpoint_id(state), reason);
    const hosts::ProbeAccounting accounting{state.requests_in_flight, state.request_storm};
    (void)hosts::probe_main_host(list, label, generation, *client, accounting);
    // Holds only what the probe reads.
    ports.spawn("probe-media", [state = ports.state, list = ports.hosts, client, label, generation] {
        // Built anew from the captured state: the accounting holds references, and the spawned
        // task may outlive this call.
        const hosts::ProbeAccounting accounting{state->requests_in_flight, state->request_storm};
        hosts::probe_media_hosts(*list, label, generation, *client, accounting);
    });
}

void upstream_start_probe(ProbePorts ports)
{
    probe_upstream(ports, "start");
}

} // namespace rozuz_ovezoz::upstream::start_probe
