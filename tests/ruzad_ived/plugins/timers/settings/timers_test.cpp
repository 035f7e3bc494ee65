/*
 * Feeds stored timer records through the loader: TimerCursor holds the array, deserialize_timer
 * hands out the next readable timer until none is left, and load() collects them. A record that
 * can't be read or breaks a rule is dropped alone, while its neighbours still load. Many tests
 * patch one member of the valid record from timer_with() and look at the result through
 * load_one(), so a lost timer points to that member. The last test calls the readers of single
 * records for their error texts, which load() doesn't pass on.
 */
#include "ruzad_ived/plugins/timers/settings/timers.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace timers_test
{

namespace
{

namespace tm = ruzad_ived::plugins::timers::settings::timers;
namespace ta = ruzad_ived::plugins::timers::settings::timer_action;
using nlohmann::json;

std::vector<tm::Timer> load(const json& array)
{
    tm::TimerCursor cursor(array.get<json::array_t>());
    std::vector<tm::Timer> timers;
    // An empty result means the end of the array and not a bad record. deserialize_timer steps
    // over bad ones itself; otherwise the first of them would end this loop and lose the timers
    // behind it.
    while (auto timer = tm::deserialize_timer(cursor))
    {
        timers.push_back(std::move(*timer));
    }
    return timers;
}

// A readable daily timer; `patch` replaces or adds members.
json timer_with(const json& patch)
{
    json timer = {
        {"id", "t"},
        {"action", {{"kind", "castleBuff"}}},
        {"trigger", {{"kind", "at"}, {"hour", 7}, {"minute", 30}}},
    };
    for (const auto& [key, value] : patch.items())
    {
        // The member is replaced as a whole and not merged: a patched trigger has to bring its own
        // kind and fields, as hour 7 and minute 30 are gone.
        timer[key] = value;
    }
    return timer;
}

std::optional<tm::Timer> load_one(const json& timer)
{
    // json::array makes the one-element list explicit. Plain braces around a single json value may
    // be taken as a copy of that value by some compilers.
    auto timers = load(json::array({timer}));
    // With a single record going in, an empty list means that the loader dropped it.
    if (timers.empty())
    {
        return std::nullopt;
    }
    return timers.front();
}

TEST(TimerLoader, keeps_the_readable_timers_in_stored_order)
{
    EXPECT_TRUE(load(json::array()).empty());
    auto second = timer_with({{"id", "b"}});
    second.erase("trigger");
    // The record without a trigger stands between the good ones, so `c` turns up only if loading
    // goes on after a failure. The number, the text and the null at the end aren't records at all
    // and are passed over too.
    auto timers = load(json::array({timer_with({{"id", "a"}}), second, timer_with({{"id", "c"}}), 5, "x", nullptr}));
    // Has to be an ASSERT, since the lines below index into the vector.
    ASSERT_EQ(timers.size(), 2U);
    EXPECT_EQ(timers[0].id, "a");
    EXPECT_EQ(timers[1].id, "c");
}

TEST(TimerLoader, fills_the_defaults_of_missing_members)
{
    // An empty patch leaves just the id, the action and the trigger.
    auto timer = load_one(timer_with(json::object()));
    ASSERT_TRUE(timer.has_value());
    EXPECT_FALSE(timer->enabled);
    EXPECT_EQ(timer->repeat_secs, std::nullopt);
    EXPECT_EQ(timer->repeat_anchor, tm::RepeatAnchor::Grid);
    EXPECT_EQ(timer->armed_at_ms, 0U);
    // A missing catchup doesn't mean Never: a timer up to 1800 s late may still be caught up.
    EXPECT_EQ(timer->catchup, tm::CatchupPolicy{tm::Within{1800}});
    EXPECT_EQ(timer->last_outcome, std::nullopt);
    // Hour and minute come from the record; the second and the daily mask 0 are filled in.
    EXPECT_EQ(timer->trigger, tm::TimerTrigger{(tm::At{.hour = 7, .minute = 30, .second = 0, .days = 0})});
    EXPECT_EQ(timer->action, ta::TimerAction{ta::CastleBuff{}});
}

TEST(TimerLoader, reads_every_member_of_a_full_record_and_its_array_form)
{
    auto object = timer_with({
        {"enabled", true},
        {"trigger", {{"kind", "after"}, {"secs", 90}}},
        {"repeatSecs", 3600},
        {"repeatAnchor", "afterExecute"},
        {"armedAtMs", 1748725200000ULL},
        {"catchup", {{"kind", "never"}}},
        {"lastOutcome", {{"kind", "outofstock"}, {"atMs", 5}}},
    });
    // One expected timer serves both forms, so the object and the array have to load to equal
    // values.
    tm::Timer expected{
        .id = "t",
        .enabled = true,
        .action = ta::CastleBuff{},
        .trigger = tm::After{90},
        .repeat_secs = 3600,
        .repeat_anchor = tm::RepeatAnchor::AfterExecute,
        .armed_at_ms = 1748725200000ULL,
        .catchup = tm::Never{},
        .last_outcome = tm::TimerOutcome{.kind = tm::TimerOutcomeKind::OutOfStock, .at_ms = 5},
    };
    EXPECT_EQ(load_one(object), expected);

    // The positions follow the order of the fields in `expected`. The nested action, trigger,
    // catchup and outcome are arrays as well, each with its kind first.
    auto array = json::parse(R"(["t", true, ["castleBuff"], ["after", 90], 3600, "afterExecute",
        1748725200000, ["never"], ["outofstock", 5]])");
    EXPECT_EQ(load_one(array), expected);
    // The array may stop after the trigger, and what is left out takes its default, as with
    // missing members.
    auto short_array = json::parse(R"(["t", true, ["castleBuff"], ["after", 90]])");
    ASSERT_TRUE(load_one(short_array).has_value());
    EXPECT_EQ(load_one(short_array)->catchup, tm::CatchupPolicy{tm::Within{1800}});
    // Nine elements are the full form. A tenth makes the record unreadable.
    auto long_array = array;
    long_array.push_back(1);
    EXPECT_FALSE(load_one(long_array).has_value());
}

struct MemberCase
{
    const char* member;
    const char* value;
    bool loads;
};

// For the other members tried here, null isn't the same as missing: without armedAtMs a timer
// loads with 0, but a null there drops it.
TEST(TimerLoader, only_repeat_secs_and_last_outcome_accept_null)
{
    // 4294967296 is 2^32, one more than 32 bits hold. A name without data may also be an object
    // with a null value, so `{"afterExecute": null}` loads, while a 1 in place of the null
    // doesn't. catchup is a record with a kind and not a plain name, so the bare text "never" is
    // refused.
    const std::vector<MemberCase> cases = {
        {"repeatSecs", "null", true},
        {"lastOutcome", "null", true},
        {"armedAtMs", "null", false},
        {"enabled", "null", false},
        {"repeatAnchor", "null", false},
        {"catchup", "null", false},
        {"id", "null", false},
        {"repeatSecs", "-5", false},
        {"repeatSecs", "1.5", false},
        {"repeatSecs", "4294967296", false},
        {"armedAtMs", "-1", false},
        {"enabled", "1", false},
        {"repeatAnchor", "\"Grid\"", false},
        {"repeatAnchor", R"({"afterExecute": null})", true},
        {"repeatAnchor", R"({"afterExecute": 1})", false},
        {"catchup", R"({"kind": "within", "secs": 60})", true},
        {"catchup", R"({"kind": "within"})", false},
        {"catchup", R"({"kind": "unlimited"})", true},
        {"catchup", R"({"kind": "Vivev"})", false},
        {"catchup", "\"never\"", false},
        {"lastOutcome", R"({"kind": "configerror", "atMs": 1})", true},
        {"lastOutcome", R"({"kind": {"skipped": null}, "atMs": 1})", true},
        {"lastOutcome", R"({"kind": "exploded", "atMs": 1})", false},
        {"lastOutcome", R"({"kind": "fired"})", false},
    };
    for (const auto& c : cases)
    {
        auto loaded = load_one(timer_with({{c.member, json::parse(c.value)}}));
        EXPECT_EQ(loaded.has_value(), c.loads) << c.member << ": " << c.value;
    }
}

TEST(TimerLoader, repeat_secs_of_zero_means_no_repeat)
{
    auto timer = load_one(timer_with({{"repeatSecs", 0}}));
    ASSERT_TRUE(timer.has_value());
    // A stored 0 ends as the same nullopt as a missing member, so users of the timer have one way
    // to tell that it doesn't repeat.
    EXPECT_EQ(timer->repeat_secs, std::nullopt);
}

struct TriggerCase
{
    const char* trigger;
    std::optional<tm::TimerTrigger> loaded; // none: the timer is dropped
};

// A time of day out of range drops the timer, but surplus bits in `days` are only masked off: 200
// is 128 + 72, and without the eighth bit 72 is left.
TEST(TimerLoader, checks_the_time_of_day_and_keeps_seven_weekday_bits)
{
    // `second` and `days` may be left out, hour and minute may not. The array form has the same
    // order, so `["at", 8, 5]` means 08:05:00 daily. `secs` loads up to 4294967295, the largest
    // 32-bit value.
    const std::vector<TriggerCase> cases = {
        {R"({"kind": "at", "hour": 23, "minute": 59, "second": 59})", tm::At{23, 59, 59, 0}},
        {R"({"kind": "at", "hour": 24, "minute": 0})", std::nullopt},
        {R"({"kind": "at", "hour": 0, "minute": 60})", std::nullopt},
        {R"({"kind": "at", "hour": 0, "minute": 0, "second": 60})", std::nullopt},
        {R"({"kind": "at", "hour": 256, "minute": 0})", std::nullopt},
        {R"({"kind": "at", "hour": 1})", std::nullopt},
        {R"({"kind": "at", "hour": 8, "minute": 0, "days": 200})", tm::At{8, 0, 0, 72}},
        {R"({"kind": "at", "hour": 8, "minute": 0, "days": 255})", tm::At{8, 0, 0, 127}},
        {R"({"kind": "at", "hour": 8, "minute": 0, "days": 127})", tm::At{8, 0, 0, 127}},
        {R"(["at", 8, 5])", tm::At{8, 5, 0, 0}},
        {R"({"kind": "after", "secs": 4294967295})", tm::After{4294967295U}},
        {R"({"kind": "after"})", std::nullopt},
        {R"({"kind": "After", "secs": 1})", std::nullopt},
        {R"({"hour": 1, "minute": 1})", std::nullopt},
    };
    for (const auto& c : cases)
    {
        auto timer = load_one(timer_with({{"trigger", json::parse(c.trigger)}}));
        if (c.loaded)
        {
            ASSERT_TRUE(timer.has_value()) << c.trigger;
            EXPECT_EQ(timer->trigger, *c.loaded) << c.trigger;
        }
        else
        {
            EXPECT_FALSE(timer.has_value()) << c.trigger;
        }
    }
}

struct ShapeCase
{
    const char* action;
    std::optional<ta::TimerAction> loaded; // none: the timer is dropped
};

// `count` passes two stages: the reader takes 0 to 255, then the loader clamps to 1 to 99. So 0
// becomes 1 and 250 becomes 99, while 300 already fails in the reader and costs the whole timer.
TEST(TimerLoader, checks_each_action_and_brings_it_into_shape)
{
    using A = ta::TimerAction;
    using ruzad_ived::page::city::BuildingTarget;
    auto code = [](const char* c) {
        return BuildingTarget{.target = BuildingTarget::Code{.code = c}};
    };
    const std::vector<ShapeCase> cases = {
        {R"({"kind": "goToTile", "tile": " 12-168 "})", A{ta::GoToTile{.tile = "12-168"}}},
        {R"({"kind": "goToTile", "tile": "012-0168"})", A{ta::GoToTile{.tile = "12-168"}}},
        {R"({"kind": "goToTile", "tile": "12-0"})", std::nullopt},
        {R"({"kind": "goToTile", "tile": "abc"})", std::nullopt},
        {R"({"kind": "useItem", "item": "X", "count": 0})", A{ta::UseItem{.item = "X", .count = 1}}},
        {R"({"kind": "useItem", "item": "X", "count": 250})", A{ta::UseItem{.item = "X", .count = 99}}},
        {R"({"kind": "useItem", "item": "X", "count": 42})", A{ta::UseItem{.item = "X", .count = 42}}},
        {R"({"kind": "useItem", "item": "X", "count": 300})", std::nullopt},
        {R"({"kind": "sendTelegram", "message": "   "})", A{ta::SendTelegram{.message = "Таймер сработал"}}},
        {R"({"kind": "sendTelegram", "message": ""})", A{ta::SendTelegram{.message = "Таймер сработал"}}},
        {R"({"kind": "sendTelegram", "message": " hi\u00a0"})", A{ta::SendTelegram{.message = "hi"}}},
        {R"({"kind": "setBattleGroup", "group": "default", "on": true})", std::nullopt},
        {R"({"kind": "setBattleGroup", "group": " ", "on": true})", std::nullopt},
        {R"({"kind": "setBattleGroup", "group": "Default", "on": true})",
         A{ta::SetBattleGroup{.group = "Default", .on = true}}},
        {R"({"kind": "setBattleGroup", "group": " default", "on": false})",
         A{ta::SetBattleGroup{.group = " default", .on = false}}},
        {R"({"kind": "goToBuilding", "town": " T ", "enter": {"Code": "x"}})",
         A{ta::GoToBuilding{.town = "T", .enter = code("x")}}},
        {R"({"kind": "goToBuilding", "town": "  ", "enter": {"Code": "x"}})", std::nullopt},
        {R"({"kind": "takeTreasurySet", "setId": " s "})", A{ta::TakeTreasurySet{.set_id = " s "}}},
        {R"({"kind": "takeTreasurySet", "setId": ""})", std::nullopt},
        {R"({"kind": "equipComplect", "name": " c "})", A{ta::EquipComplect{.name = " c "}}},
        {R"({"kind": "useSet", "setId": " "})", A{ta::UseSet{.set_id = " "}}},
        {R"({"kind": "setIslandTarget", "tile": "11-397"})", std::nullopt},
    };
    for (const auto& c : cases)
    {
        auto timer = load_one(timer_with({{"action", json::parse(c.action)}}));
        if (c.loaded)
        {
            // Stops the test before the arrow below would reach into an empty optional.
            ASSERT_TRUE(timer.has_value()) << c.action;
            EXPECT_EQ(timer->action, *c.loaded) << c.action;
        }
        else
        {
            EXPECT_FALSE(timer.has_value()) << c.action;
        }
    }
}

TEST(TimerLoader, single_record_readers_report_the_first_problem)
{
    auto trigger = tm::read_timer_trigger(json::parse(R"({"kind": "at", "minute": 5})"));
    ASSERT_FALSE(trigger.has_value());
    EXPECT_EQ(trigger.error().message, "missing field `hour`");
    // The inner quotes belong to the JSON and make it a text. `never` is a kind of catchup but no
    // repeat anchor.
    auto anchor = tm::read_repeat_anchor(json::parse(R"("never")"));
    ASSERT_FALSE(anchor.has_value());
    EXPECT_EQ(anchor.error().message, "unknown variant `never`, expected one of `grid`, `afterExecute`");
    auto outcome = tm::read_timer_outcome(json::parse(R"({"kind": "fired", "atMs": -1})"));
    ASSERT_FALSE(outcome.has_value());
    // Only the beginning is compared, which leaves the rest of the wording open.
    EXPECT_TRUE(outcome.error().message.starts_with("invalid value: integer `-1`")) << outcome.error().message;
}

} // namespace

} // namespace timers_test
