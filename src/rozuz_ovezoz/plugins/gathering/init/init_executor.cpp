/*
 * Builds the port bundles through which the dig executors reach the engine, and starts the
 * re-dress that follows a dig. `gathering_ports` mixes two lifetimes: the ports used while the
 * action runs refer to the dispatcher's context, while the abandon and follow-up ports share a
 * held copy that lives as long as they do. The follow-up queues a first re-dress in the deferred
 * queue, then hands its receiver to a spawned task that waits for the answer and queues further
 * attempts. A retry goes through the same queueing function as the first attempt.
 */
#include <memory>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_pages.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_complects.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/settings/feature_edits.hpp"

namespace rozuz_ovezoz::engine
{

namespace
{

namespace gathering = plugins::gathering::executor;
using engine::context::EngineContext;

// The pieces the re-dress follow-up uses outlive the action: they hold a
// copy of the context's handles, not the dispatcher's reference.
using HeldContext = std::shared_ptr<EngineContext>;

// What giving up on the re-dress needs. Each closure shares ownership of the held context, so the
// bundle can be copied into the retry task and used there after the dig has ended.
gathering::AbandonPorts abandon_ports(const HeldContext& held)
{
    return gathering::AbandonPorts{
        .active_character = [held] { return plugins::upkeep::heal_watch::active_character(*held); },
        .switch_off = [held] { settings::feature_edits::save_settings_section(*held, "digging", "autoDig", false); },
        .chat_line = [held](std::string_view text) { events::client_notices::post_client_chat_line(*held, text); },
        .notify =
            [held](ruzad_ived::plugins::notifications::UserNotice notice) {
                rozuz_ovezoz::notices::notifications::dispatch_notification(*held, std::move(notice));
            },
    };
}

// The re-dress waits in the deferred queue until the character is free.
std::optional<rt::OneshotReceiver<plugins::gathering::kinds::RedressReply>> defer_auto_dig_redress(
    EngineContext& context,
    const plugins::gathering::kinds::RedressPlan& plan,
    const std::optional<std::string>& previous_weapon)
{
    // No deferred queue means nobody would ever answer, so the caller gets an empty result in
    // place of a receiver that it would wait on.
    if (!context.deferred)
    {
        return std::nullopt;
    }
    // The sender travels inside the queued action and the receiver goes back to the caller, so
    // each attempt has its own pair.
    auto [reply, answer] = rt::oneshot<plugins::gathering::kinds::RedressReply>();
    (void)action_queue::deferred::enqueue_deferred(
        action_queue::deferred::queue_of(*context.deferred),
        plugins::gathering::kinds::AutoDigRedress{
            .redress_target = plan,
            .fallback = previous_weapon,
            .reply = std::move(reply)});
    // A structured binding is not moved implicitly on return, so the move is written out.
    return std::move(answer);
}

// Queues the first attempt on the caller's thread and leaves the waiting to a task. It must not
// wait itself: it is called from a dig on the one dispatcher task, which is also the one that
// performs the re-dress.
void start_redress_follow_up(
    const HeldContext& held,
    const plugins::gathering::kinds::RedressPlan& plan,
    const std::optional<std::string>& previous_weapon)
{
    auto first = defer_auto_dig_redress(*held, plan, previous_weapon);
    // With nothing queued no task is started, and the auto-dig setting stays as it is.
    if (!first)
    {
        common::log::debug(gathering::LOG_TARGET, "auto-dig: re-dress dropped (logout / character switch)");
        return;
    }
    // The name is taken once, at the start, and goes to the retries next to a port that reads the
    // current one, so a change of character in between can be noticed.
    const std::optional<std::string> character = plugins::upkeep::heal_watch::active_character(*held);
    const rt::StopToken stop = engine::context::stop_token_of(*held);
    gathering::AbandonPorts abandon = abandon_ports(held);
    // `next` may differ from the first plan, as a deferred reply carries the plan for its retry.
    // The fallback weapon stays the one worn before the shovel for every attempt.
    gathering::RedressRetryPorts ports{
        .queue =
            [held, previous_weapon](const plugins::gathering::kinds::RedressPlan& next) {
                return defer_auto_dig_redress(*held, next, previous_weapon);
            },
        .sleep = [stop](std::chrono::milliseconds pause) { return rt::sleep_for(pause, stop); },
        .active_character = abandon.active_character,
        .abandon = [abandon,
                    character](std::string_view reason) { gathering::abandon_auto_dig(abandon, reason, character); },
        .stop = stop,
    };
    // The task owns the ports and the first receiver. The lambda is `mutable` because the receiver
    // is moved out of it into the retry loop.
    held->runtime->spawn(
        "auto-dig-redress",
        [ports = std::move(ports), character, first = std::move(*first)]() mutable {
            gathering::run_redress_retries(ports, character, std::move(first));
        });
}

} // namespace

// `note_map_page` holds a plain reference to the context, so the bundle must not outlive the
// caller's context; it is meant for the length of one action.
plugins::gathering::executor::ReturnPorts return_ports(engine::context::EngineContext& context)
{
    return gathering::ReturnPorts{
        .busy = action_queue::util::busy_ports(context),
        .link_url = link_url_port(context),
        .game = action_queue::util::game_ports(context),
        .note_map_page =
            [&context](const ruzad_ived::page::MapPage& map) {
                action_queue::executors::session::note_map_page(context, map);
            },
        .pages = rozuz_ovezoz::engine::page_ports(context),
    };
}

// Built anew for each action performed. Closures with `&context` are for use during that action;
// those with `held` may be stored or carried into another task. A new port that is called after
// the action ends has to capture `held`.
plugins::gathering::executor::GatheringPorts gathering_ports(engine::context::EngineContext& context)
{
    // This copies the context's handles, not the state behind them, so the follow-up works on the
    // same queues and settings as the dispatcher.
    const auto held = std::make_shared<EngineContext>(context);
    return gathering::GatheringPorts{
        .back = return_ports(context),
        .sink = context.sink,
        .inventory = context.inventory,
        .player_settings = context.player_settings,
        .movement = movement_ports(context),
        .session = session_ports(context),
        .return_to_location =
            [&context](std::string_view tag, std::string_view path) {
                action_queue::executors::session::return_to_location(context, tag, path);
            },
        .show_equip_progress =
            [&context](std::string_view name) { action_queue::executors::session::show_equip_progress(context, name); },
        .equip_by_names =
            [&context](const action_queue::executors::session::EquipRequest& request) {
                return action_queue::executors::session::equip_by_names(context, request);
            },
        .open_parsed_inventory =
            [&context](
                std::string_view label,
                const std::optional<action_queue::executors::session::InventoryCategory>& category) {
                return action_queue::executors::session::open_parsed_inventory_view(label, context, category);
            },
        .equip_first_of =
            [&context](
                std::span<const std::string> names,
                std::span<const std::string> excluded,
                const ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage& page) {
                return action_queue::executors::session::equip_first_of(names, excluded, page, context);
            },
        .check_shovel_removed =
            [&context](std::string_view step) {
                return action_queue::executors::session::check_shovel_removed(context, step);
            },
        .equip_complect =
            [&context](std::string_view name, bool reload_after) {
                return plugins::inventory::executor_complects::equip_complect_executor(context, name, reload_after);
            },
        .abandon = abandon_ports(held),
        .follow_up_redress =
            [held](
                const plugins::gathering::kinds::RedressPlan& plan,
                const std::optional<std::string>& previous_weapon) {
                start_redress_follow_up(held, plan, previous_weapon);
            },
    };
}

} // namespace rozuz_ovezoz::engine
