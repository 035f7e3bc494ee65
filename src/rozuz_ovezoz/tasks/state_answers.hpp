#pragma once

// A driver's state as the player's commands answer it: a command puts its
// request on the driver's channel, then an ask with a ticket of its own; the
// driver takes both in order and answers the ticket with its state after the
// request, so a card shows at once what the request made of it.
//
// Thread: any; the waiting answers sit behind their own named lock, held for
// one insert or take.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::tasks::state_answers
{

inline constexpr std::string_view ANSWERS_LOCK = "StateAnswers.waiting";

template <class State>
struct StateAnswers
{
    // Set while a driver runs to answer; an ask without one is never answered.
    std::atomic<bool> open{false};
    std::atomic<std::uint64_t> next_ticket{1};
    locks::Mutex<std::map<std::uint64_t, rt::OneshotSender<State>>> waiting;
};

// A fresh ticket and the receiver of its answer; none while no driver runs.
template <class State>
[[nodiscard]] std::optional<std::pair<std::uint64_t, rt::OneshotReceiver<State>>> open_answer(
    StateAnswers<State>& answers)
{
    if (!answers.open.load())
    {
        return std::nullopt;
    }
    const std::uint64_t ticket = answers.next_ticket.fetch_add(1);
    auto [sender, receiver] = rt::oneshot<State>();
    locks::lock_named(answers.waiting, ANSWERS_LOCK)->emplace(ticket, std::move(sender));
    return std::pair{ticket, std::move(receiver)};
}

// Takes the ticket's sender out; none for a ticket given up or unknown.
template <class State>
[[nodiscard]] std::optional<rt::OneshotSender<State>> take_answer(StateAnswers<State>& answers, std::uint64_t ticket)
{
    auto waiting = locks::lock_named(answers.waiting, ANSWERS_LOCK);
    const auto found = waiting->find(ticket);
    if (found == waiting->end())
    {
        return std::nullopt;
    }
    std::optional<rt::OneshotSender<State>> sender(std::move(found->second));
    waiting->erase(found);
    return sender;
}

// Answers the ticket; a ticket given up or unknown is let go.
template <class State>
void give_answer(StateAnswers<State>& answers, std::uint64_t ticket, const State& state)
{
    if (auto sender = take_answer(answers, ticket))
    {
        (void)sender->send(state);
    }
}

// The driver starts or ends answering; at its end every waiting ticket is let
// go unanswered.
template <class State>
void set_answering(StateAnswers<State>& answers, bool open)
{
    answers.open.store(open);
    if (!open)
    {
        std::map<std::uint64_t, rt::OneshotSender<State>> gone;
        std::swap(gone, *locks::lock_named(answers.waiting, ANSWERS_LOCK));
    }
}

// Sends `ask(ticket)` behind a request already sent and waits up to `wait`
// for the driver's answer; none when no driver answers, or none came.
template <class State, class Event, class Ask>
[[nodiscard]] std::optional<State> ask_state(
    StateAnswers<State>& answers,
    const events::event_sender::EventSender<Event>& to,
    Ask ask,
    std::chrono::milliseconds wait,
    const rt::StopToken& stop)
{
    auto asked = open_answer(answers);
    if (!asked)
    {
        return std::nullopt;
    }
    auto& [ticket, receiver] = *asked;
    std::optional<State> out;
    if (events::event_sender::try_send_event(to, Event(ask(ticket))))
    {
        if (auto got = receiver.recv_until(rt::Clock::now() + wait, stop))
        {
            out = std::move(*got);
        }
    }
    (void)take_answer(answers, ticket);
    return out;
}

} // namespace rozuz_ovezoz::tasks::state_answers
