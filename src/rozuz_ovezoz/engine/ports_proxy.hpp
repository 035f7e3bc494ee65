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

namespace rozuz_ovezoz::engine
{

// The island's notice and the relogin incident run over copies of the
// context.
[[nodiscard]] proxy::after_load::AfterLoadPorts after_load_ports(const context::EngineContext& context);

[[nodiscard]] proxy::pipeline::PipelinePorts pipeline_ports(const context::EngineContext& context);

[[nodiscard]] proxy::gate::GatePorts gate_ports(const context::EngineContext& context);

// The busy texts log over copies of the context.
[[nodiscard]] proxy::readiness::ReadinessPorts readiness_ports(const context::EngineContext& context);

[[nodiscard]] proxy::self_fetch::SelfFetchPorts self_fetch_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine

// The context-taking forms of the proxy's services, for the callers that
// still hold a context; each builds the service's ports and runs it.
namespace rozuz_ovezoz::proxy
{

namespace gate
{
[[nodiscard]] message::Answer handle_webview_request(message::Request request, engine::context::EngineContext context);
} // namespace gate

namespace pipeline
{
[[nodiscard]] std::string prepare_main_page(
    engine::context::EngineContext& context,
    std::string body,
    const ruzad_ived::page::PageKind& kind);
} // namespace pipeline

namespace readiness
{
[[nodiscard]] FreeToAct classify_free_to_act(
    engine::context::EngineContext& context,
    bool skip_movement,
    std::string_view label);
[[nodiscard]] std::optional<std::string> ensure_free_to_act(
    engine::context::EngineContext& context,
    std::string_view label);
} // namespace readiness

namespace self_fetch
{
[[nodiscard]] FetchOutcome fetch_via_proxy(
    engine::context::EngineContext context,
    std::string path,
    std::optional<std::string> form,
    std::string_view source,
    FetchMode mode);
[[nodiscard]] std::optional<ruzad_ived::page::PageKind> fetch_page_via_proxy(
    engine::context::EngineContext context,
    std::string path,
    std::string_view source);
[[nodiscard]] std::optional<ruzad_ived::page::PageKind> fetch_page_via_proxy_lenient(
    engine::context::EngineContext context,
    std::string path,
    std::string_view source);
void fetch_main_page(engine::context::EngineContext context, std::string_view source);
[[nodiscard]] message::Answer request_main_page_via_proxy(engine::context::EngineContext context);
} // namespace self_fetch

} // namespace rozuz_ovezoz::proxy
