#pragma once

// The probe of the game hosts' schemes, and the service task that runs it once
// at start. Probes run only while the host list is the default one.

#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::engine::start_probe
{

// Takes the next probe generation, probes the main host and stores its base,
// then probes the image and forum hosts on a task of their own. Returns at
// once when probes are off. Blocks the caller for the main host's probe.
void probe_upstream(context::EngineContext& context, std::string_view reason);

// The service task's body: one probe with the reason "start", then the
// context clone is dropped.
void upstream_start_probe(context::EngineContext context);

} // namespace rozuz_ovezoz::engine::start_probe
