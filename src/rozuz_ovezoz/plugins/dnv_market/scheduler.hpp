#pragma once

// The DNV market scheduler's task: stages each sweep of the exchange on the
// deferred queue when it is due, withdraws a staged sweep whose settings
// changed, and sets the next deadline from the sweep's answer. The sweep
// itself is the dispatcher's.
//
// Thread: the scheduler's own task.

#include <memory>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "runtime/channel.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::dnv_market
{

// The deferred queue the sweeps are staged on and the engine's stop.
struct SchedulerPorts
{
    std::shared_ptr<action_queue::DeferredRecord> deferred;
    rt::StopToken stop;
};

// Ends when the channel ("dnv_market command") closes.
void run_dnv_market_scheduler(SchedulerPorts ports, rt::Receiver<nlohmann::json> receiver);

} // namespace rozuz_ovezoz::plugins::dnv_market
