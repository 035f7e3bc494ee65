/*
 * Follows a journal line from its JSON text to a parsed trade entry, then folds entries into
 * totals and compares their JSON as exact text. Parsing is strict about the fields it knows and
 * reports failures as messages. Folding keeps sales and purchases apart within each source and
 * sums per item name. Money and amounts stay in thousandths along the whole path.
 */
#include "ruzad_ived/plugins/trade/totals.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trade_totals_test
{

namespace
{

using namespace ruzad_ived::plugins::trade::totals;

// Starts from empty totals and applies the entries one by one in the given order, so the tests can
// feed times and sources out of order.
TradeTotals folded(const std::vector<TradeEntry>& entries)
{
    TradeTotals totals;
    for (const auto& entry : entries)
    {
        apply_trade_entry(totals, entry);
    }
    return totals;
}

TEST(ParseTradeEntry, reads_the_six_fields_and_refuses_the_rest)
{
    // The extra "other" key must not fail the line, so journals holding unknown fields can still
    // be read.
    const auto entry = parse_trade_entry(
        R"({"ts_ms":1,"source":"market","kind":"sell","name":"X","milli_nv":2500,"milli_amount":3000,"other":1})");
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ(
        *entry,
        (TradeEntry{
            .name = "X",
            .ts_ms = 1,
            .milli_nv = 2500,
            .milli_amount = 3000,
            .kind = TradeKind::Sell,
            .source = TradeSource::Market}));

    struct Case
    {
        std::string line;
        std::string error;
    };

    // The messages are compared whole, so their wording is part of the contract. A repeated key is
    // an error even though the values could be resolved by taking one, and an unknown variant
    // lists the accepted names in order. A top-level number is quoted in its message, while a
    // string is described by type alone.
    const std::vector<Case> refused = {
        {R"({"ts_ms":1,"source":"market","kind":"sell","name":"X","milli_nv":2500})", "missing field `milli_amount`"},
        {R"({"ts_ms":1,"source":"market","kind":"gift","name":"X","milli_nv":2,"milli_amount":3})",
         "unknown variant `gift`, expected one of `sell`, `buy`"},
        {R"({"ts_ms":1,"source":"shop","kind":"sell","name":"X","milli_nv":2,"milli_amount":3})",
         "unknown variant `shop`, expected one of `exchange`, `market`, `auction`, `numismatics`"},
        {R"({"ts_ms":1,"ts_ms":2,"source":"market","kind":"sell","name":"X","milli_nv":2,"milli_amount":3})",
         "duplicate field `ts_ms`"},
        {"5", "invalid type: integer `5`, expected struct TradeEntry"},
        {R"("sell")", "invalid type: a string, expected struct TradeEntry"},
    };
    for (const auto& c : refused)
    {
        const auto read = parse_trade_entry(c.line);
        ASSERT_FALSE(read) << c.line;
        EXPECT_EQ(read.error().message, c.error) << c.line;
    }
    // The object itself is complete and valid; the text after it is enough to refuse the line.
    EXPECT_FALSE(
        parse_trade_entry(R"({"ts_ms":1,"source":"market","kind":"sell","name":"X","milli_nv":2,"milli_amount":3} x)"));
}

TEST(TradeTotals, fold_by_source_in_declaration_order)
{
    // The auction entry comes first and has the latest time, so neither the source order nor the
    // start time can come from the order of arrival.
    const std::vector<TradeEntry> entries = {
        {.name = "X",
         .ts_ms = 5,
         .milli_nv = 100,
         .milli_amount = 0,
         .kind = TradeKind::Buy,
         .source = TradeSource::Auction},
        {.name = "X",
         .ts_ms = 3,
         .milli_nv = 2500,
         .milli_amount = 3000,
         .kind = TradeKind::Sell,
         .source = TradeSource::Market},
        {.name = "X",
         .ts_ms = 4,
         .milli_nv = 500,
         .milli_amount = 0,
         .kind = TradeKind::Sell,
         .source = TradeSource::Market},
    };
    // The start is the smallest time, 3. Market precedes auction, and its two sales add up to 2500
    // + 500 = 3000 over 2 trades. The purchase of 100 stays out of the overall sold total. Despite
    // their names, the "_nv" sums are in thousandths too.
    EXPECT_EQ(
        trade_totals_to_json(folded(entries)).dump(),
        R"({"started_ts_ms":3,"total_sold_nv":3000,"sources":{)"
        R"("market":{"sold_nv":3000,"bought_nv":0,"sold":{"X":{"milli_nv":3000,"milli_amount":3000,"trades":2}},"bought":{}},)"
        R"("auction":{"sold_nv":0,"bought_nv":100,"sold":{},"bought":{"X":{"milli_nv":100,"milli_amount":0,"trades":1}}}}})");
    // Without entries there is no earliest time, so the key is left out instead of being written
    // as 0 or null.
    EXPECT_EQ(trade_totals_to_json(TradeTotals{}).dump(), R"({"total_sold_nv":0,"sources":{}})");
}

TEST(TradeTotals, a_sale_and_a_purchase_of_one_item)
{
    const auto sell = parse_trade_entry(
        R"({"ts_ms":1,"source":"market","kind":"sell","name":"X","milli_nv":2500,"milli_amount":3000})");
    const auto buy = parse_trade_entry(
        R"({"ts_ms":1,"source":"market","kind":"buy","name":"X","milli_nv":2500,"milli_amount":3000})");
    ASSERT_TRUE(sell && buy);
    const std::vector<TradeEntry> entries = {*sell, *buy};
    // Same item, same source, equal sums: the purchase must neither cancel the sale nor share its
    // record, so the sold total remains 2500 and each side counts 1 trade.
    EXPECT_EQ(
        trade_totals_to_json(folded(entries)).dump(),
        R"({"started_ts_ms":1,"total_sold_nv":2500,"sources":{"market":{"sold_nv":2500,"bought_nv":2500,)"
        R"("sold":{"X":{"milli_nv":2500,"milli_amount":3000,"trades":1}},"bought":{"X":{"milli_nv":2500,"milli_amount":3000,"trades":1}}}}})");
}

} // namespace

} // namespace trade_totals_test
