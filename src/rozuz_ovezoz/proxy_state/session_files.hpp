#pragma once

// Where a character's session files live: one folder per character id under
// the sessions root. Every id is checked here before it becomes a path.

#include <filesystem>
#include <optional>
#include <string_view>

namespace rozuz_ovezoz::proxy_state::session_files
{

inline constexpr std::string_view COOKIES_FILE = "cookies.json";

// Non-empty, ASCII letters, digits, "-" and "_" only.
[[nodiscard]] bool is_valid_character_id(std::string_view id);

// `sessions_root`/`id`/`file_name`, or none for an invalid id.
[[nodiscard]] std::optional<std::filesystem::path> character_file(
    const std::filesystem::path& sessions_root,
    std::string_view id,
    std::string_view file_name);

} // namespace rozuz_ovezoz::proxy_state::session_files
