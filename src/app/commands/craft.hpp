#pragma once

// The craft page's commands: the craft state in one answer, the saved
// crafts and sequences, and the driver's start, cancel, pause and resume.
// The stores change under their locks and are saved and announced; the
// driver is only handed events on "craft event".
//
// Thread: the main thread; each answers at once.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::craft
{

[[nodiscard]] std::span<const declared::Command> craft_commands();

} // namespace keldmark_lib::commands::craft
