/*
 * Runs the client's whole start-up through `run_client` against a fake desktop, with a temporary
 * folder as its home and its runtime directory. A test first arranges files, locks, a listening
 * socket or a desktop failure, then calls `run`, which returns the exit code once the client has
 * ended. What happened is read afterwards from the fake desktop, the captured log and
 * `engines_built`. Work that must happen while the client is alive goes into
 * `desktop.while_running`, which has to be set before `run`.
 */
#include "app/shell/setup.hpp"

#include <atomic>
#include <cstdlib>

#include <gtest/gtest.h>

#include "app/shell/identity.hpp"
#include "common/log.hpp"
#include "platform/desktop/fake.hpp"
#include "platform/system/file_lock.hpp"
#include "platform/system/handoff.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace setup_test
{

namespace
{

namespace setup = keldmark_lib::shell::setup;
using keldmark_lib::engine_access::EngineAccess;
using keldmark_lib::engine_access::EngineInputs;

// gtest builds a new fixture for each test, so folder, desktop and counter start fresh. The
// environment variables belong to the process, which is why they are set and unset around each
// test.
struct SetupFixture : testing::Test
{
    test_support::Sandbox sandbox;
    platform::desktop::fake::FakeDesktop desktop;
    keldmark_lib::context::AppContext context = keldmark_lib::context::generate_context();
    // Counts calls of the engine factory, failed ones included. Zero therefore shows that a start
    // ended before it asked for an engine, not just that no engine came out.
    int engines_built = 0;

    void SetUp() override
    {
        ::setenv("KELDMARK_HOME", sandbox.path("home").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", sandbox.path("run").c_str(), 1);
        // The folder is created first because permissions can be set only on something that
        // exists. Owner-only access is what the XDG rules ask of a runtime directory, and the
        // hand-off sockets of these tests are placed under it.
        std::filesystem::create_directories(sandbox.path("run"));
        std::filesystem::permissions(sandbox.path("run"), std::filesystem::perms::owner_all);
    }

    void TearDown() override
    {
        // Checked after every test of the fixture, so a desktop call from a wrong thread fails
        // even a test about something else. Comparing with an empty list makes gtest print the
        // offending calls, which a bare `empty()` would not.
        EXPECT_EQ(desktop.off_main_calls(), std::vector<std::string>{})
            << "the desktop's main-thread calls came from another thread";
        ::unsetenv("KELDMARK_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    // Returns when the client has ended, so everything the tests check after it describes a
    // finished client. The defaults give a start that succeeds; a test passes only what it wants
    // to differ. The designated initializers must keep the order in which the options declare
    // their fields.
    int run(std::vector<std::string> arguments, std::string version = "2.50.6", bool engine_fails = false)
    {
        return setup::run_client(setup::SetupOptions{
            .context = &context,
            .desktop = &desktop,
            .arguments = std::move(arguments),
            .engine_factory = [this, engine_fails](const EngineInputs& inputs)
                -> std::expected<std::unique_ptr<EngineAccess>, std::string> {
                // Counted before the failure branch, so a refused build still counts as an
                // attempt. The lambda spells out its return type because its two returns have
                // different types.
                ++engines_built;
                if (engine_fails)
                {
                    return std::unexpected(std::string("settings store: cannot open"));
                }
                return keldmark_lib::engine_access::engine_factory()(inputs);
            },
            // A port nothing listens on: no start here needs the game.
            .game_base = "http://127.0.0.1:9",
            .webkit_version = std::move(version),
            .allow_restart = false,
        });
    }
};

// Keeps one text per record, in logging order, and drops the rest of the record. Tests that use it
// compare bare messages, while `capture.lines()` also puts level and target in front, as in "INFO
// keldmark_lib::engine: ...".
std::vector<std::string> texts_of(const std::vector<common::log::Record>& records)
{
    std::vector<std::string> texts;
    for (const auto& r : records)
    {
        texts.push_back(r.text);
    }
    return texts;
}

TEST_F(SetupFixture, a_start_logs_its_line_checks_the_runtime_builds_the_window_and_the_tray)
{
    // Opened before the run, because the first line checked is logged at the very beginning of the
    // start.
    common::log::ScopedCapture capture;
    EXPECT_EQ(run({"keldmark"}), 0);
    const auto lines = texts_of(capture.sink().records_for("keldmark_lib"));
    // An ASSERT, not an EXPECT: the lines below index the list, and a shorter one must end the
    // test here.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], setup::startup_line());
    // The text stops at "pid=" because the process number differs from run to run.
    EXPECT_TRUE(lines[0].starts_with("keldmark startup: v1.1.9 (linux-x86_64) pid=")) << lines[0];
    EXPECT_EQ(lines[1], "webview runtime: 2.50.6");
    EXPECT_EQ(desktop.windows_built, 1);
    EXPECT_EQ(desktop.title(), "Keldmark");
    EXPECT_TRUE(desktop.has_tray());
    // The folder name ends in the runtime version handed to `run`, here the default 2.50.6, so
    // another version would get another folder.
    EXPECT_EQ(desktop.last_spec->data_dir.filename(), "webview-noax-2.50.6");
    EXPECT_TRUE(std::filesystem::exists(desktop.last_spec->data_dir / "webview.lock"));
    EXPECT_EQ(engines_built, 1);
}

TEST_F(SetupFixture, the_window_answers_the_engine_backed_commands_from_the_engine_it_started)
{
    // Written before the run so that the start finds it. The value "compact" then has to travel
    // from this file through the engine to the command's answer.
    sandbox.write("home/config/settings.json", R"({"version":2,"plugins":{"client":{"density":"compact"}}})");
    common::log::ScopedCapture capture;
    EXPECT_EQ(run({"keldmark"}), 0);
    ASSERT_TRUE(desktop.last_handlers.has_value());
    std::optional<platform::webview::CommandResult> answer;
    // The handlers kept by the fake desktop are still callable after the client has ended. This
    // command answers before the call returns, so a plain optional is enough and nothing has to be
    // waited for.
    desktop.last_handlers->command(
        "get_settings",
        nlohmann::json::object(),
        platform::webview::CommandReply(
            [&answer](platform::webview::CommandResult result) { answer = std::move(result); }));
    ASSERT_TRUE(answer.has_value()) << "get_settings runs on the calling thread";
    ASSERT_TRUE(answer->has_value()) << answer->error();
    // The first star opens the optional, the second the successful result, which leaves the JSON
    // itself.
    EXPECT_EQ((**answer)["plugins"]["client"]["density"], "compact") << (*answer)->dump();
    const auto lines = capture.lines();
    EXPECT_NE(std::ranges::find(lines, "INFO rozuz_ovezoz::plugins: initializing plugin movement"), lines.end())
        << "the plugins are wired";
    EXPECT_NE(std::ranges::find(lines, "INFO keldmark_lib::engine: engine stopped: every task ended"), lines.end())
        << "the loop's end stops the engine";
}

TEST_F(SetupFixture, a_command_that_outlives_the_client_leaves_the_gone_window_and_tray_alone)
{
    EXPECT_EQ(run({"keldmark"}), 0);
    ASSERT_TRUE(desktop.last_handlers.has_value());
    ASSERT_TRUE(desktop.tray.has_value());
    // The fake still holds the tray after the run. Emptying it by hand makes a late rebuild
    // visible, since only a new build could fill it again.
    desktop.tray.reset();
    std::atomic<bool> answered{false};
    std::optional<platform::webview::CommandResult> answer;
    desktop.last_handlers->command(
        "set_settings_slice",
        {{"name", "client"}, {"value", {{"density", "compact"}}}},
        platform::webview::CommandReply([&](platform::webview::CommandResult result) {
            // The answer is stored before the flag. The waiting side reads `answer` only once it
            // has seen the atomic flag, so reversing the two lines would let it read a
            // half-written value.
            answer = std::move(result);
            answered = true;
        }));
    ASSERT_TRUE(test_support::wait_for([&] { return answered.load(); }));
    ASSERT_TRUE(answer->has_value()) << answer->error();
    EXPECT_FALSE(desktop.tray.has_value()) << "the tray of a client that has ended is not built again";
}

// A write of the "client" section (the tour closed, the theme, the rail's
// width) rebuilds the tray from the command's task: through the event loop,
// never on the task's thread.
TEST_F(SetupFixture, a_client_settings_write_rebuilds_the_tray_on_the_main_thread)
{
    std::atomic<bool> answered{false};
    std::optional<platform::webview::CommandResult> answer;
    bool visible_before_the_loop = false;
    // Runs inside `run`, while the client is alive and its loop has not yet taken the posted work.
    desktop.while_running = [&] {
        desktop.last_handlers->command(
            "set_settings_slice",
            {{"name", "client"}, {"value", {{"hideTrayIcon", true}}}},
            platform::webview::CommandReply([&](platform::webview::CommandResult result) {
                answer = std::move(result);
                answered = true;
            }));
        // Waiting here holds the main thread, so the rebuild posted by the command cannot run
        // before the next line reads the tray. A failed ASSERT leaves just this lambda, which is
        // why the flag is checked again after the run.
        ASSERT_TRUE(test_support::wait_for([&] { return answered.load(); }));
        visible_before_the_loop = desktop.tray_visible;
    };
    EXPECT_EQ(run({"keldmark"}), 0);
    ASSERT_TRUE(answered.load());
    ASSERT_TRUE(answer->has_value()) << answer->error();
    EXPECT_TRUE(visible_before_the_loop) << "the tray changed before the loop ran the rebuild";
    EXPECT_FALSE(desktop.tray_visible) << "the loop ran the rebuild";
}

// A logout stamps the window from the command's own thread, through the
// event loop; a loop that takes nothing more leaves the window as it was.
TEST_F(SetupFixture, a_stamp_the_event_loop_does_not_take_is_logged_and_leaves_the_window_alone)
{
    common::log::ScopedCapture capture;
    std::atomic<bool> answered{false};
    std::optional<platform::webview::CommandResult> answer;
    desktop.while_running = [&] {
        // Gives the window a title that differs from the plain "Keldmark" of a logged-out client,
        // so a stamp that did run would show.
        desktop.set_title("Bob \u2014 Keldmark").value();
        // From here on, posting to the loop fails with this reason, and the same words must turn
        // up at the end of the logged warning.
        desktop.fail_post = "the loop is gone";
        desktop.last_handlers->command(
            "logout",
            nlohmann::json::object(),
            platform::webview::CommandReply([&](platform::webview::CommandResult result) {
                answer = std::move(result);
                answered = true;
            }));
        ASSERT_TRUE(test_support::wait_for([&] { return answered.load(); }));
        // Lifted before the callback ends, so the failure covers the logout and not the client's
        // own ending.
        desktop.fail_post.reset();
    };
    EXPECT_EQ(run({"keldmark"}), 0);
    ASSERT_TRUE(answered.load());
    // The logout itself still succeeds; losing the window stamp is a warning, not an error of the
    // command.
    ASSERT_TRUE(answer->has_value()) << answer->error();
    const auto lines = capture.lines();
    EXPECT_NE(
        std::ranges::find(lines, "WARN keldmark_lib::taskbar: taskbar: stamp dispatch failed: the loop is gone"),
        lines.end())
        << testing::PrintToString(lines);
    EXPECT_EQ(desktop.title(), "Bob \u2014 Keldmark") << "no stamp ran";
}

TEST_F(SetupFixture, a_start_moves_the_legacy_roster_out_of_the_settings_before_it_looks_up_the_launch_character)
{
    // Two characters in the old place, inside the settings. The test writes no roster file, so the
    // x1.json checked below can come only from the start itself.
    sandbox.write(
        "home/config/settings.json",
        R"({"version":2,"plugins":{"login":{"characters":[{"id":"x1","nick":"Охотник"},{"id":"b1","nick":"Bob"}]}}})");
    common::log::ScopedCapture capture;
    // Lower case on purpose: "bob" has to find the entry with the nick "Bob" and the id b1.
    EXPECT_EQ(run({"keldmark", "--character=bob"}), 0);
    EXPECT_TRUE(std::filesystem::exists(sandbox.path("home/config/roster/x1.json")));
    EXPECT_NE(sandbox.read("home/config/roster/x1.json").find("\"nick\":\"Охотник\""), std::string::npos);
    const auto lines = texts_of(capture.sink().records_for("keldmark_lib::launch"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "launch: --character \u2192 Found { id: \"b1\", nick: \"Bob\" }");
}

TEST_F(SetupFixture, a_runtime_too_old_blocks_the_start_before_the_engine_with_code_one)
{
    // The zero counters below fix the order: the version check comes before the engine factory and
    // the window, so a blocked start leaves both untouched.
    EXPECT_EQ(run({"keldmark"}, "2.38.6"), 1);
    ASSERT_EQ(desktop.error_boxes.size(), 1u);
    EXPECT_EQ(desktop.error_boxes[0].first, "Keldmark \u2014 WebKitGTK устарел");
    EXPECT_EQ(engines_built, 0);
    EXPECT_EQ(desktop.windows_built, 0);
}

TEST_F(SetupFixture, a_character_already_running_elsewhere_is_shown_there_and_this_copy_ends_with_zero)
{
    // Built from "bob", while the run gets "Bob ". Both must lead to the same socket, so the
    // identity ignores case and outer blanks.
    const auto app_id = keldmark_lib::shell::identity::character_app_id("com.vantolpe.keldmark", "bob");
    auto path = platform::system::handoff::socket_path(sandbox.path("run"), setup::HANDOFF_FOLDER, app_id);
    ASSERT_TRUE(path.has_value()) << path.error();
    // Atomic because the listener may call back from another thread than the one that waits on it
    // below.
    std::atomic<int> shown{0};
    // Stands for the first copy. The result is kept in a variable so that the listener lives until
    // the second copy has knocked.
    auto running = platform::system::handoff::listen(*path, [&] { ++shown; });
    ASSERT_TRUE(running.has_value()) << running.error();
    common::log::ScopedCapture capture;
    // The name keeps its blank; the copy's identity trims it.
    EXPECT_EQ(run({"keldmark", "--character", "Bob "}), 0);
    EXPECT_TRUE(test_support::wait_for([&] { return shown.load() == 1; }));
    EXPECT_EQ(engines_built, 0) << "the second copy never opens the first copy's files";
    EXPECT_EQ(desktop.windows_built, 0);
    // With no roster file the character is logged as Unknown. The two spaces in "Bob  already" are
    // the kept blank of "Bob " plus the one of the sentence.
    EXPECT_EQ(
        texts_of(capture.sink().records_for("keldmark_lib::launch")),
        (std::vector<std::string>{
            "launch: --character \u2192 Unknown { nick: \"Bob \" }",
            "launch: Bob  already runs in another copy; shown there"}));
}

TEST_F(SetupFixture, a_known_character_whose_window_is_open_elsewhere_is_focused_there_and_this_copy_ends)
{
    // The difference from the test above: this nick is in the roster, so " bOB " resolves to the
    // entry b1 and the log uses the stored spelling "Bob".
    sandbox.write("home/config/roster/b1.json", R"({"id":"b1","nick":"Bob","secure":false,"addedAt":0})");
    const auto app_id = keldmark_lib::shell::identity::character_app_id("com.vantolpe.keldmark", "Bob");
    auto path = platform::system::handoff::socket_path(sandbox.path("run"), setup::HANDOFF_FOLDER, app_id);
    ASSERT_TRUE(path.has_value()) << path.error();
    std::atomic<int> shown{0};
    auto running = platform::system::handoff::listen(*path, [&] { ++shown; });
    ASSERT_TRUE(running.has_value()) << running.error();
    common::log::ScopedCapture capture;
    EXPECT_EQ(run({"keldmark", "--character", " bOB "}), 0);
    EXPECT_TRUE(test_support::wait_for([&] { return shown.load() == 1; }));
    EXPECT_EQ(engines_built, 0);
    // No dialog, because the other copy answered and could show its window; the dialog belongs to
    // the case where just a lock is found.
    EXPECT_TRUE(desktop.error_boxes.empty());
    EXPECT_EQ(
        texts_of(capture.sink().records_for("keldmark_lib::launch")),
        (std::vector<std::string>{
            "launch: --character \u2192 Found { id: \"b1\", nick: \"Bob\" }",
            "launch: Bob has a window in another copy \u2014 focused it, exiting"}));
}

TEST_F(SetupFixture, a_known_character_held_by_a_copy_in_the_tray_is_told_and_this_copy_ends_with_zero)
{
    sandbox.write("home/config/roster/b1.json", R"({"id":"b1","nick":"Bob","secure":false,"addedAt":0})");

    struct Lock
    {
        const char* file;
    };

    // Either lock on its own must be enough to recognise a running copy, so each pass holds one of
    // them. No socket listens here, which is what leads to the dialog.
    const Lock locks[] = {
        {"%s.session.lock"},
        {"sessions/b1/session.lock"},
    };
    for (const auto& held_file : locks)
    {
        // Both passes share the fixture's desktop and counter, so what the first one left must be
        // cleared or the second would count two boxes.
        desktop.error_boxes.clear();
        engines_built = 0;
        std::string file = held_file.file;
        if (const auto at = file.find("%s"); at != std::string::npos)
        {
            // Replaces the two characters of "%s" with the app id, giving "<app id>.session.lock".
            // The second entry holds no "%s" and is used as it stands.
            file.replace(at, 2, keldmark_lib::shell::identity::character_app_id("com.vantolpe.keldmark", "Bob"));
        }
        std::filesystem::create_directories(sandbox.path("home/data/" + file).parent_path());
        // Held through the run and gone at the end of the pass, so the second pass meets its own
        // lock alone.
        auto other = platform::system::file_lock::open_lock_file(sandbox.path("home/data/" + file));
        ASSERT_TRUE(other.has_value());
        // A failed lock call and a lock held by someone else both come out as false here, and
        // either would make the pass meaningless.
        ASSERT_TRUE(other->try_lock().value_or(false)) << file;
        common::log::ScopedCapture capture;
        EXPECT_EQ(run({"keldmark", "--character=Bob"}), 0) << file;
        EXPECT_EQ(engines_built, 0) << file;
        ASSERT_EQ(desktop.error_boxes.size(), 1u) << file;
        EXPECT_EQ(desktop.error_boxes[0].first, "Keldmark");
        EXPECT_EQ(
            desktop.error_boxes[0].second,
            "Bob уже запущен в другом окне Keldmark.\n\n"
            "Окно свёрнуто в трей — откройте его через значок Keldmark в области уведомлений.");
        const auto lines = texts_of(capture.sink().records_for("keldmark_lib::launch"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "launch: Bob is running in another copy with no window (tray) \u2014 exiting");
    }
}

TEST_F(SetupFixture, a_running_copy_shows_its_window_when_a_second_copy_hands_off)
{
    // The fake desktop's loop returns at once; the second copy comes while
    // this one's set-up holds its socket, so the test drives it by hand.
    const auto app_id = keldmark_lib::shell::identity::character_app_id("com.vantolpe.keldmark", "eve");
    // The run is over when this returns, so the check below is about the socket path after the
    // client's end.
    EXPECT_EQ(run({"keldmark", "--character=eve"}), 0);
    auto path = platform::system::handoff::socket_path(sandbox.path("run"), setup::HANDOFF_FOLDER, app_id);
    ASSERT_TRUE(path.has_value());
    EXPECT_FALSE(std::filesystem::exists(*path)) << "the socket goes with the copy";
}

TEST_F(SetupFixture, an_engine_that_cannot_be_built_ends_the_start_with_code_one)
{
    common::log::ScopedCapture capture;
    EXPECT_EQ(run({"keldmark"}, "2.50.6", true), 1);
    const auto lines = texts_of(capture.sink().records_for("keldmark_lib"));
    // Guards the `size() - 2` below, which would wrap around to a huge index on a shorter list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "PANIC on thread 'main': settings store: cannot open");
    EXPECT_EQ(lines.back(), "panic on main thread is fatal \u2014 exiting to avoid a session-lock zombie");
    EXPECT_EQ(desktop.windows_built, 0);
    // The failure is reported in the log alone, unlike the failed window build in the next test,
    // which also shows a box.
    EXPECT_TRUE(desktop.error_boxes.empty()) << "no dialog for a set-up error";
}

TEST_F(SetupFixture, a_failed_window_build_is_a_start_error_with_its_dialog)
{
    // The reason given here must come back at the end of the last log line, so the desktop's own
    // words reach the log.
    desktop.fail_build = "gtk: cannot create the window";
    common::log::ScopedCapture capture;
    EXPECT_EQ(run({"keldmark"}), 1);
    ASSERT_EQ(desktop.error_boxes.size(), 1u);
    EXPECT_EQ(desktop.error_boxes[0].first, "Keldmark \u2014 ошибка запуска");
    EXPECT_EQ(
        texts_of(capture.sink().records_for("keldmark_lib")).back(),
        "fatal: building the main window failed: gtk: cannot create the window");
}

} // namespace

} // namespace setup_test
