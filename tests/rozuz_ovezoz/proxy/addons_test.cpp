/*
 * Runs small page fragments through the proxy's page rewriters and compares the resulting text
 * exactly. The rewriters take the page as windows-1251 bytes, so Cyrillic fragments are encoded
 * before the call and the expected text likewise. Many cases expect the input back unchanged: a
 * fragment without the right place for an insertion must pass through untouched. The tests share
 * no state, and each can be read by itself.
 */
#include "rozuz_ovezoz/proxy/addons.hpp"

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/proxy/digit_groups.hpp"
#include "rozuz_ovezoz/proxy/injected.hpp"
#include "rozuz_ovezoz/proxy/palette.hpp"
#include "rozuz_ovezoz/proxy/script_block.hpp"

namespace addons_test
{

namespace
{

namespace proxy = rozuz_ovezoz::proxy;
using common::cp1251::encode;

// A map with a single known tile. It returns UTF-8, so the annotator has to encode the name before
// putting it into the page.
std::optional<std::string> tiles(std::uint16_t x, std::uint16_t y)
{
    if (x == 12 && y == 34)
    {
        return "Северный тракт";
    }
    return std::nullopt;
}

TEST(Engravings, name_the_place_once_after_the_second_number)
{
    struct Case
    {
        const char* name;
        std::string body;
        std::string expected;
    };

    // Rows with equal body and expected text must be left alone. In "tight" the first label is
    // followed by a tag instead of a number, and the search has to go on to the second. 65536 does
    // not fit the 16-bit coordinates that the lookup takes.
    const Case cases[] = {
        {"blanks around the comma", encode("Гравировка: 12 , 34!"), encode("Гравировка: 12 , 34 [Северный тракт]!")},
        {"tight",
         encode("<b>Гравировка:</b>x Гравировка:12,34"),
         encode("<b>Гравировка:</b>x Гравировка:12,34 [Северный тракт]")},
        {"annotated already", encode("Гравировка: 12, 34 [Старое]"), encode("Гравировка: 12, 34 [Старое]")},
        {"no tile there", encode("Гравировка: 1, 2"), encode("Гравировка: 1, 2")},
        {"a word", encode("Гравировка: Привет"), encode("Гравировка: Привет")},
        {"no comma", encode("Гравировка: 12 34"), encode("Гравировка: 12 34")},
        {"above 65535", encode("Гравировка: 65536, 34"), encode("Гравировка: 65536, 34")},
        {"two of them",
         encode("Гравировка: 12,34 и Гравировка: 12,34"),
         encode("Гравировка: 12,34 [Северный тракт] и Гравировка: 12,34 [Северный тракт]")},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(proxy::addons::annotate_engravings(c.body, tiles), c.expected) << c.name;
    }
    ruzad_ived::plugins::movement::map::graph::Tile tile;
    // Without a title the label stands alone, with no trailing blank; a title is joined to it by
    // one space.
    tile.label = "Порт";
    EXPECT_EQ(proxy::addons::engraving_label(tile), "Порт");
    tile.title = "(юг)";
    EXPECT_EQ(proxy::addons::engraving_label(tile), "Порт (юг)");
}

TEST(HotkeyForwarder, goes_before_the_last_closing_body_tag_with_the_bound_chords)
{
    const std::string out = proxy::addons::inject_hotkey_forwarder("<body>a</body>b</BODY>", {"Ctrl+KeyQ", "F5<"});
    const std::size_t script = out.find("<script>");
    ASSERT_NE(script, std::string::npos);
    EXPECT_TRUE(out.starts_with("<body>a</body>b<script>"));
    EXPECT_TRUE(out.ends_with("</script></BODY>"));
    EXPECT_NE(out.find("window.__kdHotkeys=[\"Ctrl+KeyQ\",\"F5\\u003c\"];"), std::string::npos);
    EXPECT_NE(out.find("__kdHotkeyBridge"), std::string::npos);
    EXPECT_NE(out.find("__kdNorm"), std::string::npos) << "every script opens with the readers";
    // With no chords bound the script still goes in, with an empty list.
    EXPECT_NE(
        proxy::addons::inject_hotkey_forwarder("<body></body>", {}).find("window.__kdHotkeys=[];"),
        std::string::npos);
    // "</body" without its ">" is not a closing tag, so there is no place for the script and the
    // fragment comes back as it was.
    for (const char* fragment : {"<div>no closing tag</div>", "</body", "x"})
    {
        EXPECT_EQ(proxy::addons::inject_hotkey_forwarder(fragment, {"F5"}), fragment);
    }
}

TEST(BannerHiding, adds_its_style_only_when_asked_and_where_a_closing_tag_is)
{
    // The style lands directly before the closing head tag; nothing else in the page moves.
    const std::string out = proxy::addons::inject_banner_hiding("<head></head><body></body>", true);
    EXPECT_TRUE(out.starts_with("<head><style>#mainImage,"));
    EXPECT_TRUE(out.ends_with("{display:none!important}</style></head><body></body>"));
    EXPECT_EQ(proxy::addons::inject_banner_hiding("<head></head>", false), "<head></head>");
    EXPECT_EQ(proxy::addons::inject_banner_hiding("<p>fragment</p>", true), "<p>fragment</p>");
}

TEST(DigitGroups, group_the_header_figures_and_statistics)
{
    struct Case
    {
        const char* name;
        std::string body;
        std::string expected;
    };

    // Groups are cut from the right: 1234567 becomes 1, 234 and 567. In a figure grouped already
    // the digit run ends after "1", which is too short to split, so a second pass changes nothing.
    // A short first occurrence is not skipped in favour of a later one, and a slot machine page is
    // left alone as a whole.
    const Case cases[] = {
        {"money",
         "<td id=\"user_nv\">&nbsp;1234567</td></tr>",
         "<td id=\"user_nv\">&nbsp;1&nbsp;234&nbsp;567</td></tr>"},
        {"six digits", "id=\"user_goldmoney\">&nbsp;123456<", "id=\"user_goldmoney\">&nbsp;123&nbsp;456<"},
        {"three digits", "id=\"user_nv\">&nbsp;123</td>", "id=\"user_nv\">&nbsp;123</td>"},
        {"grouped already", "id=\"user_nv\">&nbsp;1&nbsp;234</td>", "id=\"user_nv\">&nbsp;1&nbsp;234</td>"},
        {"statistics row",
         encode("<tr><td>Слава:</td><td>&nbsp;&nbsp;98765</td></tr>"),
         encode("<tr><td>Слава:</td><td>&nbsp;&nbsp;98&nbsp;765</td></tr>")},
        {"no entity",
         encode("<tr><td>Побед:</td><td>98765</td></tr>"),
         encode("<tr><td>Побед:</td><td>98765</td></tr>")},
        {"first occurrence only",
         encode("Побед:&nbsp;12</tr>Побед:&nbsp;12345</tr>"),
         encode("Побед:&nbsp;12</tr>Побед:&nbsp;12345</tr>")},
        {"a slot machine page",
         "id=\"user_nv\">&nbsp;1234567 new Roulette(1)",
         "id=\"user_nv\">&nbsp;1234567 new Roulette(1)"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(proxy::digit_groups::apply_digit_groups(c.body, true), c.expected) << c.name;
    }
    EXPECT_EQ(
        proxy::digit_groups::apply_digit_groups("id=\"user_nv\">&nbsp;1234567", false),
        "id=\"user_nv\">&nbsp;1234567");
    // "Побед:" also ends "Побед над NPC:"'s run only when both find the same digits; they are grouped once.
    const std::string both = encode("Побед над NPC:&nbsp;5555</tr>");
    EXPECT_EQ(proxy::digit_groups::apply_digit_groups(both, true), encode("Побед над NPC:&nbsp;5&nbsp;555</tr>"));
}

TEST(Palette, minify_drops_comments_blank_lines_and_line_comments)
{
    struct Case
    {
        const char* text;
        const char* minified;
    };

    const Case cases[] = {
        {"a /* x */ b\n\n  c  \r\n// d\n/\n", "a  b\nc\n/"},
        {"a\n/* never closed\nb", "a"},
        {"//\n", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(proxy::palette::minify_asset_text(c.text), c.minified) << c.text;
    }
}

TEST(Palette, the_default_block_is_off_and_goes_before_the_first_closing_head)
{
    const auto block = proxy::palette::default_game_palette_block();
    // Compares the pointers, not the text: both calls must hand out the same block.
    EXPECT_EQ(block, proxy::palette::default_game_palette_block()) << "built once and shared";
    // The media query "not all" never matches, so the rules are present but have no effect. Given
    // variables, the block is built with "all" instead, as checked below.
    EXPECT_TRUE(block->starts_with("<style id=\"kd-gp-vars\"></style><style id=\"kd-gp\" media=\"not all\">"));
    EXPECT_NE(block->find("--kdg-page"), std::string::npos);
    EXPECT_EQ(block->find("/*"), std::string::npos);
    EXPECT_TRUE(block->ends_with("</script>"));
    EXPECT_NE(block->find("__kdGamePalette"), std::string::npos);
    const auto on = proxy::palette::build_game_palette_block(":root{--kdg-page:#101010;}");
    EXPECT_TRUE(on->starts_with(
        "<style id=\"kd-gp-vars\">:root{--kdg-page:#101010;}</style><style id=\"kd-gp\" media=\"all\">"));

    // The closing head tag is preferred, the closing body tag is the fallback, and with neither
    // the page stays as it is.
    EXPECT_EQ(proxy::palette::apply_game_palette("<head></head><body></body>", "[P]"), "<head>[P]</head><body></body>");
    EXPECT_EQ(proxy::palette::apply_game_palette("<body></body>", "[P]"), "<body>[P]</body>");
    EXPECT_EQ(proxy::palette::apply_game_palette("<p>x</p>", "[P]"), "<p>x</p>");
}

TEST(ScriptBlock, transcodes_its_pieces_and_keeps_option_values_inside_the_element)
{
    const std::string block = proxy::script_block::script_block({"window.a=\"Привет €\";", "x();"});
    EXPECT_TRUE(block.starts_with("<script>"));
    EXPECT_NE(block.find(encode("window.a=\"Привет €\";x();</script>")), std::string::npos);
    // The snowman has no windows-1251 byte, so it turns into a numeric reference. Browsers do not
    // decode references inside a script element, which is why option values go through the JSON
    // escape below first.
    EXPECT_NE(proxy::script_block::script_block({"\"☃\""}).find("\"&#9731;\""), std::string::npos);
    EXPECT_EQ(proxy::script_block::escape_script_json("a</script>"), "a\\u003c/script>");
    EXPECT_EQ(proxy::script_block::escape_script_json("\"Меч №1 ☃ 🔥\""), "\"Меч №1 \\u2603 \\ud83d\\udd25\"");
    // Compares the entire block to fix its layout: the shared readers come first, then the pieces
    // in order, then the closing tag.
    EXPECT_EQ(
        proxy::script_block::script_block({proxy::script_block::json_string_list({"Щит ☃"})}),
        "<script>" + encode(std::string(rozuz_ovezoz::proxy::injected::OVERLAY_NORM_JS)) + encode("[\"Щит \\u2603\"]") +
            "</script>");
    EXPECT_EQ(proxy::script_block::json_string_list({"a", "</b>"}), "[\"a\",\"\\u003c/b>\"]");
    EXPECT_EQ(proxy::script_block::json_value_text(nlohmann::json::parse("{\"k\":[1,\"x\"]}")), "{\"k\":[1,\"x\"]}");
    // The byte 0xff is not valid UTF-8 and cannot be written as JSON; the result is an empty list,
    // which keeps the script around it well formed.
    EXPECT_EQ(proxy::script_block::json_value_text(std::string("\xff")), "[]");
}

} // namespace

} // namespace addons_test
