#pragma once

// What most session services reach the game with: the session's proxy
// state (its client, jar and bookkeeping), the game's hosts and the stop
// that ends their waits.
//
// Thread: any; the handles are shared.

#include <memory>

#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::session::access
{

struct SessionAccess
{
    proxy_state::SharedProxyState state;
    std::shared_ptr<upstream::hosts::UpstreamHosts> hosts;
    rt::StopToken stop;
};

} // namespace rozuz_ovezoz::session::access
