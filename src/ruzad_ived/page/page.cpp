/*
 * Decides what kind of game page a URL and body belong to, and gives the kinds their log names.
 * Chat pages are known from the URL alone; for the others one pass over the body finds the first
 * position of each marker text, and a fixed chain of tests over those positions and the URL picks
 * the kind, the earliest test that holds winning. The marker tables, the Mark values and the
 * searched set share one index order, so they must change together. An inventory page also gets a
 * view, built from links in the body and parameters in the URL.
 */
#include "ruzad_ived/page/page.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/literal_set.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page
{

namespace
{

using Variant = PageKind::Variant;

// Indexed by the Variant value, so the names must stand in the order of the enum. The array's size
// does not reveal two swapped names, and a name left out would leave an empty text at the end.
constexpr std::array<std::string_view, PAGE_KIND_COUNT> VARIANT_NAMES = {
    "Login",    "Battle",      "Inventory", "Map",        "Airship",
    "Mine",     "Info",        "Treasury",  "Clan",       "Addon",
    "Craft",    "DwarfShop",   "Market",    "Shop",       "ResourceExchange",
    "Auction",  "DealerHouse", "Castle",    "PostOffice", "Arena",
    "City",     "CityDef",     "Pier",      "Fort",       "SouvenirShop",
    "CityHall", "Labyrinth",   "Chat",      "Unknown",
};

// An empty `what` is found in every text, so callers with a configurable text must test for that
// first.
bool contains(std::string_view text, std::string_view what) noexcept
{
    return text.find(what) != std::string_view::npos;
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

// A later "im" replaces an earlier one, and an unreadable "im" clears it; the first readable "wca"
// beats them all and ends the walk, while an unreadable "wca" is passed over. So "im=0&wca=4&im=2"
// gives Wca 4, and "im=3&im=x" gives none.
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

// Wearables go with a "wca" of any number or with im=0, the special view with im=1 and up. An
// unknown view takes no category.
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

// The wearables link counts only beside the all-items link; without the latter the kind stays
// Unknown and the URL's category is dropped. A category that contradicts the links is dropped as
// well: both links with im=6 in the URL give Wearables without a category.
InventoryView inventory_view(std::string_view url, bool all_items_link, bool wearables_link)
{
    InventoryView view;
    if (all_items_link)
    {
        view.kind = wearables_link ? InventoryKind::Wearables : InventoryKind::Special;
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
    // The value is compared as text, so "03" is not the treasury tab.
    return addid != query.end() && addid->second == "3";
}

// Body markers from "view_market()" onwards that need no more than a search.
struct BodyMarker
{
    std::string_view text;
    Variant variant;
};

// Table order is priority: a body with both "view_shop()" and "view_castle()" is a Shop. These are
// tested before the inventory path, so a shop page that also holds that path stays a Shop.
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

// Tested last, after the inventory, craft and info tests, and again in table order: "cities/" wins
// over the markers below it.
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

// Every body text the classifier asks about, found in one pass. The view and
// late markers follow the named ones, in their tables' order.
enum class Mark : std::uint8_t
{
    PleaseWait,
    // name='logname' or name="logname", the same quote on both sides.
    LoginInputSingle,
    LoginInputDouble,
    ErrorStyle,
    ClearScript,
    FightType,
    TransportType,
    // "var map" or "var mine" directly followed by "=" or " =".
    MapSet,
    MapSetSpaced,
    MineSet,
    MineSetSpaced,
    InventoryPath,
    AllItemsLink,
    WearablesLink,
    RecipeResult,
    RecipeId,
    InfoSelect,
    // Not a mark but their number, which sizes MARK_TEXTS; it has to stay last.
    Count,
};

// One text for each Mark, in the same order. A text missing here would still compile and leave an
// empty one at the end.
constexpr std::array<std::string_view, static_cast<std::size_t>(Mark::Count)> MARK_TEXTS = {
    "Please Wait",
    "name='logname'",
    "name=\"logname\"",
    "error.css",
    "clear.php",
    "var fight_ty",
    "var transport_type",
    "var map=",
    "var map =",
    "var mine=",
    "var mine =",
    "gameplay/invent/",
    "?im=0",
    "?wfo=1",
    "id=\"FRES\"",
    "recid=",
    "?mselect=10",
};

// With 17 named marks, the view markers take indexes 17 to 25 and the late ones 26 to 33;
// "view_castle()", fifth in its table, is 21. Both starts follow from the table sizes, so a new
// table entry moves them by itself.
constexpr std::size_t VIEW_MARKS_FROM = MARK_TEXTS.size();
constexpr std::size_t LATE_MARKS_FROM = VIEW_MARKS_FROM + VIEW_MARKERS.size();

class BodyMarks
{
public:
    // `first` is what `body_mark_set().find_first` gives for the body.
    explicit BodyMarks(std::span<const std::size_t> first)
        : first_(first)
    {}

    [[nodiscard]] bool has(Mark mark) const
    {
        return has_at(static_cast<std::size_t>(mark));
    }

    [[nodiscard]] bool has_at(std::size_t index) const
    {
        // No bounds check: the span must cover the whole body_mark_set().
        return first_[index] != common::LiteralSet::NPOS;
    }

private:
    // Not owned; the positions must outlive this object.
    std::span<const std::size_t> first_;
};

bool is_chat_url(std::string_view url)
{
    return contains(url, "chmain.php") || contains(url, "ch_buttons.php") || contains(url, "ch_list.php");
}

// Everything after the chat pages, from the body's marks.
PageKind classify_with_marks(
    std::string_view url,
    std::string_view body,
    const BodyMarks& marks,
    const ClassifyOptions& options)
{
    // Comes before all other tests, so a waiting page is Unknown whatever else its body or URL
    // holds.
    if (marks.has(Mark::PleaseWait))
    {
        return Variant::Unknown;
    }
    // Either form of the login field is enough, but the error style sheet and the clearing script
    // count only together.
    if (marks.has(Mark::LoginInputSingle) || marks.has(Mark::LoginInputDouble) ||
        (marks.has(Mark::ErrorStyle) && marks.has(Mark::ClearScript)))
    {
        return Variant::Login;
    }
    // The URL decides clan and addon pages ahead of the body markers below, so a clan URL whose
    // body holds "var map=" is still Clan or Treasury.
    if (contains(url, "useaction=clan-action"))
    {
        return is_treasury_url(url) ? Variant::Treasury : Variant::Clan;
    }
    if (contains(url, "useaction=addon-action"))
    {
        return Variant::Addon;
    }
    if (marks.has(Mark::FightType))
    {
        return Variant::Battle;
    }
    if (marks.has(Mark::TransportType))
    {
        return Variant::Airship;
    }
    if (marks.has(Mark::MapSet) || marks.has(Mark::MapSetSpaced))
    {
        return Variant::Map;
    }
    if (marks.has(Mark::MineSet) || marks.has(Mark::MineSetSpaced))
    {
        return Variant::Mine;
    }
    for (std::size_t i = 0; i < VIEW_MARKERS.size(); ++i)
    {
        if (marks.has_at(VIEW_MARKS_FROM + i))
        {
            return VIEW_MARKERS[i].variant;
        }
    }
    if (marks.has(Mark::InventoryPath))
    {
        return PageKind::inventory(inventory_view(url, marks.has(Mark::AllItemsLink), marks.has(Mark::WearablesLink)));
    }
    if (marks.has(Mark::RecipeResult) || marks.has(Mark::RecipeId))
    {
        return Variant::Craft;
    }
    // The host is an option and so not among the fixed marker texts, which is why the body itself
    // is needed here. An empty host turns the info kind off, since it would otherwise be found in
    // every body. The mark is tested first to spare most bodies this second search.
    if (!options.forum_host.empty() && marks.has(Mark::InfoSelect) && contains(body, options.forum_host))
    {
        return Variant::Info;
    }
    for (std::size_t i = 0; i < LATE_MARKERS.size(); ++i)
    {
        if (marks.has_at(LATE_MARKS_FROM + i))
        {
            return LATE_MARKERS[i].variant;
        }
    }
    return Variant::Unknown;
}

} // namespace

const common::LiteralSet& body_mark_set()
{
    // Built on the first call and kept until the program ends, so the returned reference may be
    // held. The texts go in as named, view, then late markers, the order that VIEW_MARKS_FROM and
    // LATE_MARKS_FROM count on.
    static const common::LiteralSet set = [] {
        std::vector<std::string> texts(MARK_TEXTS.begin(), MARK_TEXTS.end());
        for (const auto& marker : VIEW_MARKERS)
        {
            texts.emplace_back(marker.text);
        }
        for (const auto& marker : LATE_MARKERS)
        {
            texts.emplace_back(marker.text);
        }
        return common::LiteralSet(std::move(texts));
    }();
    return set;
}

std::string_view variant_name(PageKind::Variant variant)
{
    // A value outside the table makes `at` throw std::out_of_range.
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

// The view is written for the inventory kind alone: wearables with Wca 4 give
// "Inventory(Wearables, Some(Wca(4)))", while a map page gives just "Map".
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
    if (is_chat_url(url))
    {
        return Variant::Chat;
    }
    // Kept in a local because BodyMarks only points into it while the tests run.
    const std::vector<std::size_t> first = body_mark_set().find_first(body);
    return classify_with_marks(url, body, BodyMarks(first), options);
}

// The marks must come from this same body, in the order of body_mark_set(); only their number is
// compared. For a chat URL they are not looked at, so they may be empty there.
PageKind classify_marked_page(
    std::string_view url,
    std::string_view body,
    std::span<const std::size_t> marks,
    const ClassifyOptions& options)
{
    if (is_chat_url(url))
    {
        return Variant::Chat;
    }
    // Positions found for another set of texts are never read.
    if (marks.size() != body_mark_set().size())
    {
        return classify_page(url, body, options);
    }
    return classify_with_marks(url, body, BodyMarks(marks), options);
}

} // namespace ruzad_ived::page
