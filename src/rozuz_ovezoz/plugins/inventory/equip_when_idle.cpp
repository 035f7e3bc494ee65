/*
 * Turns a blocking wait on the deferred queue into one ComplectOutcome. The request has three
 * possible endings: the executor's own reply, a timeout or a drop, and the last two are translated
 * here into outcomes the caller can handle like a reply.
 */
#include "rozuz_ovezoz/plugins/inventory/equip_when_idle.hpp"

#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"

namespace rozuz_ovezoz::plugins::inventory
{

kinds_complects::ComplectOutcome equip_complect_when_idle(
    action_queue::DeferredQueue& queue,
    const std::string& name,
    std::chrono::nanoseconds wait,
    const rt::StopToken& stop)
{
    // The deadline is one fixed point in time, taken when the call is made.
    auto answer = action_queue::deferred::request_when_idle<kinds_complects::ComplectOutcome>(
        queue,
        EQUIP_WHEN_IDLE_LABEL,
        [&name](rt::OneshotSender<kinds_complects::ComplectOutcome> reply) {
            return kinds_complects::EquipComplect{.name = name, .reload_after = true, .reply = std::move(reply)};
        },
        rt::Clock::now() + wait,
        stop);
    if (auto* reply = std::get_if<kinds_complects::ComplectOutcome>(&answer))
    {
        return std::move(*reply);
    }
    if (std::holds_alternative<action_queue::deferred::IdleTimedOut>(answer))
    {
        // The cast truncates, so a wait of 1500 ms is reported as 1 second.
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
        return kinds_complects::ComplectUnavailable{
            fmt::format("Комплект «{}» не надет: инвентарь не открылся за {} с.", name, secs)};
    }
    // The queue's own drop text goes only to the log; the caller gets the fixed sentence.
    common::log::info(LOG_TARGET, "{}", std::get<action_queue::deferred::IdleDropped>(answer).text);
    return kinds_complects::ComplectFailed{std::string(EQUIP_DROPPED_TEXT)};
}

} // namespace rozuz_ovezoz::plugins::inventory
