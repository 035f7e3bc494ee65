#include "platform/webview/loopback.hpp"

#include <array>
#include <atomic>
#include <csignal>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/log.hpp"
#include "common/secret_wipe.hpp"
#include "platform/webview/bridge.hpp"
#include "platform/webview/loopback_server.hpp"
#include "support/test_server.hpp"
#include "support/trickle.hpp"

namespace loopback_test
{

namespace
{

using namespace platform::webview;
using namespace std::chrono_literals;
using nlohmann::json;

// The settings store's cap, below the bridge's message cap.
constexpr std::size_t SETTINGS_FILE_CAP = 5242880;

// Sends `request` on a new connection and reads until the server closes it
// or `within` has passed: what came back by then.
std::string exchange_within(std::uint16_t port, std::string_view request, std::chrono::milliseconds within)
{
    const auto until = std::chrono::steady_clock::now() + within;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::string answer;
    std::size_t sent = 0;
    for (;;)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd entry{.fd = fd, .events = static_cast<short>(sent < request.size() ? POLLOUT : POLLIN), .revents = 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
        {
            break;
        }
        if (sent < request.size())
        {
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
            {
                break;
            }
            sent += static_cast<std::size_t>(n);
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
        {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

// The front end's call of "plugin:app|version" on a connection of its own, whole.
std::string version_call(std::uint16_t port, const std::string& secret)
{
    const std::string body = R"({"name":"plugin:app|version"})";
    return fmt::format(
        "POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nOrigin: http://127.0.0.1:{}\r\n{}: {}\r\n"
        "Content-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
        platform::webview::loopback::INVOKE_PATH,
        port,
        port,
        platform::webview::bridge::TOKEN_HEADER,
        secret,
        body.size(),
        body);
}

// A started host whose commands answer their own name; null when it cannot start.
std::unique_ptr<platform::webview::loopback::LoopbackHost> echoing_host(platform::webview::loopback::Options options)
{
    auto created = platform::webview::loopback::create(options);
    if (!created)
    {
        return nullptr;
    }
    auto host = std::move(*created);
    const bool started =
        host->start(platform::webview::Handlers{
                        .scheme = {},
                        .command =
                            [](std::string name, nlohmann::json, platform::webview::CommandReply reply) {
                                reply.resolve(name);
                            }})
            .has_value();
    return started ? std::move(host) : nullptr;
}

// One raw connection to a port, for requests sent in pieces and answers read
// one at a time.
class RawConnection
{
public:
    explicit RawConnection(std::uint16_t port)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    ~RawConnection()
    {
        ::close(fd_);
    }

    [[nodiscard]] bool send(std::string_view text) const
    {
        std::size_t sent = 0;
        while (connected_ && sent < text.size())
        {
            const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
            {
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return connected_;
    }

    // The next answer (head and a body of its Content-Length), or what came
    // before the connection closed or `within` passed.
    std::string next_answer(std::chrono::milliseconds within = 5s)
    {
        const auto until = std::chrono::steady_clock::now() + within;
        for (;;)
        {
            if (const auto end = whole_answer(); end != 0)
            {
                std::string answer = received_.substr(0, end);
                received_.erase(0, end);
                return answer;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            {
                return std::exchange(received_, {});
            }
            char buffer[64 * 1024];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
            {
                return std::exchange(received_, {});
            }
            received_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Whether the server closes the connection within `within`; what it
    // sends meanwhile is dropped.
    [[nodiscard]] bool closed_within(std::chrono::milliseconds within) const
    {
        const auto until = std::chrono::steady_clock::now() + within;
        for (;;)
        {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            {
                return false;
            }
            char buffer[4096];
            if (::recv(fd_, buffer, sizeof buffer, 0) <= 0)
            {
                return true;
            }
        }
    }

private:
    // The length of the first whole answer received, or 0.
    [[nodiscard]] std::size_t whole_answer() const
    {
        const auto head_end = received_.find("\r\n\r\n");
        if (head_end == std::string::npos)
        {
            return 0;
        }
        const std::string head = received_.substr(0, head_end);
        std::size_t length = 0;
        if (const auto at = head.find("Content-Length: "); at != std::string::npos)
        {
            length = std::stoul(head.substr(at + 16));
        }
        const std::size_t end = head_end + 4 + length;
        return received_.size() >= end ? end : 0;
    }

    const int fd_;
    bool connected_ = false;
    std::string received_;
};

class LoopbackFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        auto created = loopback::create({.poll_wait = 300ms, .threads = 8, .stop_on_signals = false});
        ASSERT_TRUE(created.has_value()) << created.error();
        host_ = std::move(*created);
        auto started = host_->start(Handlers{
            .scheme =
                [this](Request request, Responder responder) {
                    {
                        std::lock_guard lock(mutex_);
                        requests_.push_back(request);
                    }
                    responder.respond(Response{
                        .status = 200,
                        .headers = {{"Content-Type", "text/html"}, {"X-Seen", request.uri}},
                        .body = request.method + " " + request.body});
                },
            .command =
                [this](std::string name, json args, CommandReply reply) {
                    {
                        std::lock_guard lock(mutex_);
                        commands_.emplace_back(name, args);
                    }
                    if (name == "fails")
                    {
                        reply.reject("Не удалось: нет");
                        return;
                    }
                    // As the settings store refuses a document past its file cap.
                    if (name == "set_settings_slice" && args.dump().size() > SETTINGS_FILE_CAP)
                    {
                        reply.reject("settings file would exceed 5242880 bytes; not saved");
                        return;
                    }
                    reply.resolve(json{{"name", name}, {"args", args}});
                },
        });
        ASSERT_TRUE(started.has_value()) << started.error();
    }

    [[nodiscard]] std::string front_origin() const
    {
        return "http://127.0.0.1:" + std::to_string(host_->front_end_port());
    }

    httplib::Client front()
    {
        httplib::Client client("127.0.0.1", host_->front_end_port());
        // A multi-megabyte call is read and answered in seconds under the
        // sanitizers; the bound is for a host that never answers.
        client.set_read_timeout(30, 0);
        client.set_url_encode(false); // targets go out as written
        return client;
    }

    httplib::Client content()
    {
        httplib::Client client("127.0.0.1", host_->content_port());
        client.set_read_timeout(5, 0);
        return client;
    }

    httplib::Headers bridge_headers() const
    {
        return {{"Origin", front_origin()}, {std::string(bridge::TOKEN_HEADER), host_->secret_for_tests()}};
    }

    static std::string poll_body(const std::string& page, bool claim, std::uint64_t ack)
    {
        return json{{"page", page}, {"claim", claim}, {"ack", ack}}.dump();
    }

    std::size_t handled()
    {
        std::lock_guard lock(mutex_);
        return requests_.size() + commands_.size();
    }

    std::unique_ptr<loopback::LoopbackHost> host_;
    std::mutex mutex_;
    std::vector<Request> requests_;
    std::vector<std::pair<std::string, json>> commands_;
};

TEST_F(LoopbackFixture, serves_the_two_origins_on_two_ports_in_the_window_form)
{
    EXPECT_NE(host_->front_end_port(), host_->content_port());
    EXPECT_EQ(host_->origins().front_end, front_origin());
    EXPECT_EQ(host_->front_end_url(), front_origin() + "/__app/#kd-token=" + host_->secret_for_tests());

    auto app = front().Get("/__app/settings/proxy?x=1");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->status, 200);
    EXPECT_EQ(app->get_header_value("X-Seen"), "vivovir://localhost/__app/settings/proxy?x=1");
    auto game = content().Post("/pl.php?a=1", "f=2", "application/x-www-form-urlencoded");
    ASSERT_TRUE(game);
    EXPECT_EQ(game->body, "POST f=2");
    EXPECT_EQ(game->get_header_value("X-Seen"), "vivovir://game.localhost/pl.php?a=1");
    // Content documents cannot navigate the top document, framed or not.
    const std::string content_policy = game->get_header_value("Content-Security-Policy");
    EXPECT_THAT(
        content_policy,
        testing::AllOf(
            testing::StartsWith("sandbox allow-scripts allow-same-origin"),
            testing::Not(testing::HasSubstr("allow-top-navigation"))));
    // Nor load anything over plain HTTP from another origin, the front end's
    // among them: every fetch directive falls back to "default-src".
    for (const auto* directive : {"default-src ", "connect-src "})
    {
        const auto at = content_policy.find(directive);
        ASSERT_NE(at, std::string::npos) << directive;
        const auto end = content_policy.find(';', at);
        const std::string sources = content_policy.substr(at, end == std::string::npos ? end : end - at);
        for (const auto* open : {"*", "http:", "http://", "127.0.0.1", "localhost"})
        {
            EXPECT_THAT(sources, testing::Not(testing::HasSubstr(open))) << sources;
        }
        EXPECT_THAT(sources, testing::HasSubstr("'self'"));
    }
    EXPECT_THAT(
        content_policy,
        testing::Not(
            testing::ContainsRegex("(^|; )(img|media|font|frame|child|object|worker|manifest|script|style)-src")))
        << "a directive of its own would not fall back to the narrow default";
    // No page may frame the front end or keep a handle on a window of it.
    EXPECT_EQ(app->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");
    EXPECT_EQ(app->get_header_value("Cross-Origin-Opener-Policy"), "same-origin");
    EXPECT_FALSE(game->has_header("Cross-Origin-Opener-Policy"));

    std::lock_guard lock(mutex_);
    ASSERT_EQ(requests_.size(), 2U);
    EXPECT_EQ(requests_[0].origin, Origin::FrontEnd);
    EXPECT_EQ(requests_[0].path, "/__app/settings/proxy");
    EXPECT_EQ(requests_[0].query, "x=1");
    EXPECT_EQ(requests_[1].origin, Origin::Content);
    EXPECT_EQ(requests_[1].header("content-type"), "application/x-www-form-urlencoded");
}

// The server library lists the peer's and its own address among a request's
// headers; a page's request handed on with them would tell the game both.
TEST_F(LoopbackFixture, hands_on_the_headers_the_peer_sent_and_none_the_server_library_adds)
{
    struct Case
    {
        const char* label;
        bool front_end;
        const char* target;
    };

    const std::vector<Case> cases = {
        {.label = "a game page", .front_end = false, .target = "/main.php?a=1"},
        {.label = "a front-end file", .front_end = true, .target = "/__app/index.html"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        {
            std::lock_guard lock(mutex_);
            requests_.clear();
        }
        auto client = c.front_end ? front() : content();
        // A page may send a header of such a name itself: that one goes on.
        auto answer = client.Get(c.target, {{"X-Page", "1"}, {"REMOTE_PORT", "page-sent"}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        std::lock_guard lock(mutex_);
        ASSERT_EQ(requests_.size(), 1U);
        const Request& seen = requests_.front();
        EXPECT_EQ(seen.header("X-Page"), "1");
        std::vector<std::string> server_named;
        for (const auto& [name, value] : seen.headers)
        {
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            {
                server_named.push_back(name + ": " + value);
            }
        }
        EXPECT_THAT(server_named, testing::ElementsAre("REMOTE_PORT: page-sent"));
    }
}

TEST_F(LoopbackFixture, sends_a_page_as_it_is_to_a_browser_that_takes_compressed_answers)
{
    auto client = content();
    client.set_decompress(false);
    auto page = client.Get("/pl.php?a=1", {{"Accept-Encoding", "br, gzip, deflate"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_FALSE(page->has_header("Content-Encoding"));
    EXPECT_EQ(page->get_header_value_count("Content-Type"), 1U);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(page->get_header_value("Content-Length"), std::to_string(page->body.size()));
    EXPECT_EQ(page->body, "GET ");
}

TEST_F(LoopbackFixture, sends_the_bridge_answers_as_they_are_to_a_browser_that_takes_compressed_answers)
{
    ASSERT_TRUE(host_->emit("a:b", std::string(2000, 'x')));
    auto headers = bridge_headers();
    headers.emplace("Accept-Encoding", "br, gzip, deflate");
    auto client = front();
    client.set_decompress(false);
    auto poll = client.Post("/__bridge/events", headers, R"({"page":"p","claim":true})", "application/json");
    auto call = client.Post("/__bridge/invoke", headers, R"({"name":"x","args":{"a":1}})", "application/json");
    auto malformed = client.Post("/__bridge/invoke", headers, "{nope", "application/json");
    for (const auto* answer : {&poll, &call, &malformed})
    {
        ASSERT_TRUE(*answer);
        EXPECT_FALSE((*answer)->has_header("Content-Encoding"));
        EXPECT_EQ((*answer)->get_header_value("Content-Type"), "application/json");
        EXPECT_EQ((*answer)->get_header_value("Content-Length"), std::to_string((*answer)->body.size()));
    }
    EXPECT_EQ(json::parse(poll->body)[0]["payload"], std::string(2000, 'x'));
    EXPECT_EQ(malformed->status, 400);
    EXPECT_EQ(json::parse(malformed->body), (json{{"error", "the call is not an object"}}));
}

TEST_F(LoopbackFixture, the_front_end_origin_serves_nothing_but_the_front_end)
{
    for (const auto* path : {"/", "/pl.php", "/__appx", "/favicon.ico"})
    {
        auto answer = front().Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
    }
    EXPECT_EQ(handled(), 0U);
}

TEST_F(LoopbackFixture, refuses_a_foreign_host_on_both_ports)
{
    common::log::ScopedCapture log;
    for (const auto port : {host_->front_end_port(), host_->content_port()})
    {
        httplib::Client client("127.0.0.1", port);
        for (const auto* host : {"evil.example:80", "127.0.0.2", ""})
        {
            auto answer = client.Get("/__app/", {{"Host", host}});
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 403) << host;
        }
    }
    // localhost under the right port is this host too.
    auto local = front().Get("/__app/", {{"Host", "localhost:" + std::to_string(host_->front_end_port())}});
    ASSERT_TRUE(local);
    EXPECT_EQ(local->status, 200);
    EXPECT_EQ(handled(), 1U);
    EXPECT_THAT(
        log.lines(),
        testing::Contains("WARN platform::webview::loopback: loopback: refused a request (foreign host)"));
}

TEST_F(LoopbackFixture, answers_a_call_of_the_front_end)
{
    auto answer = front().Post(
        "/__bridge/invoke",
        bridge_headers(),
        R"({"name":"get_settings","args":{"a":1}})",
        "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(json::parse(answer->body), (json{{"ok", {{"name", "get_settings"}, {"args", {{"a", 1}}}}}}));

    auto failed = front().Post("/__bridge/invoke", bridge_headers(), R"({"name":"fails"})", "application/json");
    ASSERT_TRUE(failed);
    EXPECT_EQ(json::parse(failed->body), (json{{"error", "Не удалось: нет"}}));

    auto bare = front().Post("/__bridge/invoke", bridge_headers(), R"({"name":"x"})", "application/json");
    ASSERT_TRUE(bare);
    EXPECT_EQ(json::parse(bare->body)["ok"]["args"], json::object());
}

TEST_F(LoopbackFixture, refuses_a_bridge_call_without_the_secret_or_from_another_origin)
{
    common::log::ScopedCapture log;
    const auto token = std::string(bridge::TOKEN_HEADER);
    const auto secret = host_->secret_for_tests();
    const auto content_origin = "http://127.0.0.1:" + std::to_string(host_->content_port());
    const std::vector<std::pair<std::string, httplib::Headers>> cases{
        {"no token", {{"Origin", front_origin()}}},
        {"wrong token", {{"Origin", front_origin()}, {token, std::string(secret.size(), '0')}}},
        {"empty token", {{"Origin", front_origin()}, {token, ""}}},
        {"no origin", {{token, secret}}},
        {"the content's origin", {{"Origin", content_origin}, {token, secret}}},
        {"another site", {{"Origin", "http://evil.example"}, {token, secret}}},
        {"a foreign host", {{"Origin", front_origin()}, {token, secret}, {"Host", "evil.example"}}},
    };
    for (const auto& [label, headers] : cases)
    {
        for (const auto* path : {"/__bridge/invoke", "/__bridge/events"})
        {
            auto answer = front().Post(path, headers, R"({"name":"x"})", "application/json");
            ASSERT_TRUE(answer) << label;
            EXPECT_EQ(answer->status, 403) << label << " " << path;
            EXPECT_EQ(answer->body, "forbidden") << label;
        }
    }
    EXPECT_EQ(handled(), 0U) << "a refused call reaches no handler";
    for (const auto& line : log.lines())
    {
        EXPECT_THAT(line, testing::Not(testing::HasSubstr(secret))) << "the secret is never logged";
    }
    EXPECT_THAT(log.lines(), testing::Contains(testing::HasSubstr("loopback: refused a request (wrong token)")));
}

TEST_F(LoopbackFixture, the_content_port_has_no_bridge)
{
    auto answer = content().Post("/__bridge/invoke", bridge_headers(), R"({"name":"x"})", "application/json");
    ASSERT_TRUE(answer);
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(commands_.empty());
    ASSERT_EQ(requests_.size(), 1U);
    EXPECT_EQ(requests_[0].origin, Origin::Content) << "just another path of the content";
}

TEST_F(LoopbackFixture, refuses_a_call_past_the_size_or_depth_limit_before_reading_it)
{
    const std::string deep = R"({"name":"x","args":{"v":)" + std::string(100000, '[') + std::string(100000, ']') + "}}";
    auto nested = front().Post("/__bridge/invoke", bridge_headers(), deep, "application/json");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->status, 400);
    EXPECT_EQ(json::parse(nested->body), (json{{"error", "JSON nested deeper than 127 levels"}}));

    const std::string big = R"({"name":"x","args":{"v":")" + std::string(bridge::MAX_MESSAGE_BYTES, 'a') + "\"}}";
    auto large = front().Post("/__bridge/invoke", bridge_headers(), big, "application/json");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 200) << "refused as a command is";
    EXPECT_TRUE(json::parse(large->body)["error"].get<std::string>().ends_with("exceeds the limit of 8388608 bytes"));
    EXPECT_EQ(handled(), 0U);
}

TEST_F(LoopbackFixture, a_settings_save_refused_by_the_file_cap_or_the_message_cap_answers_alike)
{
    struct Case
    {
        const char* label;
        std::size_t value_bytes;
        const char* error_end;
    };

    const Case cases[] = {
        {"between the file cap and the message cap",
         SETTINGS_FILE_CAP + 1024,
         "settings file would exceed 5242880 bytes; not saved"},
        {"past the message cap", bridge::MAX_MESSAGE_BYTES + 1024, "exceeds the limit of 8388608 bytes"},
    };
    for (const auto& c : cases)
    {
        const std::string save = R"({"name":"set_settings_slice","args":{"section":"notes","value":")" +
                                 std::string(c.value_bytes, 'a') + "\"}}";
        auto answer = front().Post("/__bridge/invoke", bridge_headers(), save, "application/json");
        ASSERT_TRUE(answer) << c.label;
        EXPECT_EQ(answer->status, 200) << c.label;
        const auto body = json::parse(answer->body);
        ASSERT_TRUE(body.is_object() && body.size() == 1 && body.contains("error") && body["error"].is_string())
            << c.label << ": " << answer->body.substr(0, 200);
        EXPECT_TRUE(body["error"].get<std::string>().ends_with(c.error_end)) << c.label << ": " << body["error"];
    }
}

TEST_F(LoopbackFixture, reports_malformed_calls_and_other_methods)
{
    auto malformed = front().Post("/__bridge/invoke", bridge_headers(), "{nope", "application/json");
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->status, 400);
    EXPECT_EQ(json::parse(malformed->body), (json{{"error", "the call is not an object"}}));
    auto get = front().Get("/__bridge/invoke", bridge_headers());
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
    EXPECT_EQ(handled(), 0U);
}

TEST_F(LoopbackFixture, a_poll_takes_waiting_events_waits_for_new_ones_and_times_out_empty)
{
    ASSERT_TRUE(host_->emit("a:b", 1));
    auto first = front().Post("/__bridge/events", bridge_headers(), poll_body("page-1", true, 0), "application/json");
    ASSERT_TRUE(first);
    EXPECT_EQ(json::parse(first->body), json::parse(R"([{"event":"a:b","payload":1}])"));
    const auto seq = first->get_header_value(std::string(loopback::BATCH_HEADER));
    ASSERT_NE(seq, "");
    ASSERT_NE(seq, "0");

    auto empty = front().Post(
        "/__bridge/events",
        bridge_headers(),
        poll_body("page-1", false, std::stoull(seq)),
        "application/json");
    ASSERT_TRUE(empty);
    EXPECT_EQ(json::parse(empty->body), json::array());
    EXPECT_EQ(empty->get_header_value(std::string(loopback::BATCH_HEADER)), "0");

    std::atomic<bool> answered{false};
    std::string body;
    std::thread poller([&] {
        auto client = front();
        auto answer =
            client.Post("/__bridge/events", bridge_headers(), poll_body("page-1", false, 0), "application/json");
        body = answer ? answer->body : "";
        answered = true;
    });
    // The poll waits for an event; one emitted in time wakes it.
    for (int i = 0; i < 100 && !answered; ++i)
    {
        ASSERT_TRUE(host_->emit("c:d", i));
        std::this_thread::sleep_for(10ms);
    }
    poller.join();
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(json::parse(body)[0]["event"], "c:d");
}

// One page at a time: a second tab's first poll takes the stream over, the
// first tab is answered that it is elsewhere, and a poll body that names no
// page is refused.
TEST_F(LoopbackFixture, a_second_page_takes_the_event_stream_over_and_the_first_is_told)
{
    const auto poll = [&](const std::string& body) {
        return front().Post("/__bridge/events", bridge_headers(), body, "application/json");
    };
    ASSERT_TRUE(host_->emit("a:b", 1));
    auto first = poll(poll_body("tab-1", true, 0));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    // The first tab's answer never arrived: its batch goes to the second tab.
    auto second = poll(poll_body("tab-2", true, 0));
    ASSERT_TRUE(second);
    EXPECT_EQ(json::parse(second->body), json::parse(R"([{"event":"a:b","payload":1}])"));
    auto told = poll(poll_body("tab-1", false, 0));
    ASSERT_TRUE(told);
    EXPECT_EQ(told->status, loopback::ELSEWHERE_STATUS);
    EXPECT_EQ(json::parse(told->body), (json{{"elsewhere", true}}));

    for (const auto* body : {"{}", R"({"page":"a b"})", "{nope"})
    {
        auto refused = poll(body);
        ASSERT_TRUE(refused) << body;
        EXPECT_EQ(refused->status, 400) << body;
    }
}

TEST(Loopback, a_burst_of_events_reaches_a_waiting_poll_as_one_answer_in_order)
{
    // Gathering for far longer than the burst takes: the answer holds it all
    // whether the poll waited before the first event or came after the last.
    auto created = loopback::create({.poll_wait = 30s, .poll_gather = 2s, .threads = 4, .stop_on_signals = false});
    ASSERT_TRUE(created.has_value());
    auto host = std::move(*created);
    ASSERT_TRUE(host->start(Handlers{}).has_value());
    const auto port = host->front_end_port();
    std::string body;
    std::thread poller([&, secret = host->secret_for_tests()] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        auto answer = client.Post(
            "/__bridge/events",
            {{"Origin", "http://127.0.0.1:" + std::to_string(port)}, {std::string(bridge::TOKEN_HEADER), secret}},
            R"({"page":"p","claim":true})",
            "application/json");
        body = answer ? answer->body : "";
    });
    std::this_thread::sleep_for(100ms); // most likely the poll waits by now
    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE(host->emit("battle:state", nlohmann::ordered_json{{"turn", i}, {"a", "б"}}));
    }
    poller.join();
    EXPECT_EQ(
        body,
        R"([{"event":"battle:state","payload":{"turn":1,"a":"б"}},{"event":"battle:state","payload":{"turn":2,"a":"б"}},)"
        R"({"event":"battle:state","payload":{"turn":3,"a":"б"}}])");
}

TEST_F(LoopbackFixture, after_stop_accepting_neither_port_takes_a_request)
{
    ASSERT_TRUE(front().Get("/"));
    host_->stop_accepting();
    for (const std::uint16_t port : {host_->front_end_port(), host_->content_port()})
    {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(2, 0);
        client.set_read_timeout(2, 0);
        EXPECT_FALSE(client.Get("/")) << port;
    }
}

TEST_F(LoopbackFixture, a_connection_of_either_port_stays_open_across_requests_until_stop_accepting)
{
    auto game = content();
    auto page = front();

    struct Case
    {
        const char* what;
        httplib::Client& client;
        std::string path;
    };

    const std::vector<Case> cases = {
        {"content", game, "/pl.php?n="},
        {"front end", page, "/__app/page?n="},
    };
    const std::string keep_alive =
        fmt::format("timeout={}, max={}", loopback::KEEP_ALIVE_SECONDS, loopback::KEEP_ALIVE_REQUESTS);
    for (const auto& [what, client, path] : cases)
    {
        SCOPED_TRACE(what);
        client.set_keep_alive(true);
        for (int i = 0; i < 20; ++i)
        {
            auto answer = client.Get(path + std::to_string(i));
            ASSERT_TRUE(answer) << i;
            EXPECT_EQ(answer->status, 200);
            EXPECT_NE(answer->get_header_value("Connection"), "close") << i;
            EXPECT_EQ(answer->get_header_value("Keep-Alive"), keep_alive) << i;
        }
    }

    // The connections, waiting for their next request, end with the host's
    // stop rather than holding their workers (and the host's end) for the
    // keep-alive time.
    host_->stop_accepting();
    const auto before = std::chrono::steady_clock::now();
    host_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(loopback::KEEP_ALIVE_SECONDS / 3));
}

TEST_F(LoopbackFixture, trickling_uploads_leave_the_bridge_answering)
{
    common::log::ScopedCapture log;
    const std::string with_secret =
        fmt::format("Origin: {}\r\n{}: {}\r\n", front_origin(), bridge::TOKEN_HEADER, host_->secret_for_tests());
    // Eight workers to start with: as many trickles held them all before.
    test_support::TrickleUploads front_plain(host_->front_end_port(), 64, "/__app/upload");
    test_support::TrickleUploads bridge_plain(host_->front_end_port(), 64, "/__bridge/invoke");
    test_support::TrickleUploads content_plain(host_->content_port(), 64, "/main.php");
    test_support::TrickleUploads bridge_secret(host_->front_end_port(), 16, "/__bridge/invoke", with_secret);

    // Those past the cap are answered (503) and closed unread.
    const std::size_t cap = loopback::Options{}.max_uploads_without_secret;
    EXPECT_TRUE(test_support::wait_for([&] {
        return front_plain.answered() + bridge_plain.answered() >= 128 - cap && content_plain.answered() >= 64 - cap;
    })) << front_plain.answered()
        << " " << bridge_plain.answered() << " " << content_plain.answered();

    // A call held behind the trickles would wait for their bodies' deadline
    // (30 s); each has a bound well short of it.
    for (int i = 0; i < 5; ++i)
    {
        auto client = front();
        client.set_read_timeout(10, 0);
        auto answer =
            client.Post("/__bridge/invoke", bridge_headers(), R"({"name":"plugin:app|version"})", "application/json");
        ASSERT_TRUE(answer) << "call " << i << " not answered within 10 s";
        EXPECT_EQ(answer->status, 200);
    }
    EXPECT_EQ(bridge_secret.answered(), 0u) << "a trusted upload is not refused";
    EXPECT_THAT(
        log.lines(),
        testing::Contains(testing::HasSubstr("loopback: refused an upload (already 8 uploads without the secret)")));
}

// Each request knows its connection's two ends: the port it came in on picks
// the count of uploads it joins, and its peer's port the one connection whose
// reading a refusal ends.
TEST_F(LoopbackFixture, an_upload_past_the_cap_of_its_port_is_refused_alone)
{
    struct Case
    {
        const char* name;
        std::uint16_t filled;
        std::string filled_path;
        std::uint16_t other;
        std::string other_path;
    };

    const std::vector<Case> cases = {
        {"front end", host_->front_end_port(), "/__app/upload", host_->content_port(), "/main.php"},
        {"content", host_->content_port(), "/main.php", host_->front_end_port(), "/__app/upload"},
    };
    const std::size_t cap = loopback::Options{}.max_uploads_without_secret;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test_support::TrickleUploads holding(c.filled, cap, c.filled_path);
        const std::string head = fmt::format(
            "POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\nContent-Length: "
            "100000\r\n\r\nx",
            c.filled_path,
            c.filled);
        // A probe that comes before the cap is full is read (and holds a place) instead.
        std::vector<std::unique_ptr<RawConnection>> probes;
        bool refused = false;
        for (int i = 0; i < 20 && !refused; ++i)
        {
            probes.push_back(std::make_unique<RawConnection>(c.filled));
            ASSERT_TRUE(probes.back()->send(head));
            refused = probes.back()->next_answer(3s).starts_with("HTTP/1.1 503");
        }
        ASSERT_TRUE(refused);
        // Its body is never read: the connection closes, not at the body's deadline.
        EXPECT_TRUE(probes.back()->closed_within(5s));

        httplib::Client other("127.0.0.1", c.other);
        other.set_read_timeout(5, 0);
        auto answer = other.Post(c.other_path, "a=1", "application/x-www-form-urlencoded");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body, "POST a=1");
    }
}

TEST_F(LoopbackFixture, the_accept_loop_answers_heads_it_will_not_hand_on_and_serves_those_sent_together)
{
    const auto port = host_->content_port();
    const std::string host = fmt::format("Host: 127.0.0.1:{}\r\n", port);
    const std::string seen = fmt::format("X-Seen: {}://{}", SCHEME, CONTENT_HOST);
    std::string long_head = "GET /pl.php HTTP/1.1\r\n" + host + "X-Long: ";
    long_head.resize(loopback_server::MAX_HEAD_BYTES + 1, 'a');

    struct Case
    {
        const char* what;
        std::string request;
        std::vector<std::string> answers;
    };

    const std::vector<Case> cases = {
        // The library would read such a request's body with no deadline.
        {"a method the host does not route", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", {"HTTP/1.1 501 Not Implemented\r\n"}},
        {"a head past the cap", long_head, {"HTTP/1.1 431 Request Header Fields Too Large\r\n"}},
        {"two requests in one write",
         "GET /pl.php?n=1 HTTP/1.1\r\n" + host + "\r\nGET /pl.php?n=2 HTTP/1.1\r\n" + host +
             "Connection: close\r\n\r\n",
         {seen + "/pl.php?n=1\r\n", seen + "/pl.php?n=2\r\n"}},
    };
    for (const auto& [what, request, answers] : cases)
    {
        const std::string answer = exchange_within(port, request, 5s);
        for (const auto& part : answers)
        {
            EXPECT_THAT(answer, testing::HasSubstr(part)) << what;
        }
    }
}

// A worker that answered a content request waits a moment for the
// connection's next one and answers it itself; a head that comes later, or
// in pieces across that moment, goes back through the accept thread. After a
// wait that saw nothing the next answer's worker does not wait, until heads
// follow quickly again: the answers are the same whichever way each went.
TEST_F(LoopbackFixture, requests_on_one_content_connection_are_answered_in_order_however_their_heads_arrive)
{
    const auto port = host_->content_port();
    const auto request = [&](int n) {
        return fmt::format("GET /pl.php?n={} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", n, port);
    };
    const auto seen = [](int n) {
        return fmt::format("X-Seen: {}://{}/pl.php?n={}\r\n", SCHEME, CONTENT_HOST, n);
    };
    const auto past_linger = loopback::CONTENT_LINGER * 3;

    struct Case
    {
        const char* what;
        // Before the first part of each of the four heads, and between its two parts.
        std::array<std::chrono::milliseconds, 4> before;
        std::chrono::milliseconds between;
    };

    const auto late = past_linger;
    const std::vector<Case> cases = {
        {"back to back", {0ms, 0ms, 0ms, 0ms}, 0ms},
        {"in two pieces within the wait", {0ms, 0ms, 0ms, 0ms}, 2ms},
        {"after the wait", {late, late, late, late}, 0ms},
        {"in two pieces across the wait", {0ms, 0ms, 0ms, 0ms}, past_linger},
        {"in two pieces after the wait", {late, late, late, late}, past_linger},
        {"after the wait, then back to back", {0ms, late, 0ms, 0ms}, 0ms},
        {"back to back and after the wait by turns", {0ms, late, 0ms, late}, 0ms},
        {"after the wait, then in two pieces within it", {late, late, 0ms, 0ms}, 2ms},
    };
    for (const auto& [what, before, between] : cases)
    {
        SCOPED_TRACE(what);
        RawConnection connection(port);
        for (int n = 0; n < 4; ++n)
        {
            std::this_thread::sleep_for(before[static_cast<std::size_t>(n)]);
            const std::string text = request(n);
            ASSERT_TRUE(connection.send(text.substr(0, 20)));
            std::this_thread::sleep_for(between);
            ASSERT_TRUE(connection.send(text.substr(20)));
            const std::string answer = connection.next_answer();
            ASSERT_THAT(answer, testing::StartsWith("HTTP/1.1 200 OK\r\n")) << n;
            EXPECT_THAT(answer, testing::HasSubstr(seen(n))) << n;
            EXPECT_THAT(answer, testing::EndsWith("\r\n\r\nGET ")) << n;
        }
        // Heads sent together are answered one after the other, in order.
        ASSERT_TRUE(connection.send(request(4) + request(5) + request(6)));
        for (int n = 4; n < 7; ++n)
        {
            EXPECT_THAT(connection.next_answer(), testing::HasSubstr(seen(n))) << n;
        }
    }
}

// The page's event polls follow each other on one kept connection: each is
// answered with the events meant for it, whether it came while the worker
// that answered the last still waited for it or after, through the accept
// thread; a poll that waits there too is woken by the next event.
TEST_F(LoopbackFixture, event_polls_on_one_front_connection_each_get_their_events_however_soon_they_follow)
{
    const auto port = host_->front_end_port();
    // Each poll acknowledges the batch before it.
    std::uint64_t ack = 0;
    const auto poll = [&] {
        const std::string body = poll_body("page-1", ack == 0, ack);
        return fmt::format(
            "POST /__bridge/events HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nOrigin: {}\r\n{}: {}\r\n"
            "Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
            port,
            front_origin(),
            bridge::TOKEN_HEADER,
            host_->secret_for_tests(),
            body.size(),
            body);
    };
    const auto body_of = [&ack](const std::string& answer) {
        const auto head_end = answer.find("\r\n\r\n");
        const auto seq = answer.find(fmt::format("{}: ", loopback::BATCH_HEADER));
        if (seq != std::string::npos && seq < head_end)
        {
            ack = std::stoull(answer.substr(seq + loopback::BATCH_HEADER.size() + 2));
        }
        return head_end == std::string::npos ? json() : json::parse(answer.substr(head_end + 4), nullptr, false);
    };
    const auto past_linger = loopback::FRONT_LINGER * 3;

    struct Case
    {
        const char* what;
        std::chrono::milliseconds before; // between an answer and the next poll
    };

    const std::vector<Case> cases = {
        {"back to back", 0ms},
        {"after the wait", past_linger},
    };
    int n = 0;
    for (const auto& [what, before] : cases)
    {
        SCOPED_TRACE(what);
        RawConnection connection(port);
        for (int i = 0; i < 3; ++i, ++n)
        {
            ASSERT_TRUE(host_->emit("a:b", n));
            std::this_thread::sleep_for(before);
            ASSERT_TRUE(connection.send(poll()));
            const std::string answer = connection.next_answer();
            ASSERT_THAT(answer, testing::StartsWith("HTTP/1.1 200 OK\r\n")) << i;
            EXPECT_EQ(body_of(answer), json::parse(fmt::format(R"([{{"event":"a:b","payload":{}}}])", n))) << i;
        }
        std::this_thread::sleep_for(before);
        ASSERT_TRUE(connection.send(poll()));
        std::this_thread::sleep_for(50ms); // most likely the poll waits by now
        ASSERT_TRUE(host_->emit("c:d", n));
        EXPECT_EQ(
            body_of(connection.next_answer()),
            json::parse(fmt::format(R"([{{"event":"c:d","payload":{}}}])", n)));
        ++n;
    }
}

// An answer's head waits to go out with its body: a client that asks before
// sending its body must still get the go-ahead at once, and a body larger
// than the socket takes at once must arrive whole behind the head.
TEST_F(LoopbackFixture, an_answer_goes_out_whole_and_a_request_waiting_for_the_go_ahead_gets_it)
{
    const auto port = host_->content_port();
    std::string body(6 << 20, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
    {
        body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    }
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(fmt::format(
        "POST /upload HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: text/plain\r\nContent-Length: {}\r\n"
        "Expect: 100-continue\r\n\r\n",
        port,
        body.size())));
    EXPECT_THAT(connection.next_answer(5s), testing::StartsWith("HTTP/1.1 100 Continue\r\n"));
    ASSERT_TRUE(connection.send(body));
    const std::string answer = connection.next_answer(30s);
    ASSERT_THAT(answer, testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    const auto head_end = answer.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    EXPECT_TRUE(answer.compare(head_end + 4, std::string::npos, "POST " + body) == 0)
        << "an answer of " << answer.size() - head_end - 4 << " bytes";

    // The connection goes on serving.
    ASSERT_TRUE(connection.send(fmt::format("GET /next HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", port)));
    EXPECT_THAT(connection.next_answer(), testing::EndsWith("\r\n\r\nGET "));
}

// A next head begun while its connection's worker waited for it keeps its
// deadline from its first byte once it goes back to the accept thread.
TEST(Loopback, a_next_head_left_unfinished_is_answered_408_by_its_deadline)
{
    auto created =
        loopback::create({.poll_wait = 300ms, .threads = 2, .head_deadline = 400ms, .stop_on_signals = false});
    ASSERT_TRUE(created.has_value()) << created.error();
    auto host = std::move(*created);
    ASSERT_TRUE(host->start(Handlers{
                                .scheme =
                                    [](Request, Responder responder) {
                                        responder.respond(Response{.status = 200, .headers = {}, .body = "ok"});
                                    },
                                .command = {}})
                    .has_value());
    const auto port = host->content_port();
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(fmt::format("GET /a HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", port)));
    ASSERT_THAT(connection.next_answer(), testing::EndsWith("\r\n\r\nok"));
    ASSERT_TRUE(connection.send("GET /b HTTP/1.1\r\nHost: 127"));
    // Without a head deadline the connection would wait out its keep-alive
    // time (30 s) and close unanswered.
    EXPECT_THAT(connection.next_answer(10s), testing::StartsWith("HTTP/1.1 408 Request Timeout\r\n"));
}

TEST(LoggablePath, keeps_a_short_path_and_cuts_a_long_one_naming_its_length)
{
    const std::string at_most(LOGGED_PATH_BYTES, 'a');

    struct Case
    {
        const char* what;
        std::string path;
        std::string logged;
    };

    const std::vector<Case> cases = {
        {"short", "/pl.php", "/pl.php"},
        {"at the limit", at_most, at_most},
        {"one past it", at_most + "b", at_most + "... (cut, 121 bytes)"},
        {"8000 bytes", std::string(8000, 'c'), std::string(LOGGED_PATH_BYTES, 'c') + "... (cut, 8000 bytes)"},
        {"a control byte", "/a\nb", "-"},
        {"a control byte past the cut", at_most + "\n", at_most + "... (cut, 121 bytes)"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(loggable_path(c.path), c.logged) << c.what;
    }
}

// The lines of one kind a flood left, and the requests they stand for: each
// first line counts one, each count line "(N more within 10 s)" N.
struct KindLines
{
    std::vector<std::string> texts;
    std::size_t requests = 0;
};

KindLines lines_of_kind(const std::vector<common::log::Record>& records, std::string_view kind)
{
    KindLines found;
    for (const auto& record : records)
    {
        if (record.target != "platform::webview::loopback" || !record.text.starts_with(kind))
        {
            continue;
        }
        found.texts.push_back(record.text);
        const auto more = record.text.rfind(" more within ");
        const auto open = record.text.rfind('(', more);
        found.requests += more == std::string::npos || open == std::string::npos
                              ? 1
                              : std::stoul(record.text.substr(open + 1, more - open - 1));
    }
    return found;
}

// A first line and a count line for each ten seconds the flood took, begun or whole.
std::size_t most_lines_for(std::chrono::steady_clock::duration took)
{
    return 2 * (static_cast<std::size_t>(took / 10s) + 1);
}

// A GET of a path no front-end path, and a head that never ends, were each a
// line per request, the whole path in it: a local process rotated the whole
// log history out in seconds. Now one line a kind, the path cut short, and a count.
TEST(Loopback, a_flood_of_missing_paths_or_of_heads_that_never_end_writes_a_few_lines_with_the_path_cut)
{
    constexpr std::size_t GETS = 5000;
    constexpr std::size_t HEADS = 200;
    common::log::ScopedCapture log;
    auto host = echoing_host({.poll_wait = 300ms, .threads = 4, .head_deadline = 500ms, .stop_on_signals = false});
    ASSERT_TRUE(host);
    const auto port = host->front_end_port();
    const std::string long_path = "/" + std::string(8000, 'x');
    auto started = std::chrono::steady_clock::now();
    {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_read_timeout(30, 0);
        for (std::size_t i = 0; i < GETS; ++i)
        {
            const auto answer = client.Get(i % 2 == 0 ? long_path : fmt::format("/missing/{}", i));
            ASSERT_TRUE(answer) << "GET " << i;
            ASSERT_EQ(answer->status, 404) << "GET " << i;
        }
    }
    const auto gets_took = std::chrono::steady_clock::now() - started;
    started = std::chrono::steady_clock::now();
    {
        test_support::Trickle heads(port, HEADS, "GET /__app/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: a", "a", 100ms);
        ASSERT_TRUE(test_support::wait_for([&] { return heads.answered() == HEADS; }, 60s)) << heads.answered();
    }
    const auto heads_took = std::chrono::steady_clock::now() - started;
    // Its end writes the counts it still holds.
    host.reset();

    const auto missing = lines_of_kind(log.records(), "loopback: no front-end path");
    EXPECT_EQ(missing.requests, GETS);
    EXPECT_LE(missing.texts.size(), most_lines_for(gets_took)) << testing::PrintToString(missing.texts);
    ASSERT_FALSE(missing.texts.empty());
    EXPECT_EQ(
        missing.texts.front(),
        fmt::format("loopback: no front-end path: /{}... (cut, 8001 bytes)", std::string(LOGGED_PATH_BYTES - 1, 'x')));
    const auto late = lines_of_kind(log.records(), "loopback: a request head took longer than its deadline");
    EXPECT_EQ(late.requests, HEADS);
    EXPECT_LE(late.texts.size(), most_lines_for(heads_took)) << testing::PrintToString(late.texts);
    std::cout << "[ figures  ] " << GETS << " GETs of missing paths: " << missing.texts.size() << " lines; " << HEADS
              << " heads that never end: " << late.texts.size() << " lines\n";
}

// Each connection of a local process holding back its request head used to
// hold a worker until the last one was taken; the head is now read before
// any worker takes the connection.
TEST(Loopback, the_bridge_answers_throughout_while_hundreds_of_connections_trickle_or_withhold_their_heads)
{
    constexpr std::size_t OTHERS = 300;
    constexpr auto HEAD_DEADLINE = 10s;
    constexpr std::size_t CALLS = 10;
    // Each call's own bound: far past what a loaded machine's sanitizer build
    // takes, far short of the heads' deadline that a call held behind them waits for.
    constexpr auto CALL_BOUND = 3s;

    struct Case
    {
        const char* what;
        // Sent a byte at a time; the last byte again and again, so the head never ends.
        std::string trickled;
    };

    const std::vector<Case> cases = {
        {"trickling heads", "GET /__app/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: a"},
        {"silent connections", ""},
    };
    for (const auto& [what, trickled] : cases)
    {
        SCOPED_TRACE(what);
        auto host =
            echoing_host({.poll_wait = 300ms, .threads = 4, .head_deadline = HEAD_DEADLINE, .stop_on_signals = false});
        ASSERT_TRUE(host);
        const auto port = host->front_end_port();
        test_support::Trickle others(port, OTHERS, {}, trickled, 100ms);

        const std::string call = version_call(port, host->secret_for_tests());
        for (std::size_t i = 0; i < CALLS; ++i)
        {
            const std::string answer = exchange_within(port, call, CALL_BOUND);
            ASSERT_THAT(answer, testing::StartsWith("HTTP/1.1 200 OK\r\n")) << "call " << i;
            ASSERT_THAT(answer, testing::EndsWith(R"({"ok":"plugin:app|version"})")) << "call " << i;
            std::this_thread::sleep_for(50ms);
        }
        // Past the cap on connections waiting for a head the longest waiting
        // were closed; a head not whole by its deadline is answered and closed.
        const std::size_t past_cap = OTHERS - loopback::Options{}.max_waiting_connections;
        EXPECT_TRUE(test_support::wait_for([&] { return others.answered() >= past_cap; }, 10s)) << others.answered();
        if (!trickled.empty())
        {
            EXPECT_TRUE(test_support::wait_for([&] { return others.answered() == OTHERS; }, HEAD_DEADLINE + 20s))
                << others.answered();
        }
    }
}

// Slow heads that reconnect as soon as they are closed: the accept loop used
// to accept every waiting connection and close the oldest past its cap before
// reading any head, the bridge's own among them. A head that came whole is
// never shed now; the connections waiting longest go first, once they had their time.
TEST(Loopback, every_bridge_call_answers_while_a_thousand_slow_heads_stay_or_reconnect_as_they_are_closed)
{
    constexpr std::size_t MOST_CONNECTIONS = 1000;
    constexpr auto BYTE_EVERY = 2s;
    // Longer than the whole case, so the staying heads stay to its end.
    constexpr auto HEAD_DEADLINE = 120s;
    constexpr std::size_t CALLS = 20;
    // Each call's own bound: far past what a loaded machine's sanitizer build
    // takes, far short of the heads' deadline that a call held behind them waits for.
    constexpr auto CALL_BOUND = 20s;
    const std::size_t cap = loopback::Options{}.max_waiting_connections;
    // Client and server ends of every connection, with room to spare.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8192));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    ASSERT_GE(files.rlim_cur, 3 * MOST_CONNECTIONS) << "too few descriptors for the flood";
    const std::string trickled = "GET /__app/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: a";

    struct Case
    {
        const char* what;
        std::size_t count;
        bool reconnect;
    };

    const Case cases[] = {
        {"300 staying", 300, false},
        {"1000 staying", 1000, false},
        {"1000 reconnecting 50 ms after being closed", 1000, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto host =
            echoing_host({.poll_wait = 300ms, .threads = 4, .head_deadline = HEAD_DEADLINE, .stop_on_signals = false});
        ASSERT_TRUE(host);
        const auto port = host->front_end_port();
        std::optional<test_support::Trickle> staying;
        std::optional<test_support::ReconnectingTrickle> reconnecting;
        if (c.reconnect)
        {
            reconnecting.emplace(port, c.count, trickled, BYTE_EVERY, 50ms);
        }
        else
        {
            staying.emplace(port, c.count, std::string(), trickled, BYTE_EVERY);
        }
        // The calls begin once the flood is past the cap on connections waiting for a head.
        const auto past_cap = [&] {
            return reconnecting ? reconnecting->closed() > 0 : staying->answered() >= c.count - cap;
        };
        ASSERT_TRUE(test_support::wait_for(past_cap, 60s)) << "the flood never passed the cap";
        const std::string call = version_call(port, host->secret_for_tests());
        for (std::size_t i = 0; i < CALLS; ++i)
        {
            const std::string answer = exchange_within(port, call, CALL_BOUND);
            ASSERT_THAT(answer, testing::StartsWith("HTTP/1.1 200 OK\r\n")) << "call " << i;
            ASSERT_THAT(answer, testing::EndsWith(R"({"ok":"plugin:app|version"})")) << "call " << i;
            std::this_thread::sleep_for(20ms);
        }
        if (reconnecting)
        {
            std::cout << "[ figures  ] " << c.what << ": " << reconnecting->closed()
                      << " slow connections closed by the last call\n";
        }
    }
}

// Which connection makes room: the one waiting longest, once it has had its
// time to send a head; none while all are fresher.
TEST(LoopbackServer, the_connection_shed_is_the_one_waiting_longest_once_it_had_its_time)
{
    using std::chrono::steady_clock;
    const steady_clock::time_point now = steady_clock::time_point{} + 10s;
    const auto at = [&](std::chrono::milliseconds ago) {
        return now - ago;
    };

    struct Case
    {
        const char* what;
        std::vector<steady_clock::time_point> since;
        std::optional<std::size_t> shed;
    };

    const std::vector<Case> cases = {
        {"none waiting", {}, std::nullopt},
        {"all fresher than the grace", {at(19ms), at(10ms), at(0ms)}, std::nullopt},
        {"the oldest past the grace", {at(15ms), at(3s), at(200ms)}, 1},
        {"the oldest just at the grace", {at(0ms), at(20ms)}, 1},
        {"two past it: the older", {at(30ms), at(9s), at(0ms), at(2s)}, 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(loopback_server::to_shed(c.since, now, 20ms), c.shed) << c.what;
    }
}

// At the cap the fresh caller, accepted before it wrote its head, has sent
// less than any trickler: it used to be the one closed. Now the slow heads
// that waited longest go, and the caller is answered.
TEST(Loopback, at_the_cap_the_slow_heads_waiting_longest_are_closed_and_a_fresh_caller_is_answered)
{
    constexpr std::size_t CAP = 4;
    // Long enough that the caller below writes well within it.
    constexpr auto SHED_AFTER = 1s;
    auto host = echoing_host(
        {.poll_wait = 300ms,
         .threads = 2,
         .max_waiting_connections = CAP,
         .shed_after = SHED_AFTER,
         .stop_on_signals = false});
    ASSERT_TRUE(host);
    const auto port = host->front_end_port();
    std::vector<std::unique_ptr<RawConnection>> old_heads;
    for (std::size_t i = 0; i < CAP; ++i)
    {
        old_heads.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(old_heads.back()->send("P"));
    }
    // Past the time a connection has to send its head.
    std::this_thread::sleep_for(SHED_AFTER + 200ms);
    RawConnection caller(port);
    // Each newer slow head makes the accept loop choose again while the caller has sent nothing.
    std::vector<std::unique_ptr<RawConnection>> new_heads;
    for (std::size_t i = 0; i < CAP; ++i)
    {
        new_heads.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(new_heads.back()->send("P"));
    }
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(caller.send(version_call(port, host->secret_for_tests())));
    const std::string answer = caller.next_answer(10s);
    EXPECT_THAT(answer, testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(answer, testing::EndsWith(R"({"ok":"plugin:app|version"})"));
    for (std::size_t i = 0; i < CAP; ++i)
    {
        EXPECT_TRUE(old_heads[i]->closed_within(10s)) << "old slow head " << i;
    }
}

// RFC 9112 section 6.3: after a framing failure, or a body left unread, what
// follows on the connection is no request. Each case sends a second, whole
// request right behind the first: it must never be answered.
TEST_F(LoopbackFixture, a_request_whose_framing_failed_or_whose_body_was_not_read_ends_its_connection)
{
    const auto content_host = fmt::format("127.0.0.1:{}", host_->content_port());
    const auto front_host = fmt::format("127.0.0.1:{}", host_->front_end_port());
    const auto smuggled = fmt::format("GET /smuggled HTTP/1.1\r\nHost: {}\r\n\r\n", content_host);
    const auto second = fmt::format("GET /second HTTP/1.1\r\nHost: {}\r\n\r\n", content_host);

    struct Case
    {
        const char* what;
        bool front;
        std::string first;
        const char* status;
        // Whether the answer says so: known from the head alone, not when a
        // handler refused before it read the body.
        bool says_close = true;
    };

    const std::vector<Case> cases = {
        {"a body on a GET",
         false,
         fmt::format(
             "GET /a HTTP/1.1\r\nHost: {}\r\nContent-Length: {}\r\n\r\n{}",
             content_host,
             smuggled.size(),
             smuggled),
         "200 OK"},
        {"a body on an OPTIONS",
         false,
         fmt::format(
             "OPTIONS /a HTTP/1.1\r\nHost: {}\r\nContent-Length: {}\r\n\r\n{}",
             content_host,
             smuggled.size(),
             smuggled),
         "200 OK"},
        {"a length in hex",
         false,
         fmt::format(
             "POST /a HTTP/1.1\r\nHost: {}\r\nContent-Length: 0x{:x}\r\n\r\n{}",
             content_host,
             smuggled.size(),
             smuggled),
         "400 Bad Request"},
        {"two lengths",
         false,
         fmt::format(
             "POST /a HTTP/1.1\r\nHost: {}\r\nContent-Length: 0\r\nContent-Length: {}\r\n\r\n{}",
             content_host,
             smuggled.size(),
             smuggled),
         "400 Bad Request"},
        {"a negative length",
         false,
         fmt::format("POST /a HTTP/1.1\r\nHost: {}\r\nContent-Length: -1\r\n\r\n{}", content_host, smuggled),
         "400 Bad Request"},
        {"a bad chunk size",
         false,
         fmt::format(
             "POST /a HTTP/1.1\r\nHost: {}\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n",
             content_host,
             smuggled),
         "400 Bad Request"},
        {"a chunked body beside a length",
         false,
         fmt::format(
             "POST /a HTTP/1.1\r\nHost: {}\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n{}",
             content_host,
             smuggled),
         "400 Bad Request"},
        {"a POST with neither a length nor a coding",
         false,
         fmt::format("POST /a HTTP/1.1\r\nHost: {}\r\n\r\n{}", content_host, smuggled),
         "411 Length Required"},
        {"a transfer coding the host does not take",
         false,
         fmt::format("POST /a HTTP/1.1\r\nHost: {}\r\nTransfer-Encoding: gzip\r\n\r\n{}", content_host, smuggled),
         "501 Not Implemented"},
        {"an HTTP/2.0 request line",
         false,
         fmt::format("GET /a HTTP/2.0\r\nHost: {}\r\n\r\n", content_host),
         "400 Bad Request"},
        {"a head past its cap",
         false,
         fmt::format(
             "GET /a HTTP/1.1\r\nHost: {}\r\nX-Long: {}\r\n\r\n",
             content_host,
             std::string(loopback_server::MAX_HEAD_BYTES, 'a')),
         "431 Request Header Fields Too Large"},
        // RFC 9112 section 5: answered 400 on either port, not taken and ignored.
        {"a blank before a header's colon",
         true,
         fmt::format("POST /__app/ HTTP/1.1\r\nHost: {}\r\nContent-Length : 5\r\n\r\nhello", front_host),
         "400 Bad Request"},
        {"a field line without a colon",
         true,
         fmt::format("GET /__app/ HTTP/1.1\r\nHost: {}\r\nX-No-Colon\r\n\r\n", front_host),
         "400 Bad Request"},
        {"an obs-fold line",
         true,
         fmt::format("GET /__app/ HTTP/1.1\r\nHost: {}\r\nX-Folded: a\r\n b\r\n\r\n", front_host),
         "400 Bad Request"},
        {"a NUL in a value",
         true,
         fmt::format("GET /__app/ HTTP/1.1\r\nHost: {}\r\nX-Nul: a{}b\r\n\r\n", front_host, '\0'),
         "400 Bad Request"},
        // RFC 9112 section 2.2: a CR alone is no line's end, and no value may hold it.
        {"a bare CR in a value",
         true,
         fmt::format("GET /__app/ HTTP/1.1\r\nHost: {}\r\nX-Cr: a\rb\r\n\r\n", front_host),
         "400 Bad Request"},
        {"a bare CR ending a value before its line's end",
         false,
         fmt::format("GET /a HTTP/1.1\r\nHost: {}\r\nX-Cr: a\r\r\n\r\n", content_host),
         "400 Bad Request"},
        {"a bare CR in the request line",
         false,
         fmt::format("GET /a\rb HTTP/1.1\r\nHost: {}\r\n\r\n", content_host),
         "400 Bad Request"},
        {"a blank before a header's colon on the content port",
         false,
         fmt::format("GET /a HTTP/1.1\r\nHost: {}\r\nX-A : b\r\n\r\n", content_host),
         "400 Bad Request"},
        // Answered at once, not after the body's deadline.
        {"a length past the body cap",
         true,
         fmt::format(
             "POST /__bridge/invoke HTTP/1.1\r\nHost: {}\r\nOrigin: http://{}\r\nContent-Length: "
             "1000000000000000000\r\n\r\n",
             front_host,
             front_host),
         "413 Payload Too Large"},
        {"a length past the body cap on the content port",
         false,
         fmt::format(
             "POST /a HTTP/1.1\r\nHost: {}\r\nContent-Length: {}\r\n\r\n",
             content_host,
             loopback::MAX_BODY_BYTES + 1),
         "413 Payload Too Large"},
        {"a bridge call refused before its body was read",
         true,
         fmt::format(
             "POST /__bridge/invoke HTTP/1.1\r\nHost: evil.example\r\nContent-Length: {}\r\n\r\n{}",
             smuggled.size(),
             smuggled),
         "403 Forbidden",
         false},
        {"a malformed bridge call",
         true,
         fmt::format(
             "POST /__bridge/invoke HTTP/1.1\r\nHost: {}\r\nOrigin: http://{}\r\n{}: {}\r\nContent-Length: "
             "5\r\n\r\n{{nope",
             front_host,
             front_host,
             bridge::TOKEN_HEADER,
             host_->secret_for_tests()),
         "400 Bad Request",
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawConnection connection(c.front ? host_->front_end_port() : host_->content_port());
        ASSERT_TRUE(connection.send(c.first + second));
        const std::string answer = connection.next_answer();
        EXPECT_THAT(answer, testing::StartsWith(fmt::format("HTTP/1.1 {}\r\n", c.status)));
        if (c.says_close)
        {
            EXPECT_THAT(answer, testing::HasSubstr("Connection: close\r\n"));
        }
        EXPECT_EQ(connection.next_answer(2s), "") << "the connection answered again";
    }
    // A request framed well keeps its connection for the next one.
    RawConnection kept(host_->content_port());
    ASSERT_TRUE(kept.send(
        fmt::format("POST /a HTTP/1.1\r\nHost: {}\r\nContent-Length: 5\r\n\r\nhello", content_host) +
        fmt::format("GET /kept HTTP/1.1\r\nHost: {}\r\n\r\n", content_host)));
    EXPECT_THAT(kept.next_answer(), testing::EndsWith("POST hello"));
    EXPECT_THAT(kept.next_answer(), testing::EndsWith("GET "));
    std::lock_guard lock(mutex_);
    for (const auto& request : requests_)
    {
        EXPECT_NE(request.path, "/second");
        EXPECT_NE(request.path, "/smuggled");
    }
}

TEST(Loopback, a_body_not_read_whole_by_its_deadline_is_cut_and_its_connection_closed)
{
    common::log::ScopedCapture log;
    auto created = loopback::create(
        {.poll_wait = 300ms,
         .threads = 2,
         .body_deadline = 300ms,
         .max_uploads_without_secret = 8,
         .stop_on_signals = false});
    ASSERT_TRUE(created.has_value()) << created.error();
    auto host = std::move(*created);
    std::atomic<int> served{0};
    ASSERT_TRUE(host->start(Handlers{
                                .scheme =
                                    [&](Request, Responder responder) {
                                        ++served;
                                        responder.respond(Response{.status = 200, .headers = {}, .body = "ok"});
                                    },
                                .command = {}})
                    .has_value());
    {
        // Cut by its deadline, the log line says, not by the server's read time-out.
        test_support::TrickleUploads slow(host->content_port(), 1, "/main.php", {}, 50ms);
        EXPECT_TRUE(test_support::wait_for([&] { return slow.answered() == 1; }, 20s));
    }
    EXPECT_EQ(served.load(), 0);
    EXPECT_THAT(
        log.lines(),
        testing::Contains(testing::HasSubstr("loopback: a request's body took longer than 300ms")));

    // A body sent whole is served as before.
    httplib::Client client("127.0.0.1", host->content_port());
    auto answer = client.Post("/main.php", "a=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(served.load(), 1);
}

// Libraries start threads before `main` that keep SIGTERM open; one of them
// taking the signal must end `run` too, not the process.
TEST(Loopback, a_stop_signal_taken_by_a_thread_that_left_it_open_still_ends_run)
{
    auto created = loopback::create({.poll_wait = 300ms, .threads = 2, .stop_on_signals = true});
    ASSERT_TRUE(created.has_value()) << created.error();
    auto host = std::move(*created);
    ASSERT_TRUE(host->start(Handlers{}).has_value());
    std::promise<void> opened;
    std::atomic<bool> done{false};
    std::thread library([&] {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
        opened.set_value();
        while (!done.load())
        {
            std::this_thread::sleep_for(10ms);
        }
    });
    opened.get_future().wait();
    ASSERT_EQ(pthread_kill(library.native_handle(), SIGTERM), 0);
    host->run();
    done.store(true);
    library.join();
}

TEST(Loopback, quit_ends_run_and_destruction_does_not_hang_with_a_poll_waiting)
{
    auto created = loopback::create({.poll_wait = 30s, .threads = 4, .stop_on_signals = false});
    ASSERT_TRUE(created.has_value());
    auto host = std::move(*created);
    ASSERT_TRUE(host->start(Handlers{}).has_value());
    std::thread poller([port = host->front_end_port(), secret = host->secret_for_tests()] {
        httplib::Client client("127.0.0.1", port);
        client.Post(
            "/__bridge/events",
            {{"Origin", "http://127.0.0.1:" + std::to_string(port)}, {std::string(bridge::TOKEN_HEADER), secret}},
            R"({"page":"p","claim":true})",
            "application/json");
    });
    std::thread quitter([&] { host->quit(); });
    host->run();
    quitter.join();
    const auto before = std::chrono::steady_clock::now();
    host.reset();
    poller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
}

// What a connection read ahead of its next request stays at the buffer's
// front, in the buffer it was read into; every byte the answered request
// leaves behind reads zero, so no body (a password) lingers in its room.
TEST(LoopbackServer, an_answered_request_leaves_the_next_ones_bytes_and_zeros_behind_them)
{
    const std::string head = "POST /login HTTP/1.1\r\nContent-Length: 13\r\n\r\npass=secret12";

    struct Case
    {
        const char* what;
        std::string ahead;
        std::size_t consumed;
        std::string kept;
    };

    const std::vector<Case> cases = {
        {"all of it answered", head, head.size(), ""},
        {"the next head read with it", head + "GET /next HTTP/1.1\r\n", head.size(), "GET /next HTTP/1.1\r\n"},
        {"nothing taken", "GET / HTTP/1.1\r\n", 0, "GET / HTTP/1.1\r\n"},
        {"more taken than was read ahead", head, head.size() + 40, ""},
    };
    for (const auto& [what, ahead, consumed, kept] : cases)
    {
        SCOPED_TRACE(what);
        common::secret_wipe::WipedString buffered;
        buffered.reserve(16 * 1024);
        buffered.append(ahead);
        const char* const storage = buffered.data();
        const std::size_t room = buffered.capacity();

        loopback_server::keep_unread(buffered, consumed);

        EXPECT_EQ(std::string_view(buffered.data(), buffered.size()), kept);
        EXPECT_EQ(buffered.data(), storage);
        EXPECT_EQ(buffered.capacity(), room);
        const std::string_view behind(storage + kept.size(), ahead.size() - kept.size());
        EXPECT_EQ(behind.find_first_not_of('\0'), std::string_view::npos) << behind;
    }
}

} // namespace

} // namespace loopback_test
