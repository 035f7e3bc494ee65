/*
 * Checks how the clickable tags in chat HTML are sorted by their onclick handler. A well-formed
 * use_action call becomes an action with id, title and picture, other handlers are reported as
 * unrecognized, and clr_chat() as well as tags without a handler are left out.
 */
#include "ruzad_ived/plugins/chat/game_actions.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace game_actions_test
{

namespace
{

namespace ga = ruzad_ived::plugins::chat::game_actions;

TEST(ParseChatGameActions, sorts_buttons_into_actions_controls_and_the_rest)
{
    struct Case
    {
        std::string html;
        std::vector<ga::ChatGameAction> actions;
        std::vector<ga::UnrecognizedChatButton> unrecognized;
    };

    // The id must be quoted and non-empty, and "Heal" with its capital is refused. Title and
    // handler are trimmed, closing semicolons are dropped, entities are decoded, and alt stands in
    // for a missing title. The x delimiter is needed because )" occurs inside the HTML and would
    // end a plain raw string.
    const std::vector<Case> cases = {
        {R"x(<img title=" Лечение " src="http://img.game.example/i/h.gif" onclick="use_action('heal');">)x",
         {{"heal", "Лечение", "i/h.gif"}},
         {}},
        {R"x(<IMG ALT="a &amp; b" ONCLICK='use_action("x_1-2")  ;  '>)x", {{"x_1-2", "a & b", ""}}, {}},
        {R"x(<b onclick="use_action('Heal')">)x", {}, {{"", "use_action('Heal')"}}},
        {R"x(<b onclick="use_action('')">)x", {}, {{"", "use_action('')"}}},
        {R"x(<b onclick="use_action(heal)">)x", {}, {{"", "use_action(heal)"}}},
        {R"x(<b title="x" onclick=" clr_chat(); ">)x", {}, {}},
        {R"x(<b src="/other/p.gif" onclick="use_action('go')">)x", {{"go", "", "/other/p.gif"}}, {}},
        {R"x(<b title="no handler">)x", {}, {}},
        {R"x(<b title="&quot;&#1046;&#x41;&quot;" onclick="use_action('go')">)x", {{"go", "\"ЖA\"", ""}}, {}},
        {R"x(<b title="t" onclick=" open_bag(1) ; ">)x", {}, {{"t", "open_bag(1)"}}},
        // Blanks around "=" end the attribute: the title is empty, the
        // onclick value is empty too.
        {R"x(<b title = "x" onclick="use_action('go')">)x", {{"go", "", ""}}, {}},
        {R"x(<b title="t" onclick = "use_action('go')">)x", {}, {{"t", ""}}},
    };
    for (const Case& c : cases)
    {
        // The second argument is the picture host: an address on it is cut to its path, "i/h.gif",
        // while "/other/p.gif" stays as written.
        const auto parsed = ga::parse_chat_game_actions(c.html, "img.game.example");
        EXPECT_EQ(parsed.actions, c.actions) << c.html;
        EXPECT_EQ(parsed.unrecognized, c.unrecognized) << c.html;
    }
}

} // namespace

} // namespace game_actions_test
