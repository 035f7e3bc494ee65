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

#include <memory>
#include <string_view>

#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/excursion.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/chat/lines_record.hpp"
#include "rozuz_ovezoz/plugins/craft/record.hpp"
#include "rozuz_ovezoz/plugins/fishing/record.hpp"
#include "rozuz_ovezoz/plugins/gathering/record.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/slot_machine.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/sequences/record.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/watches/watch_resets.hpp"

namespace rozuz_ovezoz::deactivation
{

// Labels a failed send on a driver channel.
inline constexpr std::string_view SEND_LABEL = "deactivate_player";

inline constexpr std::string_view CRAFT_STATE_EVENT = "craft:state";
inline constexpr std::string_view FISHING_STATE_EVENT = "fishing:state";

// What deactivation empties and tells: the character's settings and their
// push, the gathering, craft and fishing records, the sequence runner, the
// treasury recording, the deferred queue, the chat's pending fights, the
// watches, the excursion's put-off settle, the session page, the slot
// machine and the inventory's mass, page and stock.
struct DeactivationPorts
{
    event_sink::SharedEventSink sink;
    std::shared_ptr<settings::PlayerSettings> player;
    std::shared_ptr<engine::records::GatheringRecord> gathering;
    std::shared_ptr<engine::records::SequencesRecord> sequences;
    std::shared_ptr<proxy::treasury_recorder::TreasuryRecorder> treasury;
    std::shared_ptr<engine::records::CraftRecord> craft;
    std::shared_ptr<engine::records::FishingRecord> fishing;
    std::shared_ptr<deferred::DeferredRecord> deferred;
    std::shared_ptr<plugins::chat::ChatHooks> chat_hooks;
    watch_resets::ResetPorts resets;
    // None: no excursion to settle.
    std::shared_ptr<action_queue::excursion::ExcursionSlots> excursion;
    proxy_state::SharedProxyState proxy_state;
    std::shared_ptr<plugins::slot_machine::SlotMachineRecord> slot_machine;
    // None: nothing of the inventory to empty.
    std::shared_ptr<plugins::inventory::InventoryRecord> inventory;
    settings::activation::PublishPorts publish;
};

void deactivate_player(const DeactivationPorts& ports);

} // namespace rozuz_ovezoz::deactivation
