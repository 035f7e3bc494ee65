#pragma once

// The player's own cue sounds: stored once for all characters in the data
// folder's "custom-sounds", each named "<64 hex>.<ext>" after the SHA-256 of
// its bytes, beside the lock file "sounds.lock" that every change of the
// folder holds, in this copy or another. A character's settings only name the
// files; once per engine start the sweep deletes those no character names.
//
// Thread: any task; blocks on file work and on the lock file.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ruzad_ived/rules/sound_file.hpp"

namespace rozuz_ovezoz::events::custom_sounds
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::custom_sounds";
inline constexpr std::string_view FOLDER = "custom-sounds";
inline constexpr std::string_view LOCK_FILE = "sounds.lock";
// A file younger than this is never swept: a fresh import may not be saved in
// any settings yet.
inline constexpr std::chrono::hours SWEEP_MIN_AGE{24};
// The most of one character's settings file the sweep reads.
inline constexpr std::size_t SETTINGS_READ_LIMIT = std::size_t{16} << 20;

using ruzad_ived::rules::sound_file::CueFile;
using ruzad_ived::rules::sound_file::SoundFormat;

// data / "custom-sounds" / "<64 hex>.<ext>", whether or not the file exists.
[[nodiscard]] std::filesystem::path custom_cue_path(const std::filesystem::path& data, const CueFile& file);

// Stores the bytes under their digest (an existing file only gets a fresh
// last-write time) and answers the file. Error: "не удалось сохранить звук: "
// and the failed step.
[[nodiscard]] std::expected<CueFile, std::string> store_custom_cue(
    const std::filesystem::path& data,
    std::string_view bytes,
    SoundFormat format);

// The file names ("<64 hex>.<ext>") that one character's settings text names
// as custom cues; none when the text is no settings document (not JSON, not
// an object, nested past the depth limit).
[[nodiscard]] std::optional<std::set<std::string>> cues_named_in(std::string_view settings_text);

// Deletes the regular files of "custom-sounds" older than a day that no
// settings file under `players` names; any doubt about which files are in use
// deletes nothing. Reports only in the log.
void sweep_custom_sounds(const std::filesystem::path& data, const std::filesystem::path& players);

} // namespace rozuz_ovezoz::events::custom_sounds
