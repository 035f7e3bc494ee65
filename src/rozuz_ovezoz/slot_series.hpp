#pragma once

// The slot machine's series: the checks of a spin request, the driver that
// spins one series at a time through the action queue, the published state
// and the reset at a character switch. The record and the page slot are the
// feature's (plugins/slot_machine).
//
// Thread: the driver's own task; the other calls any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/slot_machine.hpp"
#include "runtime/channel.hpp"

namespace rozuz_ovezoz::plugins::slot_machine
{

// The stored page while the page on screen is an Info page.
[[nodiscard]] std::optional<SlotMachinePage> current_slot_machine_page(engine::context::EngineContext& context);

// Stores the state and emits it as "slot_machine:state".
void emit_slot_state(SlotMachineRecord& record, event_sink::EventSink& sink, const SlotSeriesState& state);

// The checks of a spin request, then the Start; none or the refusal.
[[nodiscard]] std::optional<std::string> request_slot_spins(
    engine::context::EngineContext& context,
    bool paid,
    std::uint32_t count);

// Cancels a running series and empties the page and the state (a character
// switch).
void reset_slot_machine(SlotMachineRecord& record, event_sink::EventSink& sink);

// The driver's body; ends when its channel closes.
void run_slot_machine_driver(engine::context::EngineContext context, rt::Receiver<SlotMachineMessage> receiver);

} // namespace rozuz_ovezoz::plugins::slot_machine
