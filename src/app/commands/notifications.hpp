#pragma once

// The notification tab's tries: a sample notice raised as a real one
// (`send_notification`) or tried directly for its cue and popup
// (`test_notification`), and one cue played at once (`test_sound`).
//
// Thread: the main thread; nothing here waits for a sound or a popup.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/command.hpp"
#include "app/commands/declared.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace keldmark_lib::commands::notifications
{

// A cue as an argument: its name, or a one-member object {name: null}. The
// error is the reason alone.
[[nodiscard]] std::expected<ruzad_ived::plugins::notifications::SoundCue, std::string> read_cue(
    const nlohmann::json& value);

// The most bytes a custom cue file may have.
inline constexpr std::uint64_t CUSTOM_CUE_LIMIT = 52428800;

// The import of a picked sound file into the custom sounds store of `data`:
// its extension (MP3, WAV, OGG, FLAC, any case) names the format, its content
// must decode as sound. Answers {"file", "name"}; the errors are the player's
// texts. The caller answers only for a path the native file chooser gave.
[[nodiscard]] command::Answer import_custom_cue_file(
    const std::filesystem::path& data,
    const std::filesystem::path& path);

// send_notification, test_notification, test_sound.
[[nodiscard]] std::span<const declared::Command> notification_commands();

} // namespace keldmark_lib::commands::notifications
