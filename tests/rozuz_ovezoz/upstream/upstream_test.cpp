#include "rozuz_ovezoz/upstream/upstream.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "support/proxy_process.hpp"
#include "support/test_server.hpp"

// Cases below name only the fields they are about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace rozuz_ovezoz::upstream::upstream_test
{
namespace
{

using proxy_state::cookie_jar::SessionCookieJar;
using test_support::ProxyProcess;
using test_support::Reply;
using test_support::TestServer;

ProxyConfig socks(std::uint16_t port, ProxyScheme scheme = ProxyScheme::Socks5h)
{
    return ProxyConfig{.enabled = true, .scheme = scheme, .host = "127.0.0.1", .port = port};
}

Reply ok(std::string body)
{
    return Reply{.status = 200, .headers = {}, .body = std::move(body)};
}

// Answers names from a table and counts the questions.
class TableResolver final : public http::Resolver
{
public:
    std::expected<std::vector<std::string>, std::string> resolve(const std::string& host) override
    {
        ++calls;
        if (host == "localhost" || host == "game.test")
        {
            return std::vector<std::string>{"127.0.0.1"};
        }
        return std::unexpected("no such name");
    }

    std::atomic<int> calls{0};
};

std::shared_ptr<http::Client> client_for(const std::optional<ProxyConfig>& proxy, ClientEnvironment environment = {})
{
    auto jar = std::make_shared<SessionCookieJar>();
    auto client = build_upstream_client(jar, "default", proxy, environment);
    EXPECT_TRUE(client) << (client ? "" : client.error());
    return client ? *client : nullptr;
}

TEST(ProxyUrl, the_url_never_carries_the_credentials_they_go_on_their_own)
{
    struct Case
    {
        std::optional<std::string> user;
        std::optional<std::string> password;
        std::string username;
        std::optional<std::string> sent_password;
    };

    for (const auto& c : std::vector<Case>{
             {"a@b", "p:w/x", "a@b", "p:w/x"},
             {"u", "", "u", std::nullopt},
             {"u", std::nullopt, "u", std::nullopt},
             {"", std::nullopt, "", std::nullopt},
             {std::nullopt, std::nullopt, "", std::nullopt},
             {"\xD0\x96 x", "~._-", "\xD0\x96 x", "~._-"}})
    {
        ProxyConfig p{.enabled = true, .scheme = ProxyScheme::Http, .host = "  h\t", .port = 8080};
        p.username = c.user;
        p.password = c.password;
        EXPECT_EQ(proxy_url(p), "http://h:8080");
        EXPECT_EQ(proxy_description(p), "http://h:8080");
        const auto options = configure_client_proxy({}, p);
        ASSERT_TRUE(options) << options.error();
        ASSERT_TRUE(options->proxy);
        EXPECT_EQ(options->proxy->url, "http://h:8080");
        EXPECT_EQ(options->proxy->username, c.username);
        ASSERT_EQ(options->proxy->password != nullptr, c.sent_password.has_value()) << c.username;
        if (c.sent_password)
        {
            EXPECT_EQ(options->proxy->password->view(), *c.sent_password);
        }
    }
}

TEST(ConfigureProxy, logs_only_scheme_host_and_port)
{
    common::log::ScopedCapture capture;
    auto proxy = socks(1080, ProxyScheme::Socks5);
    proxy.host = " 127.0.0.1 ";
    proxy.username = "user";
    proxy.password = "hunter2";
    auto options = configure_client_proxy({}, proxy);
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(
        capture.lines(),
        std::vector<std::string>{"INFO rozuz_ovezoz::proxy_state: outbound proxy: socks5://127.0.0.1:1080"});
    ASSERT_TRUE(options->proxy);
    EXPECT_EQ(options->proxy->kind, http::ProxyKind::Socks5);
    EXPECT_TRUE(options->resolver);
    EXPECT_FALSE(options->forbid_reuse);
}

TEST(ConfigureProxy, scheme_decides_the_extra_settings)
{
    for (auto scheme : {ProxyScheme::Socks5h, ProxyScheme::Socks5, ProxyScheme::Http, ProxyScheme::Https})
    {
        auto options = configure_client_proxy({}, socks(3128, scheme));
        ASSERT_TRUE(options) << options.error();
        EXPECT_EQ(options->resolver != nullptr, scheme == ProxyScheme::Socks5);
        EXPECT_EQ(options->forbid_reuse, scheme == ProxyScheme::Http || scheme == ProxyScheme::Https);
    }
}

TEST(ConfigureProxy, absent_or_disabled_means_direct)
{
    common::log::ScopedCapture capture;
    auto disabled = socks(1080);
    disabled.enabled = false;
    for (const auto& proxy : {std::optional<ProxyConfig>{}, std::optional<ProxyConfig>{disabled}})
    {
        auto options = configure_client_proxy({}, proxy);
        ASSERT_TRUE(options);
        EXPECT_FALSE(options->proxy);
    }
    EXPECT_TRUE(capture.records().empty());
}

TEST(ConfigureProxy, a_url_the_client_refuses_names_the_proxy_without_credentials)
{
    auto proxy = socks(1080);
    proxy.host = "bad[host";
    proxy.username = "user";
    proxy.password = "hunter2";
    auto options = configure_client_proxy({}, proxy);
    ASSERT_FALSE(options);
    EXPECT_TRUE(options.error().starts_with("proxy build (socks5h://bad[host:1080): ")) << options.error();
    EXPECT_EQ(options.error().find("hunter2"), std::string::npos);
}

TEST(UpstreamClient, sends_the_fixed_user_agent_and_keeps_cookies_in_the_jar)
{
    EXPECT_EQ(USER_AGENT.size(), 117u);
    TestServer server;
    server.on(
        "GET",
        "/login",
        Reply{
            .status = 302,
            .headers = {{"Location", "/main"}, {"Set-Cookie", "sid=1; Path=/"}, {"Set-Cookie", "sec=2; Secure"}},
            .body = ""});
    server.on("GET", "/main", ok("main"));
    auto jar = std::make_shared<SessionCookieJar>();
    auto client = build_upstream_client(jar, "default", std::nullopt);
    ASSERT_TRUE(client) << client.error();
    auto response = (*client)->fetch({.url = server.base_url() + "/login"});
    ASSERT_TRUE(response) << response.error().text;
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("user-agent"), USER_AGENT);
    // The redirect's cookie goes on the next hop; the Secure one never over http.
    EXPECT_EQ(requests[1].header("cookie"), "sid=1");
    EXPECT_EQ(jar->snapshot().size(), 2u);
}

TEST(UpstreamClient, a_pinned_route_connects_the_main_host_to_its_address)
{
    common::log::ScopedCapture capture;
    TestServer server;
    server.on("GET", "/", ok("mirror"));
    ClientEnvironment environment;
    environment.hosts.main = "game.test";
    environment.hosts.de_address = "127.0.0.1";
    auto jar = std::make_shared<SessionCookieJar>();
    auto client = build_upstream_client(jar, "de", std::nullopt, environment);
    ASSERT_TRUE(client) << client.error();
    EXPECT_EQ(capture.sink().records_for(LOG_TARGET).at(0).text, "upstream DNS override: game.test -> 127.0.0.1");
    std::string url = "http://game.test:" + std::to_string(server.port()) + "/";
    auto response = (*client)->fetch({.url = url});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->body, "mirror");
    EXPECT_EQ(response->head.final_url, url);
    EXPECT_EQ(server.requests().at(0).header("host"), "game.test:" + std::to_string(server.port()));

    // Other hosts and an unknown route are resolved as usual.
    auto unpinned = build_upstream_client(jar, "nowhere", std::nullopt, environment);
    ASSERT_TRUE(unpinned);
    auto failed = (*unpinned)->fetch({.url = url, .timeout = std::chrono::seconds(5)});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, http::ErrorKind::Connect);
}

TEST(UpstreamClient, route_table_ids_and_labels)
{
    GameHosts hosts;
    hosts.main = "game.test";
    hosts.de_address = "10.0.0.1";
    hosts.kz_address = "10.0.0.2";
    auto routes = route_table(hosts);
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0].id, "default");
    EXPECT_EQ(routes[0].label, "По умолчанию (game.test)");
    EXPECT_FALSE(routes[0].pinned_address);
    EXPECT_EQ(routes[1].label, "10.0.0.1 (DE)");
    EXPECT_EQ(routes[2].label, "10.0.0.2 (KZ)");
    EXPECT_EQ(routes[2].pinned_address, "10.0.0.2");
}

TEST(ProxiedClient, sends_no_user_agent_and_no_cookies)
{
    TestServer server;
    server.on("GET", "/", ok("plain"));
    auto client = build_proxied_client(std::nullopt, std::chrono::seconds(15));
    ASSERT_TRUE(client) << client.error();
    auto response = (*client)->fetch({.url = server.base_url() + "/"});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_FALSE(server.requests().at(0).headers.contains("user-agent"));
    EXPECT_FALSE(server.requests().at(0).headers.contains("cookie"));
    EXPECT_EQ((*client)->options().total_timeout, std::chrono::seconds(15));
}

// The connection time-out bounds the connection only: a reply that comes
// after it, on a connection made at once, is taken. The outer bound is the
// client's whole-request limit, which the HTTP client's own tests hold to.
TEST(ServiceClient, waits_past_its_connection_time_out_for_a_slow_reply)
{
    TestServer server;
    server.on("GET", "/slow", [](const auto&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return ok("late");
    });
    auto client = build_service_client({.connect = std::chrono::seconds(1), .total = std::chrono::seconds(30)});
    ASSERT_TRUE(client) << client.error();
    EXPECT_EQ((*client)->options().connect_timeout, std::chrono::seconds(1));
    EXPECT_EQ((*client)->options().total_timeout, std::chrono::seconds(30));
    auto late = (*client)->fetch({.url = server.base_url() + "/slow"});
    ASSERT_TRUE(late) << late.error().text;
    EXPECT_EQ(late->body, "late");
    EXPECT_FALSE(server.requests().at(0).headers.contains("user-agent"));
}

TEST(EgressProxy, requests_pass_a_socks5_proxy_with_and_without_a_password)
{
    TestServer server;
    server.on("GET", "/", ok("through"));
    {
        auto proxy = ProxyProcess::start({.kind = ProxyProcess::Kind::Socks5});
        ASSERT_TRUE(proxy);
        auto response = client_for(socks(proxy->port()))->fetch({.url = server.base_url() + "/"});
        ASSERT_TRUE(response) << response.error().text;
        EXPECT_EQ(response->body, "through");
        EXPECT_NE(proxy->log().find("connected to 127.0.0.1:" + std::to_string(server.port())), std::string::npos)
            << proxy->log();
    }
    {
        auto proxy = ProxyProcess::start({.kind = ProxyProcess::Kind::Socks5, .user = "a@b", .password = "p:w/x"});
        ASSERT_TRUE(proxy);
        auto config = socks(proxy->port());
        config.username = "a@b";
        config.password = "p:w/x";
        auto response = client_for(config)->fetch({.url = server.base_url() + "/"});
        ASSERT_TRUE(response) << response.error().text;
        EXPECT_EQ(response->body, "through");

        config.password = "wrong";
        auto refused = client_for(config)->fetch({.url = server.base_url() + "/"});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, http::ErrorKind::Connect);
        EXPECT_EQ(refused.error().text.find("wrong"), std::string::npos) << refused.error().text;
    }
}

TEST(EgressProxy, socks5_resolves_here_and_socks5h_at_the_proxy)
{
    TestServer server;
    server.on("GET", "/", ok("named"));
    auto proxy = ProxyProcess::start({.kind = ProxyProcess::Kind::Socks5});
    ASSERT_TRUE(proxy);
    std::string url = "http://localhost:" + std::to_string(server.port()) + "/";
    auto resolver = std::make_shared<TableResolver>();
    ClientEnvironment environment;
    environment.socks_resolver = resolver;

    auto local = client_for(socks(proxy->port(), ProxyScheme::Socks5), environment)->fetch({.url = url});
    ASSERT_TRUE(local) << local.error().text;
    EXPECT_EQ(resolver->calls, 1);
    EXPECT_NE(proxy->log().find("connected to 127.0.0.1:" + std::to_string(server.port())), std::string::npos)
        << proxy->log();

    auto remote = client_for(socks(proxy->port(), ProxyScheme::Socks5h), environment)->fetch({.url = url});
    ASSERT_TRUE(remote) << remote.error().text;
    EXPECT_EQ(resolver->calls, 1);
    EXPECT_NE(proxy->log().find("connected to localhost:" + std::to_string(server.port())), std::string::npos)
        << proxy->log();

    // A name only this machine knows works through socks5 and not through socks5h.
    std::string private_name = "http://game.test:" + std::to_string(server.port()) + "/";
    EXPECT_TRUE(client_for(socks(proxy->port(), ProxyScheme::Socks5), environment)->fetch({.url = private_name}));
    EXPECT_FALSE(client_for(socks(proxy->port(), ProxyScheme::Socks5h), environment)->fetch({.url = private_name}));
}

TEST(EgressProxy, requests_pass_an_http_proxy_with_credentials)
{
    TestServer server;
    server.on("GET", "/", ok("via http proxy"));
    auto proxy = ProxyProcess::start({.kind = ProxyProcess::Kind::Http, .user = "user", .password = "secret"});
    ASSERT_TRUE(proxy);
    ProxyConfig config{.enabled = true, .scheme = ProxyScheme::Http, .host = "127.0.0.1", .port = proxy->port()};
    config.username = "user";
    config.password = "secret";
    auto response = client_for(config)->fetch({.url = server.base_url() + "/"});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->body, "via http proxy");
    EXPECT_NE(server.requests().at(0).header("via").find("tinyproxy"), std::string::npos);
    EXPECT_FALSE(server.requests().at(0).headers.contains("proxy-authorization"));

    config.password = "wrong";
    auto refused = client_for(config)->fetch({.url = server.base_url() + "/"});
    ASSERT_TRUE(refused) << refused.error().text;
    // The proxy answers itself (tinyproxy says 401) and the request goes no further.
    EXPECT_TRUE(refused->head.status == 401 || refused->head.status == 407) << refused->head.status;
    EXPECT_EQ(server.requests().size(), 1u);
}

// Sets proxy variables for one test and restores them after.
class ProxyEnvironment
{
public:
    explicit ProxyEnvironment(const std::string& dead_proxy)
    {
        for (const char* name : NAMES)
        {
            setenv(name, dead_proxy.c_str(), 1);
        }
        setenv("NO_PROXY", "*", 1);
        setenv("no_proxy", "*", 1);
    }

    ~ProxyEnvironment()
    {
        for (const char* name : NAMES)
        {
            unsetenv(name);
        }
        unsetenv("NO_PROXY");
        unsetenv("no_proxy");
    }

private:
    static constexpr const char* NAMES[] =
        {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"};
};

TEST(EgressProxy, environment_proxy_variables_never_apply)
{
    TestServer server;
    server.on("GET", "/", ok("here"));
    auto socks_proxy = ProxyProcess::start({.kind = ProxyProcess::Kind::Socks5});
    ASSERT_TRUE(socks_proxy);
    ProxyEnvironment environment("http://127.0.0.1:" + std::to_string(test_support::free_loopback_port()));

    auto direct = client_for(std::nullopt)->fetch({.url = server.base_url() + "/"});
    ASSERT_TRUE(direct) << direct.error().text;
    EXPECT_FALSE(server.requests().at(0).headers.contains("via"));

    auto proxied = client_for(socks(socks_proxy->port()))->fetch({.url = server.base_url() + "/"});
    ASSERT_TRUE(proxied) << proxied.error().text;
    EXPECT_NE(socks_proxy->log().find("connected to 127.0.0.1:"), std::string::npos) << socks_proxy->log();
}

} // namespace
} // namespace rozuz_ovezoz::upstream::upstream_test
