#pragma once

// The error a command answers when the action it waits for was dropped
// without a reply: the queue is emptied at a character change and at exit.
// The sequence runner reports the same text in the same case.
//
// Thread: any.

#include <string>
#include <string_view>

namespace rozuz_ovezoz::action_queue::dropped
{

inline constexpr std::string_view DROPPED_TEXT = "действие сброшено (смена персонажа или выход)";

[[nodiscard]] std::string action_dropped_error();

} // namespace rozuz_ovezoz::action_queue::dropped
