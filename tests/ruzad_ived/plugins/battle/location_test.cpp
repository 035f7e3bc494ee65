/*
 * Runs battle_location_label over one table of places and compares the whole label. A row gives a
 * place of one of three kinds, sometimes with a text of its own, and the cell text is passed
 * beside it, since a MapCell carries none. The rows fix which parts are joined, in what order, and
 * when there is no label at all.
 */
#include "ruzad_ived/plugins/battle/location.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace location_test
{

namespace
{

using namespace ruzad_ived::plugins::battle::location;

TEST(BattleLocationLabel, each_kind_of_place_is_named_through_its_own_catalogue)
{
    struct Case
    {
        std::string name;
        BattleLocation location;
        std::optional<std::string> cell;
        // An empty optional means there is nothing to show, which is kept apart from an empty
        // text.
        std::optional<std::string> label;
    };

    // Towns are found by key, so "forpost" gives "Форпост" while the shown name itself finds
    // nothing. An own text takes the place of a town's building ("у входа" drops "Таверна") but is
    // appended to a cell or a mine level. When the place gives no name, the own text stands alone.
    const Case cases[] = {
        {"a cell", {.place = MapCell{}}, "4-196", "клетка 4-196"},
        {"a cell with a building", {.place = MapCell{}, .text = "Лавка"}, "4-196", "клетка 4-196, Лавка"},
        {"no cell text", {.place = MapCell{}}, std::nullopt, std::nullopt},
        {"no cell text, a building", {.place = MapCell{}, .text = "Лавка"}, std::nullopt, "Лавка"},
        {"a town's building", {.place = TownPlace{.town = "forpost", .building = "Таверна"}}, {}, "Форпост, Таверна"},
        {"a building of no such name", {.place = TownPlace{.town = "forpost", .building = "Дворец"}}, {}, "Форпост"},
        {"a town without a building", {.place = TownPlace{.town = "forpost"}}, {}, "Форпост"},
        {"a town and an own text",
         {.place = TownPlace{.town = "forpost", .building = "Таверна"}, .text = "у входа"},
         {},
         "Форпост, у входа"},
        {"a town by its shown name", {.place = TownPlace{.town = "Форпост", .building = "Таверна"}}, {}, std::nullopt},
        {"a town not catalogued", {.place = TownPlace{.town = "Город", .building = "Банк"}}, {}, std::nullopt},
        {"a mine level", {.place = MinePlace{.mine_id = 1, .level = 2}}, {}, "Рудник Подгорный, ур. 2"},
        {"another mine", {.place = MinePlace{.mine_id = 3, .level = 1}}, {}, "Рудник Пыльный, ур. 1"},
        {"a mine and its building",
         {.place = MinePlace{.mine_id = 1, .level = 2}, .text = "Шахта"},
         {},
         "Рудник Подгорный, ур. 2, Шахта"},
        {"no such level", {.place = MinePlace{.mine_id = 1, .level = 9}}, {}, std::nullopt},
        {"no such level, a building", {.place = MinePlace{.mine_id = 9, .level = 1}, .text = "Шахта"}, {}, "Шахта"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(battle_location_label(c.location, c.cell), c.label) << c.name;
    }
}

} // namespace

} // namespace location_test
