#pragma once

// The slot machine's series: the checks of a spin request, the driver that
// spins one series at a time through the action queue, the published state
// and the reset at a character switch. The record and the page slot are the
// feature's (plugins/slot_machine).
//
// Thread: the driver's own task; the other calls any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "rozuz_ovezoz/action_queue/queued_action_fwd.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/records/slot_machine.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "runtime/channel.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::plugins::slot_machine
{

// What the spin request and the driver use. The composition root builds it
// from the engine context (`plugins::slot_machine::init_ports::slot_series_ports`); tests build
// it from fakes.
struct SlotSeriesPorts
{
    // The driver's channel, the stored page and state, the running flag.
    std::shared_ptr<SlotMachineRecord> record;
    events::event_sink::SharedEventSink sink;
    // The kind of the page the game frame shows now; none before the first.
    std::function<std::optional<ruzad_ived::page::PageKind>()> current_page;
    // The character's settings, for the feature's switch.
    std::shared_ptr<settings::PlayerSettings> player;
    // Where the spins go.
    std::shared_ptr<action_queue::ActionSender> actions;
    // Ends the driver and every wait of a series.
    rt::StopToken stop;
    // The series' lines in the chat view.
    std::shared_ptr<chat::ChatHooks> chat_hooks;
    // The notice of a series that stopped before its count.
    rozuz_ovezoz::notices::notifications::NoticePorts notices;
    // Loads the slot machine page again through the local proxy, on a task of
    // its own; returns at once.
    std::function<void()> reload_page;
};

// The stored page while the page on screen is an Info page.
[[nodiscard]] std::optional<SlotMachinePage> current_slot_machine_page(const SlotSeriesPorts& ports);

// Stores the state and emits it as "slot_machine:state".
void emit_slot_state(SlotMachineRecord& record, events::event_sink::EventSink& sink, const SlotSeriesState& state);

// The checks of a spin request, then the Start; none or the refusal.
[[nodiscard]] std::optional<std::string> request_slot_spins(
    const SlotSeriesPorts& ports,
    bool paid,
    std::uint32_t count);

// Cancels a running series and empties the page and the state (a character
// switch).
void reset_slot_machine(SlotMachineRecord& record, events::event_sink::EventSink& sink);

// The driver's body; ends when its channel closes or on the stop.
void run_slot_machine_driver(SlotSeriesPorts ports, rt::Receiver<SlotMachineMessage> receiver);

} // namespace rozuz_ovezoz::plugins::slot_machine
