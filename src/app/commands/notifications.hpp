#pragma once

// The notification tab's tries: a sample notice raised as a real one
// (`send_notification`) or tried directly for its cue and popup
// (`test_notification`), and one cue played at once (`test_sound`).
//
// Thread: the main thread; nothing here waits for a sound or a popup.

#include <expected>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"
#include "ruzad_ived/plugins/notifications.hpp"

namespace keldmark_lib::commands::notifications
{

// A cue as an argument: its name, or a one-member object {name: null}. The
// error is the reason alone.
[[nodiscard]] std::expected<ruzad_ived::plugins::notifications::SoundCue, std::string> read_cue(
    const nlohmann::json& value);

using NotificationCommand = command::CommandEntry<managed::ManagedState>;

// send_notification, test_notification, test_sound.
[[nodiscard]] std::span<const NotificationCommand> notification_commands();

} // namespace keldmark_lib::commands::notifications
