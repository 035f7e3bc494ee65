#pragma once

// The driver's state as the player's walk commands answer it: a command puts
// its request on the driver's channel, then an ask with a ticket of its own;
// the driver takes both in order and answers the ticket with its state after
// the request, so the route card shows at once what the request made of the
// walk. Asks behind a request the driver holds for a step's reply are
// answered once that request has run.
//
// Thread: any; the waiting answers sit behind their own named lock, held for
// one insert or take.

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::plugins::movement::state_answers
{

inline constexpr std::string_view ANSWERS_LOCK = "MovementStateAnswers.waiting";

using ruzad_ived::plugins::movement::driver::state::MovementState;

struct StateAnswers
{
    // Set while a driver runs to answer; an ask without one is never answered.
    std::atomic<bool> open{false};
    std::atomic<std::uint64_t> next_ticket{1};
    locks::Mutex<std::map<std::uint64_t, rt::OneshotSender<MovementState>>> waiting;
};

// A fresh ticket and the receiver of its answer; none while no driver runs.
[[nodiscard]] std::optional<std::pair<std::uint64_t, rt::OneshotReceiver<MovementState>>> open_answer(
    StateAnswers& answers);

// Answers the ticket; a ticket given up or unknown is let go.
void give_answer(StateAnswers& answers, std::uint64_t ticket, const MovementState& state);

// Gives up the ticket (its wait ended).
void drop_answer(StateAnswers& answers, std::uint64_t ticket);

// The driver starts or ends answering; at its end every waiting ticket is let
// go unanswered.
void set_answering(StateAnswers& answers, bool open);

} // namespace rozuz_ovezoz::plugins::movement::state_answers
