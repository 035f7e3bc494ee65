/*
 * Builds the scroll executor's ports from the engine context, including a page fetch whose result
 * is dropped, so the executor learns nothing from that port about how the fetch went.
 */
#include <string>

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_pages.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"

namespace rozuz_ovezoz::engine
{

plugins::movement::executor_scrolls::ScrollPorts scroll_ports(engine::context::EngineContext& context)
{
    // The fetch lambda keeps a reference to the context, which must outlive these ports.
    return plugins::movement::executor_scrolls::ScrollPorts{
        .session = session_ports(context),
        .pages = rozuz_ovezoz::engine::page_ports(context),
        .page_via_proxy =
            [&context](std::string_view path, std::string_view source) {
                (void)proxy::self_fetch::fetch_page_via_proxy(context, std::string(path), source);
            },
    };
}

} // namespace rozuz_ovezoz::engine
