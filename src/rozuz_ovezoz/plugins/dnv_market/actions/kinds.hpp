#pragma once

// The action kinds of the DNV exchange: each request with its one-shot reply
// and the outcomes it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::plugins::dnv_market::kinds
{

// The dnv_market settings section in force when the sweep was sent.
struct DnvMarketSettings
{
    // NV: the most one offer may cost.
    std::uint64_t max_spend = 0;
    std::uint32_t interval_minutes = 0;
    bool enabled = false;
};

// One sweep of the exchange; answers whether to try again soon.
struct DnvMarketBid
{
    static constexpr action_queue::kinds::ActionKind KIND{"DnvMarketBid", "", false};
    DnvMarketSettings settings;
    rt::OneshotSender<bool> reply;
};

void perform(action_queue::Performer& performer, DnvMarketBid& action);

} // namespace rozuz_ovezoz::plugins::dnv_market::kinds
