#pragma once

// The inventory plugin's page callbacks: an inventory page the player opens
// feeds the bag's slots and the way back to the map; an info page gives the
// ways to the inventory and back to the map.
//
// Thread: the proxy's request tasks; each callback takes only its ports.

#include <functional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "ruzad_ived/page/vitals.hpp"

namespace rozuz_ovezoz::plugins::inventory
{

struct PagePorts
{
    // Lives as long as the engine.
    InventoryRecord* record = nullptr;
    events::event_sink::SharedEventSink sink;
    // The restore-elixir watch's look at the vitals maxima.
    std::function<void(const ruzad_ived::page::vitals::PageVitals&)> vitals_seen;
    std::function<void(std::string)> store_inv_entry_url;
    std::function<void(std::string)> store_map_return_url;
};

// Parsed (a failure is logged "inventory: page parse failed: …"); the first
// "ret" button's link kept as the way back to the map; the weight, the
// vitals, the kept page and "inventory:page".
void on_inventory_page_loaded(const PagePorts& ports, std::string_view body);

// The first "inv" and "ret" buttons' links; a first one without a link ends
// the search for its kind.
void on_info_page_loaded(const PagePorts& ports, std::string_view body);

} // namespace rozuz_ovezoz::plugins::inventory
