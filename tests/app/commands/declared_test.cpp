// The declared argument reader on its own: each type's refusal, an integer's
// range, a default filled in, and the first broken argument answering.
#include "app/commands/declared.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace commands_declared_test
{

namespace
{

namespace declared = keldmark_lib::commands::declared;
using declared::Arg;
using declared::Type;

constexpr Arg ARGS[] = {
    {.key = "name", .type = Type::Text},
    {.key = "count", .type = Type::Integer, .required = false, .fallback = "1", .min = 1, .max = 99},
    {.key = "on", .type = Type::Bool, .required = false},
    {.key = "options", .type = Type::Object, .required = false},
    {.key = "items", .type = Type::Array, .required = false},
};

std::string refusal(nlohmann::json args)
{
    auto checked = declared::check_args("pick", ARGS, args);
    return checked ? std::string("ok: ") + args.dump() : checked.error();
}

TEST(DeclaredArgs, each_broken_argument_answers_its_reader_text_and_a_default_is_filled_in)
{
    const std::pair<nlohmann::json, std::string> cases[] = {
        {{{"name", "a"}}, R"(ok: {"count":1,"name":"a"})"},
        {{{"name", "a"}, {"count", nullptr}}, R"(ok: {"count":1,"name":"a"})"},
        {{{"name", "a"}, {"count", 99}, {"on", true}, {"options", {{"x", 1}}}, {"items", {1}}},
         R"(ok: {"count":99,"items":[1],"name":"a","on":true,"options":{"x":1}})"},
        {nlohmann::json(nullptr), "invalid args `name` for command `pick`: command pick missing required key name"},
        {{{"count", 2}}, "invalid args `name` for command `pick`: command pick missing required key name"},
        {{{"name", nullptr}}, "invalid args `name` for command `pick`: invalid type: null, expected a string"},
        {{{"name", "a"}, {"count", 0}},
         "invalid args `count` for command `pick`: invalid value: integer `0`, expected an integer from 1 to 99"},
        {{{"name", "a"}, {"count", 100}},
         "invalid args `count` for command `pick`: invalid value: integer `100`, expected an integer from 1 to 99"},
        {{{"name", "a"}, {"count", 1.5}},
         "invalid args `count` for command `pick`: invalid type: floating point `1.5`, expected an integer from 1 to "
         "99"},
        {{{"name", "a"}, {"on", "yes"}},
         "invalid args `on` for command `pick`: invalid type: a string, expected a boolean"},
        {{{"name", "a"}, {"options", {1}}},
         "invalid args `options` for command `pick`: invalid type: a sequence, expected a map"},
        {{{"name", "a"}, {"items", {{"x", 1}}}},
         "invalid args `items` for command `pick`: invalid type: a map, expected a sequence"},
        // The first broken argument in declared order answers.
        {{{"name", 1}, {"count", 0}},
         "invalid args `name` for command `pick`: invalid type: integer `1`, expected a string"},
    };
    for (const auto& [args, expected] : cases)
    {
        EXPECT_EQ(refusal(args), expected) << args.dump();
    }
}

TEST(DeclaredSecrets, a_secret_text_is_zeroed_and_emptied_a_secret_map_zeroed_and_the_rest_left_as_it_was)
{
    constexpr std::string_view KEYS[] = {"password", "flash", "absent", "config"};
    nlohmann::json args = {
        {"password", std::string(64, 'p')},
        {"flash", 5},
        {"nick", "Ярослав"},
        {"config", {{"host", "h"}, {"password", "secret"}}}};
    const auto& password = args["password"].get_ref<const std::string&>();
    const char* buffer = password.data();
    const auto capacity = password.capacity();

    declared::wipe_secrets(KEYS, args);

    EXPECT_EQ(args["password"], "");
    EXPECT_EQ(password.data(), buffer);
    EXPECT_TRUE(std::all_of(buffer, buffer + capacity, [](char c) { return c == '\0'; }));
    EXPECT_EQ(args["flash"], 5);
    EXPECT_EQ(args["nick"], "Ярослав");
    EXPECT_FALSE(args.contains("absent"));
    // A map's texts, its keys among them, keep their length as zero bytes.
    EXPECT_EQ(
        args["config"],
        nlohmann::json({{std::string(4, '\0'), std::string(1, '\0')}, {std::string(8, '\0'), std::string(6, '\0')}}));

    nlohmann::json not_an_object = "password";
    declared::wipe_secrets(KEYS, not_an_object);
    EXPECT_EQ(not_an_object, "password");
}

} // namespace

} // namespace commands_declared_test
