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

namespace rozuz_ovezoz::action_queue
{

void perform(Performer& performer, ThrowOut& action)
{
    answer(
        action.reply,
        plugins::post_office::executor_transfers::throw_out(
            executor_ports::inventory_ports(performer.context),
            action.stacks,
            action.page_url));
}

void perform(Performer& performer, TransferItems& action)
{
    answer(
        action.reply,
        plugins::post_office::executor_transfers::transfer_items(
            executor_ports::inventory_ports(performer.context),
            action));
}

void perform(Performer& performer, DiscardTrash& action)
{
    answer(
        action.reply,
        plugins::post_office::executor_transfers::discard_trash(executor_ports::inventory_ports(performer.context)));
}

void perform(Performer& performer, PostSend& action)
{
    answer(
        action.reply,
        plugins::post_office::executor::post_send(executor_ports::post_office_ports(performer.context), action));
}

void perform(Performer& performer, TreasuryApply& action)
{
    answer(
        action.reply,
        plugins::post_office::executor_transfers::run_treasury_transfer(
            executor_ports::inventory_ports(performer.context),
            action.items,
            plugins::post_office::executor_transfers::TreasuryMode::Take,
            action.skip_frame_reload));
}

// A donation always refreshes a frame that shows the treasury.
void perform(Performer& performer, TreasuryDonate& action)
{
    answer(
        action.reply,
        plugins::post_office::executor_transfers::run_treasury_transfer(
            executor_ports::inventory_ports(performer.context),
            action.items,
            plugins::post_office::executor_transfers::TreasuryMode::Donate,
            false));
}

} // namespace rozuz_ovezoz::action_queue
