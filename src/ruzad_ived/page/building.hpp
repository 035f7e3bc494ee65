#pragma once

// Building pages: the "objActions" links of a building object, the
// building globals of a page that has them, and the islands of a planar
// gate's "telep" global with their windows and select codes. The object's
// bid board page (`parse_obj_info`) is the sieges' own reader, in
// plugins/auto_siege/page/building_object.hpp. Part of the page module; all pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/lookups.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page::building
{

struct PlanarGate
{
    // telep[i][3] when it is a string.
    std::string name;
    // telep[i][2] when it is a whole number that fits; 0 otherwise. The
    // seconds the island's window stays open.
    std::uint32_t value = 0;
    // telep[i][0], 0 to 255.
    std::uint8_t island_id = 0;
    // telep[i][4] when it is a non-empty string: the one-time code that
    // selects the island; none while the gate offers no choice.
    std::optional<std::string> code{};

    friend bool operator==(const PlanarGate&, const PlanarGate&) = default;
};

// The string members of the object global "objActions"; members of other
// kinds are left out. A page without the object (or with another kind of
// value) lacks the marker.
[[nodiscard]] std::expected<ActionMap, text::PageParseError> read_obj_actions(std::string_view page);

// What a page must hold for `read_build_var` to read it.
inline constexpr std::string_view BUILD_VAR_MARK = "var build";

// The building globals, read only from page bytes that hold "var build".
[[nodiscard]] std::optional<button::BuildingInfo> read_build_var(std::string_view bytes);

// The same for bytes the caller has searched already: `holds_mark` is
// whether they hold BUILD_VAR_MARK.
[[nodiscard]] std::optional<button::BuildingInfo> read_build_var(std::string_view bytes, bool holds_mark);

// Fails on the first entry that is no array or has no island id.
[[nodiscard]] std::expected<std::vector<PlanarGate>, text::PageParseError> read_planar_menu(std::string_view bytes);

} // namespace ruzad_ived::page::building
