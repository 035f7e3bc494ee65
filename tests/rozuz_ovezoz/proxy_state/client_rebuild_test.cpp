#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/state_fixture.hpp"
#include "support/proxy_process.hpp"
#include "support/test_server.hpp"

namespace client_rebuild_test
{

// Cases below name only the fields they are about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace
{

namespace ps = rozuz_ovezoz::proxy_state;
using ps::ProxyConfig;
using ruzad_ived::settings::proxy::ProxyScheme;
using test_support::ProxyStateTest;

ProxyConfig socks(std::uint16_t port, ProxyScheme scheme = ProxyScheme::Socks5)
{
    return ProxyConfig{.enabled = true, .scheme = scheme, .host = "127.0.0.1", .port = port};
}

TEST_F(ProxyStateTest, an_unusable_proxy_setting_is_refused_before_anything_changes)
{
    struct Case
    {
        ProxyConfig proxy;
        std::string error;
    };

    const std::vector<Case> cases = {
        {ProxyConfig{.enabled = false, .host = ""}, "proxy host is empty"},
        {ProxyConfig{.enabled = true, .host = "127.0.0.1", .port = 0}, "proxy port must be 1..=65535"},
        {ProxyConfig{.enabled = true, .host = "127.0.0.1", .port = 1080, .password = "p"},
         "proxy password set without a username"},
    };
    for (const auto& c : cases)
    {
        auto state = build();
        ASSERT_TRUE(ps::apply_proxy(*state, socks(1081)));
        const auto client = ps::upstream_client(*state);
        auto applied = ps::apply_proxy(*state, c.proxy);
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.error(), c.error);
        EXPECT_EQ(ps::upstream_client(*state), client);
        EXPECT_EQ(ps::saved_proxy_config(*state), socks(1081));
    }
}

TEST_F(ProxyStateTest, a_disabled_setting_is_stored_and_connects_directly)
{
    // The server outlives the client, which would keep its connection open.
    test_support::TestServer server;
    server.on("GET", "/", test_support::Reply{.body = "direct"});
    auto state = build();
    const ProxyConfig off{.enabled = false, .scheme = ProxyScheme::Http, .host = "127.0.0.1", .port = 9};
    common::log::ScopedCapture capture;
    ASSERT_TRUE(ps::apply_proxy(*state, off));
    EXPECT_EQ(
        capture.lines(),
        std::vector<std::string>{"INFO rozuz_ovezoz::proxy_state: apply_proxy: direct (no proxy)"});
    EXPECT_EQ(ps::saved_proxy_config(*state), off);
    auto response = ps::upstream_client(*state)->fetch({.url = server.base_url() + "/"});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->body, "direct");
}

TEST_F(ProxyStateTest, the_log_names_the_proxy_by_scheme_host_and_port_only)
{
    auto state = build();
    auto proxy = socks(1080);
    proxy.host = "  127.0.0.1 ";
    proxy.username = "a@b";
    proxy.password = "p:w/x";
    common::log::ScopedCapture capture;
    ASSERT_TRUE(ps::apply_proxy(*state, proxy));
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "INFO rozuz_ovezoz::proxy_state: outbound proxy: socks5://127.0.0.1:1080",
            "INFO rozuz_ovezoz::proxy_state: apply_proxy: outbound proxy = socks5://127.0.0.1:1080",
        }));
    const auto client = ps::upstream_client(*state);
    const auto& options = client->options();
    ASSERT_TRUE(options.proxy);
    EXPECT_EQ(options.proxy->url, "socks5://127.0.0.1:1080");
    EXPECT_EQ(options.proxy->username, "a@b");
    ASSERT_TRUE(options.proxy->password);
    EXPECT_EQ(options.proxy->password->view(), "p:w/x");
}

TEST_F(ProxyStateTest, a_route_change_keeps_the_proxy_and_a_proxy_change_keeps_the_route)
{
    auto state = build();
    ASSERT_TRUE(ps::apply_proxy(*state, socks(1080)));
    ASSERT_TRUE(ps::apply_endpoint(*state, "de"));
    EXPECT_EQ(ps::saved_proxy_config(*state), socks(1080));
    auto options = ps::upstream_client(*state)->options();
    ASSERT_TRUE(options.proxy);
    EXPECT_EQ(options.proxy->url, "socks5://127.0.0.1:1080");
    ASSERT_EQ(options.pins.size(), 1U);
    EXPECT_EQ(options.pins[0].address, state->client_environment.hosts.de_address);

    ASSERT_TRUE(ps::apply_proxy(*state, std::nullopt));
    EXPECT_EQ(ps::endpoint_id(*state), "de");
    options = ps::upstream_client(*state)->options();
    EXPECT_FALSE(options.proxy);
    ASSERT_EQ(options.pins.size(), 1U);

    // An id outside the table is stored and pins nothing.
    ASSERT_TRUE(ps::apply_endpoint(*state, "moon"));
    EXPECT_EQ(ps::endpoint_id(*state), "moon");
    EXPECT_TRUE(ps::upstream_client(*state)->options().pins.empty());
}

TEST_F(ProxyStateTest, a_client_that_fails_to_build_leaves_route_proxy_and_client_in_force)
{
    auto state = build();
    ASSERT_TRUE(ps::apply_endpoint(*state, "kz"));
    const auto client = ps::upstream_client(*state);
    auto broken = socks(1080);
    broken.host = "bad[host";
    auto applied = ps::apply_proxy(*state, broken);
    ASSERT_FALSE(applied);
    EXPECT_TRUE(applied.error().starts_with("proxy build (socks5://bad[host:1080): ")) << applied.error();
    EXPECT_EQ(ps::upstream_client(*state), client);
    EXPECT_EQ(ps::endpoint_id(*state), "kz");
    EXPECT_FALSE(ps::saved_proxy_config(*state).has_value());
}

TEST_F(ProxyStateTest, the_credentials_proxy_is_applied_only_when_it_differs)
{
    auto state = build();
    const auto first = ps::upstream_client(*state);
    ps::SessionCreds creds{.character_id = "hero", .nick = "Hero", .password = "pw"};
    ASSERT_TRUE(ps::apply_credentials_proxy(*state, creds));
    EXPECT_EQ(ps::upstream_client(*state), first);

    creds.proxy = socks(1080);
    ASSERT_TRUE(ps::apply_credentials_proxy(*state, creds));
    const auto proxied = ps::upstream_client(*state);
    EXPECT_NE(proxied, first);
    ASSERT_TRUE(ps::apply_credentials_proxy(*state, creds));
    EXPECT_EQ(ps::upstream_client(*state), proxied);

    // An absent user name and an empty one are different settings.
    creds.proxy->username = "";
    ASSERT_TRUE(ps::apply_credentials_proxy(*state, creds));
    EXPECT_NE(ps::upstream_client(*state), proxied);

    creds.proxy.reset();
    ASSERT_TRUE(ps::apply_credentials_proxy(*state, creds));
    EXPECT_FALSE(ps::saved_proxy_config(*state).has_value());
    EXPECT_FALSE(ps::upstream_client(*state)->options().proxy);

    creds.proxy = ProxyConfig{.enabled = true, .host = "", .port = 1080};
    auto refused = ps::apply_credentials_proxy(*state, creds);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "proxy host is empty");
}

TEST_F(ProxyStateTest, concurrent_route_and_proxy_changes_lose_neither_change)
{
    auto state = build();
    const std::vector<std::string> routes = {"de", "kz", "default"};
    const std::vector<std::optional<ProxyConfig>> proxies = {socks(1080), socks(1090), std::nullopt};
    for (std::size_t round = 0; round < 30; ++round)
    {
        const auto& route = routes[round % routes.size()];
        const auto& proxy = proxies[(round / routes.size()) % proxies.size()];
        {
            std::barrier start(2);
            std::jthread router([&] {
                start.arrive_and_wait();
                ASSERT_TRUE(ps::apply_endpoint(*state, route));
            });
            std::jthread proxier([&] {
                start.arrive_and_wait();
                ASSERT_TRUE(ps::apply_proxy(*state, proxy));
            });
        }
        // Each change built with the other's value or stored before it read it.
        ASSERT_EQ(ps::endpoint_id(*state), route) << "round " << round;
        ASSERT_EQ(ps::saved_proxy_config(*state), proxy) << "round " << round;
        const auto client = ps::upstream_client(*state);
        const auto& options = client->options();
        ASSERT_EQ(options.pins.empty(), route == "default") << "round " << round;
        ASSERT_EQ(options.proxy.has_value(), proxy.has_value()) << "round " << round;
    }
}

TEST_F(ProxyStateTest, the_session_client_leaves_through_the_applied_proxy_and_directly_again_after)
{
    test_support::TestServer server;
    server.on("GET", "/", test_support::Reply{.body = "hello"});
    auto proxy = test_support::ProxyProcess::start({.kind = test_support::ProxyProcess::Kind::Socks5});
    ASSERT_TRUE(proxy);
    auto state = build();
    const std::string connected = "connected to 127.0.0.1:" + std::to_string(server.port());

    ASSERT_TRUE(ps::apply_proxy(*state, socks(proxy->port(), ProxyScheme::Socks5h)));
    auto through = ps::upstream_client(*state)->fetch({.url = server.base_url() + "/"});
    ASSERT_TRUE(through) << through.error().text;
    EXPECT_EQ(through->body, "hello");
    ASSERT_TRUE(test_support::wait_for([&] { return proxy->log().find(connected) != std::string::npos; }))
        << proxy->log();

    ASSERT_TRUE(ps::apply_proxy(*state, std::nullopt));
    const auto before = proxy->log();
    auto direct = ps::upstream_client(*state)->fetch({.url = server.base_url() + "/"});
    ASSERT_TRUE(direct) << direct.error().text;
    EXPECT_EQ(proxy->log(), before);
}

} // namespace

} // namespace client_rebuild_test
