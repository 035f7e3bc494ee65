/*
 * Feeds hand-made fragments of game pages to the inventory readers and compares the charges,
 * titles, stack counts, durability, expiry keys, weight and slot contents they return. Small
 * builders put item blocks behind a page header, so a total can be worked out from the fragments
 * alone. Table-driven tests print the input of a failing row. The expiry reader is also compared
 * with a second, step-by-step reading kept here, over a large set of combined fragments. The tests
 * share no changing state and can run in any order.
 */
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/text.hpp"

namespace page_inventory_test
{

namespace
{

namespace inventory = ruzad_ived::plugins::inventory::page::inventory;
namespace text = ruzad_ived::page::text;
using inventory::BaitKind;
using inventory::Durability;

// An inventory page with the weight line and the given item blocks.
std::string inventory_page(const std::string& blocks)
{
    // The header carries both things the item count looks for: the image path and the weight line.
    // Tests that need one of them missing write their page by hand instead.
    return "<img src=\"gameplay/invent/bg.gif\">Масса Вашего инвентаря: 10/300<br>" + blocks;
}

// An empty durability leaves out the marker as well as the bold fraction, so the block reads as an
// item without charges. The title has to be the first bold tag, because the fraction is bold too.
std::string block(const std::string& title, const std::string& durability)
{
    std::string out = "<td class=nickname><b>" + title + "</b>";
    if (!durability.empty())
    {
        out += " Долговечность: <b>" + durability + "</b>";
    }
    return out + "</td>";
}

TEST(FindInventoryItem, adds_current_durability_times_stack_size_of_every_matching_block)
{
    // The stack of three at 2/5 gives 2 * 3 = 6 and the single one at 4/5 gives 4, so the total is
    // 10. The copy without durability adds nothing and the sword has another name. The query
    // matches whatever its case or outer spaces.
    const std::string page =
        inventory_page(block("Зелье (x3)", "2/5") + block("зелье", "4/5") + block("Зелье", "") + block("Меч", "9/9"));
    EXPECT_EQ(inventory::find_inventory_item(page, "Зелье"), 10u);
    EXPECT_EQ(inventory::find_inventory_item(page, "  ЗЕЛЬЕ "), 10u);
    EXPECT_EQ(inventory::find_inventory_item(page, "Щит"), 0u);
}

TEST(FindInventoryItem, tells_pages_without_the_markers_apart)
{
    const std::string items = block("Зелье", "2/5");
    // Without the image path the text is not taken for an inventory page, and the answer is
    // nullopt. That differs from 0, which says the page was read and no charges were found.
    EXPECT_EQ(inventory::find_inventory_item("Масса Вашего инвентаря: 1/2" + items, "Зелье"), std::nullopt);
    EXPECT_EQ(inventory::find_inventory_item(inventory_page(block("Зелье", "")), "Зелье"), 0u);
    // Neither weight marker: nothing is counted even though blocks follow.
    EXPECT_EQ(inventory::find_inventory_item("gameplay/invent/" + items, "Зелье"), 0u);
    // The second weight wording is accepted in place of the first one, so the single copy at 2/5
    // counts as 2.
    EXPECT_EQ(inventory::find_inventory_item("gameplay/invent/ в инвентаре:" + items, "Зелье"), 2u);
}

TEST(FindInventoryItem, saturates_the_total)
{
    // The first block alone is worth 2 * 4294967295, which no longer fits in 32 bits. The total
    // has to stop at the maximum, and the 7 from the next block must not wrap it round to a small
    // number.
    const std::string page = inventory_page(block("Зелье (x4294967295)", "2/2") + block("Зелье", "7/9"));
    EXPECT_EQ(inventory::find_inventory_item(page, "Зелье"), 4294967295u);
}

TEST(BaitChargesEqual, compares_the_summoning_item_count)
{
    const std::string page = inventory_page(block("Приманка для ботов", "3/10"));
    EXPECT_TRUE(inventory::bait_charges_equal(BaitKind::Bait, 3, page));
    EXPECT_FALSE(inventory::bait_charges_equal(BaitKind::Bait, 4, page));
    EXPECT_FALSE(inventory::bait_charges_equal(BaitKind::Planar, 3, page));
    // Zero expected against an empty inventory still compares as false, so a true result also
    // means that the item is there.
    EXPECT_FALSE(inventory::bait_charges_equal(BaitKind::Bait, 0, inventory_page("")));
}

TEST(ParseBoldFraction, reads_the_first_bold_tag)
{
    struct Case
    {
        std::string text;
        std::optional<std::string_view> title;
    };

    // The tag has to be a real b tag: br before it is passed over, while attributes are allowed. A
    // missing closing tag or an unfinished opening one gives nullopt, but a closed tag holding
    // only spaces gives an empty title. Callers have to tell those two results apart.
    const Case cases[] = {
        {"<br>Меч<b>x</b>", "Меч"},
        {"<b>  Щит  </b>", "Щит"},
        {"<b>Щит", std::nullopt},
        {"no tags", std::nullopt},
        {"<b class=x>   </b>", ""},
        {"<b", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(inventory::parse_bold_fraction(c.text), c.title) << c.text;
    }
}

TEST(NameCountSuffix, splits_off_a_latin_stack_count_only)
{
    struct Case
    {
        std::string title;
        std::string_view name;
        std::uint32_t count;
    };

    // Only a final "(x", digits and ")" count as a stack, and whatever fails that form stays in
    // the name with a count of 1. Just the last bracket is cut, so an upgrade such as "(+3)"
    // survives in front of it. 4294967296 is one past the 32-bit maximum and is kept as text
    // rather than clamped, while x0 is a valid count of 0. The row with "(х5)" uses the Cyrillic
    // letter, which looks the same but does not match.
    const Case cases[] = {
        {" Свиток (x12) ", "Свиток", 12},
        {"Свиток (12)", "Свиток (12)", 1},
        {"Кольцо (+3) (x2)", "Кольцо (+3)", 2},
        {"Щит (x)", "Щит (x)", 1},
        {"Щит ()", "Щит ()", 1},
        {"Щит (x5a)", "Щит (x5a)", 1},
        {"Щит (+5)", "Щит (+5)", 1},
        {"Щит (x0)", "Щит", 0},
        {"Щит (x4294967296)", "Щит (x4294967296)", 1},
        {"Щит (х5)", "Щит (х5)", 1},
        {"Щит)", "Щит)", 1},
    };
    for (const auto& c : cases)
    {
        const auto [name, count] = inventory::name_count_suffix(c.title);
        EXPECT_EQ(name, c.name) << c.title;
        EXPECT_EQ(count, c.count) << c.title;
    }
}

TEST(ParseDurability, reads_the_bold_fraction_after_the_marker)
{
    struct Case
    {
        std::string block;
        std::optional<Durability> durability;
    };

    // Tags inside the bold part are dropped before the numbers are read, so a coloured 0 followed
    // by "/30" gives 0 and 30. A plus sign is accepted and a minus is not. A maximum one past the
    // 32-bit range rejects the fraction instead of being clamped. The marker, both bold tags and
    // the slash are all required.
    const Case cases[] = {
        {"Долговечность: <b>12/ 30</b>", Durability{12, 30}},
        {"Долговечность: <b><font color=red>0</font>/30</b>", Durability{0, 30}},
        {"Долговечность: <b>+4/+5</b>", Durability{4, 5}},
        {"Долговечность: <b>12</b>", std::nullopt},
        {"Долговечность: <b>-1/30</b>", std::nullopt},
        {"Долговечность: <b>1/4294967296</b>", std::nullopt},
        {"Долговечность: <b>1/2", std::nullopt},
        {"Долговечность: 1/2", std::nullopt},
        {"<b>1/2</b>", std::nullopt},
        // An unclosed '<' takes the rest with it.
        {"Долговечность: <b>1/2<i</b>", Durability{1, 2}},
        {"Долговечность: <b><i 1/2</b>", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(inventory::parse_durability(c.block), c.durability) << c.block;
    }
}

TEST(SplitAtMarker, finds_occurrences_without_overlap)
{
    // The search resumes after the end of a match, not one character further on. For "aaaa" that
    // gives 0 and 2, where an overlapping search would also report 1.
    EXPECT_EQ(inventory::split_at_marker("aaaa", "aa"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(inventory::split_at_marker("xyz", "q"), std::vector<std::size_t>{});
}

TEST(NicknameSpan, runs_from_one_marker_to_the_next)
{
    // The span starts at the first marker at or after the offset and stops before the next marker.
    // In this text the first marker begins at 3, so offset 5 lies inside it and the second one is
    // found instead.
    EXPECT_EQ(inventory::nickname_span("xx nickname A nickname B", 0), "nickname A ");
    EXPECT_EQ(inventory::nickname_span("xx nickname A nickname B", 5), "nickname B");
    // With no marker ahead the span runs from the offset to the end of the text, and an offset
    // beyond the end gives an empty span instead of an error.
    EXPECT_EQ(inventory::nickname_span("no marker here", 3), "marker here");
    EXPECT_EQ(inventory::nickname_span("abc", 10), "");
}

TEST(ParseExpiry, builds_a_sortable_key)
{
    struct Case
    {
        std::string text;
        std::optional<std::uint64_t> key;
    };

    // The key is the date and time written as year, month, day, hours, minutes and seconds in one
    // number, so a plain comparison puts earlier dates first. Single digits are padded by their
    // place: 1.2.2026 9:05 becomes 20260201090500. Seconds that are absent or unreadable count as
    // 0. A line-break tag between date and time is not white space, so that row has no key.
    const Case cases[] = {
        {"Срок годности: 14.12.2026 18:30 x", 20261214183000},
        {"Срок годности: 14.12.2026 18:30:15", 20261214183015},
        {"Срок годности:\t 1.2.2026\n9:05:xx", 20260201090500},
        {"Срок годности:14.12.2026 18", std::nullopt},
        {"Срок годности: 14.12 18:30", std::nullopt},
        {"Срок годности: 14.12.2026", std::nullopt},
        {"Срок годности: 14.12.2026<br>18:30", std::nullopt},
        {"Срок годности: .12.2026 18:30", std::nullopt},
        {"Срок годности: 14.12.2026.7 18:30", 20261214183000},
        {"14.12.2026 18:30", std::nullopt},
        // Huge years saturate rather than wrap.
        {"Срок годности: 1.1.99999999999 0:0", UINT64_MAX},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(inventory::parse_expiry(c.text), c.key) << c.text;
    }
}

// The expiry as first read: each run cut into its pieces, then each piece
// read as a number.
std::optional<std::uint64_t> expiry_by_pieces(std::string_view text)
{
    constexpr std::string_view MARKER = "Срок годности:";
    const auto at = text.find(MARKER);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    // Vertical tab is left out of this set. A lead or gap made of it therefore ends the reading
    // with nullopt, which the combined test below relies on.
    const auto white = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    };
    // Takes the longest stretch of digits and separators from the given position. The result may
    // be empty, and its size tells the caller how far to advance.
    const auto run = [&](std::size_t pos, char separator) {
        std::size_t end = pos;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == separator))
        {
            ++end;
        }
        return text.substr(pos, end - pos);
    };
    std::size_t pos = at + MARKER.size();
    while (pos < text.size() && white(text[pos]))
    {
        ++pos;
    }
    const std::string_view date = run(pos, '.');
    pos += date.size();
    // At least one white character must follow the date. Text that ends here, or goes straight on
    // with a tag or letter, has no key.
    if (pos >= text.size() || !white(text[pos]))
    {
        return std::nullopt;
    }
    while (pos < text.size() && white(text[pos]))
    {
        ++pos;
    }
    const auto date_parts = text::split(date, ".", 3);
    const auto time_parts = text::split(run(pos, ':'), ":", 3);
    // A date needs all three pieces, but a time is complete with hours and minutes.
    if (date_parts.size() < 3 || time_parts.size() < 2)
    {
        return std::nullopt;
    }
    const auto number = [](std::string_view digits) {
        return text::parse_decimal(digits, UINT64_MAX);
    };
    const auto day = number(date_parts[0]);
    const auto month = number(date_parts[1]);
    const auto year = number(date_parts[2]);
    const auto hours = number(time_parts[0]);
    const auto minutes = number(time_parts[1]);
    if (!day || !month || !year || !hours || !minutes)
    {
        return std::nullopt;
    }
    // Seconds are left out of the check above on purpose of the format: "9:05:" and "9:05:xx"
    // still give a key, with 0 in the last two digits.
    const std::uint64_t seconds = time_parts.size() > 2 ? number(time_parts[2]).value_or(0) : 0;
    const auto add = [](std::uint64_t a, std::uint64_t b) {
        std::uint64_t out = 0;
        return __builtin_add_overflow(a, b, &out) ? UINT64_MAX : out;
    };
    const auto mul = [](std::uint64_t a, std::uint64_t b) {
        std::uint64_t out = 0;
        return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
    };
    // Each factor moves a part to its own decimal places. For 14.12.2026 18:30:15 the sum grows
    // from 20260000000000 to 20261200000000, 20261214000000, 20261214180000, 20261214183000 and
    // finally 20261214183015. Calendar ranges are not checked. A year of 99999999999 overflows in
    // the first product, and the clamping additions then hold the key at the maximum.
    std::uint64_t key = mul(*year, 10'000'000'000ULL);
    key = add(key, mul(*month, 100'000'000ULL));
    key = add(key, mul(*day, 1'000'000ULL));
    key = add(key, mul(*hours, 10'000ULL));
    key = add(key, mul(*minutes, 100ULL));
    return add(key, seconds);
}

// The expiry is read in one pass over each run: every way a run can hold too
// few, too many, empty or too long pieces, and every gap around them, reads
// as cutting the runs into pieces first.
TEST(ParseExpiry, reads_as_cutting_the_runs_into_pieces)
{
    const std::string_view leads[] = {"", " ", "\t\n ", "\v", "x"};
    // The long pieces sit around the 64-bit limit: 18446744073709551615 is the largest value that
    // fits and 18446744073709551616 is the first that does not. They appear as day, month and
    // year, since each is multiplied by a different factor and overflows at a different size.
    const std::string_view dates[] = {
        "14.12.2026",
        "1.2.3",
        "0.0.0",
        ".12.2026",
        "14..2026",
        "14.12.",
        "14.12",
        "14",
        "",
        "14.12.2026.7",
        "14.12.2026..",
        "14.12.2026.7.8",
        "18446744073709551615.1.1",
        "18446744073709551616.1.1",
        "1.1.99999999999",
        "1.1.184467440737095516150",
        "99999999999999999999.1.1",
        "1.18446744073709551609.1",
    };
    // With the empty gap the date run swallows the first digits of the time and then meets the
    // colon, so the two can only be read apart when white space divides them.
    const std::string_view gaps[] = {" ", "\r\n\t ", "", "x", "<br>", "\v"};
    // 1844674407370955161 is the 64-bit maximum divided by ten and rounded down, the last value at
    // which a reader going digit by digit can still take another digit without a certain overflow.
    const std::string_view times[] = {
        "18:30",
        "18:30:15",
        "9:05:",
        "9:05:xx",
        "18::",
        ":30",
        "18",
        "",
        "18:30:15:07",
        "18:30::",
        "18:30:18446744073709551616",
        "18:30:99999999999999999999",
        "18:30:1844674407370955161",
        "18446744073709551616:00",
        "0:18446744073709551616",
        "18:30x",
    };
    // A colon as tail lengthens the time run and may add an empty piece, while a full stop or a
    // space ends it.
    const std::string_view tails[] = {"", " x", ":", "."};
    for (const std::string_view lead : leads)
    {
        for (const std::string_view date : dates)
        {
            for (const std::string_view gap : gaps)
            {
                for (const std::string_view time : times)
                {
                    for (const std::string_view tail : tails)
                    {
                        const std::string text = "Срок годности:" + std::string(lead) + std::string(date) +
                                                 std::string(gap) + std::string(time) + std::string(tail);
                        // The loops make 5 * 18 * 6 * 16 * 4 = 34560 texts. A fatal assertion
                        // stops at the first difference, where a plain expectation could print
                        // thousands.
                        ASSERT_EQ(inventory::parse_expiry(text), expiry_by_pieces(text)) << text;
                    }
                }
            }
        }
    }
}

TEST(ConsumableNameMatches, compares_the_normalised_title_without_count)
{
    const std::string page = "<td class=nickname><b>Рыбная  Похлёбка (x2)</b>";
    // Matching ignores case, treats ё as е, folds the double space and drops the stack count. The
    // whole name must agree, so a leading word alone is refused.
    EXPECT_TRUE(inventory::consumable_name_matches("рыбная похлебка", page, 0));
    EXPECT_FALSE(inventory::consumable_name_matches("рыбная", page, 0));
    EXPECT_FALSE(inventory::consumable_name_matches("рыбная похлебка", "class=nickname no bold", 0));
}

TEST(InventoryWeight, reads_current_and_maximum)
{
    using W = inventory::InventoryWeight;
    // Both numbers may carry a fraction, but the slash and the maximum are required and infinity
    // is refused. The other wording that the item count accepts is not a weight line here.
    EXPECT_EQ(inventory::parse_inventory_weight("Масса Вашего инвентаря: 120.5/300<br>"), (W{120.5, 300}));
    EXPECT_EQ(inventory::parse_inventory_weight("Масса Вашего инвентаря: 120"), std::nullopt);
    EXPECT_EQ(inventory::parse_inventory_weight("Масса Вашего инвентаря: inf/300"), std::nullopt);
    EXPECT_EQ(inventory::parse_inventory_weight("в инвентаре: 1/2"), std::nullopt);
    // This reader takes the page as cp1251 bytes, unlike the one above, which takes decoded text.
    // It also copes with a non-breaking space entity, white space around the slash and exponents:
    // 1e1 is 10.
    EXPECT_EQ(
        inventory::read_inventory_weight(common::cp1251::encode("Масса Вашего инвентаря:&nbsp;1e1 /\t2<br>")),
        (W{10, 2}));
}

TEST(SlotOccupancy, reads_belt_and_pocket)
{
    // The string splits at "@" into ten pieces, counted from 0: the belt itself is piece 3, its
    // three slots are pieces 4 to 6 and the pocket is piece 9. A picture name starting with "sl_"
    // marks an empty place, so the second belt slot has no item although a name follows it.
    const auto occupancy =
        inventory::parse_slot_occupancy("a@b@c@belt.gif:Пояс@b12.gif:Зелье лечения:5@sl_b2:x@:y@7@8@p.gif: Свиток ");
    ASSERT_TRUE(occupancy);
    EXPECT_TRUE(occupancy->belt_worn);
    EXPECT_EQ(occupancy->belt[0], "Зелье лечения");
    EXPECT_EQ(occupancy->belt[1], std::nullopt);
    EXPECT_EQ(occupancy->belt[2], "y");
    EXPECT_EQ(occupancy->pocket, "Свиток");

    // Nine pieces leave no room for the pocket, and the whole string is refused rather than read
    // in part.
    EXPECT_EQ(inventory::parse_slot_occupancy("1@2@3@4@5@6@7@8@9"), std::nullopt);
    const auto no_belt = inventory::parse_slot_occupancy("@@@sl_belt:Пояс@@@@@@");
    ASSERT_TRUE(no_belt);
    EXPECT_FALSE(no_belt->belt_worn);
}

TEST(SlotItemName, reads_the_name_between_colons)
{
    // The name is the piece after the first colon, up to a second one if there is one, with outer
    // spaces cut. Only the full prefix "sl_" means empty; "sl" without the underscore is an
    // ordinary picture name. A blank name also gives nullopt.
    EXPECT_EQ(inventory::slot_item_name("pic.gif: Меч :9"), "Меч");
    EXPECT_EQ(inventory::slot_item_name(":x"), "x");
    EXPECT_EQ(inventory::slot_item_name("sl_:x"), std::nullopt);
    EXPECT_EQ(inventory::slot_item_name("sl:x"), "x");
    EXPECT_EQ(inventory::slot_item_name("pic.gif: "), std::nullopt);
    EXPECT_EQ(inventory::slot_item_name("no colon"), std::nullopt);
}

TEST(BaitItemKind, recognises_the_summoning_items)
{
    // Case and repeated spaces do not matter, but the full name does: its first word alone names
    // neither kind.
    EXPECT_EQ(inventory::bait_item_kind(" приманка  для ботов "), BaitKind::Bait);
    EXPECT_EQ(inventory::bait_item_kind("ПЛАНАРНЫЙ призыв"), BaitKind::Planar);
    EXPECT_EQ(inventory::bait_item_kind("Приманка"), std::nullopt);
}

} // namespace

namespace
{

namespace inv = inventory;

TEST(BaitItemKind, matches_the_two_summoning_items_as_game_names)
{
    EXPECT_EQ(inv::bait_item_kind("Приманка Для Ботов"), inv::BaitKind::Bait);
    EXPECT_EQ(inv::bait_item_kind("  приманка  для ботов "), inv::BaitKind::Bait);
    EXPECT_EQ(inv::bait_item_kind("ПЛАНАРНЫЙ ПРИЗЫВ"), inv::BaitKind::Planar);
    EXPECT_EQ(inv::bait_item_kind("Приманка"), std::nullopt);
    EXPECT_EQ(inv::bait_item_kind("Свиток Защиты"), std::nullopt);
    EXPECT_EQ(inv::bait_item_kind(""), std::nullopt);
    // The opposite direction gives one fixed spelling for each kind, and the lookups above show
    // that both spellings are recognised again.
    EXPECT_EQ(inv::bait_item_name(inv::BaitKind::Bait), "Приманка Для Ботов");
    EXPECT_EQ(inv::bait_item_name(inv::BaitKind::Planar), "Планарный Призыв");
}

} // namespace

} // namespace page_inventory_test
