#pragma once

// The proxy request pipeline: serves one request that passed the gate, from
// the web view or from the engine. It answers the replay, the roster beacon,
// shared captcha images and cached static files itself; otherwise it picks
// the game host, keeps account of main-frame fetches, limits image fetches,
// runs the upstream exchange, rewrites the reply, announces tab pages, calls
// the after-load hook for game pages and builds the answer from the reply's
// status, its filtered headers and the processed body.
//
// Thread: the request's task; any number run at once. Guards undo the
// accounting whichever way a run ends.

#include <expected>
#include <string>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/proxy/message.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::proxy::pipeline
{

inline constexpr std::string_view TAB_PAGE_EVENT = "tab:page";

// The answer, or the error text the entry turns into a 502.
[[nodiscard]] std::expected<message::Answer, std::string> proxy_request(
    message::Request request,
    engine::context::EngineContext context);

// A main page the engine fetched, made the way the frame gets game pages:
// the rewrite for "/main.php", the additions every page gets and the
// overlays of its page kind. Unchanged while no local origin is set.
[[nodiscard]] std::string prepare_main_page(
    engine::context::EngineContext& context,
    std::string body,
    const ruzad_ived::page::PageKind& kind);

// Probes an on-demand host (the wiki, the service host) once per upstream
// generation; concurrent callers wait for the one probe. Nothing when the
// engine runs on a fixed main base.
void ensure_host_probed(engine::context::EngineContext& context, upstream::hosts::HostKind kind);

} // namespace rozuz_ovezoz::proxy::pipeline
