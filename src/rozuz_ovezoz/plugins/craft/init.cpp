// The craft plugin's wiring: the workshop and dwarf shop page callbacks,
// built on the craft record, the event sink and the craft settings.

#include <string_view>

#include "rozuz_ovezoz/plugins/craft/pages.hpp"
#include "rozuz_ovezoz/plugins/craft/recorder.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"

namespace rozuz_ovezoz::plugins
{

void register_craft_page_callbacks(engine::context::EngineContext& context)
{
    const craft::CraftPorts ports = craft::make_craft_ports(context.craft, context.sink, context.player_settings);
    registry::ParserRegistry& parsers = *context.parser_registry;
    registry::register_craft_page_callback(parsers, [ports](std::string_view body) {
        craft::on_craft_page(ports, body);
    });
    registry::register_page_callback(parsers, registry::Slot::dwarfshop, [ports](std::string_view body) {
        craft::on_dwarf_shop_page(ports, body);
    });
}

} // namespace rozuz_ovezoz::plugins
