/*
 * Opens StandInEngine over temporary directories and checks what comes back: flags read from a
 * settings file, a saved setting read again, the lock that comes with a character id, and the
 * order of the roster. Each test makes its own Sandbox and passes its paths in. Opening can fail,
 * so the result is asserted before the engine behind it is used.
 */
#include "app/engine_access.hpp"

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace
{

namespace access = keldmark_lib::engine_access;

TEST(StandInEngine, reads_the_client_settings_and_keeps_changes)
{
    test_support::Sandbox sandbox;
    sandbox.write("config/settings.json", R"({"version":2,"plugins":{"client":{"hideTrayIcon":true,"n":"x"}}})");
    auto engine = access::StandInEngine::open(
        {.data = sandbox.path("data"), .config = sandbox.path("config"), .character_app_id = std::nullopt});
    ASSERT_TRUE(engine.has_value()) << engine.error();
    EXPECT_TRUE(access::setting_flag(engine->get(), "client", "hideTrayIcon", false));
    // The fallback is true so that a plain false for a value of the wrong type would fail here.
    EXPECT_TRUE(access::setting_flag(engine->get(), "client", "n", true)) << "not a boolean: the fallback";
    EXPECT_FALSE(access::setting_flag(engine->get(), "client", "absent", false));
    // Without an engine the answer is false even though the fallback is true; an absent key gives
    // the fallback instead.
    EXPECT_FALSE(access::setting_flag(nullptr, "client", "hideTrayIcon", true)) << "no engine: off";
    ASSERT_TRUE((*engine)->save_global_setting("client", "trayHintShown", true).has_value());
    EXPECT_EQ((*engine)->global_setting("client", "trayHintShown"), nlohmann::json(true));
}

TEST(StandInEngine, one_copy_holds_a_character_until_it_releases_the_session_lock)
{
    test_support::Sandbox sandbox;
    const access::EngineInputs inputs{
        .data = sandbox.path("data"),
        .config = sandbox.path("config"),
        .character_app_id = "app.c1"};
    auto first = access::StandInEngine::open(inputs);
    ASSERT_TRUE(first.has_value()) << first.error();
    auto second = access::StandInEngine::open(inputs);
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(second.error().ends_with("held by another copy")) << second.error();
    auto other = access::StandInEngine::open(
        {.data = sandbox.path("data"), .config = sandbox.path("config"), .character_app_id = std::nullopt});
    EXPECT_TRUE(other.has_value()) << "a copy without a character takes no lock";
    (*first)->release_session_lock();
    // The first engine still exists at this point, so it is the release, not its destruction, that
    // lets the same character be opened again.
    EXPECT_TRUE(access::StandInEngine::open(inputs).has_value());
}

TEST(StandInEngine, the_roster_is_read_in_the_order_it_was_added)
{
    test_support::Sandbox sandbox;
    sandbox.write("config/roster/b.json", R"({"id":"b","nick":"Bob","secure":false,"addedAt":1})");
    sandbox.write("config/roster/a.json", R"({"id":"a","nick":"Alice","secure":true,"addedAt":0})");
    // Two files must be left out: this one has a number as its id, and notes.txt has a usable id
    // but not the .json ending. Four files therefore give two entries.
    sandbox.write("config/roster/bad.json", R"({"id":3,"nick":"Eve"})");
    sandbox.write("config/roster/notes.txt", R"({"id":"n","nick":"Nope"})");
    const auto roster = access::load_roster(sandbox.path("config"));
    ASSERT_EQ(roster.size(), 2u);
    EXPECT_EQ(roster[0].nick, "Alice");
    EXPECT_EQ(roster[1].id, "b");
    EXPECT_TRUE(access::load_roster(sandbox.path("absent")).empty());
}

} // namespace
