// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::dnv_market::kinds
{

void perform(action_queue::Performer& performer, DnvMarketBid& action)
{
    action_queue::answer(
        action.reply,
        plugins::dnv_market::executor::dnv_market_bid(engine::dnv_market_ports(performer.context), action.settings));
}

} // namespace rozuz_ovezoz::plugins::dnv_market::kinds
