#include "rozuz_ovezoz/plugins/mines/init_ports.hpp"

#include <utility>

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

} // namespace rozuz_ovezoz::engine::ports

namespace rozuz_ovezoz::mine_pages
{

void on_mine_page(const engine::context::EngineContext& context, MinePage page)
{
    on_mine_page(engine::ports::mine_page_ports(context), std::move(page));
}

} // namespace rozuz_ovezoz::mine_pages
