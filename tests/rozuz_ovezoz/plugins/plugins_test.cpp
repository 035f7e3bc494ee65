/*
 * Builds a test engine, wires the plugins into it and checks the result from outside: what was
 * spawned and in which order, which channel receivers were taken, and how a repeated init ends the
 * program. The fixture swaps in a runtime that logs each spawn, so spawns and init lines can be
 * read from one captured log. Wiring consumes the action queue and the receivers, so it is done
 * once per engine.
 */
#include "rozuz_ovezoz/plugins/plugins.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/mines/records/record.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace plugins_test
{

namespace
{

namespace engine = rozuz_ovezoz::engine;
namespace plugins = rozuz_ovezoz::plugins;
namespace ch = rozuz_ovezoz::tasks::channels;
namespace log = common::log;

// A target of its own lets wiring_lines pick out the spawns by prefix; the prefix is spelled out
// there and must match. It also lies outside the target that the info-off test silences.
constexpr std::string_view SPAWN_TARGET = "test::spawn";

// Starts tasks as the engine does, logging each spawn first so the spawns
// and the wiring's own lines can be read in one order.
class RecordingRuntime final : public engine::context::TaskRuntime
{
public:
    // Logs before it moves the name away, and before the task starts, so a task's own lines cannot
    // come ahead of its spawn line.
    void spawn(std::string name, std::move_only_function<void()> body) override
    {
        log::info(SPAWN_TARGET, "spawn {}", name);
        TaskRuntime::spawn(std::move(name), std::move(body));
    }
};

class WiringTest : public ::testing::Test
{
protected:
    // The swap comes after the engine is built, so tasks started by the build are not recorded.
    // They live on the first runtime, which is kept in created so that the destructor can join it
    // too.
    WiringTest()
    {
        created = built.context.runtime;
        built.context.runtime = std::make_shared<RecordingRuntime>();
    }

    // The wired tasks hold the context, and with it both runtimes: they are
    // ended here, or they would run on after the test.
    ~WiringTest() override
    {
        (void)built.context.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
        (void)created->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
    }

    // The queue's receiving end is moved into the wiring and its holder emptied, so a test may
    // call this once. The sending end stays in the context and can still be used.
    void wire()
    {
        plugins::wire_plugins(built.context, std::move(*built.action_queue));
        built.action_queue.reset();
    }

    // The spawns and the wiring's lines, in order.
    std::vector<std::string> wiring_lines() const
    {
        std::vector<std::string> kept;
        for (const auto& line : capture.lines())
        {
            if (line.starts_with("INFO test::spawn: ") || line.starts_with("INFO rozuz_ovezoz::plugins: ") ||
                line.starts_with("INFO rozuz_ovezoz::plugins::notifications: "))
            {
                // Cuts off the level and target. The colons inside a target have no blank after
                // them, so the first ": " is the one before the text: "INFO test::spawn: spawn
                // timers" becomes "spawn timers".
                kept.push_back(line.substr(line.find(": ") + 2));
            }
        }
        return kept;
    }

    // Member order matters: the capture must exist before the engine is built to see the build's
    // lines, and box and tiles are passed to that build. Destruction runs the other way, so they
    // outlive the engine.
    log::ScopedCapture capture;
    test_support::Sandbox box;
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    engine::Engine built = test_support::build_test_engine(box, tiles);
    // The runtime the engine was built with, whose tasks the build started.
    std::shared_ptr<engine::context::TaskRuntime> created;
};

TEST_F(WiringTest, spawns_the_six_services_then_runs_the_inits_in_section_table_order)
{
    wire();
    // The whole list is compared, so an added, missing or moved task fails the test. Inits and
    // tasks do not pair up one to one: movement spawns three, gathering two, and inventory and
    // clan_treasury none.
    const std::vector<std::string> expected = {
        "spawn action-dispatch",
        "spawn frame-watchdog",
        "spawn start-probe",
        "spawn clock-reanchor",
        "spawn sleep-watch",
        "spawn storm-guard",
        "initializing plugin player_info",
        "spawn player-info-refresh",
        "initializing plugin battle_log",
        "spawn battle-log",
        "initializing plugin battle",
        "spawn battle-driver",
        "initializing plugin loadout",
        "spawn loadout-driver",
        "initializing plugin movement",
        "spawn movement-driver",
        "spawn mine-driver",
        "spawn island-mode",
        "initializing plugin gathering",
        "spawn gathering-reset-sweep",
        "spawn gathering-timer-tick",
        "initializing plugin hunt",
        "spawn hunt-driver",
        "initializing plugin fishing",
        "spawn fishing-driver",
        "initializing plugin doctor",
        "spawn doctor-driver",
        "initializing plugin craft",
        "spawn craft-driver",
        "initializing plugin timers",
        "spawn timers",
        "initializing plugin bliss",
        "spawn bliss-driver",
        "initializing plugin inventory",
        "initializing plugin location_monitor",
        "spawn location-monitor",
        "initializing plugin notifications",
        "notifications plugin ready",
        "initializing plugin chat",
        "spawn chat-driver",
        "initializing plugin slot_machine",
        "spawn slot-machine",
        "initializing plugin dnv_market",
        "spawn dnv-market",
        "initializing plugin clan_treasury",
        "initializing plugin telegram",
        "spawn telegram",
        "initializing plugin reminders",
        "spawn reminders",
        "initializing plugin global_chat",
        "spawn global-chat",
        "initializing plugin city_hall",
        "spawn city-hall-watch",
        "initializing plugin auto_invis",
        "spawn auto-invis",
    };
    EXPECT_EQ(wiring_lines(), expected);
}

TEST_F(WiringTest, every_driver_receiver_is_taken_and_the_channels_stay_open)
{
    wire();
    auto& ctx = built.context;
    // A receiver can be taken once, so an empty result here means the wiring has already claimed
    // it.
    EXPECT_FALSE(ch::try_take_receiver(ctx.movement->events));
    EXPECT_FALSE(ch::try_take_receiver(ctx.movement->island));
    EXPECT_FALSE(ch::try_take_receiver(ctx.mine->events));
    EXPECT_FALSE(ch::try_take_receiver(ctx.battle->events));
    EXPECT_FALSE(ch::try_take_receiver(ctx.battle->preview));
    EXPECT_FALSE(ch::try_take_receiver(ctx.chat->commands));
    EXPECT_FALSE(ch::try_take_receiver(*ctx.bliss));
    EXPECT_FALSE(ch::try_take_receiver(ctx.telegram->channel));
    EXPECT_FALSE(ch::try_take_receiver(*ctx.city_hall));
    // A driver that is not built yet still takes its messages.
    EXPECT_TRUE(rozuz_ovezoz::events::event_sender::try_send_event(ctx.hunt->events.sender, nlohmann::json{{"k", 1}}));
    EXPECT_TRUE(rozuz_ovezoz::events::event_sender::try_send_event(ctx.bliss->sender, std::uint8_t{3}));
}

// Enqueueing alone proves little, as a queue accepts actions with nobody reading. The answer to
// the barrier shows that a dispatcher is at work.
TEST_F(WiringTest, the_dispatcher_serves_the_action_queue_once_wired)
{
    wire();
    auto [reply, answer] = rt::oneshot<rozuz_ovezoz::action_queue::ActionResult>();
    ASSERT_TRUE(rozuz_ovezoz::action_queue::enqueue_action(
        *built.context.action_queue,
        rozuz_ovezoz::action_queue::Barrier{.label = "probe", .reply = std::move(reply)}));
    // The dispatcher runs as a task of its own here, so the test waits, with a limit of five
    // seconds. The checks after it tell an answer that came from one that reports success.
    auto got = answer.recv_until(rt::Clock::now() + std::chrono::seconds(5));
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->has_value());
}

TEST_F(WiringTest, with_info_off_no_init_line_is_written_and_every_init_still_runs)
{
    auto filters = log::filters();
    // Added to the current filters, so levels set for other targets stay as they are.
    filters.targets.emplace_back("rozuz_ovezoz::plugins", log::LevelFilter::Warn);
    log::set_filters(filters);
    // Only what the inits write counts: the engine's build, before the
    // filter, logs its loaded stores.
    const std::size_t before = capture.lines().size();
    wire();
    const auto lines = capture.lines();
    ASSERT_GE(lines.size(), before);
    for (std::size_t i = before; i < lines.size(); ++i)
    {
        EXPECT_FALSE(lines[i].starts_with("INFO rozuz_ovezoz::plugins")) << lines[i];
    }
    // With the log silent, taken receivers are the evidence that the inits ran. auto_invis is the
    // last init in the order checked above, so the run got to its end.
    EXPECT_FALSE(ch::try_take_receiver(*built.context.auto_invis));
    EXPECT_FALSE(ch::try_take_receiver(built.context.movement->events));
}

// Every registry name must have a settings section. The registry has an order of its own, from
// movement to city_hall, which differs from the init order that starts with player_info.
TEST(PluginRegistry, every_plugin_is_a_settings_section)
{
    for (const auto& spec : plugins::PLUGIN_REGISTRY)
    {
        EXPECT_NE(ruzad_ived::settings::find_section(spec.name), nullptr) << spec.name;
    }
    EXPECT_EQ(plugins::PLUGIN_REGISTRY.front().name, "movement");
    EXPECT_EQ(plugins::PLUGIN_REGISTRY.back().name, "city_hall");
}

TEST_F(WiringTest, in_a_slot_shared_with_the_mine_driver_the_movement_callback_runs_first)
{
    // Only this init is run, so the map slot holds just the two callbacks it registers.
    plugins::movement_init(built.context);
    auto& parsers = *built.context.parser_registry;
    const auto map = plugins::registry::page_callbacks(parsers, plugins::registry::Slot::map);
    ASSERT_EQ(map.size(), 2u);
    // Searches everything captured so far, so once the message has been written the answer stays
    // true.
    const auto parse_failed = [&] {
        for (const auto& line : capture.lines())
        {
            if (line.find("movement: map page parse failed") != std::string::npos)
            {
                return true;
            }
        }
        return false;
    };
    // The second callback is called first on purpose: after the movement callback has logged its
    // failure, it could no longer be seen that this one logs none.
    map[1]("<html>no map here</html>");
    EXPECT_FALSE(parse_failed()) << "the second map callback is the mine driver's";
    map[0]("<html>no map here</html>");
    EXPECT_TRUE(parse_failed()) << "the first map callback reads the map page";
}

using WiringDeathTest = WiringTest;

TEST_F(WiringDeathTest, a_mine_receiver_already_taken_stops_the_movement_init_with_its_text)
{
    // In this style the child process runs the test binary anew up to the death statement instead
    // of just forking, which matters with the engine's threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child, so the parent's engine keeps its receiver. The expected
    // text is the movement init's own, not the "taken here" passed to the first take.
    EXPECT_DEATH(
        {
            (void)rozuz_ovezoz::tasks::channels::take_receiver(built.context.mine->events, "taken here");
            plugins::movement_init(built.context);
        },
        "movement init runs once");
}

// wire() already includes the movement init, so the direct call is the second one and finds the
// receivers gone.
TEST_F(WiringDeathTest, a_second_movement_init_stops_the_program)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            wire();
            plugins::movement_init(built.context);
        },
        "movement init runs once");
}

TEST_F(WiringDeathTest, a_second_bliss_init_stops_with_its_own_text)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Neither call goes through wire(): the first takes the bliss receiver and the second stops on
    // it. The text differs from the movement one, so the output tells which init was repeated.
    EXPECT_DEATH(
        {
            plugins::init_bliss(built.context);
            plugins::init_bliss(built.context);
        },
        "bliss receiver taken exactly once at init");
}

} // namespace

} // namespace plugins_test
