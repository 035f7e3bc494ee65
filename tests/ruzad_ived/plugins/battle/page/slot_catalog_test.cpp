#include "ruzad_ived/plugins/battle/page/slot_catalog.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace slot_catalog_test
{

namespace
{

using ruzad_ived::plugins::battle::page::slot_catalog::slot_catalog;
using ruzad_ived::plugins::battle::page::slot_catalog::SLOT_CATALOG_SIZE;
using ruzad_ived::plugins::battle::page::slot_catalog::SlotCatalogEntry;

TEST(SlotCatalog, holds_333_named_rows_and_189_empty_ones)
{
    std::size_t named = 0;
    std::size_t empty = 0;
    std::size_t per_class[8] = {};
    for (std::uint32_t id = 0; id < SLOT_CATALOG_SIZE; ++id)
    {
        const SlotCatalogEntry row = slot_catalog(id);
        ASSERT_LE(row.slot_class, 7) << "id " << id;
        if (row.name.empty())
        {
            ++empty;
            EXPECT_EQ(row, SlotCatalogEntry{}) << "id " << id;
        }
        else
        {
            ++named;
            ++per_class[row.slot_class];
        }
    }
    EXPECT_EQ(named, 333U);
    EXPECT_EQ(empty, 189U);
    // One special slot each in classes 5 to 7.
    EXPECT_EQ(per_class[5], 1U);
    EXPECT_EQ(per_class[6], 1U);
    EXPECT_EQ(per_class[7], 1U);
}

TEST(SlotCatalog, gives_each_id_its_row)
{
    struct Case
    {
        std::uint32_t id;
        SlotCatalogEntry row;
    };

    const Case cases[] = {
        {0, {"Простой", 1, 0, 0}},
        {2, {"Стрела Духа", 1, 5, 50}},
        {29, {"Магический Щит", 2, 20, 45}},
        {32, {"Восстановление HP", 4, 0, 30}},
        // The side table's mp costs; od cost and class from the rows.
        {401, {"Самолечение", 3, 50, 150}},
        {402, {"Ускорение", 3, 30, 50}},
        {403, {"Оглушающий удар", 3, 60, 100}},
        {404, {"Уловка", 3, 50, 140}},
        {405, {"Тяжелый удар", 3, 50, 100}},
        // Same name as 403, its own row's costs.
        {480, {"Оглушающий удар", 3, 0, 50}},
        {521, {"Превосходное Зелье Маны", 4, 0, 30}},
        {34, {}},
        {522, {}},
        {std::numeric_limits<std::uint32_t>::max(), {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(slot_catalog(c.id), c.row) << "id " << c.id;
    }
}

TEST(SlotCatalog, has_the_special_slots_at_their_ids)
{
    EXPECT_EQ(slot_catalog(163).slot_class, 7);
    EXPECT_EQ(slot_catalog(278).slot_class, 5);
    EXPECT_EQ(slot_catalog(321).slot_class, 6);
}

} // namespace

} // namespace slot_catalog_test
