/*
 * Drives the trade journal's append, clear and totals calls over a sandboxed record store,
 * checking the file's raw bytes, the returned totals and the published events. Each test starts
 * with a fresh fixture and store, and seeds data/trade/Tor1.jsonl either by appending or by
 * writing it directly. Seeding by hand lets a test use lines and line endings that appending would
 * not produce. Totals are checked after the change, so the file and the folded numbers must agree.
 */
#include "rozuz_ovezoz/plugins/trade/records/journal.hpp"

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/record_fixture.hpp"
#include "ruzad_ived/plugins/trade/totals.hpp"

namespace trade_journal_test
{

namespace
{

using namespace rozuz_ovezoz::plugins::trade::journal;
namespace tt = ruzad_ived::plugins::trade::totals;
namespace tj = rozuz_ovezoz::records::totals_journal;

struct TradeJournal : ::testing::Test
{
    test_support::RecordFixture records;
    TradeJournalStore store;
};

// The key order matters: the append test compares the written file with this text byte for byte,
// although its entry names the fields in another order.
constexpr std::string_view MARKET =
    R"({"ts_ms":1,"source":"market","kind":"sell","name":"X","milli_nv":2500,"milli_amount":0})";
constexpr std::string_view AUCTION =
    R"({"ts_ms":2,"source":"auction","kind":"sell","name":"Лот","milli_nv":900,"milli_amount":0})";
// Has inner blanks and no source. Parsing and writing it again would change the spacing, so it
// shows that a kept line is copied as text.
constexpr std::string_view ODD = R"({ "ts_ms" : 3, "kind":"gift"})";

TEST_F(TradeJournal, appends_lines_in_key_order_and_folds_them)
{
    const std::vector<TradeEntry> entries = {
        {.name = "X",
         .ts_ms = 1,
         .milli_nv = 2500,
         .milli_amount = 0,
         .kind = tt::TradeKind::Sell,
         .source = TradeSource::Market},
    };
    const auto totals = append_trades(store, records.ports, entries);
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->total_sold_nv, 2500u);
    EXPECT_EQ(records.box.read("data/trade/Tor1.jsonl"), std::string(MARKET) + "\n");
}

TEST_F(TradeJournal, clearing_one_source_keeps_the_other_lines_byte_for_byte)
{
    // CRLF, a blank line and an odd line in one file: kept lines come out unchanged, each ended by
    // a single "\n", and the blank line goes.
    records.box.write(
        "data/trade/Tor1.jsonl",
        std::string(MARKET) + "\r\n" + std::string(AUCTION) + "\n\n" + std::string(ODD) + "\n");
    ASSERT_TRUE(clear_trade_source(store, records.ports, TradeSource::Auction));
    EXPECT_EQ(records.box.read("data/trade/Tor1.jsonl"), std::string(MARKET) + "\n" + std::string(ODD) + "\n");
    const auto events = records.sink->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "trade:totals");
    // The expected payload is folded from the market entry alone, so the odd line that stays in
    // the file must add nothing to the totals.
    const auto rebuilt = tt::parse_trade_entry(MARKET);
    ASSERT_TRUE(rebuilt);
    const std::vector<TradeEntry> left = {*rebuilt};
    EXPECT_EQ(
        events[0].payload,
        nlohmann::json::parse(
            tt::trade_totals_to_json(tj::fold_entries(store, std::span<const TradeEntry>(left))).dump()));
    // With the auction line still counted this would be 2500 + 900 = 3400.
    EXPECT_EQ(tj::read_totals(store, records.ports)->total_sold_nv, 2500u);
}

TEST_F(TradeJournal, clearing_everything_without_a_file_publishes_zero_totals)
{
    // No source given means all of them; a missing file is no error, and the zero totals are still
    // published.
    ASSERT_TRUE(clear_trade_source(store, records.ports, std::nullopt));
    EXPECT_EQ(records.sink->texts(), (std::vector<std::string>{R"(trade:totals {"sources":{},"total_sold_nv":0})"}));
    // Clearing one source of a missing journal leaves an empty one.
    ASSERT_TRUE(clear_trade_source(store, records.ports, TradeSource::Market));
    EXPECT_EQ(records.box.read("data/trade/Tor1.jsonl"), "");
}

TEST_F(TradeJournal, loading_the_totals_removes_the_older_exchange_journal)
{
    records.box.write("data/exchange-trades/Tor1.jsonl", "old\n");
    records.box.write("data/exchange-trades/Tor2.jsonl", "other\n");
    // The removal is a side effect of reading the totals, and it is limited to the current key:
    // the Tor2 file must stay.
    ASSERT_TRUE(tj::read_totals(store, records.ports));
    EXPECT_FALSE(std::filesystem::exists(records.box.path("data/exchange-trades/Tor1.jsonl")));
    EXPECT_TRUE(std::filesystem::exists(records.box.path("data/exchange-trades/Tor2.jsonl")));
}

} // namespace

} // namespace trade_journal_test
