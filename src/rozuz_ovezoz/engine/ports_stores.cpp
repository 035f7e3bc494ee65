#include "rozuz_ovezoz/engine/ports_stores.hpp"

#include <memory>
#include <optional>
#include <string>

#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"

namespace rozuz_ovezoz::engine::ports
{

journal::RecordPorts record_ports(const context::EngineContext& context)
{
    return {
        .data = context.data_folder ? *context.data_folder : std::filesystem::path(),
        // Without a data folder no record may be placed at all.
        .character_cookie = [state = context.proxy_state,
                             placed = context.data_folder != nullptr]() -> std::optional<std::string> {
            if (!state || !placed)
            {
                return std::nullopt;
            }
            return session::post_login::character_cookie(*state);
        },
        .health = context.storage_health,
        .sink = context.sink,
    };
}

character_stores::StorePorts store_ports(const context::EngineContext& context)
{
    return character_stores::StorePorts{
        .proxy_state = context.proxy_state,
        .health = context.storage_health,
        .sink = context.sink,
    };
}

deactivation::DeactivationPorts deactivation_ports(const context::EngineContext& context)
{
    return deactivation::DeactivationPorts{
        .sink = context.sink,
        .player = context.player_settings,
        .gathering = context.gathering,
        .sequences = context.sequences,
        .treasury =
            context.proxy
                ? std::shared_ptr<proxy::treasury_recorder::TreasuryRecorder>(context.proxy, &context.proxy->treasury)
                : nullptr,
        .craft = context.craft,
        .fishing = context.fishing,
        .deferred = context.deferred,
        .chat_hooks = context.chat_hooks,
        .resets = watch_reset_ports(context),
        .excursion = context.excursion,
        .proxy_state = context.proxy_state,
        .slot_machine = context.slot_machine,
        .inventory = context.inventory,
        .publish = publish_ports(context),
    };
}

} // namespace rozuz_ovezoz::engine::ports

namespace rozuz_ovezoz::deactivation
{

void deactivate_player(const engine::context::EngineContext& context)
{
    deactivate_player(engine::ports::deactivation_ports(context));
}

} // namespace rozuz_ovezoz::deactivation
