#include "ruzad_ived/page/jsglobals.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/json_limits.hpp"

namespace jsglobals_test
{

namespace
{

namespace js = ruzad_ived::page::jsglobals;
using nlohmann::json;

// The found value, or a failure that shows the error text.
std::optional<json> array_of(std::string_view page, std::string_view name)
{
    auto read = js::read_js_array(page, name);
    if (!read)
    {
        ADD_FAILURE() << read.error().text();
        return std::nullopt;
    }
    return *read;
}

struct GlobalCase
{
    std::string page;
    const char* name;
    std::optional<std::string_view> span;
};

std::vector<GlobalCase> global_cases()
{
    return {
        {"var mapbt=[1]; var map = [[2]];", "map", "[[2]]"},
        {"var mapbt=[1]; var map = [[2]];", "mapbt", "[1]"},
        {"var x\n = [1, 2]", "x", "[1, 2]"},
        {"var x; var x = [3]", "x", "[3]"},
        {"myvar map = [1]", "map", std::nullopt},
        {"_var map = [1]", "map", std::nullopt},
        {"жvar map = [1]", "map", std::nullopt},
        {"$var map = [1]; ", "map", "[1]"},
        // '$' ends the name, but no '=' follows it.
        {"var map$ = [1]", "map", std::nullopt},
        {"var map\u00A0= [4]", "map", "[4]"},
        {"var mapж = [1]", "map", std::nullopt},
        {"var map2 = [1]", "map", std::nullopt},
        {"var x == [5]", "x", "[5]"},
        // Not a literal: the next bracket on the page starts the span.
        {"var map = 0; var other = [7];", "map", "[7]"},
        {"var map = [1, [2]", "map", std::nullopt},
        {"", "map", std::nullopt},
        {"var map", "map", std::nullopt},
    };
}

TEST(FindJsGlobal, finds_the_literal_of_a_whole_name)
{
    for (const auto& c : global_cases())
    {
        EXPECT_EQ(js::find_js_global(c.page, c.name, '[', ']'), c.span) << c.page;
    }
    EXPECT_EQ(js::find_js_global("var objInfo = {\"a\": {\"b\": 1}};", "objInfo", '{', '}'), R"({"a": {"b": 1}})");
}

TEST(PageVars, answers_what_the_page_lookups_answer)
{
    for (const auto& c : global_cases())
    {
        const js::PageVars vars(c.page);
        EXPECT_EQ(vars.find_global(c.name, '[', ']'), c.span) << c.page;
        EXPECT_EQ(vars.find(c.name), ruzad_ived::page::text::find_text(c.page, std::string("var ") + c.name)) << c.page;
    }
    // Several globals of one page, one of them twice, one a longer name's
    // prefix, one absent, one malformed.
    const std::string page = "var posx = [9]; var mine = [\"a\", 1]; var pos = [1, 2];"
                             "var mine = [\"b\"]; var bad = [1, x]; var list = 3;";
    const js::PageVars vars(page);
    for (const char* name : {"mine", "pos", "posx", "bad", "list", "absent", "var", ""})
    {
        EXPECT_EQ(vars.find_global(name, '[', ']'), js::find_js_global(page, name, '[', ']')) << name;
        EXPECT_EQ(vars.read_array_raw(name), js::read_js_array_raw(page, name)) << name;
        EXPECT_EQ(vars.read_required_array(name), js::read_required_js_array(page, name)) << name;
    }
    for (std::size_t from = 0; from <= page.size() + 1; ++from)
    {
        EXPECT_EQ(vars.find("mine", from), ruzad_ived::page::text::find_text(page, "var mine", from)) << from;
    }
    EXPECT_EQ(vars.page(), page);
}

// The same lookups over windows-1251 bytes, where the characters next to a
// name are single bytes: letters, white space and signs beyond ASCII around
// the names, inside the literals and between the name and its '='.
TEST(PageVars, reads_windows_1251_bytes_as_their_decoded_page)
{
    std::vector<std::string> pages;
    for (const auto& c : global_cases())
    {
        pages.push_back(common::cp1251::encode(c.page));
    }
    for (const std::string_view page : {
             "<b>Карта</b><script>var map = [\"Вход\", 'д]', [1]]; var mapbt = [[\"inf\", \"Инф\"]];</script>",
             "var map = [\"а\"]; Жvar map = [2]; var map = [\"б\"]",
             "var map = [1, [\"не закрыт\"]; var map = [\"второй\"];",
             "// var map = [\"в комментарии\"]\nvar map = [3]",
             "x = 'var map = [4]'; var map = [\"ё\"]",
             "var map \u00A0\u00A0= [\"пробел\"] var mapЁ = [1]",
             "var obj = {\"имя\": {\"б\": [1]}}; var map = {\"a\": 2}",
             "ь var map = [\"в конце\"]",
             "var map = [\"в конце\", ",
         })
    {
        pages.push_back(common::cp1251::encode(page));
    }
    // Bytes beyond ASCII that are neither letters nor white space, one that
    // is a letter outside Cyrillic (U+00B5), one without a character (0x98).
    for (const char* sign : {"\x85", "\x98", "\xB9", "\xAB", "\xB5", "\xA0", "\x96"})
    {
        pages.push_back(
            std::string(sign) + "var map = [1]; var map" + sign + "= [2]; var obj" + sign + " = {\"a\": \"" + sign +
            "\"}; var map = [\"" + sign + "\"]");
    }
    const auto decoded = [](std::optional<std::string_view> span) -> std::optional<std::string> {
        return span ? std::optional(common::cp1251::decode_windows_1251(*span)) : std::nullopt;
    };
    for (const std::string& bytes : pages)
    {
        const std::string page = common::cp1251::decode(bytes);
        const js::PageVars vars = js::PageVars::of_windows_1251(bytes);
        EXPECT_EQ(vars.page(), bytes);
        for (const char* name : {"map", "mapbt", "obj", "absent", ""})
        {
            SCOPED_TRACE(testing::PrintToString(bytes) + " / " + name);
            EXPECT_EQ(decoded(vars.find_global(name, '[', ']')), js::find_js_global(page, name, '[', ']'));
            EXPECT_EQ(decoded(vars.find_global(name, '{', '}')), js::find_js_global(page, name, '{', '}'));
            EXPECT_EQ(vars.read_array_raw(name), js::read_js_array_raw(page, name));
            EXPECT_EQ(vars.read_required_array(name), js::read_required_js_array(page, name));
            EXPECT_EQ(
                vars.find(name) == std::string_view::npos,
                ruzad_ived::page::text::find_text(page, std::string("var ") + name) == std::string_view::npos);
        }
    }
}

TEST(BalancedSpan, skips_brackets_inside_strings)
{
    EXPECT_EQ(js::balanced_span(R"(x = ['a]', "[b", 'c\'d'] tail])", '[', ']'), R"(['a]', "[b", 'c\'d'])");
    EXPECT_EQ(js::balanced_span("[1, [2]", '[', ']'), std::nullopt);
    EXPECT_EQ(js::balanced_span("no brackets", '[', ']'), std::nullopt);
    // Quotes before the first bracket mean nothing; the quote after it opens a string.
    EXPECT_EQ(js::balanced_span("'[' [1]", '[', ']'), std::nullopt);
    EXPECT_EQ(js::balanced_span("'[' ]", '[', ']'), std::nullopt);
    EXPECT_EQ(js::balanced_span("\"x\" [1]", '[', ']'), "[1]");
    EXPECT_EQ(js::balanced_span(R"(["a\\"])", '[', ']'), R"(["a\\"])");
}

TEST(ParseJsValue, reads_strict_json_and_the_pages_loose_arrays)
{
    struct Case
    {
        const char* literal;
        json value;
    };

    const Case cases[] = {
        {"[1,,3,]", json::array({1, nullptr, 3})},
        {"[,]", json::array({nullptr})},
        {"[,1]", json::array({nullptr, 1})},
        {"[1,,]", json::array({1, nullptr})},
        {"[1 , , 2 ]", json::array({1, nullptr, 2})},
        {R"(["a,,b",])", json::array({"a,,b"})},
        {R"([{"k": [1,]}, ,])", json::array({json{{"k", json::array({1})}}, nullptr})},
        {"[]", json::array()},
        {" {\"a\": 1}\r\n\t", json{{"a", 1}}},
        {"[18446744073709551615, -1, 1.5]", json::array({18446744073709551615ull, -1, 1.5})},
    };
    for (const auto& c : cases)
    {
        const auto value = js::parse_js_value(c.literal);
        ASSERT_TRUE(value.has_value()) << c.literal << ": " << value.error().message;
        EXPECT_EQ(*value, c.value) << c.literal;
    }
    for (const char* bad : {"['a']", "{a: 1}", "[1] x", "[undefined]", "[0x10]", "[1 /* c */]", "{\"a\": 1,}", ""})
    {
        EXPECT_FALSE(js::parse_js_value(bad).has_value()) << bad;
    }
}

TEST(ParseJsValue, refuses_a_nul_and_whatever_follows_the_value)
{
    using namespace std::string_literals;
    for (const std::string& bad : {"[1]\0"s, "[1]\0[2]"s, "{\"a\":1}\0garbage"s, "[1,,]\0]"s, "\0[1]"s})
    {
        EXPECT_FALSE(js::parse_strict_json(bad).has_value()) << testing::PrintToString(bad);
        EXPECT_FALSE(js::parse_js_value(bad).has_value()) << testing::PrintToString(bad);
    }
    EXPECT_EQ(js::parse_strict_json("[1,\n 2]\0x"s).error().message, "a NUL byte at line 2 column 4");
    EXPECT_TRUE(js::parse_strict_json("[1] \r\n\t").has_value());
}

TEST(ParseJsValue, reports_the_first_error_with_its_line_and_column)
{
    const auto first = js::parse_js_value("[1,\n x]");
    ASSERT_FALSE(first.has_value());
    EXPECT_NE(first.error().message.find("at line 2 column"), std::string::npos) << first.error().message;
    // The rewrite would add a null; the error still comes from the first read.
    const auto rewritten = js::parse_js_value("[,'a']");
    ASSERT_FALSE(rewritten.has_value());
    EXPECT_NE(rewritten.error().message.find("at line 1 column 2"), std::string::npos) << rewritten.error().message;
}

TEST(ParseJsValue, refuses_nesting_at_the_limit_before_building_it)
{
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_TRUE(js::parse_js_value(nested(common::json_limits::MAX_JSON_DEPTH)).has_value());
    const auto at_limit = js::parse_js_value(nested(common::json_limits::MAX_JSON_DEPTH + 1));
    ASSERT_FALSE(at_limit.has_value());
    EXPECT_EQ(at_limit.error().message, "nesting too deep at line 1 column 128");
    EXPECT_FALSE(js::parse_js_value(std::string(64, '[') + std::string(64, '{') + "}").has_value());

    const std::string page = "<script>var list = " + nested(10000) + ";</script>";
    const auto deep = js::read_js_array(page, "list");
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error().text(), "malformed JSON: var list: nesting too deep at line 1 column 128");
    const std::string unclosed = "var list = " + std::string(100000, '[');
    EXPECT_EQ(array_of(unclosed, "list"), std::nullopt);
}

TEST(ReadJsArray, gives_absent_a_value_or_a_malformed_json_error)
{
    EXPECT_EQ(array_of("<p>nothing</p>", "list"), std::nullopt);
    EXPECT_EQ(array_of("var list = [1,2", "list"), std::nullopt);
    EXPECT_EQ(array_of("var list = [1,,2];", "list"), json::array({1, nullptr, 2}));
    const auto bad = js::read_js_array("var basic_act = [1, x];", "basic_act");
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().text().starts_with("malformed JSON: var basic_act: ")) << bad.error().text();
    EXPECT_TRUE(std::holds_alternative<ruzad_ived::page::text::PageParseError::MalformedJson>(bad.error().detail()));
}

TEST(ReadJsArrayRaw, gives_the_readers_own_message_unformatted)
{
    const auto absent = js::read_js_array_raw("<p>nothing</p>", "tunnels");
    ASSERT_TRUE(absent.has_value());
    EXPECT_EQ(*absent, std::nullopt);
    const auto read = js::read_js_array_raw("var tunnels = [[1,0]];", "tunnels");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, json::array({json::array({1, 0})}));
    const auto bad = js::read_js_array_raw("var tunnels = [1, x];", "tunnels");
    ASSERT_FALSE(bad.has_value());
    const auto formatted = js::read_js_array("var tunnels = [1, x];", "tunnels");
    ASSERT_FALSE(formatted.has_value());
    EXPECT_EQ(formatted.error().text(), "malformed JSON: var tunnels: " + bad.error().message);
}

TEST(JsValueToText, gives_texts_of_strings_and_numbers_only)
{
    EXPECT_EQ(js::js_value_to_text(json("")), "");
    EXPECT_EQ(js::js_value_to_text(json("Ёж")), "Ёж");
    EXPECT_EQ(js::js_value_to_text(json(12)), "12");
    EXPECT_EQ(js::js_value_to_text(json(-7)), "-7");
    EXPECT_EQ(js::js_value_to_text(json(18446744073709551615ull)), "18446744073709551615");
    EXPECT_EQ(js::js_value_to_text(json(1.5)), "1.5");
    EXPECT_EQ(js::js_value_to_text(json(0.1)), "0.1");
    for (const json& other : {json(nullptr), json(true), json::array(), json::object()})
    {
        EXPECT_EQ(js::js_value_to_text(other), std::nullopt) << other.dump();
    }
}

TEST(FindJsCallArgs, takes_the_array_of_the_first_call_that_carries_the_marker)
{
    struct Case
    {
        std::string page;
        std::optional<std::string_view> literal;
    };

    const std::vector<Case> cases = {
        {"effects_view('EffeTr',[1]); effects_view('EffePl',[[5,'Сила']]);", "[[5,'Сила']]"},
        // The first call with the marker decides, even without an array.
        {"effects_view('EffePl', 5); effects_view('EffePl',[1]);", std::nullopt},
        // A call that never closes is passed over.
        {"effects_view('EffePl',[1]", std::nullopt},
        {"effects_view('EffePl',[1] x effects_view('EffeTr')", std::nullopt},
        // A ')' inside a quoted argument does not close the call.
        {"effects_view('a)b','EffePl',[2]);", "[2]"},
        // No word boundary before the name.
        {"xeffects_view('EffePl',[3]);", "[3]"},
        {"effects_view ('EffePl',[4]);", std::nullopt},
        {"nothing here", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(js::find_js_call_args(c.page, "effects_view", "EffePl"), c.literal) << c.page;
    }
}

} // namespace

} // namespace jsglobals_test
