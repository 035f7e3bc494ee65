#include "rozuz_ovezoz/watches/deactivation.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/deferred_queue.hpp"
#include "rozuz_ovezoz/plugins/craft/recorder.hpp"
#include "rozuz_ovezoz/plugins/gathering/store.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/series.hpp"
#include "rozuz_ovezoz/stores/character_stores.hpp"

namespace rozuz_ovezoz::deactivation
{

namespace records = engine::records;
namespace ds = stores::driver_states;
namespace treasury = proxy::treasury_recorder;
using nlohmann::json;

namespace
{

// A driver that has ended needs no stop.
template <class T>
void send_quietly(const event_sender::EventSender<T>& to, T message)
{
    (void)event_sender::try_send_event(to, std::move(message));
}

void reset_craft(records::CraftRecord& craft, event_sink::EventSink& sink)
{
    send_quietly(craft.events.sender, json("Cancel"));
    plugins::craft::announce_craft_state(craft, sink, ds::CraftStatePayload{});
    plugins::craft::reset_craft_recorder(craft, sink);
    character_stores::reset_craft_store(craft.history, sink);
    character_stores::reset_craft_store(craft.library, sink);
    character_stores::reset_craft_store(craft.sequences, sink);
}

void reset_fishing(records::FishingRecord& fishing, event_sink::EventSink& sink)
{
    event_sender::send_event(fishing.events.sender, SEND_LABEL, json("Deactivate"));
    const ds::FishingStatePayload reset{};
    *util::write_named(fishing.state, records::FISHING_STATE_SLOT) = reset;
    event_sink::emit_event_owned(sink, FISHING_STATE_EVENT, reset.json);
}

void drop_deferred(deferred::DeferredQueue& queue)
{
    std::deque<deferred::DeferredEntry> dropped;
    {
        auto waiting = util::lock_named(queue.queue, deferred::QUEUE_SLOT);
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
    event_sink::EventSink& sink = *ports.sink;
    settings::activation::clear_active_player(*ports.player);
    plugins::gathering::reset_gathering_data(*plugins::gathering::gathering_store(ports.gathering), sink);
    send_quietly(ports.sequences->commands.sender, sequences::SequenceCommand(sequences::command::Stop{}));
    (void)treasury::cancel_recording(*ports.treasury, sink);
    reset_craft(*ports.craft, sink);
    reset_fishing(*ports.fishing, sink);
    drop_deferred(ports.deferred->queue);
    // Fights still waiting for their experience line count with what is
    // known, before the switch reset empties the session's tallies.
    if (ports.chat_hooks && ports.chat_hooks->finish_pending_fights)
    {
        ports.chat_hooks->finish_pending_fights();
    }
    watch_resets::reset_watches_on_character_switch(ports.resets);
    if (ports.excursion)
    {
        (void)action_queue::excursion::take_pending_settle(*ports.excursion);
    }
    *util::lock_named(ports.proxy_state->session_page, proxy_state::slot::SESSION_PAGE) = std::nullopt;
    plugins::slot_machine::reset_slot_machine(*ports.slot_machine, sink);
    if (ports.inventory)
    {
        plugins::inventory::reset_inventory_record(*ports.inventory, sink);
    }
    settings::activation::push_and_publish(ports.publish);
}

} // namespace rozuz_ovezoz::deactivation
