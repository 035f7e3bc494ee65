/*
 * Hooks plugins into the engine: settings and page callbacks are registered, and two long-running
 * loops are spawned on the runtime. Such a loop gets ports built from the context and the
 * receiving end of its event channel, both moved into its task. Because the receiver is taken from
 * the channel, the market and slot machine inits must run once per context.
 */
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/scheduler.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/records/slot_machine.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;

constexpr std::string_view NOTIFICATIONS_TARGET = "rozuz_ovezoz::plugins::notifications";

} // namespace

// Needs nothing from the context, hence the unnamed parameter.
void notifications_init(EngineContext&)
{
    common::log::info(NOTIFICATIONS_TARGET, "notifications plugin ready");
}

void clan_treasury_init(EngineContext& context)
{
    engine::register_treasury_sets(context);
}

void init_craft(EngineContext& context)
{
    start_craft_driver(context);
    register_craft_page_callbacks(context);
}

void dnv_market_init(EngineContext& context)
{
    auto receiver =
        tasks::channels::take_receiver(*context.dnv_market, "dnv_market receiver taken exactly once at init");
    context.runtime->spawn(
        "dnv-market",
        [ports = plugins::dnv_market::init_ports::dnv_market_scheduler_ports(context),
         receiver = std::move(receiver)]() mutable {
            // The closure gives its ports and receiver away here, which is why it is mutable and
            // good for a single run.
            dnv_market::run_dnv_market_scheduler(std::move(ports), std::move(receiver));
        });
}

void slot_machine_init(EngineContext& context)
{
    namespace sm = slot_machine;
    // The callback captures its own copy of the record handle, so it does not depend on the
    // `context` reference after init returns.
    registry::register_info_page_callback(
        *context.parser_registry,
        [record = context.slot_machine](std::string_view body) { sm::on_slot_machine_page(*record, body); });
    auto receiver = tasks::channels::take_receiver(context.slot_machine->events, "slot_machine init runs once");
    context.runtime->spawn(
        "slot-machine",
        [ports = plugins::slot_machine::init_ports::slot_series_ports(context),
         receiver = std::move(receiver)]() mutable {
            sm::run_slot_machine_driver(std::move(ports), std::move(receiver));
        });
}

} // namespace rozuz_ovezoz::plugins
