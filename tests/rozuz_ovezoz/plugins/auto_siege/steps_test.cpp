/*
 * Runs the siege step helpers on literal times, boards and replies, and compares the results and
 * the exact Russian lines they produce. Many of the tests loop over a table of named cases, so
 * covering one more input means adding a row. The tests follow the course of a siege: time slot,
 * leads before it, announcement, join, bidding, and the text for not being drawn. Bidding is
 * checked in two halves: read_bid_reply turns an executor reply into a BidReply, then judge_bid
 * takes a BidReply and a mutable BidState and gives a line and whether to go on. Times of day are
 * in seconds, while leads and announcement times are in milliseconds.
 */
#include "rozuz_ovezoz/plugins/auto_siege/steps.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/auto_siege.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/records/heard.hpp"
#include "ruzad_ived/plugins/auto_siege/catalog.hpp"

namespace siege_steps_test
{

namespace
{

namespace siege = rozuz_ovezoz::plugins::auto_siege;
namespace bid = rozuz_ovezoz::plugins::auto_siege::bid;
namespace auto_siege_kinds = rozuz_ovezoz::plugins::auto_siege::kinds;
namespace sq = rozuz_ovezoz::sequences;
namespace catalog = ruzad_ived::plugins::auto_siege::catalog;
namespace bids = ruzad_ived::plugins::auto_siege::page::citydef;
using Code = bids::BidDecision::Code;
using Row = ruzad_ived::plugins::auto_siege::page::siege::FortRequest;

// Clock time as seconds since midnight: hm(6, 43) is 21600 + 2580 = 24180. Nothing is
// range-checked.
constexpr std::uint32_t hm(std::uint32_t h, std::uint32_t m, std::uint32_t s = 0)
{
    return h * 3600 + m * 60 + s;
}

// Builds an active board whose total equals the number of rows passed in. A row is an amount and a
// flag that marks it as the own one, as in {2000, true}.
bids::BidBoard board(std::vector<Row> rows)
{
    bids::BidBoard out;
    // The count must be taken before the move on the next line, since a moved-from vector can't be
    // relied on to keep its rows.
    out.total_requests = static_cast<std::uint32_t>(rows.size());
    out.requests = std::move(rows);
    out.active = true;
    return out;
}

TEST(SiegeSlots, the_slot_is_the_latest_time_not_after_now_counting_back_across_midnight)
{
    struct Case
    {
        const char* name;
        // Index into catalog::SIEGE_KINDS, so these rows depend on the order of that array: 2 has
        // to stay Octal and 3 the watchtower.
        std::size_t kind;
        std::uint32_t now;
        // A time of day, not an absolute time, so it can be larger than now: 00:10 is 600 and its
        // slot, 18:40, is 67200. Subtracting one from the other needs care around midnight.
        std::uint32_t slot;
    };

    // The comparison is inclusive: at 10:40:00 the 10:40 slot is already taken, while 10:39:59
    // still belongs to 06:40. If no slot has been reached yet today, the last one of the day
    // before is used. Whole days in the input do not matter: 02:41 plus 86400 still gives 02:40.
    const std::vector<Case> cases = {
        {"06:43 takes 06:40", 0, hm(6, 43), hm(6, 40)},
        {"exactly at a slot", 0, hm(10, 40), hm(10, 40)},
        {"a second before the next slot", 0, hm(10, 39, 59), hm(6, 40)},
        {"00:10 takes 18:40 of the day before", 0, hm(0, 10), hm(18, 40)},
        {"Octal just after midnight takes 20:30", 2, hm(0, 29), hm(20, 30)},
        {"the watchtower at 23:45", 3, hm(23, 45), hm(23, 30)},
        {"a time past one day wraps", 1, hm(2, 41) + 86400, hm(2, 40)},
    };
    for (const auto& c : cases)
    {
        // Adds the case name to a failure message, because the check below is the same source line
        // for the whole table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(siege::slot_start_of(catalog::SIEGE_KINDS[c.kind].times, c.now), c.slot);
    }
    // The two draws of the 06:40 slot at 06:43.
    const std::uint32_t slot = siege::slot_start_of(catalog::SIEGE_KINDS[0].times, hm(6, 43));
    // The draw offsets count from the start of the slot, not from the current time. From 06:40 the
    // first draw is 300 s later and the second 360 s later, even though the clock already shows
    // 06:43.
    EXPECT_EQ(slot + siege::FIRST_DRAW_S, hm(6, 45));
    EXPECT_EQ(slot + siege::SECOND_DRAW_S, hm(6, 46));
}

// The leads of successive reads, each read made exactly at its lead.
std::vector<std::uint64_t> ladder(bool early)
{
    std::vector<std::uint64_t> out;
    std::optional<std::uint64_t> last;
    // The previous lead goes in, or nullopt for the first read, and nullopt comes out when the
    // ladder is finished. Feeding each result back walks down it: 60000 gives 50000, and in the
    // end 3000 gives nothing.
    while (const auto lead = siege::next_lead_ms(last, early))
    {
        // Kept in seconds to make the expected lists readable; the value fed back on the next line
        // stays in milliseconds.
        out.push_back(*lead / 1000);
        last = *lead;
        // Gives up after 41 entries, so a ladder that stops shrinking fails the comparison instead
        // of hanging the test run.
        if (out.size() > 40)
        {
            break;
        }
    }
    return out;
}

TEST(SiegeLeadLadder, early_reads_start_at_300_s_late_ones_at_60_s_and_both_end_at_3_s)
{
    // The early ladder falls by 30 s down to 60 s. From there both share one tail: 10 s steps down
    // to 10, then 5 and 3.
    EXPECT_EQ(
        ladder(true),
        (std::vector<std::uint64_t>{300, 270, 240, 210, 180, 150, 120, 90, 60, 50, 40, 30, 20, 10, 5, 3}));
    EXPECT_EQ(ladder(false), (std::vector<std::uint64_t>{60, 50, 40, 30, 20, 10, 5, 3}));

    struct Case
    {
        std::uint64_t last;
        bool early;
        std::optional<std::uint64_t> lead;
    };

    // The next lead is the largest rung strictly below the last one: 3001 still gets 3000, but
    // 3000 itself gets nothing, which is what ends the loop. The last lead need not be a rung:
    // 95000 gives 90000. At 299999 the early flag decides between 270000 and 60000, because the
    // late ladder has no rung above 60 s.
    const std::vector<Case> cases = {
        {3001, false, 3000},
        {3000, false, std::nullopt},
        {5000, false, 3000},
        {5001, false, 5000},
        {299999, true, 270000},
        {299999, false, 60000},
        {90000, true, 60000},
        {95000, true, 90000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.last);
        EXPECT_EQ(siege::next_lead_ms(c.last, c.early), c.lead);
    }
}

TEST(SiegeHeard, an_announcement_counts_within_300000_ms_of_the_siege_either_side)
{
    // Siege time in milliseconds, large enough that subtracting the window from it does not wrap
    // below zero in unsigned arithmetic.
    constexpr std::uint64_t AT = 1'800'000'000'000;

    struct Case
    {
        const char* name;
        std::optional<siege::SiegeHeard> heard;
        bool counts;
    };

    // Both ends of the window are inclusive. The times are unsigned, so the distance has to be
    // taken in the right direction on each side: a plain heard minus siege would wrap for the rows
    // before the siege. In the last row the moment is a perfect match but target 2 was heard while
    // 0 is asked about, so time alone is not enough.
    const std::vector<Case> cases = {
        {"nothing heard", std::nullopt, false},
        {"exactly 300000 after", siege::SiegeHeard{0, AT + 300000}, true},
        {"300001 after", siege::SiegeHeard{0, AT + 300001}, false},
        {"exactly 300000 before", siege::SiegeHeard{0, AT - 300000}, true},
        {"300001 before", siege::SiegeHeard{0, AT - 300001}, false},
        {"another target in the window", siege::SiegeHeard{2, AT}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(siege::announces(c.heard, 0, AT), c.counts);
    }

    // The slot starts empty and holds a single announcement. Noting target 1 drops the one for
    // target 3, so an announcement of a different siege also displaces the earlier one.
    siege::SiegeHeardSlot slot;
    EXPECT_EQ(siege::last_siege_heard(slot), std::nullopt);
    siege::note_siege_heard(slot, 3, AT);
    siege::note_siege_heard(slot, 1, AT + 5);
    EXPECT_EQ(siege::last_siege_heard(slot), (siege::SiegeHeard{1, AT + 5})) << "the last one heard is kept";
}

TEST(SiegeAwaitDetail, minutes_are_rounded_up_while_the_siege_is_ahead)
{
    constexpr std::uint64_t AT = 1'800'000'000'000;
    const std::string name = "Октал";
    // The arguments are the name, the siege time and the current time, in that order. With 61000
    // ms left the line says 2 minutes, and with 1 ms left it still says 1, so it does not show
    // zero minutes while the siege is ahead.
    EXPECT_EQ(siege::await_detail(name, AT, AT - 61000), "Октал: жду объявления, осада через 2 мин");
    EXPECT_EQ(siege::await_detail(name, AT, AT - 60000), "Октал: жду объявления, осада через 1 мин");
    EXPECT_EQ(siege::await_detail(name, AT, AT - 1), "Октал: жду объявления, осада через 1 мин");
    // From the siege moment on, the minutes are dropped. A current time 20 s past the siege gives
    // the same text, so the two times have to be compared before they are subtracted, or the
    // unsigned difference would wrap.
    EXPECT_EQ(siege::await_detail(name, AT, AT), "Октал: жду объявления осады");
    EXPECT_EQ(siege::await_detail(name, AT, AT + 20000), "Октал: жду объявления осады");
}

TEST(SiegeJoin, the_tower_answers_end_the_step_incomplete_except_a_join)
{
    struct Case
    {
        const char* name;
        auto_siege_kinds::CitydefJoinReply reply;
        // A value ends the step with that outcome; nullopt means the reply was a join and the step
        // can carry on.
        std::optional<sq::StepOutcome> outcome;
    };

    // The refused and failed replies carry their own text, which is put after a fixed prefix,
    // while the two replies without data map to fixed sentences.
    const std::vector<Case> cases = {
        {"rejected",
         auto_siege_kinds::CitydefRefused{"Вы уже подали заявку"},
         sq::outcome::Incomplete{"заявка отклонена: Вы уже подали заявку"}},
        {"no siege",
         auto_siege_kinds::CitydefNotOffered{},
         sq::outcome::Incomplete{"заявки не принимаются — осады нет"}},
        {"not a tower",
         auto_siege_kinds::CitydefNotTower{},
         sq::outcome::Incomplete{"это не башня — заявка не подана"}},
        {"not filed", auto_siege_kinds::CitydefFailed{"сеть"}, sq::outcome::Incomplete{"заявка не подана: сеть"}},
        {"joined",
         auto_siege_kinds::CitydefJoined{.bid_placed = false, .total = 3, .my_bid = std::nullopt},
         std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(siege::join_refusal(c.reply), c.outcome);
    }
}

TEST(SiegeJoin, the_join_line_names_defenders_the_bid_and_the_groups)
{
    struct Case
    {
        const char* name;
        auto_siege_kinds::CitydefJoined joined;
        std::vector<std::string> groups;
        std::string line;
    };

    // The bid appears when bid_placed is set and my_bid has an amount; if either is missing, that
    // part is left out and the rest of the line stands. The group wording changes from singular to
    // plural at two names, and an empty list drops the part together with its comma.
    const std::vector<Case> cases = {
        {"no bid, no groups",
         {.bid_placed = false, .total = 7, .my_bid = std::nullopt},
         {},
         "Авто-Осада: заявка принята (Октал) — защитников 7"},
        {"a bid and one group",
         {.bid_placed = true, .total = 8, .my_bid = 1000},
         {"Башня"},
         "Авто-Осада: заявка принята (Октал) — защитников 8, ставка 1000 NV, группа боя «Башня»"},
        {"a bid not placed shows none though the row has one",
         {.bid_placed = false, .total = 8, .my_bid = 2000},
         {"А", "Б"},
         "Авто-Осада: заявка принята (Октал) — защитников 8, группы боя «А», «Б»"},
        {"placed without an amount",
         {.bid_placed = true, .total = 2, .my_bid = std::nullopt},
         {},
         "Авто-Осада: заявка принята (Октал) — защитников 2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(siege::joined_line("Октал", c.joined, c.groups), c.line);
    }
    // Budgets are rounded down to whole clicks of 1000 and are at least one click: 2500 gives
    // 2000, while 0 and 999 both give 1000.
    EXPECT_EQ(siege::budget_of(0), 1000u);
    EXPECT_EQ(siege::budget_of(999), 1000u);
    EXPECT_EQ(siege::budget_of(2500), 2000u);
    EXPECT_EQ(siege::budget_of(5000), 5000u);
    // The cap and the bid pass through as given, but the third argument does not: 40 comes out as
    // a place of 25.
    EXPECT_EQ(siege::bid_rule(5000, 1000, 40), (auto_siege_kinds::BidRule{.cap = 5000, .bid = 1000, .place = 25}));
}

TEST(SiegeBidReplies, the_tower_executor_answers_map_onto_the_bid_replies)
{
    const auto ranked = [](std::uint32_t above) {
        return bids::BidStanding{.code = bids::BidStanding::Code::Ranked, .count = above};
    };
    const bids::BidBoard queue = board({{3000, false}, {2000, true}});

    struct Case
    {
        const char* name;
        auto_siege_kinds::SiegeBidReply reply;
        // Amount paid before this reply. Zero makes the reply a first bid, anything else a raise.
        std::uint64_t paid;
        // Zero means the bid answers the board as it stands; a non-zero value marks it as made
        // ahead of need.
        std::uint32_t advance;
        siege::BidReply expected;
    };

    // The executor reply does not say which move was made, so it is derived from paid and advance:
    // 0 and 0 give PaidRows, 0 and 3 give Advance, 2000 and 0 give PushedOut, 2000 and 1 give
    // TopUp. If the reply has no own bid, the amount is worked out from the clicks: 2000 + 1 *
    // 1000 = 3000. A pending standing has no count, so above becomes 0 with in_first_rows false;
    // that 0 does not mean a top place.
    const std::vector<Case> cases = {
        {"a verdict keeps its board",
         auto_siege_kinds::SiegeBidVerdict{
             .verdict = {Code::Holding, std::nullopt},
             .total = 2,
             .my_bid = 2000,
             .board = queue},
         0,
         0,
         bid::NotBidding{.plan = {Code::Holding, std::nullopt}, .board = queue}},
        {"a first bid without advance takes the paid rows",
         auto_siege_kinds::SiegeBidFinished{.clicks = 2, .total = 9, .standing = ranked(1), .my_bid = 2000},
         0,
         0,
         bid::Placed{
             .move = bid::Move::PaidRows,
             .bid = 2000,
             .defenders = 9,
             .above = 1,
             .in_first_rows = true,
             .clicks = 2}},
        {"a first bid with advance is an advance bid",
         auto_siege_kinds::SiegeBidFinished{.clicks = 1, .total = 9, .standing = ranked(0), .my_bid = 1000},
         0,
         3,
         bid::Placed{
             .move = bid::Move::Advance,
             .bid = 1000,
             .defenders = 9,
             .above = 0,
             .in_first_rows = true,
             .clicks = 1}},
        {"a raise without advance follows a push out",
         auto_siege_kinds::SiegeBidFinished{
             .clicks = 1,
             .total = 9,
             .standing = {bids::BidStanding::Code::Pending, std::nullopt},
             .my_bid = std::nullopt},
         2000,
         0,
         bid::Placed{
             .move = bid::Move::PushedOut,
             .bid = 3000,
             .defenders = 9,
             .above = 0,
             .in_first_rows = false,
             .clicks = 1}},
        {"a raise with advance tops up",
         auto_siege_kinds::SiegeBidFinished{.clicks = 1, .total = 9, .standing = ranked(2), .my_bid = 3000},
         2000,
         1,
         bid::Placed{
             .move = bid::Move::TopUp,
             .bid = 3000,
             .defenders = 9,
             .above = 2,
             .in_first_rows = true,
             .clicks = 1}},
        {"out of time",
         auto_siege_kinds::SiegeBidOutOfTime{.clicks = 2, .price = 7000},
         0,
         0,
         bid::OutOfTime{.amount = 7000, .clicks = 2}},
        {"a refused click",
         auto_siege_kinds::SiegeBidBurstEnded{.clicks = 1, .text = "Нет денег"},
         0,
         0,
         bid::Unconfirmed{.text = "Нет денег", .clicks = 1}},
        {"a failed read",
         auto_siege_kinds::SiegeBidFailed{"страница не башня"},
         0,
         0,
         bid::ReadFailed{"страница не башня"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(siege::read_bid_reply(c.reply, c.paid, c.advance), c.expected);
    }
}

TEST(SiegeBidReplies, verdicts_are_written_in_their_debug_form)
{
    // The written names differ from the enumerators: TooExpensive becomes BoardFull and FreePlace
    // becomes NoDraw. The attached number is labelled by meaning, as a price or as a count above,
    // and codes without a number print the bare name.
    EXPECT_EQ(siege::plan_debug({Code::TooExpensive, 3000}), "BoardFull { price: 3000 }");
    EXPECT_EQ(siege::plan_debug({Code::Outbid, 2}), "Capped { above: 2 }");
    EXPECT_EQ(siege::plan_debug({Code::Holding, std::nullopt}), "OnBoard");
    EXPECT_EQ(siege::plan_debug({Code::FreePlace, std::nullopt}), "NoDraw");
    EXPECT_EQ(siege::plan_debug({Code::NoBudget, std::nullopt}), "OverBudget");
    EXPECT_EQ(siege::plan_debug({Code::Bid, 1000}), "Bid");
}

TEST(SiegeBidReplies, rows_above_count_others_above_the_larger_of_paid_and_the_own_row)
{
    // Nothing is paid, so the own row sets the threshold of 2000; 5000 and 3000 lie above it and
    // 1000 does not.
    EXPECT_EQ(siege::rows_above(board({{5000, false}, {3000, false}, {2000, true}, {1000, false}}), 0), 2u);
    // Here the paid 4000 outweighs the own row of 2000, so the 3000 row no longer counts.
    EXPECT_EQ(siege::rows_above(board({{5000, false}, {3000, false}, {2000, true}}), 4000), 1u);
    // An equal amount is not above: the 3000 row is left out against a paid 3000.
    EXPECT_EQ(siege::rows_above(board({{5000, false}, {3000, false}}), 3000), 1u) << "no own row: paid alone";
    EXPECT_EQ(siege::rows_above(board({{5000, false}, {1000, true}, {4000, true}}), 0), 1u) << "the first own row";
}

TEST(SiegeBidVerdicts, each_reply_posts_its_line_and_says_whether_bidding_goes_on)
{
    struct Case
    {
        const char* name;
        siege::BidReply reply;
        std::uint64_t budget;
        std::uint64_t paid;
        std::optional<std::string> line;
        bool go_on;
        // Flag left in the state afterwards. It differs from go_on in one row: running out of time
        // before a click stops the bidding but leaves the flag set, while running out after two
        // clicks clears it.
        bool still_bidding;
        // A placed bid overwrites the paid amount with the bid in the reply, even when the verdict
        // is that it did not rise. Holding takes the amount of the own row if the board has one.
        // The other replies leave it alone.
        std::uint64_t paid_after;
    };

    // The fixed counts turn up in the expected lines: 12 defenders, 2 above, and 3 clicks,
    // reported as 3000 NV paid on top.
    const auto placed = [](bid::Move move, std::uint64_t amount, bool first_rows) {
        return bid::Placed{
            .move = move,
            .bid = amount,
            .defenders = 12,
            .above = 2,
            .in_first_rows = first_rows,
            .clicks = 3};
    };
    // The default board has no rows, so a Holding verdict built with it finds no own row and keeps
    // the old paid amount.
    const auto idle = [](Code code, std::optional<std::uint64_t> value, bids::BidBoard queue = {}) {
        return bid::NotBidding{.plan = {code, value}, .board = std::move(queue)};
    };
    // A placed bid succeeds if it is in the first rows and above the amount paid before: 2000
    // against 2000 fails, and so does 5000 off the first rows. That check needs the old paid
    // amount, so it must come before the overwrite. With a budget of 1000, a placed, held or
    // capped bid ends the bidding, as there is no room for a second click; a free place goes on
    // even then. For TooExpensive, the paid amount picks the sentence: pushed out at 2000, no bid
    // made at 0.
    const std::vector<Case> cases = {
        {"read failed", bid::ReadFailed{"x"}, 5000, 0, std::nullopt, true, true, 0},
        {"paid rows",
         placed(bid::Move::PaidRows, 3000, true),
         5000,
         0,
         "Авто-Осада: защитников уже 12, беру платные ряды — ставка 3000 NV",
         true,
         true,
         3000},
        {"advance",
         placed(bid::Move::Advance, 3000, true),
         5000,
         0,
         "Авто-Осада: защитников 12, ставлю заранее — ставка 3000 NV",
         true,
         true,
         3000},
        {"pushed out",
         placed(bid::Move::PushedOut, 4000, true),
         5000,
         2000,
         "Авто-Осада: вытеснили из первых рядов — ставка поднята до 4000 NV",
         true,
         true,
         4000},
        {"top up",
         placed(bid::Move::TopUp, 4000, true),
         5000,
         2000,
         "Авто-Осада: выше моей ставки уже 2 — доплачиваю заранее, ставка 4000 NV",
         true,
         true,
         4000},
        {"placed with a budget of one click ends",
         placed(bid::Move::PaidRows, 1000, true),
         1000,
         0,
         "Авто-Осада: защитников уже 12, беру платные ряды — ставка 1000 NV",
         false,
         false,
         1000},
        {"placed, not above what was paid",
         placed(bid::Move::PaidRows, 2000, true),
         5000,
         2000,
         "Авто-Осада: ставка не видна (на доске 2000 NV, доплачено 3000 NV) — дальше не повышаю",
         false,
         false,
         2000},
        {"raised, not above what was paid",
         placed(bid::Move::TopUp, 2000, true),
         5000,
         2000,
         "Авто-Осада: ставка не поднялась (на доске 2000 NV, доплачено 3000 NV) — дальше не повышаю",
         false,
         false,
         2000},
        {"placed off the first rows",
         placed(bid::Move::PushedOut, 5000, false),
         5000,
         2000,
         "Авто-Осада: ставка не поднялась (в первых рядах её нет, доплачено 3000 NV) — дальше не повышаю",
         false,
         false,
         5000},
        {"out of time after clicks",
         bid::OutOfTime{.amount = 6000, .clicks = 2},
         9000,
         0,
         "Авто-Осада: до отбора не успеваю докликать до 6000 NV — доплачено 2000 NV, дальше не повышаю",
         false,
         false,
         0},
        {"out of time before a click",
         bid::OutOfTime{.amount = 6000, .clicks = 0},
         9000,
         0,
         "Авто-Осада: до отбора не успеваю докликать до 6000 NV — ставку не делаю",
         false,
         true,
         0},
        {"unconfirmed after clicks",
         bid::Unconfirmed{.text = "Нет денег", .clicks = 2},
         9000,
         0,
         "Авто-Осада: ставка не подтверждена — Нет денег; до этого уже доплачено 2000 NV",
         false,
         false,
         0},
        {"unconfirmed at once",
         bid::Unconfirmed{.text = "Нет денег", .clicks = 0},
         9000,
         0,
         "Авто-Осада: ставка не подтверждена — Нет денег",
         false,
         false,
         0},
        {"over budget",
         idle(Code::NoBudget, std::nullopt),
         2000,
         2000,
         "Авто-Осада: вытеснили из первых рядов, лимит 2000 NV исчерпан",
         false,
         false,
         2000},
        {"board full with a bid",
         idle(Code::TooExpensive, 8000),
         3000,
         2000,
         "Авто-Осада: вытеснили из первых рядов — место стоит от 8000 NV, лимит 3000 NV, не повышаю",
         false,
         false,
         2000},
        {"board full without a bid",
         idle(Code::TooExpensive, 8000),
         3000,
         0,
         "Авто-Осада: платные ряды заполнены, место стоит от 8000 NV — выше лимита 3000 NV, ставку не делаю",
         false,
         false,
         0},
        {"capped",
         idle(Code::Outbid, 3),
         2000,
         0,
         "Авто-Осада: выше моей ставки 3, лимит 2000 NV исчерпан — дальше не повышаю",
         true,
         true,
         0},
        {"capped with one click of budget",
         idle(Code::Outbid, 3),
         1000,
         0,
         "Авто-Осада: выше моей ставки 3, лимит 1000 NV исчерпан — дальше не повышаю",
         false,
         false,
         0},
        {"on board",
         idle(Code::Holding, std::nullopt, board({{1000, false}, {4000, true}})),
         5000,
         2000,
         std::nullopt,
         true,
         true,
         4000},
        {"on board with one click of budget",
         idle(Code::Holding, std::nullopt),
         1000,
         1000,
         std::nullopt,
         false,
         false,
         1000},
        {"no draw", idle(Code::FreePlace, std::nullopt), 1000, 0, std::nullopt, true, true, 0},
        {"bid", idle(Code::Bid, 1000), 5000, 0, std::nullopt, false, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case because judge_bid writes to it; a shared state would carry the
        // paid amount and the flags into the next row.
        siege::BidState state{.budget_nv = c.budget, .paid_nv = c.paid, .still_bidding = true, .capped_told = false};
        const auto verdict = siege::judge_bid(c.reply, state);
        EXPECT_EQ(verdict.line, c.line);
        EXPECT_EQ(verdict.go_on, c.go_on);
        EXPECT_EQ(state.still_bidding, c.still_bidding);
        EXPECT_EQ(state.paid_nv, c.paid_after);
    }
}

TEST(SiegeBidVerdicts, a_capped_verdict_posts_once_per_draw_moment)
{
    siege::BidState state{.budget_nv = 3000, .paid_nv = 0, .still_bidding = true, .capped_told = false};
    const siege::BidReply capped = bid::NotBidding{.plan = {Code::Outbid, 1}, .board = {}};
    // The first capped verdict posts its line and sets capped_told in the state, which silences
    // the next one.
    EXPECT_TRUE(siege::judge_bid(capped, state).line.has_value());
    const auto again = siege::judge_bid(capped, state);
    EXPECT_FALSE(again.line.has_value());
    // A silent verdict is not a stop: the caller has to look at go_on, not at whether there is a
    // line.
    EXPECT_TRUE(again.go_on);
    state.capped_told = false; // the next draw moment's watch
    // judge_bid does not clear capped_told on its own, so whoever starts a new draw moment has to
    // reset it or the line stays suppressed.
    EXPECT_TRUE(siege::judge_bid(capped, state).line.has_value());
}

TEST(SiegeNotDrawn, the_text_names_the_own_row_or_the_bid_pushed_out)
{
    struct Case
    {
        const char* name;
        // The last board read before the draw, or nullopt if none was seen.
        std::optional<bids::BidBoard> last;
        bool bidding;
        std::uint64_t paid;
        std::string text;
    };

    // The longer texts need a board, active bidding and a paid amount above zero; without any one
    // of them the short text is used. When all three are there, an own row on the last board
    // decides between having been in the first rows and having been pushed out. In the row that is
    // not bidding, 3000 is paid and no own row is found, so the flag alone keeps it from being
    // told as pushed out.
    const std::vector<Case> cases = {
        {"no board seen", std::nullopt, true, 3000, "в бой не отобрали"},
        {"own row on the last board",
         board({{5000, false}, {3000, true}}),
         true,
         3000,
         "в бой не отобрали, хотя ставка 3000 NV была в первых рядах"},
        {"pushed out",
         board({{5000, false}, {4000, false}}),
         true,
         3000,
         "в бой не отобрали — ставку 3000 NV вытеснили из первых рядов"},
        {"not bidding", board({{5000, false}}), false, 3000, "в бой не отобрали"},
        {"nothing paid", board({{5000, false}}), true, 0, "в бой не отобрали"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(siege::not_drawn_text(c.last, c.bidding, c.paid), c.text);
    }
}

} // namespace

} // namespace siege_steps_test
