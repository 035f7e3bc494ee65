#pragma once

// The slot machine feature's record: its driver channel, the last slot
// machine page seen, the last published series state and the flag of a
// running series. The context holds it by a forward declaration, so a change
// here rebuilds only the feature and the code that reads it.
//
// Thread: any; the slots sit behind their read-write locks, the flag is atomic.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "ruzad_ived/plugins/slot_machine/types.hpp"

namespace rozuz_ovezoz::plugins::slot_machine
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::slot_machine";
inline constexpr std::string_view PAGE_SLOT = "slot_machine.page";
inline constexpr std::string_view STATE_EVENT = "slot_machine:state";
inline constexpr std::string_view SLOT_PAGE_PATH = "main.php?mselect=15";

namespace command
{
struct Start
{
    bool paid = false;
    std::uint32_t count = 0;
    bool operator==(const Start&) const = default;
};

struct Cancel
{
    bool operator==(const Cancel&) const = default;
};
} // namespace command

// What the driver is sent: a series to run, or the cancel of the running one.
using SlotMachineMessage = std::variant<command::Start, command::Cancel>;

using ruzad_ived::plugins::slot_machine::types::SlotMachinePage;
using ruzad_ived::plugins::slot_machine::types::SlotSeriesState;

struct SlotMachineRecord
{
    tasks::channels::DriverChannel<SlotMachineMessage> events{"slot machine event"};
    // The last published series state; locked by types::SERIES_STATE_SLOT.
    locks::RwLock<SlotSeriesState> state;
    // The last Info page's slot machine, if it showed one readable.
    locks::RwLock<std::optional<SlotMachinePage>> page;
    // From a series' start by the spin request until the driver ends it.
    std::atomic<bool> series_running{false};
};

// The Info page callback: the slot holds the page's machine, or none.
void on_slot_machine_page(SlotMachineRecord& record, std::string_view body);

// Replaces the stored page unless it is equal.
void store_slot_machine_page(SlotMachineRecord& record, std::optional<SlotMachinePage> page);

} // namespace rozuz_ovezoz::plugins::slot_machine
