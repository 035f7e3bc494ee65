#include "rozuz_ovezoz/records/character_key.hpp"

#include <algorithm>

namespace rozuz_ovezoz::records::character_key
{

std::optional<CharacterKey> character_key(std::string_view raw)
{
    // Byte tests, not <cctype>: the locale must not widen the set.
    auto safe = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    if (raw.empty() || raw.size() > MAX_KEY_BYTES || !std::ranges::all_of(raw, safe))
    {
        return std::nullopt;
    }
    return CharacterKey(std::string(raw));
}

} // namespace rozuz_ovezoz::records::character_key
