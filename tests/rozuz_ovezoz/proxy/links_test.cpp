#include "rozuz_ovezoz/proxy/links.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/cpu.hpp"
#include "rozuz_ovezoz/proxy/links_internal.hpp"
#include "support/scan_texts.hpp"

namespace links_test
{

namespace
{

namespace links = rozuz_ovezoz::proxy::links;

const links::LinkConfig& config()
{
    static const auto shared = links::make_link_config(links::rewrite_hosts({}, "vivovir://game.localhost"));
    return *shared;
}

struct Case
{
    const char* name;
    std::string body;
    std::string expected;
};

TEST(GameLinks, point_the_game_hosts_and_root_relative_links_at_the_local_origin)
{
    const Case cases[] = {
        {"main host, secure",
         "<a href=\"https://www.game.example/main.php\">",
         "<a href=\"vivovir://game.localhost/main.php\">"},
        {"main host, plain", "'http://www.game.example/x'", "'vivovir://game.localhost/x'"},
        {"main host, scheme-relative", "url(//www.game.example/a.css)", "url(//game.localhost/a.css)"},
        {"image host",
         "<img src=\"https://img.game.example/i/a.gif\">",
         "<img src=\"vivovir://game.localhost/__img/i/a.gif\">"},
        {"image host, scheme-relative", "src=//img.game.example/i/a.gif", "src=//game.localhost/__img/i/a.gif"},
        {"referral link keeps the real host",
         "<a href=\"//www.game.example/?r=77\">r</a><a href=\"//www.game.example/main.php\">",
         "<a href=\"//www.game.example/?r=77\">r</a><a href=\"//game.localhost/main.php\">"},
        {"frameset calls",
         "top.frames['main'];parent.frames.ch_list;top.confirm(x);top.DeleteTrue(y);top.say_private(n)",
         "window.__kdframes['main'];window.__kdframes.ch_list;window.confirm(x);window.DeleteTrue(y);"
         "window.say_private(n)"},
        {"root-relative attributes",
         "<a HREF='/a'><form action=/f><td background=\"/b.gif\"><img data-src=\"/c\">",
         "<a HREF='vivovir://game.localhost/a'><form action=vivovir://game.localhost/f>"
         "<td background=\"vivovir://game.localhost/b.gif\"><img data-src=\"vivovir://game.localhost/c\">"},
        {"script strings too", "x.src='/x.gif';", "x.src='vivovir://game.localhost/x.gif';"},
        {"lone slash", "<a href='/'>", "<a href='vivovir://game.localhost/'>"},
        {"left alone",
         "<a xsrc=\"/a\" href=\"//cdn/x\" src=\"http://o/x\" href =\"/b\">",
         "<a xsrc=\"/a\" href=\"//cdn/x\" src=\"http://o/x\" href =\"/b\">"},
        {"forum links stay on game pages", "\"https://forum.game.example/t/1\"", "\"https://forum.game.example/t/1\""},
        {"chat frame references",
         "a(\"/ch.php?x\");b('/ch.php');c(/ch.php);d(\"/ch.php/x\")",
         "a(\"vivovir://game.localhost/ch.php?x\");b('vivovir://game.localhost/ch.php');c(/ch.php);"
         "d(\"/ch.php/x\")"},
        {"at the start of the body", "src=/a", "src=vivovir://game.localhost/a"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(links::rewrite_links(c.body, config().game, config()), c.expected) << c.name;
    }
}

// A value is found wherever its "=" falls: inside the blocks the page is
// read in, across their seams and in the bytes after the last whole block.
TEST(GameLinks, find_root_relative_values_at_every_offset)
{
    for (std::size_t pad = 0; pad < 40; ++pad)
    {
        const std::string lead(pad, 'x');
        const std::string body = lead + " src=/a href='/b' x=";
        const std::string expected = lead + " src=vivovir://game.localhost/a href='vivovir://game.localhost/b' x=";
        EXPECT_EQ(links::rewrite_links(body, config().game, config()), expected) << "after " << pad << " bytes";
    }
}

// Only the four URL attribute names, whole and in any case, open a value;
// names that share their last letters do not.
TEST(GameLinks, root_relative_values_follow_only_the_url_attribute_names)
{
    struct Case
    {
        const char* attribute;
        bool rewritten;
    };

    const Case cases[] = {
        {"src", true},        {"SrC", true},      {"data-src", true},     {"xsrc", false},      {"rc", false},
        {"sr", false},        {"HREF", true},     {"ref", false},         {"ahref", false},     {"action", true},
        {"ACTION", true},     {"ction", false},   {"faction", false},     {"background", true}, {"bACKGROUND", true},
        {"ackground", false}, {"kground", false}, {"xbackground", false}, {"name", false},
    };
    for (const auto& c : cases)
    {
        const std::string body = std::string("<td class=row ") + c.attribute + "=\"/v\">";
        const std::string expected =
            c.rewritten ? std::string("<td class=row ") + c.attribute + "=\"vivovir://game.localhost/v\">" : body;
        EXPECT_EQ(links::rewrite_links(body, config().game, config()), expected) << c.attribute;
    }
}

// What may follow the "=": a slash directly or after one quote of either
// kind opens a value, anything else does not; each case also ends the body,
// where the bytes after the "=" run out, and falls at every offset of the
// blocks the page is read in.
TEST(GameLinks, root_relative_values_after_each_kind_of_quote_and_at_the_very_end)
{
    const Case cases[] = {
        {"no quote", "<a href=/x", "<a href=vivovir://game.localhost/x"},
        {"double quote", "<a href=\"/x", "<a href=\"vivovir://game.localhost/x"},
        {"single quote", "<a href='/x", "<a href='vivovir://game.localhost/x"},
        {"a slash ends the body", "src=/", "src=vivovir://game.localhost/"},
        {"a slash after a quote ends the body", "src='/", "src='vivovir://game.localhost/"},
        {"a quote ends the body", "src=\"", "src=\""},
        {"the equals sign ends the body", "src=", "src="},
        {"two slashes", "src=\"//x", "src=\"//x"},
        {"two slashes ending the body", "src=//", "src=//"},
        {"two quotes", "src=''/x", "src=''/x"},
        {"a blank before the slash", "src= /x", "src= /x"},
        {"a path that is no root", "src=x/y", "src=x/y"},
        {"a slash after another name", "name=\"/x", "name=\"/x"},
        {"two values in a row",
         "src=/a href=\"/b\"",
         "src=vivovir://game.localhost/a href=\"vivovir://game.localhost/b\""},
    };
    for (const auto& c : cases)
    {
        for (std::size_t pad = 0; pad < 40; ++pad)
        {
            const std::string lead = std::string(pad, 'x') + " ";
            EXPECT_EQ(links::rewrite_links(lead + c.body, config().game, config()), lead + c.expected)
                << c.name << " after " << pad << " bytes";
        }
    }
}

// Each block width of the scan against the one by one reading: the "="
// places it hands on and the values it keeps.
void expect_every_width_agrees(std::string_view body)
{
    test_support::expect_widths_agree(body, links::detail::slash_value_equals);
    test_support::expect_widths_agree(body, links::detail::root_relative_places);
}

// Every piece at every place of texts as long as a few bytes up to three
// wide blocks, among bytes of three kinds.
TEST(RootRelativeScan, every_block_width_finds_the_same_places_around_the_blocks)
{
    const test_support::ScanPiece pieces[] = {
        {"href=/a", 1},
        {"src=\"/x", 1},
        {"action='/y", 1},
        {"background=/z", 1},
        {"HREF=/", 1},
        {"x==/", 0},
        {"a=//b", 0},
        {"src=//host", 0},
        {"src='//", 0},
        {"=/", 0},
        {"=\"/", 0},
        {"='", 0},
        {"=", 0},
        {"\"/", 0},
        {"src=''/", 0},
        {"xsrc=/", 0},
        {"src=/href=/action=/", 3},
    };
    test_support::expect_pieces_at_every_place(
        pieces,
        {' ', 'x', '='},
        expect_every_width_agrees,
        [](std::string_view body) {
            return links::detail::root_relative_places(body, common::cpu::Vectors::None).size();
        });
}

// Random texts glued from the pieces that matter.
TEST(RootRelativeScan, every_block_width_finds_the_same_places_in_random_texts)
{
    const std::string_view parts[] = {"src", "HREF", "action", "background", "=", "/", "\"", "'", " ", "x"};
    test_support::each_glued_text(parts, 4000, [](const std::string& body) { expect_every_width_agrees(body); });
}

TEST(ForumLinks, rewrite_quoted_forum_addresses_and_prefix_root_relative_links)
{
    const Case cases[] = {
        {"quoted forms",
         "<a href=\"https://forum.game.example/t\"><a href='http://forum.game.example/u'>"
         "<a href=\"//forum.game.example/v\">",
         "<a href=\"vivovir://game.localhost/__forum/t\"><a href='vivovir://game.localhost/__forum/u'>"
         "<a href=\"//game.localhost/__forum/v\">"},
        {"running text stays", "see https://forum.game.example/t", "see https://forum.game.example/t"},
        {"root-relative", "<a href=\"/t/1?p=2\">", "<a href=\"vivovir://game.localhost/__forum/t/1?p=2\">"},
        {"no chat rules", "x(\"/ch.php\")", "x(\"/ch.php\")"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(links::rewrite_links(c.body, config().forum, config()), c.expected) << c.name;
    }
}

TEST(WikiPage, points_the_wiki_at_the_local_route_and_lets_it_run_in_a_frame)
{
    const Case cases[] = {
        {"nine host forms",
         "\"https://wiki.game.example/a\" 'https://wiki.game.example/b' (https://wiki.game.example/c) "
         "\"http://wiki.game.example/d\" 'http://wiki.game.example/e' (http://wiki.game.example/f) "
         "\"//wiki.game.example/g\" '//wiki.game.example/h' (//wiki.game.example/i)",
         "\"vivovir://game.localhost/__wiki/a\" 'vivovir://game.localhost/__wiki/b' "
         "(vivovir://game.localhost/__wiki/c) \"vivovir://game.localhost/__wiki/d\" "
         "'vivovir://game.localhost/__wiki/e' (vivovir://game.localhost/__wiki/f) \"//game.localhost/__wiki/g\" "
         "'//game.localhost/__wiki/h' (//game.localhost/__wiki/i)"},
        {"configuration paths",
         "{\"wgScript\":\"/index.php\",\"wgLoadScript\":\"//wiki.game.example/load.php\","
         "\"wgScriptPath\":\"\",\"wgServer\":\"https://wiki.game.example\",\"wgBreakFrames\":true}",
         "{\"wgScript\":\"vivovir://game.localhost/__wiki/index.php\","
         "\"wgLoadScript\":\"//game.localhost/__wiki/load.php\",\"wgScriptPath\":\"vivovir://game.localhost/__wiki\","
         "\"wgServer\":\"\",\"wgBreakFrames\":false}"},
        {"escaped script source",
         "s=\"<script src=\\\"/load.php\\\">\"",
         "s=\"<script src=\\\"vivovir://game.localhost/__wiki/load.php\\\">\""},
        {"root-relative links", "<a href=\"/wiki/A?x=1\">", "<a href=\"vivovir://game.localhost/__wiki/wiki/A?x=1\">"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(links::rewrite_wiki_page(c.body, config()), c.expected) << c.name;
    }
}

TEST(LazyLoading, marks_local_images_without_a_loading_attribute)
{
    const Case cases[] = {
        {"local image",
         "<img src=\"vivovir://game.localhost/__img/a.gif\">",
         "<img loading=lazy src=\"vivovir://game.localhost/__img/a.gif\">"},
        {"scheme-relative local image, upper case",
         "<IMG\nsrc='//game.localhost/__img/a.gif'>",
         "<IMG loading=lazy\nsrc='//game.localhost/__img/a.gif'>"},
        {"has loading",
         "<img loading=eager src=\"vivovir://game.localhost/__img/a.gif\">",
         "<img loading=eager src=\"vivovir://game.localhost/__img/a.gif\">"},
        {"other source",
         "<img src=\"/x.gif\"> vivovir://game.localhost/__img/",
         "<img src=\"/x.gif\"> "
         "vivovir://game.localhost/__img/"},
        {"data-src is not src",
         "<img data-src=\"vivovir://game.localhost/__img/a.gif\">",
         "<img data-src=\"vivovir://game.localhost/__img/a.gif\">"},
        {"imgx element",
         "<imgx src=\"vivovir://game.localhost/__img/a.gif\">",
         "<imgx src=\"vivovir://game.localhost/__img/a.gif\">"},
        {"at the end", "vivovir://game.localhost/__img/ <img", "vivovir://game.localhost/__img/ <img"},
        {"unclosed tag",
         "<img src=\"vivovir://game.localhost/__img/a.gif\"",
         "<img loading=lazy src=\"vivovir://game.localhost/__img/a.gif\""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(links::add_lazy_loading(c.body, config()), c.expected) << c.name;
    }
}

TEST(LazyLoading, a_page_without_local_images_keeps_its_buffer)
{
    std::string body = "<img src=\"/x.gif\">" + std::string(100, ' ');
    const char* buffer = body.data();
    EXPECT_EQ(links::add_lazy_loading(std::move(body), config()).data(), buffer);
}

// Each block width of the lazy-loading scan against the one by one reading.
void expect_every_lazy_width_agrees(std::string_view body)
{
    test_support::expect_widths_agree(body, [](std::string_view text, common::cpu::Vectors vectors) {
        return links::detail::lazy_loading_places(text, config(), vectors);
    });
}

// Every piece at every place of texts as long as a few bytes up to three
// wide blocks, among bytes of three kinds (a ">" ends the tag the piece opens).
TEST(LazyLoadingScan, every_block_width_finds_the_same_places_around_the_blocks)
{
    const test_support::ScanPiece pieces[] = {
        {"<img src=//game.localhost/__img/a>", 1},
        {"<IMG\tsrc='vivovir://game.localhost/__img/a'>", 1},
        {"<iMg\nSRC=\"//game.localhost/__img/\">", 1},
        {"<img src=//game.localhost/__img/a loading=x>", 0},
        {"<img src=/x>", 0},
        {"<imgs src=//game.localhost/__img/a>", 0},
        {"<im src=//game.localhost/__img/a>", 0},
        {"<<img src=//game.localhost/__img/a>", 1},
        {"<img src=//game.localhost/__img/a><img src=//game.localhost/__img/b", 2},
        {"\x1cimg src=//game.localhost/__img/a>", 0},
    };
    test_support::expect_pieces_at_every_place(
        pieces,
        {' ', 'g', '<'},
        expect_every_lazy_width_agrees,
        [](std::string_view body) {
            return links::detail::lazy_loading_places(body, config(), common::cpu::Vectors::None).size();
        });
}

// An "<img" that ends the text, or its blank, is no tag.
TEST(LazyLoadingScan, a_name_without_its_blank_is_no_tag)
{
    for (std::size_t size = 4; size <= 100; ++size)
    {
        const std::string lead = std::string(size - 4, ' ') + "/__img<img";
        for (const auto vectors : {common::cpu::Vectors::None, common::cpu::Vectors::Sse2, common::cpu::Vectors::Avx2})
        {
            EXPECT_TRUE(links::detail::lazy_loading_places(lead, config(), vectors).empty()) << size;
            EXPECT_EQ(
                links::detail::lazy_loading_places(lead + " src=//game.localhost/__img/a", config(), vectors),
                std::vector<std::size_t>{lead.size()})
                << size;
        }
    }
}

TEST(LazyLoadingScan, every_block_width_finds_the_same_places_in_random_texts)
{
    const std::string_view parts[] =
        {"<img", "<IMG", "<", " ", "\n", "src=", "loading=", "//game.localhost/__img/", "'", "\"", ">", "g"};
    test_support::each_glued_text(parts, 4000, [](const std::string& body) { expect_every_lazy_width_agrees(body); });
}

TEST(AttributeValue, starts_after_the_equals_sign_and_its_quote)
{
    EXPECT_EQ(links::find_attribute_value(" src=\"a\"", "src"), 6U);
    EXPECT_EQ(links::find_attribute_value("src=a", "SRC"), 4U);
    EXPECT_EQ(links::find_attribute_value(" data-src=a", "src"), std::nullopt);
    EXPECT_EQ(links::find_attribute_value(" alt='x'src='b'", "src"), 13U);
    EXPECT_EQ(links::find_attribute_value(" alt=x", "src"), std::nullopt);
}

} // namespace

} // namespace links_test
