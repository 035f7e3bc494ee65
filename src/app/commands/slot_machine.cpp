/*
 * Turns two front-end requests into work for the slot machine driver: spins are asked for through
 * request_slot_spins, and a cancel is sent as a message on the driver's event channel. The
 * declaration table checks the spin arguments first, which lets the handler read them again
 * untested. Success answers null, and a refusal from either call comes back as the error text.
 */
#include "app/commands/slot_machine.hpp"

#include <string>
#include <utility>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "app/commands/inventory.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/series.hpp"

namespace keldmark_lib::commands::slot_machine
{

namespace
{

using command::Answer;
namespace sm = rozuz_ovezoz::plugins::slot_machine;

// An empty result accepts the value: "free" and "paid" give "", null gives "missing field", and
// "gold" gives the unknown variant text.
std::string kind_refusal(const nlohmann::json& value)
{
    // Null stands for the absent argument.
    if (value.is_null())
    {
        return "missing field";
    }
    auto kind = command::variant_name(value);
    if (!kind)
    {
        return std::move(kind.error());
    }
    return *kind == "free" || *kind == "paid" ? "" : "unknown variant `" + *kind + "`, expected `free` or `paid`";
}

Answer spin_slot_machine(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    // The dereferences here and in the next statement hold only because SPIN_ARGS has already
    // accepted both `kind` and `count`.
    const bool paid = *command::variant_name(*call.value("kind")) == "paid";
    if (auto refusal = sm::request_slot_spins(ports.slot_series, paid, *inventory::u32_value(call.value("count"))))
    {
        return std::unexpected(std::move(*refusal));
    }
    return nullptr;
}

Answer cancel_slot_spins(const declared::Call& call)
{
    auto sent = rozuz_ovezoz::events::event_sender::try_send_event(
        call.engine->ports.slot_machine->events.sender,
        sm::SlotMachineMessage{sm::command::Cancel{}});
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return nullptr;
}

constexpr declared::Arg SPIN_ARGS[] = {
    {.key = "kind", .type = declared::Type::Any, .check = kind_refusal, .missing = "missing field"},
    inventory::U32_COUNT_ARG,
};

// A cancel asks for the engine alone, so it does not wait on the conditions set for a manual
// action.
constexpr declared::Command COMMANDS[] = {
    {"spin_slot_machine", declared::Needs::ManualAction, SPIN_ARGS, spin_slot_machine},
    {"cancel_slot_spins", declared::Needs::Engine, {}, cancel_slot_spins},
};

} // namespace

std::span<const declared::Command> slot_machine_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::slot_machine
