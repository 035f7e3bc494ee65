#include "ruzad_ived/page/shop.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "support/fixtures.hpp"

namespace
{

namespace shop = ruzad_ived::page::shop;
using shop::ShopReply;

std::string error_text(const auto& result)
{
    return result ? std::string("(no error)") : result.error().text();
}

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

TEST(ParseShopPage, reads_pg_id_as_the_digits_after_the_equals_sign)
{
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

    const auto malformed = shop::parse_shop_page(pg + "var basic_act = [\"a\" \"b\"];");
    ASSERT_FALSE(malformed.has_value());
    EXPECT_TRUE(
        std::holds_alternative<ruzad_ived::page::text::PageParseError::MalformedJson>(malformed.error().detail()));
    EXPECT_NE(malformed.error().text().find("line 1 column"), std::string::npos) << malformed.error().text();
}

TEST(ReadBuildCode, takes_element_nine_as_written)
{
    EXPECT_EQ(shop::read_build_code("var build = [0,0,0,0,0,0,0,0,0,\" c1 \"];"), " c1 ");
    EXPECT_EQ(shop::read_build_code("var build = [0,0,0,0,0,0,0,0,0];"), std::nullopt);
    EXPECT_EQ(shop::read_build_code("var build = [0,0,0,0,0,0,0,0,0,9];"), std::nullopt);
    EXPECT_EQ(shop::read_build_code("var build = [0,"), std::nullopt);
    const auto nine = shop::parse_shop_page("var pg_id = 1; var build = [0,0,0,0,0,0,0,0,0]; var basic_act = [\"a\"];");
    ASSERT_TRUE(nine.has_value());
    EXPECT_EQ(nine->building_code, std::nullopt);
}

TEST(CarriedMoney, reads_the_finite_number_between_the_label_and_nv)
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
        {"У Вас с собой inf NV", std::nullopt},
        {"У Вас с собой NaN NV", std::nullopt},
        {"У Вас с собой Infinity NV", std::nullopt},
        {"У Вас с собой 1e999 NV", std::nullopt},
        {"У Вас с собой  NV", std::nullopt},
        {"NV У Вас с собой 5 NV", 5.0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(shop::carried_money(c.items), c.money) << c.items;
    }
}

} // namespace
