/*
 * Feeds pieces of chat script text to three readers and compares what they return.
 * message_fragments lists quoted call arguments, message_id gives an optional 32-bit number, and
 * read_directive turns a frame statement into reload, navigate or none. The readers get nothing
 * but the text and the tests share no state, so each table row stands by itself.
 */
#include "ruzad_ived/plugins/chat/script.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace script_test
{

namespace
{

using namespace ruzad_ived::plugins::chat::script;

TEST(MessageFragments, single_quoted_calls_in_text_order)
{
    // The double-quoted call yields no fragment and set_lmid is passed over. The raw string keeps
    // the backslash in front of the inner quote, so the reader itself has to drop it to give "it's
    // two".
    const auto fragments =
        message_fragments(R"(add_msg('<b>one</b>'); add_msg("skipped"); add_msg('it\'s two'); set_lmid(17);)");
    EXPECT_EQ(fragments, (std::vector<std::string>{"<b>one</b>", "it's two"}));
    // An argument without its closing quote runs to the end of the text instead of being lost.
    EXPECT_EQ(message_fragments("add_msg('unclosed"), (std::vector<std::string>{"unclosed"}));
    EXPECT_TRUE(message_fragments("nothing here").empty());
}

TEST(MessageId, the_digits_after_the_last_call)
{
    struct Case
    {
        std::string text;
        std::optional<std::uint32_t> want;
    };

    // The last call decides even when it can't be read: "set_lmid(9);set_lmid(x)" gives nothing,
    // not 9. 4294967295 is the largest value 32 bits hold, so one more gives nothing rather than
    // wrapping to 0. A blank before the digits is refused too.
    const std::vector<Case> cases = {
        {"set_lmid(5);set_lmid(9);", 9u},
        {"set_lmid(4294967295)", 4294967295u},
        {"set_lmid(4294967296)", std::nullopt},
        {"set_lmid(12345678901)", std::nullopt},
        {"set_lmid( 5)", std::nullopt},
        {"set_lmid(9);set_lmid(x)", std::nullopt},
        {"no call", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(message_id(c.text), c.want) << c.text;
    }
}

TEST(ReadDirective, reload_navigate_or_none)
{
    struct Case
    {
        std::string text;
        ChatDirective want;
    };

    const std::vector<Case> cases = {
        {"top.frames['main'].location.reload();", DirectiveReload{}},
        {"top.frames['main'].location = 'main.php';", DirectiveReload{}},
        {"top.frames['main'].location.href='/main.php?get_id=1';", DirectiveNavigate{"/main.php?get_id=1"}},
        {"parent.frames[\"main_top\"].location=\"Map.php?X=1\"", DirectiveNavigate{"Map.php?X=1"}},
        {"top.frames['main'].location = parent.location;", DirectiveReload{}},
        {"top.frames['main'].location = '  ';", DirectiveReload{}},
        {"top.frames['main'].location = '///game.php';", DirectiveReload{}},
        // Schemes that are never followed, in any case.
        {"top.frames['main'].location = 'JavaScript:alert(1)';", DirectiveReload{}},
        {"top.frames['main'].location = 'data:text/html,x';", DirectiveReload{}},
        // Hosts: the game's domain and its subdomains only.
        {"top.frames['main'].location = 'https://evil.example/main.php?x=1';", DirectiveReload{}},
        {"top.frames['main'].location = 'https://game.example:8080/a.php';", DirectiveReload{}},
        {"top.frames['main'].location = 'https://www.GAME.example/a.php?b=1';", DirectiveNavigate{"/a.php?b=1"}},
        {"top.frames['main'].location = 'https://notgame.example/a.php';", DirectiveReload{}},
        {"top.frames['main'].location = 'https://www.game.example';", DirectiveReload{}},
        {"top.frames['main'].location = 'https://www.game.example//evil.example/x';", DirectiveReload{}},
        // Only plain game paths are followed.
        {"top.frames['main'].location = '//evil.example/x';", DirectiveReload{}},
        {"top.frames['main'].location = 'mailto:x@y';", DirectiveReload{}},
        {"top.frames['main'].location = '/a\\\\b.php';", DirectiveReload{}},
        {"top.frames['main'].location = 'a.php?t=1:2';", DirectiveNavigate{"a.php?t=1:2"}},
        // A stop character between the reference and ".location".
        {"top.frames['main']\n.location.reload()", DirectiveNone{}},
        {"top.frames['main'];x.location.reload()", DirectiveNone{}},
        {"top.frames['main']<b>.location.reload()", DirectiveNone{}},
        // The first reference that passes decides.
        {"frames['main'];frames['main'].location='/x.php'", DirectiveNavigate{"/x.php"}},
        {"frames['main_top'].location='/top.php';frames['main'].location='/x.php'", DirectiveNavigate{"/top.php"}},
        {"frames['other'].location.reload()", DirectiveNone{}},
        {"no location here", DirectiveNone{}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(read_directive(c.text), c.want) << c.text;
    }
}

} // namespace

} // namespace script_test
