/*
 * Checks how sendable forms are taken from a post office page and turned back into a query. The
 * parser keeps forms whose post_action is exactly 7 and which have an itm, and collects their
 * named inputs in page order. post_form_query then writes those pairs out, encoding both the text
 * and the characters that would split a query.
 */
#include "ruzad_ived/plugins/post_office/post_office.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace post_office_test
{

namespace
{

namespace po = ruzad_ived::plugins::post_office;

std::string form(const std::string& inside)
{
    return "<form action=main.php>" + inside + "</form>";
}

TEST(ParsePostOfficePage, keeps_the_sendable_forms_in_page_order)
{
    // Of the five forms, the first and the last pass. The second has "07", which is compared as
    // text and not as a number. In the third the first post_action is 8, and the later 7 doesn't
    // replace it. The fourth has no itm.
    const std::string page =
        "<p>Почта</p>" +
        form("<input type=hidden name=post_action value=7><input type=hidden name=itm value=123>"
             "<input type=submit value=\"Отправить\">  Кольцо  ") +
        form("<input name=post_action value=\"07\"><input name=itm value=5>") +
        form("<input name=post_action value=8><input name=post_action value=7><input name=itm value=6>") +
        form("<input name=post_action value=7><input name=other value=1>") +
        form("<input name='post_action' value='7'><input name=itm value=\"9\"><input name=broken value=\"open>") +
        "<input name=late value=1>";
    const auto forms = po::parse_post_office_page(page);
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0].itm, "123");
    EXPECT_EQ(forms[0].caption, "Кольцо");
    EXPECT_EQ(forms[0].fields, (std::vector<std::pair<std::string, std::string>>{{"post_action", "7"}, {"itm", "123"}}))
        << "the submit input has no name";
    EXPECT_EQ(forms[1].itm, "9");
    // With no submit button there is no text to take as caption, so the itm value stands in.
    EXPECT_EQ(forms[1].caption, "9") << "no submit button";
    EXPECT_EQ(
        forms[1].fields,
        (std::vector<std::pair<std::string, std::string>>{{"post_action", "7"}, {"itm", "9"}, {"late", "1"}}))
        << "an unclosed quote is left out; an input after </form> still counts";
    EXPECT_TRUE(po::parse_post_office_page("<p>без форм</p>").empty());
}

TEST(ParsePostOfficePage, the_unquoted_submit_marker_is_looked_for_first)
{
    // The quoted button comes first on the page, yet the caption is the text after the unquoted
    // one: the search order decides, not the position.
    const auto forms = po::parse_post_office_page(
        form("<input name=post_action value=7><input name=itm value=1><input type=\"submit\" value=a> Первый <input "
             "type=submit value=b> Второй"));
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].caption, "Второй") << "the unquoted marker is looked for first";
}

TEST(TagAttribute, reads_quoted_and_bare_values)
{
    struct Case
    {
        std::string tag;
        std::optional<std::string> value;
    };

    // Quotes of either kind are stripped and may hold blanks. A bare value ends at a blank, the
    // no-break space included. An unclosed quote or nothing after the equals sign gives no value,
    // which is not the same as an empty one.
    const std::vector<Case> cases = {
        {"<input value=123 name=x", "123"},
        {"<input value=\"a b\"", "a b"},
        {"<input value='q'", "q"},
        {"<input value=\"open", std::nullopt},
        {"<input value=", std::nullopt},
        {"<input name=x", std::nullopt},
        {"<input datavalue=z", "z"},
        {"<input value=a\u00A0b", "a"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(po::tag_attribute(c.tag, "value"), c.value) << c.tag;
    }
}

TEST(PostFormQuery, encodes_each_name_and_value)
{
    const po::PostOfficeForm f{
        .itm = "1",
        .caption = "x",
        .fields = {{"post_action", "7"}, {"itm", "1&go=x"}, {"nick", "Боб Ив"}}};
    // Letters go out as windows-1251 bytes, and "&" and "=" inside a value as %26 and %3D, so
    // "1&go=x" stays one value.
    EXPECT_EQ(po::post_form_query(f), "main.php?post_action=7&itm=1%26go%3Dx&nick=%C1%EE%E1+%C8%E2");

    struct Case
    {
        std::vector<std::pair<std::string, std::string>> fields;
        const char* query;
    };

    // An empty value keeps its name and equals sign, and an empty list still gives the address
    // with its question mark. Dots, hyphens and underscores pass unchanged.
    const Case cases[] = {
        {{{"a", "1"}, {"b", ""}}, "main.php?a=1&b="},
        {{}, "main.php?"},
        {{{"post_id", "7"}, {"sum", "1.5"}, {"a-b_c", "x"}}, "main.php?post_id=7&sum=1.5&a-b_c=x"},
        // A value cannot smuggle in a pair of its own.
        {{{"to", "Вася Пупкин"}, {"x", "&y=1"}}, "main.php?to=%C2%E0%F1%FF+%CF%F3%EF%EA%E8%ED&x=%26y%3D1"},
    };
    for (const Case& c : cases)
    {
        // The query is built from the fields alone, so itm and caption can be fillers here.
        EXPECT_EQ(po::post_form_query({.itm = "1", .caption = "1", .fields = c.fields}), c.query) << c.query;
    }
}

} // namespace

} // namespace post_office_test
