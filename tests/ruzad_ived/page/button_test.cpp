/*
 * Checks how buttons and their links are found on a page, and how the listing code and building
 * details are read. A button comes from an input tag or, failing that, from the "buttons" and
 * "objActions" globals; a link can also come from "vcode" or "mapbt". Many tests pin the order in
 * which these sources are tried. Two long tests compare ways of reading the same page, from
 * decoded text, from raw bytes and with marks found beforehand, and expect equal answers. Page
 * literals are UTF-8, so those meant as windows-1251 bytes are encoded first.
 */
#include "ruzad_ived/page/button.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "printers.hpp"
#include "ruzad_ived/page/button_globals.hpp"
#include "ruzad_ived/page/json_fields.hpp"
#include "support/fixtures.hpp"

namespace button_test
{

namespace
{

namespace button = ruzad_ived::page::button;
namespace json_fields = ruzad_ived::page::json_fields;
using button::PageButton;
using button::PageButtonKind;
using Variant = PageButtonKind::Variant;

// Builds the link expected for a code and its vcode, with the other parameters fixed. link("up",
// "b7") gives "main.php?get_id=56&act=10&go=up&vcode=b7".
std::string link(std::string_view code, std::string_view vcode)
{
    return "main.php?get_id=56&act=10&go=" + std::string(code) + "&vcode=" + std::string(vcode);
}

TEST(MapButtonFromCode, knows_the_eleven_codes_and_carries_any_other)
{
    const std::vector<std::pair<std::string, Variant>> known = {
        {"inf", Variant::Inf},
        {"inv", Variant::Inv},
        {"ret", Variant::Ret},
        {"dep", Variant::Dep},
        {"look", Variant::Look},
        {"fis", Variant::Fis},
        {"fig", Variant::Fig},
        {"dri", Variant::Dri},
        {"dig", Variant::Dig},
        {"que", Variant::Que},
        {"up", Variant::Up},
    };
    for (const auto& [code, variant] : known)
    {
        // The mapping is checked both ways: the code gives the variant, and the variant gives back
        // the same code.
        const auto kind = button::map_button_from_code(code);
        EXPECT_EQ(kind, PageButtonKind(variant)) << code;
        EXPECT_EQ(kind.code(), code);
    }
    // Matching is exact in case and length, so "Look" and "looks" fall to Other, as does the empty
    // code. Other keeps the text it was given.
    for (const std::string code : {"Look", "looks", "", "build"})
    {
        const auto kind = button::map_button_from_code(code);
        EXPECT_EQ(kind.variant(), Variant::Other) << code;
        EXPECT_EQ(kind.code(), code);
    }
    EXPECT_NE(PageButtonKind::other("a"), PageButtonKind::other("b"));
    // Both sides have the code "up", yet they differ because the variant is compared as well. A
    // kind made through other() is therefore no substitute for the known one.
    EXPECT_NE(PageButtonKind::other("up"), PageButtonKind(Variant::Up));
}

TEST(ReadLocationLink, takes_the_text_between_the_quotes)
{
    EXPECT_EQ(button::read_location_link("onclick=\"location='main.php?a=1'\""), "main.php?a=1");
    // An empty link is still a link; nullopt is kept for a missing opening mark or a missing
    // closing quote.
    EXPECT_EQ(button::read_location_link("location=''"), "");
    EXPECT_EQ(button::read_location_link("location='main.php"), std::nullopt);
    EXPECT_EQ(button::read_location_link("href='main.php'"), std::nullopt);
    EXPECT_EQ(button::read_location_link("location='a' location='b'"), "a");
}

TEST(ReadHtmlButtons, reads_inputs_with_a_go_code_in_page_order)
{
    // The third input has no go code and the fourth no location, so neither gives a button. A
    // missing vcode or label becomes "" instead of dropping the button, attributes may come in
    // either order, and the link is kept as written.
    const std::string page =
        "<p>x</p>"
        "<input value=\"Рюкзак\" onclick=\"location='main.php?get_id=56&act=10&go=inv&vcode=7f3'\">"
        "<input onclick=\"location='main.php?get_id=56&act=10&go=up'\" value=\"Вверх\">"
        "<input onclick=\"location='main.php?get_id=56&act=10&vcode=1'\" value=\"Нет go\">"
        "<input type=text value=\"1\">"
        "<input onclick=\"location='main.php?go=look&vcode=q'\">";
    const std::vector<PageButton> expected = {
        {.label = "Рюкзак", .vcode = "7f3", .link = link("inv", "7f3"), .kind = Variant::Inv},
        {.label = "Вверх", .vcode = "", .link = "main.php?get_id=56&act=10&go=up", .kind = Variant::Up},
        {.label = "", .vcode = "q", .link = "main.php?go=look&vcode=q", .kind = Variant::Look},
    };
    EXPECT_EQ(button::read_html_buttons(page), expected);
}

TEST(ReadHtmlButtons, looks_for_the_label_inside_the_tag_only)
{
    // The value text stands after the closing bracket of the tag, so it must not become the label.
    const std::string page = "<input onclick=\"location='main.php?go=inf&vcode=1'\"> value=\"outside\"";
    const auto buttons = button::read_html_buttons(page);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].label, "");
}

TEST(ReadPageButtons, prefers_input_buttons_over_the_globals)
{
    const auto page = test_support::load_fixture("page/buttons.html");
    // This overload expects decoded text, so the fixture's bytes are decoded first.
    const auto buttons = button::read_page_buttons(ruzad_ived::page::text::decode_cp1251(page));
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(
        buttons[0],
        (PageButton{.label = "Рюкзак", .vcode = "7f3", .link = link("inv", "7f3"), .kind = Variant::Inv}));
    EXPECT_EQ(buttons[1].kind, PageButtonKind(Variant::Up));
}

TEST(ReadPageButtons, builds_buttons_from_the_globals_in_byte_order)
{
    // The two objects are joined by code. "look" has an empty action and "inf" a numeric one, so
    // both are dropped; "dep" has a numeric label and stays with "". The result follows the order
    // of the codes, dep, up, zz, although "up" stands first on the page. "zz" keeps its vcode but
    // gets no link.
    const std::string page =
        "var buttons = {\"up\": \"Вверх\", \"look\": \"Осмотр\", \"dep\": 5, \"inf\": \"Я\", \"zz\": \"Z\"};"
        "var objActions = {\"up\": \"u1\", \"look\": \"\", \"dep\": \"d2\", \"inf\": 3, \"zz\": \"z9\"};";
    const std::vector<PageButton> expected = {
        {.label = "", .vcode = "d2", .link = link("dep", "d2"), .kind = Variant::Dep},
        {.label = "Вверх", .vcode = "u1", .link = link("up", "u1"), .kind = Variant::Up},
        {.label = "Z", .vcode = "z9", .link = std::nullopt, .kind = PageButtonKind::other("zz")},
    };
    EXPECT_EQ(button::read_page_buttons(page), expected);
}

TEST(ReadPageButtons, gives_nothing_without_both_object_globals)
{
    // In turn: no objActions, no buttons, an action that is not valid JSON, and an array in place
    // of the object. Each gives an empty list, not an error.
    for (const std::string page : {
             "var buttons = {\"up\": \"Вверх\"};",
             "var objActions = {\"up\": \"u1\"};",
             "var buttons = {\"up\": \"Вверх\"}; var objActions = {\"up\": u1};",
             "var buttons = {\"up\": \"Вверх\"}; var objActions = [\"u1\"];",
         })
    {
        EXPECT_TRUE(button::read_page_buttons(page).empty()) << page;
    }
}

TEST(MapButtonLink, takes_only_the_first_entry_with_the_code)
{
    const PageButtonKind look(Variant::Look);
    EXPECT_EQ(button::map_button_link("var mapbt = [[\"look\", \"x\", \"q1\"]];", look), link("look", "q1"));
    // The search stops at the first entry with the code. That entry has no third element, so the
    // answer is nullopt even though the next one is complete.
    EXPECT_EQ(button::map_button_link("var mapbt = [[\"look\"], [\"look\", \"x\", \"q1\"]];", look), std::nullopt);
    // Entries that are not arrays, or are empty, are passed over and don't end the search.
    EXPECT_EQ(
        button::map_button_link("var mapbt = [5, [], [\"inf\", \"i\", \"c\"], [\"look\", \"x\", \"q2\"]];", look),
        link("look", "q2"));
    EXPECT_EQ(button::map_button_link("var mapbt = [[\"look\", \"x\", \"\"]];", look), std::nullopt);
    EXPECT_EQ(button::map_button_link("var mapbt = {\"look\": 1};", look), std::nullopt);
    EXPECT_EQ(button::map_button_link("no globals", look), std::nullopt);
}

TEST(ResolveButtonLink, falls_back_to_the_vcode_global_for_inf_inv_and_up)
{
    // Each of the three kinds has a fixed place in the global: inf reads entry 0, inv entry 1 and
    // up entry 2, and the vcode is the second element of the pair. Dep has no place there, so it
    // finds nothing.
    const std::string pairs = "var vcode = [[0, \"11\"], [0, \"22\"], [0, \"33\"]];";
    const PageButtonKind up(Variant::Up);
    const auto found = button::resolve_button_link(pairs, std::span(&up, 1));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->first, up);
    EXPECT_EQ(found->second, "main.php?get_id=56&act=10&go=up&vcode=33");
    EXPECT_EQ(button::find_button(pairs, Variant::Inf), link("inf", "11"));
    EXPECT_EQ(button::find_button(pairs, Variant::Inv), link("inv", "22"));
    EXPECT_EQ(button::find_button(pairs, Variant::Dep), std::nullopt);

    // A plain text counts only on the arena page; otherwise "mapbt" is next.
    const std::string plain = "var vcode = [\"a\", \"b\", \"33\"]; var mapbt = [[\"up\", \"Вверх\", \"m7\"]];";
    EXPECT_EQ(button::find_button(plain, Variant::Up), link("up", "m7"));
    // The same page now takes "33", element 2 of the plain list, ahead of the "mapbt" entry with
    // m7.
    EXPECT_EQ(button::find_button(plain + " view_arena()", Variant::Up), link("up", "33"));
}

TEST(ResolveButtonLink, tries_the_wanted_kinds_in_order)
{
    const std::string page = "<input onclick=\"location='main.php?go=inv&vcode=i1'\">"
                             "<input onclick=\"location=''\">"
                             "var mapbt = [[\"fis\", \"Рыбалка\", \"f1\"]];";
    // The order of the wanted kinds outranks the order of the sources. Dig is found nowhere, then
    // Fis is found in "mapbt" and wins, although Inv has an input button at the start of the page.
    const std::vector<PageButtonKind> wanted = {Variant::Dig, Variant::Fis, Variant::Inv};
    const auto found = button::resolve_button_link(page, wanted);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->first, PageButtonKind(Variant::Fis));
    EXPECT_EQ(found->second, link("fis", "f1"));
    EXPECT_EQ(button::resolve_button_link(page, std::vector<PageButtonKind>{Variant::Dig}), std::nullopt);
    EXPECT_EQ(button::find_button(page, Variant::Inv), "main.php?go=inv&vcode=i1");
}

TEST(ResolveButtonLink, passes_over_a_button_without_a_link)
{
    // If the empty vcode made this link count as missing, the answer would come from the global
    // and end in vcode=3.
    const std::string page = "<input onclick=\"location='main.php?go=up&vcode='\">"
                             "var vcode = [[0, \"1\"], [0, \"2\"], [0, \"3\"]];";
    // The input's link is not empty, so it wins over the global.
    EXPECT_EQ(button::find_button(page, Variant::Up), "main.php?go=up&vcode=");
    const std::string globals = "var buttons = {\"look\": \"L\"}; var objActions = {\"look\": \"l1\"};"
                                "var mapbt = [[\"look\", \"L\", \"m1\"]];";
    // A Look button from the globals has no link; "mapbt" gives one.
    EXPECT_EQ(button::find_button(globals, Variant::Look), link("look", "m1"));
}

// One set of globals kept across every group of kinds answers what a fresh
// lookup of each group answers, whichever global a group reads first.
TEST(ResolveButtonLink, kept_globals_answer_as_fresh_lookups)
{
    // The pages vary which global comes first, whether "vcode" holds pairs or plain texts, with
    // and without the arena call, and include an unclosed "vcode" array and a page with no
    // globals.
    const std::vector<std::string> pages = {
        "var vcode = [[0, \"11\"], [0, \"22\"], [0, \"33\"]]; var mapbt = [[\"ret\", \"R\", \"r9\"]];",
        "var mapbt = [[\"up\", \"U\", \"u1\"], [\"inv\", \"I\", \"i1\"]]; var vcode = [\"a\", \"b\", \"c\"];",
        "var vcode = [\"a\", \"b\", \"c\"]; view_arena() var mapbt = [[\"fis\", \"F\", \"f1\"]];",
        "<input onclick=\"location='main.php?go=ret&vcode=x1'\"> var mapbt = [[\"inv\", \"I\", \"\"]];",
        "var vcode = [[0, \"1\"]; var mapbt = [[\"up\", \"U\", \"u2\"]];",
        "no globals at all",
    };
    const std::vector<std::vector<PageButtonKind>> groups = {
        {Variant::Ret},
        {Variant::Inv},
        {Variant::Up, Variant::Ret},
        {Variant::Fis, Variant::Inf},
        {Variant::Dig},
    };
    for (const std::string& page : pages)
    {
        const std::vector<PageButton> buttons = button::read_page_buttons(page);
        // Must stay outside the loop over the groups. Made anew for each group, it would no longer
        // show that one lookup leaves the next unchanged.
        button::PageGlobals kept(page);
        for (const auto& wanted : groups)
        {
            // front() needs a non-empty group, so a group added to the list must name at least one
            // kind.
            SCOPED_TRACE(page + " / " + std::string(wanted.front().code()));
            EXPECT_EQ(button::resolve_button_link(kept, buttons, wanted), button::resolve_button_link(page, wanted));
        }
    }
}

// UTF-16LE bytes of a text, after their byte-order mark.
std::string utf16le(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text)
    {
        // The low byte goes first: Ж is U+0416 and becomes 16 04, and an ASCII letter is followed
        // by a zero byte.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Globals read from the page bytes, the windows-1251 bytes searched as they
// are, answer what the readers answer on the decoded page: buttons, links and
// globals with text beyond ASCII in and around them, globals twice, in a
// string, unclosed and at the end, and pages whose byte-order mark makes them
// UTF-8 or UTF-16.
TEST(PageGlobals, read_from_the_bytes_answer_as_the_decoded_page)
{
    namespace cp1251 = common::cp1251;
    std::vector<std::string> pages;
    // A Cyrillic letter is one byte in windows-1251 but two in the decoded UTF-8, so an offset
    // from one form is wrong in the other. Ж is C6 in the first and D0 96 in the second, and the
    // page where it touches "var" and "mapbt" checks that both readers judge the edges of a name
    // alike. The no-break space before the equals sign does the same for blanks.
    for (const std::string_view page : {
             "<p>Лавка</p><input value=\"Рюкзак\" onclick=\"location='main.php?get_id=56&act=10&go=inv&vcode=ж7'\">"
             "<input onclick=\"location='main.php?go=вверх&vcode=1'\" value=\"Вверх\">"
             "<input value=\"Назад\" onclick=\"location='main.php?go=ret&vcode='\"><input type=checkbox name=я>",
             "<a onclick=\"location='main.php'\">Ссылка</a><input type=checkbox name=item_7>"
             "<input value=\"Без ссылки\"> var mapbt = [[\"up\", \"Вверх\", \"м1\"]];",
             "var buttons = {\"up\": \"Вверх\", \"осмотр\": \"Осмотр\", \"inv\": \"Рюкзак\"};"
             "var objActions = {\"up\": \"в1\", \"осмотр\": \"о2\", \"inv\": \"\"};",
             "var vcode = [[0, \"код1\"], [0, \"код2\"], [0, \"код3\"]]; var mapbt = [[\"ret\", \"Назад\", \"н9\"]];",
             "var vcode = [\"а\", \"б\", \"в\"]; Арена view_arena() var mapbt = [[\"fis\", \"Рыба\", \"р1\"]];",
             "var vcode = [\"а\", \"б\", \"в\"]; var mapbt = [[\"up\", \"Вверх\", \"у1\"]];",
             "x = 'var mapbt = [[\"up\", \"В\", \"s1\"]]'; var mapbt = [[\"up\", \"В\", \"s2\"]]; var mapbt = "
             "[[\"up\"]]",
             "var vcode = [[0, \"1\"]; var mapbt = [[\"inv\", \"И\", \"e1\"], [\"ret\", \"Н\", \"r1\"]]",
             "Жvar mapbt = [[\"up\", \"x\", \"n1\"]]; var mapbtЖ = [[\"up\", \"x\", \"n2\"]]",
             "var mapbt\u00A0= [[\"ret\", \"Ё\", \"ё1\"]]",
             "конец var mapbt = [[\"up\", \"Вверх\", \"у2\"]",
             "<input value=\"Лес\" onclick=\"location='main.php?go=up&vcode=л'\">var vcode = [[0, \"1\"], [0, \"2\"]]",
             "<b>Без глобалов</b>",
         })
    {
        pages.push_back(cp1251::encode(page));
    }
    // A longer page with its global at the front. The 200 rows carry go=inv in an href, not in a
    // location, and hold checkboxes without a link, so they give the button search much to pass
    // over.
    std::string rows = "<script>var mapbt = [[\"inf\", \"Инф\"]];</script>";
    for (int i = 0; i < 200; ++i)
    {
        rows += "<div><a href=\"/main.php?go=inv\">Меч</a><input type=checkbox name=item_7></div>\n";
    }
    pages.push_back(cp1251::encode(rows));
    // Written as raw bytes, without encode. 98 is the byte windows-1251 leaves unassigned, A0 is a
    // no-break space and 96 a dash, so both readers must treat such bytes alike.
    pages.push_back("<input value=\"\x98\" onclick=\"location='main.php?go=up&vcode=\xB9\x85'\">var mapbt = [[\"ret\", "
                    "\"\xA0\", \"\x96\"]]");
    pages.push_back("\xEF\xBB\xBF<input value=\"Рюкзак\" onclick=\"location='main.php?go=inv&vcode=ж'\">");
    // The page ends in bytes that are not valid UTF-8: C2 opens a two-byte sequence and E2 can't
    // continue it. The globals before them must still read the same.
    pages.push_back("\xEF\xBB\xBF"
                    "var mapbt = [[\"up\", \"Вверх\", \"у3\"]]; \xC2\xE2");
    pages.push_back(utf16le(u"<input value=\"Вверх\" onclick=\"location='main.php?go=up&vcode=ж'\">"
                            u"var mapbt = [[\"inv\", \"Рюкзак\", \"р5\"]]; view_arena()"));
    pages.push_back(utf16le(u"var buttons = {\"inf\": \"Я\"}; var objActions = {\"inf\": \"я\"};"));

    const std::vector<std::vector<PageButtonKind>> groups = {
        {Variant::Inv},
        {Variant::Up, Variant::Ret},
        {Variant::Inf},
        {Variant::Fis, Variant::Look},
        {PageButtonKind::other("вверх"), PageButtonKind::other("осмотр")},
    };
    for (const std::string& bytes : pages)
    {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const std::string page = ruzad_ived::page::text::decode_cp1251(bytes);
        // One object serves the checks below, so reading the buttons and links first must not
        // change what the getters answer afterwards.
        button::PageGlobals globals = button::PageGlobals::of_bytes(bytes);
        const std::vector<PageButton> buttons = button::read_page_buttons(globals);
        EXPECT_EQ(buttons, button::read_page_buttons(page));
        for (const auto& wanted : groups)
        {
            SCOPED_TRACE(std::string(wanted.front().code()));
            EXPECT_EQ(button::resolve_button_link(globals, buttons, wanted), button::resolve_button_link(page, wanted));
        }
        // The brackets tell the finder which kind of value to accept. They must match what the
        // getter looks for, or the two sides would be asking different questions.
        EXPECT_EQ(globals.vcode(), json_fields::find_js_value(page, "vcode", '[', ']'));
        EXPECT_EQ(globals.mapbt(), json_fields::find_js_value(page, "mapbt", '[', ']'));
        EXPECT_EQ(globals.find_value("buttons", '{', '}'), json_fields::find_js_value(page, "buttons", '{', '}'));
        EXPECT_EQ(
            globals.contains("view_arena()"),
            ruzad_ived::page::text::find_text(page, "view_arena()") != std::string_view::npos);
    }
}

// Globals given the marks found in the bytes beforehand answer as those that
// search the bytes themselves: marks absent, at the start and the end, twice,
// in another case, on pages decoded whole, and marks of another length.
TEST(PageGlobals, given_the_marks_found_answer_as_their_own_search)
{
    namespace cp1251 = common::cp1251;
    // The offsets found later are matched to the marks by position, so they have to come from this
    // same set.
    const common::LiteralSet& marks = button::page_mark_set();
    std::vector<std::string> pages;
    for (const std::string_view page : {
             "",
             "location='",
             "var mapbt = [[\"inv\", \"Рюкзак\", \"р1\"]]",
             "<b>Лес</b> var mapbt = [[\"up\", \"x\", \"в1\"]",
             "var mapbt = 1; var mapbt = [[\"inv\", \"\", \"р2\"]]; var mapbt = [[\"up\", \"\", \"в2\"]]",
             "VAR MAPBT = [[\"inv\", \"\", \"р3\"]]; Var vcode = [[0, \"1\"], [0, \"2\"]]",
             "<input value=\"Вверх\" onclick=\"LOCATION='main.php?go=up&vcode=1'\">",
             "<input onclick=\"location='main.php?go=inv&vcode=2'\"><input "
             "onclick=\"location='main.php?go=up&vcode=3'\">",
             "var vcode = [[0, \"а\"], [0, \"б\"], [0, \"в\"]]",
             "var buttons = {\"inv\": \"Рюкзак\"}; var objActions = {\"inv\": \"о1\"}; var mapbt = [[\"up\", \"\", "
             "\"4\"]]",
             "var Buttons = {\"inv\": \"Рюкзак\"}; var objActions = {\"inv\": \"о1\"}",
             "<input onclick=\"location='main.php?go=ret&vcode=5'\"> var vcode = [[0, \"6\"]]; var buttons",
         })
    {
        pages.push_back(cp1251::encode(page));
    }
    // Decoded whole, the page is not the bytes the marks were found in.
    pages.push_back("\xEF\xBB\xBF<input value=\"Рюкзак\" onclick=\"location='main.php?go=inv&vcode=ж'\">");
    pages.push_back("\xEF\xBB\xBFvar vcode = [[0, \"и\"], [0, \"к\"]]; var mapbt = [[\"ret\", \"\", \"н\"]]");
    pages.push_back(utf16le(u"var buttons = {\"inf\": \"Я\"}; var objActions = {\"inf\": \"я\"};"));

    const std::vector<std::vector<PageButtonKind>> groups = {
        {Variant::Inv},
        {Variant::Up, Variant::Ret},
        {Variant::Inf},
    };
    for (const std::string& bytes : pages)
    {
        SCOPED_TRACE(testing::PrintToString(bytes));
        // One offset for each mark, taken from the raw bytes even when the page starts with a
        // byte-order mark.
        const std::vector<std::size_t> found = marks.find_first(bytes);
        // Marks of another length, however they read, are not taken.
        const std::vector<std::size_t> longer(marks.size() + 1, common::LiteralSet::NPOS);
        // Zeros would put each mark at the very start of the page, and the NPOS values above would
        // hide them all. Either list would give wrong answers if it were used. The subtraction
        // needs a set that is not empty.
        const std::vector<std::size_t> shorter(marks.size() - 1, 0);
        // The spans only view the three vectors, which therefore have to outlive the loop.
        for (const auto& given :
             {std::span<const std::size_t>(found),
              std::span<const std::size_t>(longer),
              std::span<const std::size_t>(shorter)})
        {
            SCOPED_TRACE(given.size());
            button::PageGlobals own = button::PageGlobals::of_bytes(bytes);
            button::PageGlobals marked = button::PageGlobals::of_bytes(bytes, given);
            // These buttons go into both lookups below, so a difference there can come only from
            // the globals.
            const std::vector<PageButton> buttons = button::read_page_buttons(own);
            EXPECT_EQ(button::read_page_buttons(marked), buttons);
            EXPECT_EQ(marked.holds_link_mark(), own.holds_link_mark());
            for (const auto& wanted : groups)
            {
                SCOPED_TRACE(std::string(wanted.front().code()));
                EXPECT_EQ(
                    button::resolve_button_link(marked, buttons, wanted),
                    button::resolve_button_link(own, buttons, wanted));
            }
            EXPECT_EQ(marked.vcode(), own.vcode());
            EXPECT_EQ(marked.mapbt(), own.mapbt());
            EXPECT_EQ(marked.find_value("buttons", '{', '}'), own.find_value("buttons", '{', '}'));
            EXPECT_EQ(marked.find_value("objActions", '{', '}'), own.find_value("objActions", '{', '}'));
        }
    }
    // The marks found are taken as given, so the checks above compare two
    // ways of reading: marks that miss a global the page has hide it.
    const std::string vcode_page = cp1251::encode("var vcode = [[0, \"а\"], [0, \"б\"]]");
    const std::vector<std::size_t> none_found(marks.size(), common::LiteralSet::NPOS);
    EXPECT_TRUE(button::PageGlobals::of_bytes(vcode_page).vcode().has_value());
    EXPECT_EQ(button::PageGlobals::of_bytes(vcode_page, none_found).vcode(), std::nullopt);
}

TEST(ReadListingCode, reads_element_one_of_basic_act)
{
    EXPECT_EQ(button::read_listing_code("var basic_act = [\"a\", \"Z9\"];"), "Z9");

    // Single quotes are not JSON strings. The array is found but fails to parse, and the error
    // names the variable ahead of the parser's own message.
    const auto quoted = button::read_listing_code("var basic_act = ['a','b'];");
    ASSERT_FALSE(quoted.has_value());
    EXPECT_TRUE(std::holds_alternative<ruzad_ived::page::text::PageParseError::MalformedJson>(quoted.error().detail()))
        << quoted.error().text();
    EXPECT_TRUE(quoted.error().text().starts_with("malformed JSON: var basic_act: ")) << quoted.error().text();

    // An empty code, a missing one and a number are one error, apart from the malformed and the
    // missing global.
    for (const std::string page :
         {"var basic_act = [\"a\", \"\"];", "var basic_act = [\"a\"];", "var basic_act = [\"a\", 5];"})
    {
        const auto code = button::read_listing_code(page);
        ASSERT_FALSE(code.has_value()) << page;
        EXPECT_EQ(code.error().text(), "unexpected shape: basic_act has no listing code");
    }
    const auto missing = button::read_listing_code("var other = [1];");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(), "required marker `basic_act` is absent");
}

TEST(ReadBuildingInfo, trims_each_text_and_drops_empty_ones)
{
    // Texts are trimmed before the check for emptiness, so the object name made of two blanks
    // becomes nullopt, not "".
    const std::string page = "var build = [0,0,0,0,0,0,0,0,\" Кузница \",\" forge \"];"
                             "var objInfo = {\"name\": \"  \"};";
    EXPECT_EQ(
        button::read_building_info(page),
        (button::BuildingInfo{.code = "forge", .object_name = std::nullopt, .name = "Кузница"}));
    // The array has nine elements, so the name at 8 is read and the code at 9 is absent. The
    // fields are independent of one another.
    EXPECT_EQ(
        button::read_building_info("var build = [0,0,0,0,0,0,0,0,\"Имя\"]; var objInfo = {\"name\": \"Obj\"};"),
        (button::BuildingInfo{.code = std::nullopt, .object_name = "Obj", .name = "Имя"}));
    // Numbers in place of texts, and an array in place of the object, leave the fields unset
    // without an error.
    EXPECT_EQ(
        button::read_building_info("var build = [0,0,0,0,0,0,0,0,1,2]; var objInfo = [\"name\"];"),
        button::BuildingInfo{});
}

TEST(ReadBuildingPage, reads_an_unclassified_page_with_build_and_up)
{
    // The raw bytes go in as loaded; this reader does its own decoding, unlike the call with the
    // other fixture.
    const auto bytes = test_support::load_fixture("page/building.html");
    EXPECT_EQ(
        button::read_building_page(bytes),
        (button::BuildingPage{.up_link = link("up", "b7"), .name = "Кузница Торна"}));
}

TEST(ReadBuildingPage, refuses_pages_that_are_not_building_pages)
{
    // Added to pages so that the up link is present, which leaves the rest of the page to decide
    // the outcome.
    const std::string up = "var buttons = {\"up\": \"U\"}; var objActions = {\"up\": \"b7\"};";
    // Eight elements: no name, so the fixed one.
    EXPECT_EQ(
        button::read_building_page("var build = [1,2,3,4,5,6,7,8]; " + up),
        (button::BuildingPage{.up_link = link("up", "b7"), .name = "неизвестное здание"}));
    // The "build" global and the up link are both present, so the shop call alone turns the page
    // down.
    EXPECT_EQ(button::read_building_page("var build = [1]; view_shop() " + up), std::nullopt);
    EXPECT_EQ(button::read_building_page("var other = [1]; " + up), std::nullopt);
    // The global is here but no source gives an up link, and a building page needs both.
    EXPECT_EQ(button::read_building_page("var build = [1];"), std::nullopt);
    EXPECT_EQ(button::read_building_page("var build"), std::nullopt);
}

} // namespace

} // namespace button_test
