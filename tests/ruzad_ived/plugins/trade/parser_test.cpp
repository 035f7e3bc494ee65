/*
 * Checks how system chat lines become trade entries. The amount and delimiter helpers are tested
 * first, because the line reader's prices, counts and item names come in those forms. Single lines
 * are then read by system kind, and a batch is split into dated entries and lines that couldn't be
 * read. Prices and amounts are integers in thousandths throughout, so 12.5 is 12500.
 */
#include "ruzad_ived/plugins/trade/parser.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trade_parser_test
{

namespace
{

using namespace ruzad_ived::plugins::trade::parser;
using namespace ruzad_ived::plugins::chat::message;

TEST(ParseMilliAmount, reads_thousandths)
{
    struct Case
    {
        std::string text;
        std::optional<std::uint64_t> milli;
    };

    // The number is read from the front and trailing text is ignored, but a second separator or a
    // fourth decimal digit refuses the whole text, even when that digit is 0. The last four rows
    // sit at the 64-bit limit: 18446744073709551.615 is exactly the largest value in thousandths,
    // and .616 would overflow, so it gives nullopt rather than a wrapped amount.
    const std::vector<Case> cases = {
        {"12", 12000},
        {" 12.5 ", 12500},
        {"0,125", 125},
        {".5", 500},
        {"7.", 7000},
        {"3 NV", 3000},
        {"12.5x", 12500},
        {"0.1250", std::nullopt},
        {"1.2.3", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"x1", std::nullopt},
        {"18446744073709551", 18446744073709551000u},
        {"18446744073709551.615", 18446744073709551615u},
        {"18446744073709551.616", std::nullopt},
        {"18446744073709552", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse_milli_amount(c.text), c.milli) << c.text;
    }
}

TEST(ParseNvAmount, walks_back_from_the_first_nv)
{
    EXPECT_EQ(parse_nv_amount("за 2 000 NV"), 2'000'000u);
    // Only digits and grouping blanks are walked over. The comma stops the walk, leaving 5, so
    // this price reads as 5000 and not 1500.
    EXPECT_EQ(parse_nv_amount("1,5 NV"), 5000u);
    // The no-break space also groups digits. The escape takes exactly four hex digits, so the
    // three zeros after it belong to the number. The later "5 NV" is ignored.
    EXPECT_EQ(parse_nv_amount("за 3\u00a0000 NV, потом 5 NV"), 3'000'000u);
    EXPECT_EQ(parse_nv_amount("без денег"), std::nullopt);
    EXPECT_EQ(parse_nv_amount("NV"), std::nullopt);
}

TEST(TakeDelimited, quotes_and_guillemets)
{
    const auto quoted = take_delimited("x \" Монета \" (x3)", "\"");
    ASSERT_TRUE(quoted);
    // The inner text is trimmed, while the remainder keeps its leading blank.
    EXPECT_EQ(quoted->first, "Монета");
    EXPECT_EQ(quoted->second, " (x3)");
    const auto guillemets = take_delimited("«Монета» rest", "«");
    ASSERT_TRUE(guillemets);
    EXPECT_EQ(guillemets->first, "Монета");
    // A missing closing mark yields nullopt, not the rest of the line.
    EXPECT_EQ(take_delimited("«open", "«"), std::nullopt);
}

// The default timestamp equals the one in trade() below. With no server time given, the reader
// keeps the message's own time, so whole entries can be compared.
ChatMessage system_line(std::optional<SystemKind> kind, std::string text, std::uint64_t ts = 1'000'000)
{
    ChatMessage message;
    message.ch = ChatChannel::System;
    message.ts = ts;
    message.sys = kind;
    message.msg = std::move(text);
    return message;
}

TradeEntry trade(TradeSource source, TradeKind kind, std::string name, std::uint64_t nv, std::uint64_t amount)
{
    TradeEntry entry;
    entry.name = std::move(name);
    entry.ts_ms = 1'000'000;
    entry.milli_nv = nv;
    entry.milli_amount = amount;
    entry.kind = kind;
    entry.source = source;
    return entry;
}

TEST(ReadTradeLine, recognises_the_four_sources)
{
    using K = SystemKind;
    using S = TradeSource;

    struct Case
    {
        std::optional<SystemKind> kind;
        std::string text;
        std::optional<TradeEntry> entry;
    };

    // The system kind picks the reader: the same exchange wording under Loot, or with no kind, is
    // refused. An exchange purchase needs the word for "filled", and the item name ends before it
    // or its qualifier. A market price is the sum received, 1 250, not the 5 asked. Market and
    // auction lines state no count, so their amount is 0, whereas a numismatics line without one
    // means a single item, 1000. That count may be written with a Latin or a Cyrillic x.
    const std::vector<Case> cases = {
        {K::Exchange,
         "Вы купили 10 на ресурс Кора дуба частично удовлетворена, заработали? за 50 NV",
         trade(S::Exchange, TradeKind::Buy, "Кора дуба", 50'000, 10'000)},
        {K::Exchange,
         "Вы купили 2,5 на ресурс Кора полностью удовлетворена за 7 NV",
         trade(S::Exchange, TradeKind::Buy, "Кора", 7'000, 2'500)},
        {K::Exchange, "Вы купили 10 на ресурс Кора за 5 NV", std::nullopt},
        {K::Exchange,
         "Заявка на ресурс Кора дуба (12,5) исполнена, вы заработали 100 NV",
         trade(S::Exchange, TradeKind::Sell, "Кора дуба", 100'000, 12'500)},
        {K::Exchange, "Заявка на ресурс Кора (5) (шт) исполнена, вы заработали 100 NV", std::nullopt},
        {K::Market,
         "Сообщение из рынка: у вас купили Меч за 5 NV, вы получили 1 250 NV",
         trade(S::Market, TradeKind::Sell, "Меч", 1'250'000, 0)},
        {K::Market, "Сообщение из рынка: у вас купили Меч за 5 NV", std::nullopt},
        {K::Market, "Сообщение из рынка: у вас купили Меч, вы получили 5", std::nullopt},
        {K::Auction,
         "Ваш лот «Щит» куплен, на счёт зачислено 300 NV",
         trade(S::Auction, TradeKind::Sell, "Щит", 300'000, 0)},
        {K::Auction, "Ваш лот «Щит» снят, зачислено 300 NV", std::nullopt},
        {K::Numismatics,
         "Вы успешно продали предмет «Монета» (x3). Сумма в 30 NV",
         trade(S::Numismatics, TradeKind::Sell, "Монета", 30'000, 3'000)},
        {K::Numismatics,
         "Вы успешно продали предмет \"Монета\" (х3). Сумма в 30 NV",
         trade(S::Numismatics, TradeKind::Sell, "Монета", 30'000, 3'000)},
        {K::Numismatics,
         "Вы успешно продали предмет «Монета». Сумма в 10 NV",
         trade(S::Numismatics, TradeKind::Sell, "Монета", 10'000, 1'000)},
        {K::Numismatics, "Вы успешно продали предмет «Монета». Сумма в 10 золотых", std::nullopt},
        {K::Loot, "Вы купили 10 на ресурс Кора удовлетворена за 5 NV", std::nullopt},
        {std::nullopt, "Вы купили 10 на ресурс Кора удовлетворена за 5 NV", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(read_trade_line(system_line(c.kind, c.text), std::nullopt), c.entry) << c.text;
    }
}

TEST(ParseTradeLines, dates_backlog_lines_and_names_unread_ones)
{
    auto sold = system_line(SystemKind::Auction, "Ваш лот «Щит» куплен, зачислено 300 NV", 5'000'000'000'000);
    // A backlog line carries its game time of day, 00:05:00, besides the time it was received.
    sold.stime = ServerTime{0, 5, 0};
    // Game time 00:20:00 is 21:20:00 UTC.
    const std::uint64_t server_now = 20'000ULL * 86'400'000 + 21ULL * 3'600'000 + 20ULL * 60'000;
    const std::vector<ChatMessage> batch = {
        sold,
        system_line(SystemKind::Market, "Сообщение из рынка: непонятно"),
        system_line(std::nullopt, "x")};
    const auto lines = parse_trade_lines(batch, server_now);
    ASSERT_EQ(lines.entries.size(), 1u);
    // The line is 15 minutes older than the server's 00:20:00, so 900 000 ms come off. They are
    // taken from the message's own timestamp, which is chosen far from server_now to show which of
    // the two is the base.
    EXPECT_EQ(lines.entries[0].ts_ms, 5'000'000'000'000 - 900'000);
    // The market line has a trading kind but unknown wording, so it is reported with its source.
    // The line without a kind is no trade and appears in neither list.
    ASSERT_EQ(lines.unread.size(), 1u);
    EXPECT_EQ(lines.unread[0].first, TradeSource::Market);
    EXPECT_EQ(trade_source_log_name(lines.unread[0].first), "Market");
}

TEST(TradeEntryJson, keys_in_journal_order)
{
    // The keys keep the order of the journal rather than an alphabetical one, and source and kind
    // are written as lowercase words.
    EXPECT_EQ(
        trade_entry_to_json(trade(TradeSource::Numismatics, TradeKind::Sell, "М", 1, 2)).dump(),
        R"({"ts_ms":1000000,"source":"numismatics","kind":"sell","name":"М","milli_nv":1,"milli_amount":2})");
}

} // namespace

} // namespace trade_parser_test
