// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::craft::kinds
{

namespace
{

plugins::craft::executor::CraftSlots craft_slots(action_queue::Performer& performer)
{
    return plugins::craft::executor::CraftSlots{
        .page = performer.context.craft->page_slot,
        .dwarf_shop = performer.context.craft->dwarf_shop};
}

} // namespace

void perform(action_queue::Performer& performer, CraftProcess& action)
{
    action_queue::answer(
        action.reply,
        plugins::craft::executor::craft_process(
            engine::craft_ports(performer.context),
            craft_slots(performer),
            action.url,
            action.show_result));
}

void perform(action_queue::Performer& performer, CraftApply& action)
{
    action_queue::answer(
        action.reply,
        plugins::craft::executor::craft_apply(
            engine::craft_ports(performer.context),
            craft_slots(performer),
            action.url,
            action.sources));
}

void perform(action_queue::Performer& performer, DwarfGetRecipes& action)
{
    action_queue::answer(
        action.reply,
        plugins::craft::executor::dwarf_get_recipes(
            engine::craft_ports(performer.context),
            craft_slots(performer),
            action.category));
}

void perform(action_queue::Performer& performer, DwarfCraft& action)
{
    action_queue::answer(
        action.reply,
        plugins::craft::executor::dwarf_craft(
            engine::craft_ports(performer.context),
            craft_slots(performer),
            action.recipe_id));
}

} // namespace rozuz_ovezoz::plugins::craft::kinds
