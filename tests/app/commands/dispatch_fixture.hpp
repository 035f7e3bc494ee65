#pragma once

// A dispatcher over a real engine in a sandbox, and calls that wait for their
// one answer: "ok: <json>" or "error: <text>".

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.hpp"
#include "app/commands/engine_state.hpp"
#include "platform/webview/webview.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "support/fixtures.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace dispatch_fixture
{

namespace dispatcher = keldmark_lib::commands::dispatcher;
namespace managed = keldmark_lib::commands::managed;

// Every answer a reply delivered, in order.
struct Answers
{
    std::mutex mutex;
    std::vector<platform::webview::CommandResult> got;

    [[nodiscard]] std::size_t count()
    {
        std::lock_guard lock(mutex);
        return got.size();
    }
};

inline std::string text_of(const platform::webview::CommandResult& result)
{
    return result ? "ok: " + result->dump() : "error: " + result.error();
}

inline platform::webview::CommandReply reply_into(const std::shared_ptr<Answers>& answers)
{
    return platform::webview::CommandReply([answers](platform::webview::CommandResult result) {
        std::lock_guard lock(answers->mutex);
        answers->got.push_back(std::move(result));
    });
}

// The one answer of a call, waited for; "unhandled" when the dispatcher
// declined the name.
inline std::string call(dispatcher::Dispatcher& dispatcher, const std::string& name, nlohmann::json args = {})
{
    auto answers = std::make_shared<Answers>();
    auto reply = reply_into(answers);
    if (!dispatcher.invoke_handler(name, args.is_null() ? nlohmann::json::object() : std::move(args), reply))
    {
        EXPECT_EQ(answers->count(), 0u);
        return "unhandled";
    }
    EXPECT_TRUE(test_support::wait_for([&] { return answers->count() > 0; }, std::chrono::seconds(20))) << name;
    std::lock_guard lock(answers->mutex);
    return answers->got.empty() ? "no answer" : text_of(answers->got.front());
}

class EngineFixture : public ::testing::Test
{
protected:
    // The game's main origin; tests that probe it point it at their server.
    // By default a port nothing listens on, so no call reaches the real hosts.
    virtual std::optional<std::string> game_origin()
    {
        return std::string("http://127.0.0.1:9");
    }

    // The game's service host; none leaves it to the probe.
    virtual std::optional<std::string> service_origin()
    {
        return std::nullopt;
    }

    // Whether the test plays the action queue's dispatcher itself (`actions`);
    // otherwise the queue is closed and every enqueue fails.
    virtual bool keep_action_queue()
    {
        return false;
    }

    void SetUp() override
    {
        rozuz_ovezoz::engine::EngineInputs in;
        in.global_chat_base = test_support::CLOSED_SERVICE_BASE;
        in.sink = sink;
        in.data = box.path("data");
        in.config = box.path("config");
        in.bundled_tiles = tiles;
        in.main_origin_override = game_origin();
        in.service_origin_override = service_origin();
        auto built = rozuz_ovezoz::engine::Engine::create(std::move(in));
        ASSERT_TRUE(built) << built.error();
        if (keep_action_queue())
        {
            actions = std::move(built->action_queue);
        }
        owner.emplace(std::move(*built));
        // Without a dispatcher of its own the queue is closed: every enqueue fails.
        owner->action_queue.reset();
        shared = owner->context;
        engine = std::make_shared<managed::EngineState>(
            managed::EngineState{.ports = rozuz_ovezoz::engine::app_ports(owner->context)});
        dispatch = std::make_unique<dispatcher::Dispatcher>(managed::ManagedState{
            .engine = engine,
            .vault = nullptr,
            .app =
                {.data_folder = box.path("config"),
                 .build_tray =
                     [this] {
                         ++trays;
                     }},
        });
    }

    // The engine's tasks hold the engine, so it ends only when stopped: the
    // commands still running and the engine's own tasks are joined here.
    void TearDown() override
    {
        dispatch.reset();
        // The queue's receiver goes first, as the dispatcher's does at a stop:
        // a task waiting on an action the test never answered sees it gone.
        actions.reset();
        if (engine && engine->ports.runtime)
        {
            const auto left = engine->ports.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(10));
            EXPECT_TRUE(left.empty()) << "tasks still running at the end of the test: " << left.size();
        }
    }

    std::string call(const std::string& name, nlohmann::json args = {})
    {
        return dispatch_fixture::call(*dispatch, name, std::move(args));
    }

    // With `keep_action_queue`: the call's answer while `answer` handles the
    // one action it enqueues, on a thread of its own.
    template <class Answer>
    std::string call_answered(const std::string& name, nlohmann::json args, Answer answer)
    {
        std::thread dispatcher([this, answer] {
            auto action = actions->recv_until(rt::Clock::now() + std::chrono::seconds(20));
            ASSERT_TRUE(action) << "nothing was enqueued";
            answer(*action);
        });
        const std::string got = call(name, std::move(args));
        dispatcher.join();
        return got;
    }

    rozuz_ovezoz::engine::context::EngineContext& context()
    {
        return shared;
    }

    test_support::Sandbox box;
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    // Holds the engine's tasks for as long as the commands use its context.
    std::optional<rozuz_ovezoz::engine::Engine> owner;
    // The engine's context, which the tests reach past the commands' ports.
    rozuz_ovezoz::engine::context::EngineContext shared;
    std::shared_ptr<managed::EngineState> engine;
    std::optional<rozuz_ovezoz::action_queue::ActionReceiver> actions;
    std::unique_ptr<dispatcher::Dispatcher> dispatch;
    int trays = 0;
};

} // namespace dispatch_fixture
