/*
 * Checks parse_obj_info, which turns a windows-1251 building page into price, name, title,
 * actions, vitals and bid board by reading the script globals in it. The action map is the one
 * part the page must have; other absent globals leave their fields empty, while a global that is
 * present but unreadable fails the whole parse. The resulting board is also passed to
 * board_summary, so the two are tested together.
 */
#include "ruzad_ived/plugins/auto_siege/page/building_object.hpp"

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "support/fixtures.hpp"

namespace building_object_test
{

namespace
{

namespace page = ruzad_ived::page;
using page::text::PageParseError;

TEST(ParseObjInfo, reads_a_stored_building_object_page)
{
    const auto page = ruzad_ived::plugins::auto_siege::page::building_object::parse_obj_info(
        test_support::load_fixture("page/building_object.html"));
    // Has to stop the test on failure, because the lines below dereference the result.
    ASSERT_TRUE(page.has_value()) << page.error().text();
    EXPECT_EQ(page->up_price, 1200u);
    EXPECT_EQ(page->name, "Башня");
    EXPECT_EQ(page->title, "Башня магов");
    const page::ActionMap actions = {
        {"up", "main.php?get_id=56&act=10&go=up&vcode=u1"},
        {"bid", "main.php?get_id=44&bid=1"},
    };
    EXPECT_EQ(page->actions, actions);
    EXPECT_EQ(page->vitals, (page::vitals::PageVitals{120, 150, 30, 40, 0, 0}));
    EXPECT_TRUE(page->board.active);
    EXPECT_EQ(page->board.total_requests, 5u);
    EXPECT_EQ(
        ruzad_ived::plugins::auto_siege::page::citydef::board_summary(page->board),
        "5 queued, board 3/2, bottom 250, mine 250 at rank 2 (same bid: 0 above, 1 below)");
}

TEST(ParseObjInfo, reads_the_board_and_the_info)
{
    const std::string actions = "var objActions = {};";
    // Prepended to each snippet, since without objActions the parse would fail before the field
    // under test could be looked at.
    const auto read = [&](std::string_view rest) {
        auto page = ruzad_ived::plugins::auto_siege::page::building_object::parse_obj_info(
            common::cp1251::encode(actions + std::string(rest)));
        // A gtest ASSERT needs a void function and this lambda returns a page, so a failed parse
        // is recorded here and an empty page is returned to keep the later checks running.
        EXPECT_TRUE(page.has_value()) << rest;
        return page ? *page : ruzad_ived::plugins::auto_siege::page::building_object::BuildingPage{};
    };
    // The flag of a request is false for player "0" and true for a named player. The stray 7 is
    // kept as an empty request, so the entries after it would not shift up in rank.
    const auto board = read(
        R"(var objStatus = {"activeStatus": 1, "totalRequests": 4, "requests": [{"player": "x", "money": 300}, {"player": "0", "money": 250}, 7]};)");
    ASSERT_EQ(board.board.requests.size(), 3u);
    EXPECT_EQ(board.board.requests[0], (ruzad_ived::plugins::auto_siege::page::siege::FortRequest{300, true}));
    EXPECT_EQ(board.board.requests[1], (ruzad_ived::plugins::auto_siege::page::siege::FortRequest{250, false}));
    EXPECT_EQ(board.board.requests[2], (ruzad_ived::plugins::auto_siege::page::siege::FortRequest{0, false}));
    EXPECT_TRUE(board.board.active);
    EXPECT_EQ(board.board.total_requests, 4u);

    // With nothing but the actions the page still parses, and every optional field keeps its
    // default.
    const auto empty = read("");
    EXPECT_EQ(empty.board, ruzad_ived::plugins::auto_siege::page::citydef::BidBoard{});
    EXPECT_EQ(empty.up_price, std::nullopt);
    EXPECT_EQ(empty.name, std::nullopt);
    EXPECT_EQ(empty.title, std::nullopt);
    EXPECT_EQ(empty.vitals, std::nullopt);
    EXPECT_EQ(
        ruzad_ived::plugins::auto_siege::page::citydef::board_summary(empty.board),
        "0 queued, board 0/2, mine off the board");

    // A negative, fractional, quoted or null price reads as no price and does not fail the page.
    for (const std::string price : {"-5", "12.5", "\"x\"", "null"})
    {
        EXPECT_EQ(read("var objInfo = {\"upPrice\": " + price + "};").up_price, std::nullopt) << price;
    }
    // Fields are judged one by one: the blank name does not cost the page its price of 7.
    EXPECT_EQ(read(R"(var objInfo = {"upPrice": 7, "name": "  "};)").up_price, 7u);
    EXPECT_EQ(read(R"(var objInfo = {"name": "  "};)").name, std::nullopt);
    EXPECT_EQ(read(R"(var objInfo = {"name": 5};)").name, std::nullopt);
    // A "requests" value that is no array counts as an empty list.
    EXPECT_EQ(
        read(R"(var objStatus = {"requests": 5, "activeStatus": 0};)").board,
        ruzad_ived::plugins::auto_siege::page::citydef::BidBoard{});
    // The title needs ten elements of "build".
    EXPECT_EQ(read(R"(var build = [0,0,0,0,0,0,0,0,"a"];)").title, std::nullopt);
    // Now there are ten elements, but the last is a number, so the string in the ninth place still
    // yields no title.
    EXPECT_EQ(read(R"(var build = [0,0,0,0,0,0,0,0,"a",5];)").title, std::nullopt);
}

TEST(ParseObjInfo, fails_on_the_actions_and_on_unreadable_globals)
{
    // Both optional globals are readable here, which shows that the missing actions alone cause
    // the error.
    const std::string complete = R"(var objInfo = {"name": "Башня"}; var objStatus = {"activeStatus": 1};)";
    EXPECT_EQ(
        ruzad_ived::plugins::auto_siege::page::building_object::parse_obj_info(common::cp1251::encode(complete)),
        std::unexpected(PageParseError::missing_marker("objActions")));
    // An unquoted key and a broken array: with the actions in place, each must surface as
    // MalformedJson and not pass for an absent global.
    for (const std::string broken : {"var objInfo = {name: 1};", "var objStatus = {\"a\": [1,}]};"})
    {
        const auto page =
            ruzad_ived::plugins::auto_siege::page::building_object::parse_obj_info("var objActions = {}; " + broken);
        ASSERT_FALSE(page.has_value()) << broken;
        EXPECT_TRUE(std::holds_alternative<PageParseError::MalformedJson>(page.error().detail())) << broken;
    }
}

} // namespace

} // namespace building_object_test
