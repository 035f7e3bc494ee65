// The window's own rules, with the real web view: the session mark reaches
// the front end's top window only, and a page's request for a new window
// reaches the desktop's opener for another site's address and opens no
// window of the view's own.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/assets/app_assets.hpp"
#include "app/shell/shell.hpp"
#include "platform/webview/gtk_host.hpp"
#include "support/fixtures.hpp"

namespace window_policy_test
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

constexpr const char* TITLE = "Keldmark window policy";

class WindowPolicy : public testing::Test
{
protected:
    void open(bool session_live)
    {
        ASSERT_TRUE(platform::webview::gtk_host::init_display()) << "these tests need a display (run under xvfb-run)";
        const auto& assets = keldmark_lib::assets::app_assets::embedded_assets();
        auto host = platform::webview::gtk_host::create(platform::webview::gtk_host::Options{
            .title = TITLE,
            .width = 800,
            .height = 600,
            .icon_rgba = {},
            .icon_size = 0,
            .bridge_script = keldmark_lib::assets::app_assets::injected_script(assets, "/bridge.js").value_or(""),
            .data_dir = {},
            .wm_class = {},
            .close_requested = {},
            .destroyed = {},
            .web_process_terminated = {},
            .session_script =
                session_live
                    ? keldmark_lib::assets::app_assets::injected_script(assets, "/session_live.js").value_or("")
                    : std::string(),
            .new_window_requested =
                [this](const std::string& uri) {
                    std::lock_guard lock(mutex_);
                    asked_.push_back(uri);
                    if (keldmark_lib::shell::opens_externally(uri))
                    {
                        opened_.push_back(uri);
                    }
                },
        });
        ASSERT_TRUE(host.has_value()) << host.error();
        host_ = std::move(*host);
        auto started = host_->start(platform::webview::Handlers{
            .scheme = [this](Request request, Responder responder) { serve(std::move(request), std::move(responder)); },
            .command =
                [this](std::string, nlohmann::json args, CommandReply reply) {
                    std::lock_guard lock(mutex_);
                    front_ = args;
                    reply.resolve(nullptr);
                },
        });
        ASSERT_TRUE(started.has_value()) << started.error();
        ASSERT_TRUE(run_until([&] { return !front().is_null() && !frame_session().empty(); }, 20s));
    }

    void serve(Request request, Responder responder)
    {
        if (request.origin == Origin::FrontEnd)
        {
            responder.respond(html(test_support::load_fixture("webview/window_front.html")));
            return;
        }
        if (request.path == "/window_frame.html")
        {
            responder.respond(html(test_support::load_fixture("webview/window_frame.html")));
            return;
        }
        if (request.path == "/report" && request.query.starts_with("step=frame-session&result="))
        {
            std::lock_guard lock(mutex_);
            frame_session_ = request.query.substr(std::string("step=frame-session&result=").size());
        }
        responder.respond(Response{.status = 204, .headers = {}, .body = {}});
    }

    static Response html(std::string body)
    {
        return Response{.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = std::move(body)};
    }

    // A real click of the pointer at a point of the window, as the player's.
    static void click(int x, int y)
    {
        const auto command = "xdotool search --sync --onlyvisible --name '" + std::string(TITLE) +
                             "' mousemove --window %1 " + std::to_string(x) + " " + std::to_string(y) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    nlohmann::json front()
    {
        std::lock_guard lock(mutex_);
        return front_;
    }

    std::string frame_session()
    {
        std::lock_guard lock(mutex_);
        return frame_session_;
    }

    std::vector<std::string> asked()
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }

    std::vector<std::string> opened()
    {
        std::lock_guard lock(mutex_);
        return opened_;
    }

    // The visible windows of the display, as the desktop sees them.
    static int visible_windows()
    {
        FILE* listing = ::popen("xdotool search --onlyvisible --name '.*' 2>/dev/null", "r");
        if (listing == nullptr)
        {
            return -1;
        }
        int lines = 0;
        for (int c = std::fgetc(listing); c != EOF; c = std::fgetc(listing))
        {
            lines += c == '\n' ? 1 : 0;
        }
        ::pclose(listing);
        return lines;
    }

    std::unique_ptr<platform::webview::gtk_host::GtkHost> host_;
    std::mutex mutex_;
    nlohmann::json front_;
    std::string frame_session_;
    std::vector<std::string> asked_;
    std::vector<std::string> opened_;
};

TEST_F(WindowPolicy, a_window_built_during_a_session_marks_its_top_window_and_no_frame)
{
    open(true);
    EXPECT_EQ(front().value("session", ""), "true");
    EXPECT_EQ(frame_session(), "undefined");
}

TEST_F(WindowPolicy, a_window_built_without_a_session_carries_no_mark)
{
    open(false);
    EXPECT_EQ(front().value("session", ""), "undefined");
    EXPECT_EQ(frame_session(), "undefined");
}

TEST_F(WindowPolicy, another_sites_address_reaches_the_opener_and_mailto_nothing_and_no_window_opens)
{
    open(false);
    const int windows = visible_windows();
    ASSERT_GT(windows, 0);
    click(100, 100);
    ASSERT_TRUE(run_until([&] { return !asked().empty(); }, 10s)) << "the link's new window was never asked for";
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://example.invalid/page"}));
    click(100, 300);
    ASSERT_TRUE(run_until([&] { return asked().size() >= 2; }, 10s));
    run_until([] { return false; }, 500ms);
    EXPECT_EQ(asked().back(), "mailto:someone@example.invalid");
    EXPECT_EQ(opened().size(), 1u) << "a mailto: address opens nothing";
    EXPECT_EQ(visible_windows(), windows) << "the view opened a window of its own";
    EXPECT_EQ(host_->uri(), "vivovir://localhost/__app/") << "the front end stays";
}

} // namespace

} // namespace window_policy_test
