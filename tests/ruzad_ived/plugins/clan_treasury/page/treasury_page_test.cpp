/*
 * Checks how a clan treasury page is turned into links, names and a filter flag.
 * parse_treasury_page handles the whole page and needs a clan-action marker in it;
 * read_treasury_links collects the links for one get_id, and read_treasury_item_name reads the
 * name and suffix from an item's cell. A link carries no name of its own, so it gets the one from
 * the item block before it. The first test runs on a stored page, the others on short strings.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/plugins/clan_treasury/page/treasury.hpp"
#include "support/fixtures.hpp"

namespace treasury_page_test
{

namespace
{

namespace treasury = ruzad_ived::plugins::clan_treasury::page::treasury;
using ruzad_ived::page::text::PageParseError;
using treasury::TreasuryItemName;
using treasury::TreasuryLink;

TEST(ParseTreasuryPage, reads_a_stored_treasury_page)
{
    const auto page = treasury::parse_treasury_page(test_support::load_fixture("page/treasury.html"));
    ASSERT_TRUE(page.has_value()) << page.error().text();
    // Take links carry get_id=29 and the other links get_id=18. The item with uid 77 appears in
    // both lists, so a uid is not unique across the page.
    const std::vector<TreasuryLink> take = {
        {"Кольцо", "main.php?get_id=29&useaction=clan-action&addid=3&uid=77", "+3", 77},
        {"Меч", "main.php?get_id=29&useaction=clan-action&addid=3&uid=80", std::nullopt, 80},
    };
    EXPECT_EQ(page->take_links, take);
    const std::vector<TreasuryLink> other = {
        {"Кольцо", "main.php?get_id=18&useaction=clan-action&addid=3&uid=77&act=2", "+3", 77},
    };
    EXPECT_EQ(page->other_links, other);
    const std::vector<TreasuryItemName> taken = {{"Шлем воина", std::nullopt}};
    EXPECT_EQ(page->taken, taken);
    EXPECT_TRUE(page->filtered);
}

TEST(ParseTreasuryPage, needs_a_clan_action_page)
{
    // The link has the right get_id but no useaction, and the error names the marker that was
    // looked for.
    EXPECT_EQ(
        treasury::parse_treasury_page("<a href=main.php?get_id=29&uid=1>x</a>"),
        std::unexpected(PageParseError::missing_marker("useaction=clan-action")));
    const auto empty = treasury::parse_treasury_page("<a href=\"main.php?wfo=1&amp;useaction=clan-action\">x</a>");
    ASSERT_TRUE(empty.has_value());
    // The page has wfo=1 in a link and reads as filtered; the plain one below has no such link and
    // does not. Finding no take links is still a valid result.
    EXPECT_TRUE(empty->filtered);
    EXPECT_TRUE(empty->take_links.empty());
    const auto plain = treasury::parse_treasury_page("useaction=clan-action <tr><td>занят</td></tr>");
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->filtered);
    // The row says "занят" but holds no item name, so there is nothing to list as taken.
    EXPECT_TRUE(plain->taken.empty());
}

TEST(ReadTreasuryLinks, keeps_only_exact_take_links)
{
    struct Case
    {
        std::string link;
        std::optional<std::uint64_t> uid;
    };

    // Parameters may come in any order, but their values must match whole: addid=30 and get_id=290
    // are not taken for 3 and 29. 18446744073709551615 is the largest 64-bit number; one more
    // overflows and the link is dropped, as it is for "77a" or a missing uid.
    const std::vector<Case> cases = {
        {"main.php?get_id=29&useaction=clan-action&addid=3&uid=77", 77},
        {"main.php?uid=+77&addid=3&useaction=clan-action&get_id=29", 77},
        {"main.php?get_id=29&useaction=clan-action&addid=3&uid=18446744073709551615", 18446744073709551615u},
        {"main.php?get_id=29&useaction=clan-action&addid=3&uid=18446744073709551616", std::nullopt},
        {"main.php?get_id=29&useaction=clan-action&addid=30&uid=77", std::nullopt},
        {"main.php?get_id=29&useaction=clan-action&addid=3&uid=77a", std::nullopt},
        {"main.php?get_id=29&useaction=addon-action&addid=3&uid=77", std::nullopt},
        {"main.php?get_id=290&useaction=clan-action&addid=3&uid=77", std::nullopt},
        {"main.php?get_id=29&useaction=clan-action&addid=3", std::nullopt},
        // The first pair of a name counts.
        {"main.php?get_id=29&useaction=clan-action&addid=3&uid=5&uid=6", 5},
    };
    for (const auto& c : cases)
    {
        // Puts a named item block before the link, so each accepted row can also check that the
        // name was attached.
        const std::string text = "<font class=nickname><b>Кольцо</b></font> <a href=\"" + c.link + "\">x</a>";
        const auto links = treasury::read_treasury_links(text, "29");
        if (c.uid)
        {
            ASSERT_EQ(links.size(), 1u) << c.link;
            EXPECT_EQ(links[0].uid, *c.uid) << c.link;
            EXPECT_EQ(links[0].name, "Кольцо") << c.link;
            EXPECT_EQ(links[0].link, c.link) << c.link;
        }
        else
        {
            EXPECT_TRUE(links.empty()) << c.link;
        }
    }
    // Named by the last item block before the link only.
    const auto unnamed = treasury::read_treasury_links(
        "<font class=nickname><b>Кольцо</b> <font class=nickname> "
        "main.php?get_id=29&useaction=clan-action&addid=3&uid=1",
        "29");
    ASSERT_EQ(unnamed.size(), 1u);
    // The block nearest to the link has no bold name, and "Кольцо" from the block before it is not
    // borrowed. The link is kept with an empty name, and it is found even outside an href.
    EXPECT_EQ(unnamed[0].name, "");
    EXPECT_EQ(unnamed[0].suffix, std::nullopt);
}

TEST(ReadTreasuryItemName, reads_the_name_and_the_suffix_of_the_cell)
{
    struct Case
    {
        std::string text;
        std::optional<TreasuryItemName> item;
    };

    // A suffix counts when it stands in parentheses within the same cell, so "+3", "()" and an
    // unclosed "(+3" give none. The cell ends at a closing td or at the next opening one,
    // whichever the page has. Entities are decoded, so "( &lt;a&gt; )" gives "<a>". A blank or
    // missing bold name gives no item at all.
    const std::vector<Case> cases = {
        {"nickname><b> Кольцо </b> <span class=weaponch>(+3)</span></td>", TreasuryItemName{"Кольцо", "+3"}},
        {"nickname><b>Кольцо</b><i class=weaponch> ( &lt;a&gt; )</i>", TreasuryItemName{"Кольцо", "<a>"}},
        {"nickname><b>Кольцо</b><i class=weaponch>+3</i>", TreasuryItemName{"Кольцо", std::nullopt}},
        {"nickname><b>Кольцо</b><i class=weaponch>()</i>", TreasuryItemName{"Кольцо", std::nullopt}},
        {"nickname><b>Кольцо</b><i class=weaponch>(+3</i>", TreasuryItemName{"Кольцо", std::nullopt}},
        {"nickname><b>Кольцо</b></td><td><i class=weaponch>(+3)</i>", TreasuryItemName{"Кольцо", std::nullopt}},
        {"nickname><b>Кольцо</b><td><i class=weaponch>(+3)</i>", TreasuryItemName{"Кольцо", std::nullopt}},
        {"nickname><b> </b>", std::nullopt},
        {"nickname> Кольцо", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(treasury::read_treasury_item_name(c.text), c.item) << c.text;
    }
}

} // namespace

} // namespace treasury_page_test
