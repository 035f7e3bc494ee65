#include "ruzad_ived/page/map_json.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printers.hpp"

namespace map_json_test
{

namespace
{

namespace page = ruzad_ived::page;
using nlohmann::json;
using page::AdjacentCell;
using Variant = page::button::PageButtonKind::Variant;

json parse(std::string_view text)
{
    auto value = page::parse_json_text(text);
    EXPECT_TRUE(value.has_value()) << text << ": " << (value ? "" : value.error());
    return value ? *value : json();
}

template <class T>
std::string error_of(const std::expected<T, std::string>& result)
{
    return result ? std::string("(no error)") : result.error();
}

TEST(ParseJsonText, trims_then_reads_strict_json)
{
    EXPECT_EQ(parse(" \n\t[1, \"a\"]\r\n \u00a0"), json::array({1, "a"}));
    const auto empty = page::parse_json_text("");
    ASSERT_FALSE(empty.has_value());
    EXPECT_NE(empty.error().find("at line 1 column"), std::string::npos) << empty.error();
    for (const std::string text : {"[1,,2]", "['a']", "[1,]", "{a: 1}"})
    {
        const auto loose = page::parse_json_text(text);
        ASSERT_FALSE(loose.has_value()) << text;
        EXPECT_NE(loose.error().find(" at line 1 column "), std::string::npos) << loose.error();
    }
}

TEST(ReadAdjacentCells, reads_cells_inside_the_grid)
{
    const auto cells = page::read_adjacent_cells(parse(R"([[1101, 1067, "a"], [922, 954, ""], [1000, 1000, "m", 5]])"));
    ASSERT_TRUE(cells.has_value()) << cells.error();
    const std::vector<AdjacentCell> expected = {
        {.vcode = "a", .col = 179, .row = 113},
        {.vcode = "", .col = 0, .row = 0},
        {.vcode = "m", .col = 78, .row = 46},
    };
    EXPECT_EQ(*cells, expected);
    EXPECT_EQ(page::read_adjacent_cells(json::array()), std::vector<AdjacentCell>{});
}

TEST(ReadAdjacentCells, names_the_first_bad_entry)
{
    struct Case
    {
        std::string value;
        std::string error;
    };

    const std::vector<Case> cases = {
        {R"({"a": 1})", "not an array"},
        {R"(5)", "not an array"},
        {R"([[1000, 1000, "ok"], 5])", "adjacent entry is not an array"},
        {R"([[922.0, 1000, "a"]])", "adjacent x"},
        {R"([[-1, 1000, "a"]])", "adjacent x"},
        {R"([["1000", 1000, "a"]])", "adjacent x"},
        {R"([[]])", "adjacent x"},
        {R"([[1000]])", "adjacent y"},
        {R"([[1000, 1e3, "a"]])", "adjacent y"},
        {R"([[1102, 1000, "a"]])", "adjacent coord off the map"},
        {R"([[921, 1000, "a"]])", "adjacent coord off the map"},
        {R"([[1000, 953, "a"]])", "adjacent coord off the map"},
        {R"([[1000, 1068, "a"]])", "adjacent coord off the map"},
        // Not cut to 16 bits: 66458 would be column 0.
        {R"([[66458, 1000, "a"]])", "adjacent coord off the map"},
        {R"([[1000, 66490, "a"]])", "adjacent coord off the map"},
        {R"([[1000, 1000]])", "adjacent vcode"},
        {R"([[1000, 1000, 7]])", "adjacent vcode"},
        {R"([[1000, 1000, "a"], [1102, 1000, "b"], [1, 1]])", "adjacent coord off the map"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(error_of(page::read_adjacent_cells(parse(c.value))), c.error) << c.value;
    }
}

TEST(ReadMapButtons, builds_links_for_the_linked_kinds_with_extra_pairs)
{
    const auto buttons = page::read_map_buttons(parse(R"([
        ["dep", "Копать", "abc", [["x", 5], ["y", "7"]]],
        ["look", "Осмотр", "q1", [["x", 5]]],
        ["zz", "Прочее", "z"],
        ["up", "Вверх", "", [["a", true], ["b", null], ["c", 1.5], ["d", [1, 2]], ["lone"], 9, ["k", "v", "extra"]]],
        ["inf", "Я", "i", {"x": 1}]
    ])"));
    ASSERT_TRUE(buttons.has_value()) << buttons.error();
    ASSERT_EQ(buttons->size(), 5u);
    const auto& dep = (*buttons)[0];
    EXPECT_EQ(dep.kind, page::button::PageButtonKind(Variant::Dep));
    EXPECT_EQ(dep.label, "Копать");
    EXPECT_EQ(dep.vcode, "abc");
    EXPECT_EQ(dep.link, "main.php?get_id=56&act=10&go=dep&vcode=abc&x=5&y=7");
    EXPECT_EQ((*buttons)[1].kind, page::button::PageButtonKind(Variant::Look));
    EXPECT_EQ((*buttons)[1].link, std::nullopt);
    EXPECT_EQ((*buttons)[2].kind, page::button::PageButtonKind::other("zz"));
    EXPECT_EQ((*buttons)[2].link, std::nullopt);
    EXPECT_EQ((*buttons)[3].link, "main.php?get_id=56&act=10&go=up&vcode=&a=true&b=null&c=1.5&d=[1,2]&k=v");
    EXPECT_EQ((*buttons)[4].link, "main.php?get_id=56&act=10&go=inf&vcode=i");
}

TEST(ReadMapButtons, checks_key_and_code_before_the_label)
{
    struct Case
    {
        std::string value;
        std::string error;
    };

    const std::vector<Case> cases = {
        {R"("mapbt")", "not an array"},
        {R"([["inf", "I", "c"], "x"])", "button entry is not an array"},
        {R"([[]])", "button key"},
        {R"([[5, "L", "c"]])", "button key"},
        {R"([["inf", "L"]])", "button code"},
        {R"([["inf", 5]])", "button code"},
        {R"([["inf", 5, "c"]])", "button label"},
        {R"([["inf", null, "c"]])", "button label"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(error_of(page::read_map_buttons(parse(c.value))), c.error) << c.value;
    }
}

TEST(MapCellOf, maps_only_cells_of_the_grid)
{
    using Cell = std::optional<std::pair<std::uint16_t, std::uint16_t>>;
    EXPECT_EQ(page::map_cell_of(921, 1000), Cell());
    EXPECT_EQ(page::map_cell_of(922, 954), Cell({0, 0}));
    EXPECT_EQ(page::map_cell_of(1101, 1067), Cell({179, 113}));
    EXPECT_EQ(page::map_cell_of(1102, 1000), Cell());
    EXPECT_EQ(page::map_cell_of(1000, 953), Cell());
    EXPECT_EQ(page::map_cell_of(1000, 1068), Cell());
}

TEST(ReadJsonNumber, keeps_the_text_and_a_clamped_whole_value)
{
    struct Case
    {
        std::string value;
        std::string text;
        std::uint16_t number;
    };

    const std::vector<Case> cases = {
        {"2.2", "2.2", 3},
        {"100000", "100000", 65535},
        {"-4", "-4", 0},
        {"\"7\"", "0", 0},
        {"65535", "65535", 65535},
        {"0.5", "0.5", 1},
        {"-0.5", "-0.5", 0},
        {"null", "0", 0},
        {"7", "7", 7},
        {"1e300", "1e+300", 65535},
        {"18446744073709551615", "18446744073709551615", 65535},
    };
    for (const auto& c : cases)
    {
        const json value = parse(c.value);
        EXPECT_EQ(page::read_json_number(&value), (page::JsonNumberText{.text = c.text, .value = c.number})) << c.value;
    }
    EXPECT_EQ(page::read_json_number(nullptr), (page::JsonNumberText{.text = "0", .value = 0}));
}

TEST(ReadThirdText, takes_a_non_empty_third_string)
{
    EXPECT_EQ(page::read_third_text(parse(R"([1, 2, "c", 4])")), "c");
    EXPECT_EQ(page::read_third_text(parse(R"([1, 2, ""])")), std::nullopt);
    EXPECT_EQ(page::read_third_text(parse(R"([1, 2, 3])")), std::nullopt);
    EXPECT_EQ(page::read_third_text(parse(R"([1, 2])")), std::nullopt);
    EXPECT_EQ(page::read_third_text(parse(R"({"2": "c"})")), std::nullopt);
}

TEST(ReadTimeOfDay, reads_the_two_names_and_their_object_form)
{
    struct Case
    {
        std::string value;
        std::optional<page::TimeOfDay> time;
    };

    const std::vector<Case> cases = {
        {R"("day")", page::TimeOfDay::Day},
        {R"("night")", page::TimeOfDay::Night},
        {R"({"day": null})", page::TimeOfDay::Day},
        {R"({"night": null})", page::TimeOfDay::Night},
        {R"("Day")", std::nullopt},
        {R"({"day": 1})", std::nullopt},
        {R"({"day": null, "night": null})", std::nullopt},
        {R"(["day"])", std::nullopt},
        {R"(1)", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const json value = parse(c.value);
        EXPECT_EQ(page::read_time_of_day(&value), c.time) << c.value;
    }
    EXPECT_EQ(page::read_time_of_day(nullptr), std::nullopt);
    EXPECT_EQ(page::time_of_day_name(page::TimeOfDay::Night), "night");
}

TEST(CellLists, match_whole_ids_only)
{
    for (const std::string id :
         {"4-83", "27-286", "12-268", "18-502", "34-188", "14-202", "33-122", "8-537", "9-303", "3-312"})
    {
        EXPECT_TRUE(page::cell_in_list_a(id)) << id;
        EXPECT_FALSE(page::cell_in_list_b(id)) << id;
    }
    for (const std::string id : {"12-428", "12-494", "12-521", "8-259", "8-294"})
    {
        EXPECT_TRUE(page::cell_in_list_b(id)) << id;
        EXPECT_FALSE(page::cell_in_list_a(id)) << id;
    }
    for (const std::string id : {"4-830", "4-8", " 4-83", "", "8-197", "12-168"})
    {
        EXPECT_FALSE(page::cell_in_list_a(id)) << id;
        EXPECT_FALSE(page::cell_in_list_b(id)) << id;
    }
}

} // namespace

} // namespace map_json_test
