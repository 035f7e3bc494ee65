// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/kinds.hpp"

namespace rozuz_ovezoz::action_queue
{

namespace
{

plugins::craft::executor::CraftSlots craft_slots(Performer& performer)
{
    return plugins::craft::executor::CraftSlots{
        .page = performer.context.craft->page_slot,
        .dwarf_shop = performer.context.craft->dwarf_shop};
}

} // namespace

void perform(Performer& performer, CraftProcess& action)
{
    answer(
        action.reply,
        plugins::craft::executor::craft_process(
            executor_ports::craft_ports(performer.context),
            craft_slots(performer),
            action.url,
            action.show_result));
}

void perform(Performer& performer, CraftApply& action)
{
    answer(
        action.reply,
        plugins::craft::executor::craft_apply(
            executor_ports::craft_ports(performer.context),
            craft_slots(performer),
            action.url,
            action.sources));
}

void perform(Performer& performer, DwarfGetRecipes& action)
{
    answer(
        action.reply,
        plugins::craft::executor::dwarf_get_recipes(
            executor_ports::craft_ports(performer.context),
            craft_slots(performer),
            action.category));
}

void perform(Performer& performer, DwarfCraft& action)
{
    answer(
        action.reply,
        plugins::craft::executor::dwarf_craft(
            executor_ports::craft_ports(performer.context),
            craft_slots(performer),
            action.recipe_id));
}

} // namespace rozuz_ovezoz::action_queue
