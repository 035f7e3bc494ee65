/*
 * Drives a `Shell` directly, without the start-up around it, through a fake desktop and a small
 * in-memory engine. `ShellWorld` bundles the three with recorders for opened links, new instances
 * and notifications; its `start` builds the client, its window and its tray. Tests then act as the
 * user or the web view and read the effects from the fake. Settings, session character and file
 * paths are arranged before `start`, because the window and tray are built there. A rebuild after
 * a reload is posted to the loop, so it needs `run_posted` before the new window exists.
 */
#include "app/shell/shell.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/desktop_entry.hpp"
#include "app/shell/startup_dialogs.hpp"
#include "app/window/window_lost.hpp"
#include "common/log.hpp"
#include "platform/desktop/fake.hpp"
#include "platform/system/process.hpp"
#include "support/sandbox.hpp"

namespace shell_test
{

namespace
{

namespace shell = keldmark_lib::shell;
using platform::desktop::Termination;
using platform::desktop::fake::FakeDesktop;

// Keeps settings in a map and counts lock releases, so a test can prepare what the shell reads and
// inspect what it wrote.
class FakeEngine final : public keldmark_lib::engine_access::EngineAccess
{
public:
    // Answers for the "client" section alone. Another section or a missing key gives nothing,
    // which leaves the shell to its own default.
    std::optional<nlohmann::json> global_setting(std::string_view section, std::string_view key) const override
    {
        const auto found = client.find(std::string(key));
        if (section != "client" || found == client.end())
        {
            return std::nullopt;
        }
        return found->second;
    }

    std::expected<void, std::string> save_global_setting(
        std::string_view /*section*/,
        std::string_view key,
        nlohmann::json value) override
    {
        // Checked before the write, so a failed save leaves the map as it was. The tray-hint test
        // depends on this: the hint must still count as not shown.
        if (fail_save)
        {
            return std::unexpected(*fail_save);
        }
        client[std::string(key)] = std::move(value);
        return {};
    }

    std::optional<std::string> session_character() const override
    {
        return character;
    }

    void release_session_lock() override
    {
        // A counter, not a flag, so that a double release would show as 2.
        ++locks_released;
    }

    std::map<std::string, nlohmann::json> client;
    std::optional<std::string> character;
    std::optional<std::string> fail_save;
    int locks_released = 0;
};

// Kept apart from the gtest fixture so that one test can hold several independent clients, for
// example to play a restart or to go through a table of cases.
struct ShellWorld
{
    FakeDesktop desktop;
    FakeEngine engine;
    int spawned = 0;
    std::vector<std::string> opened;
    std::optional<std::string> opener_fails;
    std::filesystem::path window_state_file;
    std::filesystem::path applications_folder;
    // Engaged: the client hands its notifications to a notice thread, which
    // this list stands for.
    std::optional<std::vector<std::pair<std::string, std::string>>> posted;
    // Declared last and so destroyed first: the shell holds pointers to `desktop` and `engine`,
    // which must outlive it. Those pointers and the lambdas' `this` also mean that a started world
    // must stay where it is.
    std::unique_ptr<shell::Shell> client;

    // Copies the paths and the choice of notification route into the options, so changing those
    // members later has no effect on this client. `opener_fails` and the fake desktop's switches
    // are read at the time of use and may change at any point.
    void start(bool with_engine = true, std::optional<std::string> launch_nick = std::nullopt)
    {
        client = std::make_unique<shell::Shell>(shell::ShellOptions{
            .desktop = &desktop,
            .engine = with_engine ? &engine : nullptr,
            .identifier = "com.vantolpe.keldmark",
            .launch_nick = std::move(launch_nick),
            .webview_data_dir = "/tmp/webview",
            .bridge_script = "bridge",
            .session_script = "session mark",
            .icon_rgba = std::vector<std::uint8_t>(32 * 32 * 4, 1),
            .handlers = {},
            .restart_stamp = std::nullopt,
            .spawn_new_instance = [this] { ++spawned; },
            .open_uri = [this](const std::string& uri) -> std::expected<void, std::string> {
                opened.push_back(uri);
                if (opener_fails)
                {
                    return std::unexpected(*opener_fails);
                }
                // The uri is recorded above even when opening fails, so `opened` lists attempts,
                // not successes.
                return {};
            },
            .window_state_file = window_state_file,
            .applications_folder = applications_folder,
            .notify_later =
                posted ? std::function<void(std::string, std::string)>([this](std::string title, std::string body) {
                    // Passed on only if `posted` is engaged when `start` runs; otherwise the shell
                    // gets a null function and notifies through the desktop.
                    posted->emplace_back(std::move(title), std::move(body));
                })
                       : nullptr,
        });
        // A failed ASSERT leaves `start` but not the test that called it, and then no tray is
        // built.
        ASSERT_TRUE(client->create_main_window().has_value());
        client->build_tray();
    }
};

// Inherits the world's members, so tests write `desktop` or `start()` directly and still get a new
// world each time.
struct ShellFixture
    : testing::Test
    , ShellWorld
{};

TEST_F(ShellFixture, another_copy_brings_the_window_forward_or_flashes_its_button_when_refused)
{
    start();
    // Both passes use one client, so the flash counter adds up: 0 after the accepted pass, 1 after
    // the refused one.
    for (const bool refused : {false, true})
    {
        common::log::ScopedCapture capture;
        desktop.refuses_foreground = refused;
        // Compared as a difference, because earlier steps may already have shown the window.
        const int shows = desktop.shows;
        client->show_for_another_copy();
        EXPECT_EQ(desktop.shows, shows + 1);
        EXPECT_EQ(desktop.flashes, refused ? 1 : 0);
        const std::vector<std::string> expected =
            refused ? std::vector<std::string>{"INFO keldmark_lib::launch: taskbar: foreground refused, flashing the "
                                               "window's button instead"}
                    : std::vector<std::string>{};
        EXPECT_EQ(capture.lines(), expected) << refused;
    }
}

TEST_F(ShellFixture, the_window_is_main_sized_titled_and_grouped_per_character)
{
    // Set before `start`, since title, window class and tooltip are taken from the session
    // character while window and tray are built.
    engine.character = "Вася";
    start();
    ASSERT_TRUE(desktop.last_spec.has_value());
    EXPECT_EQ(desktop.last_spec->width, 1280);
    EXPECT_EQ(desktop.last_spec->height, 800);
    EXPECT_EQ(desktop.title(), "Вася \u2014 Keldmark");
    EXPECT_EQ(
        desktop.last_spec->wm_class,
        keldmark_lib::shell::identity::character_app_id("com.vantolpe.keldmark", "Вася"));
    EXPECT_EQ(desktop.tray_tooltip, "Вася");
}

TEST_F(ShellFixture, without_a_session_the_window_groups_under_the_launch_character_but_shows_the_product)
{
    // Two sources of identity: the launch nick decides the grouping, but without a session
    // character the title and tooltip stay neutral.
    start(true, "abc");
    EXPECT_EQ(desktop.title(), "Keldmark");
    // Written out instead of computed, so a change in how app ids are derived fails here even if
    // the shell and the helper change together.
    EXPECT_EQ(desktop.last_spec->wm_class, "com.vantolpe.keldmark.cba7816bf8f01cfea");
    EXPECT_EQ(desktop.tray_tooltip, "Keldmark");
}

TEST_F(ShellFixture, a_window_built_during_a_session_carries_the_session_mark_and_one_built_before_it_not)
{
    start();
    EXPECT_EQ(desktop.last_spec->session_script, "") << "no character logged in";
    // A second client with its own desktop and engine; its character is known before the window is
    // built, which is the one difference that matters.
    ShellWorld after_login;
    after_login.engine.character = "Вася";
    after_login.start();
    EXPECT_EQ(after_login.desktop.last_spec->session_script, "session mark");
}

TEST_F(ShellFixture, a_new_window_request_opens_other_sites_in_the_browser_and_nothing_else)
{
    struct Case
    {
        const char* uri;
        bool opened;
    };

    const Case cases[] = {
        {"https://example.org/page", true},
        {"HTTP://Example.org:8080/", true},
        {"http://127.0.0.1:4000/x", true},
        {"vivovir://localhost/__app/", false},
        {"http://localhost/__app/", false},
        {"https://game.localhost/main.php", false},
        {"mailto:someone@example.org", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    start();
    for (const auto& c : cases)
    {
        // The rule is checked twice, as a plain function and through a page that asks for a
        // window, so the two cannot drift apart.
        EXPECT_EQ(keldmark_lib::shell::opens_externally(c.uri), c.opened) << c.uri;
        // The list grows from case to case, so each one looks at its own increase of 0 or 1.
        const auto before = opened.size();
        desktop.page_opens_window(c.uri);
        EXPECT_EQ(opened.size() - before, c.opened ? 1u : 0u) << c.uri;
    }
    EXPECT_EQ(desktop.windows_built, 1) << "no second window";
    // Works after `start` because the opener reads this member at each call.
    opener_fails = "no handler";
    common::log::ScopedCapture capture;
    desktop.page_opens_window("https://example.org/x");
    const auto lines = capture.lines();
    EXPECT_NE(
        std::ranges::find(lines, "WARN keldmark_lib: on_new_window: opening https://example.org/x failed: no handler"),
        lines.end());
}

TEST_F(ShellFixture, the_window_size_and_maximised_state_survive_a_restart)
{
    test_support::Sandbox box;
    // Set before `start`, which copies the path into the options.
    window_state_file = box.path("config/.window-state.json");
    std::filesystem::create_directories(box.path("config"));
    start();
    EXPECT_EQ(desktop.last_spec->width, 1280) << "nothing saved yet";
    EXPECT_FALSE(desktop.last_spec->maximized);
    // What the fake reports as the window's current state when the client leaves; it differs from
    // the default 1280x800 in all three values.
    desktop.geometry = platform::desktop::WindowGeometry{.width = 900, .height = 640, .maximized = true};
    client->on_exit();
    EXPECT_EQ(desktop.windows_destroyed, 1) << "the window goes before the desktop, so its state is kept";
    EXPECT_FALSE(desktop.exit_code.has_value()) << "taking the window down at exit asks for no second exit";

    // Stands for the next run of the program: nothing is shared with the first client but the
    // state file.
    ShellWorld next;
    next.window_state_file = window_state_file;
    next.start();
    EXPECT_EQ(next.desktop.last_spec->width, 900);
    EXPECT_EQ(next.desktop.last_spec->height, 640);
    EXPECT_TRUE(next.desktop.last_spec->maximized);

    // A reload keeps the state too; a window too small to use is not saved.
    next.desktop.geometry = platform::desktop::WindowGeometry{.width = 1000, .height = 700, .maximized = false};
    next.client->reload_main_window("test");
    // The reload has torn the window down; its successor is built only when the posted work runs.
    next.desktop.run_posted();
    EXPECT_EQ(next.desktop.windows_built, 2);
    EXPECT_EQ(next.desktop.last_spec->width, 1000);
    EXPECT_FALSE(next.desktop.last_spec->maximized);
    // Too small to keep. The last saved state was 1000x700 from the reload, and the file must
    // still say so after this exit.
    next.desktop.geometry = platform::desktop::WindowGeometry{.width = 20, .height = 20, .maximized = false};
    next.client->on_exit();
    EXPECT_EQ(box.read("config/.window-state.json"), R"({"main":{"width":1000,"height":700,"maximized":false}})");
}

TEST_F(ShellFixture, a_rebuilt_window_refused_offers_a_restart_and_nothing_is_built_again)
{
    start();
    // The reload is needed to leave start-up behind: a refusal of the very first window ends the
    // client with code 1, while a refused rebuild leaves it running.
    client->reload_main_window("test");
    desktop.run_posted();
    ASSERT_EQ(desktop.windows_built, 2);
    common::log::ScopedCapture capture;
    desktop.web_view_refused("the front end did not load: boom");
    // A repeated report for the same window must not log, destroy or ask again, as the counts of
    // one below show.
    desktop.web_view_refused("again");
    std::vector<std::string> refusals;
    for (const auto& line : capture.lines())
    {
        // Matched by its beginning and its end, because the part in brackets carries the cause and
        // can vary.
        if (line.starts_with("ERROR keldmark_lib::window::window_lost: main window: the webview was refused ("))
        {
            refusals.push_back(line);
        }
    }
    ASSERT_EQ(refusals.size(), 1u) << testing::PrintToString(capture.lines());
    EXPECT_TRUE(refusals[0].ends_with("); this process can't build it again")) << refusals[0];
    EXPECT_TRUE(client->webview_refused());
    // One window went with the reload, the other with the refusal.
    EXPECT_EQ(desktop.windows_destroyed, 2);
    EXPECT_FALSE(desktop.exit_code.has_value()) << "the client keeps running";
    EXPECT_TRUE(desktop.error_boxes.empty());
    ASSERT_EQ(desktop.questions.size(), 1u) << "a restart is offered";

    // From now on a new window is refused with an error, and asking to show it builds nothing
    // either, so the count stays at 2.
    EXPECT_FALSE(client->create_main_window().has_value());
    client->show_main_window();
    EXPECT_EQ(desktop.windows_built, 2) << "nothing is built again";
}

TEST_F(ShellFixture, quit_after_a_refused_view_asks_alone_and_cancel_keeps_the_client_in_the_tray)
{
    engine.client["confirmOnExit"] = true;
    start();
    client->reload_main_window("test");
    desktop.run_posted();
    desktop.web_view_refused("the front end did not load: boom");
    ASSERT_EQ(desktop.questions.size(), 1u);
    // Dismisses the window-loss dialog, so that the question seen after "quit" can only be the
    // exit question.
    desktop.answer(false);
    ASSERT_TRUE(desktop.questions.empty());
    // Taken after the refusal, so any further attempt to build a window would raise the number.
    const int built = desktop.windows_built;

    common::log::ScopedCapture capture;
    desktop.tray_item_chosen("quit");
    EXPECT_EQ(desktop.windows_built, built) << "no window is tried again";
    ASSERT_EQ(desktop.questions.size(), 1u) << "only the exit question, no window-loss dialog beside it";
    EXPECT_EQ(desktop.questions.front().question.text, "Закрыть клиент? Автоматизация остановится.");
    EXPECT_FALSE(desktop.questions.front().question.over_main_window)
        << "a refused view holds no window to keep it over";
    // Looks for the failure text too, since a build that was tried and failed might not show in
    // the counter.
    for (const auto& line : capture.lines())
    {
        EXPECT_EQ(line.find("rebuilding the main window failed"), std::string::npos) << line;
    }
    desktop.answer(false);
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_FALSE(desktop.exit_code.has_value()) << "cancel leaves the client running in the tray";
    // The cancelled question must not block the next one: a second quit asks again, and agreeing
    // ends with 0.
    desktop.tray_item_chosen("quit");
    desktop.answer(true);
    EXPECT_EQ(desktop.exit_code, 0);
}

TEST_F(ShellFixture, a_refused_window_that_stays_is_never_shown_reloaded_or_parked)
{
    start();
    client->reload_main_window("test");
    desktop.run_posted();
    // Makes the refused window stay on the desktop, so the shell has to go by its own record of
    // the refusal and not by whether a window exists.
    desktop.fail_destroy = "stuck";
    desktop.web_view_refused("the front end did not load: boom");
    ASSERT_TRUE(desktop.has_main_window()) << "the refused window could not be destroyed";
    ASSERT_EQ(desktop.questions.size(), 1u);
    desktop.answer(false);
    // The counters are fixed after the refusal has been dealt with, so every later comparison
    // speaks of the three attempts below alone.
    const int shows = desktop.shows;
    const int hides = desktop.hides;

    desktop.tray_item_chosen("show");
    EXPECT_EQ(desktop.shows, shows) << "a refused window is not shown";
    ASSERT_EQ(desktop.questions.size(), 1u) << "the window-loss dialog answers instead";
    desktop.answer(false);

    desktop.tray_item_chosen("reload");
    EXPECT_EQ(desktop.hides, hides) << "a reload makes no new attempt at the refused window";
    // A reload left pending would wait for a rebuild that is not going to happen.
    EXPECT_FALSE(client->reload_pending());
    ASSERT_EQ(desktop.questions.size(), 1u);
    desktop.answer(false);

    // Called directly, without a close by the user, to reach the parking step itself.
    client->park_in_tray();
    EXPECT_EQ(desktop.hides, hides) << "parking skips the teardown of a refused window";
    EXPECT_FALSE(desktop.exit_code.has_value());
}

// The captured cause lives as long as the process, so the two causes go in
// this order in one test.
TEST(ShellStartupRefusal, the_start_up_window_refused_explains_and_exits_with_1)
{
    {
        // No reload before the refusal, so this is the start-up window and the client cannot go
        // on. No cause has been captured yet, which gives the general text.
        ShellWorld world;
        world.start();
        common::log::ScopedCapture capture;
        world.desktop.web_view_refused("the front end did not load: boom");
        const auto lines = capture.lines();
        EXPECT_NE(
            std::ranges::find(
                lines,
                std::string("ERROR keldmark_lib::window::window_lost: fatal: the main window was refused at startup — "
                            "exiting")),
            lines.end())
            << testing::PrintToString(lines);
        EXPECT_EQ(world.desktop.exit_code, 1);
        EXPECT_TRUE(world.desktop.questions.empty()) << "no reopen dialog at start-up";
        ASSERT_EQ(world.desktop.error_boxes.size(), 1u);
        EXPECT_EQ(world.desktop.error_boxes[0].first, "Keldmark — окно не открылось");
        EXPECT_EQ(
            world.desktop.error_boxes[0].second,
            "Не удалось открыть окно клиента: компонент WebKitGTK не запустился.\n\nЗакройте все копии Keldmark "
            "(значок в трее → «Выход») и запустите клиент снова. Если окно всё равно не появится — перезагрузите "
            "компьютер.\n\n" +
                keldmark_lib::shell::startup_dialogs::log_location_notice());
    }
    {
        // Kept for the rest of the process. With this cause known, the same refusal explains a
        // missing component, so this block has to stay after the other one.
        keldmark_lib::window::window_lost::capture_webview_cause(
            "gtk: failed to create webview: no such interface (0x80004002)");
        ShellWorld world;
        world.start();
        world.desktop.web_view_refused("the front end did not load");
        EXPECT_EQ(world.desktop.exit_code, 1);
        ASSERT_EQ(world.desktop.error_boxes.size(), 1u);
        // Compared with the shell's own text: what matters here is which dialog was chosen, not
        // its wording.
        EXPECT_EQ(
            world.desktop.error_boxes[0].first,
            keldmark_lib::shell::startup_dialogs::webview_missing_text().title);
    }
}

TEST_F(ShellFixture, a_stamped_character_gets_a_hidden_desktop_entry_that_relaunches_it)
{
    test_support::Sandbox box;
    // Set before `start`, because the entry for the launch nick "abc" is already expected from the
    // first window.
    applications_folder = box.path("applications");
    start(true, "abc");
    // The program to relaunch is the running one, here the test binary, so its path cannot be
    // written out.
    const auto program = platform::system::process::current_exe();
    ASSERT_TRUE(program.has_value());
    const auto entry = box.read("applications/com.vantolpe.keldmark.cba7816bf8f01cfea.desktop");
    EXPECT_EQ(
        entry,
        keldmark_lib::shell::desktop_entry::character_entry(
            *program,
            "abc",
            "com.vantolpe.keldmark.cba7816bf8f01cfea"));
    EXPECT_NE(entry.find("\nNoDisplay=true\n"), std::string::npos) << entry;
    // A later stamp writes an entry for the new character as well. Its StartupWMClass equals the
    // app id in the file name, which is how a desktop matches a window to its entry.
    client->stamp_window_identity("Вася");
    const auto vasya = keldmark_lib::shell::identity::character_app_id("com.vantolpe.keldmark", "Вася");
    EXPECT_NE(box.read("applications/" + vasya + ".desktop").find("Exec="), std::string::npos);
    EXPECT_NE(box.read("applications/" + vasya + ".desktop").find("StartupWMClass=" + vasya + "\n"), std::string::npos);
}

TEST_F(ShellFixture, stamping_follows_login_and_logout)
{
    start();
    client->stamp_window_identity(std::string("Bob"));
    EXPECT_EQ(desktop.title(), "Bob \u2014 Keldmark");
    EXPECT_EQ(desktop.tray_tooltip, "Bob");
    // No character means logged out: title and tooltip both go back to the product name.
    client->stamp_window_identity(std::nullopt);
    EXPECT_EQ(desktop.title(), "Keldmark");
    EXPECT_EQ(desktop.tray_tooltip, "Keldmark");
}

TEST_F(ShellFixture, every_built_window_arms_the_crash_handling_and_says_so)
{
    // Opened before `start`, so the line of the first window is caught too: one from the start and
    // one from the rebuild make 2.
    common::log::ScopedCapture capture;
    start();
    client->reload_main_window("test");
    desktop.run_posted();
    const auto lines = capture.lines();
    EXPECT_EQ(
        std::ranges::count(
            lines,
            std::string("INFO keldmark_lib::window::webview_crash: webview crash logging armed (WebKit "
                        "web-process-terminated)")),
        2)
        << testing::PrintToString(lines);
}

TEST_F(ShellFixture, stamping_a_refused_window_that_stays_touches_only_the_tooltip)
{
    test_support::Sandbox box;
    applications_folder = box.path("applications");
    start();
    client->reload_main_window("test");
    desktop.run_posted();
    // Keeps a refused window on the desktop, which is the case where a title could still be set by
    // mistake.
    desktop.fail_destroy = "stuck";
    desktop.web_view_refused("the front end did not load: boom");
    ASSERT_TRUE(desktop.has_main_window()) << "the refused window could not be destroyed";
    // Read after the refusal, so the comparison below isolates what the stamp did.
    const auto title = desktop.title();
    common::log::ScopedCapture capture;
    client->stamp_window_identity(std::string("Bob"));
    EXPECT_EQ(desktop.title(), title) << "no title on a refused window";
    const auto lines = capture.lines();
    EXPECT_NE(
        std::ranges::find(lines, std::string("WARN keldmark_lib::shell::identity: identity: no main window to stamp")),
        lines.end())
        << testing::PrintToString(lines);
    // The desktop entry is part of stamping a window, so it is left out together with the title;
    // the tooltip belongs to the tray and still follows the character.
    EXPECT_FALSE(std::filesystem::exists(box.path(
        "applications/" + keldmark_lib::shell::identity::character_app_id("com.vantolpe.keldmark", "Bob") +
        ".desktop")));
    EXPECT_EQ(desktop.tray_tooltip, "Bob");
}

TEST_F(ShellFixture, stamping_without_a_window_still_sets_the_tooltip)
{
    start();
    // Done on the fake itself, so the window is missing without a park or reload by the client.
    ASSERT_TRUE(desktop.destroy_main_window().has_value());
    common::log::ScopedCapture capture;
    client->stamp_window_identity(std::string("Bob"));
    // The whole log is compared: a missing window gives this one warning and nothing else.
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{"WARN keldmark_lib::shell::identity: identity: no main window to stamp"}));
    EXPECT_EQ(desktop.tray_tooltip, "Bob");
}

TEST_F(ShellFixture, the_tray_menu_holds_its_items_in_order)
{
    start();
    ASSERT_TRUE(desktop.tray.has_value());
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& item : desktop.tray->items)
    {
        items.emplace_back(item.id, item.label);
    }
    // The entry with empty id and label is the separator. Comparing the full list fixes order and
    // labels as well as the ids the other tests choose by.
    EXPECT_EQ(
        items,
        (std::vector<std::pair<std::string, std::string>>{
            {"show", "Показать"},
            {"reload", "Перезагрузить окно"},
            {"new_instance", "Новый аккаунт"},
            {"", ""},
            {"quit", "Выход"}}));
    EXPECT_EQ(desktop.tray->id, "main");
    desktop.tray_item_chosen("new_instance");
    // Ids are matched exactly. Another case or a trailing blank is ignored, so of the three
    // choices just the first starts an instance.
    desktop.tray_item_chosen("New_instance");
    desktop.tray_item_chosen("new_instance ");
    EXPECT_EQ(spawned, 1);
}

TEST_F(ShellFixture, closing_with_the_defaults_and_a_tray_host_parks_and_tells_once)
{
    start();
    common::log::ScopedCapture capture;
    // True means the client dealt with the close itself, be it by parking, asking or keeping the
    // window; false lets the close go ahead and goes with an exit.
    EXPECT_TRUE(desktop.user_closes_window());
    EXPECT_FALSE(desktop.has_main_window());
    // Marks the window's absence as intended, so that losing it is not taken for the end of the
    // client.
    EXPECT_TRUE(client->teardown_requested());
    EXPECT_FALSE(desktop.exit_code.has_value()) << "a parked client keeps running";
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "INFO keldmark_lib::tray: parked in the tray: window torn down, engine keeps running"}));
    ASSERT_EQ(desktop.notifications.size(), 1u);
    EXPECT_EQ(desktop.notifications[0].first, "Keldmark");
    EXPECT_EQ(desktop.notifications[0].second, shell::PARK_NOTICE);
    // Saving this setting is what keeps the hint from coming back after the next park.
    EXPECT_EQ(engine.client["trayHintShown"], true);

    // Showing a parked client builds a new window and clears the mark, which makes a second close
    // possible.
    desktop.tray_item_chosen("show");
    EXPECT_TRUE(desktop.has_main_window());
    EXPECT_FALSE(client->teardown_requested());
    EXPECT_TRUE(desktop.user_closes_window());
    EXPECT_EQ(desktop.notifications.size(), 1u) << "the hint shows once";
}

TEST_F(ShellFixture, the_tray_hint_goes_to_the_notice_thread_not_the_main_one)
{
    // Must come before `start`, which decides by it whether the shell gets a separate route for
    // notifications.
    posted.emplace();
    start();
    EXPECT_TRUE(desktop.user_closes_window());
    EXPECT_TRUE(desktop.notifications.empty()) << "the main thread never waits on the notification service";
    EXPECT_EQ(
        *posted,
        (std::vector<std::pair<std::string, std::string>>{{"Keldmark", std::string(shell::PARK_NOTICE)}}));
    EXPECT_EQ(engine.client["trayHintShown"], true);
}

TEST_F(ShellFixture, a_hint_that_cannot_be_saved_shows_again_at_the_next_park)
{
    // The save fails without touching the stored settings, so the next park finds no mark and
    // shows the hint again: two parks, two notifications.
    engine.fail_save = "disk full";
    start();
    common::log::ScopedCapture capture;
    EXPECT_TRUE(desktop.user_closes_window());
    // Brings the window back, since a parked client has none to close.
    desktop.tray_icon_activated();
    EXPECT_TRUE(desktop.user_closes_window());
    EXPECT_EQ(desktop.notifications.size(), 2u);
    EXPECT_EQ(
        capture.sink().records_for("keldmark_lib::tray").back().text,
        "tray: persisting trayHintShown failed: disk full");
}

TEST_F(ShellFixture, closing_exits_when_no_tray_can_take_the_client)
{
    struct Case
    {
        const char* name;
        std::function<void(ShellWorld&)> arrange;
    };

    // Each case takes away a single condition for parking and leaves the others at their defaults,
    // so a failure names the condition that was ignored.
    const std::vector<Case> cases = {
        {"no tray host connected",
         [](ShellWorld& f) {
             f.desktop.connected_tray_host = false;
         }},
        {"tray icon hidden",
         [](ShellWorld& f) {
             f.engine.client["hideTrayIcon"] = true;
         }},
        {"minimizeToTray off",
         [](ShellWorld& f) {
             f.engine.client["minimizeToTray"] = false;
         }},
    };
    for (const auto& c : cases)
    {
        ShellWorld fixture;
        // Before `start`, so the tray is already built under the changed setting.
        c.arrange(fixture);
        fixture.start();
        EXPECT_FALSE(fixture.desktop.user_closes_window()) << c.name;
        EXPECT_EQ(fixture.desktop.exit_code, 0) << c.name;
        EXPECT_TRUE(fixture.desktop.notifications.empty()) << c.name;
        // The fake only records the exit code, so the end of the client is played by hand; the
        // session lock must be released there exactly once.
        fixture.client->on_exit();
        EXPECT_EQ(fixture.engine.locks_released, 1) << c.name;
    }
}

TEST_F(ShellFixture, a_minimize_setting_that_is_no_boolean_counts_as_on)
{
    // The JSON string "false", not the boolean. Parking is the default, and a value of the wrong
    // type falls back to it, so the close parks the client.
    engine.client["minimizeToTray"] = "false";
    start();
    EXPECT_TRUE(desktop.user_closes_window());
    EXPECT_FALSE(desktop.exit_code.has_value());
}

TEST_F(ShellFixture, with_confirmation_on_closing_asks_and_cancel_keeps_the_window)
{
    // With parking on, a close would go to the tray without a question, so it has to be off for
    // the confirmation to appear.
    engine.client["minimizeToTray"] = false;
    engine.client["confirmOnExit"] = true;
    start();
    EXPECT_TRUE(desktop.user_closes_window());
    ASSERT_EQ(desktop.questions.size(), 1u);
    // A reference into the desktop's list of open questions. Answering takes the question out, so
    // its fields are read before that.
    const auto& question = desktop.questions.front().question;
    EXPECT_EQ(question.title, "Keldmark");
    EXPECT_EQ(question.text, "Закрыть клиент? Автоматизация остановится.");
    EXPECT_EQ(question.ok_label, "Выйти");
    EXPECT_EQ(question.cancel_label, "Отмена");
    EXPECT_TRUE(question.over_main_window);
    // The second close is still held back, though it adds no question; letting it through would
    // bypass the one that is open.
    EXPECT_TRUE(desktop.user_closes_window()) << "a second close while asking asks nothing more";
    EXPECT_EQ(desktop.questions.size(), 1u);
    desktop.answer(false);
    EXPECT_TRUE(desktop.has_main_window());
    EXPECT_FALSE(desktop.exit_code.has_value());
    EXPECT_TRUE(desktop.user_closes_window());
    desktop.answer(true);
    EXPECT_EQ(desktop.exit_code, 0);
}

TEST_F(ShellFixture, quit_from_the_tray_exits_at_once_or_asks_over_the_rebuilt_window)
{
    {
        // A client of its own, because an exit code once recorded on the shared desktop would
        // spoil the checks that follow.
        ShellWorld plain;
        plain.start();
        plain.desktop.tray_item_chosen("quit");
        EXPECT_EQ(plain.desktop.exit_code, 0);
        EXPECT_TRUE(plain.desktop.questions.empty());
    }
    engine.client["confirmOnExit"] = true;
    start();
    // Parks without asking although confirmation is on: parking does not end the client, so there
    // is nothing to confirm.
    EXPECT_TRUE(desktop.user_closes_window());
    ASSERT_FALSE(desktop.has_main_window());
    // The question needs a window to stand over, so the first quit rebuilds it; the second finds
    // the question open and adds none.
    desktop.tray_item_chosen("quit");
    desktop.tray_item_chosen("quit");
    EXPECT_TRUE(desktop.has_main_window()) << "the window comes back for the question";
    ASSERT_EQ(desktop.questions.size(), 1u);
    EXPECT_TRUE(desktop.questions.front().question.over_main_window);
    desktop.answer(false);
    // The window was brought back just for the question, so cancelling returns to the state before
    // the quit.
    EXPECT_FALSE(desktop.has_main_window()) << "cancel parks the client again";
    EXPECT_TRUE(client->teardown_requested());
    desktop.tray_item_chosen("quit");
    desktop.answer(true);
    EXPECT_EQ(desktop.exit_code, 0);
}

TEST_F(ShellFixture, a_reload_rebuilds_the_window_once_and_keeps_the_client_running)
{
    start();
    common::log::ScopedCapture capture;
    // The old window goes at once, the rebuild waits in the loop. Until then the teardown mark
    // tells this gap from a lost window.
    desktop.tray_item_chosen("reload");
    EXPECT_FALSE(desktop.has_main_window());
    EXPECT_TRUE(client->teardown_requested());
    desktop.tray_item_chosen("reload");
    desktop.run_posted();
    EXPECT_TRUE(desktop.has_main_window());
    EXPECT_FALSE(client->teardown_requested());
    EXPECT_FALSE(client->reload_pending());
    EXPECT_FALSE(desktop.exit_code.has_value());
    // The start and a single rebuild make 2, although a reload was asked for twice.
    EXPECT_EQ(desktop.windows_built, 2) << "a second reload before the rebuild builds the window, once";
    EXPECT_EQ(desktop.windows_destroyed, 1);
    EXPECT_EQ(capture.sink().records_for("keldmark_lib::window_reload").front().text, "window reload requested (tray)");
}

TEST_F(ShellFixture, a_failed_teardown_keeps_the_window_and_clears_the_flags)
{
    start();
    // The window cannot be destroyed, so neither a reload nor a park can go through; both must
    // give up and leave the client usable.
    desktop.fail_destroy = "busy";
    common::log::ScopedCapture capture;
    client->reload_main_window("window menu");
    EXPECT_TRUE(desktop.has_main_window());
    // Both marks were meant for a window that is about to go. Left set, they would describe a gap
    // that does not exist.
    EXPECT_FALSE(client->reload_pending());
    EXPECT_FALSE(client->teardown_requested());
    // The close is held back because the client tried to park; when that fails, the window stays
    // and the client does not exit.
    EXPECT_TRUE(desktop.user_closes_window());
    EXPECT_TRUE(desktop.has_main_window());
    EXPECT_FALSE(client->teardown_requested());
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "INFO keldmark_lib::window_reload: window reload requested (window menu)",
            "ERROR keldmark_lib::window_reload: window reload: destroying the main window failed: busy; keeping it",
            "ERROR keldmark_lib::tray: tray: destroying the main window failed: busy; staying loaded",
        }));
}

TEST_F(ShellFixture, a_window_that_cannot_come_back_offers_a_restart_or_the_tray)
{
    start();
    // Parks first, so that the next "show" has to build a window and runs into the failure.
    EXPECT_TRUE(desktop.user_closes_window());
    desktop.fail_build = "no web view";
    desktop.tray_item_chosen("show");
    // The dialog is still open, so the second attempt must not stack another on top.
    desktop.tray_item_chosen("show");
    ASSERT_EQ(desktop.questions.size(), 1u) << "one dialog at a time";
    EXPECT_EQ(desktop.questions.front().question.ok_label, "Перезапустить");
    EXPECT_EQ(desktop.questions.front().question.cancel_label, "Оставить в трее");
    // There is no main window left to place the dialog over.
    EXPECT_FALSE(desktop.questions.front().question.over_main_window);
    desktop.answer(false);
    EXPECT_FALSE(desktop.exit_code.has_value());
    // Declining keeps the client in the tray, and a later attempt may fail and ask anew.
    desktop.tray_item_chosen("show");
    ASSERT_EQ(desktop.questions.size(), 1u);
    desktop.answer(true);
    // The exit code is the ordinary 0, so this flag is what tells a restart from a plain exit.
    EXPECT_TRUE(client->restart_requested());
    EXPECT_EQ(desktop.exit_code, 0);
}

TEST_F(ShellFixture, without_a_tray_the_window_loss_dialog_offers_exit)
{
    start();
    desktop.fail_build = "no web view";
    // Posting fails as well, so the rebuild cannot be left to the loop; the dialog has to appear
    // without `run_posted`.
    desktop.fail_post = "loop gone";
    // Set after `start`, so the host is looked up when the dialog is made. Without one the client
    // would be out of reach, and the second button therefore exits instead of staying in the tray.
    desktop.connected_tray_host = false;
    client->reload_main_window("tray");
    ASSERT_EQ(desktop.questions.size(), 1u);
    EXPECT_EQ(desktop.questions.front().question.cancel_label, "Выйти");
    desktop.answer(false);
    EXPECT_EQ(desktop.exit_code, 0);
    EXPECT_FALSE(client->restart_requested());
}

TEST_F(ShellFixture, a_crashed_web_process_reloads_and_a_crash_loop_stops_with_code_one)
{
    test_support::Sandbox sandbox;
    // Built by hand because `start` passes no restart stamp, and the stamp file is the subject
    // here. It builds no tray, and a fresh folder makes sure that no earlier crash is on record.
    client = std::make_unique<shell::Shell>(shell::ShellOptions{
        .desktop = &desktop,
        .engine = &engine,
        .identifier = "com.vantolpe.keldmark",
        .launch_nick = std::nullopt,
        .webview_data_dir = sandbox.path("webview"),
        .bridge_script = "bridge",
        .icon_rgba = {},
        .handlers = {},
        .restart_stamp = sandbox.path("webview-restart.stamp"),
        .spawn_new_instance = {},
    });
    ASSERT_TRUE(client->create_main_window().has_value());
    // An ending asked for through the API is not a crash, so it neither reloads nor uses up the
    // one reload.
    desktop.web_process_ends(Termination::TerminatedByApi);
    EXPECT_EQ(desktop.reloads, 0);
    desktop.web_process_ends(Termination::Crashed);
    EXPECT_EQ(desktop.reloads, 1);
    EXPECT_FALSE(desktop.exit_code.has_value());
    // The second crash follows directly on the first and counts as a loop: the reload counter
    // stays at 1, and a dialog and exit code 1 come instead.
    desktop.web_process_ends(Termination::Crashed);
    EXPECT_EQ(desktop.reloads, 1);
    ASSERT_EQ(desktop.error_boxes.size(), 1u);
    EXPECT_EQ(desktop.error_boxes[0].first, "Keldmark \u2014 WebKitGTK аварийно завершается");
    EXPECT_EQ(desktop.exit_code, 1);
}

TEST_F(ShellFixture, without_an_engine_closing_parks_and_quit_never_asks)
{
    // A null engine leaves no settings to read. Each then takes its default: park on close, no
    // confirmation on quit, and no hint, as there is nowhere to note that it was shown.
    start(false);
    EXPECT_TRUE(desktop.user_closes_window()) << "no engine: minimizeToTray counts as on";
    EXPECT_TRUE(desktop.notifications.empty()) << "no engine, no hint";
    desktop.tray_item_chosen("quit");
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_EQ(desktop.exit_code, 0);
}

} // namespace

} // namespace shell_test
