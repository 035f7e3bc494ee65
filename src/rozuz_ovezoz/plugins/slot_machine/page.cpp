/*
 * Parses an incoming page body and keeps the result as the current slot machine page. A body that
 * can't be parsed empties the slot, so an older machine isn't left behind.
 */
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/records/slot_machine.hpp"
#include "ruzad_ived/plugins/slot_machine/parser.hpp"

namespace rozuz_ovezoz::plugins::slot_machine
{

namespace
{

// A marker this short cannot be a slot machine page.
constexpr std::size_t MARKER_FLOOR = 12;

} // namespace

void store_slot_machine_page(SlotMachineRecord& record, std::optional<SlotMachinePage> page)
{
    // One write lock covers both the comparison and the replacement.
    auto slot = locks::write_named(record.page, PAGE_SLOT);
    if (*slot != page)
    {
        *slot = std::move(page);
    }
}

void on_slot_machine_page(SlotMachineRecord& record, std::string_view body)
{
    auto page = ruzad_ived::plugins::slot_machine::parser::parse_slot_machine_page(body);
    // The marker has 13 bytes, so a body of 12 or fewer can't contain it. The warning tells a
    // changed page format from a page without a machine.
    if (!page && body.size() > MARKER_FLOOR && body.find("new Roulette(") != std::string_view::npos)
    {
        common::log::warn(LOG_TARGET, "slot machine: page marker present but state unreadable");
    }
    store_slot_machine_page(record, std::move(page));
}

} // namespace rozuz_ovezoz::plugins::slot_machine
