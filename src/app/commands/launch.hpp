#pragma once

// The launch target, the character the command line names, and the commands
// around it: the target as the front end reads it, bringing forward the copy
// that already plays it, another copy beside this one and the log folder.
// Also the launch check: whether another copy serves the target, so this one
// must end. On this desktop a copy that shows the character's window answers
// on its hand-off socket; a copy that holds the character's session lock
// without answering sits in the tray, and the player is told so.
//
// Thread: the commands on their own command tasks; the check on the main
// thread (the start-up, or the job `focus_running_character` hands over).

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"
#include "app/shell/identity.hpp"

namespace keldmark_lib::commands::launch
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::launch";
inline constexpr std::string_view BOX_TITLE = "Keldmark";

// null, {"kind": "unknown", "nick"} or {"kind": "found", "id", "nick"}.
[[nodiscard]] nlohmann::ordered_json launch_target_json(const std::optional<shell::identity::LaunchIdentity>& target);

// "<nick> уже запущен в другом окне Keldmark.", a blank line and where to find it.
[[nodiscard]] std::string running_in_tray_text(std::string_view nick);

struct CheckPorts
{
    // True when the copy with the character's window took "show" and raised it.
    std::function<bool()> focus_other_window;
    // True when another copy holds the character's session lock.
    std::function<bool()> session_held_elsewhere;
    // Returns once the player closed the box.
    std::function<void(std::string_view title, std::string_view text)> message_box;
};

// True when this copy must end: another copy serves the target. Only a found
// target is looked for; the others answer false at once.
[[nodiscard]] bool launch_check(const std::optional<shell::identity::LaunchIdentity>& target, const CheckPorts& ports);

[[nodiscard]] std::span<const declared::Command> launch_commands();

} // namespace keldmark_lib::commands::launch
