/*
 * Pins down the fair quest catalog and the functions that choose quests from it, with ids and item
 * names written out as literals. Selection, stock and offers go in as plain lists, and ids, items
 * or catalog rows come out. Result order is part of the contract and differs by function: planning
 * keeps the selected order, the list of quests short of items keeps the offered order, and several
 * others follow the catalog. The last test covers reading a number out of loosely formatted text.
 */
#include "ruzad_ived/plugins/fair_quests/fair_quests.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace plugins_fair_quests_test
{

namespace
{

namespace fq = ruzad_ived::plugins::fair_quests;
using ruzad_ived::plugins::fair_quests::page::quest::QuestChoice;
using Ids = std::vector<std::uint32_t>;

// Catalog order is not numeric: 631 precedes 630, and 632 comes last. Later tests lean on this
// order, so moving a row changes their results too.
TEST(FairQuestCatalog, rows_and_lookup)
{
    const auto catalog = fq::fair_quest_catalog();
    ASSERT_EQ(catalog.size(), 7u);
    Ids order;
    for (const fq::FairQuest& quest : catalog)
    {
        order.push_back(quest.id);
        // The fatal assertion has to come first, because the next line dereferences the lookup
        // result.
        ASSERT_NE(fq::find_fair_quest(quest.id), nullptr) << quest.id;
        EXPECT_EQ(fq::find_fair_quest(quest.id)->id, quest.id);
    }
    EXPECT_EQ(order, (Ids{637, 638, 639, 631, 630, 629, 632}));
    EXPECT_EQ(fq::find_fair_quest(630)->reward, "Магическое усиление (хеллоуин)") << "spelled as the game does";
    EXPECT_EQ(fq::find_fair_quest(631)->reward, "Великое магическое усиление (хэллоуин)");
    EXPECT_FALSE(fq::find_fair_quest(637)->item.has_value());
    EXPECT_EQ(fq::find_fair_quest(632)->days, 21u);
    // These ids sit at the edges of the known ones: 628 just below 629, 633 to 636 in the gap
    // before 637, 640 just above 639, plus both ends of the 32-bit range.
    for (const std::uint32_t id : {0u, 628u, 633u, 634u, 635u, 636u, 640u, 4294967295u})
    {
        EXPECT_EQ(fq::find_fair_quest(id), nullptr) << id;
    }
}

// The plan walks the selection once and takes a quest if what is left of its item covers the cost.
// With 6 pumpkins 631 fits and leaves too few for 630; with 4 it is skipped and 630 still fits.
// Nothing is rearranged to fit more quests in.
TEST(FairQuestPlan, picks_within_each_items_stock_in_selected_order)
{
    struct Case
    {
        std::string name;
        Ids selected;
        std::vector<fq::StockEntry> stock;
        Ids planned;
    };

    // Quests that share an item compete, others do not: one witch sign goes to 629, so 632 is
    // passed over, while 639 and 630 draw on their own entries. A different first letter case or a
    // trailing space makes an item name unknown, which counts as no stock.
    const std::vector<Case> cases = {
        {"the larger quest first takes the pumpkins", {631, 630}, {{"Странная тыква", 6}}, {631}},
        {"the smaller quest first leaves too few for the larger", {630, 631}, {{"Странная тыква", 6}}, {630}},
        {"a quest over the whole stock is skipped, a later one still fits", {631, 630}, {{"Странная тыква", 4}}, {630}},
        {"badge quests plan against the honour badge entry",
         {637, 638, 639},
         {{"Знак Почёта", 3}, {"Странная тыква", 99}},
         {638, 639}},
        {"without the badge entry no badge quest is planned", {637, 638, 639}, {{"Знак ведьмы", 5}}, {}},
        {"items plan apart, the answer keeps the selected order",
         {629, 639, 632, 630},
         {{"Знак ведьмы", 1}, {"Знак Почёта", 1}, {"Странная тыква", 3}},
         {629, 639, 630}},
        {"ids that are no fair quest are dropped", {633, 1, 639, 700}, {{"Знак Почёта", 1}}, {639}},
        {"names compare byte for byte", {630}, {{"странная тыква", 9}, {"Странная тыква ", 9}}, {}},
        {"an empty selection plans nothing", {}, {{"Знак Почёта", 100}}, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(fq::fair_quest_plan(c.selected, c.stock), c.planned) << c.name;
    }
}

TEST(FairQuestSelection, items_seasonal_and_offer)
{
    // 631 and 630 share the pumpkin, 629 and 632 the witch sign, so five ids give two names. The
    // pumpkin leads because its quests come earlier in the catalog, although 632 is selected
    // first.
    EXPECT_EQ(
        fq::fair_quest_items(Ids{632, 637, 630, 631, 629}),
        (std::vector<std::string_view>{"Странная тыква", "Знак ведьмы"}))
        << "distinct, in catalog order, the badge adds nothing";
    EXPECT_TRUE(fq::fair_quest_items(Ids{}).empty());
    EXPECT_TRUE(fq::fair_quest_items(Ids{637, 638, 634}).empty());

    // One quest with an item is enough to make a selection seasonal; badge quests and unknown ids
    // do not count.
    EXPECT_FALSE(fq::fair_quests_seasonal(Ids{}));
    EXPECT_FALSE(fq::fair_quests_seasonal(Ids{637, 638, 639, 633}));
    EXPECT_TRUE(fq::fair_quests_seasonal(Ids{637, 629}));

    // Quest 999 is both wanted and offered, yet it drops out because the catalog lacks it. 637 is
    // offered but not wanted, and 639 is wanted but not offered.
    const std::vector<QuestChoice> offered = {{"Тыквы", 630}, {"Знаки", 637}, {"Чужой", 999}, {"Ведьма", 632}};
    EXPECT_EQ(fq::fair_quests_on_offer(Ids{632, 630, 999, 639}, offered), (Ids{630, 632}))
        << "catalog order, wanted and offered, catalog quests only";
    EXPECT_TRUE(fq::fair_quests_on_offer(Ids{}, offered).empty());
}

// Reduces catalog rows to ids so that they compare with literal lists. Each pointer is
// dereferenced, so null entries are not allowed.
std::vector<std::uint32_t> ids_of(const std::vector<const fq::FairQuest*>& quests)
{
    std::vector<std::uint32_t> out;
    for (const fq::FairQuest* quest : quests)
    {
        out.push_back(quest->id);
    }
    return out;
}

TEST(FairQuestGaps, the_wanted_not_offered_and_the_offered_short_of_items)
{
    EXPECT_EQ(ids_of(fq::quests_not_offered(Ids{631, 637, 999, 638}, Ids{638})), (Ids{637, 631}))
        << "catalog order, unknown ids left out";
    EXPECT_TRUE(fq::quests_not_offered(Ids{637}, Ids{637, 638}).empty());

    // The first list is what is offered, the second what is already planned. 637 needs a badge
    // rather than an item, 999 is unknown and 630 is planned, which leaves 632.
    EXPECT_EQ(ids_of(fq::quests_lacking_items(Ids{632, 637, 630, 999}, Ids{630})), (Ids{632}))
        << "offered order, item quests only, the planned left out";
    // The catalog has 631 before 630, so this result proves that the offered order is kept.
    EXPECT_EQ(ids_of(fq::quests_lacking_items(Ids{630, 631}, Ids{})), (Ids{630, 631}));
    EXPECT_TRUE(fq::quests_lacking_items(Ids{637, 638}, Ids{}).empty()) << "sign quests never lack items";
}

// Both functions keep no position of their own: the caller passes a growing list of finished ids
// and gets the next match, or null when none is left. The item walk here goes 630, 629, 632 and
// then null.
TEST(FairQuestIterators, walk_past_what_is_done)
{
    const Ids selected = {637, 632, 630, 629};
    const fq::FairQuest* first = fq::next_item_quest(selected, Ids{});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 630u) << "the first item quest in catalog order; badges are skipped";
    EXPECT_EQ(fq::next_item_quest(selected, Ids{630})->id, 629u);
    EXPECT_EQ(fq::next_item_quest(selected, Ids{630, 629})->id, 632u);
    EXPECT_EQ(fq::next_item_quest(selected, Ids{630, 629, 632}), nullptr);
    EXPECT_EQ(fq::next_item_quest(Ids{637, 638}, Ids{}), nullptr);

    // Record 1 is passed over because it is not wanted. Adding 2 to the finished ids moves the
    // answer from "b" to "c".
    const std::vector<QuestChoice> records = {{"a", 1}, {"b", 2}, {"c", 3}};
    EXPECT_EQ(fq::next_quest_record(records, Ids{2, 3}, Ids{})->label, "b");
    EXPECT_EQ(fq::next_quest_record(records, Ids{2, 3}, Ids{2})->label, "c");
    EXPECT_EQ(fq::next_quest_record(records, Ids{2, 3}, Ids{2, 3}), nullptr);
    EXPECT_EQ(fq::next_quest_record({}, Ids{1}, Ids{}), nullptr);
}

TEST(DigitsToNumber, keeps_only_ascii_digits)
{
    struct Case
    {
        std::string text;
        std::optional<std::uint64_t> value;
    };

    // Digits are joined across whatever lies between them, so "1 2 3 4 NV" gives 1234, and a minus
    // sign is dropped like any other character. Digits of other scripts are ignored. The largest
    // 64-bit value is accepted and one more gives nullopt, as does text without digits, which
    // keeps it apart from a real 0.
    const std::vector<Case> cases = {
        {"1 2 3 4 NV", 1234},
        {"+42", 42},
        {"-7", 7},
        {"١٢3", 3},
        {"12\u00A0500 NV", 12500},
        {"0", 0},
        {"000", 0},
        {"18446744073709551615", 18446744073709551615ULL},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+-. NV", std::nullopt},
        {"нет", std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(fq::digits_to_number(c.text), c.value) << c.text;
    }
}

} // namespace

} // namespace plugins_fair_quests_test
