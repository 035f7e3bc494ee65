#include "app/commands/slot_machine.hpp"

#include <limits>
#include <string>
#include <utility>

#include "app/commands/basic.hpp"
#include "app/commands/engine_state.hpp"
#include "app/commands/inventory.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/series.hpp"

namespace keldmark_lib::commands::slot_machine
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace sm = rozuz_ovezoz::plugins::slot_machine;

Answer spin_slot_machine(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "spin_slot_machine";
    const auto* kind_value = command::optional_arg(args, "kind");
    if (kind_value == nullptr)
    {
        return std::unexpected(command::invalid_args(NAME, "kind", "missing field"));
    }
    auto kind = command::variant_name(*kind_value);
    if (!kind || (*kind != "free" && *kind != "paid"))
    {
        return std::unexpected(command::invalid_args(
            NAME,
            "kind",
            kind ? "unknown variant `" + *kind + "`, expected `free` or `paid`" : kind.error()));
    }
    const auto count = inventory::u32_value(command::optional_arg(args, "count"));
    if (!count)
    {
        return std::unexpected(command::invalid_args(NAME, "count", "expected u32"));
    }
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    if (auto refusal = basic::refuse_while_sequence_runs(ports))
    {
        return std::unexpected(std::move(*refusal));
    }
    if (auto refusal = sm::request_slot_spins(ports.slot_series, *kind == "paid", *count))
    {
        return std::unexpected(std::move(*refusal));
    }
    return nullptr;
}

Answer cancel_slot_spins(ManagedState& state, nlohmann::json)
{
    constexpr std::string_view NAME = "cancel_slot_spins";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto sent = rozuz_ovezoz::event_sender::try_send_event(
        (*engine)->ports.slot_machine->events.sender,
        sm::SlotMachineMessage{sm::command::Cancel{}});
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return nullptr;
}

const SlotCommand COMMANDS[] = {
    {"spin_slot_machine", spin_slot_machine},
    {"cancel_slot_spins", cancel_slot_spins},
};

} // namespace

std::span<const SlotCommand> slot_machine_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::slot_machine
