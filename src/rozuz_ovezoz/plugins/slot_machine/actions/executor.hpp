#pragma once

// One spin of the city slot machine through the game's roulette ajax
// request, free or paid, and the reading of its "@"-separated answer.
//
// Thread: the dispatcher's task; `read_spin_reply` any.

#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::slot_machine::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::slot_machine";
inline constexpr std::string_view ROULETTE = "gameplay/ajax/roulette_ajax.php";

// "gameplay/ajax/roulette_ajax.php?action=free|1dnv&vcode=…&r=…", the code
// percent-encoded.
[[nodiscard]] std::string spin_path(std::string_view vcode, bool paid, std::string_view r);

// The decoded answer: an "OK@" answer of ten fields or more, else the game's
// refusal (or the first 80 characters of the answer) as the failure text.
[[nodiscard]] kinds::SpinReply read_spin_reply(std::string_view text);

[[nodiscard]] kinds::SpinReply slot_spin(const action_queue::util::GamePorts& game, std::string_view vcode, bool paid);

} // namespace rozuz_ovezoz::plugins::slot_machine::executor
