#include "ruzad_ived/plugins/inventory/page/item_link.hpp"

#include <algorithm>
#include <cctype>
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

TEST(ExtractMainPhpLink, cuts_the_link_around_a_position)
{
    const std::string text = "see main.php?get_id=50&uid=7 here";
    EXPECT_EQ(links::extract_main_php_link(text, text.find("get_id")), "main.php?get_id=50&uid=7");
    EXPECT_EQ(links::extract_main_php_link("x get_id=50&uid=7\"", 2), "get_id=50&uid=7");
    EXPECT_EQ(links::extract_main_php_link("main.php?a=1;b main.php?c=2#d get_id", 30), "main.php?c=2");
    EXPECT_EQ(links::extract_main_php_link("main.php?a='1'", 13), "main.php?a=");
    EXPECT_EQ(links::extract_main_php_link(" x", 0), "");
    EXPECT_EQ(links::extract_main_php_link("abc", 99), "");
}

// The link starts at the last "main.php" that starts at least its length
// before the position; the string search's answer is the reference.
TEST(ExtractMainPhpLink, starts_at_the_last_main_php_before_the_position)
{
    const auto reference = [](std::string_view text, std::size_t pos) {
        constexpr std::string_view MAIN_PHP = "main.php";
        pos = std::min(pos, text.size());
        std::size_t start = pos;
        if (pos >= MAIN_PHP.size())
        {
            if (const auto at = text.rfind(MAIN_PHP, pos - MAIN_PHP.size()); at != std::string_view::npos)
            {
                start = at;
            }
        }
        const auto url_char = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::string_view("%&+-./=?_").contains(c);
        };
        std::size_t end = start;
        while (end < text.size() && url_char(text[end]))
        {
            ++end;
        }
        return std::string(text.substr(start, end - start));
    };
    for (const std::string_view text :
         {"main.php",
          "main.phpmain.php?a=1",
          "xmain.php?get_id=57 main.php?b=2\"",
          "main.ph main.php",
          "mmain.php?m=1",
          "main.php?a=1\xd0\x96main.php?b=2",
          "",
          "main"})
    {
        for (std::size_t pos = 0; pos <= text.size() + 1; ++pos)
        {
            EXPECT_EQ(links::extract_main_php_link(text, pos), reference(text, pos)) << text << " at " << pos;
        }
    }
}

TEST(ParseLinkedItems, reads_the_rows_of_a_stored_page)
{
    const auto rows = links::parse_linked_items(test_support::load_fixture("page/inventory/wearables.html"));
    EXPECT_EQ(
        rows,
        (std::vector<ItemLinkRow>{{"77", "свиток", "main.php?get_id=50&uid=77&vcode=t", std::pair{2u, 2u}, 12}}));
}

TEST(ReadItemLinkRow, drops_positions_that_do_not_read)
{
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
    EXPECT_EQ(row->name, "д е");
    EXPECT_EQ(row->count, 1u);
    EXPECT_EQ(row->durability, std::nullopt);
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(links::read_item_link_row(text, rest), std::nullopt);
    EXPECT_TRUE(links::parse_linked_items(common::cp1251::encode("no links")).empty());
}

} // namespace

} // namespace item_link_test
