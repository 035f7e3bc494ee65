#pragma once

// The update commands: `update_check`, which asks the primary location or the
// mirror whether a newer client exists, and the facility's own calls the
// front end makes once one does ("plugin:updater|download", "…|install",
// "…|download_and_install", "…|check") and the restart after it
// ("plugin:process|restart"). A host without an updater answers "plugin
// updater not found"; a build without update endpoints has one whose checks
// answer "Updater does not have any endpoints set.".
//
// Thread: each on its own command task; the transfers block that task.

#include <span>
#include <string_view>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::updater
{

// `update_check`.
[[nodiscard]] std::span<const declared::Command> updater_commands();

// The facility's calls, by their "plugin:" names.
[[nodiscard]] std::span<const declared::Command> facility_commands();

} // namespace keldmark_lib::commands::updater
