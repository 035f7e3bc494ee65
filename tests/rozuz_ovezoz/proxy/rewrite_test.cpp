#include "rozuz_ovezoz/proxy/rewrite.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/cpu.hpp"
#include "rozuz_ovezoz/proxy/injected.hpp"
#include "rozuz_ovezoz/proxy/rewrite_internal.hpp"
#include "support/fixtures.hpp"
#include "support/scan_texts.hpp"

namespace rewrite_test
{

namespace
{

namespace rewrite = rozuz_ovezoz::proxy::rewrite;
namespace links = rozuz_ovezoz::proxy::links;
namespace injected = rozuz_ovezoz::proxy::injected;

const rewrite::PageRewriter& rewriter()
{
    static const auto shared = rewrite::make_page_rewriter(links::rewrite_hosts({}, "vivovir://game.localhost"));
    return *shared;
}

std::string game(std::string body, std::string_view path = "/main.php")
{
    return rewrite::rewrite_game_page(std::move(body), path, rewriter());
}

TEST(ShimBlocks, the_game_pages_load_the_three_scripts_in_order_with_the_hosts_filled_in)
{
    const std::string& path = rewriter().game_shim_path;
    EXPECT_TRUE(path.starts_with("/__kd/shims-") && path.ends_with(".js")) << path;
    EXPECT_EQ(rewriter().game_shim_block, "<script src=\"vivovir://game.localhost" + path + "\"></script>");
    const std::string& block = rewriter().game_shim_script;
    const std::size_t drag = block.find("__kdNoDrag");
    const std::size_t menu = block.find("__kdNoMenu");
    EXPECT_LT(block.find("__kdShimsInstalled"), drag);
    EXPECT_LT(drag, menu);
    EXPECT_EQ(block.find("__KD_"), std::string::npos);
    EXPECT_NE(block.find("forum.game.example"), std::string::npos);
    EXPECT_NE(block.find("wiki.game.example"), std::string::npos);
    EXPECT_EQ(block.find("</script"), std::string::npos);

    const std::string& shared = rewriter().shared_shim_block;
    EXPECT_LT(shared.find("__kdForumShim"), shared.find("__kdNoDrag"));
    EXPECT_NE(shared.find("www.game.example"), std::string::npos);
    EXPECT_EQ(shared.find("__KD_"), std::string::npos);
    for (const std::string* text : {&block, &shared})
    {
        for (const char c : *text)
        {
            ASSERT_LT(static_cast<unsigned char>(c), 0x80U) << "a page may be windows-1251";
        }
    }
}

TEST(ShimBlocks, a_host_that_cannot_stand_in_a_script_string_is_left_out)
{
    auto hosts = links::rewrite_hosts({}, "vivovir://game.localhost");
    hosts.forum = "forum\".example";
    const auto odd = rewrite::make_page_rewriter(hosts);
    EXPECT_EQ(odd->game_shim_script.find("forum\".example"), std::string::npos);
    EXPECT_EQ(odd->game_shim_script.find("__KD_FORUM_HOST__"), std::string::npos);
    // Another text is another file.
    EXPECT_NE(odd->game_shim_path, rewriter().game_shim_path);
}

TEST(ShimBlocks, a_rewriter_tells_whether_all_it_writes_into_a_page_is_ascii)
{
    EXPECT_TRUE(rewriter().writes_ascii);

    struct Case
    {
        std::string name;
        std::string origin;
        std::string main;
    };

    const std::vector<Case> cases = {
        {"a local origin with a letter of another script", "vivovir://\xd0\xb8\xd0\xb3\xd1\x80\xd0\xb0.localhost", ""},
        {"a game host with one", "vivovir://game.localhost", "www.\xd0\xb8\xd0\xb3\xd1\x80\xd0\xb0.example"},
    };
    for (const Case& c : cases)
    {
        auto hosts = links::rewrite_hosts({}, c.origin);
        if (!c.main.empty())
        {
            hosts.main = c.main;
        }
        EXPECT_FALSE(rewrite::make_page_rewriter(hosts)->writes_ascii) << c.name;
    }
}

TEST(GamePage, gets_the_shim_block_after_the_doctype_and_a_base_reference_in_its_head)
{
    const std::string out = game("<!DOCTYPE html>\n<html><head><title>x</title></head><body></body></html>");
    const std::string expected = "<!DOCTYPE html>" + rewriter().game_shim_block +
                                 "\n<html><head><base href=\"vivovir://game.localhost/main.php\"><title>x</title>"
                                 "</head><body></body></html>";
    EXPECT_EQ(out, expected);
}

TEST(GamePage, the_base_reference_names_the_path_without_its_query)
{
    struct Case
    {
        const char* path;
        const char* base;
    };

    const Case cases[] = {
        {"/main.php?a=1&b=2", "<base href=\"vivovir://game.localhost/main.php\">"},
        {"?x=1", "<base href=\"vivovir://game.localhost/\">"},
        {"", "<base href=\"vivovir://game.localhost/\">"},
        {"/info.php", "<base href=\"vivovir://game.localhost/info.php\">"},
    };
    for (const auto& c : cases)
    {
        const std::string out = game("<head></head>", c.path);
        EXPECT_EQ(out, rewriter().game_shim_block + "<head>" + c.base + "</head>") << c.path;
    }
}

TEST(GamePage, which_bodies_get_the_shim_block)
{
    struct Case
    {
        const char* name;
        const char* body;
        bool shims;
    };

    const Case cases[] = {
        {"a closing head tag alone", "<title>x</title></HEAD>", true},
        {"an html tag in a script string", "var s='<html>';", true},
        {"a plain script", "var a = 1; document.write('<b>x</b>');", false},
        {"a style sheet", "body{color:red}", false},
        {"a header element is no head", "<header>x</header>", false},
        {"a closing head at the very end", "x</head", false},
    };
    for (const auto& c : cases)
    {
        const std::string out = game(c.body);
        EXPECT_EQ(out.find(rewriter().game_shim_block) != std::string::npos, c.shims) << c.name;
    }
    EXPECT_TRUE(game("var s='<html>';").starts_with(rewriter().game_shim_block));
}

TEST(GamePage, autofill_goes_off_on_every_input_tag)
{
    struct Case
    {
        const char* body;
        const char* expected;
    };

    const Case cases[] = {
        {"<input name=a>", "<input autocomplete=off name=a>"},
        {"<INPUT type=text>", "<INPUT autocomplete=off type=text>"},
        {"<input>", "<input autocomplete=off>"},
        {"<input/>", "<input autocomplete=off/>"},
        {"<input\tx><input\ny>", "<input autocomplete=off\tx><input autocomplete=off\ny>"},
        {"<inputs x>", "<inputs x>"},
        {"x<input", "x<input"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(game(c.body, "/x.js"), c.expected) << c.body;
    }
}

// An input tag is found wherever it falls: inside the blocks the page is read
// in, across their seams and in the last bytes.
TEST(GamePage, autofill_finds_input_tags_at_every_offset)
{
    for (std::size_t pad = 0; pad < 40; ++pad)
    {
        const std::string lead(pad, 'p');
        const std::string body = lead + "<Input/><p<inpux<INPUT>";
        const std::string expected = lead + "<Input autocomplete=off/><p<inpux<INPUT autocomplete=off>";
        EXPECT_EQ(game(body, "/x.js"), expected) << "after " << pad << " bytes";
    }
}

// Each block width of the input tag scan against the one by one reading.
void expect_every_width_agrees(std::string_view body)
{
    test_support::expect_widths_agree(body, rewrite::detail::autofill_places);
}

// Every piece at every place of texts as long as a few bytes up to three
// wide blocks, among bytes of three kinds.
TEST(AutofillScan, every_block_width_finds_the_same_places_around_the_blocks)
{
    const test_support::ScanPiece pieces[] = {
        {"<input ", 1},
        {"<INPUT>", 1},
        {"<Input/", 1},
        {"<iNpUt\t", 1},
        {"<input\n", 1},
        {"<input\r", 1},
        {"<inputs ", 0},
        {"<inpu ", 0},
        {"<p ", 0},
        {"<<input>", 1},
        {"<input><input/", 2},
        {"\x1cinput ", 0},
        {"<INPUT\"", 0},
    };
    test_support::expect_pieces_at_every_place(
        pieces,
        {' ', 'p', '<'},
        expect_every_width_agrees,
        [](std::string_view body) {
            return rewrite::detail::autofill_places(body, common::cpu::Vectors::None).size();
        });
}

// An "<input" that ends the text is no tag; a ">" after it makes one.
TEST(AutofillScan, a_name_without_its_follower_is_no_tag)
{
    for (std::size_t size = 6; size <= 100; ++size)
    {
        const std::string body = std::string(size - 6, ' ') + "<input";
        for (const auto vectors : {common::cpu::Vectors::None, common::cpu::Vectors::Sse2, common::cpu::Vectors::Avx2})
        {
            EXPECT_TRUE(rewrite::detail::autofill_places(body, vectors).empty()) << size;
            EXPECT_EQ(rewrite::detail::autofill_places(body + ">", vectors), std::vector<std::size_t>{size}) << size;
        }
    }
}

// Random texts glued from the pieces that matter.
TEST(AutofillScan, every_block_width_finds_the_same_places_in_random_texts)
{
    const std::string_view parts[] = {"<input", "<INPUT", "<inp", "<", "p", " ", "/", ">", "\t", "x"};
    test_support::each_glued_text(parts, 4000, [](const std::string& body) { expect_every_width_agrees(body); });
}

TEST(GamePage, fixes_the_captcha_field_item_quantities_and_counters_by_path)
{
    struct Case
    {
        const char* path;
        const char* body;
        const char* expected;
    };

    const Case cases[] = {
        {"/x.txt", "name=code size=4 NAME=CODE SIZE=4", "name=code size=6 NAME=CODE SIZE=4"},
        {"/js/items.js?v=2", "maxlength=2 name=code size=4", "maxlength=4 name=code size=6"},
        {"/js/ITEMS.js", "maxlength=2", "maxlength=2"},
        {"/main.php", "maxlength=2", "maxlength=2"},
        {"/js/stat.js?x",
         "i.src=\"//cnt1.example.org/c?1\";j=\"src=\"//cnt2.example.org/c\"",
         "i.hidden data-kd-counter=\"c?1\";j=\"hidden data-kd-counter=\"c\""},
        {"/main.php", "src=\"//cnt1.example.org/c", "src=\"//cnt1.example.org/c"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(game(c.body, c.path), c.expected) << c.path << " " << c.body;
    }
}

TEST(GamePage, a_body_with_nothing_to_change_keeps_its_buffer)
{
    std::string body = "var plain = 1; // nothing the rewrite looks for" + std::string(64, ' ');
    const char* buffer = body.data();
    EXPECT_EQ(game(std::move(body), "/a.js").data(), buffer);
}

TEST(GamePage, windows_1251_text_passes_untouched)
{
    const std::string page = test_support::load_fixture("proxy/game_page.html");
    const std::string out = game(page, "/main.php?x=1");
    // Every byte of the page's own text is still there, in order.
    EXPECT_NE(out.find("\xc3\xf0\xe0\xe2\xe8\xf0\xee\xe2\xea\xe0:"), std::string::npos);
    EXPECT_NE(out.find("<base href=\"vivovir://game.localhost/main.php\">"), std::string::npos);
    EXPECT_NE(out.find("<input autocomplete=off type=text name=code size=6>"), std::string::npos);
    EXPECT_NE(out.find("src=\"vivovir://game.localhost/__img/i/a.gif\""), std::string::npos);
    EXPECT_NE(out.find("window.__kdframes"), std::string::npos);
}

TEST(SharedShims, go_into_forum_and_wiki_documents_only)
{
    struct Case
    {
        const char* body;
        bool shims;
    };

    const Case cases[] = {
        {"<html>x", true},
        {"<!doctype html><body>x", true},
        {"<HEAD>x", true},
        {"just text", false},
        {"<bodyx>", false},
    };
    for (const auto& c : cases)
    {
        const std::string out = rewrite::inject_shared_shims(c.body, rewriter());
        EXPECT_EQ(out.find("__kdForumShim") != std::string::npos, c.shims) << c.body;
    }
    EXPECT_EQ(
        rewrite::inject_shared_shims("<!doctype html><body>x", rewriter()),
        "<!doctype html>" + rewriter().shared_shim_block + "<body>x");
}

TEST(InjectedTexts, are_compiled_ascii_scripts_with_their_guards)
{
    struct Case
    {
        std::string_view text;
        const char* guard;
    };

    const Case cases[] = {
        {injected::SHIM_JS, "__kdShimsInstalled"},
        {injected::NO_DRAG_JS, "__kdNoDrag"},
        {injected::NO_MENU_JS, "__kdNoMenu"},
        {injected::FORUM_SHIM_JS, "__kdForumShim"},
        {injected::HOTKEY_FORWARDER_JS, "__kdHotkeyBridge"},
        {injected::GAME_PALETTE_JS, "__kdGamePalette"},
        {injected::OVERLAY_NORM_JS, "__kdNorm"},
    };
    for (const auto& c : cases)
    {
        EXPECT_NE(c.text.find(c.guard), std::string_view::npos) << c.guard;
        EXPECT_EQ(c.text.find("</script"), std::string_view::npos) << c.guard;
    }
    EXPECT_NE(injected::GAME_DARK_CSS.find("--kdg-page"), std::string_view::npos);
    EXPECT_NE(injected::BANNER_CSS.find("mainImage"), std::string_view::npos);
}

} // namespace

} // namespace rewrite_test
