#pragma once

// The game palette: eleven checked "#rrggbb" colours become one CSS rule of
// custom properties, built into the palette block that `proxy_state.game_palette`
// gives every page from then on (no palette: the block with the restyle off).
// A palette with any fault changes nothing.
//
// Thread: the main thread.

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::palette
{

inline constexpr std::array<std::string_view, 11> MEMBERS =
    {"page", "card", "parchment", "header", "line", "link", "fg", "muted", "danger", "success", "grey"};

// The colours in member order.
using GamePalette = std::array<std::string, MEMBERS.size()>;

// Exactly "#" and six of "0"–"9", "a"–"f".
[[nodiscard]] bool is_colour(std::string_view text);

// An object of the eleven members or an array of eleven colours; none for
// absent or null. The error is the reason alone, without the argument wrapper.
[[nodiscard]] std::expected<std::optional<GamePalette>, std::string> read_palette(const nlohmann::json* value);

// ":root{--kdg-page:#…;…;--kdg-grey:#…;}", or "" for none.
[[nodiscard]] std::string palette_rule(const std::optional<GamePalette>& palette);

// set_game_palette.
[[nodiscard]] std::span<const declared::Command> palette_commands();

} // namespace keldmark_lib::commands::palette
