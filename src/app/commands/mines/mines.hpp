#pragma once

// The mine commands: the requests posted to the mine driver's channel (walks,
// the lift, a dig), the copies of what the driver last saw (the walker's
// state, the mine page), the built-in mines map (one level's cells, the
// catalog of mines), and the mine tiles store of the active character (its
// cells, the edits of a mark or a note, the clearings, the knowledge bundle
// out and in). The walk requests (a walk, its start, stop and resume) answer
// the walker's state once the driver has taken them, or null when no driver
// answers.
//
// Thread: the walk requests their own command tasks (they wait for the
// driver); the others the main thread, each only sending, or copying or
// changing under one short lock.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::mines
{

[[nodiscard]] std::span<const declared::Command> mine_commands();

} // namespace keldmark_lib::commands::mines
