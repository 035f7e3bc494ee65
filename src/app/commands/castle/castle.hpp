#pragma once

// The castle command: a purchase in the magic tower now, through the action
// queue, told in the chat and answered with its outcome.
//
// Thread: its own command task, waiting for the dispatcher.

#include <span>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"
#include "rozuz_ovezoz/plugins/castle/actions/kinds.hpp"
#include "ruzad_ived/plugins/castle/buff.hpp"

namespace keldmark_lib::commands::castle
{

// The dispatcher's reply as the command answers it.
[[nodiscard]] ruzad_ived::plugins::castle::CastleBuffOutcome castle_buff_outcome(
    const rozuz_ovezoz::plugins::castle::kinds::CastleBuffReply& reply);

[[nodiscard]] std::span<const declared::Command> castle_commands();

} // namespace keldmark_lib::commands::castle
