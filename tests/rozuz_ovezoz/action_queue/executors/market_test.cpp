#include "rozuz_ovezoz/action_queue/executors/market.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

namespace market = rozuz_ovezoz::action_queue::executors::market;
using market::MarketReply;

TEST(ParseMarketReply, code_detail_and_status)
{
    struct Case
    {
        std::string body;
        std::expected<MarketReply, std::string> expected;
    };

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

} // namespace
