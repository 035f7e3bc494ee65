// The shared action kinds' executors, as the dispatcher performs them: each
// kind's ports built over the engine context. Part of the composition root.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_perform.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/fetch.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/market.hpp"
#include "rozuz_ovezoz/action_queue/executors/market_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/shop_sell.hpp"
#include "rozuz_ovezoz/action_queue/executors/shop_sell_kinds.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/plugins/abilities/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor_scrolls.hpp"
#include "rozuz_ovezoz/plugins/upkeep/actions/executor.hpp"

namespace rozuz_ovezoz::action_queue
{

// Answers nothing: the body only writes the debug line, and the performer and the action are both
// left unnamed because neither is used.
void perform(Performer&, Noop&)
{
    common::log::debug(LOG_TARGET, "action queue: dispatched Noop");
}

// Does no work of its own and replies with a default-constructed ActionResult. The actions are
// performed on the one dispatcher task, so a sender that gets this reply knows the dispatcher has
// got as far as the barrier in its queue.
void perform(Performer&, Barrier& barrier)
{
    answer(barrier.reply, ActionResult{});
}

// The shared kinds' executors by their qualified names: a definition that
// matches no declaration beside its kind does not build.
void executors::items_kinds::perform(Performer& performer, FetchFloor& action)
{
    // The executor gets the whole action, while `answer` only binds a reference to its reply. The
    // executor's result is an argument of `answer`, so the send cannot start before the fetch has
    // returned. The ports are a temporary that lasts until the end of this statement.
    answer(action.reply, executors::fetch::fetch_floor(engine::fetch_ports(performer.context), action));
}

void executors::items_kinds::perform(Performer& performer, ModuleFetch& action)
{
    // Built over the plain game request ports, unlike FetchFloor, which has fetch ports of its
    // own.
    answer(action.reply, executors::fetch::module_fetch(util::game_ports(performer.context), action));
}

void executors::items_kinds::perform(Performer& performer, FetchSelfSlots& action)
{
    // Passes nothing from the action but its reply; the ports alone determine what the executor
    // works on.
    answer(action.reply, plugins::inventory::executor::fetch_self_slots(engine::inventory_ports(performer.context)));
}

// The watch steps run before the reply, so the next action sees the latch.
void executors::items_kinds::perform(Performer& performer, RestoreElixirCheck& action)
{
    // One set of ports serves both the check and the watch step after it, so the two work over the
    // same handles.
    const auto ports = engine::elixir_ports(performer.context);
    auto outcome = plugins::upkeep::executor::restore_elixir_check(ports, action.config);
    // The outcome is still whole here. It is moved away only in the reply below, so swapping the
    // two statements would hand this step a moved-from value.
    plugins::upkeep::executor::after_restore_check(ports, action.config, outcome);
    answer(action.reply, std::move(outcome));
}

// Keeps the same order as RestoreElixirCheck: check, watch step, reply. The reply has to stay
// last, both for the next action's sake and because it moves the outcome.
void executors::items_kinds::perform(Performer& performer, HealElixirCheck& action)
{
    const auto ports = engine::elixir_ports(performer.context);
    auto outcome = plugins::upkeep::executor::heal_elixir_check(ports, action.config);
    plugins::upkeep::executor::after_heal_check(ports, action.config, outcome);
    answer(action.reply, std::move(outcome));
}

void executors::items_kinds::perform(Performer& performer, UseConsumable& action)
{
    // The item id and the count go to the executor as the sender gave them; no range is checked at
    // this level, a count of zero included.
    answer(
        action.reply,
        plugins::inventory::executor_items::run_use_consumable(
            engine::consumable_ports(performer.context),
            action.item_id,
            action.count));
}

void executors::items_kinds::perform(Performer& performer, UseAbility& action)
{
    answer(
        action.reply,
        plugins::abilities::executor::use_ability(engine::ability_ports(performer.context), action.ability));
}

void executors::items_kinds::perform(Performer& performer, InspectItem& action)
{
    // Inspecting an item runs over the ability ports and the abilities executor, not over the
    // inventory's, although the action names an item.
    answer(
        action.reply,
        plugins::abilities::executor::inspect_item(engine::ability_ports(performer.context), action.item_id));
}

void executors::items_kinds::perform(Performer& performer, UseRevealScroll& action)
{
    answer(
        action.reply,
        plugins::movement::executor_scrolls::use_reveal_scroll(engine::scroll_ports(performer.context)));
}

void executors::items_kinds::perform(Performer& performer, UseTeleportScroll& action)
{
    // The same scroll ports serve the reveal, teleport and island kinds; what differs is the
    // executor function and the one argument taken from the action.
    answer(
        action.reply,
        plugins::movement::executor_scrolls::use_teleport_scroll(
            engine::scroll_ports(performer.context),
            action.wtelid));
}

void executors::items_kinds::perform(Performer& performer, IslandAllowance& action)
{
    // Takes no argument from the action, so the allowance answered is whatever the executor finds
    // through the scroll ports when the dispatcher reaches it.
    answer(
        action.reply,
        plugins::movement::executor_scrolls::island_allowance(engine::scroll_ports(performer.context)));
}

void executors::items_kinds::perform(Performer& performer, UseIslandScroll& action)
{
    answer(
        action.reply,
        plugins::movement::executor_scrolls::use_island_scroll(engine::scroll_ports(performer.context), action.island));
}

void executors::shop_sell_kinds::perform(Performer& performer, ShopSell& action)
{
    // The action's `kind` selects the work inside the executor; this level adds the game request
    // ports and sends back the result, as the market query below does.
    answer(action.reply, executors::shop_sell::shop_sell(util::game_ports(performer.context), action.kind));
}

void executors::market_kinds::perform(Performer& performer, MarketQuery& action)
{
    answer(action.reply, executors::market::market_query(util::game_ports(performer.context), action.kind));
}

} // namespace rozuz_ovezoz::action_queue
