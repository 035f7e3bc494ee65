#pragma once

// The name of a stored custom sound: the SHA-256 digest of its bytes as 64
// lower-case hexadecimal digits, a ".", and its format's extension. Two stores
// of the same bytes in the same format name the same file.
//
// Thread: any; pure.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruzad_ived::rules::sound_file
{

// In this order; the extension is the name.
enum class SoundFormat : std::uint8_t
{
    Mp3,
    Wav,
    Ogg,
    Flac,
};

[[nodiscard]] std::string_view extension(SoundFormat format); // "mp3", "wav", "ogg", "flac"

struct CueFile
{
    SoundFormat format = SoundFormat::Mp3;
    std::array<std::uint8_t, 32> digest{};

    bool operator==(const CueFile&) const = default;
};

// The file named by `name`: exactly 64 digits or lower-case "a"-"f", a ".",
// and an extension in lower case with nothing after it; none for anything else.
[[nodiscard]] std::optional<CueFile> split_at_dot(std::string_view name);

// The file's name, which split_at_dot reads back.
[[nodiscard]] std::string hex_encode_32(const CueFile& file);

} // namespace ruzad_ived::rules::sound_file
