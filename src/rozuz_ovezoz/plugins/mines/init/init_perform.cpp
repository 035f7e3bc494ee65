// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/engine/ports_stores.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/executor_tool.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/mines/stats.hpp"

namespace rozuz_ovezoz::plugins::mines::kinds
{

namespace
{

// A tool taken in hand goes into the character's mine statistics.
rozuz_ovezoz::plugins::mines::executor_tool::BookTool book_in_stats(engine::context::EngineContext& context)
{
    // Holds the context by reference; the equip calls it before it returns, while the performer's
    // context is still there.
    return [&context](
               rozuz_ovezoz::plugins::mines::executor_tool::MineTool tool,
               std::string_view name,
               std::string_view uid) {
        // The executor and the statistics each have their own tool enum, so the value is
        // translated here; anything but Pickaxe is booked as a torch.
        rozuz_ovezoz::plugins::mines::stats::record_mine_tool(
            engine::record_ports(context),
            tool == rozuz_ovezoz::plugins::mines::executor_tool::MineTool::Pickaxe
                ? rozuz_ovezoz::plugins::mines::stats::ToolKind::Pickaxe
                : rozuz_ovezoz::plugins::mines::stats::ToolKind::Torch,
            name,
            uid);
    };
}

} // namespace

// The ajax call is an argument of answer, so it runs to its end first: when the sender hears the
// result, the page codes, the tiredness and the count have already been brought up to date. The
// ports are built anew for each action.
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

// Takes the same path as a step, with only the action text differing; a lift reply that is neither
// Move nor Digg adds no tiredness and no count.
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

// The action text is constant, as a dig has no direction; a Digg reply also reloads the game frame
// before the sender is answered.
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

// Works over the session's ports instead of the mine's ajax ports, since the tool is changed on
// inventory pages. The names are passed as a view of the action's own list, which stays alive
// during the call.
void perform(action_queue::Performer& performer, EquipPickaxe& action)
{
    action_queue::answer(
        action.reply,
        rozuz_ovezoz::plugins::mines::executor_tool::run_mine_tool_equip(
            engine::session_ports(performer.context),
            action.names,
            rozuz_ovezoz::plugins::mines::executor_tool::MineTool::Pickaxe,
            book_in_stats(performer.context)));
}

// Differs from the pickaxe only in the tool value, which selects the inventory category, the
// wording of failures and the kind booked.
void perform(action_queue::Performer& performer, EquipTorch& action)
{
    action_queue::answer(
        action.reply,
        rozuz_ovezoz::plugins::mines::executor_tool::run_mine_tool_equip(
            engine::session_ports(performer.context),
            action.names,
            rozuz_ovezoz::plugins::mines::executor_tool::MineTool::Torch,
            book_in_stats(performer.context)));
}

} // namespace rozuz_ovezoz::plugins::mines::kinds
