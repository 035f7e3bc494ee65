#pragma once

// The script the game answers a chat poll or a sent line with: one
// add_msg('…') per new message, set_lmid(N) with the newest message id, and
// now and then a statement that reloads the main game frame or points it
// elsewhere. Markers are matched byte for byte; nothing here fails. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ruzad_ived::plugins::chat::script
{

// The domain the game's own servers are reached under; absolute addresses of
// a directive are followed only on it and its subdomains.
inline constexpr std::string_view GAME_MAIN_DOMAIN = "game.example";

// The single-quoted arguments of the add_msg calls, in text order, escapes
// taken literally; an unclosed one runs to the end of the text.
[[nodiscard]] std::vector<std::string> message_fragments(std::string_view text);

// The digits right after the last "set_lmid(" when they fit 32 bits.
[[nodiscard]] std::optional<std::uint32_t> message_id(std::string_view text);

struct DirectiveNone
{
    bool operator==(const DirectiveNone&) const = default;
};

struct DirectiveReload
{
    bool operator==(const DirectiveReload&) const = default;
};

struct DirectiveNavigate
{
    std::string address; // a game path with its leading "/" (or relative)
    bool operator==(const DirectiveNavigate&) const = default;
};

using ChatDirective = std::variant<DirectiveNone, DirectiveReload, DirectiveNavigate>;

// What the script tells the main frame ("main_top" or "main"). An address
// that is not a plain game path on `domain` (a never-followed scheme, a
// foreign host, "//", a ':' before the first '/', '?' or '#', a '\') is a
// reload; so are the main page itself and an empty address.
[[nodiscard]] ChatDirective read_directive(std::string_view text, std::string_view domain = GAME_MAIN_DOMAIN);

} // namespace ruzad_ived::plugins::chat::script
