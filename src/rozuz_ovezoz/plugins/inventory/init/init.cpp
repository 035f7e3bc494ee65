// The inventory plugin's wiring: the inventory and info page callbacks, and
// the lift of the elixir latches when an inventory page is entered.

#include <string>
#include <utility>

#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/plugins/craft/pages.hpp"
#include "rozuz_ovezoz/plugins/inventory/pages.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/watch_resets.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"

namespace rozuz_ovezoz::plugins
{

// Registration only: nothing is parsed here, and the closures below run later, when the registry
// hands them a page body. They therefore keep their own copies of the ports and pointers they use.
void inventory_init(engine::context::EngineContext& context)
{
    // Copied whole into both page callbacks below. The record is a raw pointer here, so the
    // context's inventory must outlive the registered callbacks.
    const inventory::PagePorts ports{
        .record = context.inventory.get(),
        .sink = context.sink,
        .vitals_seen =
            [watch = engine::elixir_watch_ports(context)](const ruzad_ived::page::vitals::PageVitals& vitals) {
                // The watch ports are built once, when this closure is created, and reused for
                // each page that shows vitals.
                upkeep::elixir_watch::note_vitals_max(watch, vitals);
            },
        .store_inv_entry_url =
            [proxy = context.proxy](std::string link) {
                *locks::write_named(proxy->inv_entry_url, proxy::page_flags::INV_ENTRY_URL_SLOT) = std::move(link);
            },
        .store_map_return_url =
            [proxy = context.proxy](std::string link) {
                *locks::write_named(proxy->map_return_url, proxy::service::MAP_RETURN_URL_SLOT) = std::move(link);
            },
    };
    registry::ParserRegistry& parsers = *context.parser_registry;
    registry::register_inventory_page_callback(parsers, [ports](std::string_view body) {
        inventory::on_inventory_page_loaded(ports, body);
    });
    registry::register_info_page_callback(parsers, [ports](std::string_view body) {
        inventory::on_info_page_loaded(ports, body);
    });
    // A workshop's resource form shows on inventory tabs and on workshop pages.
    const auto workshop_resources = [record = context.inventory, sink = context.sink](std::string_view body) {
        craft::on_workshop_resource_page(*record, *sink, body);
    };
    // One closure registered for two page kinds, so a resource form found on either updates the
    // same record and sink.
    registry::register_inventory_page_callback(parsers, workshop_resources);
    registry::register_craft_page_callback(parsers, workshop_resources);
    // The page body is ignored: entering the inventory is itself the signal, so the latches are
    // lifted even when the page cannot be parsed.
    registry::register_inventory_entered_callback(parsers, [push = context.push_state](std::string_view) {
        upkeep::watch_resets::lift_latches_on_inventory_opened(*push);
    });
}

} // namespace rozuz_ovezoz::plugins
