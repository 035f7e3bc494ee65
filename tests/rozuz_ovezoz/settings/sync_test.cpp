/*
 * Runs sync_drivers() on a built engine and checks what reaches the driver channels, the log, the
 * notifier and the shared push state. The fixture takes the receiving ends of the channels, so
 * tests read the messages in the drivers' place. A typical test empties the channels, changes a
 * section in memory with set_section(), pushes and drains the channel it cares about. Building the
 * engine already makes one push on empty settings, and later pushes are compared with what was in
 * force before them, so the order of steps within a test matters.
 */
#include "rozuz_ovezoz/settings/sync.hpp"

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "support/fixtures.hpp"
#include "support/sandbox.hpp"

namespace settings_sync_test
{

namespace
{

namespace ch = rozuz_ovezoz::tasks::channels;
namespace sync = rozuz_ovezoz::settings::sync;
using nlohmann::json;

// Stands in for sound and notifications. Stopping playback is the one call it records, since that
// is the effect a settings push has here.
class CountingNotifier final : public rozuz_ovezoz::engine::context::Notifier
{
public:
    void show_notification(std::string_view, std::string_view, bool) noexcept override {}

    void play_sound(const std::optional<std::filesystem::path>&, std::string_view) noexcept override {}

    void stop_sounds() noexcept override
    {
        ++stops;
    }

    // Atomic, so a call from an engine thread cannot race with the test reading the count.
    std::atomic<int> stops{0};
};

// Takes what is queued and returns without waiting, so it sees just the messages sent before the
// call. The optional must hold a receiver: after a test resets one, neither drain() on it nor
// counts() may be called.
template <class T>
std::vector<T> drain(std::optional<rt::Receiver<T>>& receiver)
{
    std::vector<T> out;
    while (auto got = receiver->try_recv())
    {
        out.push_back(std::move(*got));
    }
    return out;
}

class SettingsPush : public ::testing::Test
{
protected:
    SettingsPush()
    {
        rozuz_ovezoz::engine::EngineInputs in;
        in.global_chat_base = test_support::CLOSED_SERVICE_BASE;
        in.sink = sink;
        in.notifier = notifier;
        in.data = box.path("data");
        in.config = box.path("config");
        in.bundled_tiles = tiles;
        in.main_origin_override = "http://127.0.0.1:9";
        auto built = rozuz_ovezoz::engine::Engine::create(std::move(in));
        EXPECT_TRUE(built) << (built ? "" : built.error());
        engine = std::make_unique<rozuz_ovezoz::engine::Engine>(std::move(*built));
        // Messages from the push during construction are already queued when the receivers are
        // taken. They stay there until drained, which is why many tests call counts() first and
        // ignore the result.
        battle = ch::try_take_receiver(ctx().battle->events);
        battle_log = ch::try_take_receiver(ctx().battle_log->events);
        hunt = ch::try_take_receiver(ctx().hunt->events);
        fishing = ch::try_take_receiver(ctx().fishing->events);
        loadout = ch::try_take_receiver(*ctx().loadout);
        mine = ch::try_take_receiver(ctx().mine->events);
        monitor = ch::try_take_receiver(*ctx().location_monitor);
        auto_invis = ch::try_take_receiver(*ctx().auto_invis);
        reminders = ch::try_take_receiver(*ctx().reminders);
        city_hall = ch::try_take_receiver(*ctx().city_hall);
        doctor = ch::try_take_receiver(ctx().doctor->events);
        chat = ch::try_take_receiver(ctx().chat->commands);
        movement = ch::try_take_receiver(ctx().movement->events);
        island = ch::try_take_receiver(ctx().movement->island);
        timers = ch::try_take_receiver(*ctx().timers);
        dnv = ch::try_take_receiver(*ctx().dnv_market);
    }

    // A push that switches a gathering profession on starts a doll check,
    // whose task waits for its reply until the engine stops.
    ~SettingsPush() override
    {
        // The runtime is stopped here, in the destructor's body, while the receivers, the tiles
        // and the sandbox still exist. Members are destroyed after the body, when a running task
        // could no longer use them.
        if (engine)
        {
            (void)ctx().runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
        }
    }

    rozuz_ovezoz::engine::context::EngineContext& ctx()
    {
        return engine->context;
    }

    // Replaces the whole section, without merging: a key left out of the new value is gone and
    // falls back to its default. Nothing is sent until sync_drivers() runs, and the lock ends on
    // return so that the push can read the document.
    void set_section(const std::string& name, json value)
    {
        auto data = rozuz_ovezoz::locks::lock_named(ctx().settings_data->data, rozuz_ovezoz::settings::DATA_SLOT);
        data->plugins[name] = std::move(value);
    }

    void erase_section(const std::string& name)
    {
        auto data = rozuz_ovezoz::locks::lock_named(ctx().settings_data->data, rozuz_ovezoz::settings::DATA_SLOT);
        data->plugins.erase(name);
    }

    // Messages per channel, in the order of the steps.
    std::vector<std::size_t> counts()
    {
        // Counting empties the channels, so a second call without a push gives zeros. The
        // positions match the expected lists: counted from zero, mine is 5, movement is 12, and
        // island, timers and market are 13 to 15.
        return {
            drain(battle).size(),
            drain(battle_log).size(),
            drain(hunt).size(),
            drain(fishing).size(),
            drain(loadout).size(),
            drain(mine).size(),
            drain(monitor).size(),
            drain(auto_invis).size(),
            drain(reminders).size(),
            drain(city_hall).size(),
            drain(doctor).size(),
            drain(chat).size(),
            drain(movement).size(),
            drain(island).size(),
            drain(timers).size(),
            drain(dnv).size(),
        };
    }

    // Declared first so that it is already capturing when the constructor's body builds the
    // engine. The log lines of the first push would be lost otherwise.
    common::log::ScopedCapture capture;
    test_support::Sandbox box;
    // The engine keeps a view of the bundled tiles.
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
    std::shared_ptr<CountingNotifier> notifier = std::make_shared<CountingNotifier>();
    // Declared after the tiles it views, so it is destroyed before them. Moving it above them
    // would leave the engine with a view of freed memory during its destruction.
    std::unique_ptr<rozuz_ovezoz::engine::Engine> engine;
    using Rx = std::optional<rt::Receiver<json>>;
    std::optional<rt::Receiver<ruzad_ived::plugins::mines::driver::MineEvent>> mine;
    std::optional<rt::Receiver<rozuz_ovezoz::plugins::battle_log::BattleLogMsg>> battle_log;
    std::optional<rt::Receiver<ruzad_ived::plugins::battle::BattleEvent>> battle;
    // These channels carry plain JSON, so tests look into a message by key, as in
    // messages[0]["Config"]. The other channels have typed messages, read with std::get or
    // compared whole.
    Rx hunt, fishing, loadout, monitor, auto_invis, reminders, city_hall, doctor, timers, dnv;
    std::optional<rt::Receiver<rozuz_ovezoz::plugins::chat::ChatCommand>> chat;
    std::optional<rt::Receiver<ruzad_ived::plugins::movement::driver::state::MovementEvent>> movement;
    std::optional<rt::Receiver<rozuz_ovezoz::plugins::movement::island::channel::IslandCommand>> island;
};

TEST_F(SettingsPush, the_first_push_sends_every_gated_configuration_once)
{
    // The push of construction ran on empty settings.
    EXPECT_EQ(counts(), (std::vector<std::size_t>{1, 1, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1}))
        << "no RouteOptionsChanged on the first fill";
    EXPECT_EQ(notifier->stops.load(), 0) << "sound is on by fallback";
    EXPECT_EQ(
        test_support::count_lines(
            capture,
            "INFO rozuz_ovezoz::elixir_watch: restore-elixir cfg: RestoreElixirConfig { hp_enabled: false, "
            "hp_threshold: 50, mp_enabled: false, mp_threshold: 50 }"),
        1u);

    sync::sync_drivers(ctx());
    EXPECT_EQ(counts(), (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}))
        << "a second push sends only the island, timers and market messages";
    // The capture keeps all lines since construction, so a count that is still 1 means the second
    // push logged no new configuration.
    EXPECT_EQ(
        test_support::count_lines(
            capture,
            "INFO rozuz_ovezoz::elixir_watch: restore-elixir cfg: RestoreElixirConfig { hp_enabled: false, "
            "hp_threshold: 50, mp_enabled: false, mp_threshold: 50 }"),
        1u);
}

// The cases form one sequence: each is compared with the configuration left by the case before it,
// so moving or removing one can change the count expected of the next.
TEST_F(SettingsPush, the_battle_driver_hears_of_a_change_only_when_its_configuration_changed)
{
    (void)counts();

    struct Case
    {
        std::string name;
        json section;
        std::size_t configs;
    };

    // A step that only sets up the next one.
    constexpr std::size_t NOT_COUNTED = std::numeric_limits<std::size_t>::max();

    // From "the hp wait" on, every case repeats hpWait 0. Since the section is replaced whole,
    // leaving it out would itself change the configuration and send a message. The clan alert and
    // the boss list may come and go, because changing them sends the battle driver nothing.
    const Case cases[] = {
        {"auto battle on", {{"autoBattle", true}}, 1},
        {"the same again", {{"autoBattle", true}}, 0},
        {"only the clan alert", {{"autoBattle", true}, {"notifyClanOnBoss", true}}, 0},
        {"only the bosses", {{"autoBattle", true}, {"notifyClanOnBoss", true}, {"bosses", {{"custom", {"Волк"}}}}}, 0},
        {"the hp wait", {{"autoBattle", true}, {"betweenBattles", {{"hpWait", 0}}}}, 1},
        // An empty list reads as the built-in groups, which were in force already.
        {"an empty group list",
         {{"autoBattle", true}, {"betweenBattles", {{"hpWait", 0}}}, {"groups", json::array()}},
         0},
        {"an element that reads as no group",
         {{"autoBattle", true}, {"betweenBattles", {{"hpWait", 0}}}, {"groups", json::array({1, "x"})}},
         0},
        {"a built-in group stored",
         {{"autoBattle", true},
          {"betweenBattles", {{"hpWait", 0}}},
          {"groups", json::array({json{{"id", "people"}, {"name", "X"}}})}},
         NOT_COUNTED},
        // A built-in group's name is the built-in one whatever the settings spell.
        {"the built-in group renamed",
         {{"autoBattle", true},
          {"betweenBattles", {{"hpWait", 0}}},
          {"groups", json::array({json{{"id", "people"}, {"name", "Y"}}})}},
         0},
        {"a custom group",
         {{"autoBattle", true},
          {"betweenBattles", {{"hpWait", 0}}},
          {"groups", json::array({json{{"id", "g1"}, {"name", "Волки"}}})}},
         1},
        {"the custom group renamed",
         {{"autoBattle", true},
          {"betweenBattles", {{"hpWait", 0}}},
          {"groups", json::array({json{{"id", "g1"}, {"name", "Медведи"}}})}},
         1},
    };
    for (const auto& c : cases)
    {
        set_section("battle", c.section);
        sync::sync_drivers(ctx());
        // Drained for uncounted cases too, or their message would be added to the next case's
        // count.
        const std::size_t sent = drain(battle).size();
        if (c.configs != NOT_COUNTED)
        {
            EXPECT_EQ(sent, c.configs) << c.name;
        }
    }
}

TEST_F(SettingsPush, the_first_mine_messages_are_auto_mine_off_and_auto_torch_on)
{
    const auto messages = drain(mine);
    // Fatal on a mismatch, since the lines below index the list. These are the three messages
    // counted for mine on the first push, and their order is checked as well.
    ASSERT_EQ(messages.size(), 3u);
    namespace mine_event = ruzad_ived::plugins::mines::driver::event;
    EXPECT_EQ(messages[0], (ruzad_ived::plugins::mines::driver::MineEvent{mine_event::SetAutoMine{false}}));
    EXPECT_EQ(messages[1], (ruzad_ived::plugins::mines::driver::MineEvent{mine_event::SetAutoTorch{true}}));
    EXPECT_EQ(messages[2], (ruzad_ived::plugins::mines::driver::MineEvent{mine_event::TorchesChanged{}}));
}

TEST_F(SettingsPush, a_closed_driver_channel_is_logged_and_later_steps_run_on)
{
    (void)counts();
    // Dropping the receiver closes the channel. The new section is needed too: with an unchanged
    // configuration nothing would be sent to battle and no warning logged.
    battle.reset();
    set_section("battle", json{{"autoBattle", true}});
    sync::sync_drivers(ctx());
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::event_sender: sync_drivers: battle event send: channel closed"));
    // Island and market messages go out on every push, changed or not, and their steps follow the
    // battle step. One message in each shows that the failed send did not end the push.
    EXPECT_EQ(drain(island).size(), 1u);
    EXPECT_EQ(drain(dnv).size(), 1u);
}

TEST_F(SettingsPush, route_options_changes_after_the_first_fill_reach_the_movement_driver_once)
{
    (void)counts();
    set_section("movement", json{{"useCities", false}});
    sync::sync_drivers(ctx());
    const auto messages = drain(movement);
    // The first fill sent movement nothing, so this single message comes from the change to
    // useCities. The push after it repeats the same settings and must stay silent.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(
        std::holds_alternative<ruzad_ived::plugins::movement::driver::state::event::RouteOptionsChanged>(messages[0]));
    sync::sync_drivers(ctx());
    EXPECT_TRUE(drain(movement).empty());
}

TEST_F(SettingsPush, switching_sound_off_stops_playback_once)
{
    set_section("notifications", json{{"sound", false}});
    sync::sync_drivers(ctx());
    sync::sync_drivers(ctx());
    // The stop belongs to the change from on to off. Construction left sound on, the first push
    // switches it off and stops playback, and the second finds it off already, so two pushes give
    // one stop.
    EXPECT_EQ(notifier->stops.load(), 1);
    set_section("notifications", json{{"sound", "no"}});
    sync::sync_drivers(ctx());
    EXPECT_EQ(notifier->stops.load(), 1) << "a switch that is no boolean reads as on";
}

TEST_F(SettingsPush, the_keepalive_gap_is_bounded_and_logged_on_change)
{
    // 30 minutes is over the upper bound and becomes 10, which is stored as 600 seconds.
    set_section("client", json{{"keepaliveMinutes", 30}});
    sync::sync_drivers(ctx());
    EXPECT_TRUE(
        test_support::has_line(capture, "INFO rozuz_ovezoz::frame_watchdog: frame watchdog: gap 10 min (Settings)"));
    EXPECT_EQ(
        *rozuz_ovezoz::locks::lock_named(ctx().push_state->keepalive, "test"),
        std::optional(std::chrono::seconds(600)));
    // With the section gone the stored gap becomes empty, not zero: no value means that the
    // adapter's own gap applies.
    erase_section("client");
    sync::sync_drivers(ctx());
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::frame_watchdog: frame watchdog: gap back to the adapter's"));
    EXPECT_FALSE(rozuz_ovezoz::locks::lock_named(ctx().push_state->keepalive, "test")->has_value());
}

TEST_F(SettingsPush, the_restore_elixir_thresholds_are_bounded_and_a_change_lifts_the_latch)
{
    set_section("doctor", json{{"restoreElixir", {{"hpEnabled", true}, {"hpThreshold", 0}}}});
    // Set before the push, so that the changed configuration has a latch to lift.
    ctx().push_state->elixir_out_of_stock = true;
    sync::sync_drivers(ctx());
    // hpThreshold 0 is raised to 1. The mana fields are absent from the section and keep their
    // fallbacks, off and 50.
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::elixir_watch: restore-elixir cfg: RestoreElixirConfig { hp_enabled: true, hp_threshold: "
        "1, mp_enabled: false, mp_threshold: 50 }"));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::elixir_watch: restore-elixir: out-of-stock latch lifted (settings changed)"));
    EXPECT_FALSE(ctx().push_state->elixir_out_of_stock.load());

    // 300 is not cut down to a bound as 0 was raised to one: the whole restoreElixir value is
    // reported as malformed.
    set_section("doctor", json{{"restoreElixir", {{"hpThreshold", 300}}}});
    sync::sync_drivers(ctx());
    bool warned = false;
    for (const std::string& line : capture.lines())
    {
        // Matches the start of the line, because the text after the bracket is the detail of the
        // error.
        warned =
            warned ||
            line.rfind("WARN ruzad_ived::plugins::doctor::restore: doctor settings: restoreElixir malformed (", 0) == 0;
    }
    EXPECT_TRUE(warned);
}

TEST_F(SettingsPush, the_number_rules_bound_truncate_and_fall_back)
{
    (void)counts();

    struct Case
    {
        json days;
        int expected;
    };

    // The limits are 1 and 10 and the fallback is 10. So 0 rises to 1, 2.9 loses its fraction and
    // gives 2, and 30 drops to 10, while -3 and the string "7" are not usable numbers and give the
    // fallback.
    for (const Case& c : {Case{-3, 10}, Case{0, 1}, Case{2.9, 2}, Case{30, 10}, Case{"7", 10}})
    {
        set_section("battle_log", json{{"retentionDays", c.days}, {"enabled", false}});
        sync::sync_drivers(ctx());
        const auto messages = drain(battle_log);
        // A push may send nothing here: "7" gives 10 days just after 30 gave 10, so the
        // configuration is unchanged.
        ASSERT_LE(messages.size(), 1u) << c.days;
        if (!messages.empty())
        {
            const auto& config = std::get<rozuz_ovezoz::plugins::battle_log::Config>(messages[0]);
            EXPECT_EQ(config.retention_days, static_cast<std::uint32_t>(c.expected)) << c.days;
            EXPECT_FALSE(config.enabled) << c.days;
        }
    }
    (void)drain(dnv);
    // Every push in the loop left a market message behind, hence the drain before this step and
    // the single message expected after it. The interval of 3 is raised to 5, and 1500.7 is cut to
    // 1500, not rounded.
    set_section("dnv_market", json{{"intervalMinutes", 3}, {"maxSpend", 1500.7}});
    sync::sync_drivers(ctx());
    const auto market = drain(dnv);
    ASSERT_EQ(market.size(), 1u);
    EXPECT_EQ(market[0]["Config"]["interval_minutes"], 5);
    EXPECT_EQ(market[0]["Config"]["max_spend"], 1500);
}

TEST_F(SettingsPush, the_fast_roster_stays_quiet_while_off_whatever_the_interval)
{
    (void)counts();
    // An interval is given while the switch is off. It must cause no message by itself, since it
    // has no effect until the roster is switched on.
    set_section("chat", json{{"fastRoster", false}, {"fastRosterSecs", 10}});
    sync::sync_drivers(ctx());
    EXPECT_TRUE(drain(chat).empty());
    set_section("chat", json{{"fastRoster", true}, {"fastRosterSecs", 10}});
    sync::sync_drivers(ctx());
    const auto messages = drain(chat);
    ASSERT_EQ(messages.size(), 1u);
    const auto* fast = std::get_if<rozuz_ovezoz::plugins::chat::command::FastRoster>(&messages[0]);
    ASSERT_NE(fast, nullptr);
    EXPECT_TRUE(fast->enabled);
    // The setting is in seconds and the command in milliseconds: 10 becomes 10000.
    EXPECT_EQ(fast->interval_ms, 10000u);
    chat.reset();
    // The interval moves from 10 to 20 so that there is a command to send. Repeating the old
    // section would never touch the closed channel.
    set_section("chat", json{{"fastRoster", true}, {"fastRosterSecs", 20}});
    sync::sync_drivers(ctx());
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::settings: sync_drivers: chat fast-roster command: channel closed"));
}

TEST_F(SettingsPush, auto_invisibility_items_match_the_catalog_once_each)
{
    (void)counts();
    // Both spellings name one catalog entry, so matching ignores letter case and repeated spaces.
    // The second match adds nothing, and the message carries one item with the catalog's id and
    // duration.
    set_section("auto_invis", json{{"items", {"зелье  невидимости", "Зелье Невидимости"}}});
    sync::sync_drivers(ctx());
    const auto messages = drain(auto_invis);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["Config"]["items"], (json{{{"id", "zelye_nevidimosti"}, {"duration_ms", 10800000}}}));
}

TEST_F(SettingsPush, a_changed_digging_section_lifts_the_shovel_latch)
{
    ctx().push_state->shovel_absent = true;
    // Construction saw no digging section, so this one counts as a change. What matters is that
    // the section differs, not which key in it does.
    set_section("digging", json{{"auto", true}});
    sync::sync_drivers(ctx());
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::movement: movement: Shovel absence latch lifted (its settings changed)"));
    // Set again by hand, because the push above cleared it. The same section is then pushed once
    // more to show that the push alone does not lift the latch.
    ctx().push_state->shovel_absent = true;
    sync::sync_drivers(ctx());
    EXPECT_TRUE(ctx().push_state->shovel_absent.load()) << "an unchanged section leaves it set";
}

TEST_F(
    SettingsPush,
    a_changed_gathering_section_empties_the_tool_latch_and_only_the_same_profession_rechecks_at_the_look)
{
    namespace ps = rozuz_ovezoz::plugins::gathering::push_state;
    // Returns the lock itself. Used as a temporary it is released at the end of the statement,
    // while a named one holds until its scope ends and must be gone before the next push.
    const auto latch = [&] {
        return rozuz_ovezoz::locks::lock_named(ctx().gathering_push_state->gather_tool, ps::GATHER_TOOL_SLOT);
    };
    // This push switches the lumberjack on, so the next one finds the same profession already
    // active. The missing tool is entered after it, since a push with a changed section empties
    // the set.
    set_section("gathering", json{{"autoEquip", {{"lumberjack", true}}}, {"axes", {"Мачете"}}});
    sync::sync_drivers(ctx());
    latch()->missing.insert(ps::Profession::Lumberjack);

    set_section("gathering", json{{"autoEquip", {{"lumberjack", true}}}, {"axes", {"Мачете", "Топор дровосека"}}});
    sync::sync_drivers(ctx());
    EXPECT_TRUE(latch()->missing.empty());
    EXPECT_TRUE(latch()->recheck_on_look) << "the same profession: the next look reads the doll";

    {
        // Both fields are put back under one lock, and the block releases it before sync_drivers()
        // needs the same latch.
        auto state = latch();
        state->missing.insert(ps::Profession::Lumberjack);
        state->recheck_on_look = false;
    }
    // The section is replaced whole, so this switches the lumberjack off and the herbalist on. The
    // missing set is emptied as before, but recheck_on_look must stay false, which is why it was
    // cleared above.
    set_section("gathering", json{{"autoEquip", {{"herbalist", true}}}, {"knives", {"Серп собирателя"}}});
    sync::sync_drivers(ctx());
    EXPECT_TRUE(latch()->missing.empty());
    EXPECT_FALSE(latch()->recheck_on_look) << "a new profession has its doll read at once instead";
}

} // namespace

} // namespace settings_sync_test
