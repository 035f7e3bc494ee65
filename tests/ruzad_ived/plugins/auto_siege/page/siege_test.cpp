/*
 * Covers the readers of siege and fort data: plain JSON status objects, windows-1251 replies and a
 * whole page with script globals. The status parsers are lenient and replace odd values with
 * defaults, while the reply parsers return an error for text that is not the expected object and
 * tell a lost session apart. Two lookups then combine the parsed requests with the page's action
 * map to find a request that can be acted on.
 */
#include "ruzad_ived/plugins/auto_siege/page/siege.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/cp1251.hpp"

namespace page_siege_test
{

namespace
{

namespace siege = ruzad_ived::plugins::auto_siege::page::siege;
using nlohmann::json;
using siege::FortRequest;
using siege::SiegeRequest;

TEST(ParseSiegeStatus, reads_the_request_lists)
{
    // An empty "req" falls back to "requests"; once "req" has an entry it wins and the other list
    // is ignored.
    const auto from_requests = siege::parse_siege_status(json::parse(R"({"req":[],"requests":[{"id":1},{"id":2}]})"));
    EXPECT_EQ(from_requests.requests.size(), 2u);
    const auto from_req =
        siege::parse_siege_status(json::parse(R"({"req":[{"id":3}],"requests":[{"id":1},{"id":2}]})"));
    ASSERT_EQ(from_req.requests.size(), 1u);
    EXPECT_EQ(from_req.requests[0].id, 3u);

    // Ids may be numbers or numeric strings. The entries with id -1, without an id and the bare 7
    // are dropped, since a request without a usable id cannot be matched to an action.
    const auto entries = siege::parse_siege_status(json::parse(
        R"({"req":[{"id":"17","left":5},{"id":-1},{"left":2},7,{"id":9,"fightid":"4","signname":"Клан"}]})"));
    EXPECT_EQ(entries.requests, (std::vector<SiegeRequest>{{17, 5, 0, ""}, {9, 0, 4, "Клан"}}));
}

TEST(ParseSiegeStatus, reads_phase_points_and_owner)
{
    struct Case
    {
        const char* value;
        std::uint64_t phase;
        bool other;
    };

    // An unknown phase such as 7 keeps its number and is flagged as other; a missing phase reads
    // as 0, which is a known one.
    const Case phases[] = {
        {R"({"siegeStatus":7})", 7, true},
        {R"({"siegeStatus":"2"})", 2, false},
        {R"({})", 0, false}};
    for (const auto& c : phases)
    {
        const auto status = siege::parse_siege_status(json::parse(c.value));
        EXPECT_EQ(status.siege_status.value, c.phase) << c.value;
        EXPECT_EQ(status.siege_status.is_other(), c.other) << c.value;
    }

    // Numeric strings are accepted with their sign for the effect and the time left, and the
    // unreadable defence points become 0 without spoiling the rest.
    const auto status = siege::parse_siege_status(json::parse(
        R"({"isOwner":"1","ownerSignId":"bots","owner":{"effect":"-3"},"siegeAttPoints":12,"siegeDefPoints":"x","nextStatusTimeLeft":"-60"})"));
    EXPECT_TRUE(status.is_owner);
    EXPECT_TRUE(status.owner_is_bots);
    EXPECT_EQ(status.owner_effect, -3);
    EXPECT_EQ(status.att_points, 12u);
    EXPECT_EQ(status.def_points, 0u);
    EXPECT_EQ(status.next_status_time_left, -60);

    // The near misses: a JSON true is not the "1" that marks an owner, "Bots" fails on its capital
    // letter, and an owner that is no object has no effect to read.
    const auto other = siege::parse_siege_status(json::parse(R"({"isOwner":true,"ownerSignId":"Bots","owner":"x"})"));
    EXPECT_FALSE(other.is_owner);
    EXPECT_FALSE(other.owner_is_bots);
    EXPECT_EQ(other.owner_effect, std::nullopt);
    EXPECT_EQ(siege::parse_siege_status(json("text")), siege::SiegeStatus{});
}

TEST(FindRequestAction, finds_the_first_request_out_of_a_fight)
{
    // Request 7 has an action but is in fight 3, so the search moves on to 9. The empty confirm_9
    // counts as no action.
    const std::vector<SiegeRequest> requests = {{7, 0, 3, ""}, {9, 0, 0, ""}};
    const ruzad_ived::page::ActionMap actions = {{"cancel_7", "a7"}, {"cancel_9", "a9"}, {"confirm_9", ""}};
    EXPECT_EQ(
        siege::find_request_action(requests, actions, "cancel"),
        (std::pair<std::string, std::uint64_t>{"a9", 9}));
    EXPECT_EQ(siege::find_request_action(requests, actions, "confirm"), std::nullopt);
    EXPECT_EQ(siege::find_request_action(requests, {}, "cancel"), std::nullopt);
}

TEST(FindCancelRequest, takes_a_preset_or_a_cancellable_request)
{
    siege::SiegeStatus status;
    status.requests = {{5, 0, 9, ""}, {6, 0, 0, ""}};
    ruzad_ived::page::ActionMap actions = {{"cancel_5", "x"}, {"cancel_6", "y"}};
    EXPECT_EQ(siege::find_cancel_request(std::nullopt, status, actions), 6u);
    // A preset id is returned as it is, without a look at the requests or the actions.
    EXPECT_EQ(siege::find_cancel_request(42, status, {}), 42u);
    // Request 6 was the last candidate, as 5 is in a fight; emptying its action leaves nothing to
    // cancel.
    actions["cancel_6"] = "";
    EXPECT_EQ(siege::find_cancel_request(std::nullopt, status, actions), std::nullopt);
}

TEST(ParseFortStatus, reads_the_board)
{
    // The total is kept in 32 bits, so 4294967297, which is 2^32 + 1, reads as 1. Unlike the siege
    // request list, malformed entries stay as {0, false} and the positions hold.
    const auto status = siege::parse_fort_status(json::parse(
        R"({"activeStatus":"1","totalRequests":4294967297,"requests":[{"money":"100","player":"Вася"},{"player":"0"},3]})"));
    EXPECT_TRUE(status.active);
    EXPECT_EQ(status.total_requests, 1u);
    EXPECT_EQ(status.requests, (std::vector<FortRequest>{{100, true}, {0, false}, {0, false}}));
    EXPECT_FALSE(siege::parse_fort_status(json::parse(R"({"activeStatus":0})")).active);
}

TEST(ParseFortRequests, reads_status_fields_and_messages)
{
    // Leading blanks before the object are allowed. The numeric field "n" is left out, so one
    // field remains. Messages are trimmed, null becomes an empty string and 7 becomes "7", which
    // keeps their count and order.
    const auto reply = siege::parse_fort_requests(common::cp1251::encode(
        R"( {"s":{"totalRequests":2},"a":{"upRequest":"abc","n":1},"m":[" Готово ",null,7,""]} )"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status.total_requests, 2u);
    EXPECT_EQ(reply->fields.size(), 1u);
    EXPECT_EQ(siege::fort_up_request(*reply), "abc");
    EXPECT_EQ(reply->messages, (std::vector<std::string>{"Готово", "", "7", ""}));

    const auto bare = siege::parse_fort_requests("{}");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->fields.empty());
    EXPECT_EQ(siege::fort_up_request(*bare), std::nullopt);

    // A session error is valid JSON with its own meaning, so callers can tell it from text that
    // cannot be parsed.
    EXPECT_TRUE(siege::parse_fort_requests(R"({"error":"session"})").error().session_lost());
    EXPECT_FALSE(siege::parse_fort_requests("not json"));
}

TEST(ParseFortPage, reads_the_vitals_bar_when_the_page_has_one)
{
    const std::string globals =
        "view_outpost(); var objStatus = {\"siegeStatus\": 1}; var objActions = {\"addRequest\": \"v\"};";
    // The four numbers of inshp are current and maximum hp, then current and maximum mp.
    const auto with_bar = siege::parse_fort_page(
        common::cp1251::encode("<script>" + globals + " var inshp = [120, 300, 15, 40];</script>"));
    ASSERT_TRUE(with_bar) << with_bar.error();
    ASSERT_TRUE(with_bar->vitals);
    EXPECT_EQ(with_bar->vitals->hp, 120u);
    EXPECT_EQ(with_bar->vitals->hp_max, 300u);
    EXPECT_EQ(with_bar->vitals->mp, 15u);
    EXPECT_EQ(with_bar->vitals->mp_max, 40u);

    // Without the bar the page still reads.
    const auto without = siege::parse_fort_page(common::cp1251::encode("<script>" + globals + "</script>"));
    ASSERT_TRUE(without) << without.error();
    EXPECT_EQ(without->vitals, std::nullopt);
}

TEST(ParseOutpostReply, trims_messages_and_keeps_the_readers_error_kinds)
{
    // A blank message is kept as an empty string and not removed, so three entries stay three.
    const auto reply = siege::parse_outpost_reply(common::cp1251::encode(R"({"m":["  ", " Рано ",null]})"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->messages, (std::vector<std::string>{"", "Рано", ""}));

    EXPECT_TRUE(siege::parse_outpost_reply(R"({"error":"session"})").error().session_lost());
    // An array is valid JSON but no reply object; it gets its own text and must not be taken for a
    // lost session.
    const auto not_object = siege::parse_outpost_reply("[1]");
    ASSERT_FALSE(not_object);
    EXPECT_FALSE(not_object.error().session_lost());
    EXPECT_EQ(not_object.error().text(), "expected an outpost reply object");
    EXPECT_FALSE(siege::parse_outpost_reply("not json").error().session_lost());
}

} // namespace

} // namespace page_siege_test
