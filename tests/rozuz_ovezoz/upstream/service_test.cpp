#include "rozuz_ovezoz/upstream/service.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "support/test_server.hpp"

namespace service_test
{
namespace
{

namespace hosts = rozuz_ovezoz::upstream::hosts;
namespace service = rozuz_ovezoz::upstream::service;
using test_support::Reply;
using test_support::TestServer;

// The service host on a loopback server; the main host fixed or not.
struct ServiceSetup
{
    explicit ServiceSetup(
        bool probing = true,
        std::optional<std::string> fixed_service = std::nullopt,
        std::optional<std::string> service_host = std::nullopt)
        : list(
              [&] {
                  rozuz_ovezoz::upstream::GameHosts names;
                  names.service = service_host.value_or("127.0.0.1:" + std::to_string(server.port()));
                  return names;
              }(),
              hosts::HostsOptions{
                  .fixed_main_base = probing ? std::nullopt : std::optional<std::string>("http://127.0.0.1:9"),
                  .allow_plain_http = false,
                  .fixed_service_base = std::move(fixed_service),
              })
    {
        auto built = rozuz_ovezoz::http::Client::build({});
        EXPECT_TRUE(built);
        client = *built;
        ports = service::ServicePorts{
            .hosts = &list,
            .client = [this] { return client; },
            .in_flight = &in_flight,
            .request_storm = &storm,
        };
    }

    std::size_t probes() const
    {
        std::size_t n = 0;
        for (const auto& request : server.requests())
        {
            n += request.path == "/" ? 1 : 0;
        }
        return n;
    }

    TestServer server;
    hosts::UpstreamHosts list;
    std::shared_ptr<rozuz_ovezoz::http::Client> client;
    std::atomic<std::uint64_t> in_flight{0};
    rozuz_ovezoz::locks::Mutex<rozuz_ovezoz::proxy_state::request_window::RequestWindow> storm;
    service::ServicePorts ports;
};

const service::ServiceReader<std::string> WHOLE = [](std::string_view text) -> std::expected<std::string, std::string> {
    if (text == "bad")
    {
        return std::unexpected(std::string("not a file"));
    }
    return std::string(text);
};

TEST(ServiceBase, probes_once_per_probe_run_even_for_concurrent_callers)
{
    ServiceSetup setup;
    setup.server.on("GET", "/", Reply{.status = 404, .headers = {}, .body = {}});
    std::string first;
    std::string second;
    std::thread other([&] { first = service::service_base(setup.ports); });
    second = service::service_base(setup.ports);
    other.join();
    const std::string expected = "http://127.0.0.1:" + std::to_string(setup.server.port());
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(setup.probes(), 1u) << "a 404 is an answer";

    (void)setup.list.next_generation();
    (void)service::service_base(setup.ports);
    EXPECT_EQ(setup.probes(), 2u) << "a new probe run probes again";
    EXPECT_EQ(setup.in_flight.load(), 0u);
}

TEST(ServiceBase, a_probe_that_gets_no_answer_names_the_host_keeps_the_base_and_is_tried_again)
{
    // Nothing listens on the discard port.
    const std::string host = "127.0.0.1:9";
    ServiceSetup setup(true, std::nullopt, host);
    common::log::ScopedCapture capture;
    EXPECT_EQ(service::service_base(setup.ports), "http://" + host);
    std::vector<std::string> lines;
    for (const auto& record : capture.sink().records_for("rozuz_ovezoz::upstream"))
    {
        lines.push_back(record.text);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("upstream probe (" + host + "): https://" + host + "/ unreachable: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("upstream probe (" + host + "): http://" + host + "/ unreachable: ")) << lines[1];
    EXPECT_EQ(
        lines[2],
        "upstream probe (" + host + "): " + host + " answered on no scheme; keeping the current origin");
    // The gate was left as it was: the next call, in the same run, probes again.
    (void)service::service_base(setup.ports);
    EXPECT_EQ(capture.sink().records_for("rozuz_ovezoz::upstream").size(), 6u);
    EXPECT_EQ(setup.in_flight.load(), 0u);
}

TEST(ServiceBase, a_fixed_base_or_a_fixed_main_base_sends_no_probe)
{
    ServiceSetup fixed(true, "http://127.0.0.1:7/");
    EXPECT_EQ(service::service_base(fixed.ports), "http://127.0.0.1:7");
    ServiceSetup off(false);
    EXPECT_EQ(service::service_base(off.ports), off.server.base_url());
    EXPECT_EQ(fixed.probes() + off.probes(), 0u);
}

TEST(FetchServiceText, answers_the_reason_of_each_failure_and_the_value_with_its_headers)
{
    ServiceSetup setup(false);
    const std::string base = setup.server.base_url();
    setup.server.on(
        "GET",
        "/ok.txt",
        Reply{
            .status = 200,
            .headers = {{"Last-Modified", "Sun, 27 Dec 2026 11:55:00 GMT"}},
            .body = common::cp1251::encode("Привет")});
    setup.server.on("GET", "/gone.txt", Reply{.status = 503, .headers = {}, .body = {}});
    setup.server.on("GET", "/same.txt", Reply{.status = 304, .headers = {}, .body = {}});
    setup.server.on("GET", "/bad.txt", Reply{.status = 200, .headers = {}, .body = "bad"});
    setup.server.on("GET", "/empty.txt", Reply{.status = 200, .headers = {}, .body = {}});
    setup.server.on(
        "GET",
        "/largest.txt",
        Reply{.status = 200, .headers = {}, .body = std::string(service::SERVICE_TEXT_LIMIT, 'a')});
    setup.server.on(
        "GET",
        "/too_large.txt",
        Reply{.status = 200, .headers = {}, .body = std::string(service::SERVICE_TEXT_LIMIT + 1, 'a')});

    const auto ok = service::fetch_service_text(setup.ports, base + "/ok.txt", "t", std::chrono::seconds(5), WHOLE);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->value, "Привет");
    EXPECT_EQ(service::last_modified_ms(ok->headers), 1798372500000);

    common::log::ScopedCapture capture;

    struct Case
    {
        std::string path;
        std::string reason;
    };

    const Case cases[] = {
        {"/gone.txt", "сервер ответил 503"},
        {"/same.txt", "сервер ответил 304"},
        {"/bad.txt", "неизвестный формат ответа"},
        {"/too_large.txt", "ответ сервера слишком большой"},
    };
    for (const auto& c : cases)
    {
        const auto got = service::fetch_service_text(setup.ports, base + c.path, "t", std::chrono::seconds(5), WHOLE);
        ASSERT_FALSE(got) << c.path;
        EXPECT_EQ(got.error(), c.reason) << c.path;
    }
    const auto unreachable =
        service::fetch_service_text(setup.ports, "http://127.0.0.1:9/x.txt", "t", std::chrono::seconds(5), WHOLE);
    EXPECT_EQ(unreachable.error(), "нет связи с сервером");
    const auto empty =
        service::fetch_service_text(setup.ports, base + "/empty.txt", "t", std::chrono::seconds(5), WHOLE);
    ASSERT_TRUE(empty) << "an empty body reaches the reader";
    const auto largest =
        service::fetch_service_text(setup.ports, base + "/largest.txt", "t", std::chrono::seconds(5), WHOLE);
    ASSERT_TRUE(largest) << largest.error();
    EXPECT_EQ(largest->value.size(), service::SERVICE_TEXT_LIMIT);
    EXPECT_EQ(empty->value, "");
    EXPECT_EQ(service::last_modified_ms(empty->headers), std::nullopt);

    std::vector<std::string> lines;
    for (const auto& record : capture.records())
    {
        lines.push_back(record.text);
    }
    EXPECT_NE(std::ranges::find(lines, "t: GET " + base + "/gone.txt: HTTP 503 Service Unavailable"), lines.end());
    EXPECT_NE(std::ranges::find(lines, "t: " + base + "/bad.txt: not a file (body=\"bad\")"), lines.end());
    EXPECT_EQ(setup.in_flight.load(), 0u);
}

TEST(LastModified, reads_http_dates_only)
{
    using H = rozuz_ovezoz::http::Header;
    EXPECT_EQ(service::last_modified_ms(std::vector<H>{{"last-modified", "Thu, 01 Jan 1970 00:00:01 GMT"}}), 1000);
    EXPECT_EQ(service::last_modified_ms(std::vector<H>{{"Last-Modified", "yesterday"}}), std::nullopt);
    EXPECT_EQ(service::last_modified_ms(std::vector<H>{}), std::nullopt);
}

} // namespace
} // namespace service_test
