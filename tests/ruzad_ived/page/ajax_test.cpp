/*
 * Tests the step from an AJAX reply body to usable JSON: ajax_reply_error decodes and parses the
 * text and turns a lost session into an error, and json_object_to_map then picks the text members
 * out of an object.
 */
#include "ruzad_ived/page/ajax.hpp"

#include <gtest/gtest.h>

namespace plugins_ajax_test
{

namespace
{

namespace ajax = ruzad_ived::page::ajax;
using nlohmann::json;

TEST(AjaxReplyError, returns_the_value_unless_the_session_is_lost)
{
    const auto lost = ajax::ajax_reply_error(R"({"error":"session"})");
    ASSERT_FALSE(lost.has_value());
    EXPECT_TRUE(lost.error().session_lost());
    EXPECT_EQ(lost.error().text(), "a live session's reply, not `error: session`");

    // Only an object whose error member is exactly the text "session" means a lost session. The
    // same word in an array or as a bare string is ordinary data.
    for (const char* kept : {R"({"error":"other"})", R"({"error":1})", R"(["error","session"])", "17", R"("session")"})
    {
        const auto value = ajax::ajax_reply_error(kept);
        ASSERT_TRUE(value.has_value()) << kept << ": " << value.error().text();
        EXPECT_EQ(*value, json::parse(kept));
    }

    // windows-1251 body, blanks around it.
    const auto decoded = ajax::ajax_reply_error(" {\"m\":[\"\xCF\xF0\xE8\xE2\xE5\xF2\"]}\r\n");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ((*decoded)["m"][0], "Привет");
}

TEST(AjaxReplyError, a_body_that_is_not_json_is_an_error_with_its_position)
{
    // Empty and blank bodies count as bad JSON too, and session_lost stays false, so callers can
    // tell garbage from a logout.
    for (const char* bad : {"", "   ", "<html>", "[1,,2]", "{'a':1}"})
    {
        const auto value = ajax::ajax_reply_error(bad);
        ASSERT_FALSE(value.has_value()) << bad;
        EXPECT_FALSE(value.error().session_lost());
        EXPECT_NE(value.error().text().find(" at line 1 column "), std::string::npos) << value.error().text();
    }
}

TEST(JsonObjectToMap, keeps_the_string_members)
{
    const auto map = ajax::json_object_to_map(json::parse(R"({"buy":"abc","n":5,"o":{},"e":""})"));
    ASSERT_TRUE(map.has_value());
    // The number and the object are left out, while the empty string is kept.
    EXPECT_EQ(*map, (std::unordered_map<std::string, std::string>{{"buy", "abc"}, {"e", ""}}));
    EXPECT_EQ(ajax::json_object_to_map(json::array({"a"})), std::nullopt);
    EXPECT_EQ(ajax::json_object_to_map(json("a")), std::nullopt);
}

} // namespace

} // namespace plugins_ajax_test
