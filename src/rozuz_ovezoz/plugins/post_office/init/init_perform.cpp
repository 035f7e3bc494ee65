// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/executor_transfers.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::post_office::kinds
{

void perform(action_queue::Performer& performer, ThrowOut& action)
{
    action_queue::answer(
        action.reply,
        plugins::post_office::executor_transfers::throw_out(
            engine::inventory_ports(performer.context),
            action.stacks,
            action.page_url));
}

void perform(action_queue::Performer& performer, TransferItems& action)
{
    action_queue::answer(
        action.reply,
        plugins::post_office::executor_transfers::transfer_items(engine::inventory_ports(performer.context), action));
}

void perform(action_queue::Performer& performer, DiscardTrash& action)
{
    action_queue::answer(
        action.reply,
        plugins::post_office::executor_transfers::discard_trash(engine::inventory_ports(performer.context)));
}

void perform(action_queue::Performer& performer, PostSend& action)
{
    action_queue::answer(
        action.reply,
        plugins::post_office::executor::post_send(engine::post_office_ports(performer.context), action));
}

void perform(action_queue::Performer& performer, TreasuryApply& action)
{
    action_queue::answer(
        action.reply,
        plugins::post_office::executor_transfers::run_treasury_transfer(
            engine::inventory_ports(performer.context),
            action.items,
            plugins::post_office::executor_transfers::TreasuryMode::Take,
            action.skip_frame_reload));
}

// A donation always refreshes a frame that shows the treasury.
void perform(action_queue::Performer& performer, TreasuryDonate& action)
{
    action_queue::answer(
        action.reply,
        plugins::post_office::executor_transfers::run_treasury_transfer(
            engine::inventory_ports(performer.context),
            action.items,
            plugins::post_office::executor_transfers::TreasuryMode::Donate,
            false));
}

} // namespace rozuz_ovezoz::plugins::post_office::kinds
