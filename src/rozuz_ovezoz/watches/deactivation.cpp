#include "rozuz_ovezoz/watches/deactivation.hpp"

#include <deque>
#include <utility>

#include "rozuz_ovezoz/action_queue/deferred_queue.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"

namespace rozuz_ovezoz::watches::deactivation
{

namespace treasury = proxy::treasury_recorder;

namespace
{

void reset_feature(const FeatureReset& reset, events::event_sink::EventSink& sink)
{
    if (reset)
    {
        reset(sink);
    }
}

void drop_deferred(action_queue::DeferredQueue& queue)
{
    std::deque<action_queue::DeferredEntry> dropped;
    {
        auto waiting = locks::lock_named(queue.queue, action_queue::deferred::QUEUE_SLOT);
        dropped = std::exchange(*waiting, {});
    }
    // Oldest first; each waiter sees its reply dropped.
    while (!dropped.empty())
    {
        dropped.pop_front();
    }
    queue.movement_parked.store(false);
}

} // namespace

void deactivate_player(const DeactivationPorts& ports)
{
    events::event_sink::EventSink& sink = *ports.sink;
    // The lines held back for their experience still belong to the outgoing
    // character: they go out before anything of it is forgotten.
    if (ports.finish_pending_fights)
    {
        ports.finish_pending_fights();
    }
    settings::activation::clear_active_player(*ports.player);
    reset_feature(ports.gathering, sink);
    // A runner that has ended needs no stop.
    (void)events::event_sender::try_send_event(
        ports.sequences->commands.sender,
        sequences::SequenceCommand(sequences::command::Stop{}));
    (void)treasury::cancel_recording(*ports.treasury, sink);
    reset_feature(ports.craft, sink);
    reset_feature(ports.fishing, sink);
    drop_deferred(ports.deferred->queue);
    if (ports.excursion)
    {
        (void)action_queue::excursion::take_pending_settle(*ports.excursion);
    }
    *locks::lock_named(ports.proxy_state->session_page, proxy_state::slot::SESSION_PAGE) = std::nullopt;
    reset_feature(ports.inventory, sink);
    if (ports.reset_watches)
    {
        ports.reset_watches();
    }
    reset_feature(ports.slot_machine, sink);
    settings::activation::push_and_publish(ports.publish);
}

} // namespace rozuz_ovezoz::watches::deactivation
