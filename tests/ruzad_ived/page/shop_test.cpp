/*
 * Checks how the shop's replies and pages are read, on stored fixtures and on small texts that
 * vary one part at a time. A reply is decoded from windows-1251 and cut at '^' into segments; a
 * page yields its basic_act list, pg_id and optional building code. The reply and page parsers
 * return either a record or an error whose text is compared, while the readers of money and items
 * return an optional. The item tests build most of their pages with item_block, which takes the
 * parts as they stand in the listing.
 */
#include "ruzad_ived/page/shop.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "support/fixtures.hpp"

namespace shop_test
{

namespace
{

namespace shop = ruzad_ived::page::shop;
using shop::ShopReply;

// Takes the result of either parser. A success gives a fixed text, so a case that ought to fail
// shows up as a plain mismatch and error() is not called on a result that holds a value.
std::string error_text(const auto& result)
{
    return result ? std::string("(no error)") : result.error().text();
}

// Segments are checked from left to right: "head^act" has its basic_act block and fails on the
// items marker that would come next. The status has to begin with OK@ or ERROR@ exactly, so lower
// case and a leading blank are refused.
TEST(ParseShopReply, names_the_first_missing_segment)
{
    struct Case
    {
        std::string reply;
        std::string error;
    };

    const std::vector<Case> cases = {
        {"", "unexpected shape: shop reply has no basic_act block"},
        {"head@a", "unexpected shape: shop reply has no basic_act block"},
        {"head^act", "unexpected shape: shop reply has no items marker"},
        {"head^act^marker", "unexpected shape: shop reply has no status"},
        {"head^act^marker^ERROR", "unexpected shape: shop reply status is neither OK@ nor ERROR@"},
        {"head^act^marker^ok@", "unexpected shape: shop reply status is neither OK@ nor ERROR@"},
        {"head^act^marker^", "unexpected shape: shop reply status is neither OK@ nor ERROR@"},
        {"head^act^marker^OK^items", "unexpected shape: shop reply status is neither OK@ nor ERROR@"},
        {"head^act^marker^ OK@^items", "unexpected shape: shop reply status is neither OK@ nor ERROR@"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(error_text(shop::parse_shop_reply(c.reply)), c.error) << c.reply;
    }
}

// A '^' after the start of the items belongs to them, as the trailing ^more shows.
TEST(ParseShopReply, reads_the_segments_of_a_stored_reply)
{
    const auto reply = shop::parse_shop_reply(test_support::load_fixture("page/shop_reply.txt"));
    ASSERT_TRUE(reply.has_value()) << reply.error().text();
    EXPECT_EQ(
        *reply,
        (ShopReply{
            .head = {"12", "Лавка", "x"},
            .basic_act = {"list", "", "buy"},
            .items = "<table>У Вас с собой 1234.5 NV</table>^more",
            .error = std::nullopt,
        }));
}

// The head has three places: missing ones are empty and a fourth is dropped. basic_act keeps as
// many parts as there are, and an empty block gives one empty string. Text after OK@ is ignored,
// whereas text after ERROR@ is trimmed and kept; a bare ERROR@ gives an empty error, not an absent
// one.
TEST(ParseShopReply, reads_status_head_and_items)
{
    struct Case
    {
        std::string reply;
        ShopReply expected;
    };

    const std::vector<Case> cases = {
        {"h^a^m^OK@", {.head = {"h", "", ""}, .basic_act = {"a"}, .items = "", .error = std::nullopt}},
        {"h@1^^m^OK@ignored^", {.head = {"h", "1", ""}, .basic_act = {""}, .items = "", .error = std::nullopt}},
        {"h^a^m^ERROR@ Нет денег\n^x^y^z",
         {.head = {"h", "", ""}, .basic_act = {"a"}, .items = "x^y^z", .error = "Нет денег"}},
        {"h^a^m^ERROR@", {.head = {"h", "", ""}, .basic_act = {"a"}, .items = "", .error = ""}},
        {"a@b@c@d^w1@@w2^m^OK@^",
         {.head = {"a", "b", "c"}, .basic_act = {"w1", "", "w2"}, .items = "", .error = std::nullopt}},
    };
    for (const auto& c : cases)
    {
        // Replies arrive in windows-1251.
        const auto reply = shop::parse_shop_reply(common::cp1251::encode(c.reply));
        ASSERT_TRUE(reply.has_value()) << c.reply << ": " << reply.error().text();
        EXPECT_EQ(*reply, c.expected) << c.reply;
    }
}

TEST(ParseShopReply, decodes_windows_1251)
{
    // "Нет" in windows-1251 after "ERROR@".
    const auto reply = shop::parse_shop_reply("h^a^m^ERROR@\xCD\xE5\xF2");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->error, "Нет");
}

TEST(ParseShopPage, reads_a_stored_shop_page)
{
    const auto page = shop::parse_shop_page(test_support::load_fixture("page/shop.html"));
    ASSERT_TRUE(page.has_value()) << page.error().text();
    EXPECT_EQ(*page, (shop::ShopPage{.basic_act = {"list", "buy", "sell"}, .building_code = "shop_1", .pg_id = 123}));
}

// Digits have to follow the equals sign, with blanks at most between them, and fit 32 bits:
// 4294967295 is read, 4294967296 is not. The failing cases are all reported as an absent marker.
TEST(ParseShopPage, reads_pg_id_as_the_digits_after_the_equals_sign)
{
    // Appended to each case so that pg_id is the one thing that can fail.
    const std::string act = " var basic_act = [\"a\"];";

    struct Case
    {
        std::string page;
        std::optional<std::uint32_t> pg_id;
    };

    const std::vector<Case> cases = {
        {"var pg_id = 123;", 123},
        {"var pg_id=\t4294967295;", 4294967295u},
        {"var pg_id = 4294967296;", std::nullopt},
        {"var pg_id = \"123\";", std::nullopt},
        {"var pg_id = +5;", std::nullopt},
        {"var pg_id;", std::nullopt},
        {"var pg_idx = 77;", 77},
        {"var pg_id", std::nullopt},
        {"pg_id = 5", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto page = shop::parse_shop_page(c.page + act);
        if (c.pg_id)
        {
            ASSERT_TRUE(page.has_value()) << c.page << ": " << page.error().text();
            EXPECT_EQ(page->pg_id, *c.pg_id) << c.page;
        }
        else
        {
            EXPECT_EQ(error_text(page), "required marker `var pg_id` is absent") << c.page;
        }
    }
}

// Elements that are not strings do not count, so [1, 2] is as empty as []. A marker with no array
// after it is reported as absent.
TEST(ParseShopPage, reports_a_basic_act_it_cannot_use)
{
    const std::string pg = "var pg_id = 1; ";

    struct Case
    {
        std::string page;
        std::string error;
    };

    const std::vector<Case> cases = {
        {"", "required marker `var basic_act` is absent"},
        {"var basic_act = {\"a\": 1};", "required marker `var basic_act` is absent"},
        {"var basic_act = [1, 2];", "unexpected shape: basic_act is empty"},
        {"var basic_act = [];", "unexpected shape: basic_act is empty"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(error_text(shop::parse_shop_page(common::cp1251::encode(pg + c.page))), c.error) << c.page;
    }
    // An object literal is passed over for a later array.
    const auto later = shop::parse_shop_page(pg + "var basic_act = {\"a\": 1}; [\"x\"]");
    ASSERT_TRUE(later.has_value()) << later.error().text();
    EXPECT_EQ(later->basic_act, std::vector<std::string>{"x"});

    // The missing comma makes the array malformed JSON, a different error from an absent or empty
    // one; its text carries the place, of which the line and not the column is pinned.
    const auto malformed = shop::parse_shop_page(pg + "var basic_act = [\"a\" \"b\"];");
    ASSERT_FALSE(malformed.has_value());
    EXPECT_TRUE(
        std::holds_alternative<ruzad_ived::page::text::PageParseError::MalformedJson>(malformed.error().detail()));
    EXPECT_NE(malformed.error().text().find("line 1 column"), std::string::npos) << malformed.error().text();
}

// The code is the tenth element, index 9, and has to be a string; its blanks stay. A shorter
// array, a number there or an array that does not close gives nothing.
TEST(ReadBuildCode, takes_element_nine_as_written)
{
    EXPECT_EQ(shop::read_build_code("var build = [0,0,0,0,0,0,0,0,0,\" c1 \"];"), " c1 ");
    EXPECT_EQ(shop::read_build_code("var build = [0,0,0,0,0,0,0,0,0];"), std::nullopt);
    EXPECT_EQ(shop::read_build_code("var build = [0,0,0,0,0,0,0,0,0,9];"), std::nullopt);
    EXPECT_EQ(shop::read_build_code("var build = [0,"), std::nullopt);
    // A page without a code still parses: the code is optional, unlike pg_id and basic_act.
    const auto nine = shop::parse_shop_page("var pg_id = 1; var build = [0,0,0,0,0,0,0,0,0]; var basic_act = [\"a\"];");
    ASSERT_TRUE(nine.has_value());
    EXPECT_EQ(nine->building_code, std::nullopt);
}

// NV is sought after the label, so one before it does not matter. A no-break space counts as a
// blank, a tag in between spoils the number, and 1e999 lies beyond a double's range and gives
// nothing, while a written infinity is taken.
TEST(CarriedMoney, reads_the_number_between_the_label_and_nv)
{
    struct Case
    {
        std::string items;
        std::optional<double> money;
    };

    const std::vector<Case> cases = {
        {"<td>У Вас с собой 1234.5 NV</td>", 1234.5},
        {"У Вас с собой\u00a0-3e2\u00a0NV", -300.0},
        {"У Вас с собой +7 NV", 7.0},
        {"У Вас с собой <b>1234.5</b> NV", std::nullopt},
        {"У Вас с собой 12", std::nullopt},
        {"1234.5 NV", std::nullopt},
        {"У Вас с собой inf NV", std::numeric_limits<double>::infinity()},
        {"У Вас с собой Infinity NV", std::numeric_limits<double>::infinity()},
        {"У Вас с собой -INF NV", -std::numeric_limits<double>::infinity()},
        {"У Вас с собой 1e999 NV", std::nullopt},
        {"У Вас с собой  NV", std::nullopt},
        {"NV У Вас с собой 5 NV", 5.0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(shop::carried_money(c.items), c.money) << c.items;
    }
    // NaN is unequal to itself, so it cannot stand in the table above and is checked with isnan.
    for (const std::string_view nan : {"NaN", "nan", "-nan"})
    {
        const auto money = shop::carried_money(fmt::format("У Вас с собой {} NV", nan));
        ASSERT_TRUE(money.has_value()) << nan;
        EXPECT_TRUE(std::isnan(*money)) << nan;
    }
}

// One item block as the shop lists it, its parts given.
std::string item_block(std::string_view name, std::string_view buy, std::string_view quantity, std::string_view price)
{
    // The nickname font at the end closes the block, so blocks can be joined into one page without
    // a part of one being taken from the next.
    return "<b>" + std::string(name) + "</b><br><a onclick=\"shop_item_buy(" + std::string(buy) +
           ")\">Купить</a> (количество:" + std::string(quantity) + ")<br><b>Цена</b>:" + std::string(price) +
           "<br><font class=nickname>";
}

// The first of the two blocks named Стрела wins, and nothing is taken from the block before it.
// Numbers are read with the blanks around them cut, but the quoted text keeps its own; the third
// argument of the call does not matter.
TEST(FindShopItem, reads_the_named_item_block)
{
    const std::string page = item_block("Лук", "4, 'bow'", "1/2", "1 NV") +
                             item_block("Стрела", " 17 , ' arrow7 ' , 3", " 3 / 10 ", " 12.5 NV") +
                             item_block("Стрела", "18, 'second'", "1/1", "1 NV");
    const auto item = shop::find_shop_item(page, "Стрела");
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(
        *item,
        (shop::ShopItem{
            .name = "Стрела",
            .buy_text = " arrow7 ",
            .glory = std::nullopt,
            .price = 12.5,
            .buy_id = 17,
            .quantity = 3,
            .quantity_max = 10}));
}

// Glory needs the comma after NV and a number that reads; without either the item is still found
// and its glory is absent. A price that does not read, or has no NV, loses the whole item.
TEST(FindShopItem, reads_the_glory_after_the_price)
{
    struct Case
    {
        std::string price;
        std::optional<double> value;
        std::optional<std::uint32_t> glory;
    };

    const std::vector<Case> cases = {
        {"10 NV, 5 Славы", 10, 5},
        {"10 NV 5 Славы", 10, std::nullopt},
        {"10 NV, x Славы", 10, std::nullopt},
        {"10 NV", 10, std::nullopt},
        {"+7 NV, +2 Славы", 7, 2},
        {"ten NV", std::nullopt, std::nullopt},
        {"10", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto item = shop::find_shop_item(item_block("Лук", "1, 'a'", "1/2", c.price), "Лук");
        ASSERT_EQ(item.has_value(), c.value.has_value()) << c.price;
        if (item)
        {
            EXPECT_EQ(item->price, *c.value) << c.price;
            EXPECT_EQ(item->glory, c.glory) << c.price;
        }
    }
}

// The name has to fill the bold element exactly: a leading blank or a nested tag does not match.
// The buy id has to fit 32 bits unsigned, and the quantity needs a number on both sides of the
// slash, while a second slash after them is tolerated.
TEST(FindShopItem, gives_nothing_when_a_part_does_not_read)
{
    struct Case
    {
        std::string page;
        bool found;
    };

    const std::vector<Case> cases = {
        {item_block("Лук", "1, 'a'", "3/10", "1 NV"), true},
        {item_block("Лук", "1, 'a'", "3/10/20", "1 NV"), true},
        {item_block("Лук", "1", "3/10", "1 NV"), false},
        {item_block("Лук", ", 'a'", "3/10", "1 NV"), false},
        {item_block("Лук", "-1, 'a'", "3/10", "1 NV"), false},
        {item_block("Лук", "4294967296, 'a'", "3/10", "1 NV"), false},
        {item_block("Лук", "4294967295, 'a'", "3/10", "1 NV"), true},
        {item_block("Лук", "1, 'a'", "3", "1 NV"), false},
        {item_block("Лук", "1, 'a'", "3/x", "1 NV"), false},
        {"<b>Лук</b> shop_item_buy(1, 'a' (количество: 3/10 <b>Цена</b>: 1 NV", false},
        {"Лук " + item_block("Другой", "1, 'a'", "3/10", "1 NV"), false},
        {"<b> Лук</b>" + item_block("Другой", "1, 'a'", "3/10", "1 NV"), false},
        {"<b><i>Лук</i></b>" + item_block("Другой", "1, 'a'", "3/10", "1 NV"), false},
        // Without a closing nickname font the block runs to the end of the page.
        {"<b>Лук</b> shop_item_buy(1,'a') (количество: 3/10) <p> <b>Цена</b>: 2 NV", true},
        {"<b>Лук</b> shop_item_buy(1,'a') (количество: 3/10) <font class=nickname> <b>Цена</b>: 2 NV", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(shop::find_shop_item(c.page, "Лук").has_value(), c.found) << c.page;
    }
}

} // namespace

} // namespace shop_test
