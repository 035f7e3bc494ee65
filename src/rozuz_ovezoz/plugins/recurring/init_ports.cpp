// Builds the `RecurringPorts` through which a series reaches settings, the sequence runner, player
// cards and the session. Nothing runs while they are built except the making of the card ports;
// settings are pushed, sequences started and the nick read only when a callback is called. Each
// callback captures by value, so none depends on the `context` reference outliving this call.
include "rozuz_ovezoz/plugins/player_info/init_ports.hpp"
#include "rozuz_ovezoz/plugins/recurring/init_ports.hpp"

#include <system_error>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/events/notifications.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/heard.hpp"
#include "rozuz_ovezoz/plugins/chat/lines_record.hpp"
#include "rozuz_ovezoz/plugins/loot/totals_events.hpp"
#include "rozuz_ovezoz/plugins/movement/record.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"

    namespace rozuz_ovezoz::engine::ports
{
    plugins::recurring::RecurringPorts recurring_ports(const context::EngineContext& context)
    {
        // `player` is a borrowed pointer, unlike the captured copies, so the settings store has to
        // outlive the ports' use of it.
        return plugins::recurring::RecurringPorts{
            .player = context.player_settings.get(),
            .settings_changed = [copy = context] { settings::activation::push_and_publish(publish_ports(copy)); },
            .start =
                [runner = context.sequences](ruzad_ived::sequence::ActionSequence sequence) {
                    // The sequence arrives by value and is moved on, so the caller's object is
                    // spent even if the runner refuses it.
                    return sequences::control::start_sequence(*runner, std::move(sequence), std::nullopt);
                },
            .fetch_card =
                [card_ports = player_card_ports(context)](std::string_view nick) {
                    return plugins::player_info::card::fetch_player_card(card_ports, nick, std::nullopt);
                },
            .own_nick = [copy = context] { return notifications::current_character_nick(copy); },
        };
    }

} // namespace rozuz_ovezoz::engine::ports
