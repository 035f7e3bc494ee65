/*
 * Checks the Russian texts shown for steps and series, together with two rules: when bait has to
 * wait around the full hour, and when a series leaves a record to resume from. A step is described
 * by its kind, and names are looked up, with the raw id or code shown when nothing matches. Series
 * messages are put together from an item name, a progress part and a target. Times are passed in
 * as milliseconds, so no test reads the clock.
 */
#include "ruzad_ived/plugins/sequences/texts.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/movement/town.hpp"

namespace plugins_sequences_test
{

namespace
{

namespace seq = ruzad_ived::plugins::sequences::records;
namespace texts = ruzad_ived::plugins::sequences::texts;
namespace ra = ruzad_ived::plugins::recurring::settings::recurring_action;
namespace town = ruzad_ived::plugins::movement::town;

struct Described
{
    seq::ActionStep step;
    std::string text;
};

TEST(DescribeCommandStep, names_every_kind_as_the_run_list_shows_it)
{
    // An item shows its count only above 1, so 0 and 1 read alike, and quests switch from the
    // singular to a counted plural at two ids. A random pause shows no length, while a fixed one
    // does. Buildings need another grammatical case for leaving than for entering, as in «Выйти из
    // форта», so the bare name does not serve for both.
    const std::vector<Described> cases = {
        {seq::Toggle{.on = true, .feature = 0}, "Автобой: ВКЛ"},
        {seq::Toggle{.on = false, .feature = 5}, "Турбо-лечение: ВЫКЛ"},
        {seq::EquipComplect{.name = "Охота", .optional = false}, "Комплект «Охота»"},
        {seq::BeltPocket{}, "Пояс+Карман"},
        {seq::UseSet{.deadline = std::nullopt, .set_id = "s1", .optional = false}, "Использовать набор"},
        {seq::UseItem{.item = "sushi", .count = 1}, "«Суши»"},
        {seq::UseItem{.item = "sushi", .count = 0}, "«Суши»"},
        {seq::UseItem{.item = "sushi", .count = 3}, "«Суши» ×3"},
        {seq::UseItem{.item = "no_such_item", .count = 2}, "«no_such_item» ×2"},
        {seq::UseAbility{.ability = 3}, "Абилити «Берсеркер»"},
        {seq::DrinkBliss{}, "Блаженство"},
        {seq::WalkToTile{.tile = "12-34"}, "Идти к 12-34"},
        {seq::TeleportScroll{}, "Свиток Телепорта"},
        {seq::PauseSeconds{.seconds = 30}, "Пауза 30 с"},
        {seq::RandomPause{.min_ms = 1000, .max_ms = 3000}, "Пауза"},
        {seq::EnterBuilding{.building = 0}, "Войти в замок"},
        {seq::EnterBuilding{.building = 3}, "Войти в Причал"},
        {seq::CastleBuff{.effects = {1, 2}, .vcode = std::nullopt}, "Башня магов (2)"},
        {seq::LeaveBuilding{.building = 1}, "Выйти из Дозорной башни"},
        {seq::LeaveBuilding{.building = 4}, "Выйти из форта"},
        {seq::CheckFairQuests{.quest_ids = {7}}, "Проверить квест"},
        {seq::CheckFairQuests{.quest_ids = {7, 8, 9}}, "Проверить квесты (3)"},
        {seq::FairShopBuy{}, "Купить «Знак Почёта»"},
        {seq::CountFairItems{}, "Посчитать предметы для квестов"},
        {seq::TakeFairQuests{}, "Взять квесты"},
        {seq::HandInFairQuests{}, "Сдать квесты"},
        {seq::AutoSellRun{}, "Продать отмеченное"},
        {seq::Unavailable{.label = "Своя метка"}, "Своя метка"},
        {seq::AcceptBattle{}, "Принять бой"},
        {seq::AttackFort{}, "Атаковать форт"},
        {seq::UseStatue{}, "Статуя: применить"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(texts::describe_command_step(c.step), c.text) << "kind " << c.step.index();
    }
}

TEST(DescribeCommandStep, a_building_walk_names_the_catalog_building_or_falls_back_to_its_code)
{
    // The row comes from the catalog itself, so a renamed building does not break the test.
    const auto rows = town::list_town_buildings();
    // front() on an empty list is undefined, so the test has to stop here if the catalog has no
    // rows.
    ASSERT_FALSE(rows.empty());
    const auto& row = rows.front();
    EXPECT_EQ(
        texts::describe_command_step(seq::WalkToBuilding{.enter = row.enter, .town = row.town}),
        "Идти в «" + row.name + "» (" + row.town_name + ")");

    // A building is found by its code and its town together. An unknown code in a real town and a
    // real code in an unknown town both miss, and both fall back to the code.
    const seq::BuildingRef missing{.kind = town::BuildingEnter::Kind::Build, .text = "nowhere_42"};
    EXPECT_EQ(
        texts::describe_command_step(seq::WalkToBuilding{.enter = missing, .town = row.town}),
        "Идти в здание (nowhere_42)");
    EXPECT_EQ(
        texts::describe_command_step(seq::WalkToBuilding{.enter = row.enter, .town = "no-such-town"}),
        "Идти в здание (" + row.enter.text + ")")
        << "the town must match too";
}

TEST(DescribeCommandStep, a_series_shows_its_item_progress_and_target)
{
    // Progress counts finished runs, one fewer than the run about to start: first = 3 of 10 shows
    // as 2/10. With a total of 0 the slash and the total are left out, as in the bait case below.
    EXPECT_EQ(
        texts::describe_command_step(seq::SeriesAction{
            .action = ra::Attack{.nick = "Враг", .action_id = "krovavoe_napadenie"},
            .delay_ms = 0,
            .first = 3,
            .total = 10}),
        "Кровавое нападение ×2/10 → Враг");
    EXPECT_EQ(
        texts::describe_command_step(seq::SeriesAction{
            .action = ra::Bait{.item = ruzad_ived::plugins::inventory::page::inventory::BaitKind::Planar},
            .delay_ms = 0,
            .first = 1,
            .total = 0}),
        "Планарный Призыв ×0");
}

TEST(SeriesTexts, item_names_out_of_stock_lines_and_progress_by_kind)
{
    const ra::RecurringAction bait = ra::Bait{};
    const ra::RecurringAction attack = ra::Attack{.nick = "Х", .action_id = "unknown_action"};
    const ra::RecurringAction protect = ra::Protect{.nick = "Х", .last_fight = std::nullopt, .retry_secs = 30};
    const ra::RecurringAction totem = ra::Totem{.nick = "Х", .own_level = 0, .last_at_ms = std::nullopt};
    // The name feeds the out-of-stock line, whose wording depends on the kind: bait is missing
    // from the inventory, while protection has run out of scrolls. A totem gives an empty text for
    // both, so a caller has to be ready for one.
    EXPECT_EQ(texts::series_item_name(bait), "Приманка Для Ботов");
    EXPECT_EQ(texts::series_item_name(attack), "unknown_action");
    EXPECT_EQ(texts::series_item_name(protect), "Свиток Защиты");
    EXPECT_EQ(texts::series_item_name(totem), "");
    EXPECT_EQ(texts::series_out_of_stock_text(bait), "нет «Приманка Для Ботов» в инвентаре");
    EXPECT_EQ(texts::series_out_of_stock_text(protect), "закончились свитки «Свиток Защиты»");
    EXPECT_EQ(texts::series_out_of_stock_text(totem), "");
    // Each kind counts in its own words, and a total of 0 again leaves the bare number.
    EXPECT_EQ(texts::series_progress_text(texts::SeriesKind::Bait, 4, 0), "использовано 4");
    EXPECT_EQ(texts::series_progress_text(texts::SeriesKind::Protect, 1, 5), "боёв 1/5");
    EXPECT_EQ(texts::series_progress_text(texts::SeriesKind::Totem, 2, 3), "атак 2/3");
}

// Gives milliseconds since midnight.
std::uint64_t clock_ms(std::uint64_t h, std::uint64_t m, std::uint64_t s)
{
    return ((h * 60 + m) * 60 + s) * 1000;
}

TEST(BotBreak, bait_waits_from_minute_57_to_the_next_minute_3)
{
    struct Case
    {
        std::uint64_t at_ms;
        std::optional<texts::BotBreak> expected;
    };

    // The number is the seconds left until minute 3, rounded up: from 14:58:20 to 15:03 is 4 min
    // 40 s, or 280, and one millisecond before the end still gives 1. Minute 57 belongs to the
    // break and minute 3 does not. At 23:59 the end lies past midnight, so the text is 00:03 and
    // the wait 240 seconds.
    const Case cases[] = {
        {clock_ms(14, 58, 20), texts::BotBreak{280, "15:03"}},
        {clock_ms(14, 56, 59), std::nullopt},
        {clock_ms(14, 57, 0), texts::BotBreak{360, "15:03"}},
        {clock_ms(15, 2, 59) + 999, texts::BotBreak{1, "15:03"}},
        {clock_ms(15, 3, 0), std::nullopt},
        {clock_ms(23, 59, 0), texts::BotBreak{240, "00:03"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(texts::bot_break(c.at_ms), c.expected) << c.at_ms;
    }
    // The label, the end time and the progress go in as finished texts; these functions only set
    // them into a sentence.
    EXPECT_EQ(
        texts::bot_break_detail("Приманка Для Ботов ×3", "15:03"),
        "Приманка Для Ботов ×3: ждём 15:03 — с :57 до :03 боты не нападают");
    EXPECT_EQ(
        texts::series_refused_text("Боевое нападение", "атак 2/5"),
        "игра не принимает «Боевое нападение» (атак 2/5)");
}

TEST(ConnectedResumeRecord, keeps_a_record_only_while_the_series_can_be_resumed)
{
    const ra::RecurringAction bait = ra::Bait{};
    const ra::RecurringAction attack = ra::Attack{.nick = "Nick", .action_id = "boevoe_napadenie"};
    using Resume = ruzad_ived::plugins::recurring::settings::recurring::SeriesResume;
    // The two numbers are the runs done and the total. The label in the record leaves out the
    // count that the name of a running series carries, and it adds the target only for an action
    // that has one.
    EXPECT_EQ(
        texts::connected_resume_record(bait, 3, 5),
        (Resume{.action = bait, .label = "Приманка Для Ботов", .done = 3, .total = 5}));
    EXPECT_EQ(
        texts::connected_resume_record(attack, 1, 2),
        (Resume{.action = attack, .label = "Боевое нападение → Nick", .done = 1, .total = 2}));
    EXPECT_EQ(texts::connected_resume_record(bait, 5, 5), std::nullopt) << "the series is over";
    EXPECT_EQ(texts::connected_resume_record(bait, 4, 0), std::nullopt) << "no set end";
    EXPECT_EQ(texts::connected_resume_record(bait, 4, 10'000), std::nullopt) << "too long to resume";
    // No record is kept before the first run either, so a kept one has at least one run behind it
    // and at least one to go.
    EXPECT_EQ(texts::connected_resume_record(bait, 0, 5), std::nullopt);
    // A finished series leaves no record but still has a progress text.
    EXPECT_EQ(texts::series_progress_text(texts::SeriesKind::Bait, 5, 5), "использовано 5/5");
}

} // namespace

} // namespace plugins_sequences_test
