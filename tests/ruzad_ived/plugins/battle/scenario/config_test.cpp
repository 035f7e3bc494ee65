#include "ruzad_ived/plugins/battle/scenario/config.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "ruzad_ived/plugins/battle/scenario/catalog.hpp"

namespace config_test
{

namespace
{

using namespace ruzad_ived::plugins::battle::scenario::config;
namespace catalog = ruzad_ived::plugins::battle::scenario::catalog;
using nlohmann::json;

// The texts of the settings reader's log records, level first.
std::vector<std::string> config_lines(const common::log::ScopedCapture& capture)
{
    std::vector<std::string> out;
    for (const auto& record : capture.records())
    {
        if (record.target == LOG_TARGET)
        {
            out.push_back(std::string(common::log::level_name(record.level)) + " " + record.text);
        }
    }
    return out;
}

// Lets the reader's trace lines through too; the capture restores the filters.
void with_trace_lines()
{
    auto filters = common::log::filters();
    filters.targets.emplace_back(std::string(LOG_TARGET), common::log::LevelFilter::Trace);
    common::log::set_filters(std::move(filters));
}

std::vector<std::string> group_ids(const BattleSettings& settings)
{
    std::vector<std::string> out;
    for (const auto& group : settings.groups)
    {
        out.push_back(group.id);
    }
    return out;
}

BattleSettings read_text(std::string_view text)
{
    const json section = json::parse(text);
    return read_battle_settings(&section);
}

TurnScenario scenario_of(std::string_view group_text)
{
    return read_turn_scenario(json::parse(group_text), "g");
}

// ---- Enumerations and value readers ------------------------------------------

TEST(BattleEnumValue, ReadsAWordOrAOneKeyObjectWithNull)
{
    struct Case
    {
        const char* value;
        std::optional<std::size_t> index;
        const char* error;
    };

    const Case cases[] = {
        {R"("threshold")", 1, ""},
        {R"({"threshold": null})", 1, ""},
        {R"("always")", 0, ""},
        {R"("Threshold")", std::nullopt, "unknown variant `Threshold`, expected one of `always`, `threshold`"},
        {R"("threshold ")", std::nullopt, "unknown variant"},
        {R"({"always": null, "threshold": null})", std::nullopt, "map with a single key"},
        {R"({})", std::nullopt, "map with a single key"},
        {R"({"always": 1})", std::nullopt, "invalid type: integer `1`"},
        {R"(0)", std::nullopt, "string or map"},
        {R"(true)", std::nullopt, "string or map"},
        {R"(["always"])", std::nullopt, "string or map"},
        {R"(null)", std::nullopt, "string or map"},
    };
    for (const Case& c : cases)
    {
        const auto got = read_enum_value(json::parse(c.value), HP_RECOVERY_MODES);
        if (c.index)
        {
            ASSERT_TRUE(got) << c.value << ": " << got.error().message;
            EXPECT_EQ(*got, *c.index) << c.value;
        }
        else
        {
            ASSERT_FALSE(got) << c.value;
            EXPECT_NE(got.error().message.find(c.error), std::string::npos) << c.value << ": " << got.error().message;
        }
    }
    EXPECT_EQ(read_enum_value(json("heal-hp"), SEQ_STEP_KINDS), 6U);
    EXPECT_FALSE(read_enum_value(json("heal_hp"), SEQ_STEP_KINDS));
}

TEST(BattleStructForms, WordTheirErrorsWithTheStructureNames)
{
    struct Case
    {
        const char* stop;
        const char* error;
    };

    const Case cases[] = {
        {R"(null)", "invalid type: null, expected struct StopConfig"},
        {R"({"hpBelow": [true]})", "invalid length 1, expected struct ToggleThreshold with 2 elements"},
        {R"({"hpBelow": {"on": true}})", "missing field `percent`"},
        {R"({"hpBelow": 3})", "expected struct ToggleThreshold"},
        {R"({"firstStep": "x"})", "expected struct FirstStepConfig"},
        {R"({"startDelay": 1})", "expected struct StartDelayConfig"},
        {R"({"finishDelay": {"on": true, "delayMin": 70000}})", "integer `70000`"},
        {R"([false,false,false,false,false,false,false,false,false,false,false,false,false,false])",
         "invalid length 14, expected fewer elements in array"},
        {R"({"hpBelow": {"on": true, "percent": 300}})", "integer `300`"},
    };
    for (const Case& c : cases)
    {
        const auto got = read_stop_config(json::parse(c.stop));
        ASSERT_FALSE(got) << c.stop;
        EXPECT_NE(got.error().message.find(c.error), std::string::npos) << c.stop << ": " << got.error().message;
    }
    const auto doubles = read_double_blocks(json::parse("[true, true]"));
    ASSERT_FALSE(doubles);
    EXPECT_EQ(doubles.error().message, "invalid length 2, expected an array of length 6");
    const auto triples = read_triple_blocks(json::parse("[true]"));
    ASSERT_FALSE(triples);
    EXPECT_EQ(triples.error().message, "invalid length 1, expected an array of length 4");
}

TEST(BattleStopConfig, ReadsObjectsAndShortArraysWithDefaults)
{
    auto stop = read_stop_config(json::parse("[true]"));
    ASSERT_TRUE(stop) << stop.error().message;
    StopConfig want;
    want.instant = true;
    EXPECT_EQ(*stop, want);

    stop = read_stop_config(json::parse(R"({"firstStep": {"on": true, "mode": "pause", "pauseMin": 5}})"));
    ASSERT_TRUE(stop) << stop.error().message;
    EXPECT_EQ(stop->first_step.mode, FirstStepMode::Pause);
    EXPECT_EQ(stop->first_step.pause_min, 5);
    EXPECT_EQ(stop->first_step.count, FirstStepCount::Turn);

    stop = read_stop_config(json::parse(R"({"startDelay": {}, "hpBelow": {"on": true, "percent": 150}})"));
    ASSERT_TRUE(stop) << stop.error().message;
    EXPECT_FALSE(stop->start_delay.on);
    EXPECT_TRUE(stop->start_delay.first_turn);
    EXPECT_EQ(stop->hp_below, (ToggleThreshold{true, 150}));
}

// ---- Recovery and scrolls ------------------------------------------------------

TEST(BattleRecovery, DefaultsAndLenientParts)
{
    const RecoveryConfig defaults;
    EXPECT_EQ(defaults.hp.mode, HpRecoveryMode::Threshold);
    EXPECT_EQ(defaults.hp.threshold, 50);
    EXPECT_EQ(defaults.hp.potion_first_pct, 20);
    EXPECT_EQ(defaults.mp.threshold, 30);
    EXPECT_EQ(defaults.mp.potion_first_pct, 25);

    auto mp = read_mp_recovery(json::parse(R"(["always", 40])"));
    ASSERT_TRUE(mp) << mp.error().message;
    EXPECT_EQ(mp->mode, MpRecoveryMode::Always);
    EXPECT_EQ(mp->threshold, 40);
    EXPECT_FALSE(mp->use_spell);

    for (const char* bad :
         {R"({"hp": {"threshold": 300}})", R"({"hp": {"threshold": 50.0}})", R"({"potions": {"items": [[]]}})"})
    {
        const auto got = read_recovery_config(json::parse(bad));
        EXPECT_FALSE(got) << bad;
    }
    const auto empty_use = read_recovery_config(json::parse(R"({"potions": {"items": [[]]}})"));
    ASSERT_FALSE(empty_use);
    EXPECT_NE(empty_use.error().message.find("struct PotionUse with 2 elements"), std::string::npos)
        << empty_use.error().message;

    auto potions = read_potion_uses(json::parse(R"([{"id": "lechenie"}, ["lechenie"], ["vosst_mp", "every-turn"]])"));
    ASSERT_TRUE(potions) << potions.error().message;
    ASSERT_EQ(potions->size(), 3U);
    EXPECT_EQ((*potions)[0], (PotionUse{"lechenie", UseTrigger::OncePerBattle}));
    EXPECT_EQ((*potions)[1], (PotionUse{"lechenie", UseTrigger::OncePerBattle}));
    EXPECT_EQ((*potions)[2], (PotionUse{"vosst_mp", UseTrigger::EveryTurn}));
}

TEST(BattleRecovery, GroupKeysKeepTheirDefaultsWhenMalformed)
{
    common::log::ScopedCapture capture;
    const auto group = parse_battle_group(json::parse(
        R"({"id": "g", "recovery": {"hp": {"threshold": 300}, "mp": {"threshold": 10}},
            "scrolls": {"items": [{"trigger": "every-turn"}]}})"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->recovery, RecoveryConfig{});
    EXPECT_TRUE(group->scrolls.items.empty());
    const auto lines = config_lines(capture);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_TRUE(lines[0].starts_with("WARN battle settings: group g: `recovery` malformed (")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("WARN battle settings: group g: `scrolls` malformed (missing field `id`"))
        << lines[1];

    for (const char* scrolls : {R"([])", R"({})"})
    {
        common::log::ScopedCapture quiet;
        const auto read = parse_battle_group(json::parse(std::string(R"({"id": "g", "scrolls": )") + scrolls + "}"));
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->scrolls.items.empty());
        EXPECT_TRUE(config_lines(quiet).empty()) << scrolls;
    }
}

// ---- Groups and the section ---------------------------------------------------

TEST(BattleSettingsGroups, BuiltInGroupsAreAddedInTheirPlaces)
{
    struct Case
    {
        const char* groups;
        std::vector<std::string> ids;
    };

    const Case cases[] = {
        {R"(null)", {"people", "bosses", "default"}},
        {R"([])", {"people", "bosses", "default"}},
        {R"("x")", {"people", "bosses", "default"}},
        {R"([1, {"name": "no id"}, {"id": 5}])", {"people", "bosses", "default"}},
        {R"([{"id": "A"}])", {"people", "bosses", "A", "default"}},
        {R"([{"id": "A"}, {"id": "people"}, {"id": "B"}])", {"bosses", "A", "people", "B", "default"}},
        {R"([{"id": "default"}, {"id": "A"}])", {"people", "bosses", "A", "default"}},
        {R"([{"id": "people", "on": false}, {"id": "people"}])", {"people", "bosses", "default"}},
        {R"([{"id": "A"}, {"id": "A"}, {"id": ""}])", {"people", "bosses", "A", "A", "", "default"}},
    };
    for (const Case& c : cases)
    {
        common::log::ScopedCapture capture;
        const auto settings = read_text(std::string(R"({"groups": )") + c.groups + "}");
        EXPECT_EQ(group_ids(settings), c.ids) << c.groups;
        EXPECT_TRUE(config_lines(capture).empty()) << c.groups;
    }
    const auto twice = read_text(R"({"groups": [{"id": "people", "on": false}, {"id": "people"}]})");
    EXPECT_FALSE(twice.groups[0].on);
}

// Every list of up to four groups drawn from the built-in ids and two custom
// ones gives what the plain rule gives: a built-in id counts once, from its
// first group, whatever came between. Each group is marked by its HP threshold.
TEST(BattleSettingsGroups, RepeatedBuiltInIdsKeepTheFirstInEveryOrder)
{
    const std::vector<std::string> ids = {"people", "bosses", "default", "A", "B"};
    const auto builtin = [](const std::string& id) {
        return id == "people" || id == "bosses" || id == "default";
    };
    const auto model = [&](const std::vector<std::size_t>& picks) {
        // (id, index of its group; none for one the reader adds)
        std::vector<std::pair<std::string, int>> out;
        const auto has = [&](const std::string& id) {
            return std::ranges::any_of(out, [&](const auto& group) { return group.first == id; });
        };
        for (std::size_t i = 0; i < picks.size(); ++i)
        {
            const std::string& id = ids[picks[i]];
            if (!builtin(id) || !has(id))
            {
                out.emplace_back(id, static_cast<int>(i));
            }
        }
        const auto at = std::ranges::find_if(out, [](const auto& group) { return group.first == "default"; });
        if (at == out.end())
        {
            out.emplace_back("default", -1);
        }
        else
        {
            std::rotate(at, at + 1, out.end());
        }
        if (!has("people"))
        {
            out.insert(out.begin(), {"people", -1});
        }
        if (!has("bosses"))
        {
            out.insert(out.begin() + (out.front().first == "people" ? 1 : 0), {"bosses", -1});
        }
        return out;
    };
    std::vector<std::vector<std::size_t>> lists = {{}};
    for (std::size_t length = 0; length < 4; ++length)
    {
        const std::size_t shorter = lists.size();
        for (std::size_t i = 0; i < shorter; ++i)
        {
            if (lists[i].size() != length)
            {
                continue;
            }
            for (std::size_t pick = 0; pick < ids.size(); ++pick)
            {
                auto longer = lists[i];
                longer.push_back(pick);
                lists.push_back(std::move(longer));
            }
        }
    }
    for (const auto& picks : lists)
    {
        json groups = json::array();
        for (std::size_t i = 0; i < picks.size(); ++i)
        {
            groups.push_back({{"id", ids[picks[i]]}, {"recovery", {{"hp", {{"threshold", 10 + i}}}}}});
        }
        const json section = {{"groups", groups}};
        std::vector<std::pair<std::string, int>> got;
        for (const auto& group : read_battle_settings(&section).groups)
        {
            const int threshold = group.recovery.hp.threshold;
            got.emplace_back(group.id, threshold == HpRecoveryConfig{}.threshold ? -1 : threshold - 10);
        }
        EXPECT_EQ(got, model(picks)) << groups.dump();
    }
}

TEST(BattleSettingsGroups, GroupsPastTheLimitAreIgnoredWithOneWarning)
{
    const auto section_of = [](std::size_t custom) {
        json groups = json::array();
        for (std::size_t i = 0; i < custom; ++i)
        {
            groups.push_back({{"id", "g" + std::to_string(i)}});
        }
        groups.push_back({{"id", "people"}, {"on", false}});
        return json{{"groups", groups}};
    };
    {
        common::log::ScopedCapture capture;
        const json section = section_of(MAX_BATTLE_GROUPS - 1);
        const auto settings = read_battle_settings(&section);
        ASSERT_EQ(settings.groups.size(), MAX_BATTLE_GROUPS + 2);
        EXPECT_EQ(settings.groups[MAX_BATTLE_GROUPS].id, "people");
        EXPECT_FALSE(settings.groups[MAX_BATTLE_GROUPS].on);
        EXPECT_TRUE(config_lines(capture).empty());
    }
    common::log::ScopedCapture capture;
    const json section = section_of(MAX_BATTLE_GROUPS);
    const auto settings = read_battle_settings(&section);
    // The people group came last, past the limit: the built-in one stands in.
    ASSERT_EQ(settings.groups.size(), MAX_BATTLE_GROUPS + 3);
    EXPECT_EQ(settings.groups[0].id, "people");
    EXPECT_TRUE(settings.groups[0].on);
    EXPECT_EQ(
        config_lines(capture),
        (std::vector<std::string>{"WARN battle settings: more than 256 groups; the rest are ignored"}));
}

TEST(BattleSettingsGroups, BuiltInIdsTakeTheirBuiltInIdentity)
{
    const auto settings = read_text(
        R"({"groups": [{"id": "people", "name": "X", "range": [5, 10], "enemyKind": "any", "enemyNames": ["Y"],
                        "on": false},
                       {"id": "default", "on": false}]})");
    ASSERT_EQ(group_ids(settings), (std::vector<std::string>{"people", "bosses", "default"}));
    const BattleGroup& people = settings.groups[0];
    EXPECT_EQ(people.name, "Люди");
    EXPECT_EQ(people.range, (LevelRange{0, 99}));
    EXPECT_EQ(people.enemy_kind, EnemyKind::Players);
    EXPECT_TRUE(people.enemy_names.empty());
    EXPECT_FALSE(people.on);
    // The stop conditions are the object's own: no "instant" here.
    EXPECT_FALSE(people.stop.instant);
    EXPECT_TRUE(settings.groups[2].on);
    EXPECT_TRUE(settings.groups[1].stop.instant);
}

TEST(BattleSettingsGroups, CustomRangesAreClampedAndOrdered)
{
    struct Case
    {
        const char* range;
        LevelRange want;
        bool warned;
    };

    const Case cases[] = {
        {"[150, 20]", {20, 99}, false},
        {"[120, 130]", {99, 99}, false},
        {"[7, 7]", {7, 7}, false},
        {"[1]", {0, 99}, true},
        {"[1, 2, 3]", {0, 99}, true},
        {"[1.5, 2]", {0, 99}, true},
        {"[-1, 5]", {0, 99}, true},
        {R"("1-5")", {0, 99}, true},
        {"[1, 70000]", {0, 99}, true},
    };
    for (const Case& c : cases)
    {
        common::log::ScopedCapture capture;
        const auto settings = read_text(std::string(R"({"groups": [{"id": "x", "range": )") + c.range + "}]}");
        ASSERT_EQ(settings.groups.size(), 4U);
        EXPECT_EQ(settings.groups[2].range, c.want) << c.range;
        const auto lines = config_lines(capture);
        if (c.warned)
        {
            ASSERT_EQ(lines.size(), 1U) << c.range;
            EXPECT_TRUE(lines[0].starts_with("WARN battle settings: group x: `range` malformed (")) << lines[0];
            EXPECT_TRUE(lines[0].ends_with("); using defaults")) << lines[0];
        }
        else
        {
            EXPECT_TRUE(lines.empty()) << c.range;
        }
    }
}

TEST(BattleSettingsGroups, EachMalformedKeyIsLoggedOnceAndKeepsItsDefault)
{
    struct Case
    {
        const char* key_and_value;
        const char* key;
    };

    const Case cases[] = {
        {R"("name": null)", "name"},
        {R"("on": null)", "on"},
        {R"("on": "false")", "on"},
        {R"("enemyNames": ["a", 1])", "enemyNames"},
        {R"("enemyKind": "Players")", "enemyKind"},
        {R"("enemyKind": {"bots": 1})", "enemyKind"},
        {R"("enemyKind": {})", "enemyKind"},
        {R"("stop": {"hpBelow": {"on": true}})", "stop"},
        {R"("recovery": null)", "recovery"},
        {R"("hits": null)", "hits"},
        {R"("hits": {"strike_mana": 70000})", "hits"},
        {R"("hits": {"strike_mana": -1})", "hits"},
        {R"("hits": {"strike_mana": 2.5})", "hits"},
        {R"("blocks": {"doubles": [true, true]})", "blocks"},
        {R"("techs": [["t1"]])", "techs"},
        {R"("select_two_spells": 1)", "select_two_spells"},
        {R"("spells_min_mp_pct": "50")", "spells_min_mp_pct"},
    };
    const BattleGroup defaults = [] {
        BattleGroup g = default_battle_group();
        g.id = "g";
        return g;
    }();
    for (const Case& c : cases)
    {
        common::log::ScopedCapture capture;
        const auto group = parse_battle_group(json::parse(std::string(R"({"id": "g", )") + c.key_and_value + "}"));
        ASSERT_TRUE(group) << c.key_and_value;
        EXPECT_EQ(*group, defaults) << c.key_and_value;
        const auto lines = config_lines(capture);
        ASSERT_EQ(lines.size(), 1U) << c.key_and_value;
        EXPECT_TRUE(lines[0].starts_with(fmt::format("WARN battle settings: group g: `{}` malformed (", c.key)))
            << lines[0];
    }

    common::log::ScopedCapture capture;
    const auto kind = parse_battle_group(json::parse(R"({"id": "g", "enemyKind": {}})"));
    const auto lines = config_lines(capture);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("map with a single key"), std::string::npos) << lines[0];
    const auto bots = parse_battle_group(json::parse(R"({"id": "g", "enemyKind": {"bots": null}})"));
    EXPECT_EQ(bots->enemy_kind, EnemyKind::Bots);
    const auto names = parse_battle_group(json::parse(R"({"id": "g", "enemyNames": ["a", "a", " "]})"));
    EXPECT_EQ(names->enemy_names, (std::vector<std::string>{"a", "a", " "}));
}

TEST(BattleSettingsGroups, AGroupWithOnlyAnIdIsTheDefaultGroupUnderThatId)
{
    common::log::ScopedCapture capture;
    const auto group = parse_battle_group(json::parse(R"({"id": "x", "scenario": {"hits": null}, "Hits": 1})"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->id, "x");
    EXPECT_EQ(group->name, "Уровни 0–99");
    EXPECT_TRUE(group->on);
    EXPECT_EQ(group->scenario, default_turn_scenario());
    EXPECT_EQ(group->recovery, RecoveryConfig{});
    EXPECT_TRUE(config_lines(capture).empty());
    EXPECT_FALSE(parse_battle_group(json::parse(R"({"id": null})")));
    EXPECT_FALSE(parse_battle_group(json::parse(R"(["x"])")));
}

TEST(BattleSettingsSection, AutoBattleBetweenBattlesAndRecoveryPercents)
{
    struct Case
    {
        const char* between;
        BetweenBattlesConfig want;
        bool warned;
    };

    const Case cases[] = {
        {R"({"hpWait": 150})", {100, 0}, false},
        {R"({"hpWait": 50})", {50, 0}, false},
        {R"([])", {95, 0}, false},
        {R"([10, 120])", {10, 100}, false},
        {R"(null)", {95, 0}, true},
        {R"("x")", {95, 0}, true},
        {R"([10, 20, 30])", {95, 0}, true},
    };
    for (const Case& c : cases)
    {
        common::log::ScopedCapture capture;
        const auto settings = read_text(std::string(R"({"betweenBattles": )") + c.between + "}");
        EXPECT_EQ(settings.between_battles, c.want) << c.between;
        const auto lines = config_lines(capture);
        ASSERT_EQ(lines.size(), c.warned ? 1U : 0U) << c.between;
        if (c.warned)
        {
            EXPECT_TRUE(lines[0].starts_with("WARN battle settings: betweenBattles malformed (")) << lines[0];
            EXPECT_TRUE(lines[0].ends_with("); using defaults")) << lines[0];
        }
    }
    const auto null_between = [] {
        common::log::ScopedCapture capture;
        (void)read_text(R"({"betweenBattles": null})");
        return config_lines(capture);
    }();
    EXPECT_EQ(
        null_between.front(),
        "WARN battle settings: betweenBattles malformed (invalid type: null, expected struct "
        "BetweenBattlesConfig); using defaults");

    EXPECT_FALSE(read_text(R"({"autoBattle": "true"})").auto_battle);
    EXPECT_TRUE(read_text(R"({"autoBattle": true})").auto_battle);
    EXPECT_EQ(read_battle_settings(nullptr).groups.size(), 3U);
    EXPECT_EQ(read_text("[1]").between_battles, BetweenBattlesConfig{});

    const auto settings = read_text(
        R"({"groups": [{"id": "x", "recovery": {"hp": {"threshold": 0, "potionFirstPct": 100},
                                                "mp": {"threshold": 255}}}]})");
    const auto& recovery = settings.groups[2].recovery;
    EXPECT_EQ(recovery.hp.threshold, 1);
    EXPECT_EQ(recovery.hp.potion_first_pct, 99);
    EXPECT_EQ(recovery.mp.threshold, 99);
    EXPECT_EQ(recovery.mp.potion_first_pct, 25);
}

// ---- Turn scenario --------------------------------------------------------------

std::vector<std::pair<SeqStepKind, bool>> rows(const TurnScenario& scenario)
{
    std::vector<std::pair<SeqStepKind, bool>> out;
    for (const auto& step : scenario.seq)
    {
        out.emplace_back(step.kind, step.enabled);
    }
    return out;
}

TEST(BattleTurnScenario, SequenceIsRepairedAndCompleted)
{
    using K = SeqStepKind;
    {
        common::log::ScopedCapture capture;
        with_trace_lines();
        const auto scenario = scenario_of(R"({"seq": [{"kind": "block", "enabled": false}]})");
        EXPECT_EQ(
            rows(scenario),
            (std::vector<std::pair<K, bool>>{
                {K::Block, false},
                {K::BasicHit, true},
                {K::MultiHit, false},
                {K::Aim, false},
                {K::SpellTech, true},
                {K::Tech, false},
                {K::HealHp, false},
                {K::HealMp, false},
                {K::UsePotion, false},
                {K::UseScroll, false}}));
        EXPECT_EQ(
            config_lines(capture),
            (std::vector<std::string>{"TRACE battle settings: group g: seq reconciled in memory (1 -> 10 rows); "
                                      "re-save the group in Settings to persist the upgrade"}));
    }
    {
        common::log::ScopedCapture capture;
        with_trace_lines();
        const auto scenario = scenario_of(
            R"({"seq": [["aim", true], ["aim", false], {"kind": {"tech": null}, "enabled": true},
                        {"kind": "jump", "enabled": true}, {"enabled": true}]})");
        const auto got = rows(scenario);
        ASSERT_EQ(got.size(), 10U);
        EXPECT_EQ(got[0], std::make_pair(K::Aim, true));
        EXPECT_EQ(got[1], std::make_pair(K::Tech, true));
        EXPECT_EQ(got[2], std::make_pair(K::BasicHit, true));
        EXPECT_EQ(got[9], std::make_pair(K::UseScroll, false));
        const auto lines = config_lines(capture);
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_NE(lines[0].find("(5 -> 10 rows)"), std::string::npos) << lines[0];
    }
    for (const char* seq : {R"([])", R"("x")", R"(["basic-hit", "block"])"})
    {
        common::log::ScopedCapture capture;
        const auto scenario = scenario_of(std::string(R"({"seq": )") + seq + "}");
        EXPECT_EQ(scenario.seq, default_turn_scenario().seq) << seq;
        EXPECT_EQ(
            config_lines(capture),
            (std::vector<std::string>{
                "WARN battle settings: group g: seq has no usable rows; using the default order"}))
            << seq;
    }
}

TEST(BattleTurnScenario, HitsAndBlocks)
{
    auto scenario = scenario_of(R"({"hits": {}})");
    EXPECT_EQ(scenario.hits, HitConfig{});
    scenario = scenario_of(R"({"hits": {"singles": {"head": true}}})");
    EXPECT_EQ(scenario.hits.singles, (ZoneSet{true, false, false, false}));
    scenario = scenario_of(R"({"hits": [[true, false, true]]})");
    EXPECT_EQ(scenario.hits.singles, (ZoneSet{true, false, true, false}));
    EXPECT_EQ(scenario.hits.strike_mana, 5);

    scenario = scenario_of(R"({"blocks": {}})");
    EXPECT_EQ(scenario.blocks.zones, (ZoneSet{}));
    EXPECT_EQ(scenario.blocks.doubles, (std::array<bool, 6>{}));
    ASSERT_EQ(scenario.blocks.magic.size(), 6U);
    EXPECT_EQ(scenario.blocks.magic[0].id, "bsp1");
    EXPECT_FALSE(scenario.blocks.magic[5].on);

    const auto defaults = default_turn_scenario();
    EXPECT_EQ(defaults.blocks.doubles, (std::array<bool, 6>{true, false, true, true, false, true}));
    EXPECT_EQ(defaults.blocks.triples, (std::array<bool, 4>{true, false, true, true}));
}

TEST(BattleTurnScenario, SpellListsAreCompletedFromTheCatalog)
{
    common::log::ScopedCapture capture;
    auto scenario = scenario_of(R"({"magic": [{"id": "sp4", "on": true, "maxMana": 30}]})");
    ASSERT_EQ(scenario.magic.size(), 58U);
    EXPECT_EQ(scenario.magic[0], (MagicPick{"sp4", true, 30, 100}));
    EXPECT_EQ(scenario.magic[1], (MagicPick{"sp1", false, std::nullopt, 100}));
    for (std::size_t i = 1; i < scenario.magic.size(); ++i)
    {
        EXPECT_FALSE(scenario.magic[i].on) << scenario.magic[i].id;
        EXPECT_NE(scenario.magic[i].id, "sp4");
    }

    scenario = scenario_of(R"({"magic": [], "spells": [["sp1", true]]})");
    EXPECT_EQ(scenario.magic[0], (MagicPick{"sp1", true, std::nullopt, 100}));
    EXPECT_FALSE(scenario.magic[1].on);

    scenario = scenario_of(R"({"magic": [{"id": "sp99"}]})");
    ASSERT_EQ(scenario.magic.size(), 59U);
    EXPECT_EQ(scenario.magic[0], (MagicPick{"sp99", false, std::nullopt, 100}));
    EXPECT_TRUE(config_lines(capture).empty());

    common::log::ScopedCapture bad;
    scenario = scenario_of(R"({"magic": [{"on": true}], "spells": [["sp2", true]]})");
    EXPECT_EQ(scenario.magic[0].id, "sp2");
    const auto lines = config_lines(bad);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("WARN battle settings: group g: `magic` malformed (")) << lines[0];

    const auto defaults = default_turn_scenario();
    std::size_t spells_on = 0;
    for (const auto& pick : defaults.magic)
    {
        spells_on += pick.on ? 1 : 0;
    }
    std::size_t techs_on = 0;
    for (const auto& pick : defaults.techs)
    {
        techs_on += pick.on ? 1 : 0;
    }
    EXPECT_EQ(spells_on, 17U);
    EXPECT_EQ(techs_on, 9U);
    EXPECT_EQ(defaults.techs.size(), catalog::TECHNIQUE_COUNT);
}

// The picks as read, then each catalog row no pick names, in catalog order:
// checked against that plain rule for lists with repeats, unknown ids and
// the catalog reversed.
TEST(BattleTurnScenario, CompletedListsKeepThePicksAndAddTheMissingRowsInOrder)
{
    const auto completed = [](const std::vector<std::string>& picks, const auto& rows) {
        std::vector<std::string> out = picks;
        for (const auto& row : rows)
        {
            if (std::ranges::find(out, row.id) == out.end())
            {
                out.emplace_back(row.id);
            }
        }
        return out;
    };
    const auto ids_of = [](const auto& picks) {
        std::vector<std::string> out;
        for (const auto& pick : picks)
        {
            out.push_back(pick.id);
        }
        return out;
    };
    std::vector<std::string> reversed_spells;
    for (const auto& row : catalog::SPELLS)
    {
        reversed_spells.insert(reversed_spells.begin(), std::string(row.id));
    }
    std::vector<std::string> reversed_techs;
    for (const auto& row : catalog::TECHNIQUES)
    {
        reversed_techs.insert(reversed_techs.begin(), std::string(row.id));
    }
    const std::string spell = std::string(catalog::SPELLS[3].id);
    const std::string tech = std::string(catalog::TECHNIQUES[5].id);
    const std::string block = std::string(catalog::BLOCK_SPELLS[1].id);
    const std::vector<std::vector<std::string>> lists = {
        {spell},
        {"zz", spell, spell, "zz"},
        {tech, block, spell},
        reversed_spells,
        reversed_techs,
    };
    for (const auto& list : lists)
    {
        json magic = json::array();
        json techs = json::array();
        json blocks = json::array();
        for (const auto& id : list)
        {
            magic.push_back({{"id", id}, {"on", true}});
            techs.push_back({{"id", id}, {"on", true}});
            blocks.push_back({{"id", id}});
        }
        const json group = {{"magic", magic}, {"techs", techs}, {"blocks", {{"magic", blocks}}}};
        const auto scenario = read_turn_scenario(group, "g");
        EXPECT_EQ(ids_of(scenario.magic), completed(list, catalog::SPELLS)) << group.dump();
        EXPECT_EQ(ids_of(scenario.techs), completed(list, catalog::TECHNIQUES)) << group.dump();
        EXPECT_EQ(ids_of(scenario.blocks.magic), completed(list, catalog::BLOCK_SPELLS)) << group.dump();
    }
}

TEST(BattleTurnScenario, MinimumMpPercentIsClampedAndRounded)
{
    struct Case
    {
        const char* value;
        std::uint8_t want;
    };

    const Case cases[] =
        {{"33.5", 34}, {"12.5", 13}, {"100.4", 100}, {"-5", 0}, {"250", 100}, {"40", 40}, {R"("50")", 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(scenario_of(std::string(R"({"spells_min_mp_pct": )") + c.value + "}").spells_min_mp_pct, c.want)
            << c.value;
    }
}

TEST(BattleGroupNames, BuiltInNameThenTrimmedNameThenId)
{
    struct Case
    {
        const char* groups;
        const char* id;
        std::optional<std::string> name;
    };

    const std::vector<Case> cases{
        // A built-in group goes by its own name, whatever the element says.
        {R"([{"id":"bosses","name":"Мои"}])", "bosses", "Боссы"},
        {R"([{"id":"g1","name":"  Орки  "}])", "g1", "Орки"},
        {R"([{"id":"g1","name":"   "}])", "g1", "g1"},
        {R"([{"id":"g1","name":7}])", "g1", "g1"},
        {R"([{"id":"g1"}])", "g1", "g1"},
        // The first group with the id counts; other shapes are passed over.
        {R"([["g1"],{"id":7},{"id":"g1","name":"А"},{"id":"g1","name":"Б"}])", "g1", "А"},
        {R"([{"id":"g1","name":"А"}])", "G1", std::nullopt},
        {R"([])", "g1", std::nullopt},
        {R"({"id":"g1"})", "g1", std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(find_battle_group_name(json::parse(c.groups), c.id), c.name) << c.groups << " / " << c.id;
    }
}

TEST(BattleGroupSwitch, SetsOnOfEveryListedGroupAndSaysWhichWereFound)
{
    json groups = json::parse(R"([{"id":"a","on":true},{"id":"b","on":false},"x",{"id":"a","on":true}])");
    const std::vector<std::string> ids{"a", "gone", "b"};
    EXPECT_EQ(switch_battle_groups(groups, ids, false), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(groups, json::parse(R"([{"id":"a","on":false},{"id":"b","on":false},"x",{"id":"a","on":false}])"));

    // Already in that state still counts as found; the value is left alone.
    const std::vector<std::string> one{"b"};
    EXPECT_EQ(switch_battle_groups(groups, one, false), std::vector<bool>{true});
    EXPECT_EQ(groups[1], json::parse(R"({"id":"b","on":false})"));

    json not_a_list = json::object();
    EXPECT_EQ(switch_battle_groups(not_a_list, one, true), std::vector<bool>{false});
    EXPECT_EQ(not_a_list, json::object());
}

} // namespace

} // namespace config_test
