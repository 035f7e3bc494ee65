/*
 * Checks how the building page readers turn script globals into values: action strings, building
 * names and codes, and the gate menu. The tests pass short pages to the readers and compare the
 * result with an exact value or error. Pages with Cyrillic text go through cp1251::encode first,
 * because the readers take windows-1251 bytes and hand back decoded text. The tests share no state
 * and can run in any order.
 */
#include "ruzad_ived/page/building.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/literal_set.hpp"

namespace building_test
{

namespace
{

namespace page = ruzad_ived::page;
using page::building::PlanarGate;
using page::text::PageParseError;

TEST(ReadObjActions, keeps_the_string_members)
{
    // Members are kept by type, not by content: the number, the object and the null are dropped,
    // while the empty string under "e" stays.
    const auto actions = page::building::read_obj_actions(
        R"(var objActions = {"open": "main.php?a=1", "n": 5, "o": {}, "z": null, "e": ""};)");
    ASSERT_TRUE(actions.has_value()) << actions.error().text();
    const page::ActionMap expected = {{"open", "main.php?a=1"}, {"e", ""}};
    EXPECT_EQ(*actions, expected);
}

TEST(ReadObjActions, fails_without_an_object)
{
    // An array, a page without the name and an object that never closes give one and the same
    // error, so a caller can't tell them apart.
    for (const std::string page : {"var objActions = [1,2];", "no actions", "var objActions = {\"a\": 1"})
    {
        EXPECT_EQ(page::building::read_obj_actions(page), std::unexpected(PageParseError::missing_marker("objActions")))
            << page;
    }
    // Here the braces balance, so the value is found, and it is the unquoted key that fails in the
    // JSON parser.
    const auto malformed = page::building::read_obj_actions("var objActions = {open: 1};");
    ASSERT_FALSE(malformed.has_value());
    ASSERT_TRUE(std::holds_alternative<PageParseError::MalformedJson>(malformed.error().detail()));
    EXPECT_NE(malformed.error().text().find(" at line 1 column "), std::string::npos) << malformed.error().text();
}

TEST(ReadBuildVar, reads_only_pages_whose_bytes_name_the_global)
{
    // Element 8 of the array is the name and element 9 the code. Both are trimmed, as is the
    // object's name: "  b12 " is read as "b12".
    const std::string page = common::cp1251::encode(
        R"(var build = [0,0,0,0,0,0,0,0," Кузня ","  b12 "]; var objInfo = {"name": " Мастерская "};)");
    const auto info = page::building::read_build_var(page);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->code, "b12");
    EXPECT_EQ(info->name, "Кузня");
    EXPECT_EQ(info->object_name, "Мастерская");
    EXPECT_EQ(page::building::read_build_var("var buil"), std::nullopt);
    // The length is given because the text holds zero bytes: 2 for the order mark and 2 for each
    // of 9 characters make 20. Without it the string would end at the first zero.
    EXPECT_EQ(page::building::read_build_var("no building global here"), std::nullopt);
    // The UTF-16 order mark makes the bytes spell it only once decoded.
    const std::string utf16("\xFF\xFEv\0a\0r\0 \0b\0u\0i\0l\0d\0", 20);
    EXPECT_EQ(page::building::read_build_var(utf16), std::nullopt);
}

// Told whether the bytes hold the mark, the reader answers as it does when it
// searches them: the mark absent, at the start, at the end, twice and in
// another case.
TEST(ReadBuildVar, told_of_the_mark_answers_as_its_own_search)
{
    // The set holds one literal, so element 0 of its result is the offset of that mark, or NPOS
    // when it is absent.
    const common::LiteralSet marks({std::string(page::building::BUILD_VAR_MARK)});
    for (const std::string& bytes : {
             std::string(),
             std::string("var build"),
             common::cp1251::encode(R"(var build = [0,0,0,0,0,0,0,0,"Кузня","b1"];)"),
             common::cp1251::encode(R"(<b>Лавка</b> var objInfo = {"name": "Лавка"}; var build)"),
             common::cp1251::encode(R"(var build = 1; var build = [0,0,0,0,0,0,0,0,"Склад","b2"];)"),
             common::cp1251::encode(R"(VAR BUILD = [0,0,0,0,0,0,0,0,"Кузня","b3"]; var objInfo = {"name": "x"};)"),
         })
    {
        const bool holds = marks.find_first(bytes)[0] != common::LiteralSet::NPOS;
        EXPECT_EQ(page::building::read_build_var(bytes, holds), page::building::read_build_var(bytes))
            << testing::PrintToString(bytes);
    }
    // The answer is taken as given: a page said to lack the mark is not read.
    const std::string page = common::cp1251::encode(R"(var build = [0,0,0,0,0,0,0,0,"Кузня","b4"];)");
    // This pair shows that the flag is used. Without it, a reader that ignored the flag would pass
    // the loop above.
    EXPECT_TRUE(page::building::read_build_var(page, true).has_value());
    EXPECT_EQ(page::building::read_build_var(page, false), std::nullopt);
}

TEST(ReadPlanarMenu, reads_the_gates_in_order)
{
    // An entry holds the island id at 0, a number at 2 and the text at 3. Missing or unusable
    // values fall back to 0 and "": -5 becomes 0, 4294967296 is 2^32 and becomes 0 too, and the 7
    // in place of a text gives "".
    const auto gates = page::building::read_planar_menu(common::cp1251::encode(
        R"(var telep = [[12, 0, 300, "Остров"], [12], [3, 1, -5, 7], [4, 0, 4294967296, "x"]];)"));
    ASSERT_TRUE(gates.has_value()) << gates.error().text();
    const std::vector<PlanarGate> expected = {
        {"Остров", 300, 12},
        {"", 0, 12},
        {"", 0, 3},
        {"x", 0, 4},
    };
    EXPECT_EQ(*gates, expected);
    // An empty menu is a valid result, not an error.
    EXPECT_EQ(page::building::read_planar_menu("var telep = [];"), std::vector<PlanarGate>{});
}

TEST(ReadPlanarMenu, takes_a_select_code_only_from_a_non_empty_fifth_string)
{
    // The code is element 4. "k9" is taken, while "" and 42 leave it unset without failing the
    // entry. In the last entry the string at 1 and the extra element at 5 are ignored.
    const auto gates = page::building::read_planar_menu(common::cp1251::encode(
        R"(var telep = [[6, 0, 3600, "Медведи", "k9"], [7, 0, 0, "Волки", ""], [8, 0, 5, "x", 42], [9, "a", 1, "y", "z1", 5]];)"));
    ASSERT_TRUE(gates.has_value()) << gates.error().text();
    const std::vector<PlanarGate> expected = {
        {"Медведи", 3600, 6, "k9"},
        {"Волки", 0, 7, std::nullopt},
        {"x", 5, 8, std::nullopt},
        {"y", 1, 9, "z1"},
    };
    EXPECT_EQ(*gates, expected);
}

TEST(ReadPlanarMenu, fails_on_the_first_bad_entry)
{
    struct Case
    {
        std::string page;
        PageParseError error;
    };

    // Unlike the number and the text, the id has no fallback: 256, 12.0, -1 and an absent element
    // each fail the whole read. The third page checks that the search does not run on from a
    // string value to the array of the next statement.
    const std::vector<Case> cases = {
        {"no menu", PageParseError::missing_marker("telep")},
        {"var telep = {\"a\": 1};", PageParseError::unexpected_shape("telep")},
        {"var telep = \"x\"; var data = [[1]];", PageParseError::unexpected_shape("telep")},
        {"var telep = [[1], 5];", PageParseError::malformed_json("telep[1] is not an array")},
        {"var telep = [[256, 0, 1]];", PageParseError::malformed_json("telep[0].island_id")},
        {"var telep = [[12.0]];", PageParseError::malformed_json("telep[0].island_id")},
        {"var telep = [[-1]];", PageParseError::malformed_json("telep[0].island_id")},
        {"var telep = [[1], []];", PageParseError::malformed_json("telep[1].island_id")},
    };
    for (const auto& c : cases)
    {
        // The detail is compared too, so the index in the message must be that of the failing
        // entry, such as telep[1] when telep[0] is good.
        EXPECT_EQ(page::building::read_planar_menu(c.page), std::unexpected(c.error)) << c.page;
    }
    const auto text = page::building::read_planar_menu("var telep = [\"a\"];");
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().text(), "malformed JSON: telep[0] is not an array");
}

} // namespace

} // namespace building_test
