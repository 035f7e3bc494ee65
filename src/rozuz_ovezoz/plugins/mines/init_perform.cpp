// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/mines/executor.hpp"
#include "rozuz_ovezoz/plugins/mines/executor_tool.hpp"
#include "rozuz_ovezoz/plugins/mines/kinds.hpp"

namespace rozuz_ovezoz::action_queue
{

void perform(Performer& performer, MineStep& action)
{
    answer(
        action.reply,
        executors::mine::run_mine_ajax(
            executor_ports::mine_ajax_ports(performer.context),
            executors::mine::step_action_text(action.dir),
            action.vcode,
            action.pg_id));
}

void perform(Performer& performer, MineElevator& action)
{
    answer(
        action.reply,
        executors::mine::run_mine_ajax(
            executor_ports::mine_ajax_ports(performer.context),
            executors::mine::elevator_action_text(action.up),
            action.vcode,
            action.pg_id));
}

void perform(Performer& performer, MineDigg& action)
{
    answer(
        action.reply,
        executors::mine::run_mine_ajax(
            executor_ports::mine_ajax_ports(performer.context),
            executors::mine::DIGG_ACTION_TEXT,
            action.vcode,
            action.pg_id));
}

void perform(Performer& performer, EquipPickaxe& action)
{
    answer(
        action.reply,
        executors::mine::run_mine_tool_equip(
            executor_ports::session_ports(performer.context),
            action.names,
            executors::mine::MineTool::Pickaxe));
}

void perform(Performer& performer, EquipTorch& action)
{
    answer(
        action.reply,
        executors::mine::run_mine_tool_equip(
            executor_ports::session_ports(performer.context),
            action.names,
            executors::mine::MineTool::Torch));
}

} // namespace rozuz_ovezoz::action_queue
