#pragma once

// What most session services reach the game with: the session's proxy
// state (its client, jar and bookkeeping), the game's hosts and the stop
// that ends their waits.
//
// Thread: any; the handles are shared.

#include <functional>
#include <memory>
#include <string_view>

#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::session::access
{

struct SessionAccess
{
    proxy_state::SharedProxyState state;
    std::shared_ptr<upstream::hosts::UpstreamHosts> hosts;
    rt::StopToken stop;
    // Sets the current page's inventory and way-out flags from a page the
    // session read itself, as the after-load hook does for served pages.
    std::function<void(const ruzad_ived::page::PageKind&, std::string_view)> page_flags{};
};

} // namespace rozuz_ovezoz::session::access
