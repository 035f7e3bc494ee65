/*
 * Gathers in one value what the application's sources use of the engine: shared handles copied
 * from the context, and ready-made ports built from it. The ports come from the engine's own port
 * builders and from the init ports of the plugins. Three entries are deferred and do their work
 * when called, on a context copy of their own. Nothing is started here, and the context passed in
 * is left unchanged.
 */
#include "rozuz_ovezoz/engine/ports_app.hpp"

#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_executors_calls.hpp"
#include "rozuz_ovezoz/engine/ports_idle.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/engine/ports_stores.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/clan_treasury/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/gathering/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/player_info/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/recurring/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/init/init_ports.hpp"

namespace rozuz_ovezoz::engine
{

// The result can outlive the reference it was built from, since handles and captures are copies.
// It shares the runtime but does not take over stopping it; that stays with the engine. A handle
// replaced in the original context afterwards is not seen here, while changes inside the shared
// records are.
AppPorts app_ports(const context::EngineContext& context)
{
    // Designated initialisers must follow the order in which AppPorts declares its fields, so a
    // new field goes in the same place in both. A field left out gets its default without an
    // error, so a forgotten handle would show up as an empty one at run time. The player card and
    // recurring entries build fresh ports on each call. The map attack gate is mutable so that it
    // can pass its copy on as a non-const context.
    return AppPorts{
        .runtime = context.runtime,
        .sink = context.sink,
        .notifier = context.notifier,
        .storage_health = context.storage_health,
        .data_folder = context.data_folder,
        .battle_journal = context.battle_journal,
        .upstream_hosts = context.upstream_hosts,
        .proxy_state = context.proxy_state,
        .proxy = context.proxy,
        .login_attempts = context.login_attempts,
        .asset_cache = context.asset_cache,
        .settings_data = context.settings_data,
        .player_settings = context.player_settings,
        .settings_publish = context.settings_publish,
        .action_queue = context.action_queue,
        .deferred = context.deferred,
        .server_clock = context.server_clock,
        .modifiers = context.modifiers,
        .gathering_push_state = context.gathering_push_state,
        .telegram = context.telegram,
        .notifications = context.notifications,
        .global_chat = context.global_chat,
        .movement = context.movement,
        .clan_wars = context.clan_wars,
        .mine = context.mine,
        .battle = context.battle,
        .battle_log = context.battle_log,
        .hunt = context.hunt,
        .fishing = context.fishing,
        .chat = context.chat,
        .chat_lines = context.chat_lines,
        .chat_hooks = context.chat_hooks,
        .doctor = context.doctor,
        .gathering = context.gathering,
        .craft = context.craft,
        .sequences = context.sequences,
        .slot_machine = context.slot_machine,
        .inventory = context.inventory,
        .timer_run_now = context.timer_run_now,
        .stop = context::stop_token_of(context),
        .records = record_ports(context),
        .service = service_ports(context),
        .chat_pipeline = plugins::chat::init_ports::chat_pipeline_ports(context),
        .sync = sync_ports(context),
        .activation = activation_ports(context),
        .deactivation = deactivation_ports(context),
        .notices = notice_ports(context),
        .clock = clock_ports(context),
        .probe = probe_ports(context),
        .session = session_access(context),
        .login = login_ports(context),
        .relogin = relogin_ports(context),
        .gathering_map = plugins::gathering::init_ports::gathering_map_ports(context),
        .readiness = readiness_ports(context),
        .gate = gate_ports(context),
        .trip = trip_ports(context),
        .slot_series = plugins::slot_machine::init_ports::slot_series_ports(context),
        .treasury = plugins::clan_treasury::init_ports::treasury_ports(context),
        .player_card = [copy = context] { return plugins::player_info::init_ports::player_card_ports(copy); },
        .recurring = [copy = context] { return plugins::recurring::init_ports::recurring_ports(copy); },
        .map_attack_gate =
            [copy = context]() mutable { return plugins::player_actions::executor::check_map_attack_available(copy); },
        .automation_busy = automation_busy(context),
    };
}

} // namespace rozuz_ovezoz::engine
