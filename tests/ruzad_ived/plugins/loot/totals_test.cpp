/*
 * Checks both halves of the loot totals: reading a stored JSON line back into an entry, and
 * folding entries into running sums. A line can become a finding, an experience entry or a quest
 * entry, and the shapes are tried in that order, so a line with keys of two shapes becomes the
 * earlier one. Folding changes a totals object owned by the caller, which is then compared through
 * its JSON text. Sums stop at their maximum.
 */
#include "ruzad_ived/plugins/loot/totals.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace loot_totals_test
{

namespace
{

using namespace ruzad_ived::plugins::loot::totals;
using namespace ruzad_ived::plugins::loot::parser;

TEST(ParseLootEntry, reads_the_three_shapes_in_order)
{
    struct Case
    {
        std::string line;
        LootEntry want;
    };

    // The key "nv" is read as the amount. A null weight or amount counts as absent, 4294967295 is
    // the largest weight that fits its 32 bits, and blanks around the object are allowed.
    const std::vector<Case> cases = {
        {R"({"ts_ms":5,"kind":"item","name":"X","nv":3})",
         Finding{.ts_ms = 5, .kind = FindingKind::Item, .name = "X", .weight_g = {}, .amount = 3, .currency = {}}},
        {R"({"ts_ms":5,"kind":"money","name":"","amount":7,"currency":"dollars"})",
         Finding{
             .ts_ms = 5,
             .kind = FindingKind::Money,
             .name = "",
             .weight_g = {},
             .amount = 7,
             .currency = LootCurrency::Dollars}},
        {R"({"ts_ms":1,"kind":"resource","name":"R","weight_g":null,"amount":null})",
         Finding{.ts_ms = 1, .kind = FindingKind::Resource, .name = "R", .weight_g = {}, .amount = {}, .currency = {}}},
        {R"({"ts_ms":1,"kind":"item","name":"X","weight_g":4294967295})",
         Finding{
             .ts_ms = 1,
             .kind = FindingKind::Item,
             .name = "X",
             .weight_g = 4294967295u,
             .amount = {},
             .currency = {}}},
        // A finding carrying "exp" stays a finding.
        {R"({"ts_ms":1,"kind":"item","name":"X","exp":9})",
         Finding{.ts_ms = 1, .kind = FindingKind::Item, .name = "X", .weight_g = {}, .amount = {}, .currency = {}}},
        {R"({"ts_ms":1,"exp":10})", ExpFinding{.ts_ms = 1, .exp = 10, .earned = {}}},
        {R"({"ts_ms":1,"exp":10,"earned":7})", ExpFinding{.ts_ms = 1, .exp = 10, .earned = 7}},
        {R"({"ts_ms":2,"quest_exp":15})", QuestExp{.ts_ms = 2, .quest_exp = 15}},
        {"  {\"ts_ms\":2,\"quest_exp\":15}  ", QuestExp{.ts_ms = 2, .quest_exp = 15}},
    };
    for (const auto& c : cases)
    {
        const auto got = parse_loot_entry(c.line);
        ASSERT_TRUE(got) << c.line << " -> " << got.error();
        EXPECT_EQ(*got, c.want) << c.line;
    }
}

TEST(ParseLootEntry, a_line_that_fits_no_shape_or_is_no_json_says_why)
{
    struct Case
    {
        std::string line;
        // Tells apart the two kinds of failure, whose error texts must differ.
        bool shape; // true: JSON that fits no entry kind
    };

    // Null is refused for the currency, although it is accepted for weight and amount. 4294967296
    // is one past the 32-bit range, and a negative timestamp or fractional experience fits no
    // shape either. Text after the object, a repeated key and an empty line fail in the JSON
    // reading itself, before any shape is tried.
    const std::vector<Case> cases = {
        {R"({"ts_ms":1,"kind":"item","name":"X","currency":"euro"})", true},
        {R"({"ts_ms":1,"kind":"item","name":"X","currency":null})", true},
        {R"({"ts_ms":1,"kind":"item","name":"X","weight_g":4294967296})", true},
        {R"({"ts_ms":-1,"exp":10})", true},
        {R"({"ts_ms":1,"exp":1.5})", true},
        {R"([1,"item","X"])", true},
        {R"({"ts_ms":1})", true},
        {R"({"ts_ms":1,"kind":"item","name":"X"} x)", false},
        {R"({"ts_ms":1,"exp":10,"exp":11})", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        const auto got = parse_loot_entry(c.line);
        ASSERT_FALSE(got) << c.line;
        if (c.shape)
        {
            // The wording is spelled out here, so that a change to the message itself is noticed.
            EXPECT_EQ(got.error(), "data did not match any variant of untagged enum LootEntry") << c.line;
        }
        else
        {
            // The JSON reader's own wording is left open; it must just be present and not be the
            // shape message.
            EXPECT_NE(got.error(), NO_SHAPE_TEXT) << c.line;
            EXPECT_FALSE(got.error().empty()) << c.line;
        }
    }
}

TEST(LootTotals, fold_every_shape)
{
    // The earliest timestamp is second in the list, so taking the start from the first entry would
    // give 9 instead of 4. Some entries lack a weight, an amount, a currency or an earned value,
    // to show what each gap contributes.
    const std::vector<LootEntry> entries = {
        Finding{.ts_ms = 9, .kind = FindingKind::Item, .name = "X", .weight_g = {}, .amount = {}, .currency = {}},
        Finding{.ts_ms = 4, .kind = FindingKind::Item, .name = "X", .weight_g = 350u, .amount = {}, .currency = {}},
        Finding{.ts_ms = 6, .kind = FindingKind::Money, .name = "", .weight_g = {}, .amount = 150, .currency = {}},
        Finding{
            .ts_ms = 6,
            .kind = FindingKind::Money,
            .name = "",
            .weight_g = {},
            .amount = {},
            .currency = LootCurrency::Dollars},
        ExpFinding{.ts_ms = 7, .exp = 10, .earned = {}},
        ExpFinding{.ts_ms = 7, .exp = 10, .earned = 7},
        QuestExp{.ts_ms = 8, .quest_exp = 15},
    };
    LootTotals totals;
    for (const auto& entry : entries)
    {
        fold_loot_entry(totals, entry);
    }
    // Experience is 10 + 10 = 20, but earned is 10 + 7 = 17, because an entry without an earned
    // value counts its full experience. Money without a currency goes to nv. The count of 4 covers
    // the two items and two money findings, including the one with no amount, and leaves out
    // experience and quest entries.
    EXPECT_EQ(
        loot_totals_to_json(totals).dump(),
        R"({"started_ts_ms":4,"exp":20,"exp_earned":17,"quest_exp":15,"nv":150,"dollars":0,"count":4,)"
        R"("items":{"X":{"count":2,"weight_g":350}}})");
    // With nothing folded there is no start time, so that key is left out, while the zero sums and
    // the empty item map stay.
    EXPECT_EQ(
        loot_totals_to_json(LootTotals{}).dump(),
        R"({"exp":0,"exp_earned":0,"quest_exp":0,"nv":0,"dollars":0,"count":0,"items":{}})");
}

TEST(LootTotals, sums_saturate)
{
    LootTotals totals;
    fold_loot_entry(totals, ExpFinding{.ts_ms = 1, .exp = UINT64_MAX, .earned = {}});
    // Plain unsigned addition would wrap round to 4 here.
    fold_loot_entry(totals, ExpFinding{.ts_ms = 1, .exp = 5, .earned = {}});
    EXPECT_EQ(totals.exp, UINT64_MAX);
}

} // namespace

} // namespace loot_totals_test
