#pragma once

// The one check that a character's key may name a file or folder. The key is the
// value of the game's character cookie, text from outside: a per-character path
// is built only from a `CharacterKey`, and the only way to get one is
// `character_key`, so no unchecked text reaches a path.
//
// Thread: any; pure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace rozuz_ovezoz::records::character_key
{

// Game character ids are a few digits; a longer key is refused before it can
// make a file name too long for the file system (whose error names the path).
inline constexpr std::size_t MAX_KEY_BYTES = 64;

// A key made of ASCII letters and digits only, never empty. That also keeps
// out separators, "..", and the "_template" folder of the settings store.
class CharacterKey
{
public:
    [[nodiscard]] const std::string& text() const
    {
        return text_;
    }

    bool operator==(const CharacterKey&) const = default;

private:
    friend std::optional<CharacterKey> character_key(std::string_view raw);

    explicit CharacterKey(std::string text)
        : text_(std::move(text))
    {}

    std::string text_;
};

// The key when `raw` is non-empty, at most MAX_KEY_BYTES long and every byte
// is 0-9, A-Z or a-z; none otherwise (no trimming, no case folding).
[[nodiscard]] std::optional<CharacterKey> character_key(std::string_view raw);

} // namespace rozuz_ovezoz::records::character_key
