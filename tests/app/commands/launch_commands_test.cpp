// The launch target as the front end reads it, the check that ends a copy
// whose character another copy serves, and the launch commands' answers.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/commands/launch.hpp"
#include "common/log.hpp"
#include "support/sandbox.hpp"

namespace launch_commands_test
{

namespace
{

namespace launch = keldmark_lib::commands::launch;
namespace managed = keldmark_lib::commands::managed;
namespace identity = keldmark_lib::shell::identity;
using keldmark_lib::commands::dispatcher::Dispatcher;

// The only character known here; its spelling is the one a found target must answer with.
const identity::RosterEntry BOB{.id = "b1", .nick = "Bob"};

// Plays the host of the launch commands and records what they ask of it. The callbacks keep a
// pointer to this object, so it must stay in place and outlive the dispatcher; the tests declare
// it first, which destroys it last.
struct Launched
{
    test_support::Sandbox box;
    int spawned = 0;
    // Holds each folder handed to the opener, including those whose opening then failed.
    std::vector<std::filesystem::path> opened;
    // While set, the opener fails with this text. It is read at each call, so a test can set it
    // after the dispatcher was built.
    std::optional<std::string> open_error;
    // Counts the hand-overs that were tried, failed ones too.
    int focus_jobs = 0;
    std::optional<std::string> focus_error;

    // Engine and vault stay null, so only commands that need neither can be called through this
    // dispatcher.
    std::unique_ptr<Dispatcher> dispatcher(std::optional<identity::LaunchIdentity> target)
    {
        auto handle = std::make_shared<managed::LaunchHandle>(managed::LaunchHandle{
            .target = std::move(target),
            .spawn_new_instance = [this] { ++spawned; },
            .logs_folder = box.path("state/logs"),
            .open_folder = [this](const std::filesystem::path& folder) -> std::expected<void, std::string> {
                opened.push_back(folder);
                if (open_error)
                {
                    return std::unexpected(*open_error);
                }
                return {};
            },
            .focus_running_character = [this]() -> std::expected<void, std::string> {
                ++focus_jobs;
                if (focus_error)
                {
                    return std::unexpected(*focus_error);
                }
                return {};
            },
        });
        return std::make_unique<Dispatcher>(managed::ManagedState{
            .engine = nullptr,
            .vault = nullptr,
            .app = {.data_folder = box.path("config"), .build_tray = {}, .launch = std::move(handle)},
        });
    }
};

TEST(LaunchTarget, answers_the_target_the_command_line_names)
{
    struct Case
    {
        std::optional<std::string> argument;
        std::string answer;
    };

    // " bOB " finds the roster's "Bob": blanks and letter case do not matter for the match, and
    // the answer takes the nick from the roster and not from the command line.
    const Case cases[] = {
        {std::nullopt, "ok: null"},
        {" bOB ", R"(ok: {"kind":"found","id":"b1","nick":"Bob"})"},
        {"Нет", R"(ok: {"kind":"unknown","nick":"Нет"})"},
        // An unknown name keeps its blanks.
        {" Нет ", R"(ok: {"kind":"unknown","nick":" Нет "})"},
    };
    for (const auto& c : cases)
    {
        std::optional<identity::LaunchIdentity> target;
        // Without the argument the target stays empty, which is the plain start answered with
        // null.
        if (c.argument)
        {
            // Built as a whole command line, so reading the argument is tested along with
            // resolving it.
            const std::vector<std::string> arguments = {"keldmark", "--character", *c.argument};
            target = identity::resolve_launch_identity(*identity::character_argument(arguments), std::vector{BOB});
        }
        Launched launched;
        auto dispatcher = launched.dispatcher(target);
        EXPECT_EQ(dispatch_fixture::call(*dispatcher, "launch_target"), c.answer) << c.argument.value_or("<none>");
    }
}

TEST(LaunchTarget, a_host_without_a_launch_handle_answers_as_a_plain_start)
{
    // The application's state has no launch handle here. Reading the target treats that as no
    // target, but a command that has to act cannot, and names the state it lacks.
    Dispatcher dispatcher(managed::ManagedState{.engine = nullptr, .vault = nullptr, .app = {}});
    EXPECT_EQ(dispatch_fixture::call(dispatcher, "launch_target"), "ok: null");
    EXPECT_EQ(
        dispatch_fixture::call(dispatcher, "open_new_instance"),
        "error: state `app` is not managed for command `open_new_instance`");
}

TEST(LaunchCheck, ends_this_copy_only_when_another_serves_a_found_target)
{
    // `window_answers` and `lock_held` are what the ports report; `ends`, `logged` and `box` are
    // what must follow from them.
    struct Case
    {
        const char* label;
        std::optional<identity::LaunchIdentity> target;
        bool window_answers;
        bool lock_held;
        bool ends;
        std::vector<std::string> logged;
        bool box;
    };

    const identity::Found found{.id = "b1", .nick = "Bob"};
    // The first two cases have both ports say yes and still go on, so without a found target
    // neither port may decide, even when the unknown nick is "Bob". For a found one a window
    // elsewhere is enough to end, and the lock decides when no window answers.
    const Case cases[] = {
        {"no target", std::nullopt, true, true, false, {}, false},
        {"unknown target", identity::Unknown{.nick = "Bob"}, true, true, false, {}, false},
        {"window elsewhere",
         found,
         true,
         true,
         true,
         {"launch: Bob has a window in another copy \u2014 focused it, exiting"},
         false},
        {"tray elsewhere",
         found,
         false,
         true,
         true,
         {"launch: Bob is running in another copy with no window (tray) \u2014 exiting"},
         true},
        {"nobody else", found, false, false, false, {}, false},
    };
    for (const auto& c : cases)
    {
        // One capture per case, so the records of an earlier case cannot slip into this one's
        // list.
        common::log::ScopedCapture capture;
        int asked_window = 0;
        std::vector<std::pair<std::string, std::string>> boxes;
        // The check reaches windows, the lock and the message box only through these, so no real
        // window or second copy is needed.
        const launch::CheckPorts ports{
            .focus_other_window =
                [&] {
                    ++asked_window;
                    return c.window_answers;
                },
            .session_held_elsewhere = [&] { return c.lock_held; },
            .message_box = [&](std::string_view title, std::string_view text) { boxes.emplace_back(title, text); },
        };
        EXPECT_EQ(launch::launch_check(c.target, ports), c.ends) << c.label;
        std::vector<std::string> logged;
        // Other parts may log too; only the records of the launch target are compared.
        for (const auto& record : capture.sink().records_for("keldmark_lib::launch"))
        {
            logged.push_back(record.text);
        }
        EXPECT_EQ(logged, c.logged) << c.label;
        // A found target is looked for exactly once, and for the others no window is even asked.
        EXPECT_EQ(asked_window, c.target && std::holds_alternative<identity::Found>(*c.target) ? 1 : 0) << c.label;
        // The box appears only when the other copy has no window to bring forward. Otherwise the
        // user would see this copy vanish without a reason; with a window focused, the window
        // itself is the answer.
        if (c.box)
        {
            ASSERT_EQ(boxes.size(), 1u) << c.label;
            EXPECT_EQ(boxes[0].first, "Keldmark");
            EXPECT_EQ(
                boxes[0].second,
                "Bob уже запущен в другом окне Keldmark.\n\n"
                "Окно свёрнуто в трей — откройте его через значок Keldmark в области уведомлений.");
        }
        else
        {
            EXPECT_TRUE(boxes.empty()) << c.label;
        }
    }
}

TEST(LaunchCommands, a_new_instance_is_started_once_and_answers_null)
{
    Launched launched;
    auto dispatcher = launched.dispatcher(std::nullopt);
    EXPECT_EQ(dispatch_fixture::call(*dispatcher, "open_new_instance"), "ok: null");
    EXPECT_EQ(launched.spawned, 1);
}

TEST(LaunchCommands, focusing_hands_the_check_over_and_answers_a_failed_hand_over)
{
    Launched launched;
    // The target is already found here, yet the command only starts the hand-over; the check
    // itself runs behind the callback.
    auto dispatcher = launched.dispatcher(identity::Found{.id = "b1", .nick = "Bob"});
    EXPECT_EQ(dispatch_fixture::call(*dispatcher, "focus_running_character"), "ok: null");
    // The error lands in an object the dispatcher already points to, so the second call fails
    // while the first went through.
    launched.focus_error = "the client is closing";
    EXPECT_EQ(dispatch_fixture::call(*dispatcher, "focus_running_character"), "error: the client is closing");
    // Both calls reached the host; the second one's error came from it and not from a check before
    // it.
    EXPECT_EQ(launched.focus_jobs, 2);
}

TEST(LaunchCommands, the_log_folder_is_created_before_it_is_opened_and_each_failure_names_its_step)
{
    Launched launched;
    auto dispatcher = launched.dispatcher(std::nullopt);
    // The folder must be missing at first, or the test would not show that the command creates it.
    ASSERT_FALSE(std::filesystem::exists(launched.box.path("state/logs")));
    EXPECT_EQ(dispatch_fixture::call(*dispatcher, "open_logs_dir"), "ok: null");
    EXPECT_TRUE(std::filesystem::is_directory(launched.box.path("state/logs")));
    ASSERT_EQ(launched.opened.size(), 1u);
    EXPECT_EQ(launched.opened[0], launched.box.path("state/logs"));

    // The two readers get different things: the answer tells the user where the folder is, so that
    // it can be opened by hand, and the platform's own reason goes only to the log.
    launched.open_error = "Operation not supported";
    {
        common::log::ScopedCapture capture;
        EXPECT_EQ(
            dispatch_fixture::call(*dispatcher, "open_logs_dir"),
            "error: на этой машине нет программы, которая показывает папки. Папка логов: " +
                launched.box.path("state/logs").string());
        const auto lines = capture.lines();
        // The whole line is compared, with its level and target, so the failure has to be logged
        // as a warning.
        const std::string warned = "WARN keldmark_lib::launch: open_logs_dir: opening " +
                                   launched.box.path("state/logs").string() + " failed: Operation not supported";
        EXPECT_NE(std::ranges::find(lines, warned), lines.end()) << "the platform's reason goes to the log";
    }

    // A file where the folder should be: the creation fails first.
    std::filesystem::remove_all(launched.box.path("state"));
    // With a plain file named `state`, the folder `state/logs` below it cannot be created.
    launched.box.write("state", "a file");
    const auto answer = dispatch_fixture::call(*dispatcher, "open_logs_dir");
    EXPECT_EQ(answer, "error: папку " + launched.box.path("state/logs").string() + " не удалось создать.");
    // The two are the earlier calls, the good one and the one that failed to open.
    EXPECT_EQ(launched.opened.size(), 2u) << "nothing is opened after a failed creation";
}

} // namespace

} // namespace launch_commands_test
