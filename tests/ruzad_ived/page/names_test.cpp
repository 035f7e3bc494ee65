#include "ruzad_ived/page/names.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ruzad_ived_names_test
{

namespace
{

using ruzad_ived::page::names::lookup_by_name;
using ruzad_ived::page::names::lower_case;
using ruzad_ived::page::names::names_match;
using ruzad_ived::page::names::normalize_name;

// ASCII and the basic Cyrillic letters are lowered without the full
// mapping; a letter beyond them ("Ω") sends the whole text to it, and both
// ways give the same text.
TEST(LowerCase, lowers_ascii_and_cyrillic_as_the_full_mapping_does)
{
    struct Case
    {
        std::string text;
        std::string lower;
    };

    std::vector<Case> cases = {
        {"", ""},
        {"Iron SWORD [+3]", "iron sword [+3]"},
        {"ЁЛКА Зелёная", "ёлка зелёная"},
        {"ЂЃЄЅІЇЈЉЊЋЌЍЎЏ", "ђѓєѕіїјљњћќѝўџ"},
        {"АБВГДЕЖЗИЙКЛМНОП", "абвгдежзийклмноп"},
        {"РСТУФХЦЧШЩЪЫЬЭЮЯ", "рстуфхцчшщъыьэюя"},
        {"абвгдежзийклмнопрстуфхцчшщъыьэюяѐёђѓєѕіїјљњћќѝўџ", "абвгдежзийклмнопрстуфхцчшщъыьэюяѐёђѓєѕіїјљњћќѝўџ"},
        {"Ѐ", "ѐ"},
        {"x\xD0", "x\xD0"},
    };
    // Every letter of the block alone, and between ASCII.
    for (char32_t c = 0x400; c <= 0x45F; ++c)
    {
        std::string letter;
        letter += static_cast<char>(0xC0 | (c >> 6));
        letter += static_cast<char>(0x80 | (c & 0x3F));
        const std::string upper_ascii = "A" + letter + "Z";
        cases.push_back({upper_ascii, lower_case(upper_ascii + "\u03A9").substr(0, upper_ascii.size())});
    }
    for (const auto& c : cases)
    {
        EXPECT_EQ(lower_case(c.text), c.lower) << c.text;
        if (c.text.empty() || c.text.back() != '\xD0')
        {
            EXPECT_EQ(lower_case(c.text + "\u03A9"), c.lower + "\u03C9") << c.text;
        }
    }
}

TEST(NormalizeName, lowers_writes_yo_as_ye_and_collapses_white_space)
{
    struct Case
    {
        const char* name;
        const char* normal;
    };

    const Case cases[] = {
        {"  Ёлка   Зелёная ", "елка зеленая"},
        {"ЁЖ", "еж"},
        {"Свиток Телепорта", "свиток телепорта"},
        {"Iron SWORD", "iron sword"},
        {"a\u00A0\u3000b\t\nc", "a b c"},
        {"", ""},
        {" \u00A0 ", ""},
        // Full case mapping: dotted capital I lowers to two code points.
        {"\u0130", "i\u0307"},
        {"ΣΟΦΙΑ", "σοφια"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(normalize_name(c.name), c.normal) << c.name;
    }
}

TEST(NamesMatch, compares_normal_forms_and_ignores_a_trailing_stack_count)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool match;
    };

    const Case cases[] = {
        {"Свиток Телепорта (+12)", "свиток телепорта", true},
        {"A (+1)", "a (+2)", true},
        {"Ёж", "еж", true},
        {"Зелье лечения (+3)", "зелье лечения", true},
        {"Зелье лечения (+3)  ", "  зелье   лечения", true},
        {"", "", false},
        {"", "a", false},
        {" \t", " ", false},
        {"Кольцо (+x)", "кольцо", false},
        {"Кольцо (+)", "кольцо", false},
        {"Кольцо (+3a)", "кольцо", false},
        {"Кольцо(+3)", "кольцо", false},
        {"Кольцо (3)", "кольцо", false},
        {"(+3)", "(+3)", true},
        {"Кольцо", "Кольца", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(names_match(c.a, c.b), c.match) << c.a << " / " << c.b;
        EXPECT_EQ(names_match(c.b, c.a), c.match) << c.b << " / " << c.a;
    }
}

TEST(AnyNameMatches, needs_a_pair_that_names_match)
{
    const std::vector<std::string> worn = {"Кольцо", "Лопата (+1)"};
    const std::vector<std::string> tools = {"Кирка", "лопата"};
    const std::vector<std::string> none;
    EXPECT_TRUE(ruzad_ived::page::names::any_name_matches(worn, tools));
    EXPECT_FALSE(ruzad_ived::page::names::any_name_matches(worn, std::vector<std::string>{"Кирка"}));
    EXPECT_FALSE(ruzad_ived::page::names::any_name_matches(none, tools));
    EXPECT_FALSE(ruzad_ived::page::names::any_name_matches(worn, none));
}

TEST(LookupByName, reads_the_string_elements_of_an_array_member)
{
    const auto object = nlohmann::json::parse(R"({"list": ["a", 1, "b"], "text": "a", "empty": []})");
    EXPECT_EQ(lookup_by_name(&object, "list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lookup_by_name(&object, "text"), std::nullopt);
    EXPECT_EQ(lookup_by_name(&object, "empty"), std::vector<std::string>{});
    EXPECT_EQ(lookup_by_name(&object, "missing"), std::nullopt);
    EXPECT_EQ(lookup_by_name(&object, "List"), std::nullopt);
    EXPECT_EQ(lookup_by_name(nullptr, "list"), std::nullopt);
    const auto array = nlohmann::json::array({"a"});
    EXPECT_EQ(lookup_by_name(&array, "list"), std::nullopt);
}

} // namespace

} // namespace ruzad_ived_names_test
