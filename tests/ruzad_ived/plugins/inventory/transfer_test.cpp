/*
 * Checks that transfer and gift calls are read out of page text and that a partly used stack can
 * be found again. The parser's flag goes with the kind of call, and the forms it returns are then
 * the input of the refind step, which compares one earlier form with a newer set.
 */
#include "ruzad_ived/plugins/inventory/transfer.hpp"

#include <string>

#include <gtest/gtest.h>

namespace transfer_test
{

namespace
{

namespace tr = ruzad_ived::plugins::inventory::transfer;

std::string call(const std::string& first, const std::string& last, const std::string& name = "Камень")
{
    return "transferform(" + first + ", '5', '" + name + "', 'c1', '10', '2', 'wc', 'wm', " + last + ")";
}

TEST(ParseTransferForms, reads_nine_literals_and_skips_invalid_calls)
{
    // Four of the five calls are dropped: uid 0, uid 12a, and the maxima -5 and 0. A leading plus
    // is accepted, so +5 reads as 5.
    const std::string page = call("0", "3") + call("12a", "3") + call("77", "+5") + call("78", "-5") + call("79", "0");
    const auto forms = tr::parse_transfer_forms(page, false);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].uid, "77");
    EXPECT_EQ(forms[0].max, 5u);
    EXPECT_EQ(forms[0].name, "Камень");
    EXPECT_EQ(forms[0].transfer_price, "5");
    EXPECT_EQ(forms[0].wmas, "2");
    EXPECT_FALSE(forms[0].gift);
}

TEST(ParseTransferForms, keeps_an_escaped_quote_and_reads_gift_fields)
{
    const auto forms =
        tr::parse_transfer_forms("presentform(5, 'Кот \\'Рыжий\\'', 'c', 'm', 'v', 'wc', 'wm', 'w9', 4)", true);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].name, "Кот 'Рыжий'");
    EXPECT_EQ(forms[0].wid, "w9");
    EXPECT_EQ(forms[0].value, "v");
    EXPECT_TRUE(forms[0].gift);
    // A literal still open at the end of the text yields no form.
    EXPECT_TRUE(tr::parse_transfer_forms("presentform(5, 'open", true).empty());
}

TEST(RefindTransferForm, finds_the_one_rest_of_the_stack_under_a_new_uid)
{
    const auto used = tr::parse_transfer_forms(call("77", "5"), false).at(0);
    const auto one = tr::parse_transfer_forms(call("90", "3"), false);
    // 5 less the 2 used leaves 3, so the form with max 3 is taken as the rest of the stack
    // although the uid went from 77 to 90.
    EXPECT_EQ(tr::refind_transfer_form(used, one, 2)->uid, "90");
    // Two equally good candidates give no result instead of the first one.
    const auto two = tr::parse_transfer_forms(call("90", "3") + call("91", "3"), false);
    EXPECT_EQ(tr::refind_transfer_form(used, two, 2), std::nullopt);
    EXPECT_EQ(tr::refind_transfer_form(used, one, 5), std::nullopt) << "all of it went";
}

} // namespace

} // namespace transfer_test
