/*
 * Tests the bidding arithmetic on boards built by hand. bid_to_reach_places finds the sum that
 * wins a place, target_bid caps it at the budget, and bid_decision and bid_standing turn a board
 * into a code with an optional number. Bids grow in clicks of 1000 from the effective base, which
 * is the larger of the given base and the character's own request.
 */
#include "ruzad_ived/plugins/auto_siege/page/citydef.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace citydef_test
{

namespace
{

namespace citydef = ruzad_ived::plugins::auto_siege::page::citydef;
using citydef::BidDecision;
using citydef::BidLimits;
using citydef::BidStanding;
using ruzad_ived::plugins::auto_siege::page::siege::FortRequest;
using ruzad_ived::plugins::auto_siege::page::siege::FortStatus;

// Builds requests of other players, in the order given; the tests pass the sums from highest to
// lowest and append the own request separately.
std::vector<FortRequest> others(std::initializer_list<std::uint64_t> sums)
{
    std::vector<FortRequest> out;
    for (const auto sum : sums)
    {
        out.push_back({sum, false});
    }
    return out;
}

// The total is passed separately from the list because the queue can be longer than the requests
// the board shows.
FortStatus board(std::vector<FortRequest> requests, std::uint32_t total)
{
    return FortStatus{std::move(requests), total, true};
}

TEST(BidToReachPlaces, counts_whole_clicks_from_the_effective_base)
{
    const auto three = others({9000, 5000, 3000});
    // Second place needs 5000, and clicks from 2500 give 3500, 4500, 5500, so the answer
    // overshoots the rival's sum. Third place needs 3000 and takes one click.
    EXPECT_EQ(citydef::bid_to_reach_places(2500, 2, three), 5500u);
    EXPECT_EQ(citydef::bid_to_reach_places(2500, 3, three), 3500u);
    // Nothing to raise: three rivals cannot fill four places, and place 0 does not exist.
    EXPECT_EQ(citydef::bid_to_reach_places(2500, 4, three), std::nullopt);
    EXPECT_EQ(citydef::bid_to_reach_places(2500, 0, three), std::nullopt);
    // Matching the rival's sum is enough, so 4000 needs one click to 5000, while a base already at
    // 5000 needs none and gives no value.
    EXPECT_EQ(citydef::bid_to_reach_places(4000, 1, others({5000})), 5000u);
    EXPECT_EQ(citydef::bid_to_reach_places(5000, 1, others({5000})), std::nullopt);
    EXPECT_EQ(citydef::bid_to_reach_places(0, 1, {}), std::nullopt);

    // The own request raises the effective base.
    auto with_own = others({5000});
    // From 4500 one click reaches 5500; counted from the base of 1000 it would have been 5000.
    with_own.push_back({4500, true});
    EXPECT_EQ(citydef::bid_to_reach_places(1000, 1, with_own), 5500u);
    // Sums near the top saturate rather than wrap.
    EXPECT_EQ(citydef::bid_to_reach_places(0, 1, others({UINT64_MAX})), UINT64_MAX);
}

TEST(OthersAbove, counts_other_requests_above_the_effective_base)
{
    auto requests = others({9000, 5000, 3000});
    EXPECT_EQ(citydef::others_above(4000, requests), 2u);
    requests.push_back({6000, true});
    // The own 6000 replaces the base of 0, leaving just the 9000 above it; the own request itself
    // is not counted.
    EXPECT_EQ(citydef::others_above(0, requests), 1u);
}

TEST(TargetBid, caps_the_raise_at_the_budget)
{
    auto requests = others({9000, 5000});
    EXPECT_EQ(citydef::target_bid({.budget = 20000, .base = 1000, .places = 1}, requests), 9000u);
    // First place would cost 9000, and the result is cut to the budget of 4000.
    EXPECT_EQ(citydef::target_bid({.budget = 4000, .base = 1000, .places = 1}, requests), 4000u);
    requests.push_back({7000, true});
    // The cap never pulls the target below the 7000 already bid, even though the budget is
    // smaller.
    EXPECT_EQ(citydef::target_bid({.budget = 4000, .base = 1000, .places = 1}, requests), 7000u);
}

TEST(BidDecision, decides_with_an_own_request)
{
    auto requests = others({9000, 5000});
    requests.push_back({4000, true});
    EXPECT_EQ(
        citydef::bid_decision(board(requests, 3), {.budget = 20000, .base = 0, .places = 1}),
        (BidDecision{BidDecision::Code::Bid, 9000}));
    EXPECT_EQ(
        citydef::bid_decision(board(requests, 3), {.budget = 20000, .base = 0, .places = 2}),
        (BidDecision{BidDecision::Code::Bid, 5000}));
    // For Outbid the number is how many rivals stand above, here 9000 and 5000, and not a sum of
    // money.
    EXPECT_EQ(
        citydef::bid_decision(board(requests, 3), {.budget = 4500, .base = 0, .places = 1}),
        (BidDecision{BidDecision::Code::Outbid, 2}));
    // One click fits the budget, the whole raise does not: no bid above it.
    EXPECT_EQ(
        citydef::bid_decision(board(requests, 3), {.budget = 6000, .base = 0, .places = 1}),
        (BidDecision{BidDecision::Code::Outbid, 2}));
    // Two rivals cannot push the character out of three places, so no raise is needed.
    EXPECT_EQ(
        citydef::bid_decision(board(requests, 3), {.budget = 6000, .base = 0, .places = 3}),
        (BidDecision{BidDecision::Code::Holding, std::nullopt}));
}

TEST(BidDecision, decides_without_an_own_request)
{
    using Code = BidDecision::Code;
    // A place is free, so a budget of 0 does not matter.
    EXPECT_EQ(citydef::bid_decision(board({}, 0), {.budget = 0, .base = 0, .places = 1}).code, Code::FreePlace);

    // Fifty requests in all: one of 12345 at the bottom and 49 of 20000.
    std::vector<FortRequest> full = others({12345});
    for (int i = 1; i < 50; ++i)
    {
        full.push_back({20000, false});
    }
    // Clicks from 10000 pass 12345 at 13000, which fits the budget.
    const BidLimits limits{.budget = 20000, .base = 10000, .places = 60};
    EXPECT_EQ(citydef::bid_decision(board(full, 60), limits), (BidDecision{Code::Bid, 13000}));
    // One short of 13000 is TooExpensive and still reports the price. At 10999 even the first
    // click to 11000 is out of reach, so the code is NoBudget and carries no price.
    EXPECT_EQ(
        citydef::bid_decision(board(full, 60), {.budget = 12999, .base = 10000, .places = 60}),
        (BidDecision{Code::TooExpensive, 13000}));
    EXPECT_EQ(
        citydef::bid_decision(board(full, 60), {.budget = 10999, .base = 10000, .places = 60}),
        (BidDecision{Code::NoBudget, std::nullopt}));

    // Only 30 of the 70 queued requests are listed, so the bid is a single click, 1000 to 2000,
    // with no regard to the 50000 on the board.
    std::vector<FortRequest> thirty(30, FortRequest{50000, false});
    EXPECT_EQ(
        citydef::bid_decision(board(thirty, 70), {.budget = 5000, .base = 1000, .places = 1}),
        (BidDecision{Code::Bid, 2000}));
}

TEST(BidStanding, tells_where_the_character_stands)
{
    using Code = BidStanding::Code;
    auto requests = others({9000, 5000});
    // The boundary is 50 queued requests: 50 is Full and 49 is Open. A non-zero first argument
    // gives Pending even when the queue is full.
    EXPECT_EQ(citydef::bid_standing(0, board(requests, 50)), (BidStanding{Code::Full, std::nullopt}));
    EXPECT_EQ(citydef::bid_standing(0, board(requests, 49)), (BidStanding{Code::Open, std::nullopt}));
    EXPECT_EQ(citydef::bid_standing(100, board(requests, 50)), (BidStanding{Code::Pending, std::nullopt}));
    requests.push_back({6000, true});
    // An own request on the board decides the answer, and the 1 counts the rivals above it, so the
    // leader would have 0.
    EXPECT_EQ(citydef::bid_standing(0, board(requests, 3)), (BidStanding{Code::Ranked, 1}));
}

TEST(BoardSummary, writes_the_board_in_one_line)
{
    struct Case
    {
        FortStatus board;
        std::string summary;
    };

    // Unlike the Ranked number, the rank in the text counts from 1. In the last row the second own
    // bid is counted among the equal bids below, which gives 2.
    const std::vector<Case> cases = {
        {{{{300, false}, {250, true}, {250, false}}, 5, true},
         "5 queued, board 3/2, bottom 250, mine 250 at rank 2 (same bid: 0 above, 1 below)"},
        {{{}, 0, false}, "0 queued, board 0/2, mine off the board"},
        {{{{300, false}, {100, false}}, 2, true}, "2 queued, board 2/2, bottom 100, mine off the board"},
        {{{{300, true}, {100, false}}, 2, true}, "2 queued, board 2/2, bottom 100, mine 300 at rank 1"},
        // Only the first own bid counts.
        {{{{100, false}, {100, true}, {100, true}, {100, false}}, 9, true},
         "9 queued, board 4/2, bottom 100, mine 100 at rank 2 (same bid: 1 above, 2 below)"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(citydef::board_summary(c.board), c.summary);
    }
}

} // namespace

} // namespace citydef_test
