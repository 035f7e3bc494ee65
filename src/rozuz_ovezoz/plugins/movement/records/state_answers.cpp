/*
 * Matches each ask with the driver's reply through a map from ticket to one-shot sender.
 * open_answer puts a sender in; give_answer, drop_answer or closing takes it out, so a ticket is
 * answered at most once.
 */
#include "rozuz_ovezoz/plugins/movement/records/state_answers.hpp"

namespace rozuz_ovezoz::plugins::movement::state_answers
{

std::optional<std::pair<std::uint64_t, rt::OneshotReceiver<MovementState>>> open_answer(StateAnswers& answers)
{
    if (!answers.open.load())
    {
        return std::nullopt;
    }
    // fetch_add hands concurrent callers different tickets, so their entries in the map do not
    // collide.
    const std::uint64_t ticket = answers.next_ticket.fetch_add(1);
    auto [sender, receiver] = rt::oneshot<MovementState>();
    locks::lock_named(answers.waiting, ANSWERS_LOCK)->emplace(ticket, std::move(sender));
    return std::pair{ticket, std::move(receiver)};
}

void give_answer(StateAnswers& answers, std::uint64_t ticket, const MovementState& state)
{
    std::optional<rt::OneshotSender<MovementState>> sender;
    {
        auto waiting = locks::lock_named(answers.waiting, ANSWERS_LOCK);
        if (const auto found = waiting->find(ticket); found != waiting->end())
        {
            sender.emplace(std::move(found->second));
            waiting->erase(found);
        }
    }
    if (sender)
    {
        (void)sender->send(state);
    }
}

void drop_answer(StateAnswers& answers, std::uint64_t ticket)
{
    // Declared before the lock guard and so destroyed after it: the sender dies with the lock
    // already released.
    std::optional<rt::OneshotSender<MovementState>> sender;
    auto waiting = locks::lock_named(answers.waiting, ANSWERS_LOCK);
    if (const auto found = waiting->find(ticket); found != waiting->end())
    {
        sender.emplace(std::move(found->second));
        waiting->erase(found);
    }
}

void set_answering(StateAnswers& answers, bool open)
{
    answers.open.store(open);
    if (!open)
    {
        // The swap empties the map under the lock; the senders are destroyed at the end of this
        // block, after the unlock.
        std::map<std::uint64_t, rt::OneshotSender<MovementState>> gone;
        std::swap(gone, *locks::lock_named(answers.waiting, ANSWERS_LOCK));
    }
}

} // namespace rozuz_ovezoz::plugins::movement::state_answers
