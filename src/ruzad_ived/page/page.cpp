#include "ruzad_ived/page/page.hpp"

#include <array>

#include <fmt/format.h>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page
{

namespace
{

using Variant = PageKind::Variant;

constexpr std::array<std::string_view, PAGE_KIND_COUNT> VARIANT_NAMES = {
    "Login",    "Battle",      "Inventory", "Map",        "Airship",
    "Mine",     "Info",        "Treasury",  "Clan",       "Addon",
    "Craft",    "DwarfShop",   "Market",    "Shop",       "ResourceExchange",
    "Auction",  "DealerHouse", "Castle",    "PostOffice", "Arena",
    "City",     "CityDef",     "Pier",      "Fort",       "SouvenirShop",
    "CityHall", "Labyrinth",   "Chat",      "Unknown",
};

bool contains(std::string_view text, std::string_view what) noexcept
{
    return text.find(what) != std::string_view::npos;
}

// Some "var <name>" directly followed by "=" or " =".
bool has_assignment(std::string_view body, std::string_view needle) noexcept
{
    for (auto at = body.find(needle); at != std::string_view::npos; at = body.find(needle, at + 1))
    {
        const std::string_view rest = body.substr(at + needle.size());
        if (rest.starts_with('=') || rest.starts_with(" ="))
        {
            return true;
        }
    }
    return false;
}

// name='logname' or name="logname", the same quote on both sides.
bool has_login_input(std::string_view body) noexcept
{
    constexpr std::string_view NAME = "logname";
    constexpr std::string_view PREFIX = "name=";
    for (auto at = body.find(NAME); at != std::string_view::npos; at = body.find(NAME, at + 1))
    {
        if (at < PREFIX.size() + 1 || at + NAME.size() >= body.size())
        {
            continue;
        }
        const char quote = body[at - 1];
        if ((quote == '\'' || quote == '"') && body.substr(at - 1 - PREFIX.size(), PREFIX.size()) == PREFIX &&
            body[at + NAME.size()] == quote)
        {
            return true;
        }
    }
    return false;
}

// An optional '+', then one or more digits, at most 255.
std::optional<std::uint8_t> small_number(std::string_view text) noexcept
{
    if (text.starts_with('+'))
    {
        text.remove_prefix(1);
    }
    const auto n = text::parse_decimal(text, UINT8_MAX);
    return n ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*n)) : std::nullopt;
}

std::optional<InventoryCategory> url_category(std::string_view url)
{
    std::optional<InventoryCategory> candidate;
    bool stopped = false;
    text::for_each_query_pair(url, [&](std::string_view key, std::string_view value) {
        if (key == "im")
        {
            candidate.reset();
            if (const auto n = small_number(value))
            {
                candidate = InventoryCategory::im(*n);
            }
        }
        else if (key == "wca")
        {
            if (const auto n = small_number(value))
            {
                candidate = InventoryCategory::wca(*n);
                stopped = true;
            }
        }
        return !stopped;
    });
    return candidate;
}

bool category_fits(InventoryKind kind, const InventoryCategory& category) noexcept
{
    switch (kind)
    {
        case InventoryKind::Wearables:
            return category.kind == InventoryCategory::Kind::Wca || category.number == 0;
        case InventoryKind::Special:
            return category.kind == InventoryCategory::Kind::Im && category.number >= 1;
        case InventoryKind::Unknown:
            return false;
    }
    return false;
}

InventoryView inventory_view(std::string_view url, std::string_view body)
{
    InventoryView view;
    if (contains(body, "?im=0"))
    {
        view.kind = contains(body, "?wfo=1") ? InventoryKind::Wearables : InventoryKind::Special;
    }
    if (const auto candidate = url_category(url); candidate && category_fits(view.kind, *candidate))
    {
        view.category = candidate;
    }
    return view;
}

// The treasury tab of the clan page is addid=3.
bool is_treasury_url(std::string_view url)
{
    const auto query = text::parse_query(url);
    const auto addid = query.find("addid");
    return addid != query.end() && addid->second == "3";
}

// Body markers from "view_market()" onwards that need no more than a search.
struct BodyMarker
{
    std::string_view text;
    Variant variant;
};

constexpr std::array<BodyMarker, 9> VIEW_MARKERS = {{
    {"view_market()", Variant::Market},
    {"view_shop()", Variant::Shop},
    {"view_remake()", Variant::ResourceExchange},
    {"view_auction()", Variant::Auction},
    {"view_castle()", Variant::Castle},
    {"view_arena()", Variant::Arena},
    {"view_citydef()", Variant::CityDef},
    {"dwarfshop", Variant::DwarfShop},
    {"gameplay/post/", Variant::PostOffice},
}};

constexpr std::array<BodyMarker, 8> LATE_MARKERS = {{
    {"cities/", Variant::City},
    {"d_swi=", Variant::DealerHouse},
    {"useaction=addon-action", Variant::Addon},
    {"view_moor()", Variant::Pier},
    {"view_outpost()", Variant::Fort},
    {"view_hpr()", Variant::SouvenirShop},
    {"view_city_hall()", Variant::CityHall},
    {"view_labyrinth()", Variant::Labyrinth},
}};

} // namespace

std::string_view variant_name(PageKind::Variant variant)
{
    return VARIANT_NAMES.at(static_cast<std::size_t>(variant));
}

std::string_view inventory_kind_name(InventoryKind kind)
{
    switch (kind)
    {
        case InventoryKind::Wearables:
            return "Wearables";
        case InventoryKind::Special:
            return "Special";
        case InventoryKind::Unknown:
            return "Unknown";
    }
    return "Unknown";
}

std::string to_text(const PageKind& kind)
{
    if (kind.variant != Variant::Inventory)
    {
        return std::string(variant_name(kind.variant));
    }
    std::string category = "None";
    if (kind.view.category)
    {
        category = fmt::format(
            "Some({}({}))",
            kind.view.category->kind == InventoryCategory::Kind::Im ? "Im" : "Wca",
            kind.view.category->number);
    }
    return fmt::format("Inventory({}, {})", inventory_kind_name(kind.view.kind), category);
}

PageKind classify_page(std::string_view url, std::string_view body, const ClassifyOptions& options)
{
    if (contains(url, "chmain.php") || contains(url, "ch_buttons.php") || contains(url, "ch_list.php"))
    {
        return Variant::Chat;
    }
    if (contains(body, "Please Wait"))
    {
        return Variant::Unknown;
    }
    if (has_login_input(body) || (contains(body, "error.css") && contains(body, "clear.php")))
    {
        return Variant::Login;
    }
    if (contains(url, "useaction=clan-action"))
    {
        return is_treasury_url(url) ? Variant::Treasury : Variant::Clan;
    }
    if (contains(url, "useaction=addon-action"))
    {
        return Variant::Addon;
    }
    if (contains(body, "var fight_ty"))
    {
        return Variant::Battle;
    }
    if (contains(body, "var transport_type"))
    {
        return Variant::Airship;
    }
    if (has_assignment(body, "var map"))
    {
        return Variant::Map;
    }
    if (has_assignment(body, "var mine"))
    {
        return Variant::Mine;
    }
    for (const auto& marker : VIEW_MARKERS)
    {
        if (contains(body, marker.text))
        {
            return marker.variant;
        }
    }
    if (contains(body, "gameplay/invent/"))
    {
        return PageKind::inventory(inventory_view(url, body));
    }
    if (contains(body, "id=\"FRES\"") || contains(body, "recid="))
    {
        return Variant::Craft;
    }
    if (!options.forum_host.empty() && contains(body, "?mselect=10") && contains(body, options.forum_host))
    {
        return Variant::Info;
    }
    for (const auto& marker : LATE_MARKERS)
    {
        if (contains(body, marker.text))
        {
            return marker.variant;
        }
    }
    return Variant::Unknown;
}

} // namespace ruzad_ived::page
