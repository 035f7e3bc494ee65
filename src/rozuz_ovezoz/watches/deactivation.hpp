#pragma once

// Deactivation takes the engine back to no active character: the drivers that
// work for the outgoing character are told to stop, what the engine holds in
// memory for it is emptied and announced, and the global settings alone are
// pushed and published. Nothing is written: the character's files stay as
// they are for its next activation, and the game session is left alone apart
// from the session page.
//
// Each step takes the one lock it needs and releases it before the next, and
// emits after release, so no step holds two of these locks at once.
//
// Thread: the main thread (a synchronous command); returns without waiting
// for the drivers to act on their messages.

#include <functional>
#include <memory>
#include <string_view>

#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/excursion.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/sequences/record.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"

namespace rozuz_ovezoz::watches::deactivation
{

// Labels a failed send on a driver channel.
inline constexpr std::string_view SEND_LABEL = "deactivate_player";

// One feature's part: what it holds in memory for the outgoing character,
// emptied and announced on the sink. The root fills each; empty: nothing.
using FeatureReset = std::function<void(events::event_sink::EventSink& sink)>;

// What deactivation empties and tells: the character's settings and their
// push, the sequence runner, the treasury recording, the deferred queue, the
// watches, the excursion's put-off settle and the session page; and, each in
// its turn, the gathering, craft and fishing memory, the chat's pending
// fights, the slot machine and the inventory's mass, page and stock.
struct DeactivationPorts
{
    events::event_sink::SharedEventSink sink;
    std::shared_ptr<settings::PlayerSettings> player;
    std::shared_ptr<rozuz_ovezoz::sequences::SequencesRecord> sequences;
    std::shared_ptr<proxy::treasury_recorder::TreasuryRecorder> treasury;
    std::shared_ptr<action_queue::DeferredRecord> deferred;
    // The watches' per-character memory, as on any character switch.
    std::function<void()> reset_watches;
    // None: no excursion to settle.
    std::shared_ptr<action_queue::excursion::ExcursionSlots> excursion;
    proxy_state::SharedProxyState proxy_state;
    settings::activation::PublishPorts publish;
    FeatureReset gathering;
    FeatureReset craft;
    FeatureReset fishing;
    // The fights still waiting for their experience line count with what is
    // known, before the watches' reset empties the session's tallies.
    std::function<void()> finish_pending_fights;
    FeatureReset slot_machine;
    FeatureReset inventory;
};

void deactivate_player(const DeactivationPorts& ports);

} // namespace rozuz_ovezoz::watches::deactivation
