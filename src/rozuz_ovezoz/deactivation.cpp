/*
 * Walks one fixed sequence on the caller's thread, sharing a single event sink among the steps
 * that announce something. Clearing the active player comes first and publishing the settings
 * comes last; between them the helpers send stop messages, replace stored state with empty values
 * and drop waiting deferred work. Pending fights have to be finished before the watches are reset.
 */
#include "rozuz_ovezoz/deactivation.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/character_stores.hpp"
#include "rozuz_ovezoz/deferred.hpp"
#include "rozuz_ovezoz/deferred_queue.hpp"
#include "rozuz_ovezoz/plugins/craft/recorder.hpp"
#include "rozuz_ovezoz/plugins/gathering/store.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/slot_series.hpp"
#include "rozuz_ovezoz/watch_resets.hpp"

namespace rozuz_ovezoz::deactivation
{

namespace records = engine::records;
namespace ds = engine::driver_states;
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

// Queues the cancel message before announcing a default state, then empties the recorder and the
// three stores. The send result is dropped, so a closed channel does not hold up the resets.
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
    // Unlike the craft cancel, this send carries a label for its failure.
    event_sender::send_event(fishing.events.sender, SEND_LABEL, json("Deactivate"));
    // One default payload is both stored and announced, so the two agree. The write lock is a
    // temporary that ends with the assignment, before the event goes out.
    const ds::FishingStatePayload reset{};
    *util::write_named(fishing.state, records::FISHING_STATE_SLOT) = reset;
    event_sink::emit_event_owned(sink, FISHING_STATE_EVENT, reset.json);
}

void drop_deferred(deferred::DeferredQueue& queue)
{
    // Declared outside the locked block so that the entries outlive the lock: with three waiting,
    // the lock covers just the swap, and the three are destroyed afterwards in queue order.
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
    // Cleared once the entries are gone, and also when the queue was already empty.
    queue.movement_parked.store(false);
}

} // namespace

// Expects a fully built context: apart from the chat hooks and the excursion, the handles used
// here are dereferenced without a null test.
void deactivate_player(engine::context::EngineContext& context)
{
    event_sink::EventSink& sink = *context.sink;
    settings::activation::clear_active_player(*context.player_settings);
    plugins::gathering::reset_gathering_data(*plugins::gathering::gathering_store(context.gathering), sink);
    send_quietly(context.sequences->commands.sender, sequences::SequenceCommand(sequences::command::Stop{}));
    (void)treasury::cancel_recording(context.proxy->treasury, sink);
    reset_craft(*context.craft, sink);
    reset_fishing(*context.fishing, sink);
    drop_deferred(context.deferred->queue);
    // Fights still waiting for their experience line count with what is
    // known, before the switch reset empties the session's tallies.
    if (context.chat_hooks && context.chat_hooks->finish_pending_fights)
    {
        context.chat_hooks->finish_pending_fights();
    }
    watch_resets::reset_watches_on_character_switch(context);
    if (context.excursion)
    {
        (void)action_queue::excursion::take_pending_settle(*context.excursion);
    }
    *util::lock_named(context.proxy_state->session_page, proxy_state::slot::SESSION_PAGE) = std::nullopt;
    plugins::slot_machine::reset_slot_machine(context);
    // Has to stay behind the clearing of the active player above, or the outgoing character's
    // settings would still be active when pushed.
    settings::activation::push_and_publish(context);
}

} // namespace rozuz_ovezoz::deactivation
