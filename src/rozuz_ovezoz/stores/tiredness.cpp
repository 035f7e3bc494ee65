#include "rozuz_ovezoz/stores/tiredness.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/plugins/loadout/kinds.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::tiredness
{

void refresh_tiredness(const TirednessPorts& ports, std::string_view label, std::chrono::seconds limit)
{
    auto [reply, answer] = rt::oneshot<action_queue::SelfInfoReply>();
    auto sent = action_queue::enqueue_action(*ports.queue, action_queue::FetchSelfInfo{std::move(reply)});
    if (!sent)
    {
        common::log::warn("rozuz_ovezoz::tiredness", "{}: tiredness refresh not sent: {}", label, sent.error());
        return;
    }
    (void)answer.recv_until(rt::Clock::now() + limit, ports.stop);
}

} // namespace rozuz_ovezoz::tiredness
