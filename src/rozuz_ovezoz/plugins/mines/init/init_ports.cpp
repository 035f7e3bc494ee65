/*
 * Builds the port structs of the mine page handling and of the marks migration from the engine
 * context, and offers entry points that take the context and forward to the versions that take
 * ports. Callers that hold a context thus need not know which of its parts are used.
 */
#include "rozuz_ovezoz/plugins/mines/init/init_ports.hpp"

#include <utility>

#include "rozuz_ovezoz/engine/ports_settings.hpp"

namespace rozuz_ovezoz::plugins::mines::init_ports
{

plugins::mines::pages::MinePagePorts mine_page_ports(const engine::context::EngineContext& context)
{
    return plugins::mines::pages::MinePagePorts{
        .mine = context.mine,
        .proxy_state = context.proxy_state,
        .proxy = context.proxy,
        .sink = context.sink,
    };
}

plugins::mines::marks_migration::Ports mine_marks_ports(const engine::context::EngineContext& context)
{
    return plugins::mines::marks_migration::Ports{
        .publish = engine::publish_ports(context),
        .data_folder = context.data_folder,
    };
}

} // namespace rozuz_ovezoz::plugins::mines::init_ports

namespace rozuz_ovezoz::plugins::mines::pages
{

void on_mine_page(const engine::context::EngineContext& context, MinePage page)
{
    // The ports argument selects the other overload, so this does not call itself; the page is
    // moved on, as it was taken by value.
    on_mine_page(rozuz_ovezoz::plugins::mines::init_ports::mine_page_ports(context), std::move(page));
}

} // namespace rozuz_ovezoz::plugins::mines::pages

namespace rozuz_ovezoz::plugins::mines
{

void marks_migration::migrate_mine_marks(const engine::context::EngineContext& context)
{
    // Again the overload for ports, chosen by the argument's type.
    migrate_mine_marks(init_ports::mine_marks_ports(context));
}

} // namespace rozuz_ovezoz::plugins::mines
