// A battle page is read on every turn of an automated fight; its size grows
// with the fight log it carries. The turn planner runs once per turn on the
// page just read, so it is measured beside the read of that same page.

#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "ruzad_ived/plugins/battle/scenario/scenario.hpp"

namespace
{

namespace battle = ruzad_ived::plugins::battle::page::parser;
namespace scenario = ruzad_ived::plugins::battle::scenario;
namespace config = ruzad_ived::plugins::battle::scenario::config;

// A windows-1251 battle page of about `size` bytes: markup, the fight's
// globals and a long "logs" array with Cyrillic entries.
std::string sample_battle_page(std::size_t size)
{
    std::string out = common::cp1251::encode(
        "<html><head><title>Бой</title></head><body><div class=fight>Ход</div>\n<script>\n"
        "var fight_ty = [1, 0, 20, 1, 0, \"\", \"\", \"\", \"77123\", [], 0, 4];\n"
        "var param_ow = [\"Странник\", 120, 150, 30, 60, 12, 0, 0, 0, 0, 0, 15];\n"
        "var param_en = [\"Волк\", \"80\", 100, 0, 0, 9];\n"
        "var fight_pm = [null, 100, 10, 70, \"a1b2c3\", 555, 1, 2, 3, 0, 4];\n"
        "var lives_g1 = [[1, \"Странник\", 12, 0, 0, 120, 150, 9001], [2, \"Питомец\", 40, 50, 77]];\n"
        "var lives_g2 = [[1, \"Волк\", 9, 0, 0, 80, 100, 555], [1, \"Волчица\", 8, 0, 0, 70, 90, 556]];\n"
        "var magic_in = [0, 403, \"480\", 2, 0, 29, 4, 5, 6, 7, 8, 9, 10, 11, 12, 32, 33];\n"
        "var alchemy = [0, 0, 0, 0, 0, 3];\nvar stand_in = [5, 6];\nvar stats = [\"150\"];\n");
    const std::string entry =
        common::cp1251::encode("[[0, \"12:01\"], \"Странник ударил \", \"Волк\", \" на 25 урона\", 25],\n");
    out += "var logs = [100000,\n";
    const std::string tail = common::cp1251::encode("[[0, \"12:59\"], \"Конец\"]];\n</script></body></html>");
    while (out.size() + entry.size() + tail.size() < size)
    {
        out += entry;
    }
    return out + tail;
}

void parse_battle_page(benchmark::State& state)
{
    const std::string bytes = sample_battle_page(static_cast<std::size_t>(state.range(0)));
    if (!battle::parse_battle_page(bytes))
    {
        state.SkipWithError("the sample page does not read");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(battle::parse_battle_page(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// A turn page with room for everything: 1000 OD, 600 of 1000 MP, HP below the
// heal threshold, and 20 slots (spells, techniques, a block spell, potions,
// a scroll and an MP ability).
std::string full_turn_page()
{
    return common::cp1251::encode(
        "<html><head><title>Бой</title></head><body><div class=fight>Ход</div>\n<script>\n"
        "var fight_ty = [1, 0, 20, 1, 0, \"\", \"\", \"\", \"77123\", [], 0, 4];\n"
        "var param_ow = [\"Странник\", 60, 150, 600, 1000, 12, 0, 0, 0, 0, 0, 15];\n"
        "var param_en = [\"Волк\", \"80\", 100, 0, 0, 9];\n"
        "var fight_pm = [null, 1000, 30, 70, \"a1b2c3\", 555, 1, 2, 3, 0, 4];\n"
        "var lives_g1 = [[1, \"Странник\", 12, 0, 0, 60, 150, 9001]];\n"
        "var lives_g2 = [[3, \"Волк\", 9, 0, 0, 80, 100, 555]];\n"
        "var magic_in = [55, 49, 37, 57, 64, 153, 162, 181, 148, 94, 356, 357, 358, 365, 287, 306, 309, 274, 29, "
        "85];\n"
        "var alchemy = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7001, 7002, 7003, 7004, 0, 0];\n"
        "var stand_in = [];\nvar stats = [\"150\"];\n"
        "var logs = [3, [[0, \"12:01\"], \"Странник ударил \", \"Волк\", \" на 25 урона\", 25]];\n"
        "</script></body></html>");
}

// Every step on, every spell, technique and block spell picked, every restore
// and item offered.
struct FullTurnSettings
{
    FullTurnSettings()
    {
        for (auto& step : turn.seq)
        {
            step.enabled = true;
        }
        for (auto& pick : turn.magic)
        {
            pick.on = true;
        }
        for (auto& pick : turn.techs)
        {
            pick.on = true;
        }
        for (auto& pick : turn.blocks.magic)
        {
            pick.on = true;
        }
        turn.select_two_spells = true;
        recovery.hp.mode = config::HpRecoveryMode::Always;
        recovery.hp.heal_spells = {"Лечение", "Исцеление"};
        recovery.hp.heal_potions = {"Зелье Лечения"};
        recovery.mp.mode = config::MpRecoveryMode::Always;
        recovery.mp.use_spell = true;
        recovery.mp.mana_potions = {"Зелье Восстановления Маны"};
        recovery.potions.items = {
            {"energii", config::UseTrigger::EveryTurn},
            {"lechenie", config::UseTrigger::EveryTurn}};
        scrolls = {{"svetlogo_udara", config::UseTrigger::EveryTurn}};
    }

    config::TurnScenario turn = config::default_turn_scenario();
    config::RecoveryConfig recovery;
    std::vector<config::ScrollUse> scrolls;
};

void parse_turn_page(benchmark::State& state)
{
    const std::string bytes = full_turn_page();
    if (!battle::parse_battle_page(bytes))
    {
        state.SkipWithError("the turn page does not read");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(battle::parse_battle_page(bytes));
    }
}

// The intake decodes a page once for its parse, its log and the battle log's
// view of it; this is what each decode more would cost.
void decode_battle_page(benchmark::State& state)
{
    const std::string bytes = sample_battle_page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ruzad_ived::page::text::decode_cp1251(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void plan_battle_turn(benchmark::State& state)
{
    const auto page = battle::parse_battle_page(full_turn_page());
    const auto* turn = page ? std::get_if<battle::InProgress>(&*page) : nullptr;
    if (turn == nullptr || turn->magic.size() != 20)
    {
        state.SkipWithError("the turn page does not read as a turn with 20 slots");
        return;
    }
    const FullTurnSettings settings;
    const scenario::PlanInputs inputs{
        .page = *turn,
        .scenario = settings.turn,
        .recovery = settings.recovery,
        .scrolls = settings.scrolls,
        .used = {},
    };
    const auto first = scenario::plan_turn(inputs);
    state.SetLabel(first ? first->summary : first.error().text);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scenario::plan_turn(inputs));
    }
}

} // namespace

// The planner's figure beside the anchor: the read of the same page.
BENCHMARK(parse_turn_page);
BENCHMARK(plan_battle_turn);
BENCHMARK(parse_battle_page)->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20);
BENCHMARK(decode_battle_page)->Arg(16 << 10)->Arg(256 << 10);
