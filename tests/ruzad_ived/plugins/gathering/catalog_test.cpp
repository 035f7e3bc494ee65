/*
 * Guards the plant table: its size, the order of its rows, the range of each profession's values,
 * and the exact JSON of chosen rows. The range test walks the whole table, while the JSON tests
 * reach rows by index or through find_gathering_plant.
 */
#include "ruzad_ived/plugins/gathering/catalog.hpp"

#include <set>

#include <gtest/gtest.h>

namespace gathering_catalog_test
{

namespace
{

using namespace ruzad_ived::plugins::gathering;
using P = state::GatheringProfession;

TEST(GatheringCatalog, has_137_rows_the_first_written_exactly)
{
    const auto rows = gathering_catalog();
    ASSERT_EQ(rows.size(), 137u);
    // Comparing the dumped text fixes the order of the keys as well as their values.
    EXPECT_EQ(
        gathering_plant_json(rows[0]).dump(),
        R"({"id":275,"name":"Медный кактус","respawn_min":30,"required_skill":0,"group":"1","price":8,)"
        R"("count_per_cycle":"30","profession":"lumberjack"})");
}

TEST(GatheringCatalog, rows_keep_their_order_ranges_and_unique_ids)
{
    const auto rows = gathering_catalog();
    std::set<std::uint32_t> ids;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const GatheringPlantDef& row = rows[i];
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        // The first 51 rows are lumberjack, the other 86 herbalist. Adding a tree moves this
        // border, and with it the fixed indices 50 and 136 below.
        EXPECT_EQ(row.profession, i < 51 ? P::Lumberjack : P::Herbalist) << row.id;
        // Skill rises within a profession only. The first herbalist row is not compared with the
        // last lumberjack row, whose skill is 1000.
        if (i > 0 && rows[i - 1].profession == row.profession)
        {
            EXPECT_LE(rows[i - 1].required_skill, row.required_skill) << row.id;
        }
        if (row.profession == P::Lumberjack)
        {
            EXPECT_TRUE(std::set<std::uint32_t>({30, 40, 60, 120, 180}).contains(row.respawn_min)) << row.id;
            EXPECT_GE(row.price, 7u);
            EXPECT_LE(row.price, 550u);
            EXPECT_LE(row.required_skill, 1000u);
        }
        else
        {
            EXPECT_TRUE(row.respawn_min == 60 || row.respawn_min == 120) << row.id;
            EXPECT_TRUE(row.price == 9 || row.price == 14 || row.price == 18) << row.id;
            EXPECT_LE(row.required_skill, 800u);
        }
    }
    // These are the last rows of the two blocks, and their skills equal the upper limits checked
    // above.
    EXPECT_EQ(rows[50].id, 311u);
    EXPECT_EQ(rows[50].required_skill, 1000u);
    EXPECT_EQ(rows[136].id, 70u);
    EXPECT_EQ(rows[136].required_skill, 800u);
}

TEST(GatheringCatalog, the_known_rows_are_not_stand_ins)
{
    struct Case
    {
        std::uint32_t id;
        const char* json;
    };

    // The first row needs the j delimiter because its text holds a closing bracket followed by a
    // quote, which would end a plain raw string early.
    const Case cases[] = {
        {270,
         R"j({"id":270,"name":"Клён","respawn_min":60,"required_skill":120,"group":"5, 9","price":40,"count_per_cycle":"60 (25+35)","profession":"lumberjack"})j"},
        {279,
         R"({"id":279,"name":"Сандал огненный","respawn_min":180,"required_skill":150,"group":"1","price":400,"count_per_cycle":"5","profession":"lumberjack"})"},
        {116,
         R"({"id":116,"name":"Цветки кипариса","respawn_min":120,"required_skill":600,"group":"4, 9","price":18,"count_per_cycle":"10","profession":"herbalist"})"},
        {444,
         R"({"id":444,"name":"Водоросли приозерные","respawn_min":60,"required_skill":5,"group":"2","price":9,"count_per_cycle":"50","profession":"herbalist"})"},
    };
    for (const auto& c : cases)
    {
        const GatheringPlantDef* row = find_gathering_plant(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_FALSE(row->stand_in) << c.id;
        EXPECT_EQ(gathering_plant_json(*row).dump(), c.json);
    }
    // An id that is not in the table gives a null pointer, which is why the loop above asserts on
    // the row before reading it.
    EXPECT_TRUE(find_gathering_plant(261)->stand_in);
    EXPECT_EQ(find_gathering_plant(1), nullptr);
}

} // namespace

} // namespace gathering_catalog_test
