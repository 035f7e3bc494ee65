/*
 * Checks the readers that turn game messages into loot entries, and the writer that turns entries
 * into JSON. Builders make the expected findings with a timestamp of 7, the same value the tests
 * hand to the message parser, so whole findings can be compared. Quest lines go through a separate
 * reader that reports both an entry and whether a reward could not be read.
 */
#include "ruzad_ived/plugins/loot/parser.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace loot_parser_test
{

namespace
{

using namespace ruzad_ived::plugins::loot::parser;

Finding item(std::string name)
{
    Finding f;
    f.ts_ms = 7;
    f.name = std::move(name);
    return f;
}

// Absent grams stand for a weight that was missing or unreadable; the finding itself is still
// kept.
Finding resource(std::string name, std::optional<std::uint32_t> grams)
{
    Finding f = item(std::move(name));
    f.kind = FindingKind::Resource;
    f.weight_g = grams;
    return f;
}

// The name is left empty, as the parser also leaves it for money.
Finding money(std::uint64_t amount, LootCurrency currency = LootCurrency::Nv)
{
    Finding f = item("");
    f.kind = FindingKind::Money;
    f.amount = amount;
    f.currency = currency;
    return f;
}

TEST(ParseLootMessage, segments)
{
    struct Case
    {
        std::string body;
        std::vector<Finding> findings;
    };

    // Weights are kilograms with a decimal comma, rounded to grams: 0,35 gives 350, 0,0015 gives 2
    // and 0,0014 gives 1. Money drops its fraction, so 12,50 gives 12, and needs the currency
    // after the number. A name runs to the first closing quote, so a kind word or an opening quote
    // inside it starts no new segment.
    const std::vector<Case> cases = {
        {"Вещь «Кольцо» Ресурс «Кора дуба» (0,35) Денежные средства «1 250 NV»",
         {item("Кольцо"), resource("Кора дуба", 350), money(1250)}},
        {"Вещь «Вещь дня»", {item("Вещь дня")}},
        {"Вещь «Ресурс «Кора»", {item("Ресурс «Кора")}},
        {"Ресурс «A» (2)", {resource("A", 2000)}},
        {"Ресурс «A» (0,0015)", {resource("A", 2)}},
        {"Ресурс «A» (0,0014)", {resource("A", 1)}},
        {"Ресурс «A» (много)", {resource("A", std::nullopt)}},
        {"Ресурс «A»", {resource("A", std::nullopt)}},
        {"Денежные средства «12,50 NV»", {money(12)}},
        {"Денежные средства «$100»", {}},
        {"Денежные средства «100 $»", {money(100, LootCurrency::Dollars)}},
        {"Денежные средства «100»", {}},
        {"Вещь «»", {item("")}},
        {"Вещь без кавычек", {}},
        {"«Вещь» «Ресурс»", {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse_loot_message(c.body, 7), c.findings) << c.body;
    }
    EXPECT_EQ(parse_bot_search_line("Результат обыска бота: Вещь «Кольцо»", 7), std::vector<Finding>{item("Кольцо")});
    // Without the search prefix a line gives nothing, even if its body would parse.
    EXPECT_TRUE(parse_bot_search_line("Вещь «Кольцо»", 7).empty());
}

TEST(QuestExpReward, sums_counting_rewards)
{
    struct Case
    {
        std::string line;
        std::optional<std::uint64_t> total;
        bool unreadable;
    };

    // A zero total gives no entry but is not an error, whereas an amount with a space, a sign or a
    // letter sets the unreadable flag. Rewards that are not experience are passed over, so 10 and
    // 5 around an item make 15. The last case stops at the largest 64-bit value instead of
    // wrapping to 0.
    const std::vector<Case> cases = {
        {"Квест выполнен. Вы получили: Опыт (15).", 15, false},
        {"Квест выполнен. Вы получили: Опыт (150), Опыт (50).", 200, false},
        {"Квест выполнен. Вы получили: Опыт (10), Вещь, Опыт (5)", 15, false},
        {"Квест выполнен. Вы получили: Опыт (0)", std::nullopt, false},
        {"Квест выполнен. Вы получили: Опыт (1 500)", std::nullopt, true},
        {"Квест выполнен. Вы получили: Опыт (+5)", std::nullopt, true},
        {"Квест выполнен. Вы получили: Опыт (5a)", std::nullopt, true},
        {"Квест выполнен. Вы получили: Вещь", std::nullopt, false},
        {"Опыт (5)", std::nullopt, false},
        {"Квест выполнен. Вы получили: Опыт (18446744073709551615), Опыт (1)", 18446744073709551615ULL, false},
    };
    for (const auto& c : cases)
    {
        const auto read = parse_quest_line(c.line, 3);
        EXPECT_EQ(read.entry ? std::optional(read.entry->quest_exp) : std::nullopt, c.total) << c.line;
        EXPECT_EQ(read.unreadable, c.unreadable) << c.line;
    }
}

TEST(LootEntryJson, keys_in_order_and_only_when_present)
{
    // The dumped text is compared, not the parsed JSON, so a change in key order fails as well.
    // Absent optional values leave out their key, while money keeps its empty name.
    EXPECT_EQ(loot_entry_to_json(item("К")).dump(), R"({"ts_ms":7,"kind":"item","name":"К"})");
    EXPECT_EQ(
        loot_entry_to_json(resource("R", 350)).dump(),
        R"({"ts_ms":7,"kind":"resource","name":"R","weight_g":350})");
    EXPECT_EQ(
        loot_entry_to_json(money(5, LootCurrency::Dollars)).dump(),
        R"({"ts_ms":7,"kind":"money","name":"","amount":5,"currency":"dollars"})");
    EXPECT_EQ(loot_entry_to_json(ExpFinding{1, 80, 100}).dump(), R"({"ts_ms":1,"exp":80,"earned":100})");
    EXPECT_EQ(loot_entry_to_json(QuestExp{1, 15}).dump(), R"({"ts_ms":1,"quest_exp":15})");
}

} // namespace

} // namespace loot_parser_test
