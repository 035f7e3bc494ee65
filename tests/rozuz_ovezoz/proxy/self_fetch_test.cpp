#include "rozuz_ovezoz/proxy/self_fetch.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "support/fixtures.hpp"

namespace self_fetch_test
{

namespace proxy = rozuz_ovezoz::proxy;
using proxy::self_fetch::FetchMode;
using ruzad_ived::page::PageKind;
using test_support::html_reply;
using test_support::ProxyHarness;
using test_support::Reply;

namespace
{

std::optional<std::string> replay_body(ProxyHarness& harness)
{
    return *rozuz_ovezoz::locks::lock_named(
        harness.context().proxy_state->replay_main,
        rozuz_ovezoz::proxy_state::slot::REPLAY_MAIN);
}

std::vector<std::string> reload_kinds(ProxyHarness& harness)
{
    std::vector<std::string> kinds;
    for (const auto& event : harness.events_named("frame:reload"))
    {
        EXPECT_EQ(event.payload["source"], "test-fetch");
        kinds.push_back(event.payload["kind"].get<std::string>());
    }
    return kinds;
}

} // namespace

TEST(SelfFetch, judges_the_answer_by_its_mode_and_reloads_the_frame)
{
    const std::string unknown = "<html><body>plain</body></html>";
    const std::string map = test_support::load_fixture("page/map.html");
    const std::string login = test_support::load_fixture("page/login.html");

    struct Case
    {
        std::string name;
        Reply reply;
        FetchMode mode;
        std::optional<PageKind::Variant> page;
        bool replay_stored;
        std::vector<std::string> reloads;
    };

    const std::vector<Case> cases = {
        {"unknown page, lenient",
         html_reply(unknown),
         FetchMode::Lenient,
         PageKind::Variant::Unknown,
         true,
         {"replay"}},
        {"unknown page, not login",
         html_reply(unknown),
         FetchMode::NotLogin,
         PageKind::Variant::Unknown,
         true,
         {"replay"}},
        {"unknown page, page", html_reply(unknown), FetchMode::Page, PageKind::Variant::Unknown, false, {"fresh"}},
        {"map page, page", html_reply(map), FetchMode::Page, PageKind::Variant::Map, true, {"replay"}},
        {"204, lenient", Reply{204, {}, ""}, FetchMode::Lenient, std::nullopt, false, {"replay"}},
        {"no page kind, not login",
         Reply{200, {{"Content-Type", "text/plain"}}, "x"},
         FetchMode::NotLogin,
         std::nullopt,
         false,
         {"fresh"}},
        // The lenient mode does not look at the page: a login page is kept and shown.
        {"login page, lenient", html_reply(login), FetchMode::Lenient, PageKind::Variant::Login, true, {"replay"}},
        {"login page, page", html_reply(login), FetchMode::Page, PageKind::Variant::Login, false, {}},
        {"login page, not login", html_reply(login), FetchMode::NotLogin, PageKind::Variant::Login, false, {}},
        {"502, page",
         Reply{502, {{"Content-Type", "text/plain"}}, "bad"},
         FetchMode::Page,
         std::nullopt,
         false,
         {"fresh"}},
    };
    for (const Case& c : cases)
    {
        ProxyHarness harness;
        harness.game.on("GET", "/main.php", c.reply);
        const auto outcome =
            proxy::self_fetch::fetch_via_proxy(harness.context(), "main.php", std::nullopt, "test-fetch", c.mode);
        EXPECT_EQ(outcome.status, c.reply.status) << c.name;
        EXPECT_EQ(outcome.page.has_value(), c.page.has_value()) << c.name;
        if (outcome.page && c.page)
        {
            EXPECT_EQ(outcome.page->variant, *c.page) << c.name;
        }
        EXPECT_EQ(replay_body(harness).has_value(), c.replay_stored) << c.name;
        if (c.replay_stored)
        {
            EXPECT_EQ(*replay_body(harness), outcome.body) << c.name;
        }
        EXPECT_EQ(reload_kinds(harness), c.reloads) << c.name;
    }
}

TEST(SelfFetch, an_unbuildable_path_is_400_without_a_request_or_reload)
{
    ProxyHarness harness;
    const auto outcome = proxy::self_fetch::fetch_via_proxy(
        harness.context(),
        "main.php?a=b c",
        std::nullopt,
        "test-fetch",
        FetchMode::Lenient);
    EXPECT_EQ(outcome.status, 400);
    EXPECT_TRUE(outcome.body.empty());
    EXPECT_TRUE(harness.game.requests().empty());
    EXPECT_TRUE(harness.events_named("frame:reload").empty());
}

TEST(SelfFetch, a_form_is_posted_and_the_engine_request_leaves_the_frame_link_alone)
{
    ProxyHarness harness;
    harness.game.on("POST", "/main.php", html_reply(test_support::load_fixture("page/map.html")));
    (void)proxy::self_fetch::fetch_via_proxy(
        harness.context(),
        "main.php",
        std::string("a=1&b=2"),
        "test-fetch",
        FetchMode::Page);
    const auto requests = harness.game.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "a=1&b=2");
    EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
    const auto link = *rozuz_ovezoz::locks::lock_named(
        harness.context().proxy_state->frame_link,
        rozuz_ovezoz::proxy_state::slot::FRAME_LINK);
    EXPECT_TRUE(std::holds_alternative<rozuz_ovezoz::events::frame_reload::NoFrame>(link));
}

TEST(SelfFetch, request_main_page_returns_the_whole_answer)
{
    ProxyHarness harness;
    harness.game.on("GET", "/main.php", html_reply(test_support::load_fixture("page/map.html")));
    const auto answer = proxy::self_fetch::request_main_page_via_proxy(harness.context());
    EXPECT_EQ(answer.status, 200);
    ASSERT_TRUE(answer.page);
    EXPECT_EQ(answer.page->variant, PageKind::Variant::Map);
    EXPECT_TRUE(harness.events_named("frame:reload").empty());
}

TEST(Readiness, refuses_actions_on_blocking_pages_and_during_cooldowns)
{
    namespace slot = rozuz_ovezoz::proxy_state::slot;
    constexpr std::string_view HARD = "сейчас нельзя — идёт бой или блокировка";
    constexpr std::string_view COOLDOWN = "сейчас нельзя — идёт откат или перемещение";

    struct Case
    {
        std::string name;
        std::optional<PageKind::Variant> page;
        bool has_inventory;
        bool captcha;
        bool cooldown;
        std::optional<std::string_view> refusal;
    };

    const std::vector<Case> cases = {
        {"no page yet", std::nullopt, false, false, false, HARD},
        {"battle page showing the inventory", PageKind::Variant::Battle, true, false, false, std::nullopt},
        {"battle page", PageKind::Variant::Battle, false, false, false, HARD},
        {"captcha on the map", PageKind::Variant::Map, false, true, false, HARD},
        {"inventory during a cooldown", PageKind::Variant::Inventory, true, false, true, COOLDOWN},
        {"idle on the map", PageKind::Variant::Map, false, false, false, std::nullopt},
    };
    for (const Case& c : cases)
    {
        ProxyHarness harness;
        auto& context = harness.context();
        if (c.page)
        {
            *rozuz_ovezoz::locks::lock_named(context.proxy_state->current_page, slot::CURRENT_PAGE) = PageKind(*c.page);
        }
        *rozuz_ovezoz::locks::lock_named(
            context.proxy_state->current_page_has_inventory,
            slot::CURRENT_PAGE_HAS_INVENTORY) = c.has_inventory;
        if (c.captcha)
        {
            rozuz_ovezoz::locks::lock_named(
                context.modifiers->state,
                rozuz_ovezoz::records::services::ACTIVE_MODIFIERS_SLOT)
                ->insert(ruzad_ived::page::Modifier::Captcha);
        }
        if (c.cooldown)
        {
            *rozuz_ovezoz::locks::write_named(
                context.movement->map_cooldown,
                rozuz_ovezoz::plugins::movement::MAP_COOLDOWN_SLOT) = {
                rozuz_ovezoz::proxy_state::request_window::unix_now_ms() + 60'000,
                true};
        }
        const auto refusal = proxy::readiness::ensure_free_to_act(context, "hotkey");
        EXPECT_EQ(refusal, c.refusal ? std::optional<std::string>(*c.refusal) : std::nullopt) << c.name;
    }
}

} // namespace self_fetch_test
