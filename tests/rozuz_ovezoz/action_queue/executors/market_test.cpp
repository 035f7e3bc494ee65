/*
 * Checks how two kinds of delimited game reply are split into a result or an error text. In both,
 * a refusal by the game is a parsed reply with its error field set, while a malformed shape
 * becomes the unexpected value.
 */
#include "rozuz_ovezoz/action_queue/executors/market.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/shop_sell.hpp"

namespace market_test
{

namespace
{

namespace market = rozuz_ovezoz::action_queue::executors::market;
namespace shop_sell = rozuz_ovezoz::action_queue::executors::shop_sell;
using market::MarketReply;

TEST(ParseMarketReply, code_detail_and_status)
{
    struct Case
    {
        std::string body;
        std::expected<MarketReply, std::string> expected;
    };

    // The code is the second '@' piece of the second '|' part, so y@CODE@z gives CODE. It may be
    // empty only beside an ERROR@ part. The detail is the fourth part unless that part is a
    // status, and an empty fourth part still counts towards the required four.
    const std::vector<Case> cases = {
        {"x|y@CODE@z|w|SUCCESS@", MarketReply{.code = "CODE", .detail = "", .error = std::nullopt}},
        {"x|y@CODE|w|42", MarketReply{.code = "CODE", .detail = "42", .error = std::nullopt}},
        {"x|y@CODE|w|42|ERROR@ no money", MarketReply{.code = "CODE", .detail = "42", .error = "no money"}},
        {"x|y@@z|w|ERROR@ busy", MarketReply{.code = "", .detail = "", .error = "busy"}},
        {"x|y|w|SUCCESS@", std::unexpected(std::string("offers: market reply minted no listing code"))},
        {"x|y@|w|SUCCESS@", std::unexpected(std::string("offers: market reply minted no listing code"))},
        {"x|y|w", std::unexpected(std::string("offers: market reply has fewer than four parts"))},
        {"x|y@C|w|", MarketReply{.code = "C", .detail = "", .error = std::nullopt}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(market::parse_market_reply(c.body, "offers"), c.expected) << c.body;
    }
    EXPECT_EQ(
        market::parse_market_reply("x|y|w", "listing"),
        std::unexpected(std::string("listing: market reply has fewer than four parts")));
}

TEST(ReadShopReply, passes_the_record_on_and_words_a_refusal_for_the_player)
{
    common::log::ScopedCapture capture;
    // The escaped bytes are "Нет" in CP1251, so the reader must decode the body before the error
    // can match.
    const auto read = shop_sell::read_shop_reply("h^a^m^ERROR@\xCD\xE5\xF2", "sell");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->error, "Нет") << "a refusal is a reply, not a failure";

    // Three '^' parts leave no status field; the player gets a general sentence without the
    // parser's reason.
    EXPECT_EQ(
        shop_sell::read_shop_reply("head^act^marker", "listing"),
        std::unexpected(std::string("не удалось прочитать ответ лавки")));
    const auto lines = capture.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.find("shop-sell: listing reply didn't parse: unexpected shape: shop reply has no status") !=
               std::string::npos;
    })) << "the reason goes to the log only";
}

} // namespace

} // namespace market_test
