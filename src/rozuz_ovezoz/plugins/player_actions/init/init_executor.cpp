/*
 * Builds the one PlayerPorts value that the player action executors work through, out of the
 * engine context. Some fields are filled once, when the value is built; the others are callbacks
 * that go back to the context at each call and so see its state at that moment. The callbacks hold
 * the context by reference, so it must outlive the ports and their copies.
 */
#include <optional>
#include <string>
#include <utility>

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/doctor/hooks.hpp"

namespace rozuz_ovezoz::engine
{

plugins::player_actions::executor::PlayerPorts player_ports(engine::context::EngineContext& context)
{
    // `station` shares ownership with `context.doctor` but points at its `station` member, so the
    // slot lives as long as the ports hold it. `context.doctor` must be set by now, since the
    // member's address is taken here.
    return plugins::player_actions::executor::PlayerPorts{
        .session = session_ports(context),
        .movement = context.movement,
        .player = context.player_settings,
        .station = std::shared_ptr<plugins::player_actions::doctor_station::StationSlot>(
            context.doctor,
            &context.doctor->station),
        .own_nick = [&context] { return rozuz_ovezoz::notices::notifications::current_character_nick(context); },
        .free_to_act =
            [&context](bool skip_movement, std::string_view label) {
                return proxy::readiness::classify_free_to_act(context, skip_movement, label);
            },
        .fetch_main_page = [&context](std::string_view source) { proxy::self_fetch::fetch_main_page(context, source); },
        .fetch_via_proxy =
            [&context](std::string path, std::optional<std::string> form, std::string_view source) {
                return proxy::self_fetch::fetch_via_proxy(
                    context,
                    std::move(path),
                    std::move(form),
                    source,
                    proxy::self_fetch::FetchMode::Lenient);
            },
        .observe_medkits_page =
            [&context](std::string_view body) {
                plugins::doctor::observe_medkits_page(body, *context.doctor, context.player_settings);
            },
    };
}

} // namespace rozuz_ovezoz::engine
