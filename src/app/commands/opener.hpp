#pragma once

// The opener facility as the front end calls it: "plugin:opener|open_url",
// for an address the opener's scope allows (mail, telephone and web links),
// and "plugin:opener|reveal_item_in_dir", which shows the folder of an
// existing file. Both hand the work to the desktop's default handlers.
//
// Thread: each on its own command task.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::opener
{

// The facility's calls, by their "plugin:" names.
[[nodiscard]] std::span<const declared::Command> facility_commands();

} // namespace keldmark_lib::commands::opener
