/*
 * Pins how item rows are read from an inventory page by their link marker. The first test runs the
 * whole parse over a stored page; the second drives the single-row reader by hand. That reader
 * takes marker positions from the front of a span it shares with its caller and stops at the first
 * one that gives a row, so an empty result means the positions ran out.
 */
#include "ruzad_ived/plugins/inventory/page/item_link.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "support/fixtures.hpp"

namespace item_link_test
{

namespace
{

namespace links = ruzad_ived::plugins::inventory::page::item_link;
using links::ItemLinkRow;

TEST(ParseLinkedItems, reads_the_rows_of_a_stored_page)
{
    const auto rows = links::parse_linked_items(test_support::load_fixture("page/inventory/wearables.html"));
    EXPECT_EQ(
        rows,
        (std::vector<ItemLinkRow>{{"77", "свиток", "main.php?get_id=50&uid=77&vcode=t", std::pair{2u, 2u}, 12}}));
}

TEST(ReadItemLinkRow, drops_positions_that_do_not_read)
{
    // Four candidates, of which the first three give no row: the id runs on to 500, the uid key is
    // absent, the bold title is absent. The fourth reads, because an empty uid value still counts
    // as a uid.
    const std::string text = "main.php?get_id=500&uid=1 <td class=nickname><b>A</b></td>"
                             "main.php?get_id=50&x=2 <td class=nickname><b>B</b></td>"
                             "main.php?get_id=50&uid=3 <td class=nickname>no bold</td>"
                             "main.php?get_id=50&uid= <td class=nickname><b>Д  Е</b></td>";
    const auto positions = ruzad_ived::plugins::inventory::page::inventory::split_at_marker(text, "get_id=50");
    std::span<const std::size_t> rest = positions;
    const auto row = links::read_item_link_row(text, rest);
    // Position three has no bold tag in its own block, so the next block's
    // title is not taken either: its span ends at the following marker.
    ASSERT_TRUE(row);
    EXPECT_EQ(row->uid, "");
    // The title comes back in lower case with its double space folded to one.
    EXPECT_EQ(row->name, "д е");
    EXPECT_EQ(row->count, 1u);
    EXPECT_EQ(row->durability, std::nullopt);
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(links::read_item_link_row(text, rest), std::nullopt);
    EXPECT_TRUE(links::parse_linked_items(common::cp1251::encode("no links")).empty());
}

} // namespace

} // namespace item_link_test
