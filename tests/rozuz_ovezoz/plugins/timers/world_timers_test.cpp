// The timers scheduler of the real engine against the game world double: a
// timer at the server's time goes through the deferred queue into the
// inventory, uses its item and is saved as fired.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/deferred_queue.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/equip_when_idle.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/timers/run_now.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "ruzad_ived/plugins/reminders/reminders.hpp"
#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace world_timers_test
{

namespace
{

namespace gw = test_support::game_world;
using nlohmann::json;
using namespace std::chrono_literals;

// Held as a view; the fixture turns it into a std::string for the world's character, and lookups
// by nickname pass it as it is.
constexpr std::string_view NICK = "Часовщик";
const std::string CUP = "Чаша Айрис";

// The engine and the world double come from the WorldEngine base; the helpers here read the log,
// the inventory and the stored timers. The tests share one pattern: activate the player, store a
// section, publish it, then poll with wait_for until the result shows, because the outcome arrives
// some time after the publishing call.
class WorldTimers
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    // Five cups make one use visible: 4 left means exactly one was used, 5 would mean none and 3 a
    // double firing.
    WorldTimers()
        : WorldEngine({
              .nick = std::string(NICK),
              .cell = {80, 50},
              .inventory = {{.uid = 903, .name = CUP, .count = 5, .im = 6, .durability = 1, .usable = true}},
          })
    {}

    // A plain substring match over the lines captured so far, so a false result says nothing about
    // lines still to come. Callers either poll it or check absence after some later event has been
    // seen.
    bool logged(std::string_view text) const
    {
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // Gives the count of the first stack with this name, without adding up further stacks, and 0
    // when no stack has it. The nickname must exist in the world, since the character is
    // dereferenced without a check.
    std::uint32_t carried(const std::string& name) const
    {
        const auto character = world.character(NICK);
        for (const auto& item : character->inventory)
        {
            if (item.name == name)
            {
                return item.count;
            }
        }
        return 0;
    }

    // Reads the list from the live player settings and not from the file, which lets a test see
    // outcomes that were not written to disk. Gives a null json when the key is absent, so callers
    // test is_array() before they index it.
    json saved_timers()
    {
        // The first "timers" is the section, the second is the key inside it that holds the list.
        auto section =
            rozuz_ovezoz::settings::read_player_setting(*harness.context().player_settings, "timers", "timers");
        return section ? *section : json();
    }

    // Starts the scheduler with a one-shot timer "t1" that uses one cup at
    // the server's current second; `section` holds the section's other keys.
    ::testing::AssertionResult start_with_cup_timer(json section)
    {
        auto& context = harness.context();
        // The player is activated and the scheduler started before the timer is stored. Nothing is
        // published here: the caller must call push_and_publish afterwards, which leaves it room
        // to change the settings state in between.
        rozuz_ovezoz::settings::activation::activate_player(context);
        rozuz_ovezoz::plugins::init_timers_plugin(context);
        const auto ms_of_day = rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*context.server_clock);
        if (!ms_of_day)
        {
            return ::testing::AssertionFailure() << "no server clock";
        }
        // Whole seconds since the server's midnight, split below into the trigger's parts. For
        // example 45296 gives hour 45296 / 3600 = 12, minute 754 % 60 = 34 and second 45296 % 60 =
        // 56.
        const std::uint32_t now = *ms_of_day / 1000;
        // Replaces just the "timers" key, so other keys the caller put into the section are stored
        // along with it.
        section["timers"] = json::array({json{
            {"id", "t1"},
            {"enabled", true},
            {"action", {{"kind", "useItem"}, {"item", "chasha_ayris"}, {"count", 1}}},
            {"trigger", {{"kind", "at"}, {"hour", now / 3600}, {"minute", now / 60 % 60}, {"second", now % 60}}},
            {"repeatSecs", nullptr},
            {"armedAtMs", 0},
        }});
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "timers",
            std::move(section));
        if (!saved)
        {
            // Returned as an assertion result, so the ASSERT_TRUE in the caller stops the test and
            // prints the save error.
            return ::testing::AssertionFailure() << saved.error();
        }
        return ::testing::AssertionSuccess();
    }

    common::log::ScopedCapture capture;
};

TEST_F(WorldTimers, a_one_shot_item_timer_at_the_server_time_uses_the_item_and_is_saved_fired)
{
    auto& context = harness.context();
    // The extra key is there to be checked at the end: writing the timer's outcome must not drop
    // its neighbours in the section.
    ASSERT_TRUE(start_with_cup_timer({{"lastSeenComplects", json::array({"K"})}}));
    rozuz_ovezoz::settings::activation::push_and_publish(context);

    ASSERT_TRUE(test_support::wait_for([&] { return logged("timers: t1 fired — «Чаша Айрис»"); }, 20s));
    // The chat line goes out after the log line.
    EXPECT_TRUE(
        test_support::wait_for([&] { return logged("chat: client line: Таймер: «Чаша Айрис» — использовано."); }));
    EXPECT_EQ(carried(CUP), 4U);
    // The outcome may be stored after the log line appears, so it is polled for separately.
    // Indexing "lastOutcome" on this non-const temporary yields null when the key is absent, and
    // the condition is simply false until the outcome is there.
    ASSERT_TRUE(test_support::wait_for(
        [&] { return saved_timers().is_array() && saved_timers()[0]["lastOutcome"].is_object(); }));
    const json stored = saved_timers()[0];
    EXPECT_EQ(stored["lastOutcome"]["kind"], "fired");
    // A one-shot timer is switched off once it has fired, while its null "repeatSecs" stays as it
    // was.
    EXPECT_EQ(stored["enabled"], false);
    EXPECT_EQ(stored["repeatSecs"], nullptr);
    // The section's other keys stay.
    auto complects =
        rozuz_ovezoz::settings::read_player_setting(*context.player_settings, "timers", "lastSeenComplects");
    ASSERT_TRUE(complects);
    EXPECT_EQ(*complects, json::array({"K"}));
}

TEST_F(WorldTimers, an_outcome_of_a_character_whose_file_was_unreadable_stands_in_memory_and_the_file_is_untouched)
{
    auto& context = harness.context();
    ASSERT_TRUE(start_with_cup_timer(json::object()));
    std::filesystem::path file;
    {
        // The block ends the guard's life before the later calls use the same player settings. The
        // flag is raised after the timer has been stored and before publishing, so it is the
        // outcome's save that meets it.
        auto inner = rozuz_ovezoz::settings::lock_player_settings(*context.player_settings);
        ASSERT_TRUE(inner->has_value());
        (*inner)->read_failed = true;
        file = (*inner)->path;
    }
    // Binary mode compares the exact bytes. A file that can't be opened reads as an empty string.
    const auto read_file = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Taken before publishing, because the timer is due at once and its outcome could otherwise
    // land ahead of the snapshot.
    const std::string before = read_file();
    rozuz_ovezoz::settings::activation::push_and_publish(context);

    ASSERT_TRUE(test_support::wait_for([&] { return logged("timers: t1 fired — «Чаша Айрис»"); }, 20s));
    ASSERT_TRUE(test_support::wait_for(
        [&] { return saved_timers().is_array() && saved_timers()[0]["lastOutcome"].is_object(); }));
    EXPECT_EQ(saved_timers()[0]["lastOutcome"]["kind"], "fired");
    EXPECT_EQ(saved_timers()[0]["enabled"], false);
    // The skipped save is logged by the player settings, but the scheduler must not take it for a
    // failed persist, as the next check shows.
    EXPECT_TRUE(logged("player settings: not saving — the file couldn't be read on activation"));
    EXPECT_FALSE(logged("timers scheduler: outcome persist failed"));
    // Compared after the outcome has been seen in memory; an earlier comparison could pass before
    // any save was tried.
    EXPECT_EQ(read_file(), before);
    EXPECT_EQ(carried(CUP), 4U);
}

TEST_F(WorldTimers, a_custom_reminder_at_its_time_posts_its_line_and_leaves_the_list)
{
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    rozuz_ovezoz::plugins::reminders_init(context);
    // The driver's "now" follows the double's clock.
    const std::uint64_t now = ruzad_ived::plugins::reminders::reminder_now(
        static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count()),
        rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*context.server_clock));
    // One reminder due now, one already past and one for later. The due one is stored ahead of the
    // past one, and the order check at the end relies on that.
    const json items = json::array(
        {json{
             {"id", "r1"},
             {"kind", "custom"},
             {"text", "Зайти к кузнецу"},
             {"at", now},
             {"leadMinutes", 0},
             {"addedAt", now}},
         json{
             {"id", "r0"},
             {"kind", "custom"},
             {"text", "Прошло"},
             {"at", now - 60'000},
             {"leadMinutes", 5},
             {"addedAt", now}},
         json{
             {"id", "r2"},
             {"kind", "custom"},
             {"text", "Позже"},
             {"at", now + 3'600'000},
             {"leadMinutes", 0},
             {"addedAt", now}}});
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "reminders",
        json{{"auctionLeadMinutes", 10}, {"items", items}});
    ASSERT_TRUE(saved) << saved.error();
    rozuz_ovezoz::settings::activation::push_and_publish(context);

    ASSERT_TRUE(test_support::wait_for([&] { return logged("chat: client line: Зайти к кузнецу"); }, 10s));
    // Waits until both the due and the past reminder are off the list and the later one alone
    // remains. The size is tested before the first element is read.
    ASSERT_TRUE(test_support::wait_for([&] {
        const auto stored = rozuz_ovezoz::settings::read_player_setting(*context.player_settings, "reminders", "items");
        return stored && stored->size() == 1 && (*stored)[0]["id"] == "r2";
    }));
    EXPECT_FALSE(logged("chat: client line: Позже"));
    // Past and due ones are told in stored order: the due one first here.
    const auto lines = capture.lines();
    // Both searches run over the same local copy of the lines, which is what makes the two
    // iterators comparable; a second capture.lines() call would give another container. The text
    // is matched in two pieces because the time printed between them varies.
    const auto firing = std::ranges::find_if(lines, [](const std::string& line) {
        return line.find("reminders: «Зайти к кузнецу» at ") != std::string::npos &&
               line.find(" — firing (") != std::string::npos;
    });
    const auto past = std::ranges::find_if(lines, [](const std::string& line) {
        return line.find("reminders: «Прошло» at ") != std::string::npos &&
               line.find(" is past, dropping it") != std::string::npos;
    });
    // Both lines must be found first, as an end iterator would make the position comparison below
    // meaningless.
    ASSERT_NE(firing, lines.end());
    ASSERT_NE(past, lines.end());
    EXPECT_LT(firing - lines.begin(), past - lines.begin());
}

TEST_F(WorldTimers, an_equip_when_idle_waits_in_the_deferred_queue_and_puts_the_complect_on)
{
    namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
    // The first character has to be the one known by NICK, since the worn complect is read back
    // through that nickname.
    world.edit([](gw::WorldState& state) { state.characters[0].complects = {{.uid = 501, .name = "Охота"}}; });
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    // Hands the request straight to the deferred queue, with no timer or published settings
    // involved. The call returns the outcome itself, so nothing has to be polled afterwards.
    const auto outcome =
        rozuz_ovezoz::plugins::inventory::equip_complect_when_idle(context.deferred->queue, "Охота", 20s);
    EXPECT_EQ(outcome, (complects_kinds::ComplectOutcome(complects_kinds::ComplectEquipped{})));
    EXPECT_EQ(world.character(NICK)->worn_complect, "Охота");
}

TEST_F(WorldTimers, a_battle_group_timer_switches_the_group_in_the_battle_settings_and_is_saved_fired)
{
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    rozuz_ovezoz::plugins::init_timers_plugin(context);

    // Both groups start switched on, so the final comparison shows that "orcs" changed and
    // "bosses" did not.
    const json groups = json::parse(R"([{"id":"bosses","on":true},{"id":"orcs","name":"Орки","on":true}])");
    const auto battle = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "battle",
        json{{"autoBattle", false}, {"groups", groups}});
    ASSERT_TRUE(battle) << battle.error();

    const auto ms_of_day = rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*context.server_clock);
    ASSERT_TRUE(ms_of_day);
    const std::uint32_t now = *ms_of_day / 1000;
    // Both timers share one trigger second and differ in id and group.
    const auto timer = [&](std::string id, std::string group) {
        return json{
            {"id", std::move(id)},
            {"enabled", true},
            {"action", {{"kind", "setBattleGroup"}, {"group", std::move(group)}, {"on", false}}},
            {"trigger", {{"kind", "at"}, {"hour", now / 3600}, {"minute", now / 60 % 60}, {"second", now % 60}}},
            {"repeatSecs", nullptr},
            {"armedAtMs", 0},
        };
    };
    // "orcs" is in the battle groups stored above and "elves" is not, so the first timer can
    // switch its group and the second finds nothing to switch.
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "timers",
        json{{"timers", json::array({timer("g1", "orcs"), timer("g2", "elves")})}});
    ASSERT_TRUE(saved) << saved.error();
    rozuz_ovezoz::settings::activation::push_and_publish(context);

    // Gives the whole stored timer once its outcome is an object, and null until then. The
    // contains() test is needed because the list is const here, and a const json must not be
    // indexed by an absent key.
    const auto outcome = [&](std::size_t i) {
        const json list = saved_timers();
        if (!list.is_array() || list.size() != 2 || !list[i].contains("lastOutcome") ||
            !list[i]["lastOutcome"].is_object())
        {
            return json();
        }
        return list[i];
    };
    ASSERT_TRUE(test_support::wait_for([&] { return outcome(0).is_object() && outcome(1).is_object(); }, 20s));
    // The line shows the group's name from the battle settings, not the id that the timer stores.
    EXPECT_TRUE(logged("timers: g1 fired — «Выключить: группа «Орки»»"));
    EXPECT_TRUE(logged("группа «Орки» — выключена."));
    EXPECT_EQ(outcome(0)["lastOutcome"]["kind"], "fired");
    EXPECT_EQ(outcome(0)["enabled"], false);
    // The group it names is gone: disarmed as not found.
    EXPECT_TRUE(logged("группа противников удалена — таймер отключён."));
    EXPECT_EQ(outcome(1)["lastOutcome"]["kind"], "notfound");
    EXPECT_EQ(outcome(1)["enabled"], false);

    auto stored = rozuz_ovezoz::settings::read_player_setting(*context.player_settings, "battle", "groups");
    ASSERT_TRUE(stored);
    // The whole list is compared: ids, name, order and the other group must survive, with one flag
    // flipped.
    EXPECT_EQ(*stored, json::parse(R"([{"id":"bosses","on":true},{"id":"orcs","name":"Орки","on":false}])"));
    // What the battle driver reads from the settings now.
    const auto section = rozuz_ovezoz::settings::read_player_section(*context.player_settings, "battle");
    ASSERT_TRUE(section);
    const auto read = ruzad_ived::plugins::battle::scenario::config::read_battle_settings(&*section);
    const auto orcs = std::ranges::find(read.groups, std::string("orcs"), &decltype(read.groups)::value_type::id);
    ASSERT_NE(orcs, read.groups.end());
    EXPECT_FALSE(orcs->on);

    // A run by hand of the timer whose group is gone is refused before it starts.
    auto [reply, answer] = rt::oneshot<std::optional<std::string>>();
    // The reply end travels inside the request and the answer end stays here to wait on.
    ASSERT_TRUE(rozuz_ovezoz::events::event_sender::try_send_event(
        context.timer_run_now->requests.sender,
        rozuz_ovezoz::plugins::timers::RunNow{"g2", std::move(reply)}));
    // There are two levels to tell apart: the outer result says whether an answer came within 10
    // s, the inner optional carries the reason for a refusal. The timer is already switched off by
    // now, yet the reason names the deleted group.
    auto refused = answer.recv_until(rt::Clock::now() + 10s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, std::optional<std::string>("группа противников удалена"));
}

TEST_F(WorldTimers, a_run_by_hand_of_a_treasury_set_timer_is_refused_while_its_set_is_gone_empty_or_unreadable)
{
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    rozuz_ovezoz::plugins::init_timers_plugin(context);
    // Set "e" has no items and set "b" holds an entry that can't be read. The id "gone", used by
    // the first timer below, is in neither.
    const auto sets = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "clan_treasury",
        json::parse(R"({"sets": [
            {"id": "e", "name": "Пустой", "items": []},
            {"id": "b", "name": "Плохой", "items": [{"uid": -1, "name": "x"}]}
        ]})"));
    ASSERT_TRUE(sets) << sets.error();
    // Switched off, so that none of them fires on its own.
    const auto timer = [](const std::string& id, const std::string& set) {
        return json{
            {"id", id},
            {"enabled", false},
            {"action", {{"kind", "takeTreasurySet"}, {"setId", set}}},
            {"trigger", {{"kind", "after"}, {"secs", 3600}}},
            {"repeatSecs", nullptr},
            {"armedAtMs", 0},
        };
    };
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "timers",
        json{{"timers", json::array({timer("t1", "gone"), timer("t2", "e"), timer("t3", "b")})}});
    ASSERT_TRUE(saved) << saved.error();
    rozuz_ovezoz::settings::activation::push_and_publish(context);

    // Pairs each timer with its expected refusal; the text for the empty set includes the set's
    // name.
    const std::pair<std::string, std::string> cases[] = {
        {"t1", "набор удалён"},
        {"t2", "набор «Пустой» пуст"},
        {"t3", "набор не читается — запишите его заново и выберите в таймере"},
    };
    for (const auto& [id, text] : cases)
    {
        // The scheduler may take a moment to read the new list.
        std::optional<std::string> refusal;
        // Asks again while the answer is "таймер не найден", which means the scheduler has not
        // taken in the list yet. For t1 a first try may get that text and poll on, and a later one
        // gets "набор удалён" and ends the wait.
        ASSERT_TRUE(test_support::wait_for(
            [&] {
                // A fresh pair for each attempt, because the reply end is moved into the request.
                auto [reply, answer] = rt::oneshot<std::optional<std::string>>();
                if (!rozuz_ovezoz::events::event_sender::try_send_event(
                        context.timer_run_now->requests.sender,
                        rozuz_ovezoz::plugins::timers::RunNow{id, std::move(reply)}))
                {
                    return false;
                }
                auto answered = answer.recv_until(rt::Clock::now() + 10s);
                // No answer in time becomes an empty refusal. That differs from the "not found"
                // text and ends the polling, and the comparison after the wait then fails with the
                // timer's id.
                refusal = answered ? *answered : std::nullopt;
                return refusal != std::optional<std::string>("таймер не найден");
            },
            10s));
        EXPECT_EQ(refusal, std::optional<std::string>(text)) << id;
    }
    // Checked after all three answers are in: the refusals must be decided from the stored
    // settings, without a request to the game server's treasury.
    EXPECT_TRUE(std::ranges::none_of(world.requests(), [](const gw::WorldRequest& r) {
        return r.query.find("addid=3") != std::string::npos;
    })) << "no treasury page was asked for";
}

} // namespace

} // namespace world_timers_test
