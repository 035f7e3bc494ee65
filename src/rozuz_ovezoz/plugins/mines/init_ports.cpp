/*
 * Assembles the port structs that the mine page handling and the marks migration work on, copying
 * the handles out of the engine context. The two context overloads below build such a struct and
 * pass it to the overload that does the work.
 */
#include "rozuz_ovezoz/plugins/mines/init_ports.hpp"

#include <utility>

#include "rozuz_ovezoz/engine/ports_settings.hpp"

namespace rozuz_ovezoz::engine::ports
{

mine_pages::MinePagePorts mine_page_ports(const context::EngineContext& context)
{
    return mine_pages::MinePagePorts{
        .mine = context.mine,
        .proxy_state = context.proxy_state,
        .proxy = context.proxy,
        .sink = context.sink,
    };
}

plugins::mines::marks_migration::Ports mine_marks_ports(const context::EngineContext& context)
{
    return plugins::mines::marks_migration::Ports{
        .publish = publish_ports(context),
        .data_folder = context.data_folder,
    };
}

} // namespace rozuz_ovezoz::engine::ports

namespace rozuz_ovezoz::mine_pages
{

void on_mine_page(const engine::context::EngineContext& context, MinePage page)
{
    // The first argument is now a MinePagePorts, so this picks the ports overload and does not
    // recurse.
    on_mine_page(engine::ports::mine_page_ports(context), std::move(page));
}

} // namespace rozuz_ovezoz::mine_pages

namespace rozuz_ovezoz::plugins::mines
{

void marks_migration::migrate_mine_marks(const engine::context::EngineContext& context)
{
    migrate_mine_marks(engine::ports::mine_marks_ports(context));
}

} // namespace rozuz_ovezoz::plugins::mines
