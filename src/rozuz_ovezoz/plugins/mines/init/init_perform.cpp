// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/executor_tool.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::mines::kinds
{

void perform(action_queue::Performer& performer, MineStep& action)
{
    action_queue::answer(
        action.reply,
        plugins::mines::executor::run_mine_ajax(
            engine::mine_ajax_ports(performer.context),
            plugins::mines::executor::step_action_text(action.dir),
            action.vcode,
            action.pg_id));
}

void perform(action_queue::Performer& performer, MineElevator& action)
{
    action_queue::answer(
        action.reply,
        plugins::mines::executor::run_mine_ajax(
            engine::mine_ajax_ports(performer.context),
            plugins::mines::executor::elevator_action_text(action.up),
            action.vcode,
            action.pg_id));
}

void perform(action_queue::Performer& performer, MineDigg& action)
{
    action_queue::answer(
        action.reply,
        plugins::mines::executor::run_mine_ajax(
            engine::mine_ajax_ports(performer.context),
            plugins::mines::executor::DIGG_ACTION_TEXT,
            action.vcode,
            action.pg_id));
}

void perform(action_queue::Performer& performer, EquipPickaxe& action)
{
    action_queue::answer(
        action.reply,
        rozuz_ovezoz::plugins::mines::executor_tool::run_mine_tool_equip(
            engine::session_ports(performer.context),
            action.names,
            rozuz_ovezoz::plugins::mines::executor_tool::MineTool::Pickaxe));
}

void perform(action_queue::Performer& performer, EquipTorch& action)
{
    action_queue::answer(
        action.reply,
        rozuz_ovezoz::plugins::mines::executor_tool::run_mine_tool_equip(
            engine::session_ports(performer.context),
            action.names,
            rozuz_ovezoz::plugins::mines::executor_tool::MineTool::Torch));
}

} // namespace rozuz_ovezoz::plugins::mines::kinds
