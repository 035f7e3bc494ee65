/*
 * Checks the hunt helpers from stored settings to battle pages: settings fall back field by field,
 * worn items are cut from slot text, and carve amounts are written as decimals. The battle page
 * tests build a small script with up to three globals and read back the fight id, the carves and
 * the worn items. A global that is absent or unreadable leaves its own part empty.
 */
#include "ruzad_ived/plugins/hunt/hunt.hpp"

#include <gtest/gtest.h>

namespace hunt_test
{

namespace
{

namespace h = ruzad_ived::plugins::hunt;
using nlohmann::json;

// A null pointer and a value that is not an object both give the defaults.
TEST(HuntSettings, fall_back_per_field)
{
    const h::HuntSettings defaults{};
    EXPECT_EQ(h::read_hunt_settings(nullptr), defaults);
    auto array = json::parse("[true]");
    EXPECT_EQ(h::read_hunt_settings(&array), defaults);
    EXPECT_EQ(defaults.knives, std::vector<std::string>{"Малый Разделочный Нож"});
    EXPECT_TRUE(defaults.show_results_in_chat);

    // An empty knife list is a valid choice and does not bring the default knife back. The text
    // "true" is no boolean, so autoHunt stays off while showResultsInChat beside it is still read.
    auto empty_knives = json::parse(R"({"knives": [], "autoHunt": "true", "showResultsInChat": false})");
    auto read = h::read_hunt_settings(&empty_knives);
    EXPECT_TRUE(read.knives.empty());
    EXPECT_FALSE(read.auto_hunt);
    EXPECT_FALSE(read.show_results_in_chat);

    // A bare string is not taken as a one-knife list: the field returns to its default, and the
    // two flags are read regardless.
    auto text_knives = json::parse(R"({"knives": "Нож", "autoEquipKnife": true, "stopOnOverweight": true})");
    read = h::read_hunt_settings(&text_knives);
    EXPECT_EQ(read.knives, defaults.knives);
    EXPECT_TRUE(read.auto_equip_knife);
    EXPECT_TRUE(read.stop_on_overweight);
}

TEST(ParseWornItems, takes_the_second_field_of_records_with_a_third)
{
    struct Case
    {
        std::string_view slots;
        std::vector<std::string> names;
    };

    // Records are split at '@' and fields at ':'. A name counts when a third field follows, even
    // an empty one, so "x::y" gives "" but "sl_b1:x" gives nothing. Names are trimmed, and "Пусто"
    // is left out although its record has a third field.
    const Case cases[] = {
        {"k.gif:Малый Разделочный Нож:1@s.gif: Лопата :7@n.gif:Пусто:", {"Малый Разделочный Нож", "Лопата"}},
        {"", {}},
        {"без двоеточий@ещё", {}},
        {"s0.gif:sl_head@belt.gif:Пояс:1@sl_b1:x", {"Пояс"}},
        {"a:b:c:d@x::y", {"b", ""}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(h::parse_worn_items(c.slots), c.names) << c.slots;
    }
}

TEST(HuntKnifeNames, accepts_the_six_knives_in_any_case_and_with_an_upgrade_mark)
{
    struct Case
    {
        std::string_view name;
        bool knife;
    };

    // The whole name has to match, so "Разделочный" alone is refused. Case folding must cover
    // Cyrillic, and a mark such as "(+3)" is disregarded.
    const Case cases[] = {
        {"Малый Разделочный Нож", true},
        {"праздничный нож охотника", true},
        {"Нож Мастера-охотника (+3)", true},
        {"Разделочный Топорик", true},
        {"Разделочный", false},
        {"Нож", false},
        {"Мачете", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(h::hunt_knife_names(c.name), c.knife) << c.name;
    }
}

TEST(ButcherSummary, writes_thousandths_without_trailing_zeros)
{
    struct Case
    {
        std::uint32_t value;
        std::string_view text;
    };

    // The remainder is padded to three digits before trailing zeros go: 1050 is 1 and 050, giving
    // "1.05", and 7 gives "0.007". A zero remainder drops the point too. The last row is the
    // largest 32-bit value.
    const Case cases[] = {
        {3000, "3"},
        {1500, "1.5"},
        {1050, "1.05"},
        {7, "0.007"},
        {200, "0.2"},
        {0, "0"},
        {4294967295U, "4294967.295"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(h::thousandths_text(c.value), c.text) << c.value;
    }

    // With no entries there is no text at all, not a bare heading. A missing first amount is shown
    // as "?", and the second amount is written after a plus.
    EXPECT_EQ(h::butcher_summary_text({}), std::nullopt);
    EXPECT_EQ(
        h::butcher_summary_text({{"A", 3000, 1000}, {"B", std::nullopt, 2500}}),
        std::optional<std::string>("Разделка: «A» 3 +1, «B» ? +2.5"));
}

// A battle page as the game writes it, UTF-8.
std::string battle_page(std::string_view fight_ty, std::string_view logs, std::string_view slots)
{
    std::string out = "<script>\n";
    // Empty text leaves the global out of the script altogether, which differs from passing "[]".
    if (!fight_ty.empty())
    {
        out += "var fight_ty = " + std::string(fight_ty) + ";\n";
    }
    if (!logs.empty())
    {
        out += "var logs = " + std::string(logs) + ";\n";
    }
    if (!slots.empty())
    {
        out += "var slots_ow = " + std::string(slots) + ";\n";
    }
    return out + "</script>";
}

TEST(HuntBattlePage, reads_the_fight_the_carves_and_the_worn_items)
{
    // The fight id is element 8 of fight_ty, a number turned into text. Element 0 of logs is no
    // log line, and the trailing string is skipped because it is not an array. The id "+55" reads
    // as 55.
    const auto page = h::read_hunt_battle_page(battle_page(
        R"([0, 0, 0, 0, 2, "", "", "", 77123, []])",
        R"([2, [[0, "12:05"], "Разделано: ", [8, 55, "Шкура волка"]], [[0, "12:06"], [8, "+55", "Шкура волка"], [8, "9", "Клык"]], "текст"])",
        R"([0, "k.gif:Нож Мастера-охотника:1@s.gif:Шлем:2"])"));
    EXPECT_EQ(page.fight_id, "77123");
    ASSERT_EQ(page.carves.size(), 3u);
    EXPECT_EQ(page.carves[0].time, "12:05");
    EXPECT_EQ(page.carves[0].item_name, "Шкура волка");
    EXPECT_EQ(page.carves[0].item_id, 55u);
    EXPECT_EQ(page.carves[1].time, "12:06");
    EXPECT_EQ(page.carves[1].item_id, 55u);
    // The line value tells the two wolf skins apart although item and id agree; the fang shares
    // its line with the second skin.
    EXPECT_NE(page.carves[0].line, page.carves[1].line);
    EXPECT_EQ(page.carves[2].item_name, "Клык");
    EXPECT_EQ(page.carves[2].item_id, 9u);
    EXPECT_EQ(page.carves[2].line, page.carves[1].line);
    EXPECT_EQ(page.worn, (std::vector<std::string>{"Нож Мастера-охотника", "Шлем"}));
    EXPECT_TRUE(page.worn_shown);
}

TEST(HuntBattlePage, a_token_is_a_carve_only_with_the_mark_an_id_and_a_name)
{
    struct Case
    {
        std::string_view token;
        bool carve;
    };

    // The mark may be the integer 8 or digit text worth 8, so "+8" and "08" pass but 8.0 does not.
    // Oversized digit text must fail, not wrap round to a match. Ids end at 4294967295, and the
    // name must be non-empty text.
    const Case cases[] = {
        {R"([8, 1, "Мясо"])", true},
        {R"(["8", "1", "Мясо"])", true},
        {R"(["+8", 1, "Мясо"])", true},
        {R"(["08", 1, "Мясо"])", true},
        {R"([8.0, 1, "Мясо"])", false},
        {R"([-8, 1, "Мясо"])", false},
        {R"(["", 1, "Мясо"])", false},
        {R"(["+", 1, "Мясо"])", false},
        {R"(["-8", 1, "Мясо"])", false},
        {R"(["99999999999999999999999", 1, "Мясо"])", false},
        {R"([9, 1, "Мясо"])", false},
        {R"([8, 1, ""])", false},
        {R"([8, 1])", false},
        {R"([8, -1, "Мясо"])", false},
        {R"([8, 4294967296, "Мясо"])", false},
        {R"([8, 4294967295, "Мясо"])", true},
        {R"([8, 1, 5])", false},
    };
    for (const Case& c : cases)
    {
        // The leading 2 fills element 0, which is not read as a line; without it the token would
        // not be found.
        const std::string logs = "[2, [[0, \"12:00\"], " + std::string(c.token) + "]]";
        EXPECT_EQ(h::read_hunt_battle_page(battle_page("", logs, "")).carves.size(), c.carve ? 1u : 0u) << c.token;
    }
}

TEST(HuntBattlePage, missing_or_broken_globals_leave_their_part_empty)
{
    struct Case
    {
        std::string_view name;
        std::string page;
    };

    // The broken logs lack their outer closing bracket, and the carve inside is not salvaged. In
    // "element 0 only" a well-formed line sits where no line is read.
    const Case cases[] = {
        {"nothing", battle_page("", "", "")},
        {"short fight_ty", battle_page("[0, 1, 2]", "", "")},
        {"broken logs", battle_page("", "[2, [[0, \"12:00\"], [8, 1, \"Мясо\"]", "")},
        {"element 0 only", battle_page("", "[[[0, \"12:00\"], [8, 1, \"Мясо\"]]]", "")},
        {"slots without text", battle_page("", "", "[0, 5]")},
        {"logs no array", battle_page("", "{}", "")},
    };
    for (const Case& c : cases)
    {
        const auto page = h::read_hunt_battle_page(c.page);
        EXPECT_TRUE(page.fight_id.empty()) << c.name;
        EXPECT_TRUE(page.carves.empty()) << c.name;
        EXPECT_TRUE(page.worn.empty()) << c.name;
        // The flag follows the slot text, so it stays false when slots_ow exists but holds a
        // number where the text belongs.
        EXPECT_FALSE(page.worn_shown) << c.name;
    }
    // A carve without a time keeps an empty one; a string fight id is kept.
    const auto page = h::read_hunt_battle_page(
        battle_page(R"([1, 0, 0, 0, 0, "", "", "", "F-9"])", R"([1, ["без времени", [8, 3, "Мясо"]]])", ""));
    EXPECT_EQ(page.fight_id, "F-9");
    ASSERT_EQ(page.carves.size(), 1u);
    EXPECT_EQ(page.carves[0].time, "");
}

} // namespace

} // namespace hunt_test
