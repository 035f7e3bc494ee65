/*
 * Tests two settings migrations that edit a map of JSON sections in place. The first takes
 * setIslandTarget timers out of the timers section and, if exactly two of them form a usable daily
 * pair, writes them as a schedule under movement.island. The second moves the restoreElixir block
 * from battle to doctor. Results are compared as whole JSON values, so stray members would show,
 * and repeated runs must leave the settings alone. The small builders at the top supply timers
 * that individual tests then spoil in one respect.
 */
#include "ruzad_ived/migrations/migrations.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace migrations_test
{

namespace
{

namespace mg = ruzad_ived::migrations;
namespace s = ruzad_ived::settings;
using nlohmann::json;

// The default days value 127 has its seven low bits set, which the parser takes as daily. Tests
// pass 31 or 0 to break that. The tile goes in unchecked, so malformed ones can be built too.
json legacy(const char* tile, int hour, int minute, bool enabled = true, int days = 127)
{
    return json{
        {"id", std::string("island-") + tile},
        {"enabled", enabled},
        {"action", {{"kind", "setIslandTarget"}, {"tile", tile}}},
        {"trigger", {{"kind", "at"}, {"hour", hour}, {"minute", minute}, {"days", days}}},
    };
}

json other(const char* id)
{
    return json{
        {"id", id},
        {"action", {{"kind", "castleBuff"}}},
        {"trigger", {{"kind", "after"}, {"secs", 60}}},
    };
}

// The section is an object that has a member of the same name, hence the doubled
// at("timers").at("timers") in the tests.
s::SectionMap with_timers(std::vector<json> timers)
{
    s::SectionMap plugins;
    plugins["timers"] = json{{"timers", timers}};
    return plugins;
}

// Using at makes a section or member that was not written throw and fail the test, where
// operator[] on the map would insert an empty one. The reference points into plugins and lasts no
// longer than that entry.
const json& island_of(const s::SectionMap& plugins)
{
    return plugins.at("movement").at("island");
}

TEST(IslandTimerMigration, turns_a_daily_pair_into_the_island_schedule_once)
{
    auto plugins = with_timers({legacy("11-396", 22, 0), legacy("11-397", 8, 0)});
    plugins["movement"] = json{{"followPlayer", true}, {"island", {{"enabled", true}, {"renewEarly", true}}}};
    // The 08:00 timer becomes the scheduled target, lasting until the 22:00 timer takes over, and
    // the 22:00 tile becomes the plain target. So 11-397 holds from 08:00 to 22:00 and 11-396 the
    // rest of the day. Members already in island, such as renewEarly, are merged with and not
    // replaced.
    EXPECT_EQ(mg::migrate_island_target_timers(plugins), mg::IslandTimerMigration::ScheduleWritten);
    EXPECT_EQ(island_of(plugins), json::parse(R"({"enabled": true, "renewEarly": true, "target": "11-396",
            "schedule": {"enabled": true, "from": "08:00", "to": "22:00", "target": "11-397"}})"));
    EXPECT_EQ(plugins.at("movement").at("followPlayer"), true);
    EXPECT_EQ(plugins.at("timers"), json::parse(R"({"timers": []})"));

    auto after = plugins;
    // With the legacy timers gone, a second run has no input left, which is what makes the
    // migration safe to repeat.
    EXPECT_EQ(mg::migrate_island_target_timers(plugins), mg::IslandTimerMigration::NothingToDo);
    EXPECT_EQ(plugins, after);
}

TEST(IslandTimerMigration, writes_a_disabled_schedule_when_either_timer_was_disabled)
{
    auto plugins = with_timers({legacy("11-396", 22, 0), legacy("11-397", 8, 0, false)});
    EXPECT_EQ(mg::migrate_island_target_timers(plugins), mg::IslandTimerMigration::ScheduleWritten);
    // One disabled timer switches the whole schedule off, yet the pair's times and tiles are still
    // written.
    EXPECT_EQ(island_of(plugins)["schedule"]["enabled"], false);
}

TEST(IslandTimerMigration, keeps_the_earlier_timer_first_at_equal_levels)
{
    // 28-462 and 28-492 are both level 25.
    auto plugins = with_timers({legacy("28-492", 6, 5), legacy("28-462", 19, 45)});
    // With no level difference to choose by, the 06:05 timer, first both in the list and in the
    // day, gets the scheduled window, and 28-462 becomes the plain target.
    EXPECT_EQ(mg::migrate_island_target_timers(plugins), mg::IslandTimerMigration::ScheduleWritten);
    EXPECT_EQ(island_of(plugins), json::parse(R"({"target": "28-462",
            "schedule": {"enabled": true, "from": "06:05", "to": "19:45", "target": "28-492"}})"));
}

TEST(IslandTimerMigration, replaces_island_members_that_are_not_objects)
{
    auto plugins = with_timers({legacy("11-396", 22, 0), legacy("11-397", 8, 0)});
    // First island and then movement itself has the wrong type. The old value is given up for an
    // object, so bad settings cannot block the migration.
    plugins["movement"] = json{{"island", 5}};
    EXPECT_EQ(mg::migrate_island_target_timers(plugins), mg::IslandTimerMigration::ScheduleWritten);
    EXPECT_EQ(island_of(plugins)["schedule"]["target"], "11-397");
    plugins = with_timers({legacy("11-396", 22, 0), legacy("11-397", 8, 0)});
    plugins["movement"] = "broken";
    EXPECT_EQ(mg::migrate_island_target_timers(plugins), mg::IslandTimerMigration::ScheduleWritten);
    EXPECT_EQ(island_of(plugins)["target"], "11-396");
}

struct RemovedCase
{
    const char* what;
    std::vector<json> timers;
};

TEST(IslandTimerMigration, removes_timers_that_make_no_usable_pair_without_a_schedule)
{
    // Builds a timer with an empty weekday mask, which counts as daily only through repeatSecs.
    // That member sits on the timer itself, not inside its trigger; nullopt leaves it out.
    auto no_days = [](const char* tile, int hour, std::optional<json> repeat) {
        auto timer = legacy(tile, hour, 0, true, 0);
        if (repeat)
        {
            timer["repeatSecs"] = *repeat;
        }
        return timer;
    };
    auto with_second = [](json timer, int second) {
        timer["trigger"]["second"] = second;
        return timer;
    };
    // Each row has one flaw, mostly beside a partner that is fine by itself. Three timers are not
    // cut down to two, and 31 lacks two of the bits in 127. Seconds are ignored, so 08:00:30 and
    // 08:00 leave a window of no length. 11-398 has the form of a tile but is no known spot. The
    // timers are removed even so, because nothing could use them later.
    const std::vector<RemovedCase> cases = {
        {"one", {legacy("11-396", 22, 0)}},
        {"three", {legacy("11-396", 22, 0), legacy("11-397", 8, 0), legacy("11-427", 12, 0)}},
        {"two islands", {legacy("11-397", 22, 0), legacy("28-462", 8, 0)}},
        {"same spot", {legacy("11-397", 22, 0), legacy("11-397", 8, 0)}},
        {"same time", {legacy("11-396", 8, 0), legacy("11-397", 8, 0)}},
        {"same time apart from seconds", {with_second(legacy("11-396", 8, 0), 30), legacy("11-397", 8, 0)}},
        {"some weekdays", {legacy("11-396", 22, 0, true, 31), legacy("11-397", 8, 0)}},
        {"no weekdays, hourly", {no_days("11-396", 22, 3600), legacy("11-397", 8, 0)}},
        {"no weekdays, no repeat", {no_days("11-396", 22, std::nullopt), legacy("11-397", 8, 0)}},
        {"no weekdays, repeat as text", {no_days("11-396", 22, json("86400")), legacy("11-397", 8, 0)}},
        {"not a spot", {legacy("11-398", 22, 0), legacy("11-397", 8, 0)}},
        {"not a tile", {legacy("abc", 22, 0), legacy("11-397", 8, 0)}},
        {"hour 24", {legacy("11-396", 24, 0), legacy("11-397", 8, 0)}},
    };
    for (const auto& c : cases)
    {
        auto plugins = with_timers(c.timers);
        EXPECT_EQ(mg::migrate_island_target_timers(plugins), mg::IslandTimerMigration::TimersRemoved) << c.what;
        EXPECT_EQ(plugins.at("timers").at("timers"), json::array()) << c.what;
        // Even an empty movement section would be a change the user never asked for.
        EXPECT_FALSE(plugins.contains("movement")) << c.what;
    }
}

TEST(IslandTimerMigration, keeps_an_existing_schedule_untouched)
{
    // A schedule that is already there wins even when disabled, and its target keeps its
    // surrounding blanks: nothing in movement is rewritten, only the timers go.
    auto plugins = with_timers({legacy("11-396", 22, 0), legacy("11-397", 8, 0)});
    plugins["movement"] = json::parse(R"({"island": {"target": "28-465",
        "schedule": {"enabled": false, "from": "01:00", "to": "02:00", "target": " 28-462 "}}})");
    auto movement = plugins["movement"];
    EXPECT_EQ(mg::migrate_island_target_timers(plugins), mg::IslandTimerMigration::TimersRemoved);
    EXPECT_EQ(plugins["movement"], movement);
    EXPECT_EQ(plugins.at("timers").at("timers"), json::array());

    // A blank schedule target is no schedule.
    plugins = with_timers({legacy("11-396", 22, 0), legacy("11-397", 8, 0)});
    plugins["movement"] = json::parse(R"({"island": {"schedule": {"target": " \u00a0"}}})");
    EXPECT_EQ(mg::migrate_island_target_timers(plugins), mg::IslandTimerMigration::ScheduleWritten);
}

TEST(IslandTimerMigration, keeps_other_timers_in_their_order)
{
    // The legacy timers stand between the others, so removal must close the gaps without
    // reordering what stays.
    auto plugins = with_timers({other("a"), legacy("11-396", 22, 0), other("b"), legacy("11-397", 8, 0), other("c")});
    EXPECT_EQ(mg::migrate_island_target_timers(plugins), mg::IslandTimerMigration::ScheduleWritten);
    EXPECT_EQ(plugins.at("timers").at("timers"), json::array({other("a"), other("b"), other("c")}));
}

TEST(IslandTimerMigration, finds_nothing_to_do_without_legacy_timers)
{
    // Element 0 stays an empty map. The others have a section of the wrong type, no list, an empty
    // list, and a kind with a capital S, which is not taken for the legacy one.
    std::vector<s::SectionMap> documents(5);
    documents[1]["timers"] = "x";
    documents[2]["timers"] = json::object();
    documents[3]["timers"] = json{{"timers", json::array()}};
    documents[4] = with_timers({other("a"), json{{"action", {{"kind", "SetIslandTarget"}}}}});
    for (auto& plugins : documents)
    {
        auto before = plugins;
        EXPECT_EQ(mg::migrate_island_target_timers(plugins), mg::IslandTimerMigration::NothingToDo);
        EXPECT_EQ(plugins, before);
    }
}

TEST(LegacyIslandTimer, reads_the_spot_the_time_and_the_switch)
{
    auto timer = legacy(" 11-397 ", 7, 30);
    // Seconds are dropped from the time, the hour is padded to two digits, and the blanks around
    // the tile are trimmed.
    timer["trigger"]["second"] = 15;
    auto read = mg::parse_legacy_island_timer(timer);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->spot->tile, "11-397");
    EXPECT_EQ(read->time, "07:30");
    EXPECT_TRUE(read->enabled);

    // Only a JSON true counts as enabled. Text or a missing member reads as off, but the timer
    // itself is still accepted.
    timer["enabled"] = "yes";
    EXPECT_FALSE(mg::parse_legacy_island_timer(timer)->enabled);
    timer.erase("enabled");
    EXPECT_FALSE(mg::parse_legacy_island_timer(timer)->enabled);

    struct Case
    {
        int days;
        std::optional<json> repeat;
        bool daily;
    };

    // A mask is daily if it contains all of 127, so the extra bit in 255 does no harm. Repeating
    // counts only with mask 0 and the integer 86400, the seconds of 24 hours: 86400.0 is refused,
    // and 64 is not rescued by a repeat.
    for (const auto& c : std::vector<Case>{
             {127, std::nullopt, true},
             {255, std::nullopt, true},
             {0, json(86400), true},
             {0, json(3600), false},
             {0, json(86400.0), false},
             {0, std::nullopt, false},
             {64, json(86400), false},
         })
    {
        auto t = legacy("11-397", 7, 30, true, c.days);
        if (c.repeat)
        {
            t["repeatSecs"] = *c.repeat;
        }
        EXPECT_EQ(mg::parse_legacy_island_timer(t).has_value(), c.daily) << c.days;
    }

    auto after = legacy("11-397", 7, 30);
    after["trigger"] = json{{"kind", "after"}, {"secs", 60}};
    EXPECT_FALSE(mg::parse_legacy_island_timer(after).has_value());
    auto no_trigger = legacy("11-397", 7, 30);
    no_trigger.erase("trigger");
    EXPECT_FALSE(mg::parse_legacy_island_timer(no_trigger).has_value());
    auto tile_number = legacy("11-397", 7, 30);
    tile_number["action"]["tile"] = 11397;
    EXPECT_FALSE(mg::parse_legacy_island_timer(tile_number).has_value());
    // An input that is not an object must give nullopt rather than a JSON type exception.
    EXPECT_FALSE(mg::parse_legacy_island_timer(json::array()).has_value());
}

TEST(RestoreElixirMove, moves_the_battle_block_to_the_doctor_once)
{
    s::SectionMap plugins;
    plugins["battle"] = json::parse(R"({"enabled": true, "restoreElixir": {"hpEnabled": true, "hpThreshold": 40}})");
    EXPECT_TRUE(mg::move_restore_elixir_to_doctor(plugins));
    EXPECT_EQ(plugins["battle"], json::parse(R"({"enabled": true})"));
    EXPECT_EQ(plugins["doctor"], json::parse(R"({"restoreElixir": {"hpEnabled": true, "hpThreshold": 40}})"));
    auto after = plugins;
    // False reports that nothing moved, since battle has no block any more.
    EXPECT_FALSE(mg::move_restore_elixir_to_doctor(plugins));
    EXPECT_EQ(plugins, after);
}

TEST(RestoreElixirMove, keeps_the_doctor_block_when_both_have_one)
{
    s::SectionMap plugins;
    plugins["battle"] = json::parse(R"({"restoreElixir": {"hpEnabled": true}})");
    plugins["doctor"] = json::parse(R"({"restoreElixir": {"hpEnabled": false}, "kits": 1})");
    // The doctor's block wins whole, with no merging of members. The result is still true because
    // the battle copy was dropped.
    EXPECT_TRUE(mg::move_restore_elixir_to_doctor(plugins));
    EXPECT_EQ(plugins["battle"], json::object());
    EXPECT_EQ(plugins["doctor"], json::parse(R"({"restoreElixir": {"hpEnabled": false}, "kits": 1})"));
}

TEST(RestoreElixirMove, leaves_a_block_that_is_not_an_object)
{
    s::SectionMap plugins;
    plugins["battle"] = json::parse(R"({"restoreElixir": true})");
    auto before = plugins;
    // Both functions run before the comparison, so neither may remove a block it cannot use.
    EXPECT_EQ(mg::take_battle_restore_elixir(plugins), std::nullopt);
    EXPECT_FALSE(mg::move_restore_elixir_to_doctor(plugins));
    EXPECT_EQ(plugins, before);

    s::SectionMap no_battle;
    EXPECT_FALSE(mg::move_restore_elixir_to_doctor(no_battle));
    // Looking up battle must not insert it, as operator[] on the map would.
    EXPECT_TRUE(no_battle.empty());
    s::SectionMap battle_text;
    battle_text["battle"] = "x";
    EXPECT_EQ(mg::take_battle_restore_elixir(battle_text), std::nullopt);

    s::SectionMap doctor_text;
    doctor_text["battle"] = json::parse(R"({"restoreElixir": {"mpEnabled": true}})");
    // A doctor section that is no object is replaced, otherwise the block taken from battle would
    // be lost.
    doctor_text["doctor"] = 3;
    EXPECT_TRUE(mg::move_restore_elixir_to_doctor(doctor_text));
    EXPECT_EQ(doctor_text["doctor"], json::parse(R"({"restoreElixir": {"mpEnabled": true}})"));
}

} // namespace

} // namespace migrations_test
