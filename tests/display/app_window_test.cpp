#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "app/context/context.hpp"
#include "app/window/app_host.hpp"
#include "platform/webview/gtk_host.hpp"

namespace app_window_test
{

namespace
{

using namespace std::chrono_literals;
using platform::webview::gtk_host::run_until;

struct Rgb
{
    int r, g, b;
};

// Pixels within a small distance of a colour (the text is anti-aliased).
int pixels_near(const platform::webview::gtk_host::Capture& capture, Rgb colour, int tolerance)
{
    int count = 0;
    for (std::size_t i = 0; i + 3 < capture.rgba.size(); i += 4)
    {
        if (std::abs(capture.rgba[i] - colour.r) <= tolerance &&
            std::abs(capture.rgba[i + 1] - colour.g) <= tolerance &&
            std::abs(capture.rgba[i + 2] - colour.b) <= tolerance)
        {
            ++count;
        }
    }
    return count;
}

TEST(AppWindow, shows_the_front_end_with_the_version_it_asked_for_through_the_bridge)
{
    ASSERT_TRUE(platform::webview::gtk_host::init_display()) << "this test needs a display (run under xvfb-run)";
    const auto context = keldmark_lib::context::generate_context();
    auto options = keldmark_lib::window::app_host::window_options(context);
    ASSERT_TRUE(options.has_value()) << options.error();
    auto host = platform::webview::gtk_host::create(std::move(*options));
    ASSERT_TRUE(host.has_value()) << host.error();

    auto handlers = keldmark_lib::window::app_host::handlers(context, context.config.release_policy);
    std::mutex mutex;
    std::vector<std::string> commands;
    handlers.command =
        [&, inner = handlers.command](std::string name, nlohmann::json args, platform::webview::CommandReply reply) {
            {
                std::lock_guard lock(mutex);
                commands.push_back(name);
            }
            inner(std::move(name), std::move(args), std::move(reply));
        };
    ASSERT_TRUE((*host)->start(std::move(handlers)).has_value());

    ASSERT_TRUE(run_until(
        [&] {
            std::lock_guard lock(mutex);
            return std::find(commands.begin(), commands.end(), "plugin:app|version") != commands.end();
        },
        30s));
    EXPECT_EQ((*host)->title(), "Keldmark");
    EXPECT_EQ((*host)->size(), (std::pair{1280, 800}));

    // The default theme's background fills the window and the version is
    // drawn in its brass: a blank or black window has neither.
    const Rgb background{0xf4, 0xf1, 0xea};
    const Rgb gold{0x9a, 0x74, 0x23};
    // The window is read a few times a second, not on every turn of the main
    // loop: reading 1280x800 pixels holds the loop, and a loop held on every
    // turn never lets the page paint on a slow machine.
    platform::webview::gtk_host::Capture shot;
    auto next_look = std::chrono::steady_clock::now();
    const bool rendered = run_until(
        [&] {
            if (std::chrono::steady_clock::now() < next_look)
            {
                return false;
            }
            next_look = std::chrono::steady_clock::now() + 250ms;
            auto capture = (*host)->capture();
            if (!capture)
            {
                return false;
            }
            shot = std::move(*capture);
            return pixels_near(shot, gold, 24) > 200 && pixels_near(shot, background, 4) > shot.width * shot.height / 2;
        },
        30s);
    EXPECT_TRUE(rendered) << "gold pixels " << pixels_near(shot, gold, 24) << ", background pixels "
                          << pixels_near(shot, background, 4) << " of " << shot.width * shot.height;
}

} // namespace

} // namespace app_window_test
