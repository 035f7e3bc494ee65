/*
 * Drives the HTTP client through real loopback sockets and compares what the caller gets with what
 * the server recorded. Most cases register answers on a test server, build a client with
 * make_client, then call fetch for a whole answer or send to pull the body in pieces; the server's
 * request list then shows what went over the wire. The HttpTransfer cases go one level lower and
 * run single hops on a lane pool through run_hop, to show that a reused handle keeps nothing of
 * the hop before. Servers that write raw bytes, keep connections open or close them at a chosen
 * request stand in where a well-behaved server could not produce the answer. The HttpUrl cases
 * open no socket and hold the URL helpers against curl's own parser. Handlers run on server
 * threads, so flags they poll are atomic and are declared before the server that uses them.
 */
#include "rozuz_ovezoz/http/http.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include "rozuz_ovezoz/http/plain_url.hpp"
#include "rozuz_ovezoz/http/transfer.hpp"
#include "support/full_listener.hpp"
#include "support/kept_connections.hpp"
#include "support/proxy_process.hpp"
#include "support/test_server.hpp"

// Requests and options below name only the fields a case is about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace rozuz_ovezoz::http::http_test
{
namespace
{

using test_support::KeptConnections;
using test_support::loopback_listener;
using test_support::LoopbackConnections;
using test_support::RecordedRequest;
using test_support::Reply;
using test_support::TestServer;

// Remembers what the client handed over, and answers from a fixed text.
class RecordingCookies final : public CookieProvider
{
public:
    // Logs the raw values with the URL they came from, then adds their name=value pairs to one jar
    // text. Attributes, the URL and repeated names play no part in the jar: "a=1; Path=/" followed
    // by "b=2" gives "a=1; b=2", and a second "a=3" would be appended, not put in place of the
    // first.
    void accept_set_cookies(const std::string& url, std::span<const std::string> values) override
    {
        // Both overrides take the lock, so the log and the jar change together. The test reads the
        // log without it, which holds because it does so after fetch has returned.
        std::lock_guard lock(mutex);
        for (const auto& v : values)
        {
            // The value is logged uncut, attributes included, so a test can still see what the
            // client handed over.
            accepted.emplace_back(url, v);
            // "a=1; Path=/" -> "a=1"
            std::string pair = v.substr(0, v.find(';'));
            // The separator goes in before the second and later pairs, so the jar can be sent as a
            // Cookie header just as it stands. A value without a semicolon is taken whole, since
            // find then gives npos.
            jar = jar.empty() ? pair : jar + "; " + pair;
        }
    }

    // Gives the same jar for whatever URL is asked, so a case that relies on cookies being kept
    // apart by host can't use this provider.
    std::optional<std::string> cookie_header_for(const std::string&) override
    {
        std::lock_guard lock(mutex);
        if (jar.empty())
        {
            // No value at all, rather than an empty one, is the answer while nothing has been set;
            // the first hop of the redirect case is then expected to carry no cookie.
            return std::nullopt;
        }
        return jar;
    }

    // Guards the two members below it.
    std::mutex mutex;
    // Pairs of URL and raw Set-Cookie value, in the order the client delivered them.
    std::vector<std::pair<std::string, std::string>> accepted;
    std::string jar;
};

// A build error becomes a test failure carrying the client's own error text, and the caller gets a
// null pointer. Options are taken by value and moved on, so a case can write them inline.
std::shared_ptr<Client> make_client(ClientOptions options = {})
{
    auto client = Client::build(std::move(options));
    EXPECT_TRUE(client.has_value()) << (client ? "" : client.error());
    return client ? *client : nullptr;
}

// Packs the text in one deflate call. That works because the output buffer is sized for the worst
// case up front, so Z_FINISH can complete without being called again for more room.
std::string gzip(const std::string& text)
{
    z_stream zs{};
    // Window bits of 15 give the largest window, and adding 16 makes zlib write a gzip header and
    // trailer in place of its own format, which is what Content-Encoding: gzip names.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // compressBound reckons with zlib's 6 bytes of wrapping, while a plain gzip wrapper takes 18,
    // 12 more; the extra 32 bytes cover that difference.
    std::string out(compressBound(static_cast<uLong>(text.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    // Cuts the buffer from the worst-case size to the bytes really written. Without it the body
    // would end in zero bytes that are no part of the gzip stream.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Status 201 is used so that the reason has to follow from the status and can't be a fixed "OK".
// The header is stored as "X-Thing" and asked for as "x-thing", so the lookup has to ignore case.
TEST(HttpClient, returns_status_headers_body_and_final_url_of_a_plain_get)
{
    TestServer server;
    server.on("GET", "/page", Reply{.status = 201, .headers = {{"X-Thing", "yes"}}, .body = "hello"});
    auto client = make_client({.user_agent = "Agent/1"});
    auto response = client->fetch({.url = server.base_url() + "/page?q=1"});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->head.status, 201);
    EXPECT_EQ(response->head.reason, "Created");
    EXPECT_EQ(response->head.header("x-thing"), "yes");
    // With no redirect the final URL is the requested one, query included.
    EXPECT_EQ(response->head.final_url, server.base_url() + "/page?q=1");
    EXPECT_EQ(response->body, "hello");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("user-agent"), "Agent/1");
    EXPECT_EQ(requests[0].target, "/page?q=1");
    EXPECT_FALSE(requests[0].headers.contains("expect"));
}

// The agent in ClientOptions is a default: it goes out when the request has no User-Agent of its
// own, and gives way when it has one.
TEST(HttpClient, a_request_user_agent_wins_over_the_clients)
{
    TestServer server;
    server.on("GET", "/", Reply{.body = "x"});
    auto client = make_client({.user_agent = "Agent/1"});
    auto response = client->fetch({.url = server.base_url() + "/", .headers = {{"User-Agent", "Mine/2"}}});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(server.requests().at(0).header("user-agent"), "Mine/2");
}

// The handler puts the received body into its answer, so the check on the response already proves
// that the bytes arrived; the recorded request then proves the header did.
TEST(HttpClient, posts_a_body_with_its_headers)
{
    TestServer server;
    server.on("POST", "/form", [](const RecordedRequest& r) { return Reply{.body = "got " + r.body}; });
    auto client = make_client();
    auto response = client->fetch(
        {.method = "POST",
         .url = server.base_url() + "/form",
         .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
         .body = "a=1&b=2"});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->body, "got a=1&b=2");
    EXPECT_EQ(server.requests().at(0).header("content-type"), "application/x-www-form-urlencoded");
}

// The kind of error shows when the check runs. This same address gives a Connect error for a
// well-formed request, so InvalidRequest means the header was turned down before a connection was
// tried.
TEST(HttpClient, refuses_header_values_that_would_split_the_request)
{
    auto client = make_client();
    // The first value would end its line and start a header X-B of its own. The next name holds a
    // line feed, the third is empty, and the fourth, written out as "X:A: 1", would be read as a
    // header X with the value "A: 1".
    for (auto [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"X-A", "1\r\nX-B: 2"},
             {"X-A\n", "1"},
             {"", "1"},
             {"X:A", "1"}})
    {
        auto response = client->fetch({.url = "http://127.0.0.1:1/", .headers = {{name, value}}});
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, ErrorKind::InvalidRequest);
    }
}

// The chain runs from /r0 to /r6. Starting at /r1 takes the redirects of r1, r2, r3, r4 and r5,
// which is five, and reaches the end; starting at /r0 adds one more and passes the limit.
TEST(HttpClient, redirects_follow_up_to_five_and_the_sixth_fails)
{
    TestServer server;
    // Registers /r0 to /r5, where /r5 points on to /r6, the one page that answers without a
    // redirect.
    for (int i = 0; i < 6; ++i)
    {
        server.on(
            "GET",
            "/r" + std::to_string(i),
            Reply{.status = 302, .headers = {{"Location", "/r" + std::to_string(i + 1)}}, .body = "moved"});
    }
    server.on("GET", "/r6", Reply{.body = "end"});
    auto client = make_client();

    auto five = client->fetch({.url = server.base_url() + "/r1"});
    ASSERT_TRUE(five) << five.error().text;
    EXPECT_EQ(five->body, "end");
    EXPECT_EQ(five->head.redirects, 5u);
    EXPECT_EQ(five->head.final_url, server.base_url() + "/r6");

    auto six = client->fetch({.url = server.base_url() + "/r0"});
    ASSERT_FALSE(six);
    // Past the limit the caller gets an error, not the last 302 as an answer.
    EXPECT_EQ(six.error().kind, ErrorKind::TooManyRedirects);
    EXPECT_TRUE(describe_http_error(six.error()).starts_with("too many redirects: "))
        << describe_http_error(six.error());
}

// Order matters inside the client: the cookies of the 302 have to reach the provider before the
// header for /home is asked for. Were the two the other way round, the second request would go
// without sid.
TEST(HttpClient, a_cookie_set_by_a_redirect_is_sent_on_the_next_hop)
{
    TestServer server;
    server.on(
        "GET",
        "/login",
        Reply{.status = 302, .headers = {{"Location", "/home"}, {"Set-Cookie", "sid=abc; Path=/"}}});
    server.on("GET", "/home", Reply{.body = "home"});
    auto cookies = std::make_shared<RecordingCookies>();
    auto client = make_client({.cookies = cookies});
    auto response = client->fetch({.url = server.base_url() + "/login"});
    ASSERT_TRUE(response) << response.error().text;
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("cookie"), "");
    EXPECT_EQ(requests[1].header("cookie"), "sid=abc");
    ASSERT_EQ(cookies->accepted.size(), 1u);
    // The provider is told the URL of the hop that set the cookie, not the page the redirects
    // ended on.
    EXPECT_EQ(cookies->accepted[0].first, server.base_url() + "/login");
}

// There is nowhere to go on to, so the 302 comes back as a success with its status and body, and
// the caller has to judge the status for itself.
TEST(HttpClient, a_redirect_without_location_is_the_final_answer)
{
    TestServer server;
    server.on("GET", "/", Reply{.status = 302, .body = "stay"});
    auto response = make_client()->fetch({.url = server.base_url() + "/"});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->head.status, 302);
    EXPECT_EQ(response->body, "stay");
}

// A redirect status and what the request after it must look like when the first one was a POST
// with a body.
struct MethodCase
{
    int status;
    std::string expected_method;
    std::string expected_body;
};

// Statuses 301, 302 and 303 turn the POST into a GET and drop its body, while 307 and 308 repeat
// method and body unchanged.
TEST(HttpClient, redirect_status_decides_method_and_body_of_the_next_hop)
{
    for (const auto& c : std::vector<MethodCase>{
             {301, "GET", ""},
             {302, "GET", ""},
             {303, "GET", ""},
             {307, "POST", "x=1"},
             {308, "POST", "x=1"}})
    {
        TestServer server;
        server.on("POST", "/a", Reply{.status = c.status, .headers = {{"Location", "/b"}}});
        // The target takes both methods, so a wrong choice still gets an answer and shows up in
        // the recorded method rather than as an unrelated failure.
        server.on("GET", "/b", Reply{.body = "b"});
        server.on("POST", "/b", Reply{.body = "b"});
        auto response = make_client()->fetch(
            {.method = "POST",
             .url = server.base_url() + "/a",
             .headers = {{"Content-Type", "text/plain"}},
             .body = "x=1"});
        ASSERT_TRUE(response) << response.error().text;
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u) << c.status;
        EXPECT_EQ(requests[1].method, c.expected_method) << c.status;
        EXPECT_EQ(requests[1].body, c.expected_body) << c.status;
    }
}

// The two servers share a host but not a port, and that makes them different origins. A 307 asks
// for the body to be repeated, so the client stops there and hands back the 307 itself as a
// successful answer.
TEST(HttpClient, a_body_is_never_resent_to_another_origin)
{
    TestServer other;
    other.on("POST", "/b", Reply{.body = "other"});
    TestServer server;
    server.on("POST", "/a", Reply{.status = 307, .headers = {{"Location", other.base_url() + "/b"}}});
    auto response = make_client()->fetch({.method = "POST", .url = server.base_url() + "/a", .body = "secret=1"});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->head.status, 307);
    EXPECT_TRUE(other.requests().empty());
}

// The path is /a, /a2 on the same server, then /b and /c on the other. The headers survive the
// first step, are dropped where the origin changes, and X-Keep goes along to the end.
TEST(HttpClient, caller_cookie_referer_and_proxy_authorization_stay_with_their_origin)
{
    TestServer other;
    other.on("GET", "/b", Reply{.status = 302, .headers = {{"Location", "/c"}}});
    other.on("GET", "/c", Reply{.body = "c"});
    TestServer server;
    server.on("GET", "/a", Reply{.status = 302, .headers = {{"Location", "/a2"}}});
    server.on("GET", "/a2", Reply{.status = 302, .headers = {{"Location", other.base_url() + "/b"}}});
    auto response = make_client()->fetch(
        {.url = server.base_url() + "/a",
         .headers =
             {{"Cookie", "k=v"}, {"Referer", "http://r/"}, {"Proxy-Authorization", "Basic x"}, {"X-Keep", "1"}}});
    ASSERT_TRUE(response) << response.error().text;
    auto same = server.requests();
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[1].header("cookie"), "k=v");
    EXPECT_EQ(same[1].header("referer"), "http://r/");
    auto moved = other.requests();
    // Two requests there matter: the second shows that the dropped headers don't come back once
    // the chain goes on within the new origin.
    ASSERT_EQ(moved.size(), 2u);
    for (const auto& r : moved)
    {
        EXPECT_FALSE(r.headers.contains("cookie"));
        EXPECT_FALSE(r.headers.contains("referer"));
        EXPECT_FALSE(r.headers.contains("proxy-authorization"));
        EXPECT_EQ(r.header("x-keep"), "1");
    }
}

// Without an Accept-Encoding from the caller the client asks for gzip and unpacks the answer
// itself. With one, even if it also says gzip, the caller has taken over decoding and gets the
// packed bytes with their headers untouched.
TEST(HttpClient, gzip_is_asked_for_and_decoded_unless_the_caller_chose_an_encoding)
{
    TestServer server;
    const std::string packed = gzip("unpacked text");
    server.on("GET", "/z", Reply{.headers = {{"Content-Encoding", "gzip"}}, .body = packed});
    auto client = make_client();

    auto decoded = client->fetch({.url = server.base_url() + "/z"});
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(decoded->body, "unpacked text");
    // Both headers describe the packed bytes. Left in place next to the unpacked text they would
    // name an encoding and a length that no longer fit the body.
    EXPECT_FALSE(decoded->head.header("Content-Encoding"));
    EXPECT_FALSE(decoded->head.header("Content-Length"));
    EXPECT_NE(server.requests().at(0).header("accept-encoding").find("gzip"), std::string::npos);

    auto raw = client->fetch({.url = server.base_url() + "/z", .headers = {{"Accept-Encoding", "gzip"}}});
    ASSERT_TRUE(raw) << raw.error().text;
    EXPECT_EQ(raw->body, packed);
    EXPECT_EQ(raw->head.header("Content-Encoding"), "gzip");
}

// The head of this answer is fine and the fault shows up while the body is unpacked. As fetch
// reads the whole body, it reports that as its own error and gives no partial text.
TEST(HttpClient, a_body_that_fails_to_decode_is_a_malformed_body)
{
    TestServer server;
    server.on("GET", "/z", Reply{.headers = {{"Content-Encoding", "gzip"}}, .body = "not gzip at all"});
    auto response = make_client()->fetch({.url = server.base_url() + "/z"});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, ErrorKind::MalformedBody);
    EXPECT_TRUE(describe_http_error(response.error()).starts_with("malformed body: "));
}

// The first error comes from a real refused connection and the others are built by hand, so the
// wording is checked without having to provoke them. A cancelled request shares the "transfer
// failed" prefix, so code that must tell it apart has to look at the kind.
TEST(HttpClient, errors_are_worded_by_kind)
{
    auto refused = make_client()->fetch({.url = "http://127.0.0.1:1/"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::Connect);
    EXPECT_TRUE(describe_http_error(refused.error()).starts_with("connect failed: ")) << refused.error().text;

    EXPECT_EQ(describe_http_error({.kind = ErrorKind::Timeout, .text = "t"}), "timed out: t");
    EXPECT_EQ(describe_http_error({.kind = ErrorKind::Transfer, .text = "x"}), "transfer failed: x");
    EXPECT_EQ(describe_http_error({.kind = ErrorKind::Cancelled, .text = "c"}), "transfer failed: c");
}

// Two limits lead to the same kind of error: the client's limit on time without any bytes, and the
// request's limit on the whole exchange.
TEST(HttpClient, a_silent_server_trips_the_idle_read_limit_and_the_request_limit)
{
    // Before the server: its handler may still be polling it while the
    // server stops.
    std::atomic<bool> release{false};
    TestServer server;
    server.on("GET", "/slow", [&](const RecordedRequest&) {
        // Holds the answer back until the test releases it. The five seconds are a fallback that
        // lets the handler end if an assertion leaves the test early.
        test_support::wait_for([&] { return release.load(); }, std::chrono::seconds(5));
        return Reply{.body = "late"};
    });
    auto idle = make_client({.read_timeout = std::chrono::milliseconds(300)});
    auto a = idle->fetch({.url = server.base_url() + "/slow"});
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().kind, ErrorKind::Timeout);

    auto whole = make_client({.total_timeout = std::chrono::seconds(30)});
    // The request's 300 ms has to win over the client's 30 s. If it didn't, the handler would give
    // up waiting after 5 s, the answer "late" would arrive within 30 s, and the fetch would
    // succeed.
    auto b = whole->fetch({.url = server.base_url() + "/slow", .timeout = std::chrono::milliseconds(300)});
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().kind, ErrorKind::Timeout);
    EXPECT_TRUE(describe_http_error(b.error()).starts_with("timed out: "));
    // Lets the waiting handlers finish at once, so stopping the server doesn't have to sit out
    // their five seconds.
    release = true;
}

// Both halves end in the same Timeout kind. What tells them apart is request_sent, which is what a
// caller needs to know before it repeats something that must not happen twice.
TEST(HttpClient, a_connect_time_out_is_a_request_that_never_left)
{
    test_support::FullListener full;
    // The same client serves both halves. Its connect limit doesn't cut the second one short,
    // because that connection is made quickly and the request's own limit is what runs out.
    auto client = make_client({.connect_timeout = std::chrono::milliseconds(300)});
    auto timed_out = client->fetch({.url = full.base_url() + "/"});
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind, ErrorKind::Timeout) << timed_out.error().text;
    EXPECT_FALSE(timed_out.error().request_sent);

    // A server that took the request and went silent did get it.
    // Before the server: its handler may still be polling it while the
    // server stops.
    std::atomic<bool> release{false};
    TestServer server;
    server.on("GET", "/slow", [&](const RecordedRequest&) {
        test_support::wait_for([&] { return release.load(); }, std::chrono::seconds(5));
        return Reply{.body = "late"};
    });
    auto answered_late = client->fetch({.url = server.base_url() + "/slow", .timeout = std::chrono::milliseconds(300)});
    ASSERT_FALSE(answered_late);
    EXPECT_EQ(answered_late.error().kind, ErrorKind::Timeout);
    EXPECT_TRUE(answered_late.error().request_sent);
    release = true;
}

// Whether a failed request left is told by where it failed, not by the kind
// of failure: a fresh connection closed under the request failed as a
// connect error, yet the server had the request.
TEST(HttpClient, a_failed_request_left_only_if_the_transfer_had_begun)
{
    // Fails for whatever name it is asked, so the case that uses it gets no address to connect to
    // and doesn't depend on the DNS of the machine.
    class Failing final : public Resolver
    {
    public:
        std::expected<std::vector<std::string>, std::string> resolve(const std::string&) override
        {
            return std::unexpected(std::string("no such name"));
        }
    };

    test_support::KeptConnections closing;
    // The first request is read and its connection then closed without an answer, so the server
    // has the request although the client got nothing back.
    closing.close_at(0, test_support::KeptConnections::Close::Unanswered);
    // The game took the first hop; the hop its answer sends on to is refused.
    TestServer acting;
    // The POST is accepted here and its 302 leads to a port that refuses. The failing hop itself
    // sent nothing, yet the request as a whole has already had its effect.
    acting.on("POST", "/act", Reply{.status = 302, .headers = {{"Location", "http://127.0.0.1:1/after"}}});

    struct Case
    {
        const char* name;
        std::string url;
        std::shared_ptr<Resolver> resolver;
        // The expected value of request_sent on the error.
        bool sent;
        // Stands last with a default, so the rows that are plain GETs can leave it out.
        std::string method = "GET";
    };

    const std::vector<Case> cases = {
        {"a refused connect", "http://127.0.0.1:1/", nullptr, false},
        {"a name that does not resolve", "http://game.test/", std::make_shared<Failing>(), false},
        {"a fresh connection closed unanswered", closing.url("/act"), nullptr, true},
        {"a refused connect after a redirect", acting.base_url() + "/act", nullptr, true, "POST"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto failed =
            make_client({.resolver = c.resolver})->fetch({.method = c.method, .url = c.url, .at_most_once = true});
        ASSERT_FALSE(failed);
        // The kind is Connect in all four rows, the two that reached a server included. A decision
        // to send again that went by the kind alone would repeat those two.
        EXPECT_EQ(failed.error().kind, ErrorKind::Connect) << failed.error().text;
        EXPECT_EQ(failed.error().request_sent, c.sent) << failed.error().text;
    }
}

// The fetch blocks this thread, so the stop has to come from another one. It waits until the
// server has recorded the request, which makes sure the stop meets a request already waiting for
// its answer and not one still to be sent.
TEST(HttpClient, a_stop_token_cancels_a_waiting_request)
{
    // Before the server: its handler may still be polling it while the
    // server stops.
    std::atomic<bool> release{false};
    TestServer server;
    server.on("GET", "/slow", [&](const RecordedRequest&) {
        test_support::wait_for([&] { return release.load(); }, std::chrono::seconds(5));
        return Reply{.body = "late"};
    });
    auto client = make_client();
    std::stop_source stop;
    std::thread canceller([&] {
        test_support::wait_for([&] { return !server.requests().empty(); });
        stop.request_stop();
    });
    auto response = client->fetch({.url = server.base_url() + "/slow", .stop = stop.get_token()});
    // The join and the release come before the assertions on purpose: a failing ASSERT returns at
    // once, and destroying a thread that is still joinable would end the whole test program.
    canceller.join();
    release = true;
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, ErrorKind::Cancelled);
}

// Uses send, which returns once the head is in and leaves the body to be pulled. The test first
// reads nothing for 200 ms, so more data arrives than was asked for, and then checks that pausing
// and resuming lost no bytes.
TEST(HttpClient, a_large_body_streams_in_chunks_and_survives_a_slow_reader)
{
    TestServer server;
    std::string big(5 * 1024 * 1024, 'x');
    // Marks the start of each 4096-byte block with a letter that moves on from block to block, a
    // to z and round again. A block that is lost, doubled or out of place then changes the text,
    // which 5 MiB of plain x would hide.
    for (std::size_t i = 0; i < big.size(); i += 4096)
    {
        big[i] = static_cast<char>('a' + (i / 4096) % 26);
    }
    server.on("GET", "/big", Reply{.body = big});
    auto client = make_client();
    auto response = client->send({.url = server.base_url() + "/big"});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->status(), 200);
    // Let the reactor fill the queue until it pauses the transfer.
    test_support::wait_for([] { return false; }, std::chrono::milliseconds(200));
    std::string got;
    std::size_t chunks = 0;
    for (;;)
    {
        // The result has three outcomes: an error, a piece of the body, or a success without a
        // piece, which is the end. The end has to be tested before the piece is used.
        auto chunk = response->next_chunk();
        ASSERT_TRUE(chunk) << chunk.error().text;
        if (!*chunk)
        {
            break;
        }
        got += **chunk;
        ++chunks;
    }
    // More than one piece shows that the body was streamed and not gathered whole first.
    EXPECT_GT(chunks, 1u);
    EXPECT_EQ(got.size(), big.size());
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print two strings of 5 MiB.
    EXPECT_TRUE(got == big);
}

// The limit is inclusive. For the body of 307200 bytes, limits of 307200 and 307201 let it
// through, while 307199 refuses it.
TEST(HttpClient, a_limited_read_refuses_a_body_one_byte_past_its_limit)
{
    TestServer server;
    const std::string body(300 * 1024, 'b');
    server.on("GET", "/body", Reply{.body = body});
    server.on("GET", "/small", Reply{.body = "ok"});
    auto client = make_client();

    struct Case
    {
        std::size_t limit;
        bool fits;
    };

    for (const Case& c : {Case{body.size(), true}, Case{body.size() + 1, true}, Case{body.size() - 1, false}})
    {
        SCOPED_TRACE(c.limit);
        auto response = client->send({.url = server.base_url() + "/body"});
        ASSERT_TRUE(response) << response.error().text;
        auto read = response->read_body_limited(c.limit);
        if (c.fits)
        {
            ASSERT_TRUE(read) << read.error().text;
            EXPECT_EQ(read->size(), body.size());
            continue;
        }
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, ErrorKind::TooLarge);
        EXPECT_EQ(
            describe_http_error(read.error()),
            fmt::format("body too large: over the limit of {} bytes", c.limit));
        // After the refusal the response gives an error for the next piece. It doesn't report a
        // normal end, which a caller could take for a complete body.
        EXPECT_FALSE(response->next_chunk());
    }
    // The client that refused a body halfway still serves a new request.
    auto next = client->fetch({.url = server.base_url() + "/small"});
    ASSERT_TRUE(next) << next.error().text;
    EXPECT_EQ(next->body, "ok");
}

// The 3 MiB answer goes out of scope with its body unread. The transfer behind it has to be given
// up at that point, and the next request on the same client must not see what was left over.
TEST(HttpClient, dropping_a_response_early_leaves_the_client_usable)
{
    TestServer server;
    server.on("GET", "/big", Reply{.body = std::string(3 * 1024 * 1024, 'y')});
    server.on("GET", "/small", Reply{.body = "ok"});
    auto client = make_client();
    {
        auto response = client->send({.url = server.base_url() + "/big"});
        ASSERT_TRUE(response) << response.error().text;
    }
    auto next = client->fetch({.url = server.base_url() + "/small"});
    ASSERT_TRUE(next) << next.error().text;
    EXPECT_EQ(next->body, "ok");
}

// Whether a body has been read to its end belongs to the response and has to move together with
// its transfer. The two directions are tested apart because each goes wrong differently: a stale
// "read" mark would hide the new body, and a stale "unread" one would read on from a transfer that
// is finished.
TEST(HttpClient, a_response_moved_over_another_carries_its_own_state_of_being_read)
{
    TestServer server;
    server.on("GET", "/one", Reply{.body = "first"});
    server.on("GET", "/two", Reply{.body = "second"});
    auto client = make_client();
    auto first = client->send({.url = server.base_url() + "/one"});
    ASSERT_TRUE(first) << first.error().text;
    ASSERT_EQ(first->read_body().value_or("?"), "first");
    // A read response, given an unread one, reads the new body.
    auto second = client->send({.url = server.base_url() + "/two"});
    ASSERT_TRUE(second) << second.error().text;
    *first = std::move(*second);
    EXPECT_EQ(first->read_body().value_or("?"), "second");
    // An unread response, given a read one, is at its end, not cancelled.
    auto third = client->send({.url = server.base_url() + "/one"});
    ASSERT_TRUE(third) << third.error().text;
    *third = std::move(*first);
    // The end of an already read body is a success with empty text, not an error.
    const auto rest = third->read_body();
    ASSERT_TRUE(rest) << rest.error().text;
    EXPECT_EQ(*rest, "");
}

// The first request sets as much as it can: method, body, cookie, login, agent, encoding and a
// header of its own. The second sets nothing, so whatever of the first appears in it was left
// behind on the handle.
TEST(HttpClient, a_reused_handle_sends_nothing_of_the_request_before_it)
{
    TestServer server;
    server.on("PUT", "/first", Reply{.body = "one"});
    server.on("GET", "/second", Reply{.body = "two"});
    auto client = make_client({.user_agent = "Client/1"});
    auto first = client->fetch(
        {.method = "PUT",
         .url = server.base_url() + "/first",
         .headers =
             {{"X-Only-First", "1"},
              {"Cookie", "first=1"},
              {"Authorization", "Basic Zmlyc3Q6c2VjcmV0"},
              {"User-Agent", "First/1"},
              {"Accept-Encoding", "identity"},
              {"Content-Type", "text/plain"}},
         .body = "first body"});
    ASSERT_TRUE(first) << first.error().text;
    auto second = client->fetch({.url = server.base_url() + "/second"});
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_EQ(second->body, "two");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const RecordedRequest& a = requests[0];
    const RecordedRequest& b = requests[1];
    // Checks that the first request really carried its header and body. Without that, their
    // absence from the second would prove nothing.
    ASSERT_EQ(a.header("x-only-first"), "1");
    ASSERT_EQ(a.body, "first body");
    // One connection, so one handle served both.
    EXPECT_EQ(b.header("remote_port"), a.header("remote_port"));
    EXPECT_EQ(b.method, "GET");
    EXPECT_EQ(b.body, "");
    // content-length is in the list because a length left from the PUT would make the server wait
    // for a body that the GET doesn't send.
    for (const char* name : {"x-only-first", "cookie", "authorization", "content-type", "content-length"})
    {
        EXPECT_FALSE(b.headers.contains(name)) << name << ": " << b.header(name);
    }
    // Agent and encoding aren't just absent: they fall back to the client's own, "Client/1" and
    // gzip, in place of the "First/1" and identity of the request before.
    EXPECT_EQ(b.header("user-agent"), "Client/1");
    EXPECT_EQ(b.header("accept-encoding"), "gzip");
}

// What a first hop on a lane sets; the second hop is a plain GET.
struct FirstHop
{
    const char* name;
    std::string method = "GET";
    std::optional<std::string> body;
    // Lines in curl's own notation: "Name: value" sends a header, "Referer;" sends one with an
    // empty value, and "Expect:" with nothing after the colon keeps curl from sending that header.
    std::vector<std::string> header_lines;
    std::optional<std::string> user_agent;
    bool decode_gzip = true;
    std::optional<std::chrono::milliseconds> timeout;
    bool through_proxy = false;
    // When this is empty the proxy gets no login, and the test then passes no password either.
    std::string proxy_user;
};

// One hop on the pool, its body read whole.
std::expected<std::string, Error> run_hop(
    const std::shared_ptr<transfer::LanePool>& pool,
    const transfer::HopSpec& spec)
{
    // The steps have to run in this order: start the transfer, wait for the head, then read the
    // body. The error of whichever step fails is passed on as it is, so a body that breaks off
    // counts as a failed hop and not as a shorter text.
    auto transfer = transfer::Transfer::begin(pool, spec);
    if (!transfer)
    {
        return std::unexpected(transfer.error());
    }
    auto head = (*transfer)->wait_head();
    if (!head)
    {
        return std::unexpected(head.error());
    }
    std::string body;
    if (auto read = (*transfer)->read_rest(body, std::numeric_limits<std::size_t>::max(), 0); !read)
    {
        return std::unexpected(read.error());
    }
    return body;
}

// Each row gets a server and a pool of its own, so the first hop is the only history its lane has
// when the plain GET follows.
TEST(HttpTransfer, a_plain_get_after_any_hop_on_the_same_lane_carries_nothing_of_it)
{
    // The rows vary one setting or a few that belong together, so that a failure, named by
    // SCOPED_TRACE, points to the option that stayed on the handle.
    const std::vector<FirstHop> cases = {
        {.name = "a plain get"},
        {.name = "headers of its own",
         .header_lines = {"X-Only-First: 1", "Cookie: first=1", "Authorization: Basic Zmlyc3Q6c2VjcmV0", "Referer;"}},
        {.name = "a user agent", .user_agent = "First/1"},
        {.name = "an encoding of its own", .header_lines = {"Accept-Encoding: identity"}, .decode_gzip = false},
        {.name = "a posted body",
         .method = "POST",
         .body = "first body",
         .header_lines = {"Content-Type: text/plain", "Expect:"}},
        {.name = "a put body", .method = "PUT", .body = "first body"},
        {.name = "a head request", .method = "HEAD"},
        {.name = "a delete", .method = "DELETE"},
        {.name = "a whole-request limit", .timeout = std::chrono::milliseconds(150)},
        {.name = "a proxy", .through_proxy = true},
        {.name = "a proxy login", .through_proxy = true, .proxy_user = "first-user"},
    };
    for (const auto& first : cases)
    {
        SCOPED_TRACE(first.name);
        TestServer server;
        // The second answer comes later than the first hop's limit allowed.
        const auto delay = first.timeout ? *first.timeout * 3 : std::chrono::milliseconds(0);
        // Answers whatever is requested. With the first hop's limit of 150 ms the delay comes to
        // 450 ms, so a limit still set on the handle would cut off the second hop; in the other
        // rows the delay is zero.
        server.otherwise([delay](const RecordedRequest& r) {
            if (r.path == "/second")
            {
                std::this_thread::sleep_for(delay);
                return Reply{.body = "two"};
            }
            return Reply{.body = "one"};
        });
        auto pool = transfer::LanePool::create();
        ASSERT_TRUE(pool) << pool.error();
        // The test server serves a proxied request too.
        const ProxyOptions proxy{
            .kind = ProxyKind::Http,
            .url = server.base_url(),
            .username = first.proxy_user,
            .password = first.proxy_user.empty()
                            ? nullptr
                            : std::make_shared<const common::guarded_text::GuardedText>("first-secret")};

        transfer::HopSpec one;
        one.url = server.base_url() + "/first";
        one.method = first.method;
        one.body = first.body;
        one.header_lines = first.header_lines;
        one.user_agent = first.user_agent;
        one.decode_gzip = first.decode_gzip;
        one.timeout = first.timeout;
        // The spec holds a pointer, not a copy. The proxy options are declared in this round of
        // the loop and live past both hops.
        one.proxy = first.through_proxy ? &proxy : nullptr;
        const auto first_body = run_hop(*pool, one);
        ASSERT_TRUE(first_body) << first_body.error().text;
        // A HEAD answer has no body, so an empty text is the right result there and not a sign of
        // failure.
        EXPECT_EQ(*first_body, first.method == "HEAD" ? "" : "one");

        // Apart from its URL this spec stays at its defaults, so it states nothing that would
        // cover up a leftover of the first hop.
        transfer::HopSpec two;
        two.url = server.base_url() + "/second";
        const auto second_body = run_hop(*pool, two);
        ASSERT_TRUE(second_body) << second_body.error().text;
        EXPECT_EQ(*second_body, "two");

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        const RecordedRequest& a = requests[0];
        const RecordedRequest& b = requests[1];
        EXPECT_EQ(a.method, first.method);
        EXPECT_EQ(a.body, first.body.value_or(""));
        // Only the end is compared, because a request through an HTTP proxy names the full URL in
        // its request line while a direct one names just the path.
        EXPECT_TRUE(a.target.ends_with("/first")) << a.target;
        EXPECT_EQ(a.headers.contains("proxy-authorization"), !first.proxy_user.empty());
        EXPECT_EQ(b.method, "GET");
        // The bare path also shows that the second hop went direct: through the proxy of the first
        // one, the target would have been a full URL.
        EXPECT_EQ(b.target, "/second");
        EXPECT_EQ(b.body, "");
        // user-agent is in this list as well. A hop spec without an agent sends none, unlike a
        // client built with one.
        for (const char* name :
             {"x-only-first",
              "cookie",
              "authorization",
              "referer",
              "user-agent",
              "content-type",
              "content-length",
              "expect",
              "proxy-authorization",
              "proxy-connection"})
        {
            EXPECT_FALSE(b.headers.contains(name)) << name << ": " << b.header(name);
        }
        EXPECT_EQ(b.headers.count("accept-encoding"), 1u);
        EXPECT_EQ(b.header("accept-encoding"), "gzip");
    }
}

// A plain GET that follows another on a carried lane drops what the first
// set and it does not: its own header list, agent, encoding and limit.
TEST(HttpTransfer, a_plain_get_after_another_sets_only_its_own_options)
{
    TestServer server;
    // The 400 ms on /slow are longer than the 100 ms limit of the hop before it, so that limit
    // would end this hop if it were still in force.
    server.otherwise([](const RecordedRequest& r) {
        if (r.path == "/slow")
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        return Reply{.body = "answer to " + r.path};
    });
    auto pool = transfer::LanePool::create();
    ASSERT_TRUE(pool) << pool.error();

    // The settings that can differ from one plain GET to the next; a member left out of a row
    // means the hop doesn't set it.
    struct Hop
    {
        const char* path;
        std::vector<std::string> header_lines;
        std::optional<std::string> user_agent;
        bool decode_gzip = true;
        std::optional<std::chrono::milliseconds> timeout;
    };

    // The order carries the test. /slow must lose the header, agent and limit of /a, the first /d
    // must get gzip back after identity while its agent stays the same, and the last hop must drop
    // that agent too.
    const std::vector<Hop> hops = {
        {.path = "/a", .header_lines = {"X-A: 1"}, .user_agent = "A/1", .timeout = std::chrono::milliseconds(100)},
        {.path = "/slow", .header_lines = {"X-B: 2"}},
        {.path = "/c", .header_lines = {"Accept-Encoding: identity"}, .user_agent = "C/1", .decode_gzip = false},
        {.path = "/d", .user_agent = "C/1"},
        {.path = "/d"},
    };
    for (const auto& hop : hops)
    {
        SCOPED_TRACE(hop.path);
        transfer::HopSpec spec;
        spec.url = server.base_url() + hop.path;
        spec.header_lines = hop.header_lines;
        spec.user_agent = hop.user_agent;
        spec.decode_gzip = hop.decode_gzip;
        spec.timeout = hop.timeout;
        const auto body = run_hop(*pool, spec);
        ASSERT_TRUE(body) << body.error().text;
        EXPECT_EQ(*body, std::string("answer to ") + hop.path);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), hops.size());
    // Reduces a request to the headers in question as "name=value" and leaves out the likes of
    // host. The expected lists are written in the order of the names, which is the order the
    // recorded headers are walked in.
    const auto header_names = [](const RecordedRequest& r) {
        std::vector<std::string> names;
        for (const auto& [name, value] : r.headers)
        {
            if (name.starts_with("x-") || name == "user-agent" || name == "accept-encoding")
            {
                names.push_back(name + "=" + value);
            }
        }
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(header_names(requests[0]), (Names{"accept-encoding=gzip", "user-agent=A/1", "x-a=1"}));
    EXPECT_EQ(header_names(requests[1]), (Names{"accept-encoding=gzip", "x-b=2"}));
    EXPECT_EQ(header_names(requests[2]), (Names{"accept-encoding=identity", "user-agent=C/1"}));
    EXPECT_EQ(header_names(requests[3]), (Names{"accept-encoding=gzip", "user-agent=C/1"}));
    EXPECT_EQ(header_names(requests[4]), (Names{"accept-encoding=gzip"}));
    // One lane and its connection served every hop.
    for (const auto& r : requests)
    {
        EXPECT_EQ(r.header("remote_port"), requests[0].header("remote_port"));
    }
}

// A listening socket on 127.0.0.1 at a port of the system's choice.
// A loopback server that sends its answers as written, one a connection in
// order, each after the request's head, and then closes the connection.
class RawAnswers
{
public:
    // The listener is open and its port known before the thread starts, so url can be used as soon
    // as the object exists, and serve finds its members filled in.
    explicit RawAnswers(std::vector<std::string> answers)
        : answers_(std::move(answers))
    {
        listener_ = loopback_listener(port_);
        thread_ = std::thread([this] { serve(); });
    }

    // Shutting the listener down wakes a thread that is still blocked in accept, which happens
    // when a test took fewer answers than it listed. The descriptor is closed after the join, so
    // its number can't pass to another socket while the thread still uses it.
    ~RawAnswers()
    {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    // The thread holds a pointer to this object, so a copy would leave it with the wrong one.
    RawAnswers(const RawAnswers&) = delete;
    RawAnswers& operator=(const RawAnswers&) = delete;

    [[nodiscard]] std::string url(std::string_view path) const
    {
        return fmt::format("http://127.0.0.1:{}{}", port_, path);
    }

private:
    // Runs on the thread. One answer is used up by one connection, so a test has to list as many
    // answers as the connections it causes; after the last one the loop ends and later connections
    // get no reply. Sending with MSG_NOSIGNAL turns a client that has hung up into an ignored
    // error instead of a SIGPIPE.
    void serve() const
    {
        for (const auto& answer : answers_)
        {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
            {
                // The way out when the destructor has shut down the listener.
                return;
            }
            std::string head;
            char buffer[4096];
            // The head may come in several reads, so they are gathered until the blank line is
            // found. If the client closes first the loop stops, and the answer is sent all the
            // same.
            while (head.find("\r\n\r\n") == std::string::npos)
            {
                const auto got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                {
                    break;
                }
                head.append(buffer, static_cast<std::size_t>(got));
            }
            (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    std::vector<std::string> answers_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// An answer head that the server and a reader after us could split apart
// differently is refused whole, never handed on with a header of our reading.
TEST(HttpClient, a_head_with_a_bare_cr_or_a_bad_header_name_is_a_malformed_answer)
{
    using namespace std::string_literals;

    struct Case
    {
        const char* name;
        std::string head_lines; // between the status line and the blank line
        // Whether the client must turn the whole answer down rather than drop the odd line.
        bool refused;
    };

    // The first five rows are unusual at most and must pass: bare line feeds, an empty value, a
    // continuation after a header, and the marks allowed in a name. The NUL row needs the s
    // suffix, since a plain literal would be cut to "X-A: 1" at the zero byte and test nothing.
    const std::vector<Case> cases = {
        {"plain", "X-A: 1\r\n", false},
        {"bare LF line ends", "X-A: 1\n", false},
        {"an empty value", "X-A:\r\n", false},
        {"a folded line", "X-A: 1\r\n 2\r\n", false},
        {"token marks in a name", "X-!#$%&'*+-.^_`|~: 1\r\n", false},
        {"a bare CR inside a value", "X-A: 1\rSet-Cookie: sid=evil\r\n", true},
        {"a bare CR before the line end", "X-A: 1\r\r\n", true},
        {"a bare CR inside a name", "X-\rA: 1\r\n", true},
        {"a lone CR as a line", "\r\r\n", true},
        {"a NUL inside a value", "X-A: 1\0x\r\n"s, true},
        {"an empty name", ": 1\r\n", true},
        {"a name of blanks", "  : 1\r\n", true},
        {"a blank inside a name", "X A: 1\r\n", true},
        {"a blank before the colon", "X-A : 1\r\n", true},
        {"a tab before the colon", "X-A\t: 1\r\n", true},
        {"a separator in a name", "X(A): 1\r\n", true},
        {"a line without a colon", "X-A 1\r\n", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The lines under test stand between the status line and Content-Length, so an accepted
        // answer still has a known length and its body can be compared.
        const std::string answer = "HTTP/1.1 200 OK\r\n" + c.head_lines + "Content-Length: 2\r\n\r\nok";
        // The second answer is for the request that follows a refusal; the accepted rows leave it
        // unused.
        const RawAnswers server({answer, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
        auto client = make_client();
        auto response = client->fetch({.url = server.url("/")});
        if (!c.refused)
        {
            ASSERT_TRUE(response) << response.error().text;
            EXPECT_EQ(response->body, "ok");
            EXPECT_TRUE(std::ranges::none_of(response->head.headers, [](const Header& h) {
                // Whatever the client lets through must have clean parts: a name that isn't empty
                // and has no blank, tab or CR, and a value without CR or NUL. The view is given
                // its length of 2 because the NUL would otherwise end the set of characters after
                // the CR.
                return h.name.empty() || h.name.find_first_of(" \t\r") != std::string::npos ||
                       h.value.find_first_of(std::string_view("\r\0", 2)) != std::string::npos;
            }));
            continue;
        }
        ASSERT_FALSE(response) << response->body;
        EXPECT_EQ(response.error().kind, ErrorKind::Transfer);
        // The kind is the general one for a broken transfer, so this prefix is what marks the
        // refusal of the head.
        EXPECT_TRUE(response.error().text.starts_with("malformed answer: ")) << response.error().text << " " << c.name;
        // The client goes on with the next answer.
        auto after = client->fetch({.url = server.url("/")});
        ASSERT_TRUE(after) << after.error().text;
        EXPECT_EQ(after->body, "ok");
    }
}

// A loopback server that keeps each connection open and answers its requests
// in turn, "first" to the first request of the first connection and "second"
// to any other; after that first answer it writes a stray answer of its own
// onto the idle connection, with the answer or a moment later.
class StrayBytes
{
public:
    // With the answer, both texts go out in one write and can arrive in one read. Later, the stray
    // one follows after 50 ms, when the client may already have put the connection away as idle.
    enum class When
    {
        WithTheAnswer,
        Later,
    };

    explicit StrayBytes(When when)
        : when_(when)
    {}

    StrayBytes(const StrayBytes&) = delete;
    StrayBytes& operator=(const StrayBytes&) = delete;

    [[nodiscard]] std::string url(std::string_view path) const
    {
        return fmt::format("http://127.0.0.1:{}{}", connections_.port(), path);
    }

    // Whether the stray answer has been written.
    [[nodiscard]] bool stray_sent() const
    {
        // Written by a serving thread and read by the test's, hence the atomic.
        return stray_sent_.load();
    }

private:
    // The three bodies differ, so the text a client gets tells which of these answers it took.
    static constexpr std::string_view FIRST = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst";
    static constexpr std::string_view STRAY = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstray";
    static constexpr std::string_view SECOND = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond";

    // Serves one connection until the client closes it. The count of requests is kept per
    // connection, so a client that drops the first connection and opens a new one gets "second"
    // there at once.
    void serve(int fd, bool first_connection)
    {
        std::string pending;
        char buffer[4096];
        for (int request = 0;; ++request)
        {
            while (pending.find("\r\n\r\n") == std::string::npos)
            {
                const auto got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                {
                    return;
                }
                pending.append(buffer, static_cast<std::size_t>(got));
            }
            // Takes off just the head that was answered, with its four closing bytes. Anything
            // read beyond it stays for the next round. A request with a body would not fit this
            // loop, as the body would be taken for the start of the next head.
            pending.erase(0, pending.find("\r\n\r\n") + 4);
            if (!first_connection || request > 0)
            {
                (void)::send(fd, SECOND.data(), SECOND.size(), MSG_NOSIGNAL);
                continue;
            }
            std::string answer(FIRST);
            if (when_ == When::WithTheAnswer)
            {
                answer += STRAY;
            }
            (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            if (when_ == When::Later)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                (void)::send(fd, STRAY.data(), STRAY.size(), MSG_NOSIGNAL);
            }
            // Set after the stray bytes have been handed to the socket in both modes, so whoever
            // sees it true knows that the write has been made.
            stray_sent_ = true;
        }
    }

    When when_;
    std::atomic<bool> stray_sent_ = false;
    // Declared last because its handler uses the two members above: they exist before the first
    // connection is served and are destroyed after this one. The connection numbered 0 is the
    // first.
    LoopbackConnections connections_{[this](int fd, int n) { serve(fd, n == 0); }, 8};
};

// Bytes a server writes onto an idle kept-alive connection are no answer to
// the next request sent there: the next request gets its own answer.
TEST(HttpClient, bytes_waiting_on_an_idle_connection_are_never_the_next_answer)
{
    struct Case
    {
        const char* name;
        StrayBytes::When when;
        // False makes the test choose an encoding itself, which switches the client's own decoding
        // off and so covers the raw path for bodies too.
        bool decode_gzip;
    };

    const std::vector<Case> cases = {
        {"stray bytes with the answer", StrayBytes::When::WithTheAnswer, true},
        {"stray bytes a moment after the answer", StrayBytes::When::Later, true},
        {"stray bytes later, raw bodies", StrayBytes::When::Later, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StrayBytes server(c.when);
        auto client = make_client();
        const std::vector<Header> headers =
            c.decode_gzip ? std::vector<Header>{} : std::vector<Header>{{"Accept-Encoding", "identity"}};
        auto first = client->fetch({.url = server.url("/a"), .headers = headers});
        ASSERT_TRUE(first) << first.error().text;
        EXPECT_EQ(first->body, "first");
        // The stray answer is on the wire before the next request goes.
        while (!server.stray_sent())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The flag says that the server has written the bytes, not that they have arrived; the
        // pause gives them time to reach the client's side.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Taking the stray answer would give "stray" on the first round and leave the real answer
        // to the round after it, so three rounds also catch answers that are off by one.
        for (int i = 0; i < 3; ++i)
        {
            auto next = client->fetch({.url = server.url("/b"), .headers = headers});
            ASSERT_TRUE(next) << next.error().text;
            EXPECT_EQ(next->body, "second") << "request " << i;
        }
    }
}

// A lane's handle goes on to the next hop; what curl kept of the last answer
// must not: an answer opening with a folded line once made it unfold into the
// record of a header that answer had and that was freed with it.
TEST(HttpClient, an_answer_opening_with_a_folded_line_after_another_answer_is_refused_cleanly)
{
    // The status line is followed directly by a line that starts with a blank, a continuation with
    // no header before it to continue.
    const std::string folded = "HTTP/1.1 200 OK\r\n X-Folded: x\r\nContent-Length: 2\r\n\r\nno";
    const std::string plain = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

    struct Case
    {
        const char* name;
        // Sent in order before the folded answer. The redirect row uses its one within the same
        // request, so there the folded answer meets the handle in the middle of a fetch.
        std::vector<std::string> answers; // before the folded one
        const char* path;
    };

    const std::vector<Case> cases = {
        {.name = "the answer to the request before", .answers = {plain}, .path = "/"},
        {.name = "a redirect of the same request",
         .answers = {"HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n"},
         .path = "/start"},
        {.name = "an answer cut off at the reader's limit",
         .answers = {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"},
         .path = "/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> answers = c.answers;
        answers.push_back(folded);
        answers.push_back(plain);
        const RawAnswers server(answers);
        // The server closes after each answer, so a fresh connection is asked for each time and
        // the answers are taken in the listed order.
        auto client = make_client({.forbid_reuse = true});
        // The "/" rows spend their first answer on a request of its own. Reading at most 4 bytes
        // takes "ok" whole but breaks off "0123456789", which leaves an unfinished answer behind
        // on the handle. The "/start" row skips this, since its redirect has to be followed by the
        // fetch below.
        if (std::string_view(c.path) == "/")
        {
            auto first = client->send({.url = server.url("/")});
            ASSERT_TRUE(first) << first.error().text;
            (void)first->read_body_limited(4);
        }
        auto refused = client->fetch({.url = server.url(c.path)});
        // Just the refusal is required here, whatever its kind; the request after it is what shows
        // that the handle wasn't damaged.
        EXPECT_FALSE(refused) << refused->body;
        // The client is still whole: the next answer reads as sent.
        auto after = client->fetch({.url = server.url("/")});
        ASSERT_TRUE(after) << after.error().text;
        EXPECT_EQ(after->body, "ok");
    }
}

// A fixed Cookie header: the one character a client is for.
class FixedCookie final : public CookieProvider
{
public:
    explicit FixedCookie(std::string cookie)
        : cookie_(std::move(cookie))
    {}

    // Ignores what servers set, so the cookie stays the mark of one client for the whole case.
    void accept_set_cookies(const std::string&, std::span<const std::string>) override {}

    std::optional<std::string> cookie_header_for(const std::string&) override
    {
        return cookie_;
    }

private:
    std::string cookie_;
};

// Requests of one client go over its one kept connection; a client never
// takes a connection another opened, whatever the host they share, so no
// character's request leaves on a connection of another character or proxy.
TEST(HttpClient, a_clients_requests_share_its_kept_connection_and_never_another_clients)
{
    // How a client reaches the server: straight, through a SOCKS proxy, or straight with reuse of
    // connections switched off.
    enum class Route
    {
        Direct,
        Socks,
        NoReuse,
    };

    struct Case
    {
        const char* name;
        std::vector<Route> clients;              // one a character, cookie "c={index}"
        std::vector<std::pair<int, bool>> sends; // client, POST (else GET)
        int connections;                         // the server accepted
    };

    // The expected counts follow from one connection a client as long as reuse is allowed: five
    // sends of one client make 1, six sends of two clients make 2. Without reuse the count equals
    // the sends, 3 for 3.
    const std::vector<Case> cases = {
        {"one character's reads", {Route::Direct}, {{0, false}, {0, false}, {0, false}, {0, false}, {0, false}}, 1},
        {"reads and forms in turn", {Route::Direct}, {{0, false}, {0, true}, {0, false}, {0, true}, {0, false}}, 1},
        {"two characters in turn",
         {Route::Direct, Route::Direct},
         {{0, false}, {1, false}, {0, true}, {1, true}, {0, false}, {1, false}},
         2},
        {"a character through a SOCKS proxy beside one direct",
         {Route::Socks, Route::Direct},
         {{0, false}, {1, false}, {0, true}, {1, false}, {0, false}},
         2},
        {"reuse forbidden (the HTTP proxies)", {Route::NoReuse}, {{0, false}, {0, true}, {0, false}}, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KeptConnections server;
        // Declared after the server and before the clients, so at the end of a round the clients
        // go first, then the proxy they use, then the server.
        std::unique_ptr<test_support::ProxyProcess> proxy;
        std::vector<std::shared_ptr<Client>> clients;
        for (std::size_t i = 0; i < c.clients.size(); ++i)
        {
            // The cookie names the client by its index, and that is how the server's record is
            // traced back to the sender.
            ClientOptions options{.cookies = std::make_shared<FixedCookie>(fmt::format("c={}", i))};
            if (c.clients[i] == Route::Socks)
            {
                proxy = test_support::ProxyProcess::start({.kind = test_support::ProxyProcess::Kind::Socks5});
                ASSERT_TRUE(proxy);
                options.proxy = ProxyOptions{
                    .kind = ProxyKind::Socks5h,
                    .url = fmt::format("socks5h://127.0.0.1:{}", proxy->port())};
            }
            options.forbid_reuse = c.clients[i] == Route::NoReuse;
            clients.push_back(make_client(std::move(options)));
        }
        // Sends go one after another, and fetch returns with the body read, so the connection is
        // free again before the next request needs it. Targets differ by number, so an answer
        // meant for another request would show.
        for (std::size_t n = 0; n < c.sends.size(); ++n)
        {
            const auto [client, post] = c.sends[n];
            const std::string target = fmt::format("/r{}", n);
            Request request{.method = post ? "POST" : "GET", .url = server.url(target)};
            if (post)
            {
                request.body = "a=1";
            }
            auto response = clients[static_cast<std::size_t>(client)]->fetch(std::move(request));
            ASSERT_TRUE(response) << response.error().text;
            EXPECT_EQ(response->body, "answer to " + target);
        }
        EXPECT_EQ(server.accepted(), c.connections);
        const auto seen = server.seen();
        ASSERT_EQ(seen.size(), c.sends.size());
        // Remembers the cookie first seen on a connection. emplace leaves an existing entry as it
        // is, so a later request on that connection is compared with the first one's cookie, and
        // two clients on one connection come out as a mismatch.
        std::map<int, std::string> cookie_of_connection;
        for (std::size_t n = 0; n < seen.size(); ++n)
        {
            EXPECT_EQ(seen[n].cookie, fmt::format("c={}", c.sends[n].first)) << "request " << n;
            const auto [at, fresh] = cookie_of_connection.emplace(seen[n].connection, seen[n].cookie);
            EXPECT_EQ(at->second, seen[n].cookie) << "connection " << seen[n].connection << " carried two characters";
        }
    }
}

// A kept connection the server closes under the next request: curl sends the
// request again on a new connection, which a read may be, while a form or a
// game action goes once at most and fails as sent. A connection the server
// closed while idle is no failure: the request goes, once, on a new one.
TEST(HttpClient, a_kept_connection_closed_under_a_request_resends_only_what_may_go_twice)
{
    struct Case
    {
        const char* name;
        const char* method;
        // Marks a GET that has an effect on the server and so must not be repeated; the POST rows
        // leave it false and are still expected to go once.
        bool at_most_once;
        KeptConnections::Close close;
        bool succeeds;
        // Counts what reached the server, failed tries included: 2 means the request that was
        // closed on and its repeat.
        int copies; // of the request the server got
    };

    using Close = KeptConnections::Close;
    // The same close leads to different ends. Under an unanswered request, the plain GET is sent
    // again and succeeds while the other two fail after one copy. After a finished answer, all
    // three succeed with one copy, because the request had not yet gone out on the closed
    // connection.
    const std::vector<Case> cases = {
        {"a read, unanswered", "GET", false, Close::Unanswered, true, 2},
        {"a game action, unanswered", "GET", true, Close::Unanswered, false, 1},
        {"a form, unanswered", "POST", false, Close::Unanswered, false, 1},
        {"a read after the idle connection closed", "GET", false, Close::AfterAnswer, true, 1},
        {"a game action after the idle connection closed", "GET", true, Close::AfterAnswer, true, 1},
        {"a form after the idle connection closed", "POST", false, Close::AfterAnswer, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The server is told at which request to close: at request 1, which is /next, for the
        // unanswered rows, and at request 0, which is /first, for the rows where the connection
        // closes once its answer is in.
        KeptConnections server;
        auto client = make_client();
        // The first answer leaves the connection kept, or closed once it is in.
        server.close_at(c.close == Close::Unanswered ? 1 : 0, c.close);
        auto first = client->fetch({.url = server.url("/first")});
        ASSERT_TRUE(first) << first.error().text;
        if (c.close == Close::AfterAnswer)
        {
            // The close is on the client's side of the wire.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Request request{.method = c.method, .url = server.url("/next"), .at_most_once = c.at_most_once};
        if (request.method == "POST")
        {
            request.body = "a=1";
        }
        auto next = client->fetch(std::move(request));
        if (c.succeeds)
        {
            ASSERT_TRUE(next) << next.error().text;
            EXPECT_EQ(next->body, "answer to /next");
        }
        else
        {
            ASSERT_FALSE(next) << next->body;
            // On a connection that had already served a request this close is a Transfer error,
            // whereas on a fresh one it is reported as Connect. In both cases request_sent tells
            // that the server may have acted on it.
            EXPECT_EQ(next.error().kind, ErrorKind::Transfer) << next.error().text;
            EXPECT_TRUE(next.error().request_sent);
            EXPECT_NE(next.error().text.find("not sent again"), std::string::npos) << next.error().text;
        }
        const auto seen = server.seen();
        // The result alone can't show a repeat, so the server's list is searched for the target
        // and its copies counted.
        EXPECT_EQ(std::ranges::count(seen, std::string("/next"), &KeptConnections::Seen::target), c.copies);
        // The client goes on as before.
        auto after = client->fetch({.url = server.url("/after")});
        ASSERT_TRUE(after) << after.error().text;
        EXPECT_EQ(after->body, "answer to /after");
    }
}

// The handle's fault with a leading folded line lives in the handle, not in
// the connection: on a kept connection, after an answer with headers, such an
// answer is refused cleanly and the client goes on.
TEST(HttpClient, an_answer_opening_with_a_folded_line_on_a_kept_connection_is_refused_cleanly)
{
    KeptConnections server;
    // Request 0 leaves headers behind on the handle and request 1 opens with the folded line. The
    // request after those has no prepared answer and gets the server's usual "answer to" text.
    server.answer_with(0, "HTTP/1.1 200 OK\r\nX-A: 1\r\nX-B: 2\r\nContent-Length: 2\r\n\r\nok");
    server.answer_with(1, "HTTP/1.1 200 OK\r\n X-Folded: x\r\nContent-Length: 2\r\n\r\nno");
    auto client = make_client();
    auto first = client->fetch({.url = server.url("/first")});
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(first->body, "ok");
    auto refused = client->fetch({.url = server.url("/folded")});
    EXPECT_FALSE(refused) << refused->body;
    auto after = client->fetch({.url = server.url("/after")});
    ASSERT_TRUE(after) << after.error().text;
    EXPECT_EQ(after->body, "answer to /after");
    const auto seen = server.seen();
    // Secures the two entries before they are indexed. Had the second request gone out on a new
    // connection, the case would not have tested a kept one.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].connection, seen[1].connection) << "the folded answer came on the kept connection";
}

// Sender and round are both part of the target, as in /s3/r7, so an answer delivered to the wrong
// thread differs from the expected text.
TEST(HttpClient, senders_on_many_threads_at_once_each_get_their_own_answers)
{
    TestServer server;
    server.otherwise([](const RecordedRequest& r) { return Reply{.body = "answer to " + r.target}; });
    auto client = make_client();
    // More senders than the client keeps idle handles for.
    constexpr int SENDERS = 12;
    constexpr int ROUNDS = 20;
    std::atomic<int> wrong{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < SENDERS; ++s)
    {
        // The number is captured by value because the loop goes on changing its own variable while
        // the thread starts; everything else is shared by reference and outlives the joins below.
        senders.emplace_back([&, s] {
            for (int i = 0; i < ROUNDS; ++i)
            {
                const std::string target = fmt::format("/s{}/r{}", s, i);
                auto response = client->fetch({.url = server.base_url() + target});
                if (!response || response->body != "answer to " + target)
                {
                    // The threads just count and the check is made once they have been joined, so
                    // a failure gives one total instead of messages from twelve threads.
                    ++wrong;
                }
            }
        });
    }
    for (auto& sender : senders)
    {
        sender.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // 12 senders with 20 rounds make 240 requests, so none was lost or sent twice.
    EXPECT_EQ(server.requests().size(), std::size_t{SENDERS * ROUNDS});
}

TEST(HttpClient, a_pinned_host_connects_to_its_address_and_keeps_its_name)
{
    TestServer server;
    server.on("GET", "/", Reply{.body = "pinned"});
    auto client = make_client({.pins = {{.host = "game.example", .address = "127.0.0.1"}}});
    auto url = "http://game.example:" + std::to_string(server.port()) + "/";
    auto response = client->fetch({.url = url});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->body, "pinned");
    EXPECT_EQ(response->head.final_url, url);
    EXPECT_EQ(server.requests().at(0).header("host"), "game.example:" + std::to_string(server.port()));
}

// The variables point to a port that refuses connections, so a client that followed them would
// fail with a connect error instead of reading "direct". The client is built while they are set,
// which covers reading them at build time as well as at the request.
TEST(HttpClient, environment_proxy_variables_never_apply_to_direct_requests)
{
    TestServer server;
    server.on("GET", "/", Reply{.body = "direct"});
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    {
        setenv(name, "http://127.0.0.1:1", 1);
    }
    setenv("NO_PROXY", "", 1);
    auto response = make_client()->fetch({.url = server.base_url() + "/"});
    // They are removed before the assertions: a failing ASSERT leaves the test at once and would
    // pass the variables on to the tests that run after it in this process.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY"})
    {
        unsetenv(name);
    }
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->body, "direct");
}

// A number without a standard phrase still gives a text, with a placeholder after the number.
TEST(HttpClient, status_texts_carry_the_standard_phrase)
{
    EXPECT_EQ(status_text(503), "503 Service Unavailable");
    EXPECT_EQ(status_text(200), "200 OK");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

// Scheme and host come back in lower case, a missing port is filled in from the scheme (80 or
// 443), and a missing path reads as "/". Schemes other than the web's and text that isn't a URL
// are errors.
TEST(HttpUrl, parts_resolution_and_redaction)
{
    auto parts = parse_url("HTTP://Game.Example/a/b?x=1");
    ASSERT_TRUE(parts) << parts.error();
    EXPECT_EQ(parts->scheme, "http");
    EXPECT_EQ(parts->host, "game.example");
    EXPECT_EQ(parts->port, 80);
    EXPECT_EQ(parts->path, "/a/b");
    EXPECT_EQ(parts->query, "x=1");
    EXPECT_EQ(parse_url("https://h")->port, 443);
    EXPECT_EQ(parse_url("https://h")->path, "/");
    EXPECT_FALSE(parse_url("ftp://h/"));
    EXPECT_FALSE(parse_url("not a url"));
    // A relative reference replaces what follows the last slash, so c against /a/b gives /a/c. One
    // with a leading slash replaces the whole path, and a full URL replaces everything.
    EXPECT_EQ(resolve_url("http://h/a/b", "c"), "http://h/a/c");
    EXPECT_EQ(resolve_url("http://h/a/b", "/x?y=1"), "http://h/x?y=1");
    EXPECT_EQ(resolve_url("http://h/a/b", "https://o/p"), "https://o/p");
    // User name and password are cut out together with the @, while scheme, host and port stay, so
    // the result still tells which proxy is meant.
    EXPECT_EQ(redact_url("socks5://u:p@127.0.0.1:1080"), "socks5://127.0.0.1:1080");
}

// A response is left half read, with its first piece held by the test, while two further answers
// come in through the same client. If a buffer were shared, their letters would turn up in the
// held piece or in the rest.
TEST(HttpClient, bytes_a_caller_holds_are_never_written_by_a_later_answer)
{
    TestServer server;
    // Short pieces are copied out of the transfer's buffer, long ones handed
    // over whole: both kinds, from answers of different letters.
    for (const char letter : {'a', 'b', 'c', 'd'})
    {
        // The letters a and b get 3 KiB, the short kind, and c and d get 300 KiB, the long kind;
        // the pairs in the loop below keep to one kind.
        const std::size_t size = letter < 'c' ? 3 * 1024 : 300 * 1024;
        server.on("GET", fmt::format("/{}", letter), Reply{.body = std::string(size, letter)});
    }
    auto client = make_client();
    const auto all_of = [](const std::string& text, char letter) {
        // Empty text is refused here, because a check on all characters would be true for it
        // without having looked at any.
        return !text.empty() && std::ranges::all_of(text, [&](char c) { return c == letter; });
    };
    for (const auto& [first, second] : {std::pair{'a', 'b'}, std::pair{'c', 'd'}})
    {
        SCOPED_TRACE(first);
        auto response = client->send({.url = fmt::format("{}/{}", server.base_url(), first)});
        ASSERT_TRUE(response) << response.error().text;
        auto piece = response->next_chunk();
        ASSERT_TRUE(piece && *piece);
        // Moved, not copied, so the test holds the very storage that the client handed out.
        const std::string held = std::move(**piece);
        auto whole = client->fetch({.url = fmt::format("{}/{}", server.base_url(), first)});
        auto other = client->fetch({.url = fmt::format("{}/{}", server.base_url(), second)});
        ASSERT_TRUE(whole && other);
        auto rest = response->read_body();
        ASSERT_TRUE(rest) << rest.error().text;
        EXPECT_TRUE(all_of(held, first));
        EXPECT_TRUE(all_of(whole->body, first));
        EXPECT_TRUE(all_of(other->body, second));
        // The held piece and the rest together must make up the body that was fetched whole, so no
        // bytes were skipped or given twice at the break. The short body may have come complete in
        // the first piece, and an empty rest is accepted for that reason.
        EXPECT_EQ(held.size() + rest->size(), whole->body.size());
        EXPECT_TRUE(rest->empty() || all_of(*rest, first));
    }
}

TEST(HttpClient, whole_bodies_of_rising_and_falling_sizes_are_each_their_own_answer)
{
    TestServer server;
    // Sizes on both sides of where a body is handed over rather than copied,
    // kept for reuse or not, where the next answer is read through a larger
    // or a smaller receive buffer, and where a transfer pauses, in an order
    // that makes each body meet buffers a larger or a smaller one left.
    const std::vector<std::size_t> sizes = {
        2 * 1024,
        300 * 1024,
        3 * 1024,
        100 * 1024,
        400 * 1024,
        16 * 1024,
        1200 * 1024,
        60 * 1024,
        2,
        6 * 1024,
        5 * 1024,
        12 * 1024,
        3 * 1024};
    for (std::size_t i = 0; i < sizes.size(); ++i)
    {
        // The letter goes with the index, a to m for the thirteen sizes, so bytes from another
        // answer can be recognised even where two sizes are equal.
        server.on("GET", fmt::format("/{}", i), Reply{.body = std::string(sizes[i], static_cast<char>('a' + i))});
    }
    server.on("GET", "/streamed", Reply{.body = std::string(60 * 1024, 'z')});
    auto client = make_client();
    // Read in pieces first (short ones, copied out), so a buffer with room
    // kept for reuse waits in the client when the whole bodies come.
    auto streamed = client->send({.url = server.base_url() + "/streamed"});
    ASSERT_TRUE(streamed) << streamed.error().text;
    std::size_t streamed_bytes = 0;
    // The loop ends on an error as well as at the end of the body; the count below is what tells
    // the two apart.
    for (auto piece = streamed->next_chunk(); piece && *piece; piece = streamed->next_chunk())
    {
        streamed_bytes += (*piece)->size();
    }
    EXPECT_EQ(streamed_bytes, 60u * 1024);
    // Keeps all bodies until the last answer is in. They are checked after that, so a later answer
    // that writes into an earlier body's storage is caught.
    std::vector<std::string> held;
    for (std::size_t i = 0; i < sizes.size(); ++i)
    {
        SCOPED_TRACE(sizes[i]);
        // The capacity bound below is twice the size but at least 64 bytes: 6 KiB for a body of 3
        // KiB, and 64 for the body of 2, where the string's own minimum would break a bound of 4.
        auto response = client->fetch({.url = fmt::format("{}/{}", server.base_url(), i)});
        ASSERT_TRUE(response) << response.error().text;
        // No more room than the body needs, whatever buffer it came in.
        EXPECT_LE(response->body.capacity(), std::max<std::size_t>(2 * sizes[i], 64));
        held.push_back(std::move(response->body));
    }
    for (std::size_t i = 0; i < sizes.size(); ++i)
    {
        SCOPED_TRACE(sizes[i]);
        const char letter = static_cast<char>('a' + i);
        EXPECT_EQ(held[i].size(), sizes[i]);
        EXPECT_TRUE(std::ranges::all_of(held[i], [&](char c) { return c == letter; }));
    }
}

// The quick reader may decline a URL but must not disagree with curl about one it accepts. The
// four groups cover what it reads for scheme, host and port, what it reads with path and query as
// well, what it declines just for the path, and what it declines altogether.
TEST(HttpUrl, the_quick_reading_of_plain_urls_agrees_with_curls)
{
    // Read quickly: the same scheme, host and port as curl's parser.
    for (const char* url :
         {"http://127.0.0.1:8080/main.php?a=1",
          "HTTPS://Game.Example/x",
          "http://game.example",
          "http://game.example:65535?q",
          "http://a-b.c0.example:1/#frag",
          "http://9game.example/p@q",
          "http://255.0.0.1/"})
    {
        SCOPED_TRACE(url);
        // The rows of this group sit at the edges of what is accepted: upper case, port 65535, a
        // query or fragment with no slash before it, and a host that starts with a digit without
        // being an address.
        const auto quick = plain_url::read_plain_url(url);
        const auto full = plain_url::read_url_with_curl(url, false);
        ASSERT_TRUE(quick.has_value());
        ASSERT_TRUE(full) << full.error();
        EXPECT_EQ(quick->scheme, full->scheme);
        EXPECT_EQ(quick->host, full->host);
        EXPECT_EQ(quick->port, full->port);
    }
    // Read whole: the path and query curl's parser gives back, too.
    for (const char* url :
         {"http://127.0.0.1:8080/main.php?a=1&b=%D0%90",
          "http://game.example",
          "http://game.example?q",
          "http://game.example?",
          "http://game.example#top",
          "http://game.example/a/b/?x=/y?z#f?g",
          "http://game.example//double//slash",
          "http://game.example/~user/a-b_c.d;e=f,g(h)*+!$'@:",
          "http://game.example/p#frag/../x",
          "http://game.example/file."})
    {
        SCOPED_TRACE(url);
        // The second argument asks for path and query too, and curl is asked for the same, so the
        // fields can be compared one by one.
        const auto quick = plain_url::read_plain_url(url, true);
        const auto full = plain_url::read_url_with_curl(url, true);
        ASSERT_TRUE(quick.has_value());
        ASSERT_TRUE(full) << full.error();
        EXPECT_EQ(quick->scheme, full->scheme);
        EXPECT_EQ(quick->host, full->host);
        EXPECT_EQ(quick->port, full->port);
        EXPECT_EQ(quick->path, full->path);
        EXPECT_EQ(quick->query, full->query);
        // parse_url is held to the same answer, so its callers can't tell which of the two readers
        // was used.
        const auto parsed = parse_url(url);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->path, full->path);
        EXPECT_EQ(parsed->query, full->query);
    }
    // Paths curl may rewrite go to curl whole; parse_url still answers
    // what curl answers.
    for (const char* url :
         {"http://game.example/a/../b",
          "http://game.example/./b",
          "http://game.example/a/.",
          "http://game.example/.hidden",
          "http://game.example/a\"b",
          "http://game.example/a{b}",
          "http://game.example/a?b|c",
          "http://game.example/a?b^c"})
    {
        SCOPED_TRACE(url);
        // The same URL is declined when its path is wanted and read when it isn't, since dot
        // segments and the odd characters leave scheme, host and port untouched.
        EXPECT_FALSE(plain_url::read_plain_url(url, true).has_value());
        EXPECT_TRUE(plain_url::read_plain_url(url).has_value());
        const auto parsed = parse_url(url);
        const auto full = plain_url::read_url_with_curl(url, true);
        // Whether curl takes such a URL isn't laid down here. The two have to agree on success
        // first, and the parts are compared only if there are any.
        ASSERT_EQ(parsed.has_value(), full.has_value());
        if (full)
        {
            EXPECT_EQ(parsed->path, full->path);
            EXPECT_EQ(parsed->query, full->query);
        }
    }
    // Left to curl: numeric hosts curl rewrites, user-info, IPv6, odd ports
    // and bytes outside printable ASCII.
    for (const char* url :
         {"http://127.1/",
          "http://0x7f.0.0.1/",
          "http://1.2.3.4.5/",
          "http://010.0.0.1/",
          "http://256.0.0.1/",
          "http://user:pw@game.example/",
          "http://[::1]:80/",
          "http://game.example:080/",
          "http://game.example:65536/",
          "http://game.example:/",
          "http://game..example/",
          "http://game.example./",
          "http://-game.example/",
          "http://game.example/a b",
          "http://g\xc3\xa4me.example/",
          "http:/game.example/",
          "ftp://game.example/",
          "http://"})
    {
        SCOPED_TRACE(url);
        EXPECT_FALSE(plain_url::read_plain_url(url).has_value());
    }
}

} // namespace
} // namespace rozuz_ovezoz::http::http_test
