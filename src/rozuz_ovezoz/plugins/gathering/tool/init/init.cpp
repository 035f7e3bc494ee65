// The gathering tool latch over the engine context: the settings push's
// latch, the chat hook and the character's spent file.

#include <memory>

#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/store.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/latch.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"

namespace rozuz_ovezoz::plugins
{

std::shared_ptr<plugins::gathering::tool::kinds::GatheringToolPort> make_gathering_tool_latch(
    const engine::context::EngineContext& context)
{
    return std::make_shared<rozuz_ovezoz::plugins::gathering::tool::ToolLatch>(
        rozuz_ovezoz::plugins::gathering::tool::ToolLatchPorts{
            .push_state = context.gathering_push_state,
            .sink = context.sink,
            .chat_line =
                [hooks = context.chat_hooks](std::string_view text) {
                    rozuz_ovezoz::events::client_notices::post_client_alert_line(hooks, text);
                },
            .records = engine::record_ports(context),
            .now_ms = gathering::wall_clock_ms,
        });
}

} // namespace rozuz_ovezoz::plugins
