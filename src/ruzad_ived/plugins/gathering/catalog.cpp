/*
 * Holds the fixed table of plants that can be gathered and gives access to it as a whole, by id,
 * or as JSON for one row. The table is built at compile time and never changes, so the span and
 * the pointers handed out refer straight into it and nothing needs to be freed or locked.
 * Lumberjack rows come first and Herbalist rows after them, each part ordered by rising
 * required_skill. A caller usually gets a row from the span or the lookup and passes it by
 * reference to the JSON function, which reads it without keeping it.
 */
#include "ruzad_ived/plugins/gathering/catalog.hpp"

#include <algorithm>
#include <array>

namespace ruzad_ived::plugins::gathering
{

namespace
{

using P = state::GatheringProfession;

// id, name, respawn_min, required_skill, group, price, count_per_cycle,
// profession, stand_in.
constexpr GatheringPlantDef ROWS[] = {
    {275, "Медный кактус", 30, 0, "1", 8, "30", P::Lumberjack, false},
    {261, "Орешник", 30, 5, "1", 10, "30", P::Lumberjack, true},
    {262, "Ива", 30, 10, "1", 13, "30", P::Lumberjack, true},
    {280, "Дифенбахия", 30, 15, "1", 16, "30", P::Lumberjack, true},
    {276, "Песчаная колючка", 30, 20, "1", 10, "30", P::Lumberjack, false},
    {264, "Осина", 40, 25, "1", 21, "20", P::Lumberjack, true},
    {263, "Ольха", 40, 30, "1", 24, "20", P::Lumberjack, true},
    {281, "Жимолость южная", 40, 35, "1", 26, "20", P::Lumberjack, true},
    {265, "Берёза", 40, 40, "1", 29, "20", P::Lumberjack, true},
    {290, "Ель", 40, 45, "1", 32, "20", P::Lumberjack, true},
    {266, "Липа", 40, 50, "1", 35, "20", P::Lumberjack, true},
    {282, "Фиговое дерево", 40, 55, "1", 37, "20", P::Lumberjack, true},
    {291, "Сосна", 40, 60, "1", 40, "20", P::Lumberjack, true},
    {267, "Тополь", 40, 65, "1", 43, "20", P::Lumberjack, true},
    {283, "Бамбук", 40, 70, "1", 45, "20", P::Lumberjack, true},
    {277, "Финиковая пальма", 40, 75, "1", 48, "20", P::Lumberjack, true},
    {268, "Тис", 40, 80, "1", 51, "20", P::Lumberjack, true},
    {284, "Драцена", 40, 85, "1", 54, "20", P::Lumberjack, true},
    {292, "Бук", 40, 90, "1", 56, "20", P::Lumberjack, true},
    {269, "Вяз", 40, 95, "1", 59, "20", P::Lumberjack, true},
    {285, "Эвкалипт", 60, 100, "1", 62, "20", P::Lumberjack, true},
    {294, "Граб", 60, 105, "1", 64, "20", P::Lumberjack, true},
    {278, "Самшит", 60, 110, "1", 67, "20", P::Lumberjack, true},
    {270, "Клён", 60, 120, "5, 9", 40, "60 (25+35)", P::Lumberjack, false},
    {293, "Кипарис", 60, 125, "1", 75, "20", P::Lumberjack, true},
    {286, "Лавр кучерявый", 60, 130, "1", 78, "20", P::Lumberjack, true},
    {271, "Ясень", 60, 135, "1", 81, "20", P::Lumberjack, true},
    {287, "Латания", 60, 140, "1", 83, "20", P::Lumberjack, true},
    {295, "Кедр", 60, 145, "1", 86, "20", P::Lumberjack, true},
    {279, "Сандал огненный", 180, 150, "1", 400, "5", P::Lumberjack, false},
    {273, "Сассафрас совиный", 60, 190, "1", 110, "20", P::Lumberjack, true},
    {289, "Мангровое дерево", 60, 230, "1", 132, "10", P::Lumberjack, true},
    {272, "Дуб", 60, 270, "1", 154, "10", P::Lumberjack, true},
    {298, "Платан остролистый", 60, 310, "1", 176, "10", P::Lumberjack, true},
    {274, "Серебристый тополь", 60, 350, "1", 197, "10", P::Lumberjack, true},
    {288, "Хурма", 60, 390, "1", 219, "10", P::Lumberjack, true},
    {296, "Чёрный кедр", 120, 430, "1", 241, "10", P::Lumberjack, true},
    {299, "Падуб", 120, 470, "1", 262, "10", P::Lumberjack, true},
    {297, "Тайпал", 120, 510, "1", 284, "10", P::Lumberjack, true},
    {300, "Тигровое дерево", 120, 550, "1", 306, "10", P::Lumberjack, true},
    {301, "Камфорное дерево", 120, 595, "1", 330, "10", P::Lumberjack, true},
    {302, "Амирис", 120, 635, "1", 352, "10", P::Lumberjack, true},
    {303, "Секвойя", 120, 675, "1", 373, "10", P::Lumberjack, true},
    {305, "Красное дерево", 120, 715, "1", 395, "10", P::Lumberjack, true},
    {304, "Ююба", 120, 755, "1", 417, "10", P::Lumberjack, true},
    {306, "Драконовое дерево", 120, 795, "1", 438, "10", P::Lumberjack, true},
    {307, "Казуриана", 120, 835, "1", 460, "10", P::Lumberjack, true},
    {308, "Гикори", 120, 875, "1", 482, "10", P::Lumberjack, true},
    {309, "Эбеновое дерево", 120, 915, "1", 503, "10", P::Lumberjack, true},
    {310, "Каламандровое дерево", 120, 955, "1", 525, "10", P::Lumberjack, true},
    {311, "Мамонтовое дерево", 120, 1000, "10", 550, "1", P::Lumberjack, false},
    {254, "Бледный анемон", 60, 0, "3", 18, "18", P::Herbalist, false},
    {67, "Кассия", 60, 0, "1", 9, "20", P::Herbalist, true},
    {86, "Моховик", 60, 0, "1", 9, "20", P::Herbalist, true},
    {444, "Водоросли приозерные", 60, 5, "2", 9, "50", P::Herbalist, false},
    {114, "Лимон", 120, 5, "7", 18, "10", P::Herbalist, false},
    {69, "Лён", 60, 10, "1", 9, "20", P::Herbalist, true},
    {96, "Осот", 60, 20, "1", 9, "20", P::Herbalist, true},
    {102, "Пшеница", 60, 30, "1", 9, "20", P::Herbalist, true},
    {451, "Сахарный тростник", 60, 35, "1", 9, "20", P::Herbalist, true},
    {447, "Боровик", 60, 45, "1", 9, "20", P::Herbalist, true},
    {448, "Лисичка", 60, 55, "1", 9, "20", P::Herbalist, true},
    {440, "Перец форпостный", 60, 60, "1", 9, "20", P::Herbalist, true},
    {84, "Хвоя", 60, 70, "1", 9, "20", P::Herbalist, true},
    {77, "Гравилат", 60, 80, "1", 9, "20", P::Herbalist, true},
    {47, "Каланхое", 60, 90, "1", 9, "20", P::Herbalist, true},
    {443, "Картофель", 60, 95, "1", 9, "20", P::Herbalist, true},
    {83, "Кора сосны", 60, 105, "1", 14, "20", P::Herbalist, true},
    {439, "Перец октальский", 60, 115, "1", 14, "20", P::Herbalist, true},
    {437, "Петрушка кровавобережная", 60, 120, "1", 14, "20", P::Herbalist, true},
    {438, "Сельдерей баалгорский", 60, 130, "1", 14, "20", P::Herbalist, true},
    {450, "Томат", 60, 140, "1", 14, "20", P::Herbalist, true},
    {87, "Бадан", 60, 145, "1", 14, "20", P::Herbalist, true},
    {441, "Укроп болотный", 60, 155, "1", 14, "20", P::Herbalist, true},
    {442, "Чеснок", 60, 165, "1", 14, "20", P::Herbalist, true},
    {103, "Тарвин", 60, 175, "1", 14, "20", P::Herbalist, true},
    {119, "Виноград", 60, 180, "1", 14, "20", P::Herbalist, true},
    {108, "Змеиный корень", 60, 190, "1", 14, "20", P::Herbalist, true},
    {91, "Трифоль", 60, 200, "1", 14, "20", P::Herbalist, true},
    {115, "Бегония", 60, 205, "1", 14, "20", P::Herbalist, true},
    {58, "Алтей", 60, 215, "1", 14, "20", P::Herbalist, true},
    {76, "Бессмертник", 60, 225, "1", 14, "20", P::Herbalist, true},
    {98, "Катарантус", 60, 230, "1", 14, "20", P::Herbalist, true},
    {60, "Астрагал", 60, 240, "1", 14, "20", P::Herbalist, true},
    {104, "Жизненное древо", 60, 250, "1", 14, "20", P::Herbalist, true},
    {88, "Болотник", 60, 260, "1", 14, "20", P::Herbalist, true},
    {80, "Ведьмино кольцо", 60, 265, "1", 14, "20", P::Herbalist, true},
    {94, "Анис", 60, 275, "1", 14, "20", P::Herbalist, true},
    {90, "Маклея", 60, 285, "1", 14, "20", P::Herbalist, true},
    {48, "Каперс", 60, 290, "1", 14, "20", P::Herbalist, true},
    {56, "Подберезовик", 60, 300, "1", 14, "20", P::Herbalist, true},
    {63, "Девясил", 60, 310, "1", 14, "20", P::Herbalist, true},
    {112, "Кентарийская дикая роза", 60, 315, "1", 14, "20", P::Herbalist, true},
    {89, "Брусника", 60, 325, "1", 14, "20", P::Herbalist, true},
    {66, "Истод", 60, 335, "1", 14, "20", P::Herbalist, true},
    {110, "Прагениана", 60, 345, "1", 14, "20", P::Herbalist, true},
    {92, "Сыроежка", 60, 350, "1", 14, "20", P::Herbalist, true},
    {49, "Кориандр", 60, 360, "1", 14, "20", P::Herbalist, true},
    {107, "Ландыш", 60, 370, "1", 14, "20", P::Herbalist, true},
    {113, "Антуриум хрустальный", 60, 375, "1", 14, "20", P::Herbalist, true},
    {106, "Люминсцентная поганка", 60, 385, "1", 14, "20", P::Herbalist, true},
    {74, "Алоэ", 60, 395, "1", 14, "20", P::Herbalist, true},
    {79, "Термопсис", 120, 400, "1", 18, "20", P::Herbalist, true},
    {65, "Карагана", 120, 410, "1", 18, "20", P::Herbalist, true},
    {117, "Смертоцвет", 120, 420, "1", 18, "20", P::Herbalist, true},
    {68, "Кипрей", 120, 430, "1", 18, "20", P::Herbalist, true},
    {52, "Кора березы", 120, 435, "1", 18, "20", P::Herbalist, true},
    {93, "Мухомор", 120, 445, "1", 18, "20", P::Herbalist, true},
    {57, "Поганка", 120, 455, "1", 18, "20", P::Herbalist, true},
    {50, "Крестовник", 120, 460, "1", 18, "20", P::Herbalist, true},
    {101, "Парибигус", 120, 470, "1", 18, "20", P::Herbalist, true},
    {46, "Айва", 120, 480, "1", 18, "20", P::Herbalist, true},
    {75, "Аралия", 120, 485, "1", 18, "20", P::Herbalist, true},
    {111, "Камелия", 120, 495, "1", 18, "20", P::Herbalist, true},
    {82, "Дягиль", 120, 505, "1", 18, "20", P::Herbalist, true},
    {99, "Коризиус", 120, 515, "1", 18, "20", P::Herbalist, true},
    {61, "Вереск", 120, 520, "1", 18, "20", P::Herbalist, true},
    {53, "Кора дуба", 120, 530, "1", 18, "20", P::Herbalist, true},
    {105, "Кора секвойи", 120, 540, "1", 18, "20", P::Herbalist, true},
    {51, "Секуринега", 120, 545, "1", 18, "20", P::Herbalist, true},
    {97, "Фенхель", 120, 555, "1", 18, "20", P::Herbalist, true},
    {81, "Амми", 120, 565, "1", 18, "20", P::Herbalist, true},
    {73, "Эфедра", 120, 570, "1", 18, "20", P::Herbalist, true},
    {54, "Кора ивы", 120, 580, "1", 18, "20", P::Herbalist, true},
    {55, "Кора лиственницы", 120, 590, "1", 18, "20", P::Herbalist, true},
    {116, "Цветки кипариса", 120, 600, "4, 9", 18, "10", P::Herbalist, false},
    {64, "Дурман", 120, 615, "1", 18, "20", P::Herbalist, true},
    {109, "Пустынный агапантус", 120, 635, "1", 18, "20", P::Herbalist, true},
    {59, "Арника", 120, 650, "1", 18, "20", P::Herbalist, true},
    {72, "Чернокорень", 120, 670, "1", 18, "20", P::Herbalist, true},
    {71, "Рапонтикум", 120, 690, "1", 18, "20", P::Herbalist, true},
    {95, "Инжир", 120, 705, "1", 18, "20", P::Herbalist, true},
    {100, "Куфис", 120, 725, "1", 18, "20", P::Herbalist, true},
    {78, "Родиола", 120, 745, "1", 18, "20", P::Herbalist, true},
    {62, "Галега", 120, 760, "1", 18, "20", P::Herbalist, true},
    {85, "Подосиновик", 120, 780, "1", 18, "20", P::Herbalist, true},
    {70, "Плаун", 60, 800, "2", 18, "36", P::Herbalist, false},
};

// Stops the build when a row is lost or added by accident, so a deliberate change to the table has
// to change this number too. It checks the count alone: a repeated id, a swapped column or a wrong
// price still compiles. The initialisers are positional, so neighbouring numeric columns such as
// respawn_min and required_skill can be exchanged without an error, and a new row needs its values
// compared with the column list above the table.
static_assert(std::size(ROWS) == 137);

} // namespace

// Gives the rows in table order, not in id order: the first is 275 and the second 261. Code that
// shows the span unsorted therefore shows Lumberjack plants before Herbalist ones, by rising skill
// within each, and moving a row changes that order for it.
std::span<const GatheringPlantDef> gathering_catalog()
{
    // The array converts to a span without copying. ROWS has static storage, so the span stays
    // valid for the whole run, and its const elements keep callers from editing the shared table.
    return ROWS;
}

// Returns a pointer into the table, or nullptr when no row has the id, so the result has to be
// tested before use. Id 270 gives the row with skill 120, and id 0 gives nullptr. The pointer
// stays valid for the whole run and must not be deleted. Two pointers for the same id are equal,
// because both point at the same element.
const GatheringPlantDef* find_gathering_plant(std::uint32_t id)
{
    // The search is linear because the rows are ordered by profession and skill, so a binary
    // search on id would miss entries. With 137 rows the cost is small. If two rows shared an id,
    // the earlier one would be returned and the later one could not be reached through this
    // function.
    auto row = std::ranges::find(ROWS, id, &GatheringPlantDef::id);
    // The end position must be ruled out before the dereference, since there is no row behind it.
    return row == std::end(ROWS) ? nullptr : &*row;
}

// Builds the JSON object for one plant from the row alone, without looking anything up. The
// stand_in flag is not part of the output, so code that needs it has to read it from the row
// itself. The row is only read during the call, and nlohmann::json copies text into its own
// strings, so the result doesn't depend on the row afterwards.
nlohmann::ordered_json gathering_plant_json(const GatheringPlantDef& row)
{
    // An ordered object keeps keys in the order they are first assigned, so the order of the lines
    // below is the order in the output. Moving a line changes the serialised text though not its
    // meaning.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = row.id;
    out["name"] = row.name;
    out["respawn_min"] = row.respawn_min;
    out["required_skill"] = row.required_skill;
    // Sent as text, because a plant can belong to more than one group: row 270 has "5, 9" and row
    // 116 has "4, 9". A reader that expects a single number here would fail on those rows.
    out["group"] = row.group;
    out["price"] = row.price;
    // Also text, since not every value is a plain number: row 270 carries "60 (25+35)", a total
    // with its parts. Converting the column to an integer would lose that detail.
    out["count_per_cycle"] = row.count_per_cycle;
    // The state module writes the profession, so its form is decided there and not repeated here.
    // It works on the same object, and a key it adds comes after the ones already set.
    state::write_profession_field(out, row.profession);
    return out;
}

} // namespace ruzad_ived::plugins::gathering
