#pragma once

// The kind of a game page, decided from its URL and body before any reader
// looks at it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/literal_set.hpp"

namespace ruzad_ived::page
{

enum class InventoryKind : std::uint8_t
{
    Wearables,
    Special,
    Unknown,
};

// The inventory category a page URL names: its "im" or its "wca" parameter.
struct InventoryCategory
{
    enum class Kind : std::uint8_t
    {
        Im,
        Wca,
    };

    Kind kind = Kind::Im;
    std::uint8_t number = 0;

    [[nodiscard]] static InventoryCategory im(std::uint8_t n)
    {
        return {Kind::Im, n};
    }

    [[nodiscard]] static InventoryCategory wca(std::uint8_t n)
    {
        return {Kind::Wca, n};
    }

    friend bool operator==(const InventoryCategory&, const InventoryCategory&) = default;
};

struct InventoryView
{
    InventoryKind kind = InventoryKind::Unknown;
    std::optional<InventoryCategory> category;

    friend bool operator==(const InventoryView&, const InventoryView&) = default;
};

// A small value: the variant, and the inventory view when the variant is
// `Inventory` (ignored otherwise).
struct PageKind
{
    enum class Variant : std::uint8_t
    {
        Login,
        Battle,
        Inventory,
        Map,
        Airship,
        Mine,
        Info,
        Treasury,
        Clan,
        Addon,
        Craft,
        DwarfShop,
        Market,
        Shop,
        ResourceExchange,
        Auction,
        DealerHouse,
        Castle,
        PostOffice,
        Arena,
        City,
        CityDef,
        Pier,
        Fort,
        SouvenirShop,
        CityHall,
        Labyrinth,
        Chat,
        Unknown,
    };

    Variant variant = Variant::Unknown;
    InventoryView view;

    // Implicit on purpose: `PageKind k = PageKind::Variant::Map;` reads naturally.
    PageKind(Variant v = Variant::Unknown)
        : variant(v)
    {}

    [[nodiscard]] static PageKind inventory(InventoryView view)
    {
        PageKind kind(Variant::Inventory);
        kind.view = view;
        return kind;
    }

    friend bool operator==(const PageKind& a, const PageKind& b)
    {
        return a.variant == b.variant && (a.variant != Variant::Inventory || a.view == b.view);
    }
};

inline constexpr std::size_t PAGE_KIND_COUNT = 29;

// The variant's name ("Map", "CityDef").
[[nodiscard]] std::string_view variant_name(PageKind::Variant variant);

[[nodiscard]] std::string_view inventory_kind_name(InventoryKind kind);

// The text form of log lines: the variant name; an inventory page adds its
// view, "Inventory(Wearables, Some(Im(0)))" or "Inventory(Unknown, None)".
[[nodiscard]] std::string to_text(const PageKind& kind);

// The forum host that marks an info page; the game's own links name it.
inline constexpr std::string_view DEFAULT_FORUM_HOST = "forum.vivovir.ru";

struct ClassifyOptions
{
    std::string_view forum_host = DEFAULT_FORUM_HOST;
};

// The kind of a page from its URL (or path with query; may be empty) and its
// body, decoded or raw windows-1251 alike: every marker is ASCII. The first
// marker that holds wins; no marker is `Unknown`. Never fails.
[[nodiscard]] PageKind classify_page(std::string_view url, std::string_view body, const ClassifyOptions& options = {});

// The body texts the classifier looks for, for a caller that finds them in a
// body together with texts of its own.
[[nodiscard]] const common::LiteralSet& body_mark_set();

// `classify_page` for a body whose texts were found already: `marks` is what
// `body_mark_set().find_first(body)` gives (marks of another length are not
// read; the body is searched again).
[[nodiscard]] PageKind classify_marked_page(
    std::string_view url,
    std::string_view body,
    std::span<const std::size_t> marks,
    const ClassifyOptions& options = {});

} // namespace ruzad_ived::page
