#pragma once

// The craft plugin's page callbacks: a workshop page tells the room its
// header names ("craft:room" on a change), keeps its resource form for the
// step executor and teaches the recorder its recipe list; a dwarf shop page
// gives the shop's codes and the time left of its craft; a workshop's
// resource form feeds the resource stock.
//
// Thread: the proxy's page tasks; each slot is locked alone and nothing is
// sent while a lock is held.

#include <cstdint>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/craft/records/record.hpp"
#include "rozuz_ovezoz/plugins/craft/records/recorder.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/craft/run.hpp"

namespace rozuz_ovezoz::plugins::craft
{

// The driver's wake-up after a page it may act on.
inline constexpr std::string_view PAGE_SEEN = "PageSeen";

void on_craft_page(const CraftPorts& ports, std::string_view body);
void on_dwarf_shop_page(const CraftPorts& ports, std::string_view body);

// After a stored resource form or an empty rack: the selection memory, the
// pending start, then "PageSeen" for the driver.
void after_craft_page(const CraftPorts& ports);

// A page holding the workshop's resource form (id="FRES") hands what it
// lists, with its room type, to the resource stock.
void on_workshop_resource_page(
    inventory::InventoryRecord& inventory,
    events::event_sink::EventSink& sink,
    std::string_view body);

// A resource form an executor's return landed on is kept for the next craft
// when its rack lists resources. None when the body holds no resource form;
// else whether it was kept.
[[nodiscard]] std::optional<bool> keep_landed_resource_form(CraftRecord& craft, std::string_view body);

[[nodiscard]] std::optional<std::uint32_t> read_craft_room_slot(const plugins::craft::CraftRecord& craft);

using ruzad_ived::plugins::craft::run::CraftPlace;

struct CraftReadiness
{
    CraftPlace place = CraftPlace::NotAtCraft;
    // With `WorkshopWithRoom`.
    std::uint32_t room = 0;
    friend bool operator==(const CraftReadiness&, const CraftReadiness&) = default;
};

[[nodiscard]] CraftReadiness craft_page_readiness(
    const std::optional<ruzad_ived::page::PageKind>& current_page,
    const plugins::craft::CraftRecord& craft);

} // namespace rozuz_ovezoz::plugins::craft
