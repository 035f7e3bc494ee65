/*
 * Exercises saving, resetting and unbinding the cookie jar of a proxy state against real files in
 * a sandbox. The bound cookies path decides whether a save writes at all. A reset empties the jar
 * but leaves path and file alone, while an unbinding drops both along with the session's other
 * slots. Log lines are compared too, since they tell apart outcomes that all return success. The
 * last test runs a save and an unbinding at once, where either order must end with no file.
 */
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/state_fixture.hpp"

namespace session_cookies_test
{

namespace
{

namespace fs = std::filesystem;
namespace ps = rozuz_ovezoz::proxy_state;
using rozuz_ovezoz::locks::lock_named;
using test_support::ProxyStateTest;

constexpr std::string_view TARGET = "rozuz_ovezoz::proxy_state: ";

void take_cookie(ps::ProxyState& state, const std::string& value)
{
    const std::vector<std::string> values = {value};
    ps::cookie_jar::UpstreamCookieProvider(state.cookie_jar).accept_set_cookies("http://game.example/", values);
}

// Creates the folder but no file; that is left to a save. The slot lock is a temporary that ends
// with the assignment, so it is free again before a state operation needs it.
fs::path bind(ps::ProxyState& state, const fs::path& folder)
{
    fs::create_directories(folder);
    auto path = folder / "cookies.json";
    *lock_named(state.cookies_path, ps::slot::COOKIES_PATH) = path;
    return path;
}

TEST_F(ProxyStateTest, saving_without_a_bound_character_writes_nothing_and_succeeds)
{
    auto state = build();
    take_cookie(*state, "sid=1");
    // Starts after the setup, so the comparison sees just what the save logs.
    common::log::ScopedCapture capture;
    ASSERT_TRUE(ps::save_cookies(*state));
    EXPECT_EQ(
        capture.lines(),
        std::vector<std::string>{
            "WARN " + std::string(TARGET) + "save: no character selected; skipping cookie persist"});
    // The fixture hands this folder to the state, yet neither building the state nor the skipped
    // save may create it.
    EXPECT_FALSE(fs::exists(box.path("sessions")));
}

TEST_F(ProxyStateTest, saving_writes_the_jar_to_the_bound_characters_file)
{
    auto state = build();
    const auto path = bind(*state, box.path("sessions/hero"));
    ASSERT_TRUE(ps::save_cookies(*state));
    // An empty jar is still written, as an empty array and a line feed.
    EXPECT_EQ(box.read("sessions/hero/cookies.json"), "[]\n");

    take_cookie(*state, "sid=1");
    common::log::ScopedCapture capture;
    ASSERT_TRUE(ps::save_cookies(*state));
    EXPECT_EQ(
        capture.lines(),
        std::vector<std::string>{"INFO " + std::string(TARGET) + "saved cookies to " + path.string()});
    EXPECT_NE(box.read("sessions/hero/cookies.json").find("\"raw_cookie\": \"sid=1\""), std::string::npos);
}

TEST_F(ProxyStateTest, a_save_makes_missing_session_folders_private)
{
    // The path is set without bind(), which would create the folders itself and leave the save
    // nothing to make.
    auto state = build();
    *lock_named(state->cookies_path, ps::slot::COOKIES_PATH) = box.path("sessions/hero/cookies.json");
    ASSERT_TRUE(ps::save_cookies(*state));
    for (const auto* folder : {"sessions", "sessions/hero"})
    {
        // owner_all is exactly 0700, so a single group or other bit fails. Both levels are checked
        // because a recursive create has to set the mode on each folder it makes.
        EXPECT_EQ(fs::status(box.path(folder)).permissions(), fs::perms::owner_all) << folder;
    }
    EXPECT_EQ(box.read("sessions/hero/cookies.json"), "[]\n");
}

TEST_F(ProxyStateTest, a_failed_save_reports_the_session_store_and_returns_the_write_text)
{
    auto state = build();
    // A file where the character's folder should be.
    box.write("sessions/hero", "x");
    *lock_named(state->cookies_path, ps::slot::COOKIES_PATH) = box.path("sessions/hero/cookies.json");
    take_cookie(*state, "sid=1");
    auto saved = ps::save_cookies(*state);
    ASSERT_FALSE(saved);
    // Only the step and folder are compared; the rest is the system's own message.
    EXPECT_TRUE(saved.error().starts_with("create dir " + box.path("sessions/hero").string() + ": ")) << saved.error();
    auto failure = rozuz_ovezoz::records::storage_health::storage_failure(*health);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->area, rozuz_ovezoz::records::storage_health::StoreKind::Session);
    EXPECT_EQ(failure->op, rozuz_ovezoz::records::storage_health::StorageOp::Write);
    // Relative to the sandbox root, which the fixture gives the health as both base folders. It
    // names the cookies file, although the step that failed was making its folder.
    EXPECT_EQ(failure->path, "sessions/hero/cookies.json");
    // The failed save leaves the cookie in the jar, so it is not lost with the write.
    EXPECT_EQ(state->cookie_jar->snapshot().size(), 1U);
}

TEST_F(ProxyStateTest, resetting_the_jar_keeps_the_character_and_its_file)
{
    auto state = build();
    const auto path = bind(*state, box.path("sessions/hero"));
    take_cookie(*state, "sid=1");
    ASSERT_TRUE(ps::save_cookies(*state));
    const auto saved = box.read("sessions/hero/cookies.json");
    // Gives the reset a mute to clear; the first of the two log lines below comes from that.
    ps::mute_auto_logout(*state);

    common::log::ScopedCapture capture;
    ASSERT_TRUE(ps::reset_cookie_jar(*state));
    EXPECT_TRUE(state->cookie_jar->snapshot().empty());
    // Compared with the text from before the reset, which shows that the file was neither deleted
    // nor rewritten as an empty jar.
    EXPECT_EQ(box.read("sessions/hero/cookies.json"), saved);
    EXPECT_EQ(*lock_named(state->cookies_path, ps::slot::COOKIES_PATH), path);
    EXPECT_FALSE(*lock_named(state->auto_logout_mute, ps::slot::AUTO_LOGOUT_MUTE));
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "INFO " + std::string(TARGET) + "auto-logout mute cleared — the battle page is behind us",
            "INFO " + std::string(TARGET) + "cleared cookie jar (character stays selected)",
        }));
}

TEST_F(ProxyStateTest, unbinding_empties_the_jar_deletes_the_file_and_ends_the_session)
{
    // What stands at the cookies path when the unbinding runs. Everything else is set up the same
    // way for each case.
    enum class File
    {
        Unbound,
        Present,
        Absent,
        Undeletable,
    };

    struct Case
    {
        File file;
        // Matched as a prefix, because the Undeletable line goes on with a system message.
        std::string line;
    };

    const auto path = box.path("sessions/hero/cookies.json");
    const std::vector<Case> cases = {
        {File::Unbound, "INFO " + std::string(TARGET) + "cleared cookie jar (no character selected)"},
        {File::Present, "INFO " + std::string(TARGET) + "cleared cookie jar + deleted " + path.string()},
        {File::Absent, "INFO " + std::string(TARGET) + "cleared cookie jar (no persisted file to delete)"},
        {File::Undeletable, "WARN " + std::string(TARGET) + "cleared cookie jar; remove file failed: "},
    };
    for (const auto& c : cases)
    {
        // Clears what the round before left on disk, so the cases do not depend on their order.
        fs::remove_all(box.path("sessions"));
        auto state = build();
        if (c.file != File::Unbound)
        {
            bind(*state, path.parent_path());
        }
        if (c.file == File::Present)
        {
            // The jar is still empty here, but the save creates the file all the same, and that is
            // all this case needs.
            ASSERT_TRUE(ps::save_cookies(*state));
        }
        if (c.file == File::Undeletable)
        {
            // A folder with content in the file's place cannot be removed as a file.
            box.write("sessions/hero/cookies.json/inner", "x");
        }
        *lock_named(state->vitals_path, ps::slot::VITALS_PATH) = box.path("sessions/hero/vitals.json");
        *lock_named(state->last_activity, ps::slot::LAST_ACTIVITY) = rt::Instant{};
        *lock_named(state->session_creds, ps::slot::SESSION_CREDS) =
            ps::SessionCreds{.character_id = "hero", .nick = "Hero", .password = "pw"};
        auto lock = platform::system::file_lock::open_lock_file(box.path("session.lock"));
        ASSERT_TRUE(lock);
        *lock_named(state->session_lock, ps::slot::SESSION_LOCK) =
            ps::HeldSessionLock{.path = box.path("session.lock"), .file = std::move(*lock)};
        // The watch, the jar and the slots above are all filled before the unbinding, so the
        // checks for empty show a change and not a default.
        ps::set_session_watch(*state, true);
        take_cookie(*state, "sid=1");

        common::log::ScopedCapture capture;
        // Succeeds in all four cases: a file that cannot be removed costs a warning, and the
        // session ends regardless.
        ASSERT_TRUE(ps::deselect_character(*state));
        EXPECT_FALSE(state->session_watch.borrow());
        EXPECT_TRUE(state->cookie_jar->snapshot().empty());
        EXPECT_FALSE(lock_named(state->cookies_path, ps::slot::COOKIES_PATH)->has_value());
        EXPECT_FALSE(lock_named(state->vitals_path, ps::slot::VITALS_PATH)->has_value());
        EXPECT_FALSE(lock_named(state->last_activity, ps::slot::LAST_ACTIVITY)->has_value());
        EXPECT_FALSE(lock_named(state->session_lock, ps::slot::SESSION_LOCK)->has_value());
        EXPECT_FALSE(ps::session_credentials(*state).has_value());
        EXPECT_EQ(fs::exists(path), c.file == File::Undeletable);
        ASSERT_FALSE(capture.lines().empty());
        EXPECT_TRUE(capture.lines().front().starts_with(c.line)) << capture.lines().front();
    }
}

// A save that goes first writes a file that the unbinding then deletes; one that goes second finds
// no path and skips. The outcome ruled out is a save that picks up the path, is overtaken by the
// deletion and writes afterwards.
TEST_F(ProxyStateTest, a_save_racing_an_unbinding_never_brings_the_file_back)
{
    auto state = build();
    const auto folder = box.path("sessions/hero");
    take_cookie(*state, "sid=1");
    for (int round = 0; round < 100; ++round)
    {
        // Bound anew each round, since the unbinding of the round before cleared the path.
        const auto path = bind(*state, folder);
        {
            // Both threads are joined at the end of this block, so the check after it sees the
            // final state. The save's result is dropped because either order is acceptable.
            std::jthread saver([&] { (void)ps::save_cookies(*state); });
            std::jthread unbinder([&] { ASSERT_TRUE(ps::deselect_character(*state)); });
        }
        ASSERT_FALSE(fs::exists(path)) << "round " << round;
        // The unbinding emptied the jar; the next round's save needs a cookie again.
        take_cookie(*state, "sid=1");
    }
}

} // namespace

} // namespace session_cookies_test
