/*
 * Checks the shipped town catalog and the functions that work on it: reading a town from JSON,
 * flattening its buildings into rows, planning moves between quarters and finding the quarter of a
 * building. Tests on shipped data pin exact counts, names and codes, so a change to that data has
 * to be matched here. Tests of rules and edge cases read small towns from inline JSON instead. A
 * building's enter value, a variant plus its text, links the rows, the lookup and the JSON form.
 */
#include "ruzad_ived/plugins/movement/town.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace town_test
{

namespace
{

namespace town = ruzad_ived::plugins::movement::town;
using Enter = town::BuildingEnter;

// An id that is not in the catalog makes at throw, which fails the calling test instead of
// returning an empty town.
const town::Town& shipped(const std::string& id)
{
    return town::towns_catalog().at(id);
}

TEST(TownsCatalog, holds_the_two_shipped_towns)
{
    const auto& catalog = town::towns_catalog();
    ASSERT_EQ(catalog.size(), 2U);
    EXPECT_EQ(shipped("forpost").display_name, "Форпост");
    EXPECT_EQ(shipped("city2").display_name, "Октал");
    EXPECT_EQ(shipped("city2").entrances.size(), 3U);
    // Ids are compared exactly: neither a capital letter nor a leading space is forgiven.
    EXPECT_FALSE(catalog.contains("Forpost"));
    EXPECT_FALSE(catalog.contains(" forpost"));
    const auto& stables = shipped("city2").quarters.at("city2_7");
    EXPECT_TRUE(stables.buildings.empty());
    EXPECT_EQ(stables.moves.size(), 3U);
    ASSERT_TRUE(stables.exit);
    EXPECT_EQ(stables.exit->go, "up");
    // Comparing addresses, not contents, shows that both calls return the same object.
    EXPECT_EQ(&town::towns_catalog(), &catalog) << "built once";
}

TEST(TownsCatalog, the_flat_list_is_sorted_by_town_then_name_as_bytes)
{
    const auto rows = town::list_town_buildings();
    ASSERT_EQ(rows.size(), 48U);
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        // Rows 0 to 25 belong to one town and the remaining 22 to the other. The order follows the
        // displayed town name, not the id: О comes before Ф.
        EXPECT_EQ(rows[i].town_name, i < 26 ? "Октал" : "Форпост") << i;
    }
    EXPECT_EQ(rows[0].name, "Антикварная Мастерская");
    EXPECT_EQ(rows[1].name, "Арена");
    EXPECT_EQ(rows[1].enter, (Enter{Enter::Kind::Code, "arena"}));
    EXPECT_EQ(rows[2].name, "Больница");
    const auto position = [&](const std::string& name) {
        return std::ranges::find(rows, name, &town::TownBuildingRow::name) - rows.begin();
    };
    // In UTF-8 the capital Cyrillic letters used here have smaller bytes than the small ones, so Н
    // (D0 9D) sorts before а (D0 B0). A sort that ignored case would reverse this pair.
    EXPECT_LT(position("Гильдия Наёмников"), position("Гильдия алхимиков"));
    EXPECT_LT(position("Гильдия Ремесленников"), position("Гильдия алхимиков"));
    std::size_t arenas = 0;
    for (const auto& row : rows)
    {
        if (row.kind == "arena")
        {
            ++arenas;
            EXPECT_EQ(row.enter, (Enter{Enter::Kind::Code, "arena"})) << row.town;
        }
    }
    EXPECT_EQ(arenas, 2U);
    EXPECT_EQ(town::list_town_buildings(), rows) << "the same order every time";
    EXPECT_EQ(
        town::town_building_row_json(rows.back()).dump(),
        R"({"town":"forpost","town_name":"Форпост","name":"Школа Магии","kind":"unknown","quarter":"loc2","enter":{"Build":"msch"}})");
}

TEST(TownsCatalog, plans_the_fewest_quarter_moves)
{
    using Moves = std::optional<std::vector<std::string>>;
    const auto& forpost = shipped("forpost");
    // For this town a plan lists move codes such as forpost1, not quarter ids such as loc1.
    EXPECT_EQ(town::plan_quarter_moves(forpost, "loc5", "loc1"), (Moves{{"forpost1", "forpost4"}}));
    EXPECT_EQ(town::plan_quarter_moves(forpost, "loc2", "loc4"), (Moves{{"forpost1", "main", "forpost3"}}));
    // Starting at the goal gives a plan with no moves. That differs from no plan at all, which is
    // the answer when either quarter is unknown.
    EXPECT_EQ(town::plan_quarter_moves(forpost, "loc5", "loc5"), (Moves{std::vector<std::string>{}}));
    EXPECT_EQ(town::plan_quarter_moves(forpost, "loc5", "loc9"), std::nullopt);
    EXPECT_EQ(town::plan_quarter_moves(forpost, "loc9", "loc5"), std::nullopt);
    EXPECT_EQ(
        town::plan_quarter_moves(shipped("city2"), "city2_1", "city2_9"),
        (Moves{{"city2_3", "city2_6", "city2_9"}}));
}

TEST(TownsCatalog, finds_the_quarter_of_a_building_by_variant_and_text)
{
    const auto& quarters = shipped("city2").quarters;
    EXPECT_EQ(town::quarter_of_building(quarters, Enter{Enter::Kind::Build, "tarena1"}), "city2_8");
    EXPECT_EQ(town::quarter_of_building(quarters, Enter{Enter::Kind::Code, "arena"}), "city2_1");
    // The text tarena1 does exist in this town, but as a Build code; the variant has to agree as
    // well as the text.
    EXPECT_EQ(town::quarter_of_building(quarters, Enter{Enter::Kind::Code, "tarena1"}), std::nullopt);
}

TEST(ReadTown, reads_defaults_and_refuses_unknown_or_repeated_keys)
{
    // The key q1 stands twice on purpose. The later quarter replaces the earlier one whole, so its
    // buildings are gone and only the move to nowhere is left.
    const std::string minimal = R"({"town":"t","display_name":"T","entry_go":"dep","quarters":{
        "q1":{"display_name":"Q","buildings":[{"name":"Only a name"},{"pl":"a","go":"b","name":"Both"}]},
        "q2":{"display_name":"R","exit":null},
        "q1":{"display_name":"Later","moves":[{"go":"g","to":"nowhere"}]}}})";
    auto town = town::read_town(minimal);
    ASSERT_TRUE(town) << town.error();
    EXPECT_TRUE(town->exits.empty());
    EXPECT_TRUE(town->entrances.empty());
    ASSERT_EQ(town->quarters.size(), 2U);
    EXPECT_EQ(town->quarters.at("q1").display_name, "Later") << "a repeated quarter key keeps the later quarter";
    // An exit written as null reads the same as an exit left out.
    EXPECT_FALSE(town->quarters.at("q2").exit);
    // A move to no quarter is a dead end, not a failure.
    EXPECT_EQ(town::plan_quarter_moves(*town, "q1", "q2"), std::nullopt);

    auto names = town::read_town(R"({"town":"t","display_name":"T","entry_go":"dep","quarters":{
        "q":{"display_name":"Q","buildings":[{"name":"Only a name"},{"pl":"a","go":"b","name":"Both"}]}}})");
    ASSERT_TRUE(names) << names.error();
    // The first building has just a name: its codes stay unset, while kind and notes become empty
    // text.
    const auto& building = names->quarters.at("q").buildings[0];
    EXPECT_FALSE(building.pl);
    EXPECT_FALSE(building.go);
    EXPECT_EQ(building.kind, "");
    EXPECT_EQ(building.notes, "");
    town::TownsCatalog catalog{{"t", *names}};
    EXPECT_TRUE(town::town_buildings(catalog).empty()) << "neither or both codes give no row";
    // The code a is present, but on a building that also has a go code, so the lookup passes over
    // it just as the row list does.
    EXPECT_EQ(town::quarter_of_building(names->quarters, Enter{Enter::Kind::Build, "a"}), std::nullopt);

    struct Case
    {
        const char* what;
        const char* text;
        const char* error_part;
    };

    // 129 levels are two more than the 127 that the expected error names.
    const std::string deep = std::string(129, '[') + std::string(129, ']');
    // The two braces around the spaces bring the text to two bytes over the limit.
    const std::string too_long = "{" + std::string(town::MAX_TOWN_TEXT_BYTES, ' ') + "}";
    // A field repeated inside one record is refused, unlike the repeated quarter key above, where
    // the later one wins. The rows hold plain pointers, so the deep and too_long strings have to
    // outlive this array.
    const Case refused[] = {
        {"an extra key in a Town",
         R"({"town":"t","display_name":"T","entry_go":"dep","quarters":{},"extra":1})",
         "unknown field `extra`"},
        {"a Town without quarters", R"({"town":"t","display_name":"T","entry_go":"dep"})", "missing field `quarters`"},
        {"a Move without to",
         R"({"town":"t","display_name":"T","entry_go":"dep","quarters":{"q":{"display_name":"Q","moves":[{"go":"g"}]}}})",
         "missing field `to`"},
        {"an Exit without go",
         R"({"town":"t","display_name":"T","entry_go":"dep","quarters":{"q":{"display_name":"Q","exit":{"name":"x"}}}})",
         "missing field `go`"},
        {"a key twice in one record",
         R"({"town":"t","town":"u","display_name":"T","entry_go":"dep","quarters":{}})",
         "duplicate field `town`"},
        {"a key twice in a building",
         R"({"town":"t","display_name":"T","entry_go":"dep","quarters":{"q":{"display_name":"Q","buildings":[{"name":"a","name":"b"}]}}})",
         "duplicate field `name`"},
        {"trailing text", R"({"town":"t","display_name":"T","entry_go":"dep","quarters":{}} x)", "parse"},
        {"a deep nest", deep.c_str(), "JSON nested deeper than 127 levels"},
        {"a text over the limit", too_long.c_str(), "exceeds the limit of 1048576 bytes"},
    };
    for (const auto& c : refused)
    {
        auto read = town::read_town(c.text);
        // The check must stop the test here, because error may only be read when there is no
        // value.
        ASSERT_FALSE(read) << c.what;
        // Just a part of the message is compared, which leaves the parser free to add a position
        // or other detail.
        EXPECT_NE(read.error().find(c.error_part), std::string::npos) << c.what << ": " << read.error();
    }
}

TEST(TownsCatalog, the_walk_of_a_town_skips_unlisted_buildings_and_stays_finished)
{
    auto town = town::read_town(R"({"town":"t","display_name":"T","entry_go":"dep","quarters":{
        "a":{"display_name":"A","buildings":[{"name":"None"},{"pl":"p1","name":"One"},{"pl":"x","go":"y","name":"Both"},
            {"go":"g2","name":"Two"}]},
        "b":{"display_name":"B"},
        "c":{"display_name":"C","buildings":[{"pl":"p3","name":"Three","kind":"shop"}]}}})");
    ASSERT_TRUE(town) << town.error();

    // The caller owns the cursor, an index into the quarter's building list. From 0 the walk skips
    // None at index 0, returns One from index 1 and leaves 2; the next call skips Both at index 2,
    // returns Two from index 3 and leaves 4, the end of the list.
    std::size_t cursor = 0;
    auto first = town::flatten_quarter_buildings(*town, "a", cursor);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "One");
    EXPECT_EQ(cursor, 2U) << "the cursor passes the skipped building and the returned one";
    auto second = town::flatten_quarter_buildings(*town, "a", cursor);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->enter, (Enter{Enter::Kind::Code, "g2"}));
    EXPECT_EQ(cursor, 4U);
    EXPECT_FALSE(town::flatten_quarter_buildings(*town, "a", cursor));
    std::size_t elsewhere = 0;
    // A quarter id that does not exist acts like a quarter with no buildings.
    EXPECT_FALSE(town::flatten_quarter_buildings(*town, "no such quarter", elsewhere));

    town::TownBuildingWalk walk(*town);
    std::vector<std::string> names;
    while (auto row = town::next_town_building(walk))
    {
        names.push_back(row->quarter + ":" + row->name);
    }
    // Quarter b has no buildings, and the walk must step over it to c instead of ending there.
    EXPECT_EQ(names, (std::vector<std::string>{"a:One", "a:Two", "c:Three"}));
    EXPECT_FALSE(town::next_town_building(walk)) << "a finished walk stays finished";
}

TEST(BuildingEnter, reads_and_writes_its_one_key_form)
{
    EXPECT_EQ(town::building_enter_json(Enter{Enter::Kind::Build, "bar0"}).dump(), R"({"Build":"bar0"})");
    EXPECT_EQ(
        town::building_enter_from_json(nlohmann::json::parse(R"({"Code":"arena"})")),
        (Enter{Enter::Kind::Code, "arena"}));
    EXPECT_EQ(town::building_enter_from_json(nlohmann::json::parse(R"({"Other":"x"})")), std::nullopt);
    // Exactly one key is allowed; with both present neither is preferred and the value is refused.
    EXPECT_EQ(town::building_enter_from_json(nlohmann::json::parse(R"({"Build":"a","Code":"b"})")), std::nullopt);
}

} // namespace

} // namespace town_test
