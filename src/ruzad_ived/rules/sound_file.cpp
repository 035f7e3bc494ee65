/*
 * Converts between a CueFile and its file name in both directions. split_at_dot checks the
 * extension and the length of the stem before it decodes digit pairs, and hex_encode_32 prints the
 * same layout, so a name that was accepted is rebuilt character for character.
 */
#include "ruzad_ived/rules/sound_file.hpp"

namespace ruzad_ived::rules::sound_file
{

namespace
{

constexpr std::string_view HEX = "0123456789abcdef";

constexpr std::array<SoundFormat, 4> FORMATS =
    {SoundFormat::Mp3, SoundFormat::Wav, SoundFormat::Ogg, SoundFormat::Flac};

// Upper-case digits are refused, which leaves each digest a single valid spelling.
std::optional<std::uint8_t> hex_digit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f')
    {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    return std::nullopt;
}

} // namespace

std::string_view extension(SoundFormat format)
{
    switch (format)
    {
        case SoundFormat::Mp3:
            return "mp3";
        case SoundFormat::Wav:
            return "wav";
        case SoundFormat::Ogg:
            return "ogg";
        case SoundFormat::Flac:
            return "flac";
    }
    // Reached only by a value outside the enumerators.
    return "mp3";
}

std::optional<CueFile> split_at_dot(std::string_view name)
{
    // The split is at the first dot, so "x.mp3.wav" leaves "mp3.wav" as the rest, which equals no
    // extension.
    const auto dot = name.find('.');
    if (dot == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view stem = name.substr(0, dot);
    const std::string_view rest = name.substr(dot + 1);
    CueFile file;
    bool known = false;
    for (const SoundFormat format : FORMATS)
    {
        if (rest == extension(format))
        {
            file.format = format;
            known = true;
        }
    }
    // The exact length, 64 for a 32-byte digest, keeps the indexing below within the stem.
    if (!known || stem.size() != file.digest.size() * 2)
    {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < file.digest.size(); ++i)
    {
        auto high = hex_digit(stem[2 * i]);
        auto low = hex_digit(stem[2 * i + 1]);
        if (!high || !low)
        {
            return std::nullopt;
        }
        // The first digit is the high half: "3f" gives 3 * 16 + 15 = 63.
        file.digest[i] = static_cast<std::uint8_t>((*high << 4) | *low);
    }
    return file;
}

std::string hex_encode_32(const CueFile& file)
{
    std::string out;
    // Five more characters hold the dot and the longest extension, "flac": 69 at most.
    out.reserve(file.digest.size() * 2 + 5);
    for (const std::uint8_t byte : file.digest)
    {
        out.push_back(HEX[byte >> 4]);
        out.push_back(HEX[byte & 0x0F]);
    }
    out.push_back('.');
    out += extension(file.format);
    return out;
}

} // namespace ruzad_ived::rules::sound_file
