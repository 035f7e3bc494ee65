#include "app/context/context.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/window/app_host.hpp"
#include "platform/webview/fake.hpp"
#include "support/sandbox.hpp"

namespace app_context_test
{

namespace
{

using namespace keldmark_lib;

TEST(Context, carries_the_applications_identity)
{
    const auto context = context::generate_context();
    EXPECT_EQ(context.config.product_name, "Keldmark");
    EXPECT_EQ(context.config.version, "1.1.9");
    EXPECT_EQ(context.config.identifier, "com.vantolpe.keldmark");
    EXPECT_EQ(context.package.internal_name, "keldmark");
    EXPECT_EQ(
        context.package.version.major * 10000 + context.package.version.minor * 100 + context.package.version.patch,
        10109);
    EXPECT_EQ(context.config.bundle_icons.front(), "icons/32x32.png");
    EXPECT_EQ(context.assets, &assets::app_assets::embedded_assets());
}

TEST(Context, draws_an_icon_of_its_own_on_a_transparent_corner)
{
    const auto icon = context::draw_icon();
    ASSERT_EQ(icon.size(), 4096U);
    EXPECT_EQ(icon[3], 0) << "the rounded corner is transparent";
    const auto at = [&](int x, int y) {
        return &icon[static_cast<std::size_t>(y * 32 + x) * 4];
    };
    EXPECT_EQ(at(16, 16)[3], 255);
    // The stem of the letter is gold, the ground blue.
    EXPECT_GT(at(10, 12)[0], 0xd0);
    EXPECT_LT(at(28, 16)[0], 0x30);
}

TEST(AppHost, answers_the_version_and_unknown_commands_through_the_bridge)
{
    const auto context = context::generate_context();
    platform::webview::fake::FakeHost host;
    ASSERT_TRUE(host.start(window::app_host::handlers(context, context.config.release_policy)).has_value());
    EXPECT_EQ(host.invoke("plugin:app|version"), (platform::webview::CommandResult{"1.1.9"}));
    EXPECT_EQ(host.invoke("Plugin:app|version").error(), "Command Plugin:app|version not found");
}

TEST(AppHost, leaves_the_game_origin_to_the_dispatcher)
{
    // The host names no origin of its own: without a dispatcher nothing answers it.
    const auto context = context::generate_context();
    platform::webview::fake::FakeHost host;
    ASSERT_TRUE(host.start(window::app_host::handlers(context, context.config.release_policy)).has_value());
    EXPECT_EQ(host.invoke("get_game_origin").error(), "Command get_game_origin not found");
}

TEST(AppHost, serves_the_front_end_on_either_origin_and_nothing_else_yet)
{
    const auto context = context::generate_context();
    platform::webview::fake::FakeHost host;
    ASSERT_TRUE(host.start(window::app_host::handlers(context, context.config.release_policy)).has_value());
    using platform::webview::Origin;
    const auto page = host.get(Origin::FrontEnd, "/__app/settings/proxy");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("Content-Security-Policy").has_value());
    EXPECT_EQ(host.get(Origin::FrontEnd, "/__app/missing.js").body, "not found");
    EXPECT_EQ(host.get(Origin::Content, "/pl.php").status, 404);
}

TEST(AppHost, serves_the_contexts_emoji_font_and_404_once_it_is_gone)
{
    test_support::Sandbox sandbox;
    sandbox.write("emoji.ttf", "a colour font");
    auto context = context::generate_context();
    context.emoji_font = sandbox.path("emoji.ttf");
    platform::webview::fake::FakeHost host;
    ASSERT_TRUE(host.start(window::app_host::handlers(context, context.config.release_policy)).has_value());
    using platform::webview::Origin;
    const auto font = host.get(Origin::FrontEnd, "/__app/fonts/emoji.ttf");
    EXPECT_EQ(font.status, 200);
    EXPECT_EQ(font.body, "a colour font");
    EXPECT_EQ(font.header("Content-Type"), "font/ttf");
    std::filesystem::remove(sandbox.path("emoji.ttf"));
    EXPECT_EQ(host.get(Origin::FrontEnd, "/__app/fonts/emoji.ttf").status, 404) << "read at each request";
    EXPECT_EQ(host.get(Origin::FrontEnd, "/__app/").status, 200) << "the page does not need it";
}

} // namespace

} // namespace app_context_test
