#pragma once

// The post office command: mails items one at a time from the post office
// page, headless, through the action queue.
//
// Thread: its own command task, waiting for the dispatcher.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::post_office
{

[[nodiscard]] std::span<const declared::Command> post_office_commands();

} // namespace keldmark_lib::commands::post_office
