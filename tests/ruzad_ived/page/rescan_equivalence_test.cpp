// The readers that keep their place in one walk against the plain rescanning
// forms they replace, on many small texts built from their markers.

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"

namespace rescan_equivalence_test
{

namespace
{

namespace jsglobals = ruzad_ived::page::jsglobals;
namespace text = ruzad_ived::page::text;

// Texts of `count` pieces drawn from `pieces`, the same ones on every run.
std::vector<std::string> texts_of(const std::vector<std::string_view>& pieces, std::size_t runs, std::size_t count)
{
    // The standard lays down mt19937's sequence, and the draws take remainders instead of a
    // library distribution, whose results may differ between standard libraries, so a page printed
    // by a failure comes up again elsewhere.
    std::mt19937 random(20261217);
    std::vector<std::string> out;
    for (std::size_t run = 0; run < runs; ++run)
    {
        std::string text;
        // From 1 to count pieces, so a text has at least one; count and pieces.size() must not be
        // zero, as both serve as divisors.
        const std::size_t n = 1 + random() % count;
        for (std::size_t i = 0; i < n; ++i)
        {
            text += pieces[random() % pieces.size()];
        }
        out.push_back(std::move(text));
    }
    return out;
}

// A character that would make the name part of a longer one. '$' is not among them, so it counts
// as a boundary here.
bool identifier_char(char32_t c)
{
    return c == '_' || text::is_alphabetic(c) || text::is_numeric(c);
}

// Every assignment tried in turn, each walked to its end.
std::optional<std::string_view> rescanning_js_global(std::string_view page, std::string_view name)
{
    const std::string needle = "var " + std::string(name);
    for (auto at = page.find(needle); at != std::string_view::npos; at = page.find(needle, at + 1))
    {
        // The first byte of the page has nothing before it. Elsewhere the character that ends at
        // the match decides; before is there for the call and is not read afterwards.
        std::size_t before = 0;
        if (at > 0 && identifier_char(common::utf8::previous(page, at, before)))
        {
            continue;
        }
        const std::size_t pos = at + needle.size();
        // Reading starts at a copy of pos, so pos still marks the end of the name for the substr
        // below. In "var mapx" the next character is x and the match is dropped.
        if (std::size_t after = pos; pos < page.size() && identifier_char(common::utf8::next(page, after)))
        {
            continue;
        }
        const std::string_view rest = text::trim_start(page.substr(pos));
        if (!rest.starts_with('='))
        {
            continue;
        }
        // An assignment whose array does not balance does not end the search: the loop goes on to
        // the next one, which is the rescan that makes this form slow and simple.
        if (auto span = jsglobals::balanced_span(rest.substr(1), '[', ']'))
        {
            return span;
        }
    }
    return std::nullopt;
}

TEST(RescanEquivalence, js_global_finds_what_trying_each_assignment_finds)
{
    const std::vector<std::string_view> pieces =
        {"var map", " = ", "=", "[", "]", "[", "]", "\"", "'", "\\", "x", " ", "var mapx", "1,"};
    for (const auto& page : texts_of(pieces, 20000, 24))
    {
        const auto expected = rescanning_js_global(page, "map");
        const auto found = jsglobals::find_js_global(page, "map", '[', ']');
        // Stops before expected and found are dereferenced when one has a value and the other has
        // not.
        ASSERT_EQ(found.has_value(), expected.has_value()) << page;
        if (expected)
        {
            // The same bytes of the page, not only the same text.
            EXPECT_EQ(found->data(), expected->data()) << page;
            EXPECT_EQ(found->size(), expected->size()) << page;
        }
    }
}

// Each link is cut out and read by itself. Within a link a later pair overwrites an earlier one of
// the same key; across links try_emplace keeps the first vcode, so main.php?go=a&vcode=1 followed
// by main.php?go=a&vcode=b leaves a with 1.
ruzad_ived::page::city::CityLinks rescanning_city_links(std::string_view page)
{
    ruzad_ived::page::city::CityLinks links;
    constexpr std::string_view START = "main.php?";
    for (auto at = page.find(START); at != std::string_view::npos; at = page.find(START, at + 1))
    {
        // A link that meets no stop character runs to the end of the page. The loop then resumes
        // one byte on, so a main.php? inside a link is read again as a link of its own.
        const auto end = page.find_first_of("'\" <>", at);
        const std::string_view link = page.substr(at, end == std::string_view::npos ? end : end - at);
        std::optional<std::string_view> go;
        std::optional<std::string_view> pl;
        std::optional<std::string_view> vcode;
        text::for_each_query_pair(link, [&](std::string_view key, std::string_view value) {
            if (key == "go")
            {
                go = value;
            }
            else if (key == "pl")
            {
                pl = value;
            }
            else if (key == "vcode")
            {
                vcode = value;
            }
            return true;
        });
        if (!go || !vcode)
        {
            continue;
        }
        // Links to build are filed by their pl; one without pl is left out and does not fall into
        // go_links.
        if (*go == "build")
        {
            if (pl)
            {
                links.build_links.try_emplace(std::string(*pl), *vcode);
            }
        }
        else
        {
            links.go_links.try_emplace(std::string(*go), *vcode);
        }
    }
    return links;
}

TEST(RescanEquivalence, city_links_are_those_of_reading_each_link_alone)
{
    const std::vector<std::string_view> pieces =
        {"main.php?", "go=", "build", "pl=", "vcode=", "&", "=", "a", "b", "1", "'", " ", "<", "main.php?go=x&"};
    for (const auto& page : texts_of(pieces, 20000, 20))
    {
        EXPECT_EQ(ruzad_ived::page::city::parse_city_links(page), rescanning_city_links(page)) << page;
    }
}

// The use button's choice as made by reading the rest of the page per button.
std::optional<std::string> rescanning_item_use_link(std::string_view page, std::string_view item_name)
{
    namespace inventory = ruzad_ived::plugins::inventory::page::inventory;
    namespace use = ruzad_ived::plugins::inventory::page::inventory_use;
    constexpr std::string_view CONFIRM = "confirm('";
    constexpr std::string_view LOCATION = "location='";
    const std::string wanted = ruzad_ived::page::names::normalize_name(item_name);
    std::optional<std::string> best;
    use::CandidateRank best_rank;
    for (const std::size_t at : inventory::split_at_marker(page, CONFIRM))
    {
        const std::string_view rest = page.substr(at);
        // Sought in the whole rest of the page, past the next button too, so a button without a
        // location of its own takes the next one's.
        const auto location = rest.find(LOCATION);
        if (location == std::string_view::npos)
        {
            continue;
        }
        const auto link_start = location + LOCATION.size();
        const auto link_end = rest.find('\'', link_start);
        if (link_end == std::string_view::npos)
        {
            continue;
        }
        std::string link = use::unescape_amp(rest.substr(link_start, link_end - link_start));
        if (!text::parse_query(link).contains("act"))
        {
            continue;
        }
        // The name, in contrast, is read up to the next button. The search starts past the
        // marker's length so that this button's own confirm does not end the window at once.
        const std::string_view window = rest.substr(0, rest.find(CONFIRM, CONFIRM.size()));
        std::optional<std::string_view> title;
        if (const auto nickname = window.find(inventory::NICKNAME); nickname != std::string_view::npos)
        {
            title = inventory::parse_bold_fraction(window.substr(nickname));
        }
        // Either the title in the window equals the wanted name once its count suffix is cut, or
        // the text from the confirm to the location contains it. For an empty wanted, find gives 0
        // and no candidate is turned away here.
        const bool named =
            title && ruzad_ived::page::names::normalize_name(inventory::name_count_suffix(*title).first) == wanted;
        if (!named &&
            ruzad_ived::page::names::normalize_name(rest.substr(0, location)).find(wanted) == std::string::npos)
        {
            continue;
        }
        const auto rank = use::block_rank(inventory::nickname_span(window, 0));
        // Strictly less, so of equally ranked buttons the first on the page stays.
        if (!best || rank < best_rank)
        {
            best = std::move(link);
            best_rank = rank;
        }
    }
    return best;
}

TEST(RescanEquivalence, item_use_picks_the_button_that_reading_each_one_alone_picks)
{
    const std::vector<std::string_view> pieces = {
        "confirm('",
        "location='",
        "main.php?act=1",
        "&amp;uid=2",
        "'",
        "Зелье",
        "Ё",
        " ",
        "  ",
        "лечения",
        "<td class=nickname><b>Зелье лечения</b>",
        "(5/10)",
        "x"};
    for (const auto& page : texts_of(pieces, 10000, 16))
    {
        for (const std::string_view name : {"Зелье лечения", "зелье", "", "x confirm"})
        {
            const auto use = ruzad_ived::plugins::inventory::page::inventory_use::parse_item_use(page, name, false);
            const auto expected = rescanning_item_use_link(page, name);
            ASSERT_EQ(use.has_value(), expected.has_value()) << page << " / " << name;
            if (expected)
            {
                EXPECT_EQ(use->link, *expected) << page << " / " << name;
            }
        }
    }
}

} // namespace

} // namespace rescan_equivalence_test
