#pragma once

// Page add-ons after the rewrite: portal engravings named by their map tile,
// the hotkey forwarder, and the style that hides the large location banners.
// Each takes the body and what it needs, and returns the same buffer when it
// has nothing to add. Pure, apart from the settings readers; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/literal_set.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"

namespace rozuz_ovezoz::proxy::addons
{

// The display label (UTF-8) of the tile at map coordinates, if there is one.
using TileLabels = std::function<std::optional<std::string>(std::uint16_t x, std::uint16_t y)>;

// The label text, and a blank and the title when the title is not empty.
[[nodiscard]] std::string engraving_label(const ruzad_ived::plugins::movement::map::graph::Tile& tile);

// "Гравировка: X, Y" gets " [label]" after Y, once.
[[nodiscard]] std::string annotate_engravings(std::string body, const TileLabels& labels);

// The word "Гравировка" in windows-1251, for the one search of a reply for
// what its readers look for. None of its bytes is ASCII, so a reply without
// it has no engraving after a rewrite that writes only ASCII text into it.
[[nodiscard]] const common::LiteralSet& engraving_mark_set();

// Before the last closing body tag: the bound chords and the forwarder script.
[[nodiscard]] std::string inject_hotkey_forwarder(std::string body, const std::vector<std::string>& keys);

// The chords of the active character's "hotkeys" bindings, in order.
[[nodiscard]] std::vector<std::string> bound_hotkeys(settings::PlayerSettings& player);

// The banner style before the first closing head (else body) tag, when `hide`.
[[nodiscard]] std::string inject_banner_hiding(std::string body, bool hide);

// Only the JSON value true of market "hideBanner" hides the banners.
[[nodiscard]] bool banner_hidden(settings::PlayerSettings& player);

} // namespace rozuz_ovezoz::proxy::addons
