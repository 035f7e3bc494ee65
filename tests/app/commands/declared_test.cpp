// The declared argument reader on its own: each type's refusal, an integer's
// range, a default filled in, the first broken argument answering, and which
// of the engine's and the arguments' errors answers first.
#include "app/commands/declared.hpp"

#include <algorithm>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

namespace commands_declared_test
{

namespace
{

namespace declared = keldmark_lib::commands::declared;
using declared::Arg;
using declared::Type;

// The order of the entries is the order of checking, so `name` is judged before `count`. A
// `fallback` is written as JSON text: "1" is filled in as the number 1. Without one, an absent
// optional argument is simply left out.
constexpr Arg ARGS[] = {
    {.key = "name", .type = Type::Text},
    {.key = "count", .type = Type::Integer, .required = false, .fallback = "1", .min = 1, .max = 99},
    {.key = "on", .type = Type::Bool, .required = false},
    {.key = "options", .type = Type::Object, .required = false},
    {.key = "items", .type = Type::Array, .required = false},
};

// `check_args` changes the arguments it is given, so they are taken by value. On success the dump
// shows them as the handler would get them, defaults included.
std::string refusal(nlohmann::json args)
{
    auto checked = declared::check_args("pick", ARGS, args);
    return checked ? std::string("ok: ") + args.dump() : checked.error();
}

TEST(DeclaredArgs, each_broken_argument_answers_its_reader_text_and_a_default_is_filled_in)
{
    // Null means different things by declaration. For the optional `count` it is the same as
    // absent and takes the default, for the required `name` it is a wrong type and not a missing
    // key. Null in place of all the arguments counts as an empty object. Both ends of the range
    // are probed: 99 passes, 0 and 100 do not.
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
        // As the bridge's parser reads them: zero or more is unsigned.
        {{{"name", "a"}, {"count", 0U}},
         "invalid args `count` for command `pick`: invalid value: integer `0`, expected an integer from 1 to 99"},
        {nlohmann::json::parse(R"({"name":"a","count":0})"),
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

// A declared `check` returns an empty string to accept the value, or the text that follows the
// command's name in the refusal.
std::string ids_refusal(const nlohmann::json& value)
{
    return value.is_array() ? std::string() : std::string("expected a list of ids");
}

// A journal's limit and an argument whose absence reads as null answer the
// wrong value's text when missing, not the missing key's.
constexpr Arg COUNTED[] = {
    declared::LIMIT,
    {.key = "ids", .type = Type::Any, .check = ids_refusal, .missing_as_null = true},
    {.key = "before", .type = Type::Limit, .required = false},
};

TEST(DeclaredArgs, a_limit_or_an_argument_read_as_null_when_missing_answers_the_wrong_values_text)
{
    // A limit covers the whole unsigned 64-bit range, up to 18446744073709551615, and zero is
    // allowed. Negative, fractional, textual and missing values share one text. With `ids` absent
    // the check is given null, which is not an array, so its own text answers. A null `before`
    // stays in the arguments as null, unlike an integer with a fallback.
    const std::pair<nlohmann::json, std::string> cases[] = {
        {{{"limit", 0}, {"ids", {1}}}, R"(ok: {"ids":[1],"limit":0})"},
        {{{"limit", 18446744073709551615ULL}, {"ids", nlohmann::json::array()}, {"before", 3}},
         R"(ok: {"before":3,"ids":[],"limit":18446744073709551615})"},
        {nlohmann::json::object(), "invalid args `limit` for command `count`: expected a whole number of zero or more"},
        {{{"limit", -1}}, "invalid args `limit` for command `count`: expected a whole number of zero or more"},
        {{{"limit", "5"}}, "invalid args `limit` for command `count`: expected a whole number of zero or more"},
        {{{"limit", 2.5}}, "invalid args `limit` for command `count`: expected a whole number of zero or more"},
        {{{"limit", 5}}, "invalid args `ids` for command `count`: expected a list of ids"},
        {{{"limit", 5}, {"ids", nullptr}}, "invalid args `ids` for command `count`: expected a list of ids"},
        // An optional limit that is absent is none; a wrong one is refused.
        {{{"limit", 5}, {"ids", nlohmann::json::array()}, {"before", nullptr}},
         R"(ok: {"before":null,"ids":[],"limit":5})"},
        {{{"limit", 5}, {"ids", nlohmann::json::array()}, {"before", -2}},
         "invalid args `before` for command `count`: expected a whole number of zero or more"},
    };
    for (const auto& [args, expected] : cases)
    {
        // The table's entries are const and the reader may fill in defaults, so it works on a
        // copy. The untouched original labels a failure.
        nlohmann::json given = args;
        auto checked = declared::check_args("count", COUNTED, given);
        EXPECT_EQ(checked ? std::string("ok: ") + given.dump() : checked.error(), expected) << args.dump();
    }
}

// `missing` replaces the usual text about a required key. The part before it, with the argument
// and the command, stays the same.
constexpr Arg OWN_MISSING[] = {{.key = "items", .type = Type::Array, .missing = "missing field `items`"}};

TEST(DeclaredArgs, a_required_argument_may_name_its_own_absence)
{
    nlohmann::json args = nlohmann::json::object();
    auto checked = declared::check_args("use", OWN_MISSING, args);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "invalid args `items` for command `use`: missing field `items`");
    // Only the absence: a mistyped value keeps the reader's text.
    args = {{"items", 1}};
    // The value is present now but of the wrong type, so the declared `missing` text must not
    // appear.
    checked = declared::check_args("use", OWN_MISSING, args);
    ASSERT_FALSE(checked);
    EXPECT_EQ(
        checked.error(),
        "invalid args `items` for command `use`: invalid type: integer `1`, expected a sequence");
}

TEST(DeclaredArgs, a_value_takes_anything_but_null)
{
    // `Value` sets no type, just the rule against null at the top. A null deeper inside, as in
    // {"x":null}, passes, and so does 0. An absent key still gets the missing-key text, not the
    // one about null.
    constexpr Arg VALUE[] = {{.key = "v", .type = Type::Value}};
    const std::pair<nlohmann::json, std::string> cases[] = {
        {{{"v", 0}}, R"(ok: {"v":0})"},
        {{{"v", {{"x", nullptr}}}}, R"(ok: {"v":{"x":null}})"},
        {{{"v", nullptr}}, "invalid args `v` for command `take`: invalid type: null, expected a value"},
        {nlohmann::json::object(), "invalid args `v` for command `take`: command take missing required key v"},
    };
    // The pair is copied in each round, because `check_args` needs arguments it may change.
    for (auto [args, expected] : cases)
    {
        auto checked = declared::check_args("take", VALUE, args);
        EXPECT_EQ(checked ? "ok: " + args.dump() : checked.error(), expected);
    }
}

TEST(DeclaredArgs, a_field_of_an_object_answers_under_its_dotted_key_and_only_while_the_object_is_there)
{
    // `within` ties a field to the object declared before it. The object is checked first, then
    // its fields, whose defaults are put inside it and not at the top.
    constexpr Arg NESTED[] = {
        {.key = "opts", .type = Type::Object, .required = false},
        {.key = "tile", .type = Type::Text, .within = "opts"},
        {.key = "count",
         .type = Type::Integer,
         .required = false,
         .fallback = "1",
         .min = 1,
         .max = 9,
         .within = "opts"},
    };
    // Empty arguments stay empty: no `opts` is made to hold the default count, and the required
    // `tile` is not asked for. Once `opts` is present, even as an empty object, `tile` is
    // required. An `opts` of 5 is refused under its own name before its fields are looked at.
    const std::pair<nlohmann::json, std::string> cases[] = {
        {nlohmann::json::object(), "ok: {}"},
        {{{"opts", {{"tile", "a"}}}}, R"(ok: {"opts":{"count":1,"tile":"a"}})"},
        {{{"opts", nlohmann::json::object()}},
         "invalid args `opts.tile` for command `pick`: command pick missing required key opts.tile"},
        {{{"opts", {{"tile", 5}}}},
         "invalid args `opts.tile` for command `pick`: invalid type: integer `5`, expected a string"},
        {{{"opts", {{"tile", "a"}, {"count", 10}}}},
         "invalid args `opts.count` for command `pick`: invalid value: integer `10`, expected an integer from 1 to 9"},
        {{{"opts", 5}}, "invalid args `opts` for command `pick`: invalid type: integer `5`, expected a map"},
    };
    for (auto [args, expected] : cases)
    {
        // Dumped before the check, since the defaults would otherwise show up in the failure's
        // label.
        const auto given = args.dump();
        auto checked = declared::check_args("pick", NESTED, args);
        EXPECT_EQ(checked ? "ok: " + args.dump() : checked.error(), expected) << given;
    }
}

// Stands in for a real handler. A reply of "ran" proves that the checks before it let the call
// through.
keldmark_lib::commands::command::Answer answered(const declared::Call&)
{
    return nlohmann::ordered_json("ran");
}

TEST(DeclaredRun, the_engine_answers_before_or_after_the_arguments_as_declared)
{
    // One required argument is enough: leaving it out while the engine is absent too makes both
    // checks fail, and the text that comes back tells which ran first.
    constexpr Arg NAME_ONLY[] = {{.key = "name", .type = Type::Text}};
    const declared::Command engine_first{"first", declared::Needs::Engine, NAME_ONLY, answered};
    const declared::Command args_first{"later", declared::Needs::EngineAfterArgs, NAME_ONLY, answered};
    const declared::Command no_engine{"none", declared::Needs::Nothing, NAME_ONLY, answered};
    // A manual action behaves here like `EngineAfterArgs`: a bad argument is reported first, and
    // with good arguments the missing engine is.
    const declared::Command manual{"hand", declared::Needs::ManualAction, NAME_ONLY, answered};
    // The `held` hook is given the state and the command's name, and an error from it ends the
    // call. It refuses every call here, so its place in the order can be seen.
    const declared::Command held_first{
        .name = "held",
        .needs = declared::Needs::Engine,
        .args = NAME_ONLY,
        .handler = answered,
        .held = [](const keldmark_lib::commands::managed::ManagedState&,
                   std::string_view name) -> std::expected<void, std::string> {
            return std::unexpected("no vault for " + std::string(name));
        }};
    // No engine is put into this state, so a command that needs one cannot get as far as its
    // handler.
    keldmark_lib::commands::managed::ManagedState bare;
    auto text = [&bare](const declared::Command& command, nlohmann::json args) {
        auto got = declared::run(command, bare, std::move(args));
        return got ? "ok: " + got->dump() : got.error();
    };
    // The commands are held by pointer, so the table does not copy them and several rows can share
    // one. In the last row the argument is mistyped and the engine is missing, yet the hook's text
    // answers, so it comes before both checks. `Nothing` is the one need that reaches the handler
    // in this state.
    const std::tuple<const declared::Command*, nlohmann::json, std::string> cases[] = {
        {&engine_first, nlohmann::json::object(), "state `engine` is not managed for command `first`"},
        {&engine_first, {{"name", "a"}}, "state `engine` is not managed for command `first`"},
        {&args_first,
         nlohmann::json::object(),
         "invalid args `name` for command `later`: command later missing required key name"},
        {&args_first, {{"name", "a"}}, "state `engine` is not managed for command `later`"},
        {&manual,
         nlohmann::json::object(),
         "invalid args `name` for command `hand`: command hand missing required key name"},
        {&manual, {{"name", "a"}}, "state `engine` is not managed for command `hand`"},
        {&no_engine,
         {{"name", 2}},
         "invalid args `name` for command `none`: invalid type: integer `2`, expected a string"},
        {&no_engine, {{"name", "a"}}, R"(ok: "ran")"},
        {&held_first, {{"name", 2}}, "no vault for held"},
    };
    for (const auto& [command, args, expected] : cases)
    {
        EXPECT_EQ(text(*command, args), expected) << command->name << " " << args.dump();
    }
}

TEST(DeclaredSecrets, a_secret_text_is_zeroed_and_emptied_a_secret_map_zeroed_and_the_rest_left_as_it_was)
{
    // The keys cover four cases: a text, a number, a name missing from the arguments and a map.
    constexpr std::string_view KEYS[] = {"password", "flash", "absent", "config"};
    nlohmann::json args = {
        {"password", std::string(64, 'p')},
        {"flash", 5},
        {"nick", "Ярослав"},
        {"config", {{"host", "h"}, {"password", "secret"}}}};
    // A reference into `args` and not a copy, so that what is examined later is the same string
    // the wipe worked on. The address and capacity have to be noted before the wipe.
    const auto& password = args["password"].get_ref<const std::string&>();
    const char* buffer = password.data();
    const auto capacity = password.capacity();

    declared::wipe_secrets(KEYS, args);

    EXPECT_EQ(args["password"], "");
    // The same buffer shows that the string was emptied in place. Had it been replaced, the check
    // of the bytes below would look at memory the string no longer owns.
    EXPECT_EQ(password.data(), buffer);
    // The zeros run over the whole capacity, not just the 64 characters that were in use.
    EXPECT_TRUE(std::all_of(buffer, buffer + capacity, [](char c) { return c == '\0'; }));
    // A listed key with a number under it is left alone, as is `nick`, which is not listed.
    EXPECT_EQ(args["flash"], 5);
    EXPECT_EQ(args["nick"], "Ярослав");
    // Looking for a listed key must not add it, as `operator[]` on a non-const object would.
    EXPECT_FALSE(args.contains("absent"));
    // A map's texts, its keys among them, keep their length as zero bytes.
    EXPECT_EQ(
        args["config"],
        nlohmann::json({{std::string(4, '\0'), std::string(1, '\0')}, {std::string(8, '\0'), std::string(6, '\0')}}));

    // This text equals one of the keys, but the keys are looked up in an object, so a bare string
    // passes through unchanged.
    nlohmann::json not_an_object = "password";
    declared::wipe_secrets(KEYS, not_an_object);
    EXPECT_EQ(not_an_object, "password");
}

} // namespace

} // namespace commands_declared_test
