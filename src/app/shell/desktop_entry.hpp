#pragma once

// The desktop's way back to a character: a hidden desktop entry per character
// whose window class is the character's app id, so that a launcher pinned
// from that character's windows starts the program with "--character" and
// the name.
//
// Thread: any; `write_character_entry` blocks its caller for the file work.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace keldmark_lib::shell::desktop_entry
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::taskbar";

// One argument of an Exec line, always quoted: `"`, `` ` ``, `$` and `\` get
// a backslash, `%` is doubled, and the whole is then escaped as a string
// value (backslashes doubled again, line breaks and tabs as \n, \r, \t).
[[nodiscard]] std::string exec_argument(std::string_view argument);

// The entry's text for the character `name` of the program `executable`,
// grouped under `app_id`.
[[nodiscard]] std::string character_entry(
    const std::filesystem::path& executable,
    std::string_view name,
    std::string_view app_id);

// Writes "<app_id>.desktop" into `folder` (creating it) unless it already
// holds this text.
[[nodiscard]] std::expected<void, std::string> write_character_entry(
    const std::filesystem::path& folder,
    const std::filesystem::path& executable,
    std::string_view name,
    std::string_view app_id);

} // namespace keldmark_lib::shell::desktop_entry
