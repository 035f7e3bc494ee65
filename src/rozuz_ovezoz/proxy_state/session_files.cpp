#include "rozuz_ovezoz/proxy_state/session_files.hpp"

#include <algorithm>

namespace rozuz_ovezoz::proxy_state::session_files
{

bool is_valid_character_id(std::string_view id)
{
    return !id.empty() && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::optional<std::filesystem::path> character_file(
    const std::filesystem::path& sessions_root,
    std::string_view id,
    std::string_view file_name)
{
    if (!is_valid_character_id(id))
    {
        return std::nullopt;
    }
    return sessions_root / std::filesystem::path(std::string(id)) / std::filesystem::path(std::string(file_name));
}

} // namespace rozuz_ovezoz::proxy_state::session_files
