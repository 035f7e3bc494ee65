#include "platform/webview/gtk_host.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "app/assets/app_assets.hpp"
#include "common/log.hpp"
#include "platform/desktop/dialogs_gtk.hpp"
#include "platform/webview/bridge.hpp"
#include "support/fixtures.hpp"

namespace gtk_host_test
{

namespace
{

using namespace std::chrono_literals;
using platform::webview::CommandReply;
using platform::webview::Origin;
using platform::webview::Request;
using platform::webview::Responder;
using platform::webview::Response;
using platform::webview::gtk_host::run_until;
using testing::HasSubstr;

// The window with fixture pages: the front end stand-in at "/__app/" and a
// hostile game page on the content origin, which reports what it could do
// through requests of its own origin.
class WindowFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::webview::gtk_host::init_display()) << "these tests need a display (run under xvfb-run)";
        auto host = platform::webview::gtk_host::create(platform::webview::gtk_host::Options{
            .title = "Keldmark",
            .width = 1280,
            .height = 800,
            .icon_rgba = std::vector<std::uint8_t>(32 * 32 * 4, 200),
            .icon_size = 32,
            .bridge_script = keldmark_lib::assets::app_assets::injected_script(
                                 keldmark_lib::assets::app_assets::embedded_assets(),
                                 "/bridge.js")
                                 .value_or(""),
            .data_dir = {},
            .wm_class = {},
            .close_requested = {},
            .destroyed = {},
            .web_process_terminated = {},
        });
        ASSERT_TRUE(host.has_value()) << host.error();
        host_ = std::move(*host);
        auto started = host_->start(platform::webview::Handlers{
            .scheme = [this](Request request, Responder responder) { serve(std::move(request), std::move(responder)); },
            .command =
                [this](std::string name, nlohmann::json args, CommandReply reply) {
                    std::lock_guard lock(mutex_);
                    commands_.emplace_back(name, args);
                    reply.resolve(nullptr);
                },
            .ends_secret_use = [](std::string_view name) { return name == "lock"; },
        });
        ASSERT_TRUE(started.has_value()) << started.error();
    }

    void serve(Request request, Responder responder)
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.uri);
        if (request.origin == Origin::FrontEnd)
        {
            responder.respond(html(test_support::load_fixture("webview/front.html")));
            return;
        }
        if (request.path == "/game.html")
        {
            responder.respond(html(test_support::load_fixture("webview/game.html")));
            return;
        }
        if (request.path == "/report")
        {
            reports_.push_back(request.query);
        }
        responder.respond(Response{.status = 204, .headers = {}, .body = {}});
    }

    static Response html(std::string body)
    {
        return Response{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = std::move(body)};
    }

    // The game page's report of one step ("step=x&result=y", decoded enough for these texts).
    std::string report(const std::string& step)
    {
        std::lock_guard lock(mutex_);
        for (const auto& query : reports_)
        {
            const std::string prefix = "step=" + step + "&result=";
            if (query.starts_with(prefix))
            {
                std::string value = query.substr(prefix.size());
                std::string decoded;
                for (std::size_t i = 0; i < value.size(); ++i)
                {
                    if (value[i] == '%' && i + 2 < value.size())
                    {
                        decoded += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
                        i += 2;
                    }
                    else
                    {
                        decoded += value[i];
                    }
                }
                return decoded;
            }
        }
        return {};
    }

    std::vector<std::pair<std::string, nlohmann::json>> commands()
    {
        std::lock_guard lock(mutex_);
        return commands_;
    }

    bool has_command_step(const std::string& step)
    {
        for (const auto& [name, args] : commands())
        {
            if (name == "report" && args.value("step", "") == step)
            {
                return true;
            }
        }
        return false;
    }

    common::log::ScopedCapture log_;
    std::unique_ptr<platform::webview::gtk_host::GtkHost> host_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::string> reports_;
    std::vector<std::pair<std::string, nlohmann::json>> commands_;
};

TEST_F(WindowFixture, opens_a_titled_window_of_the_asked_size_on_the_front_end)
{
    ASSERT_TRUE(run_until([&] { return has_command_step("front"); }, 20s)) << testing::PrintToString(log_.lines());
    EXPECT_EQ(host_->title(), "Keldmark");
    EXPECT_EQ(host_->size(), (std::pair{1280, 800}));
    EXPECT_EQ(host_->uri(), "vivovir://localhost/__app/");
}

// Another window holds the focus, as when the window manager keeps a window
// from the front: the button flashes until the window is focused.
TEST_F(WindowFixture, a_window_kept_from_the_front_flashes_its_button_until_it_takes_the_focus)
{
    host_->show();
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(other);
    gtk_window_present(GTK_WINDOW(other));
    ASSERT_TRUE(run_until([&] { return gtk_window_is_active(GTK_WINDOW(other)) == TRUE; }, 10s));

    int flashed = 0;
    host_->flash_unless_active([&] { ++flashed; });
    ASSERT_TRUE(run_until([&] { return flashed == 1; }, 10s));
    EXPECT_TRUE(host_->urgent());

    gtk_window_present(host_->native_window());
    EXPECT_TRUE(run_until([&] { return !host_->urgent(); }, 10s)) << "the focus ends the flashing";
    // A window that came to the front does not flash.
    host_->flash_unless_active([&] { ++flashed; });
    run_until([] { return false; }, 1s);
    EXPECT_EQ(flashed, 1);
    EXPECT_FALSE(host_->urgent());
    gtk_widget_destroy(other);
}

TEST_F(WindowFixture, only_the_top_front_end_document_holds_the_bridge)
{
    ASSERT_TRUE(run_until([&] { return has_command_step("front"); }, 20s));
    for (const auto& [name, args] : commands())
    {
        if (args.value("step", "") == "front")
        {
            EXPECT_TRUE(args["hasBridge"].get<bool>());
            EXPECT_FALSE(args["inDom"].get<bool>()) << "the secret's placeholder or value reached the DOM";
        }
    }
    ASSERT_TRUE(run_until([&] { return !report("done").empty() || !report("poll").empty(); }, 20s));
    EXPECT_EQ(report("bridge-object"), "undefined");
    EXPECT_THAT(report("parent-dom"), HasSubstr("blocked:"));
    EXPECT_THAT(report("parent-bridge"), HasSubstr("blocked:"));
}

TEST_F(WindowFixture, refuses_and_logs_messages_of_a_frame_without_the_secret)
{
    ASSERT_TRUE(run_until([&] { return !report("poll").empty(); }, 20s))
        << testing::PrintToString(log_.lines()) << testing::PrintToString(requests_);
    // The handler is visible in every frame; the secret is what keeps it shut.
    EXPECT_EQ(report("handler-visible"), "object");
    for (const auto* step : {"no-token", "wrong-token", "poll"})
    {
        EXPECT_EQ(report(step), "refused:bridge message refused") << step;
    }
    EXPECT_FALSE(has_command_step("stolen"));
    const auto lines = log_.lines();
    EXPECT_THAT(lines, testing::Contains("WARN platform::webview: bridge: message refused: no token"));
    EXPECT_THAT(lines, testing::Contains("WARN platform::webview: bridge: message refused: wrong token"));
}

TEST_F(WindowFixture, a_loop_of_refused_messages_is_logged_once_with_a_count)
{
    ASSERT_TRUE(run_until([&] { return !report("flood").empty(); }, 30s)) << testing::PrintToString(requests_);
    EXPECT_EQ(report("flood"), "refused:5000");
    const std::string refused = "WARN platform::webview: bridge: message refused: no token";
    const auto lines = log_.lines();
    EXPECT_EQ(std::ranges::count(lines, refused), 1) << "the frame's first try and its loop are one line";
    // The count goes with the window, the interval not being over: the loop
    // and the frame's poll without a token.
    host_.reset();
    EXPECT_THAT(log_.lines(), testing::Contains(refused + " (5001 more within 10 s)"));
}

TEST_F(WindowFixture, a_game_frame_cannot_take_the_top_document)
{
    ASSERT_TRUE(run_until([&] { return !report("navigate-top").empty(); }, 20s));
    run_until([] { return false; }, 1500ms); // lets a navigation, if any, begin
    EXPECT_EQ(host_->uri(), "vivovir://localhost/__app/");
    EXPECT_THAT(
        log_.lines(),
        testing::Contains("WARN platform::webview::gtk: webview: top-level navigation away from the "
                          "front end refused: vivovir://game.localhost/taken.html"));
    // Refused at its request: the front end was never replaced (it would have reported again).
    int fronts = 0;
    for (const auto& [name, args] : commands())
    {
        fronts += args.value("step", "") == "front" ? 1 : 0;
    }
    EXPECT_EQ(fronts, 1) << testing::PrintToString(log_.lines());
}

TEST_F(WindowFixture, refuses_and_logs_top_level_navigation_away_from_the_front_end)
{
    ASSERT_TRUE(run_until([&] { return has_command_step("front"); }, 20s));
    const std::string refused =
        "WARN platform::webview::gtk: webview: top-level navigation away from the front end refused: ";
    // Logged without user information or query.
    for (const auto& [target, logged] : std::vector<std::pair<std::string, std::string>>{
             {"vivovir://game.localhost/game.html", "vivovir://game.localhost/game.html"},
             {"vivovir://localhost/elsewhere?x=1", "vivovir://localhost/elsewhere"},
             {"https://user:pw@example.invalid/?secret=1", "https://example.invalid/"},
         })
    {
        log_.sink().clear();
        host_->load(target);
        EXPECT_TRUE(run_until([&] { return testing::Value(log_.lines(), testing::Contains(refused + logged)); }, 10s))
            << target << ": " << testing::PrintToString(log_.lines());
        run_until([] { return false; }, 300ms);
        EXPECT_EQ(host_->uri(), "vivovir://localhost/__app/") << target;
    }
}

TEST_F(WindowFixture, delivers_events_to_the_front_end_in_order)
{
    ASSERT_TRUE(run_until([&] { return has_command_step("front"); }, 20s));
    ASSERT_TRUE(host_->emit("test:ping", {{"n", 1}}).has_value());
    ASSERT_TRUE(host_->emit("test:ping", {{"n", 2}}).has_value());
    EXPECT_FALSE(host_->emit("bad name", {}).has_value());
    std::vector<int> seen;
    ASSERT_TRUE(run_until(
        [&] {
            seen.clear();
            for (const auto& [name, args] : commands())
            {
                if (args.value("step", "") == "events")
                {
                    for (const auto& event : args["batch"])
                    {
                        seen.push_back(event["payload"]["n"].get<int>());
                    }
                }
            }
            return seen.size() >= 2;
        },
        10s));
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(WindowFixture, a_call_that_ends_the_secrets_use_ends_the_session_and_the_page_agrees_another)
{
    ASSERT_TRUE(run_until([&] { return has_command_step("front"); }, 20s));
    const auto agreed = [&](const char* session) {
        return testing::Value(
            log_.lines(),
            testing::Contains(fmt::format("DEBUG platform::webview: bridge: session {} agreed", session)));
    };
    EXPECT_TRUE(agreed("1"));
    EXPECT_FALSE(agreed("2"));
    ASSERT_TRUE(host_->emit("test:lock", {}).has_value());
    ASSERT_TRUE(run_until([&] { return has_command_step("locked"); }, 10s)) << testing::PrintToString(log_.lines());
    // The poll that waited through the lock was answered, and the next one
    // came under a new session: events still arrive.
    ASSERT_TRUE(host_->emit("test:ping", {{"n", 7}}).has_value());
    std::vector<int> seen;
    ASSERT_TRUE(run_until(
        [&] {
            seen.clear();
            for (const auto& [name, args] : commands())
            {
                for (const auto& event : args.value("batch", nlohmann::json::array()))
                {
                    if (event["event"] == "test:ping")
                    {
                        seen.push_back(event["payload"]["n"].get<int>());
                    }
                }
            }
            return !seen.empty();
        },
        10s))
        << testing::PrintToString(log_.lines());
    EXPECT_EQ(seen, std::vector<int>{7});
    EXPECT_TRUE(agreed("2"));
    int locks = 0;
    for (const auto& [name, args] : commands())
    {
        locks += name == "lock" ? 1 : 0;
    }
    EXPECT_EQ(locks, 1);
    // Only the game frame's tries (no secret) were refused.
    for (const auto& line : log_.lines())
    {
        if (line.find("message refused") != std::string::npos)
        {
            EXPECT_THAT(line, testing::AnyOf(testing::EndsWith(": no token"), testing::EndsWith(": wrong token")));
        }
    }
}

// The open message dialog whose text is `text`; none when there is no such dialog.
GtkWindow* open_dialog(const std::string& text)
{
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
    {
        if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data)))
        {
            continue;
        }
        gchar* shown = nullptr;
        g_object_get(item->data, "text", &shown, nullptr);
        if (shown != nullptr && text == shown)
        {
            found = GTK_WINDOW(item->data);
        }
        g_free(shown);
    }
    g_list_free(windows);
    return found;
}

TEST_F(WindowFixture, a_question_asked_over_the_window_stays_over_it_and_one_asked_alone_has_no_parent)
{
    using platform::desktop::dialogs::Question;
    std::vector<bool> answers;
    const auto question = [](std::string text) {
        return Question{.title = "Keldmark", .text = std::move(text), .ok_label = "Выйти", .cancel_label = "Отмена"};
    };
    platform::desktop::dialogs_gtk::ask_over(host_->native_window(), question("over the window"), [&](bool yes) {
        answers.push_back(yes);
    });
    platform::desktop::dialogs_gtk::ask(question("on its own"), [&](bool yes) { answers.push_back(yes); });
    GtkWindow* over = open_dialog("over the window");
    GtkWindow* alone = open_dialog("on its own");
    ASSERT_NE(over, nullptr);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(over), host_->native_window());
    EXPECT_EQ(gtk_window_get_transient_for(alone), nullptr);
    gtk_dialog_response(GTK_DIALOG(over), GTK_RESPONSE_OK);
    gtk_dialog_response(GTK_DIALOG(alone), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

} // namespace

} // namespace gtk_host_test
