/*
 * Checks what publish_settings sends to the sink: one "settings:updated" event holding the global
 * version and the plugin sections in force. The first test fills the stores by hand and publishes
 * before and after a character becomes active; the second saves and publishes from four threads at
 * once. Every publication in a test goes through the same PublishLock, and the recording sink
 * keeps the events in the order they were sent.
 */
#include "rozuz_ovezoz/settings/publish.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/stores.hpp"

namespace publish_test
{

namespace
{

using namespace rozuz_ovezoz::settings;
using namespace rozuz_ovezoz::settings::publish;
using nlohmann::json;

TEST(PublishSettings, sends_the_settings_in_force_with_the_global_version)
{
    test_support::Stores s;
    PublishLock lock;
    {
        // The guard lives inside these braces alone, so the global data is free again before
        // publish_settings has to read it.
        auto data = rozuz_ovezoz::locks::lock_named(s.global.data, DATA_SLOT);
        data->version = 4;
        data->plugins = {{"client", {{"theme", "ashen"}}}, {"battle", {{"autoBattle", false}}}, {"hunt", 1}};
    }
    publish_settings(lock, *s.sink, s.global, s.player);

    s.activate("Ab12", {{"battle", {{"autoBattle", true}}}, {"login", {{"x", 1}}}, {"client", {{"theme", "mine"}}}});
    publish_settings(lock, *s.sink, s.global, s.player);

    const auto events = s.sink->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "settings:updated");
    EXPECT_EQ(
        events[0].payload,
        json(
            {{"version", 4},
             {"plugins", {{"client", {{"theme", "ashen"}}}, {"battle", {{"autoBattle", false}}}, {"hunt", 1}}}}));
    // The character's own section replaces the global one; "login" and a
    // global section of the character's file are never part of it.
    EXPECT_EQ(
        events[1].payload,
        json(
            {{"version", 4},
             {"plugins", {{"client", {{"theme", "ashen"}}}, {"battle", {{"autoBattle", true}}}, {"hunt", 1}}}}));
}

TEST(PublishSettings, publications_after_saves_end_with_the_newest_settings)
{
    test_support::Stores s;
    ASSERT_TRUE(load_global_settings(s.global));
    s.activate("Ab12");
    PublishLock lock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            ASSERT_TRUE(save::set_slice(s.global, s.player, "hunt", json({{"by", t}})));
            publish_settings(lock, *s.sink, s.global, s.player);
        });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    const auto events = s.sink->events();
    ASSERT_EQ(events.size(), 4u);
    // Which thread publishes last varies from run to run, so the last event is compared with
    // memory and not with a fixed number. Each thread saves before it publishes, so an older
    // "hunt" in the last event would mean that a stale state was sent after a newer one.
    EXPECT_EQ(events.back().payload["plugins"]["hunt"], s.player_plugins()["hunt"]);
}

} // namespace

} // namespace publish_test
