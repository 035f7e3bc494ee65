// At exit, every thread the engine and the commands started is joined within
// the engine's stop deadline. The test lists the process's threads before
// the engine starts and after it is stopped and gone, and names any left.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "app/engine_access/engine_access.hpp"
#include "platform/system/process.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "runtime/task.hpp"
#include "support/process_census.hpp"

namespace exit_join_test
{

namespace
{

namespace fs = std::filesystem;
namespace dispatcher = keldmark_lib::commands::dispatcher;
namespace managed = keldmark_lib::commands::managed;

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& name : names)
    {
        out += (out.empty() ? "" : ", ") + name;
    }
    return out;
}

TEST(ExitJoin, every_thread_ends_within_the_stop_deadline_with_a_command_task_and_a_housekeeping_sweep_in_flight)
{
    test_support::Sandbox box;
    // A superseded cache format full of files: the asset cache's housekeeping
    // has work to do while the engine starts and stops.
    const fs::path superseded = box.path("data") / "asset-cache" / "v1";
    fs::create_directories(superseded);
    for (int i = 0; i < 3000; ++i)
    {
        std::ofstream(superseded / (std::to_string(i) + ".bin")) << "x";
    }
    (void)rt::default_blocking_pool();
    const auto before = test_support::threads_now();

    std::atomic<bool> command_started{false};
    std::atomic<bool> command_ended{false};
    {
        const std::vector<std::byte> tiles = test_support::walkable_tiles();
        rozuz_ovezoz::engine::Engine built = test_support::build_test_engine(box, tiles);
        rozuz_ovezoz::plugins::wire_plugins(built.context, std::move(*built.action_queue));
        auto runtime = built.context.runtime;

        // A command that runs until the engine stops (or 30 s pass).
        dispatcher::HandlerTable handlers = dispatcher::default_handlers();
        handlers["probe_session"] = [&](managed::ManagedState& state,
                                        nlohmann::json) -> keldmark_lib::commands::command::Answer {
            command_started = true;
            (void)rt::sleep_for(std::chrono::seconds(30), state.engine->ports.runtime->stop_token());
            command_ended = true;
            return nlohmann::ordered_json::object();
        };
        auto state = managed::ManagedState{
            .engine = std::make_shared<managed::EngineState>(
                managed::EngineState{.ports = rozuz_ovezoz::engine::app_ports(built.context)}),
            .vault = nullptr,
            .app = {},
        };
        {
            dispatcher::Dispatcher commands(std::move(state), std::move(handlers));
            auto answers = std::make_shared<dispatch_fixture::Answers>();
            auto reply = dispatch_fixture::reply_into(answers);
            ASSERT_TRUE(commands.invoke_handler("probe_session", nlohmann::json::object(), reply));
            ASSERT_TRUE(test_support::wait_for([&] { return command_started.load(); }));

            const auto left = runtime->stop_and_join(rt::Clock::now() + keldmark_lib::engine_access::STOP_DEADLINE);
            EXPECT_TRUE(left.empty()) << "tasks not joined at the deadline: " << joined(left);
            EXPECT_TRUE(command_ended.load()) << "the command task was not joined";
            EXPECT_FALSE(fs::exists(superseded)) << "the housekeeping sweep was not joined";
        }
    }
    // What the engine's records own (the HTTP reactors) ends with the last handle.
    std::vector<std::string> added;
    (void)test_support::wait_for(
        [&] {
            rt::join_parked_threads();
            added = test_support::threads_added(before, test_support::threads_now());
            return added.empty();
        },
        std::chrono::seconds(1));
    EXPECT_TRUE(added.empty()) << "threads left after the engine is gone: " << joined(added);
}

// The engine with its tasks, a few more started through its runtime (one of
// them keeping the runtime's last owner), and a further copy of a program
// started beside it: once stopped and gone, no thread is left and the child
// is reaped.
TEST(ExitJoin, a_stopped_engine_leaves_no_thread_and_no_unreaped_child)
{
    test_support::Sandbox box;
    (void)rt::default_blocking_pool();
    rt::join_handed_over();
    const auto before = test_support::threads_now();
    const fs::path child = box.path("child.sh");
    std::ofstream(child) << "#!/bin/sh\nsleep 0.2\n";
    fs::permissions(child, fs::perms::owner_all);
    {
        const std::vector<std::byte> tiles = test_support::walkable_tiles();
        rozuz_ovezoz::engine::Engine built = test_support::build_test_engine(box, tiles);
        rozuz_ovezoz::plugins::wire_plugins(built.context, std::move(*built.action_queue));
        auto runtime = built.context.runtime;
        std::atomic<int> ended{0};
        for (int i = 0; i < 4; ++i)
        {
            runtime->spawn("extra", [&ended, stop = runtime->stop_token()] {
                (void)rt::sleep_for(std::chrono::seconds(30), stop);
                ++ended;
            });
        }
        runtime->spawn("owner", [&ended, keep = runtime, stop = runtime->stop_token()] {
            (void)rt::sleep_for(std::chrono::seconds(30), stop);
            ++ended;
        });
        ASSERT_TRUE(platform::system::process::spawn_detached(child).has_value());
        const auto left = runtime->stop_and_join(rt::Clock::now() + keldmark_lib::engine_access::STOP_DEADLINE);
        EXPECT_TRUE(left.empty()) << "tasks not joined at the deadline: " << joined(left);
        EXPECT_EQ(ended.load(), 5);
    }
    rt::join_handed_over();
    EXPECT_TRUE(test_support::wait_for([] { return platform::system::process::children_outstanding() == 0; }));
    EXPECT_TRUE(test_support::unreaped_children().empty());
    std::vector<std::string> added;
    (void)test_support::wait_for(
        [&] {
            rt::join_parked_threads();
            added = test_support::threads_added(before, test_support::threads_now());
            return added.empty();
        },
        std::chrono::seconds(2));
    EXPECT_TRUE(added.empty()) << "threads left after the engine is gone: " << joined(added);
}

} // namespace

} // namespace exit_join_test
