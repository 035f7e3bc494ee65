#include "ruzad_ived/page/city.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printers.hpp"
#include "ruzad_ived/page/city_location.hpp"
#include "ruzad_ived/page/text.hpp"
#include "support/fixtures.hpp"

namespace city_test
{

namespace
{

namespace city = ruzad_ived::page::city;
using city::BuildingTarget;
using city::CityBuilding;
using city::CityLinks;
using city::RepairNeed;
using Map = std::unordered_map<std::string, std::string>;

std::vector<CityBuilding> all_buildings(std::string_view text)
{
    city::CityLines lines(text);
    std::vector<CityBuilding> buildings;
    while (auto building = city::next_city_building(lines))
    {
        buildings.push_back(std::move(*building));
    }
    return buildings;
}

TEST(ParseCityLinks, reads_a_stored_town_page)
{
    const auto page = ruzad_ived::page::text::decode_cp1251(test_support::load_fixture("page/town.html"));
    const CityLinks links = city::parse_city_links(page);
    EXPECT_EQ(links.build_links, (Map{{"12", "aa"}}));
    EXPECT_EQ(links.go_links, (Map{{"gate", "g1"}}));
}

TEST(ParseCityLinks, counts_links_with_go_and_vcode)
{
    struct Case
    {
        std::string page;
        Map go_links;
        Map build_links;
    };

    const std::vector<Case> cases = {
        {"", {}, {}},
        {"<a href=\"main.php?go=build&pl=3&vcode=x\">", {}, {{"3", "x"}}},
        {"main.php?go=build&vcode=x", {}, {}},
        {"main.php?pl=3&vcode=x", {}, {}},
        {"main.php?go=gate", {}, {}},
        {"main.php?go=a&go=b&vcode=v", {{"b", "v"}}, {}},
        {"main.php?go=&vcode=v", {{"", "v"}}, {}},
        {"main.php?go=a&vcode=", {{"a", ""}}, {}},
        {"main.php?go=a&amp;vcode=v", {}, {}},
        {"main.php?go=a&vcode=v1 main.php?go=a&vcode=v2", {{"a", "v1"}}, {}},
        {"<a href='main.php?go=a&vcode=v'x'>", {{"a", "v"}}, {}},
        {"main.php?go=a&vcode=v<b>", {{"a", "v"}}, {}},
        {"main.php?go=a&vcode=v>", {{"a", "v"}}, {}},
        {"main.php?go=a&&vcode=v&flag&=z", {{"a", "v"}}, {}},
        {"main.php?go=a%20b&vcode=v+w", {{"a%20b", "v+w"}}, {}},
        {"main.php?GO=a&vcode=v", {}, {}},
        {"main.php?", {}, {}},
        {"main.php", {}, {}},
    };
    for (const auto& c : cases)
    {
        const auto links = city::parse_city_links(c.page);
        EXPECT_EQ(links.go_links, c.go_links) << c.page;
        EXPECT_EQ(links.build_links, c.build_links) << c.page;
    }
}

TEST(BuildingEntryUrl, follows_the_link_of_the_target)
{
    const CityLinks links{.go_links = {{"gate", "g1"}}, .build_links = {{"12", "aa"}}};
    EXPECT_EQ(
        city::building_entry_url({BuildingTarget::Build{"12"}}, links),
        "main.php?get_id=56&act=10&go=build&pl=12&vcode=aa");
    EXPECT_EQ(
        city::building_entry_url({BuildingTarget::Code{"gate"}}, links),
        "main.php?get_id=56&act=10&go=gate&vcode=g1");
    EXPECT_EQ(city::building_entry_url({BuildingTarget::Build{"13"}}, links), std::nullopt);
    EXPECT_EQ(city::building_entry_url({BuildingTarget::Code{"12"}}, links), std::nullopt);
    EXPECT_EQ(city::building_entry_url({BuildingTarget::Build{"gate"}}, links), std::nullopt);
    EXPECT_EQ(city::building_entry_url({BuildingTarget::Code{"gate"}}, CityLinks{}), std::nullopt);
}

TEST(PrefixedDigits, needs_the_prefix_and_at_least_one_digit)
{
    EXPECT_EQ(city::prefixed_digits("loc12a", "loc"), "loc12");
    EXPECT_EQ(city::prefixed_digits("rn_7/x", "rn_"), "rn_7");
    EXPECT_EQ(city::prefixed_digits("loca", "loc"), std::nullopt);
    EXPECT_EQ(city::prefixed_digits("lo", "loc"), std::nullopt);
    EXPECT_EQ(city::prefixed_digits("Loc1", "loc"), std::nullopt);
    EXPECT_EQ(city::prefixed_digits("1x", ""), "1");
    EXPECT_EQ(city::prefixed_digits("x1", ""), std::nullopt);
    EXPECT_EQ(city::leading_digits("123abc"), "123");
    EXPECT_EQ(city::leading_digits("12\u0663"), "12");
    EXPECT_EQ(city::leading_digits("a1"), "");
    EXPECT_EQ(city::leading_digits(""), "");
}

TEST(FindCityLocation, takes_the_first_path_whose_file_names_a_quarter)
{
    using Place = std::optional<std::pair<std::string, std::string>>;

    struct Case
    {
        std::string page;
        Place expected;
    };

    const std::vector<Case> cases = {
        {"<img src=\"/img/cities/abc/abc_12.jpg\">", Place{{"abc", "abc_12"}}},
        {"<img src=\"cities/abc/loc3x.gif\">", Place{{"abc", "loc3"}}},
        {"cities//loc1.gif", std::nullopt},
        {"cities/abc/loc.gif", std::nullopt},
        {"cities/abc/abd_1.gif", std::nullopt},
        {"cities/abc", std::nullopt},
        {"no path at all", std::nullopt},
        {"cities//loc1.gif cities/abc/bg.gif cities/rn/loc7.gif cities/zz/loc9.gif", Place{{"rn", "loc7"}}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ruzad_ived::page::city_location::find_city_location(c.page), c.expected) << c.page;
    }
}

TEST(NextCityBuilding, reads_codes_names_and_repairs)
{
    const std::string list = "forge,Кузница,12|100|40@7|3.5|0\r\n"
                             "hall, Ратуша, старая,отдел\n"
                             "wall,Стена, большая,5|10|3@x|1|2\n"
                             "mill,Мельница\n"
                             "\n"
                             "   \n"
                             "bad-code,Имя\n"
                             "кузня,Имя\n"
                             "nocomma\n"
                             ",Без кода\n"
                             "blank,   \n"
                             "blank2,  ,1|2|3\n"
                             "mix,Склад,1|2|3|4@-1|2|3@5|текст|1@6|-2|1@@8|+2|0@+9|1e2|-0@10|inf|1@4294967296|1|1\n"
                             "broken,Сломано,1|2@x|y|z@|\n"
                             " last_1 ,Последний";
    const std::vector<CityBuilding> expected = {
        {.code = "forge", .name = "Кузница", .repair = {{12, 100, 40}, {7, 3.5, 0}}},
        {.code = "hall", .name = "Ратуша, старая,отдел", .repair = {}},
        {.code = "wall", .name = "Стена, большая", .repair = {{5, 10, 3}}},
        {.code = "mill", .name = "Мельница", .repair = {}},
        {.code = "mix", .name = "Склад", .repair = {{8, 2, 0}, {9, 100, 0}}},
        {.code = "last_1", .name = "Последний", .repair = {}},
    };
    EXPECT_EQ(all_buildings(list), expected);
    EXPECT_TRUE(all_buildings("").empty());
}

TEST(NextCityBuilding, hands_out_one_building_per_call)
{
    const std::string list = "a,A\nskip\nb,B\n";
    city::CityLines lines(list);
    EXPECT_EQ(city::next_city_building(lines), (CityBuilding{.code = "a", .name = "A", .repair = {}}));
    EXPECT_EQ(city::next_city_building(lines), (CityBuilding{.code = "b", .name = "B", .repair = {}}));
    EXPECT_EQ(city::next_city_building(lines), std::nullopt);
    EXPECT_EQ(city::next_city_building(lines), std::nullopt);
}

} // namespace

} // namespace city_test
