/*
 * Feeds literal JSON bodies to parse_recipes_reply and checks what survives the parse. Malformed
 * entries are dropped one by one without failing the reply, while a lost session or a body that is
 * not JSON gives an error.
 */
#include "ruzad_ived/plugins/craft/recipes.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace recipes_test
{

namespace
{

namespace recipes = ruzad_ived::plugins::craft::recipes;

TEST(RecipesReply, reads_recipes_requirements_time_and_actions)
{
    // Two of the four recipes are kept: -5 is refused as an id and 3 has no name. In the first,
    // "x" and the entry without an itemId fall out of required, leaving {1, 77, 0} with a zero
    // amount.
    const std::string body =
        R"({"r":{"recipes":[{"id":"12","name":"Kirka","canCraft":"1","required":[{"itemType":1,"itemId":"77"},"x",)"
        R"({"itemType":2}]},{"id":-5,"name":"bad"},{"id":3},{"id":4,"name":123}]},"s":{"timeLeft":"45"},)"
        R"("a":{"buy":"abc","n":5},"m":[" hi ",7,null]})";
    auto read = recipes::parse_recipes_reply(body);
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_EQ(read->recipes.size(), 2u);
    EXPECT_EQ(
        read->recipes[0],
        (recipes::Recipe{.id = 12, .name = "Kirka", .can_craft = true, .required = {{1, 77, 0}}}));
    EXPECT_EQ(read->recipes[1].name, "123");
    EXPECT_EQ(read->time_left, 45u);
    // The numeric "n" is dropped because its value is not a string. Messages are more lenient:
    // they are trimmed, and null keeps its place as an empty text.
    EXPECT_EQ(read->actions.size(), 1u);
    EXPECT_EQ(read->actions.at("buy"), "abc");
    EXPECT_EQ(read->messages, (std::vector<std::string>{"hi", "7", ""}));
}

TEST(RecipesReply, can_craft_reads_booleans_numbers_and_strings)
{
    struct Case
    {
        std::string value;
        bool expected;
    };

    // Strings are true unless empty or "0", so even "false" counts as true. The fraction 1.5 reads
    // as false although 2 is true.
    for (const Case& c : std::vector<Case>{
             {"0", false},
             {"\"0\"", false},
             {"\"\"", false},
             {"null", false},
             {"1.5", false},
             {"2", true},
             {"\"yes\"", true},
             {"\"false\"", true},
             {"true", true}})
    {
        const std::string body = R"({"r":{"recipes":[{"id":1,"name":"a","canCraft":)" + c.value + "}]}}";
        auto read = recipes::parse_recipes_reply(body);
        ASSERT_TRUE(read) << c.value;
        ASSERT_EQ(read->recipes.size(), 1u) << c.value;
        EXPECT_EQ(read->recipes[0].can_craft, c.expected) << c.value;
    }
}

TEST(RecipesReply, a_lost_session_or_no_json_fails_and_a_negative_time_reads_zero)
{
    auto lost = recipes::parse_recipes_reply(R"({"error":"session"})");
    ASSERT_FALSE(lost);
    EXPECT_TRUE(lost.error().session_lost());
    EXPECT_FALSE(recipes::parse_recipes_reply(""));
    // An error other than "session" does not fail the reply.
    auto negative = recipes::parse_recipes_reply(R"({"s":{"timeLeft":-1},"error":"other"})");
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->time_left, 0u);
    EXPECT_TRUE(negative->recipes.empty());
}

} // namespace

} // namespace recipes_test
