/*
 * Checks the helpers that turn Telegram replies, settings and a player id reply into decisions,
 * using plain values and JSON built in memory. Replies of the wrong shape have to end in a
 * fallback or an empty result, never in a made-up value.
 */
#include "ruzad_ived/plugins/telegram/telegram.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace plugins_telegram_test
{

namespace
{

using namespace ruzad_ived::plugins::telegram;
using nlohmann::json;

TEST(TelegramReplies, an_error_text_takes_only_a_text_description)
{
    EXPECT_EQ(telegram_error_text(400, json{{"ok", false}, {"description", "Bad Request"}}), "HTTP 400: Bad Request");
    EXPECT_EQ(telegram_error_text(502, json()), "HTTP 502");
    // Here "description" is an array element and not a key, so the status stands alone.
    EXPECT_EQ(telegram_error_text(404, json::array({"description"})), "HTTP 404");
    EXPECT_EQ(telegram_error_text(404, json{{"description", 7}}), "HTTP 404");
}

// A whole number of seconds is taken as it is, 7 staying 7, and capped at 60. A negative,
// fractional or missing one gives 5.
TEST(TelegramReplies, a_rate_limit_waits_what_the_reply_says_up_to_a_minute)
{
    EXPECT_EQ(rate_limit_wait(json{{"parameters", {{"retry_after", 7}}}}), 7U);
    EXPECT_EQ(rate_limit_wait(json{{"parameters", {{"retry_after", 600}}}}), 60U);
    EXPECT_EQ(rate_limit_wait(json{{"parameters", {{"retry_after", -1}}}}), 5U);
    EXPECT_EQ(rate_limit_wait(json{{"parameters", {{"retry_after", 2.5}}}}), 5U);
    EXPECT_EQ(rate_limit_wait(json{{"ok", false}}), 5U);
    EXPECT_EQ(rate_limit_text(60), "превышен лимит сообщений (retry_after 60s)");
}

TEST(TelegramReplies, only_a_token_of_the_bot_form_counts)
{
    EXPECT_TRUE(valid_bot_token("123456:AbC_d-9"));
    for (const char* bad : {"", "123456", ":abc", "123:", "12a:abc", "123:ab/c", "123:abc?x=1", "123:ab c"})
    {
        EXPECT_FALSE(valid_bot_token(bad)) << bad;
    }
}

TEST(TelegramReplies, sending_needs_the_switch_a_bot_token_and_a_chat)
{
    using Settings = ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings;

    struct Case
    {
        const char* name;
        Settings settings;
        bool configured;
    };

    // The token only has to be non-empty here: `123456` is refused by valid_bot_token, yet counts
    // as configured.
    const Case cases[] = {
        {"all set", {.enabled = true, .token = "123456:AbC_d-9", .chat_id = "42"}, true},
        {"switched off", {.enabled = false, .token = "123456:AbC_d-9", .chat_id = "42"}, false},
        {"a token not of the bot form", {.enabled = true, .token = "123456", .chat_id = "42"}, true},
        {"no token", {.enabled = true, .token = "", .chat_id = "42"}, false},
        {"no chat", {.enabled = true, .token = "123456:AbC_d-9", .chat_id = ""}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(sending_configured(c.settings), c.configured) << c.name;
    }
}

TEST(TelegramReplies, the_newest_update_that_names_a_chat_wins)
{
    // The newest update stands last. Going back from there, the edited message has no chat and the
    // id 1.5 isn't whole, so the group -42 is picked, with its title as the label.
    const json reply = json::parse(R"({"ok":true,"result":[
        {"message":{"chat":{"id":5,"username":"old"}}},
        {"my_chat_member":{"chat":{"id":-42,"title":"Группа"}}},
        {"message":{"chat":{"id":1.5}}},
        {"edited_message":{"text":"no chat"}}]})");
    const auto chat = newest_chat(reply);
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->id, "-42");
    EXPECT_EQ(chat->label, "Группа");
    // Without a title the username serves as the label, with an @ in front. An id of 0 still
    // counts as a chat.
    EXPECT_EQ(newest_chat(json::parse(R"({"result":[{"message":{"chat":{"id":0,"username":"me"}}}]})"))->label, "@me");
    EXPECT_FALSE(newest_chat(json::parse(R"({"result":[]})")));
    EXPECT_FALSE(newest_chat(json()));
}

// Blanks around the digits are dropped and the bar may be missing. `007` keeps its zeros, but a
// lone `0` gives no id.
TEST(PlayerIdReply, only_digits_before_the_bar_make_an_id)
{
    EXPECT_EQ(read_player_id_reply("  4711  |x"), "4711");
    EXPECT_EQ(read_player_id_reply("007"), "007");
    for (const char* bad : {"0|x", "|123", "12a|x", ""})
    {
        EXPECT_FALSE(read_player_id_reply(bad)) << bad;
    }
}

} // namespace

} // namespace plugins_telegram_test
