/*
 * Pins the texts, saved form and run bookkeeping of the timers plugin with fixed inputs and exact
 * expected values. The label and notice tests feed actions and run results straight to the text
 * functions. The saved-form tests write a timer to JSON, read it back, and place a timer list
 * inside a larger settings section. The outcome tests follow a run's result into the timer, the
 * run memory and the dirty flag, and from that memory back into an older copy of the timers.
 */
#include "ruzad_ived/plugins/timers/timers.hpp"

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/movement/grid.hpp"

namespace timers_test
{

namespace
{

namespace t = ruzad_ived::plugins::timers;
namespace r = ruzad_ived::plugins::timers::result;
namespace st = ruzad_ived::plugins::timers::settings::timers;
namespace ta = ruzad_ived::plugins::timers::settings::timer_action;
using nlohmann::json;

// The shared fixture is an enabled timer without a repeat interval, set for 12:00:00. The arming
// time of 1000 matters to the restore test, which matches recorded outcomes against it.
st::Timer one_shot(std::string id)
{
    st::Timer timer;
    timer.id = std::move(id);
    timer.enabled = true;
    timer.action = ta::UseItem{"elixir", 1};
    timer.trigger = st::At{12, 0, 0, 0};
    timer.armed_at_ms = 1000;
    return timer;
}

TEST(TimerTexts, short_durations_drop_what_is_below_their_unit)
{
    // Values are cut down, not rounded: 119 s is still one minute. From an hour up, seconds vanish
    // and a zero minute part is left out, so 3659 gives just "1 ч", while 7322 = 2 × 3600 + 2 × 60
    // + 2 gives two hours and two minutes.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "0 с"},
        {59, "59 с"},
        {60, "1 мин"},
        {119, "1 мин"},
        {300, "5 мин"},
        {3600, "1 ч"},
        {3659, "1 ч"},
        {3660, "1 ч 1 мин"},
        {7322, "2 ч 2 мин"},
    };
    for (const auto& [secs, text] : cases)
    {
        EXPECT_EQ(t::short_duration_text(secs), text) << secs;
    }
}

TEST(TimerTexts, labels_of_the_kinds_without_lookups)
{
    const std::string forty(40, 'x');
    // 41 characters but 42 bytes in UTF-8, since the Cyrillic letter takes two. The 40-character
    // limit must count characters: the expected label keeps that letter and 39 others before the
    // ellipsis. A cut at 40 bytes would keep only 38 others.
    const std::string cyrillic_41 = "Ж" + std::string(40, 'a');
    EXPECT_EQ(t::telegram_label(forty), forty);
    EXPECT_EQ(t::telegram_label(forty + "y"), forty + "…");
    EXPECT_EQ(t::telegram_label(cyrillic_41), "Ж" + std::string(39, 'a') + "…");
    // A set whose name can't be found arrives as nullopt and is shown as deleted instead of with
    // an empty name.
    EXPECT_EQ(t::set_label(std::nullopt), "Сет: (удалён)");
    EXPECT_EQ(t::set_label(std::string("Утро")), "Сет: Утро");

    // Several action kinds share one "unavailable target" text. Where such an action carries an
    // on/off flag, the switch-on or switch-off prefix is still put before it.
    const std::pair<ta::TimerAction, const char*> cases[] = {
        {ta::UseAbility{ta::AbilityKind::Berserker}, "Берсеркер"},
        {ta::EquipComplect{"K"}, "Комплект: K"},
        {ta::SetAuto{ta::AutoTarget::Hunt, false}, "Выключить: Авто-охота"},
        {ta::CastleBuff{}, "Бафф замка"},
        {ta::FairQuests{}, "Недоступная цель"},
        {ta::AutoLab{}, "Недоступная цель"},
        {ta::AutoFort{true}, "Включить: Недоступная цель"},
        {ta::AutoGladiator{false}, "Выключить: Недоступная цель"},
    };
    for (const auto& [action, label] : cases)
    {
        EXPECT_EQ(t::plain_action_label(action), label) << label;
    }
}

TEST(TimerTexts, walk_labels_name_the_place_the_map_and_the_towns_know)
{
    auto tiles = test_grid::blank_grid();
    test_grid::open_block(tiles, 0, 1, 0, 0);
    test_grid::at(tiles, 0, 0).label = "Поляна";
    const auto graph = test_grid::build(std::move(tiles));
    // The ids are read from the built graph because the tile list was moved into it. The first
    // tile carries the label set above and the second has none.
    const std::string named = graph.tiles[0].id;
    const std::string bare = graph.tiles[1].id;
    EXPECT_EQ(t::tile_label(&graph, named), "Поляна (" + named + ")");
    EXPECT_EQ(t::tile_label(&graph, bare), bare) << "a tile without a name";
    EXPECT_EQ(t::tile_label(&graph, "999-1"), "999-1") << "a tile the map does not hold";
    // Without a graph, the bare id is the label, so a walk timer can still be shown when no map is
    // at hand.
    EXPECT_EQ(t::tile_label(nullptr, named), named);

    namespace town = ruzad_ived::plugins::movement::town;
    using Target = ruzad_ived::page::city::BuildingTarget;
    const std::vector<town::TownBuildingRow> rows{
        {.town = "forpost",
         .town_name = "Форпост",
         .name = "Таверна",
         .kind = "unknown",
         .quarter = "loc5",
         .enter = {.kind = town::BuildingEnter::Kind::Build, .text = "bar0"}},
        {.town = "city2",
         .town_name = "Октал",
         .name = "Арена",
         .kind = "arena",
         .quarter = "city2_1",
         .enter = {.kind = town::BuildingEnter::Kind::Code, .text = "arena"}},
    };
    // When no row matches, the label falls back to town/Variant("text"), with quotes in the text
    // escaped. The target "arena" exists in city2 as Code, so asking for it as Build there, or as
    // Code in forpost, has to miss.
    const std::pair<ta::GoToBuilding, std::string> cases[] = {
        {{"forpost", {Target::Build{"bar0"}}}, "Таверна (Форпост)"},
        {{"city2", {Target::Code{"arena"}}}, "Арена (Октал)"},
        // The variant, the text and the town must all match.
        {{"city2", {Target::Build{"arena"}}}, "city2/Build(\"arena\")"},
        {{"forpost", {Target::Code{"arena"}}}, "forpost/Code(\"arena\")"},
        {{"city2", {Target::Code{"a\"b"}}}, "city2/Code(\"a\\\"b\")"},
    };
    for (const auto& [action, label] : cases)
    {
        EXPECT_EQ(t::building_label(rows, action), label);
    }
    EXPECT_EQ(t::building_label(town::list_town_buildings(), {"city2", {Target::Code{"arena"}}}), "Арена (Октал)")
        << "the shipped catalog";
}

TEST(TimerTexts, notice_texts_count_what_earlier_runs_used)
{
    // A nullopt text means the result produces no notice at all, which differs from an empty one.
    struct Case
    {
        ta::TimerAction action;
        std::uint8_t used_before;
        t::TimerRunResult result;
        std::optional<std::string> text;
    };

    // Uses from earlier runs are added to those of this run, and the sums stop at 255: with 200
    // used before, PartlyUsed{100, 120} would give 300 of 320 and is shown as 255 of 255. A
    // refusal after 1 earlier use and 1 new one reports ×2 plus the reason; with no uses on either
    // side it reports only that the item wasn't used.
    const Case cases[] = {
        {ta::UseItem{"e", 1}, 0, r::Done{}, "«L» — использовано."},
        {ta::UseItem{"e", 3}, 0, r::Done{}, "«L» — использовано ×3."},
        {ta::UseItem{"e", 3}, 200, r::PartlyUsed{100, 120}, "«L» — использовано ×255 из 255."},
        {ta::UseItem{"e", 3}, 0, r::OutOfStock{false}, "нет предмета «L» — таймер отключён."},
        {ta::UseItem{"e", 3}, 0, r::UnavailableNow{}, std::nullopt},
        {ta::UseItem{"e", 3}, 0, r::Interrupted{1}, std::nullopt},
        {ta::UseItem{"e", 3}, 0, r::Refused{"cap", 0}, "«L» не использован — предел одновременного использования."},
        {ta::UseItem{"e", 3},
         1,
         r::Refused{"cap", 1},
         "«L» — использовано ×2, остальное — предел одновременного использования."},
        {ta::EquipComplect{"K"}, 0, r::Done{}, "комплект «K» надет."},
        {ta::SendTelegram{"m"}, 0, r::NotAvailable{}, "«L» — Telegram не настроен, не отправлено."},
        {ta::UseAbility{}, 0, r::NotAvailable{}, "абилити «L» — недоступна."},
        {ta::SetAuto{ta::AutoTarget::Island, true},
         0,
         r::NotStarted{"нет точки"},
         "Режим островов не включён — нет точки."},
        {ta::SetBattleGroup{"g", true}, 0, r::Done{}, "«G» — включена."},
        {ta::AutoFort{false}, 0, r::Done{}, "Недоступная цель — выключен."},
        {ta::UseItem{"e", 1}, 0, r::Late{300}, std::nullopt},
    };
    for (const Case& c : cases)
    {
        // The battle group label comes with its switch-on prefix and quotes, as the expected
        // notice must drop that prefix and keep just the quoted name before stating the new state.
        const std::string label = std::holds_alternative<ta::SetBattleGroup>(c.action) ? "Включить: «G»" : "L";
        EXPECT_EQ(t::timer_notice_text(c.action, label, c.used_before, c.result), c.text)
            << (c.text ? *c.text : "none");
    }
    // The castle buff has its own stop wording, which ignores the label; the walk action gets the
    // general sentence with the label in it.
    EXPECT_EQ(t::timer_stopped_text(ta::CastleBuff{}, "L", "why"), "Авто-баф по таймеру остановлен: why");
    EXPECT_EQ(t::timer_stopped_text(ta::GoToTile{"1"}, "L", "why"), "Таймер «L» остановлен: why");
}

TEST(TimerSavedForm, keys_are_sorted_and_the_optional_members_always_written)
{
    st::Timer timer = one_shot("a");
    const std::string text = t::timer_json(timer).dump();
    // The exact string fixes the stored format: sorted keys, null for an absent repeat interval or
    // outcome, and no "days" key when its value is 0. Changing a key or a kind name here would
    // change what is found in saved settings.
    EXPECT_EQ(
        text,
        R"({"action":{"count":1,"item":"elixir","kind":"useItem"},"armedAtMs":1000,)"
        R"("catchup":{"kind":"within","secs":1800},"enabled":true,"id":"a","lastOutcome":null,)"
        R"("repeatAnchor":"grid","repeatSecs":null,"trigger":{"hour":12,"kind":"at","minute":0,"second":0}})");

    // The fourth value is the day field. It is now non-zero, so it must appear in the JSON.
    timer.trigger = st::At{1, 2, 3, 5};
    timer.repeat_secs = 60;
    timer.last_outcome = st::TimerOutcome{st::TimerOutcomeKind::ProcFailed, 7};
    timer.action = ta::GoToBuilding{"city2", {ruzad_ived::page::city::BuildingTarget::Code{"x"}}};
    const json again = t::timer_json(timer);
    EXPECT_EQ(again["trigger"]["days"], 5);
    EXPECT_EQ(again["repeatSecs"], 60);
    EXPECT_EQ(again["lastOutcome"].dump(), R"({"atMs":7,"kind":"procfailed"})");
    EXPECT_EQ(again["action"].dump(), R"({"enter":{"Code":"x"},"kind":"goToBuilding","town":"city2"})");

    // What is written reads back as the same timer.
    st::TimerCursor cursor(json::array_t{again});
    EXPECT_EQ(st::deserialize_timer(cursor), timer);
}

TEST(TimerSavedForm, the_section_keeps_its_other_keys)
{
    // The old "timers" value is replaced outright, not merged: the 1 is gone after an empty list
    // is stored, while the neighbouring key survives.
    json section = json{{"lastSeenComplects", json::array({"K"})}, {"timers", json::array({1})}};
    t::store_timers_in_section(section, t::timers_json({}));
    EXPECT_EQ(section.dump(), R"({"lastSeenComplects":["K"],"timers":[]})");
    // A section that isn't an object can't hold keys, so it is replaced by a fresh object
    // containing just the timers.
    json odd = "text";
    t::store_timers_in_section(odd, t::timers_json({one_shot("a")}));
    ASSERT_TRUE(odd.is_object());
    EXPECT_EQ(odd.size(), 1U);
    EXPECT_EQ(odd["timers"][0]["id"], "a");
}

TEST(TimerOutcomes, recording_disarms_one_shots_and_lost_targets)
{
    struct Case
    {
        bool repeating;
        std::uint8_t code;
        bool enabled_after;
    };

    // The one-shots here end disabled whatever the code. A repeating timer stays armed after codes
    // 0 and 4, but 2, 3 and 7 disarm it despite its interval.
    const Case cases[] = {
        {true, 4, true},
        {false, 4, false},
        {true, 3, false},
        {false, 3, false},
        {true, 0, true},
        {true, 2, false},
        {true, 7, false},
    };
    for (const Case& c : cases)
    {
        st::Timer timer = one_shot("a");
        if (c.repeating)
        {
            timer.repeat_secs = 3600;
        }
        t::TimerRunMemory memory;
        // The three maps are seeded with 5, not with the occurrence 5000 recorded below. They must
        // still end up empty, so leftovers are erased by timer id, whatever occurrence they came
        // from.
        memory.retries["a"] = {5, 1};
        memory.used_so_far["a"] = {5, 1};
        memory.held_notified["a"] = 5;
        bool dirty = false;
        t::record_timer_outcome(timer, memory, dirty, 5000, c.code, 9000);
        EXPECT_EQ(timer.enabled, c.enabled_after) << int(c.code) << c.repeating;
        EXPECT_TRUE(dirty);
        // With the default grid anchor the stored time is the scheduled occurrence, 5000, and not
        // the clock reading 9000.
        EXPECT_EQ(timer.last_outcome, (st::TimerOutcome{static_cast<st::TimerOutcomeKind>(c.code), 5000}));
        EXPECT_EQ(memory.outcomes.at("a").disarmed, !c.enabled_after);
        EXPECT_TRUE(memory.retries.empty() && memory.used_so_far.empty() && memory.held_notified.empty());
    }
}

TEST(TimerOutcomes, an_after_execute_anchor_records_the_wall_clock)
{
    st::Timer timer = one_shot("a");
    timer.repeat_secs = 60;
    timer.repeat_anchor = st::RepeatAnchor::AfterExecute;
    t::TimerRunMemory memory;
    bool dirty = false;
    t::record_timer_outcome(timer, memory, dirty, 5000, 0, 9000);
    // This anchor swaps the stored time for the clock reading, 9000. The memory entry still keeps
    // the occurrence, 5000, so the run can be tied to its schedule.
    EXPECT_EQ(timer.last_outcome->at_ms, 9000U);
    EXPECT_EQ(memory.outcomes.at("a").occurrence_ms, 5000U);
}

TEST(TimerOutcomes, a_stale_snapshot_gets_the_recorded_outcome_back)
{
    t::TimerRunMemory memory;
    // The fields are the outcome time, the outcome code, the occurrence, the arming time and the
    // disarmed flag. Both timers below were armed at 1000, so the entry for "a" applies and the
    // one for "b", armed at 2222, doesn't.
    memory.outcomes["a"] = t::RecordedOutcome{9000, 0, 5000, 1000, true};
    memory.outcomes["b"] = t::RecordedOutcome{9000, 0, 5000, 2222, true};
    std::vector<st::Timer> timers{one_shot("a"), one_shot("b")};
    EXPECT_EQ(t::restore_recorded_outcomes(timers, memory), 1U);
    EXPECT_FALSE(timers[0].enabled);
    EXPECT_EQ(timers[0].last_outcome, (st::TimerOutcome{st::TimerOutcomeKind::Fired, 9000}));
    // Another arming epoch: the edit wins.
    EXPECT_TRUE(timers[1].enabled);
    // The result counts timers that were changed. A second pass finds nothing left to restore and
    // returns 0, so repeating the call is harmless.
    EXPECT_EQ(t::restore_recorded_outcomes(timers, memory), 0U);
}

TEST(TimerOutcomes, retry_counts_belong_to_one_occurrence)
{
    // Each id holds a count for one occurrence. Asking about another occurrence reads 0, and
    // bumping for it starts again at 1 in place of the old count.
    t::OccurrenceCounts counts;
    EXPECT_EQ(t::retry_count_for(counts, "a", 1), 0);
    EXPECT_EQ(t::bump_retry_count(counts, "a", 1), 1);
    EXPECT_EQ(t::bump_retry_count(counts, "a", 1), 2);
    EXPECT_EQ(t::retry_count_for(counts, "a", 1), 2);
    EXPECT_EQ(t::retry_count_for(counts, "a", 2), 0);
    // Seeds the top of the 8-bit range directly. The next bump must stay at 255, since wrapping to
    // 0 would make an exhausted timer look like one never retried.
    t::put_occurrence_count(counts, "a", 1, 255);
    EXPECT_EQ(t::bump_retry_count(counts, "a", 1), 255);
    EXPECT_EQ(t::bump_retry_count(counts, "a", 2), 1);
}

} // namespace

} // namespace timers_test
