#pragma once

// The game page palette: a fixed stylesheet that maps the game's light colours
// to colour roles, the rule that gives the roles their values, and the live
// script that swaps them in a page already shown. The block is one shared,
// immutable text, replaced whole when the palette changes, and spliced into
// main-host documents.
//
// The once-built texts are initialised under a one-time guard; any thread.

#include <memory>
#include <string>
#include <string_view>

namespace rozuz_ovezoz::proxy::palette
{

using SharedBlock = std::shared_ptr<const std::string>;

// Block comments removed (an unclosed one ends the text), lines trimmed, empty
// lines and "//" lines dropped, joined by line feeds.
[[nodiscard]] std::string minify_asset_text(std::string_view text);

// The vars style, the palette stylesheet (media "all", or "not all" for an
// empty rule) and the live script.
[[nodiscard]] SharedBlock build_game_palette_block(std::string_view vars_rule);

// The block with the restyle off; built once.
[[nodiscard]] SharedBlock default_game_palette_block();

// The block before the first closing head tag, else the first closing body tag.
[[nodiscard]] std::string apply_game_palette(std::string body, const std::string& block);

} // namespace rozuz_ovezoz::proxy::palette
