/*
 * Checks the way from a workshop page to the request that starts a craft. parse_craft_page sorts a
 * page into a resource form, an out-of-stock notice or a recipe list, and fails with a missing
 * marker if it is none of them. build_craft_start_url then turns a parsed form, with optional
 * limits, into the URL, and one test reads that URL back with the request readers. Smaller tests
 * cover the helpers for durations and input values. Amounts are thousandths throughout.
 */
#include "ruzad_ived/plugins/craft/page/craft.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "ruzad_ived/plugins/craft/page/craft_request.hpp"
#include "support/fixtures.hpp"

namespace page_craft_test
{

namespace
{

namespace craft = ruzad_ived::plugins::craft::page::craft;
using craft::CraftPage;
using craft::FresForm;
using craft::FresResource;
using craft::RecipeRow;
using ruzad_ived::page::text::PageParseError;

// The cases are written in UTF-8 but the parser expects cp1251 pages, so the text is encoded
// first. Without this the Cyrillic markers would not be found.
std::expected<CraftPage, PageParseError> parse(std::string_view text)
{
    return craft::parse_craft_page(common::cp1251::encode(text));
}

TEST(ParseCraftPage, reads_a_stored_resource_form)
{
    // The fixture goes to the parser as it was loaded, without the encoding step of the helper
    // above.
    const auto read = craft::parse_craft_page(test_support::load_fixture("page/workshop_form.html"));
    ASSERT_TRUE(read.has_value()) << read.error().text();
    ASSERT_TRUE(std::holds_alternative<FresForm>(*read));
    const auto& form = std::get<FresForm>(*read);
    EXPECT_EQ(form.vcode, "ab12");
    EXPECT_EQ(form.get_id, 6u);
    EXPECT_EQ(form.rtype, 2u);
    EXPECT_EQ(form.seconds_left, 95u);
    const std::vector<FresResource> resources = {
        {"Дерево", 17, 12500},
        {"Камень", 4, 12000},
        // No value: the stock cell only counts when it floors to 0.
        {"", 9, 500},
    };
    EXPECT_EQ(form.resources, resources);
}

TEST(ParseCraftPage, logs_a_stock_cell_that_does_not_match_the_prefill)
{
    common::log::ScopedCapture capture;
    // The line is a trace line; the capture puts the filters back.
    auto filters = common::log::filters();
    // This target must be the one the parser logs under and the one passed to records_for below;
    // otherwise the trace lines are filtered out or not found.
    filters.targets.emplace_back("ruzad_ived::page::craft", common::log::LevelFilter::Trace);
    common::log::set_filters(std::move(filters));
    const auto read =
        parse("<form id=\"FRES\"><input name=\"get_id\" value=\"6\"><input name=\"rtype\" value=\"2\">"
              "<input name=\"vcode\" value=\"v\"><td>11.9</td><input name=\"use_4\" value=\"12\"><B>Камень</B>"
              "<input name=\"use_5\" value=\"3\"></FORM>");
    ASSERT_TRUE(read.has_value());
    const auto& form = std::get<FresForm>(*read);
    ASSERT_EQ(form.resources.size(), 2u);
    // The cell 11.9 floors to 11, not to the prefill of 12, so the prefill wins and 12000 is
    // stored.
    EXPECT_EQ(form.resources[0].amount, 12000u);
    // The second input's stock cell is the first one's again.
    EXPECT_EQ(form.resources[1].amount, 3000u);
    const auto records = capture.sink().records_for("ruzad_ived::page::craft");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, common::log::Level::Trace);
    // Both numbers in the text are thousandths: 11900 for the cell and 12000 for the prefill. The
    // line is compared exactly, punctuation included.
    EXPECT_EQ(
        records[0].text,
        "craft: res 4 — stock cell Some(ResAmount(11900))) doesn't floor to the game's own prefill 12000; reading "
        "the prefill as the stock");
    EXPECT_EQ(
        records[1].text,
        "craft: res 5 — stock cell Some(ResAmount(11900))) doesn't floor to the game's own prefill 3000; reading "
        "the prefill as the stock");
}

TEST(ParseCraftPage, reads_the_timer_of_the_cooking_craft)
{
    struct Case
    {
        std::string call;
        std::uint32_t seconds;
    };

    // The last argument is the time, and its leading digits are enough, so '95s' gives 95. A
    // trailing comma leaves an empty last argument, and a call without its closing bracket does
    // not count. Each of these gives 0 seconds and does not fail the form.
    const std::vector<Case> cases = {
        {"timeStarting(1700, 'x', 95)", 95},
        {"timeStarting(1700, 'x', '95s')", 95},
        {"timeStarting(1700, 95,)", 0},
        {"timeStarting(7)", 7},
        {"timeStarting(1700, 4294967296)", 0},
        {"timeStarting(1700, 95", 0},
        {"", 0},
    };
    const std::string form = "<form id=\"FRES\"><input name=\"get_id\" value=\"6\"><input name=\"rtype\" value=\"2\">"
                             "<input name=\"vcode\" value=\"v\"></FORM>";
    for (const auto& c : cases)
    {
        const auto read = parse(c.call + form);
        ASSERT_TRUE(read.has_value()) << c.call;
        EXPECT_EQ(std::get<FresForm>(*read).seconds_left, c.seconds) << c.call;
    }
}

TEST(ParseCraftPage, tells_a_form_without_fields_apart)
{
    EXPECT_EQ(parse("<div id=\"FRES\">НЕТ В НАЛИЧИИ</div>"), CraftPage(craft::OutOfStock{}));
    // The out-of-stock words also win when inputs are present but the vcode is empty, even with
    // the element left unclosed.
    EXPECT_EQ(
        parse("<div id=\"FRES\"><input name=\"get_id\" value=\"6\"><input name=\"rtype\" value=\"2\">"
              "<input name=\"vcode\" value=\"\"> НЕТ В НАЛИЧИИ"),
        CraftPage(craft::OutOfStock{}));
    // Each variant lacks at least one readable field: a get_id that is no number, no rtype, a
    // negative rtype, or no inputs at all. The last one shows that a form marker settles the kind
    // of page first; "recid=" inside it does not turn it into a recipe list.
    for (const std::string fields :
         {"<input name=\"get_id\" value=\"x\"><input name=\"rtype\" value=\"2\"><input name=\"vcode\" value=\"v\">",
          "<input name=\"get_id\" value=\"6\"><input name=\"vcode\" value=\"v\">",
          "<input name=\"get_id\" value=\"6\"><input name=\"rtype\" value=\"-2\"><input name=\"vcode\" value=\"v\">",
          "recid=1"})
    {
        EXPECT_EQ(
            parse("<form id=\"FRES\">" + fields),
            std::unexpected(PageParseError::missing_marker("FRES form fields")))
            << fields;
    }
    // This marker differs from the one for a broken form, so the error tells whether a form was
    // found at all.
    EXPECT_EQ(parse("<p>nothing</p>"), std::unexpected(PageParseError::missing_marker("FRES/recid")));
    // The words id='FRES' in plain text are no form.
    EXPECT_EQ(parse("<p>id='FRES'</p>"), std::unexpected(PageParseError::missing_marker("FRES/recid")));
}

TEST(ParseCraftPage, reads_a_stored_recipe_list)
{
    const auto read = craft::parse_craft_page(test_support::load_fixture("page/workshop_recipes.html"));
    ASSERT_TRUE(read.has_value()) << read.error().text();
    ASSERT_TRUE(std::holds_alternative<craft::Recipes>(*read));
    // 3930 seconds are 1 hour, 5 minutes and 30 seconds. The second row has neither name,
    // resources nor time and is still listed, since its link holds a recid. The link stays as
    // written, with "+77", while the recid reads as 77.
    const std::vector<RecipeRow> rows = {
        {"Лук охотника", {17, 4}, "main.php?get_id=6&act=5&recid=123&rtype=2", 123, 3930},
        {"", {}, "main.php?get_id=6&act=5&recid=+77", 77, 0},
    };
    EXPECT_EQ(std::get<craft::Recipes>(*read).rows, rows);
    // A page with one of the list's markers but no usable row is an empty recipe list, not an
    // error.
    for (const std::string page : {"ТЕХНОЛОГИЯ", "РЕЦЕПТУРА <tr><td>x</td></tr>", "recid="})
    {
        EXPECT_EQ(parse(page), CraftPage(craft::Recipes{})) << page;
    }
}

TEST(ParseCraftPage, takes_the_last_recid_of_a_row_link)
{
    // The query is read whole: of a repeated recid the last one counts, and
    // one that does not read skips the row even after a good one.
    const auto read = parse("<table><tr><td><a href=main.php?get_id=6&recid=5&recid=9>a</a></td></tr>"
                            "<tr><td><a href=main.php?get_id=6&recid=5&recid=x>b</a></td></tr></table>");
    ASSERT_TRUE(read.has_value()) << read.error().text();
    // The link is kept whole with both of its recids, and the skipped row does not fail the page.
    const std::vector<RecipeRow> rows = {{"", {}, "main.php?get_id=6&recid=5&recid=9", 9, 0}};
    EXPECT_EQ(std::get<craft::Recipes>(*read).rows, rows);
}

TEST(DurationSeconds, adds_the_hours_minutes_and_seconds)
{
    struct Case
    {
        std::string words;
        std::uint32_t seconds;
    };

    // A number counts once a known unit follows it: "2 часа 1 минута" is 7200 + 60. The short "ч"
    // is no known unit, so its 2 is lost and "2 ч 10 мин" gives 600. A unit without a number adds
    // nothing. 1193047 hours would be 4294969200 seconds, which is past 32 bits and stops at the
    // maximum.
    const std::vector<Case> cases = {
        {"1 час 5 мин 30 сек", 3930},
        {"45 сек", 45},
        {"2 часа 1 минута", 7260},
        {"2 ч 10 мин", 600},
        {"+ 5 - сек", 5},
        {"сек", 0},
        {"1193047 час", 4294967295u},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(craft::duration_seconds(c.words), c.seconds) << c.words;
    }
}

TEST(InputValue, reads_the_first_input_of_that_name)
{
    // The name must match up to its closing quote, so "vcodex" is passed over. Other attributes
    // may stand between name and value, and the first of two matching inputs is used.
    const std::string text =
        R"(<input name="vcodex" value="no"><input name="vcode" type="h" value="ab"><input name="vcode" value="cd">)";
    EXPECT_EQ(craft::input_value(text, "vcode"), "ab");
    EXPECT_EQ(craft::input_value(text, "rtype"), std::nullopt);
    // An input without a value and one whose value never closes both give nothing, not an empty or
    // cut-off text.
    EXPECT_EQ(craft::input_value(R"(<input name="vcode">)", "vcode"), std::nullopt);
    EXPECT_EQ(craft::input_value(R"(<input name="vcode" value="ab)", "vcode"), std::nullopt);
}

TEST(BuildCraftStartUrl, puts_in_whole_units_or_the_limits)
{
    const FresForm bare{.vcode = "ab12", .resources = {}, .get_id = 6, .rtype = 2, .seconds_left = 0};
    // Without resources the request ends after the vcode.
    EXPECT_EQ(craft::build_craft_start_url(bare, {}, {}), "main.php?subact=2&get_id=6&act=3&rtype=2&dir=0&vcode=ab12");

    struct Case
    {
        std::uint32_t amount;
        std::vector<std::uint32_t> limited;
        std::vector<craft::ResourceLimit> limits;
        std::string tail;
    };

    // Without a limit an amount is cut to whole units: 2500 gives 2 and 800 gives 0. An id in the
    // limited list adds a res_ pair and uses the smaller of stock and limit, so 9000 against a
    // stock of 2500 gives 2.5. A limited id with no limit still gives whole units, unless the
    // stock is below one unit: then all of it goes in, as 0.8. Of two limits for the same id the
    // first counts.
    const std::vector<Case> cases = {
        {2500, {}, {}, "&use_17=2"},
        {800, {}, {}, "&use_17=0"},
        {2500, {17}, {{17, 1200}}, "&res_17=17&use_17=1.2"},
        {2500, {17}, {{17, 9000}}, "&res_17=17&use_17=2.5"},
        {800, {17}, {}, "&res_17=17&use_17=0.8"},
        {2500, {17}, {}, "&res_17=17&use_17=2"},
        {2500, {17}, {{3, 100}, {17, 1500}, {17, 100}}, "&res_17=17&use_17=1.5"},
        // A selection of 1250 out of a stock of 3000.
        {3000, {17}, {{17, 1250}}, "&res_17=17&use_17=1.25"},
        {3000, {17}, {{17, 1}}, "&res_17=17&use_17=0.001"},
        {4294967295u, {}, {}, "&use_17=4294967"},
        // A limit without the id in the limited list changes nothing.
        {2500, {}, {{17, 100}}, "&use_17=2"},
    };
    for (const auto& c : cases)
    {
        FresForm form = bare;
        form.resources = {{"Дерево", 17, c.amount}};
        EXPECT_EQ(
            craft::build_craft_start_url(form, c.limited, c.limits),
            "main.php?subact=2&get_id=6&act=3&rtype=2&dir=0&vcode=ab12" + c.tail)
            << c.tail;
    }

    FresForm two = bare;
    // The pairs follow the order of the form, 9 before 3. Id 42 is limited but not part of the
    // form, so it adds nothing to the request.
    two.resources = {{"b", 9, 1000}, {"a", 3, 3999}};
    EXPECT_EQ(
        craft::build_craft_start_url(
            two,
            std::vector<std::uint32_t>{3, 42},
            std::vector<craft::ResourceLimit>{{42, 5}}),
        "main.php?subact=2&get_id=6&act=3&rtype=2&dir=0&vcode=ab12&use_9=1&res_3=3&use_3=3");
    // What the request readers take back is what went in.
    FresForm part = bare;
    // The limit 1250 is written as 1.25 and must read back as 1250, which ties the number format
    // here to what parse_amount accepts.
    part.resources = {{"Дерево", 12, 3000}};
    const auto request = craft::build_craft_start_url(
        part,
        std::vector<std::uint32_t>{12},
        std::vector<craft::ResourceLimit>{{12, 1250}});
    EXPECT_EQ(
        ruzad_ived::plugins::craft::page::craft_request::craft_request_resources(request),
        (ruzad_ived::plugins::craft::page::craft_request::ResourceList{{12, 1250}}));
    // A vcode from the page cannot add pairs to the request.
    FresForm odd = bare;
    // Both "&" and "=" are percent-encoded, so the whole text stays one value.
    odd.vcode = "a&b=c";
    EXPECT_EQ(
        craft::build_craft_start_url(odd, {}, {}),
        "main.php?subact=2&get_id=6&act=3&rtype=2&dir=0&vcode=a%26b%3Dc");
}

} // namespace

} // namespace page_craft_test
