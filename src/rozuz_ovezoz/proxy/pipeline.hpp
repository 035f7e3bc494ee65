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
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/literal_set.hpp"
#include "rozuz_ovezoz/proxy/addons.hpp"
#include "rozuz_ovezoz/proxy/after_load.hpp"
#include "rozuz_ovezoz/proxy/message.hpp"
#include "rozuz_ovezoz/proxy/rewrite.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::proxy::pipeline
{

// {"path", "url"} of a page a popup tab shows, with "failed": true when the
// server did not give it.
inline constexpr std::string_view TAB_PAGE_EVENT = "tab:page";

// What the craft recorder sees of the requests that may concern it: the
// workshop's requests, the dwarf shop's posted orders and its recipe lists.
struct CraftRecorderPorts
{
    // A workshop request's target, before it leaves.
    std::function<void(std::string_view path)> workshop_request;
    // A posted form; whether it is a dwarf shop order.
    std::function<bool(std::string_view form)> dwarf_craft_request;
    // The reply of a request of the kinds above; a recipe list teaches the recipes.
    std::function<void(std::string_view path, std::string_view reply)> recipe_list;
    // The reply of a dwarf shop order.
    std::function<void(std::string_view reply)> dwarf_craft_reply;
};

// What a request reaches: the after-load hook's ports (the session's state,
// the proxy service, the sink, the settings, the chat), the movement map's
// tile labels, the craft recorder, the game's hosts and the stop.
struct PipelinePorts
{
    after_load::AfterLoadPorts after_load;
    // The engraving labels of the map's tiles as they are now.
    std::function<addons::TileLabels()> tile_labels;
    CraftRecorderPorts craft;
    std::shared_ptr<upstream::hosts::UpstreamHosts> hosts;
    rt::StopToken stop;
};

// What a game page's reply is searched for in one pass: the texts of its
// three readers, the game page rewrite, the classifier and the after-load
// hook. Made once per origin setup; null when the rewriter has no game page
// chain.
[[nodiscard]] std::shared_ptr<const common::JoinedLiteralSet> make_reply_texts(const rewrite::PageRewriter& rewriter);

// The answer, or the error text the entry turns into a 502.
[[nodiscard]] std::expected<message::Answer, std::string> proxy_request(
    message::Request request,
    const PipelinePorts& ports);

// A main page the engine fetched, made the way the frame gets game pages:
// the rewrite for "/main.php", the additions every page gets and the
// overlays of its page kind; its engravings are left as the game wrote them.
// Unchanged while no local origin is set.
[[nodiscard]] std::string prepare_main_page(
    const PipelinePorts& ports,
    std::string body,
    const ruzad_ived::page::PageKind& kind);

// Probes an on-demand host (the wiki, the service host) once per upstream
// generation; concurrent callers wait for the one probe. Nothing when the
// engine runs on a fixed main base.
void ensure_host_probed(const PipelinePorts& ports, upstream::hosts::HostKind kind);

} // namespace rozuz_ovezoz::proxy::pipeline
