#include "rozuz_ovezoz/upstream/hosts.hpp"

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "support/proxy_process.hpp"
#include "support/test_server.hpp"

namespace rozuz_ovezoz::upstream::hosts::hosts_test
{
namespace
{

using test_support::Reply;
using test_support::TestServer;

GameHosts names(std::string main = "www.game.example")
{
    GameHosts hosts;
    hosts.main = std::move(main);
    return hosts;
}

struct Accounting
{
    std::atomic<std::uint64_t> in_flight{0};
    locks::Mutex<proxy_state::request_window::RequestWindow> storm;
    ProbeAccounting view{in_flight, storm};
};

std::shared_ptr<http::Client> plain_client()
{
    auto client = http::Client::build({});
    EXPECT_TRUE(client);
    return *client;
}

std::vector<std::string> texts(const std::vector<common::log::Record>& records)
{
    std::vector<std::string> out;
    for (const auto& r : records)
    {
        out.push_back(r.text);
    }
    return out;
}

TEST(UpstreamHostSet, bases_start_on_https_unless_plain_http_is_allowed)
{
    UpstreamHosts hosts(names());
    EXPECT_EQ(*hosts.bases().main, "https://www.game.example");
    EXPECT_EQ(*hosts.bases().wiki, "https://wiki.game.example");
    EXPECT_TRUE(hosts.probes_enabled());

    UpstreamHosts allowed(
        names(),
        {.fixed_main_base = std::nullopt, .allow_plain_http = true, .fixed_service_base = std::nullopt});
    EXPECT_EQ(*allowed.bases().image, "http://img.game.example");

    UpstreamHosts loopback(names("127.0.0.1:8080"));
    EXPECT_EQ(*loopback.bases().main, "http://127.0.0.1:8080");
    EXPECT_EQ(*loopback.bases().forum, "https://forum.game.example");
}

TEST(UpstreamHostSet, a_fixed_main_base_loses_trailing_slashes_and_turns_probes_off)
{
    UpstreamHosts hosts(
        names(),
        {.fixed_main_base = "http://127.0.0.1:9/game//",
         .allow_plain_http = false,
         .fixed_service_base = std::nullopt});
    EXPECT_EQ(upstream_main_base(hosts), "http://127.0.0.1:9/game");
    EXPECT_FALSE(hosts.probes_enabled());
    EXPECT_EQ(*hosts.bases().image, "http://127.0.0.1:9/game/__img");
    EXPECT_EQ(*hosts.bases().forum, "http://127.0.0.1:9/game/__forum");
    EXPECT_EQ(*hosts.bases().wiki, "http://127.0.0.1:9/game/__wiki");
}

TEST(UpstreamHostSet, urls_join_the_main_base_and_one_slash)
{
    UpstreamHosts hosts(names());
    EXPECT_EQ(upstream_url(hosts, "exit.php"), "https://www.game.example/exit.php");
    EXPECT_EQ(upstream_url(hosts, "/exit.php"), "https://www.game.example/exit.php");
    EXPECT_EQ(upstream_url(hosts, "//exit.php?a=1"), "https://www.game.example//exit.php?a=1");
    EXPECT_EQ(upstream_url(hosts, ""), "https://www.game.example/");
}

TEST(UpstreamHostSet, results_of_an_older_run_are_dropped_on_every_host)
{
    common::log::ScopedCapture capture;
    UpstreamHosts hosts(
        names(),
        {.fixed_main_base = std::nullopt, .allow_plain_http = true, .fixed_service_base = std::nullopt});
    auto run1 = hosts.next_generation();
    auto run2 = hosts.next_generation();
    EXPECT_EQ(run1, 1u);
    EXPECT_EQ(run2, 2u);
    hosts.store_upstream_bases("login", run2, HostKind::Wiki, std::nullopt);
    EXPECT_EQ(hosts.accepted_generation(), 2u);
    hosts.store_upstream_bases("start", run1, HostKind::Main, "https://www.game.example");
    EXPECT_EQ(*hosts.bases().main, "http://www.game.example");
    hosts.store_upstream_bases("login", run2, HostKind::Image, "https://img.game.example");
    hosts.store_upstream_bases("login", run2, HostKind::Forum, "https://forum.game.example");
    EXPECT_EQ(*hosts.bases().image, "https://img.game.example");
    EXPECT_EQ(*hosts.bases().forum, "https://forum.game.example");
    EXPECT_EQ(
        texts(capture.sink().records_for(LOG_TARGET)),
        (std::vector<std::string>{
            "upstream (start): dropping a stale probe result",
            "upstream (login): http://img.game.example -> https://img.game.example",
            "upstream (login): http://forum.game.example -> https://forum.game.example"}));
}

TEST(UpstreamHostSet, an_https_base_never_moves_back_to_http)
{
    UpstreamHosts hosts(names());
    hosts.store_upstream_bases("login", hosts.next_generation(), HostKind::Main, "http://www.game.example");
    EXPECT_EQ(*hosts.bases().main, "https://www.game.example");
}

TEST(HostProbe, a_loopback_host_that_answers_plain_http_keeps_its_http_base)
{
    common::log::ScopedCapture capture;
    TestServer server;
    server.on("GET", "/", Reply{.status = 200, .headers = {}, .body = "front"});
    std::string host = "127.0.0.1:" + std::to_string(server.port());
    UpstreamHosts hosts(names(host));
    Accounting accounting;
    auto client = plain_client();
    auto status = probe_main_host(hosts, "start", hosts.next_generation(), *client, accounting.view);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(upstream_main_base(hosts), "http://" + host);
    EXPECT_EQ(hosts.accepted_generation(), 1u);
    EXPECT_EQ(accounting.in_flight, 0u);
    auto storm = locks::lock_named(accounting.storm, "test");
    ASSERT_EQ(storm->entries.size(), 2u);
    EXPECT_EQ(storm->entries[0].second, "upstream probe");
    // https was tried first and failed; no change line, no redirect warning.
    auto lines = texts(capture.sink().records_for(LOG_TARGET));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("upstream probe (start): https://" + host + "/ unreachable: ")) << lines[0];
}

TEST(HostProbe, a_redirect_to_another_host_leaves_the_probed_scheme)
{
    common::log::ScopedCapture capture;
    TestServer other;
    other.on("GET", "/", Reply{.status = 200, .headers = {}, .body = "elsewhere"});
    TestServer server;
    server.on(
        "GET",
        "/",
        Reply{
            .status = 302,
            .headers = {{"Location", "http://localhost:" + std::to_string(other.port()) + "/"}},
            .body = ""});
    std::string host = "127.0.0.1:" + std::to_string(server.port());
    Accounting accounting;
    auto result = probe_upstream_scheme("login", host, *plain_client(), accounting.view, true);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->base, "http://" + host);
    EXPECT_EQ(result->status, 200);
}

TEST(HostProbe, a_host_that_answers_on_no_scheme_keeps_its_base_and_still_sets_the_generation)
{
    common::log::ScopedCapture capture;
    std::string host = "127.0.0.1:" + std::to_string(test_support::free_loopback_port());
    UpstreamHosts hosts(names(host));
    Accounting accounting;
    auto status = probe_main_host(hosts, "relogin", hosts.next_generation(), *plain_client(), accounting.view);
    EXPECT_FALSE(status);
    EXPECT_EQ(upstream_main_base(hosts), "http://" + host);
    EXPECT_EQ(hosts.accepted_generation(), 1u);
    auto lines = texts(capture.sink().records_for(LOG_TARGET));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "upstream probe (relogin): " + host + " answered on no scheme; keeping the current origin");
}

TEST(HostProbe, plain_http_is_not_tried_where_it_is_not_allowed)
{
    TestServer server;
    server.on("GET", "/", Reply{.status = 200, .headers = {}, .body = "plain"});
    Accounting accounting;
    auto result = probe_upstream_scheme(
        "start",
        "127.0.0.1:" + std::to_string(server.port()),
        *plain_client(),
        accounting.view,
        false);
    EXPECT_FALSE(result);
    EXPECT_TRUE(server.requests().empty());
}

TEST(HostProbe, image_and_forum_results_of_one_run_both_land)
{
    TestServer image;
    image.on("GET", "/", Reply{.status = 204, .headers = {}, .body = ""});
    TestServer forum;
    forum.on("GET", "/", Reply{.status = 200, .headers = {}, .body = "forum"});
    GameHosts game = names();
    game.image = "127.0.0.1:" + std::to_string(image.port());
    game.forum = "localhost:" + std::to_string(forum.port());
    UpstreamHosts hosts(game);
    Accounting accounting;
    probe_media_hosts(hosts, "start", hosts.next_generation(), *plain_client(), accounting.view);
    EXPECT_EQ(*hosts.bases().image, "http://" + game.image);
    EXPECT_EQ(*hosts.bases().forum, "http://" + game.forum);
    EXPECT_EQ(image.requests().size(), 1u);
    EXPECT_EQ(forum.requests().size(), 1u);
    EXPECT_EQ(accounting.in_flight, 0u);
}

} // namespace
} // namespace rozuz_ovezoz::upstream::hosts::hosts_test
