/*
 * Wires the recurring series to the engine by filling one `RecurringPorts` from the context. The
 * callbacks own copies of the handles they use, so they can be called after the caller's context
 * reference is gone. The settings store is passed as a plain pointer, which by itself does not
 * keep the store alive.
 */
#include "rozuz_ovezoz/plugins/recurring/init/init_ports.hpp"

#include <string_view>
#include <utility>

#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/player_info/init/init_ports.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"

namespace rozuz_ovezoz::plugins::recurring::init_ports
{
plugins::recurring::RecurringPorts recurring_ports(const engine::context::EngineContext& context)
{
    return plugins::recurring::RecurringPorts{
        .player = context.player_settings.get(),
        .settings_changed = [copy = context] { settings::activation::push_and_publish(engine::publish_ports(copy)); },
        .start =
            [runner = context.sequences](ruzad_ived::plugins::sequences::records::ActionSequence sequence) {
                return sequences::control::start_sequence(*runner, std::move(sequence), std::nullopt);
            },
        .fetch_card =
            [card_ports = plugins::player_info::init_ports::player_card_ports(context)](std::string_view nick) {
                // The card ports are built once, together with this callback, and serve each later
                // lookup.
                return plugins::player_info::card::fetch_player_card(card_ports, nick, std::nullopt);
            },
        .own_nick = [copy = context] { return rozuz_ovezoz::notices::notifications::current_character_nick(copy); },
    };
}

} // namespace rozuz_ovezoz::plugins::recurring::init_ports
