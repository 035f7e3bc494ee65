#pragma once

// Which character this copy plays, as the command line asks for it, and how
// its window says so: the title, and a window class per character so that
// each character's windows group apart on the desktop.
//
// Thread: any; everything here is pure except `launch_identity`, which is
// resolved once and then kept for the process.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace keldmark_lib::shell::identity
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::shell::identity";
inline constexpr std::string_view LAUNCH_TARGET = "keldmark_lib::launch";
inline constexpr std::string_view PRODUCT_NAME = "Keldmark";
inline constexpr std::string_view CHARACTER_ARGUMENT = "--character";

struct RosterEntry
{
    std::string id;
    std::string nick;
};

struct Found
{
    std::string id;
    std::string nick;
    bool operator==(const Found&) const = default;
};

struct Unknown
{
    std::string nick;
    bool operator==(const Unknown&) const = default;
};

using LaunchIdentity = std::variant<Found, Unknown>;

// `Found { id: "…", nick: "…" }` or `Unknown { nick: "…" }`.
[[nodiscard]] std::string debug_text(const LaunchIdentity& identity);

// The value of the last "--character NAME" or "--character=NAME" after the
// program path, as given; a value of blanks only clears an earlier one.
[[nodiscard]] std::optional<std::string> character_argument(std::span<const std::string> arguments);

// The first roster entry whose nick, trimmed and lower-cased, equals the
// value trimmed and lower-cased; `Unknown` with the value unchanged otherwise.
[[nodiscard]] LaunchIdentity resolve_launch_identity(std::string_view value, std::span<const RosterEntry> roster);

// The nick a window groups under: a `Found` identity's; none for `Unknown`.
[[nodiscard]] std::optional<std::string> grouping_nick(const std::optional<LaunchIdentity>& identity);

// `identifier` + ".c" + the first 8 bytes of SHA-256 of the trimmed,
// lower-cased name, in lower-case hex.
[[nodiscard]] std::string character_app_id(std::string_view identifier, std::string_view name);

// "<name> — Keldmark", or "Keldmark" without a name.
[[nodiscard]] std::string window_title(const std::optional<std::string>& name);

// The window class for the character a window groups under (its app id), or
// the program's own without one.
[[nodiscard]] std::string window_class(std::string_view identifier, const std::optional<std::string>& nick);

// Unicode white space trimmed at both ends.
[[nodiscard]] std::string trim(std::string_view text);

} // namespace keldmark_lib::shell::identity
