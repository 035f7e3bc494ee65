/*
 * Gathers what the record stores, the character stores and the deactivation run need from the
 * engine into port structs. Handles are copied out of the context and calls are wrapped in
 * closures that own their captures, so a finished struct no longer refers to the context. The
 * deactivation set is nested: the watch reset and publish ports are built together with it, while
 * the resets themselves run later, when its callbacks are called. The context form of the
 * deactivation builds that set and uses it at once.
 */
#include "rozuz_ovezoz/engine/ports_stores.hpp"

#include <memory>
#include <optional>
#include <string>

#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/plugins/craft/activation.hpp"
#include "rozuz_ovezoz/plugins/fishing/driver.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/store.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/series.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"

namespace rozuz_ovezoz::engine
{

// Whether a data folder exists is settled when the ports are built, but the cookie is looked up at
// each call, so it follows the proxy state as it is then.
rozuz_ovezoz::records::journal::RecordPorts record_ports(const context::EngineContext& context)
{
    return {
        .data = context.data_folder ? *context.data_folder : std::filesystem::path(),
        // Without a data folder no record may be placed at all.
        .character_cookie = [state = context.proxy_state,
                             placed = context.data_folder != nullptr]() -> std::optional<std::string> {
            // Without a folder the path above is empty, so the cookie is withheld even if the
            // session has one.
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

rozuz_ovezoz::session::character_stores::StorePorts store_ports(const context::EngineContext& context)
{
    return rozuz_ovezoz::session::character_stores::StorePorts{
        .proxy_state = context.proxy_state,
        .health = context.storage_health,
        .sink = context.sink,
    };
}

watches::deactivation::DeactivationPorts deactivation_ports(const context::EngineContext& context)
{
    // The treasury pointer shares ownership with the whole proxy while pointing at its member, so
    // holding it keeps the proxy alive. The null test comes first because the member's address
    // needs an existing proxy.
    return watches::deactivation::DeactivationPorts{
        .sink = context.sink,
        .player = context.player_settings,
        .sequences = context.sequences,
        .treasury =
            context.proxy
                ? std::shared_ptr<proxy::treasury_recorder::TreasuryRecorder>(context.proxy, &context.proxy->treasury)
                : nullptr,
        .deferred = context.deferred,
        .reset_watches = [resets = watch_reset_ports(
                              context)] { plugins::upkeep::watch_resets::reset_watches_on_character_switch(resets); },
        .excursion = context.excursion,
        .proxy_state = context.proxy_state,
        .publish = publish_ports(context),
        .gathering =
            [gathering = context.gathering](events::event_sink::EventSink& sink) {
                plugins::gathering::reset_gathering_data(*plugins::gathering::gathering_store(gathering), sink);
            },
        .craft =
            [craft = context.craft](events::event_sink::EventSink& sink) {
                // The context must already hold its craft handle when the ports are built, since
                // that copy is dereferenced here.
                plugins::craft::activation::deactivate_craft(*craft, sink);
            },
        .fishing =
            [fishing = context.fishing](events::event_sink::EventSink& sink) {
                plugins::fishing::deactivate_fishing(*fishing, sink, watches::deactivation::SEND_LABEL);
            },
        .finish_pending_fights =
            [hooks = context.chat_hooks] {
                // The hooks may be absent, or present with this one unset; both cases skip the
                // step. The test runs at call time.
                if (hooks && hooks->finish_pending_fights)
                {
                    hooks->finish_pending_fights();
                }
            },
        .slot_machine =
            [slot_machine = context.slot_machine](events::event_sink::EventSink& sink) {
                plugins::slot_machine::reset_slot_machine(*slot_machine, sink);
            },
        .inventory = context.inventory ? watches::deactivation::FeatureReset(
                                             [inventory = context.inventory](events::event_sink::EventSink& sink) {
                                                 // No null test is needed here: without an inventory
                                                 // the port itself is empty, which its user can test
                                                 // for. The explicit `FeatureReset` gives both
                                                 // branches of the conditional one type.
                                                 plugins::inventory::reset_inventory_record(*inventory, sink);
                                             })
                                       : nullptr,
    };
}

} // namespace rozuz_ovezoz::engine

namespace rozuz_ovezoz::watches::deactivation
{

void deactivate_player(const engine::context::EngineContext& context)
{
    // Passing ports instead of a context selects the other overload, so this does not call itself.
    deactivate_player(engine::deactivation_ports(context));
}

} // namespace rozuz_ovezoz::watches::deactivation
