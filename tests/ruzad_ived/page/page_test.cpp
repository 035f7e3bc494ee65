#include "ruzad_ived/page/page.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/page/text.hpp"
#include "support/fixtures.hpp"

namespace page_test
{

namespace
{

namespace page = ruzad_ived::page;
using page::classify_page;
using page::InventoryCategory;
using page::InventoryKind;
using page::InventoryView;
using page::PageKind;
using Variant = PageKind::Variant;

PageKind inventory(InventoryKind kind, std::optional<InventoryCategory> category = std::nullopt)
{
    return PageKind::inventory(InventoryView{kind, category});
}

// The classifier handed the marks a scan found before it.
PageKind classify_marked(std::string_view url, std::string_view body, const page::ClassifyOptions& options = {})
{
    return page::classify_marked_page(url, body, page::body_mark_set().find_first(body), options);
}

TEST(ClassifyPage, takes_the_first_marker_that_holds)
{
    struct Case
    {
        const char* url;
        const char* body;
        PageKind kind;
    };

    const Case cases[] = {
        {"ch_list.php", "<input name=\"logname\">", Variant::Chat},
        {"chmain.php?x=1", "", Variant::Chat},
        {"ch_buttons.php", "var fight_ty = [];", Variant::Chat},
        {"main.php", "Please Wait <input name=\"logname\">", Variant::Unknown},
        {"main.php", "<input name=\"logname\">", Variant::Login},
        {"main.php", "<input name='logname'>", Variant::Login},
        {"main.php", "<input name='logname\">", Variant::Unknown},
        {"main.php", "<input name=logname>", Variant::Unknown},
        {"main.php", "id=\"logname\" name=\"logname\"", Variant::Login},
        {"main.php", "error.css clear.php", Variant::Login},
        {"main.php", "error.css", Variant::Unknown},
        {"main.php?wfo=1&useaction=clan-action&addid=3", "", Variant::Treasury},
        {"main.php?wfo=1&useaction=clan-action&addid=31", "", Variant::Clan},
        {"main.php?useaction=clan-action", "var fight_ty", Variant::Clan},
        {"main.php?useaction=clan-action&addid=3&addid=4", "", Variant::Clan},
        {"main.php?useaction=addon-action", "", Variant::Addon},
        {"main.php", "var fight_ty = [1]; var map = [2];", Variant::Battle},
        {"main.php", "var transport_type = 1;", Variant::Airship},
        {"main.php", "var map=[1]", Variant::Map},
        {"main.php", "var map =[1]", Variant::Map},
        {"main.php", "var map  = [1]", Variant::Unknown},
        {"main.php", "var mapbt=[1]", Variant::Unknown},
        {"main.php", "var mapbt=[1]; var map = [2]", Variant::Map},
        {"main.php", "xvar map=1", Variant::Map},
        {"main.php", "var mine = [1]", Variant::Mine},
        {"main.php", "view_shop() view_market()", Variant::Market},
        {"main.php", "view_shop()", Variant::Shop},
        {"main.php", "view_remake()", Variant::ResourceExchange},
        {"main.php", "view_auction()", Variant::Auction},
        {"main.php", "view_castle()", Variant::Castle},
        {"main.php", "view_arena()", Variant::Arena},
        {"main.php", "view_citydef()", Variant::CityDef},
        {"main.php", "dwarfshop", Variant::DwarfShop},
        {"main.php", "gameplay/post/", Variant::PostOffice},
        {"main.php", "<div id=\"FRES\">", Variant::Craft},
        {"main.php", "<div id='FRES'>", Variant::Unknown},
        {"main.php", "recid=5", Variant::Craft},
        {"main.php", "?mselect=10 https://forum.vivovir.ru/", Variant::Info},
        {"main.php", "?mselect=10", Variant::Unknown},
        {"main.php", "cities/", Variant::City},
        {"main.php", "d_swi=1", Variant::DealerHouse},
        {"main.php", "main.php?useaction=addon-action", Variant::Addon},
        {"main.php", "view_moor()", Variant::Pier},
        {"main.php", "view_outpost()", Variant::Fort},
        {"main.php", "view_hpr()", Variant::SouvenirShop},
        {"main.php", "view_city_hall()", Variant::CityHall},
        {"main.php", "view_labyrinth()", Variant::Labyrinth},
        {"", "", Variant::Unknown},
        {"main.php", "?im=0 ?wfo=1", Variant::Unknown},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(classify_page(c.url, c.body), c.kind)
            << c.url << " | " << c.body << " -> " << page::to_text(classify_page(c.url, c.body));
        EXPECT_EQ(classify_marked(c.url, c.body), c.kind) << "marks found beforehand: " << c.url << " | " << c.body;
    }
}

TEST(ClassifyPage, works_out_the_inventory_view_from_body_and_url)
{
    const std::string wearables = "gameplay/invent/ ?im=0 ?wfo=1";
    const std::string special = "gameplay/invent/ ?im=0";
    const std::string unknown = "gameplay/invent/";

    struct Case
    {
        const char* url;
        const std::string& body;
        PageKind kind;
    };

    const Case cases[] = {
        {"main.php?im=0", wearables, inventory(InventoryKind::Wearables, InventoryCategory::im(0))},
        {"main.php?wca=12", wearables, inventory(InventoryKind::Wearables, InventoryCategory::wca(12))},
        {"main.php?im=5", wearables, inventory(InventoryKind::Wearables)},
        {"main.php?wca=7&im=2", wearables, inventory(InventoryKind::Wearables, InventoryCategory::wca(7))},
        {"main.php?im=5", special, inventory(InventoryKind::Special, InventoryCategory::im(5))},
        {"main.php?im=+5", special, inventory(InventoryKind::Special, InventoryCategory::im(5))},
        {"main.php?im=255", special, inventory(InventoryKind::Special, InventoryCategory::im(255))},
        {"main.php?im=0", special, inventory(InventoryKind::Special)},
        {"main.php?im=300", special, inventory(InventoryKind::Special)},
        {"main.php?im=3&im=x", special, inventory(InventoryKind::Special)},
        {"main.php?wca=&im=2", special, inventory(InventoryKind::Special, InventoryCategory::im(2))},
        {"main.php?wca=7&im=2", special, inventory(InventoryKind::Special)},
        {"main.php?wca=7", special, inventory(InventoryKind::Special)},
        {"main.php?im=2", unknown, inventory(InventoryKind::Unknown)},
        {"main.php", wearables, inventory(InventoryKind::Wearables)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(classify_page(c.url, c.body), c.kind)
            << c.url << " | " << c.body << " -> " << page::to_text(classify_page(c.url, c.body));
        EXPECT_EQ(classify_marked(c.url, c.body), c.kind) << "marks found beforehand: " << c.url << " | " << c.body;
    }
}

TEST(ClassifyPage, the_forum_host_is_an_option)
{
    const std::string body = "<a href=\"https://board.example.test/?mselect=10\">";
    EXPECT_EQ(classify_page("main.php", body), Variant::Unknown);
    EXPECT_EQ(classify_page("main.php", body, {.forum_host = "board.example.test"}), Variant::Info);
    EXPECT_EQ(classify_page("main.php", "?mselect=10", {.forum_host = ""}), Variant::Unknown);
    EXPECT_EQ(classify_marked("main.php", body, {.forum_host = "board.example.test"}), Variant::Info);
}

TEST(ClassifyPage, marks_of_another_length_are_not_read)
{
    const std::string body = "var map=[1]";
    const std::vector<std::size_t> none(page::body_mark_set().size(), common::LiteralSet::NPOS);
    EXPECT_EQ(page::classify_marked_page("main.php", body, none), Variant::Unknown) << "the marks are what counts";
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, page::body_mark_set().size() + 1})
    {
        const std::vector<std::size_t> other(size, 0);
        EXPECT_EQ(page::classify_marked_page("main.php", body, other), Variant::Map) << size << " marks";
    }
}

TEST(ClassifyPage, classifies_stored_pages_raw_or_decoded)
{
    struct Case
    {
        const char* file;
        const char* url;
        PageKind kind;
    };

    const Case cases[] = {
        {"page/map.html", "main.php", Variant::Map},
        {"page/battle.html", "main.php", Variant::Battle},
        {"page/login.html", "/", Variant::Login},
        {"page/please_wait.html", "/", Variant::Unknown},
        {"page/inventory_wearables.html",
         "main.php?wca=7&im=2",
         inventory(InventoryKind::Wearables, InventoryCategory::wca(7))},
        {"page/inventory_special.html", "main.php?im=2", inventory(InventoryKind::Special, InventoryCategory::im(2))},
    };
    for (const auto& c : cases)
    {
        const std::string bytes = test_support::load_fixture(c.file);
        EXPECT_EQ(classify_page(c.url, bytes), c.kind) << c.file;
        EXPECT_EQ(classify_page(c.url, page::text::decode_cp1251(bytes)), c.kind) << c.file;
    }
}

TEST(PageKind, has_29_kinds_with_their_names)
{
    EXPECT_EQ(page::to_text(Variant::Login), "Login");
    EXPECT_EQ(page::to_text(Variant::CityDef), "CityDef");
    EXPECT_EQ(page::to_text(Variant::Unknown), "Unknown");
    EXPECT_EQ(static_cast<std::size_t>(Variant::Unknown) + 1, page::PAGE_KIND_COUNT);
    EXPECT_EQ(page::variant_name(Variant::ResourceExchange), "ResourceExchange");
    EXPECT_EQ(page::variant_name(Variant::Chat), "Chat");
    EXPECT_EQ(
        page::to_text(inventory(InventoryKind::Wearables, InventoryCategory::wca(7))),
        "Inventory(Wearables, Some(Wca(7)))");
    EXPECT_EQ(page::to_text(inventory(InventoryKind::Unknown)), "Inventory(Unknown, None)");
    EXPECT_NE(inventory(InventoryKind::Special), inventory(InventoryKind::Wearables));
    EXPECT_NE(PageKind(Variant::Map), PageKind(Variant::Mine));
}

} // namespace

} // namespace page_test
