/*
 * Checks two readers of item markup: one splits a script call into four arguments, the other picks
 * the link that uses up a scroll.
 */
#include <string>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/inventory/island_scroll.hpp"
#include "ruzad_ived/plugins/inventory/w28.hpp"

namespace item_forms_test
{

namespace
{

namespace w28 = ruzad_ived::plugins::inventory::w28;
namespace isl = ruzad_ived::plugins::inventory::island_scroll;

TEST(ParseW28Form, gives_four_bare_arguments_or_nothing)
{
    // find reaches the four-argument call and rfind the five-argument one, which is refused, not
    // shortened. Quotes and padding are stripped.
    const std::string page = "x w28_form('a',  'b'  ,167,'d') w28_form(1,2,3,4,5)";
    const auto call = w28::parse_w28_form(page, page.find("w28_form("));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->args, (std::array<std::string, 4>{"a", "b", "167", "d"}));
    EXPECT_EQ(w28::parse_w28_form(page, page.rfind("w28_form(")), std::nullopt);
    EXPECT_EQ(w28::parse_w28_form("w28_form('a'", 0), std::nullopt);
}

TEST(IslandScrollUse, spends_the_copy_that_expires_first)
{
    // The first copy shows no expiry, so the dated second one is preferred. The third has another
    // subid and does not compete.
    const std::string page =
        "<a href='main.php?get_id=43&act=33&subid=2&uid=1'>x</a><td class=nickname><b>Свиток</b></td>"
        "<a href='main.php?get_id=43&act=33&subid=2&uid=2'>x</a><td class=nickname><b>Свиток</b> "
        "Срок годности: 18.12.2026 10:00:00</td>"
        "<a href='main.php?get_id=43&act=33&subid=3&uid=3'>x</a><td class=nickname><b>Другой</b></td>";
    EXPECT_EQ(isl::island_scroll_use(page, 2), "main.php?get_id=43&act=33&subid=2&uid=2");
    EXPECT_EQ(isl::island_scroll_use(page, 9), std::nullopt);
}

} // namespace

} // namespace item_forms_test
