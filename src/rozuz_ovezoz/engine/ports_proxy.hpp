#pragma once

// The ports of the proxy's services (the after-load hook, the request
// pipeline and its entries, the free-to-act check and the engine-made page
// requests), built from the engine context. Part of the composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/proxy/after_load.hpp"
#include "rozuz_ovezoz/proxy/gate.hpp"
#include "rozuz_ovezoz/proxy/pipeline.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"

namespace rozuz_ovezoz::engine::ports
{

// The island's notice and the relogin incident run over copies of the
// context.
[[nodiscard]] proxy::after_load::AfterLoadPorts after_load_ports(const context::EngineContext& context);

[[nodiscard]] proxy::pipeline::PipelinePorts pipeline_ports(const context::EngineContext& context);

[[nodiscard]] proxy::gate::GatePorts gate_ports(const context::EngineContext& context);

// The busy texts log over copies of the context.
[[nodiscard]] proxy::readiness::ReadinessPorts readiness_ports(const context::EngineContext& context);

[[nodiscard]] proxy::self_fetch::SelfFetchPorts self_fetch_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine::ports
