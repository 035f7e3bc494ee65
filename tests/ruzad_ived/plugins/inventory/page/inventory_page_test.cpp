/*
 * Checks how an inventory page is read into weight, items, buttons, slots and vitals, first on a
 * stored page and then on short inline ones. The smaller helpers for slot entries, call arguments
 * and equipment sets are tested directly. A slower reading that handles rows one at a time serves
 * as the reference for item rows, and both are compared on generated pages.
 */
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/inventory/page/item_link.hpp"
#include "support/fixtures.hpp"

namespace inventory_page_test
{

namespace
{

namespace page = ruzad_ived::page;
namespace inv = ruzad_ived::plugins::inventory::page::inventory_page;
using inv::InventoryItem;
using inv::SlotEntry;

// The reader decodes its input from windows-1251, so the literals must be converted first or their
// Cyrillic markers would not be recognised.
std::string encoded(const std::string& text)
{
    return common::cp1251::encode(text);
}

// Takes the expiry near the end, where it can be defaulted, while the struct has it first; the
// initialiser puts it back in place.
InventoryItem item(
    std::string name,
    std::string link,
    std::optional<std::uint32_t> current,
    std::optional<std::uint32_t> max,
    std::optional<std::uint64_t> expiry = std::nullopt,
    bool gift = false)
{
    return InventoryItem{expiry, std::move(name), std::move(link), current, max, gift};
}

TEST(ParseInventoryPage, reads_a_stored_wearables_page)
{
    const auto read = inv::parse_inventory_page(test_support::load_fixture("page/inventory/wearables.html"));
    ASSERT_TRUE(read) << read.error().text();
    const inv::InventoryPage& p = *read;

    EXPECT_EQ(p.weight, (ruzad_ived::plugins::inventory::page::inventory::InventoryWeight{120.5, 300}));
    ASSERT_EQ(p.items.size(), 3u);
    EXPECT_EQ(
        p.items[0],
        item("Кольцо Силы (+2)", "main.php?get_id=57&uid=11&s=1&vcode=b", 5, 10, 20261214183015, true));
    // Durability 0 of 40 is a value read from the page, unlike the next item, which shows none.
    // That item also keeps "(x0)" in its name, since a count of zero is not treated as a count.
    EXPECT_EQ(p.items[1], item("Стрелы", "main.php?get_id=57&uid=13&s=1&vcode=d", 0, 40));
    EXPECT_EQ(p.items[2], item("Кольцо (x0)", "main.php?get_id=57&uid=14&s=1&vcode=e", std::nullopt, std::nullopt));

    ASSERT_EQ(p.buttons.size(), 1u);
    EXPECT_EQ(p.buttons[0].label, "Назад");
    EXPECT_EQ(p.buttons[0].vcode, "r1");

    EXPECT_EQ(p.worn_weapon, "Меч героя");
    EXPECT_EQ(p.primary, (SlotEntry{"Меч героя", "9001", "vc2", 7}));
    // A slot without a number is still a complete entry, provided name, uid and vcode are there.
    EXPECT_EQ(p.second, (SlotEntry{"Щит", "9004", "vc12", std::nullopt}));
    ASSERT_TRUE(p.occupancy);
    EXPECT_TRUE(p.occupancy->belt_worn);
    EXPECT_EQ(p.occupancy->belt[0], "Зелье лечения");
    EXPECT_EQ(p.occupancy->pocket, "Свиток");
    ASSERT_TRUE(p.vitals);
    EXPECT_EQ(p.vitals->hp, 120u);
    EXPECT_EQ(p.vitals->mp_max, 40u);
}

TEST(ParseInventoryPage, requires_the_inventory_marker)
{
    // Weight, link and name are all present, so the absent marker alone causes the error, and no
    // partial page is returned.
    const auto read = inv::parse_inventory_page(
        encoded("Масса Вашего инвентаря: 1/2 <a href=main.php?get_id=57&s=1>x</a><td class=nickname><b>Меч</b>"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "required marker `gameplay/invent/` is absent");
}

TEST(ParseInventoryPage, reads_items_after_the_list_heading_without_weight)
{
    // With no weight line, the list heading opens the item area. The count "(x3)" is removed along
    // with the spaces before it.
    const auto read =
        inv::parse_inventory_page(encoded("gameplay/invent/ в инвентаре: <a href=\"main.php?get_id=57&s=1&uid=5\">+</a>"
                                          "<td class=nickname><b>Щит   (x3)</b></td>"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->weight, std::nullopt);
    ASSERT_EQ(read->items.size(), 1u);
    EXPECT_EQ(read->items[0].name, "Щит");
    EXPECT_EQ(read->items[0].equip_link, "main.php?get_id=57&s=1&uid=5");
}

TEST(ParseInventoryPage, skips_items_without_an_equip_link_or_a_name)
{
    const auto read = inv::parse_inventory_page(
        encoded("gameplay/invent/ Масса Вашего инвентаря: 1/2 "
                "get_id=57&s=1 <td class=nickname>no bold</td>"
                "<a href=main.php?get_id=57&s=1>+</a><td class=nickname><b> </b></td>"
                "<a href=main.php?get_id=57&s=1>+</a><td class=nickname><b>Меч (5)</b></td>"));
    ASSERT_TRUE(read);
    // The first stretch's link has no '?', so no query; the second's name
    // is blank; only the third is an item.
    ASSERT_EQ(read->items.size(), 1u);
    // A number in brackets without an x is part of the name.
    EXPECT_EQ(read->items[0].name, "Меч (5)");
}

TEST(ParseInventoryPage, keeps_the_weapon_when_its_entry_is_incomplete)
{
    // Lists are split at '@', so slot 2 holds the name "w:Меч", a blank uid and the vcode "v". The
    // blank uid rules out the entry, but the weapon name is still reported.
    const auto read =
        inv::parse_inventory_page(encoded("gameplay/invent/ slots_inv(\"\", \"\", \"@@w:Меч@\", \"@@ @\", \"@@v@\");"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->worn_weapon, "Меч");
    EXPECT_EQ(read->primary, std::nullopt);
    EXPECT_EQ(read->occupancy, std::nullopt);
    EXPECT_TRUE(read->items.empty());
}

// The item rows as first read: every row's stretch and block searched on
// their own with the string search.
std::vector<InventoryItem> items_row_by_row(std::string_view bytes)
{
    namespace inventory = ruzad_ived::plugins::inventory::page::inventory;
    constexpr std::string_view EQUIP = "get_id=57";
    // The area found below is a view into this string, which must stay alive until the rows are
    // built.
    const std::string page = page::text::squash_html_spaces(page::text::decode_cp1251(bytes));
    const auto area = inventory::item_area(page);
    std::vector<InventoryItem> items;
    if (!area)
    {
        return items;
    }
    // All marker positions are gathered first, because a row's block ends where the next marker
    // begins.
    std::vector<std::size_t> starts;
    for (auto at = area->find(inventory::NICKNAME); at != std::string_view::npos;
         at = area->find(inventory::NICKNAME, at + inventory::NICKNAME.size()))
    {
        starts.push_back(at);
    }
    std::size_t previous = 0;
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        // A row's link stands before its name, so it is looked for between the previous marker and
        // this one.
        const std::string_view stretch = area->substr(previous, starts[i] - previous);
        // Moved on before any skip, so the link of a rejected row cannot pass to the row after it.
        previous = starts[i];
        std::optional<std::string> link;
        // Stops at the first link that has a query and s=1; earlier unsuitable links in the
        // stretch are passed over.
        for (auto at = stretch.find(EQUIP); at != std::string_view::npos && !link;
             at = stretch.find(EQUIP, at + EQUIP.size()))
        {
            std::string found = ruzad_ived::page::text::extract_main_php_link(stretch, at);
            if (found.contains('?') && page::text::query_param(found, "s") == "1")
            {
                link = std::move(found);
            }
        }
        // The title is read from the rest of the area, not from the block cut out below.
        const auto title = inventory::parse_bold_fraction(area->substr(starts[i]));
        if (!link || !title || title->empty())
        {
            continue;
        }
        const auto [name, count] = inventory::name_count_suffix(*title);
        // The last row has no following marker and runs to the end of the area. Durability, expiry
        // and gift mark are searched inside this block alone.
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : area->size();
        const std::string_view block = area->substr(starts[i], end - starts[i]);
        const auto durability = inventory::parse_durability(block);
        // A count of zero means the whole title is the name, which keeps "Кольцо (x0)" intact.
        items.push_back(item(
            std::string(count == 0 ? *title : name),
            *link,
            durability ? std::optional(durability->first) : std::nullopt,
            durability ? std::optional(durability->second) : std::nullopt,
            inventory::parse_expiry(block),
            block.find(inventory::GIFT_MARKER) != std::string_view::npos));
    }
    return items;
}

// Rows of every make: links with and without s=1 or a query, several in one
// stretch, gift marks that overlap or straddle a row's end, markers cut in
// two by the next piece. The reader searches each marker once over the item
// area; its rows must read as the row-by-row reading does.
TEST(ParseInventoryPage, reads_the_rows_as_a_row_by_row_reading_does)
{
    // Some pieces form a marker only when drawn in sequence: "get_id" followed by "=57&s=1" spells
    // a complete equip query.
    const std::string_view pieces[] = {
        "<a href=\"main.php?get_id=57&amp;uid=1&amp;s=1\">+</a>",
        "<a href=main.php?get_id=57&s=0&uid=2>-</a>",
        "<a href=main.php?s=1&get_id=57&uid=3>+</a>",
        "get_id=57&s=1",
        "get_id",
        "=57&s=1",
        "<td class=nickname><b>Меч (x2)</b>",
        "<td class=nickname><b>Щит</b>",
        "<td class=nickname><b>Кольцо (x0)</b>",
        "<td class=nickname>",
        "nick",
        "name><b>Лук</b>",
        " Долговечность: <b>3/7</b>",
        " Долговечность: <b><i>1</i>/2</b>",
        " Срок годности: 01.02.2027 03:04 ",
        "<img src=/gift/gift.gif>",
        "/gift/gi",
        "ft/gift",
        "/gift/gift/gift",
        "/gift",
        " x ",
        "\n",
    };
    // A fixed seed gives the same 400 pages on each run, so a failure can be repeated.
    unsigned seed = 5;
    for (int round = 0; round < 400; ++round)
    {
        // The opening holds the required marker and the weight line, so every generated page is
        // accepted and has an item area.
        std::string html = "gameplay/invent/ Масса Вашего инвентаря: 1/2 ";
        for (int i = 0; i < 30; ++i)
        {
            // Unsigned arithmetic wraps by definition. The index is taken from the upper bits
            // because the low bits of such a generator repeat quickly.
            seed = seed * 1103515245 + 12345;
            html += pieces[(seed >> 16) % std::size(pieces)];
        }
        const std::string bytes = encoded(html);
        const auto read = inv::parse_inventory_page(bytes);
        ASSERT_TRUE(read);
        // Stops at the first difference and prints the page that caused it.
        ASSERT_EQ(read->items, items_row_by_row(bytes)) << html;
    }
}

TEST(ReadSlotEntry, reads_names_uids_vcodes_and_numbers)
{
    // Slot 1 pairs the second part of each list and trims it, giving "Меч", "2" and "v2". Slot 2
    // has a uid and vcode, but its "sl_" name marks no item, and slot 3 lies past the end.
    const inv::SlotLists lists{"a:x@b: Меч @sl_c:y", "1@ 2 @3", "v1@v2@v3", std::nullopt};
    EXPECT_EQ(inv::read_slot_entry(lists, 1), (SlotEntry{"Меч", "2", "v2", std::nullopt}));
    EXPECT_EQ(inv::read_slot_entry(lists, 2), std::nullopt);
    EXPECT_EQ(inv::read_slot_entry(lists, 3), std::nullopt);
    const inv::SlotLists numbered{"a:x", "1", "v", std::string_view("+12")};
    // A signed number is refused without losing the entry, while plain digits may have spaces
    // around them.
    EXPECT_EQ(inv::read_slot_entry(numbered, 0)->number, std::nullopt);
    const inv::SlotLists plain{"a:x", "1", "v", std::string_view(" 12 ")};
    EXPECT_EQ(inv::read_slot_entry(plain, 0)->number, 12u);
}

TEST(SlotsInvArgs, cuts_the_call_and_its_quoted_strings)
{
    // Up to the ';', so the closing parenthesis stays.
    EXPECT_EQ(inv::find_slots_inv_args("slots_inv(1,\"a\");x"), "1,\"a\")");
    // With no ';' after the call there is nothing to cut at, so no arguments are returned.
    EXPECT_EQ(inv::find_slots_inv_args("slots_inv(1,\"a\")"), std::nullopt);
    EXPECT_EQ(inv::nth_quoted("a \"b\" c \"d\"", 1), "d");
    EXPECT_EQ(inv::nth_quoted("a \"b\" c \"d\"", 2), std::nullopt);
    // Counting starts at 0, and an unclosed string runs to the end of the text.
    EXPECT_EQ(inv::nth_quoted("\"open", 0), "open");
}

TEST(ParseComplects, lists_the_equipment_sets)
{
    const auto sets = inv::parse_complects(test_support::load_fixture("page/inventory/wearables.html"));
    ASSERT_TRUE(sets);
    // Set names keep their surrounding spaces, unlike slot names.
    EXPECT_EQ(*sets, (std::vector<inv::Complect>{{"Бой", "501", "cv1"}, {"  Шахта ", "502", "cv2"}}));

    // A page with the marker but no sets gives an empty list; without the marker the result is
    // nothing, even if a call is present.
    EXPECT_EQ(inv::parse_complects(encoded("gameplay/invent/ nothing")), std::vector<inv::Complect>{});
    EXPECT_EQ(inv::parse_complects(encoded("compl_view(\"a\",\"b\",\"c\")")), std::nullopt);
    // An empty name is allowed, but a call with four arguments is left out.
    EXPECT_EQ(
        inv::parse_complects(
            encoded("gameplay/invent/ compl_view(\"\",\"b\",\"c\") compl_view(\"a\",\"b\",\"c\",\"d\")")),
        (std::vector<inv::Complect>{{"", "b", "c"}}));
}

} // namespace

} // namespace inventory_page_test
