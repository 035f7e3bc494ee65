/*
 * Pins the consumables table by content and by position. Ids and names must be unique, index
 * ranges must keep their wire kind, category and view, and chosen rows must stay at their index.
 * Inserting or moving a row therefore breaks these tests unless the indexes here move with it.
 */
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace consumables_test
{

namespace
{

namespace c = ruzad_ived::plugins::inventory::page::consumables;
using Kind = c::ConsumableWire::Kind;
using View = ruzad_ived::page::InventoryCategory;

TEST(ConsumablesCatalog, holds_119_unique_ascii_ids_and_names)
{
    ASSERT_EQ(c::CONSUMABLES.size(), 119u);
    // Sets swallow duplicates, so their final size equals the row count only if no id or name
    // repeats.
    std::set<std::string_view> ids;
    std::set<std::string_view> names;
    for (const auto& row : c::CONSUMABLES)
    {
        ids.insert(row.id);
        names.insert(row.name);
        for (char ch : row.id)
        {
            // Explicit ranges keep the check free of the locale; bytes of a UTF-8 Cyrillic letter
            // fall outside all of them.
            EXPECT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_') << row.id;
        }
    }
    EXPECT_EQ(ids.size(), 119u);
    EXPECT_EQ(names.size(), 119u);
}

TEST(ConsumablesCatalog, gives_each_row_range_its_wire_category_and_view)
{
    struct Range
    {
        std::size_t first;
        std::size_t last;
        Kind wire;
        c::ConsumableCategory category;
        View view;
    };

    // Both bounds are inclusive, and the ranges follow one another without a gap from 0 to 118.
    // Row 28 is Food between Elixir rows, so category cannot be derived from a simple cut. Scrolls
    // share one view but use several wire kinds.
    const Range ranges[] = {
        {0, 18, Kind::SelfGet, c::ConsumableCategory::Food, {View::Kind::Im, 6}},
        {19, 26, Kind::SelfGet, c::ConsumableCategory::Alcohol, {View::Kind::Im, 6}},
        {27, 27, Kind::SelfGet, c::ConsumableCategory::Elixir, {View::Kind::Im, 6}},
        {28, 28, Kind::SelfGet, c::ConsumableCategory::Food, {View::Kind::Im, 6}},
        {29, 43, Kind::SelfGet, c::ConsumableCategory::Elixir, {View::Kind::Im, 6}},
        {44, 51, Kind::SelfGet, c::ConsumableCategory::Scroll, {View::Kind::Wca, 28}},
        {52, 52, Kind::W28Form, c::ConsumableCategory::Scroll, {View::Kind::Wca, 28}},
        {53, 57, Kind::SelfGet, c::ConsumableCategory::Scroll, {View::Kind::Wca, 28}},
        {58, 61, Kind::AbilSvitok, c::ConsumableCategory::Scroll, {View::Kind::Wca, 28}},
        {62, 118, Kind::Magicreform, c::ConsumableCategory::Potion, {View::Kind::Wca, 27}},
    };
    for (const auto& range : ranges)
    {
        for (auto i = range.first; i <= range.last; ++i)
        {
            const auto& row = c::CONSUMABLES[i];
            EXPECT_EQ(row.wire.kind, range.wire) << i << " " << row.id;
            EXPECT_EQ(row.category, range.category) << i << " " << row.id;
            EXPECT_EQ(row.view, range.view) << i << " " << row.id;
        }
    }
    // The loop compares only the wire kind; this line also pins the number carried by row 52.
    EXPECT_EQ(c::CONSUMABLES[52].wire, (c::ConsumableWire{Kind::W28Form, 167}));
}

TEST(ConsumablesCatalog, keeps_known_rows_in_place)
{
    struct Case
    {
        std::size_t index;
        const char* id;
        const char* name;
    };

    const Case cases[] = {
        {0, "rybny_sup_pyure", "Рыбный суп-пюре"},
        {4, "sushi", "Суши"},
        {27, "eliksir_blazhenstva", "Эликсир Блаженства"},
        {28, "rybnaya_pohlebka", "Рыбная похлёбка"},
        {49, "teleport_turotor", "Телепорт (Остров Туротор)"},
        {52, "priziv_impa_vreditelya", "Призыв импа-вредителя"},
        {62, "zelye_blazhenstva", "Зелье Блаженства"},
        {72, "zelye_zhizni", "Зелье Жизни"},
        {117, "prev_zelye_chelovek_gora", "Превосходное Зелье Человек-Гора"},
        {118, "prev_zelye_skorosti", "Превосходное Зелье Скорости"},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(c::CONSUMABLES[row.index].id, row.id);
        EXPECT_EQ(c::CONSUMABLES[row.index].name, row.name);
        // Comparing addresses proves that the lookup returns the table's own row and not a copy.
        EXPECT_EQ(c::find_consumable(row.id), &c::CONSUMABLES[row.index]);
    }
}

// Lookup neither folds case nor trims, and a display name is not accepted as an id. A miss,
// including the empty id, gives a null pointer.
TEST(ConsumablesCatalog, finds_ids_exactly)
{
    EXPECT_EQ(c::find_consumable("Sushi"), nullptr);
    EXPECT_EQ(c::find_consumable("Суши"), nullptr);
    EXPECT_EQ(c::find_consumable("sushi "), nullptr);
    EXPECT_EQ(c::find_consumable(""), nullptr);
}

TEST(ConsumablesCatalog, labels_the_categories)
{
    EXPECT_EQ(c::category_label(c::ConsumableCategory::Food), "Еда");
    EXPECT_EQ(c::category_label(c::ConsumableCategory::Alcohol), "Алкоголь");
    EXPECT_EQ(c::category_label(c::ConsumableCategory::Elixir), "Эликсиры");
    EXPECT_EQ(c::category_label(c::ConsumableCategory::Scroll), "Свитки");
    EXPECT_EQ(c::category_label(c::ConsumableCategory::Potion), "Зелья");
}

} // namespace

} // namespace consumables_test
