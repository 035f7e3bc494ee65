#pragma once

// The seven kinds of sound cue of the notices, and the character's choice of
// stored sound files for them ("customCues" of the notifications section).
// Log lines go to the target "ruzad_ived::plugins::notifications".
//
// Thread: any; pure but for log lines.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ruzad_ived/plugins/sound_file.hpp"

namespace ruzad_ived::plugins::notifications
{

inline constexpr std::string_view LOG_TARGET = "ruzad_ived::plugins::notifications";

// In this order; the order indexes the cue slots.
enum class SoundCue : std::uint8_t
{
    Private,
    Error,
    Captcha,
    Boss,
    Dig,
    PlantReady,
    Trash,
};

inline constexpr std::size_t SOUND_CUE_COUNT = 7;

// The names, as the settings and the commands write them, in cue order.
inline constexpr std::array<std::string_view, SOUND_CUE_COUNT> SOUND_CUE_NAMES =
    {"private", "error", "captcha", "boss", "dig", "plantReady", "trash"};

// One stored sound file per cue kind; an empty slot plays the built-in sound.
struct CustomCues
{
    std::array<std::optional<sound_file::CueFile>, SOUND_CUE_COUNT> slots{};

    [[nodiscard]] const std::optional<sound_file::CueFile>& operator[](SoundCue cue) const
    {
        return slots[static_cast<std::size_t>(cue)];
    }

    bool operator==(const CustomCues&) const = default;
};

// Reads "customCues" leniently, kind by kind: an object keyed by cue name,
// each entry {"file", "name"} or [file, name]. What cannot be used is logged
// and plays the built-in sound; it never fails.
[[nodiscard]] CustomCues parse_custom_cues(const nlohmann::json& value);

} // namespace ruzad_ived::plugins::notifications
