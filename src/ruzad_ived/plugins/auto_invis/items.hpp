#pragma once

// The items auto-invisibility can use, and how long one use keeps the
// character hidden. Each row names a consumables-catalog id; the catalog
// gives its display name.
//
// Thread: any; the table is constant.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace ruzad_ived::plugins::auto_invis::items
{

struct InvisCatalogRow
{
    std::string_view id;
    std::uint64_t duration_ms;
};

inline constexpr InvisCatalogRow FOG_SCROLL{"svitok_iskazhayuschego_tumana", 3600000};
inline constexpr InvisCatalogRow INVIS_POTION{"zelye_nevidimosti", 10800000};

// The default list order too.
inline constexpr std::array<InvisCatalogRow, 2> INVIS_ITEMS{FOG_SCROLL, INVIS_POTION};

inline constexpr std::string_view UNRESOLVED_INVIS_ITEM =
    "an invisibility item id must resolve in the consumables catalog";

// The row of `id`, or null when it is no invisibility item.
[[nodiscard]] const InvisCatalogRow* find_invis_item(std::string_view id);

// The consumables catalog's display name of an invisibility item; the
// error is UNRESOLVED_INVIS_ITEM for an id that is no row of this table or
// has no catalog row.
[[nodiscard]] std::expected<std::string_view, std::string> invis_item_name(std::string_view id);

} // namespace ruzad_ived::plugins::auto_invis::items
