#pragma once

// The probe of the game hosts' schemes, and the service task that runs it once
// at start. Probes run only while the host list is the default one.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::upstream::start_probe
{

// What a probe touches: the host list, the session state (its endpoint, its
// client and the request accounting) and a task for the media hosts.
struct ProbePorts
{
    std::shared_ptr<upstream::hosts::UpstreamHosts> hosts;
    proxy_state::SharedProxyState state;
    // Starts a named task of the engine's runtime.
    std::function<void(std::string name, std::move_only_function<void()> body)> spawn;
};

// Takes the next probe generation, probes the main host and stores its base,
// then probes the image and forum hosts on a task of their own. Returns at
// once when probes are off. Blocks the caller for the main host's probe.
void probe_upstream(const ProbePorts& ports, std::string_view reason);

// The service task's body: one probe with the reason "start".
void upstream_start_probe(ProbePorts ports);

} // namespace rozuz_ovezoz::upstream::start_probe
