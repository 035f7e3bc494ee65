/*
 * Drives a game world served over HTTP on loopback and checks its replies as well as the state
 * behind them. Most tests run in a fixture that owns one world, one character and a cookie-keeping
 * HTTP client: they prepare state through `edit` or `script_fault`, log in, load a page, then
 * follow links built from the codes that page issued. The order matters, because codes and cookies
 * from one reply are needed by the next request. The lifetime tests build their own worlds instead
 * and use raw sockets or a second thread, so that they can control when a connection is opened,
 * used and dropped. World time stands still unless a test advances it, which lets cooldowns be
 * compared exactly.
 */
#include "support/game_world/game_world.hpp"

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/chat/userlist.hpp"
#include "ruzad_ived/plugins/fishing/replies.hpp"
#include "support/game_world/pages.hpp"
#include "support/game_world/plugins/fishing/fishing.hpp"

namespace game_world_test
{

namespace
{

namespace gw = test_support::game_world;
using ruzad_ived::page::parse_map_page;

// A client that keeps the cookies the world sets, as a browser would.
class Visitor
{
public:
    explicit Visitor(const gw::GameWorld& world)
        : client_("127.0.0.1", world.port())
    {
        // Bounds how long a test waits for a reply; the stall test shortens it through client()
        // and puts the same 5 s back.
        client_.set_read_timeout(std::chrono::seconds(5));
    }

    // The Cookie header is built before the request goes out, and cookies from the reply are
    // stored before the caller sees it. On a transport failure the result is empty and the jar
    // stays as it was.
    httplib::Result get(const std::string& target)
    {
        return remember(client_.Get(target, headers()));
    }

    // The body goes out as given, so the caller must already have form-encoded it, with Cyrillic
    // as percent-escaped cp1251 bytes.
    httplib::Result post(const std::string& target, const std::string& body)
    {
        return remember(client_.Post(target, headers(), body, "application/x-www-form-urlencoded"));
    }

    // The page text of a reply, decoded.
    static std::string text(const httplib::Result& result)
    {
        // A failed request reads as an empty string, so a text comparison on it fails normally
        // instead of dereferencing a missing response.
        return result ? common::cp1251::decode(result->body) : std::string();
    }

    httplib::Client& client()
    {
        return client_;
    }

    // The jar in the form of a ready Cookie header value, "name=value; name=value", in order of
    // arrival. Empty means that the world has set nothing yet.
    std::string cookie;

private:
    httplib::Headers headers() const
    {
        httplib::Headers out;
        // A visitor without cookies sends no Cookie header at all, rather than an empty one.
        if (!cookie.empty())
        {
            out.emplace("Cookie", cookie);
        }
        return out;
    }

    // Passes the result through unchanged after adding its cookies to the jar. Pairs are only
    // appended; the jar is not searched for an earlier pair of the same name.
    httplib::Result remember(httplib::Result result)
    {
        if (result)
        {
            // The header collection is a multimap, so a reply with several Set-Cookie headers
            // yields them all here; looking the name up once would give just one.
            for (const auto& [name, value] : result->headers)
            {
                if (name == "Set-Cookie")
                {
                    // Keeps what precedes the first ';', dropping attributes: "A=1; Path=/" adds
                    // "A=1", and a following "B=2" makes the jar "A=1; B=2". Without a ';' find
                    // gives npos and substr keeps the whole value.
                    cookie += (cookie.empty() ? "" : "; ") + value.substr(0, value.find(';'));
                }
            }
        }
        return result;
    }

    httplib::Client client_;
};

// GoogleTest builds a new fixture for each test, so edits, scripted faults and cookies do not leak
// from one test to another.
class GameWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests reach this character as characters[0] as well as by nick. The password holds a
        // space, a plus and a tilde so that a login succeeds only if form decoding is right.
        world.add_character({.nick = "Лесник", .password = "pw 1+~", .cell = {80, 50}});
    }

    // Logs in through the form post and loads the landing page.
    void log_in()
    {
        // The nick is the cp1251 bytes of "Лесник", escaped. In the password '+' stands for a
        // space, %2B for a plus and %7E for a tilde, which gives "pw 1+~".
        const auto posted = visitor.post("/game.php", "player_nick=%CB%E5%F1%ED%E8%EA&player_password=pw+1%2B%7E");
        // A failed ASSERT returns from this helper only; the calling test carries on after it.
        ASSERT_TRUE(posted);
        ASSERT_EQ(posted->status, 302) << posted->body;
        // The client does not follow redirects, so the POST is the only request logged at this
        // point. Tests that need the codes of the map page call map_page() next.
        ASSERT_EQ(posted->get_header_value("Location"), "/main.php");
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
    // caller gets a default MapPage and goes on with it.
    ruzad_ived::page::MapPage map_page()
    {
        const auto page = visitor.get("/main.php");
        EXPECT_TRUE(page);
        auto parsed = parse_map_page(page ? page->body : std::string());
        // The streamed message is evaluated only when the check fails, so error() is not called on
        // a page that parsed.
        EXPECT_TRUE(parsed) << parsed.error().text() << "\n" << Visitor::text(page);
        return parsed ? *parsed : ruzad_ived::page::MapPage{};
    }

    // Builds the link for a step to a neighbouring cell. The codes come from the given page, so
    // the page must be the one the test means to act from.
    std::string step_target(const ruzad_ived::page::MapPage& page, std::uint16_t x, std::uint16_t y)
    {
        for (const auto& cell : page.adjacents)
        {
            if (cell.col == x && cell.row == y)
            {
                return fmt::format(
                    "/gameplay/ajax/map_ajax.php?act=1&mx={}&my={}&gti={}&vcode={}&r=0.000000001",
                    x + 922,
                    y + 954,
                    page.outbound_gti,
                    cell.vcode);
            }
        }
        // Records a failure without stopping the test; the empty target returned next then goes
        // into the caller's request.
        ADD_FAILURE() << "no adjacent cell (" << x << ", " << y << ")";
        return {};
    }

    // Must be declared before the visitor, whose initializer reads the port. Members are destroyed
    // in reverse order, so the client goes before the world it talks to.
    gw::GameWorld world;
    Visitor visitor{world};
};

TEST(GameWorldLifetime, each_world_listens_on_its_own_free_loopback_port)
{
    gw::GameWorld first;
    // Both worlds are alive together, so a fixed port could not serve them both.
    gw::GameWorld second;
    // Port 0 is what a socket asks for to get any free port, so it must not be reported as the
    // port in use.
    EXPECT_NE(first.port(), 0);
    EXPECT_NE(first.port(), second.port());
    EXPECT_EQ(first.base_url(), "http://127.0.0.1:" + std::to_string(first.port()));
}

TEST(GameWorldLifetime, a_stalled_answer_ends_when_the_world_stops)
{
    const auto started = std::chrono::steady_clock::now();
    // Declared outside the inner block so that the request is still pending when the world is
    // destroyed at the end of that block. It has to be joined afterwards, since destroying a
    // joinable thread terminates the program.
    std::thread caller;
    {
        gw::GameWorld world;
        world.script_fault({.kind = gw::FaultKind::Stall, .path = "/", .count = 1});
        // The port is copied because the thread may outlive the world.
        caller = std::thread([port = world.port()] {
            httplib::Client client("127.0.0.1", port);
            // Longer than the 20 s limit checked at the end, so the client giving up by itself
            // cannot pass for the world ending the stall.
            client.set_read_timeout(std::chrono::seconds(30));
            (void)client.Get("/");
        });
        // Waits until the world has logged the request; otherwise it could stop before the stall
        // began and the test would prove nothing.
        EXPECT_TRUE(test_support::wait_for([&] { return !world.requests().empty(); }));
    }
    caller.join();
    // The stall was a minute long; the stop ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// A loaded machine can hold a client between its connect and its request
// for longer than the server library's own 5 s wait.
TEST(GameWorldLifetime, a_request_that_comes_seconds_after_its_connect_is_still_answered)
{
    gw::GameWorld world;
    // A raw socket is used because connecting and sending must be separate steps with a pause
    // between them.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(world.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const timeval wait{.tv_sec = 30, .tv_usec = 0};
    // Limits the later recv to 30 s, so a world that neither answers nor closes fails the test
    // instead of hanging it.
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
    // Six seconds is just past the 5 s wait named above.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const std::string request = "GET /main.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // With MSG_NOSIGNAL, a connection the world has already closed gives an error here instead of
    // a SIGPIPE that would kill the test program.
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string reply(64, '\0');
    // One read of up to 64 bytes is enough, since only the first 12, "HTTP/1.1 200", are compared.
    const ssize_t got = ::recv(fd, reply.data(), reply.size(), 0);
    ::close(fd);
    // Zero means the peer closed the connection; a negative value means an error or the 30 s
    // timeout.
    ASSERT_GT(got, 0) << "the world closed the connection unanswered";
    // Cuts off the unused NUL bytes. The cast is valid because got is known to be positive here.
    reply.resize(static_cast<std::size_t>(got));
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply;
}

// Changes only A to Z and keeps the length, so an offset found in the lowered copy also fits the
// original. answer_on relies on this.
std::string ascii_lower(std::string text)
{
    for (char& c : text)
    {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

// A connection to the world on 127.0.0.1, reading at most 30 s at a time.
int connect_to(const gw::GameWorld& world)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(world.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval wait{.tv_sec = 30, .tv_usec = 0};
    // The checks short-circuit, so connect is not called with a bad descriptor. A failure is
    // recorded but the descriptor is still returned, possibly -1, and the caller's next send on it
    // then fails.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0)
    {
        ADD_FAILURE() << "no connection to the world";
    }
    return fd;
}

// Sends a GET of `target` and reads its answer whole; the answer's head, or
// "" when the connection ended first.
std::string answer_on(int fd, const std::string& target)
{
    // There is no Connection header: HTTP/1.1 keeps a connection open by default, which is what
    // the callers test.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // A partial send counts as a failure too; the rest is not retried.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    {
        return "";
    }
    std::string bytes;
    char buffer[4096];
    // Appends whatever has arrived, which may be part of the head or head and body together.
    // Returns false on a close, an error or the receive timeout.
    const auto read_more = [&] {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0)
        {
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return got > 0;
    };
    std::size_t end = 0;
    // Searches again from the start after each read, so a blank line split between two reads is
    // still found.
    while ((end = bytes.find("\r\n\r\n")) == std::string::npos)
    {
        if (!read_more())
        {
            return "";
        }
    }
    // Keeps the line end of the last header but not the blank line after it.
    std::string head = bytes.substr(0, end + 2);
    const std::size_t at = ascii_lower(head).find("content-length: ");
    // 16 is the length of "content-length: "; stoul stops at the carriage return after the digits.
    // Without the header the body is taken as empty.
    const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
    // The body starts 4 bytes after `end`, past the blank line. With end = 100 and a length of 20,
    // reading goes on until 124 bytes are in. Leaving body bytes unread would put them in front of
    // the next answer on the same connection.
    while (bytes.size() < end + 4 + length)
    {
        if (!read_more())
        {
            return "";
        }
    }
    return head;
}

// The world keeps a connection for the next request, as a game server does,
// and lets every kept one go when it stops, however long it would wait there
// for a next request (a minute).
TEST(GameWorldLifetime, kept_connections_carry_many_requests_and_never_hold_up_the_stop)
{
    struct Case
    {
        const char* name;
        std::vector<int> requests; // on each connection, before the stop
    };

    // Each list entry is one connection: {5} is a single connection with five requests, {0} a
    // single one with none, and the last case is forty connections with two requests each.
    const std::vector<Case> cases = {
        {"one connection idle after its requests", {5}},
        {"a connection that never sent a request", {0}},
        {"more idle connections than the machine has cores", std::vector<int>(40, 2)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Kept outside the world's block, because the descriptors are examined after the world has
        // gone.
        std::vector<int> connections;
        // The measured time covers connecting, the requests and the stop. The limit of 20 s lies
        // well under the minute an idle connection may be kept.
        const auto started = std::chrono::steady_clock::now();
        {
            gw::GameWorld world;
            for (const int requests : c.requests)
            {
                const int fd = connect_to(world);
                connections.push_back(fd);
                for (int n = 0; n < requests; ++n)
                {
                    const std::string head = answer_on(fd, "/main.php");
                    ASSERT_TRUE(head.starts_with("HTTP/1.1 200")) << "request " << n << ": " << head;
                    // An answer that announces a close would mean the connection is not being
                    // kept, even if this request succeeded.
                    EXPECT_EQ(ascii_lower(head).find("connection: close"), std::string::npos) << head;
                }
            }
            // Each connection is the world's before it stops.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        for (const int fd : connections)
        {
            // Closed, or reset when the stop came before the world took it.
            char byte = 0;
            // If the world had left the connection open, this would time out with another errno
            // and fail the check.
            const ssize_t got = ::recv(fd, &byte, 1, 0);
            EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << "the connection was let go";
            ::close(fd);
        }
    }
}

TEST_F(GameWorldTest, the_login_post_sets_the_session_character_and_nick_cookies)
{
    log_in();
    const auto character = world.character("Лесник");
    ASSERT_TRUE(character);
    EXPECT_FALSE(character->session.empty());
    // Compares names, values and order in one go. The nick is expected as raw cp1251 bytes, not as
    // percent escapes.
    EXPECT_EQ(
        visitor.cookie,
        "ZadurAruv=" + character->session + "; VazidOdez=" + character->id + "; RuduvEder=\xCB\xE5\xF1\xED\xE8\xEA")
        << "the visitor keeps the decoded bytes";
    const auto requests = world.requests();
    // Exactly one entry shows that the redirect was not followed.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/game.php");
    // The request log gives fields with the form escapes undone and the text in UTF-8.
    EXPECT_EQ(requests[0].field("player_nick"), "Лесник");
    EXPECT_EQ(requests[0].field("player_password"), "pw 1+~");
}

TEST_F(GameWorldTest, a_wrong_password_is_sent_back_to_the_entry_page_with_a_message)
{
    const auto posted = visitor.post("/game.php", "player_nick=%CB%E5%F1%ED%E8%EA&player_password=nope");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 302);
    // The client decodes the Location's escapes.
    EXPECT_EQ(
        posted->get_header_value("Location"),
        "/index.php?msg=" + common::cp1251::encode("Неверное имя или пароль"));
    // A refused login must leave no trace on either side: no cookie for the visitor and no session
    // on the character.
    EXPECT_TRUE(visitor.cookie.empty());
    EXPECT_TRUE(world.character("Лесник")->session.empty());
}

TEST_F(GameWorldTest, a_flash_password_gate_opens_the_session_only_for_the_right_answer)
{
    world.add_character({.nick = "Gate", .password = "pw", .flash_password = "f1"});
    const auto gate = visitor.post("/game.php", "player_nick=Gate&player_password=pw");
    ASSERT_TRUE(gate);
    // The right first password gives a page with status 200 here, not the redirect, because the
    // second password is still owed.
    ASSERT_EQ(gate->status, 200);
    // The gate's id is read from the world and must also appear in the page, since both answers
    // below have to send it back.
    const std::string nid = world.character("Gate")->pending_gate;
    ASSERT_NE(gate->body.find("FlashPass(" + nid), std::string::npos) << gate->body;
    const auto wrong = visitor.post("/game.php", "nid=" + nid + "&flcheck=f2");
    ASSERT_TRUE(wrong);
    EXPECT_NE(wrong->body.find("FlashPass("), std::string::npos);
    // Reuses the id from before the wrong answer, so one wrong try must not cancel the gate.
    const auto right = visitor.post("/game.php", "nid=" + nid + "&flcheck=f1");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 302);
    EXPECT_FALSE(world.character("Gate")->session.empty());
}

TEST_F(GameWorldTest, without_a_session_the_main_page_is_the_session_end_page)
{
    // log_in() is not called, so this request carries no cookies.
    const auto page = visitor.get("/main.php");
    ASSERT_TRUE(page);
    EXPECT_NE(Visitor::text(page).find("Сеанс работы прерван"), std::string::npos);
    EXPECT_NE(page->body.find("clear.php"), std::string::npos);
}

TEST_F(GameWorldTest, a_step_moves_the_character_and_starts_the_cooldown)
{
    log_in();
    const auto page = map_page();
    EXPECT_EQ(page.current_pos, (ruzad_ived::page::MapPos{80, 50}));
    EXPECT_EQ(page.adjacents.size(), 8u);
    EXPECT_EQ(page.outbound_timeout_sec, 5) << "the travel timer is shown on a rested character too";

    // From (80, 50) to (81, 50); the reply is expected to start with the shifted target, 81 + 922
    // = 1003 and 50 + 954 = 1004.
    const auto step = visitor.get(step_target(page, 81, 50));
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->body.starts_with("GO@1003@1004@")) << step->body;
    EXPECT_EQ(world.character("Лесник")->cell, (gw::Cell{81, 50}));

    // The page is loaded again because the next step needs the neighbours and codes of the new
    // cell.
    const auto after = map_page();
    EXPECT_EQ(after.current_pos, (ruzad_ived::page::MapPos{81, 50}));
    EXPECT_EQ(after.outbound_timeout_sec, 5);
    ASSERT_TRUE(after.fin_timeout);
    // Exactly 5 can be expected because the world's clock has not moved since the step.
    EXPECT_EQ(after.fin_timeout->remaining_sec, 5);

    const auto early = visitor.get(step_target(after, 82, 50));
    ASSERT_TRUE(early);
    EXPECT_EQ(Visitor::text(early), "MESS@[\"Вы ещё не отдохнули после перехода\",0,5]");
    EXPECT_EQ(world.character("Лесник")->cell, (gw::Cell{81, 50}));

    world.advance(std::chrono::seconds(5));
    // Sends the link of the refused try again. It works once 5 s have passed, so the refusal did
    // not use up the code.
    const auto late = visitor.get(step_target(after, 82, 50));
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->body.starts_with("GO@1004@1004@")) << late->body;
}

// One refused request: the query after the '?', and the whole decoded reply expected for it.
struct RefusedStep
{
    std::string name;
    std::string query;
    std::string reply;
};

TEST_F(GameWorldTest, steps_that_the_game_refuses)
{
    log_in();
    const auto page = map_page();
    // A code the page really issued, so the first two cases are refused for their coordinates and
    // not for a bad code.
    const std::string good = page.adjacents.front().vcode;
    const std::vector<RefusedStep> cases = {
        {"two cells away", fmt::format("act=1&mx=1004&my=1004&vcode={}", good), "ERR@Туда не пройти"},
        {"own cell", fmt::format("act=1&mx=1002&my=1004&vcode={}", good), "ERR@Туда не пройти"},
        {"no act", "mx=1003&my=1004", "ERR@Неверный запрос"},
        {"stale code", "act=1&mx=1003&my=1004&vcode=000000", "ERR@"},
    };
    for (const auto& c : cases)
    {
        const auto reply = visitor.get("/gameplay/ajax/map_ajax.php?" + c.query);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(Visitor::text(reply), c.reply) << c.name;
    }
    // Checked once after the loop: none of the refused requests may have moved the character.
    EXPECT_EQ(world.character("Лесник")->cell, (gw::Cell{80, 50}));
}

TEST_F(GameWorldTest, water_and_blocked_cells_are_not_offered_as_steps)
{
    world.edit([](gw::WorldState& state) { state.characters[0].cell = {79, 44}; });
    log_in();
    const auto page = map_page();
    for (const auto& cell : page.adjacents)
    {
        // The neighbours of (79, 44) span columns 78 to 80 and rows 43 to 45, so the condition
        // singles out (80, 45).
        EXPECT_FALSE(cell.col >= 80 && cell.row >= 45) << cell.col << "," << cell.row;
    }
    bool fishing = false;
    for (const auto& button : page.mapbt)
    {
        // Accumulates over all buttons, so the place of the fishing button in the list does not
        // matter.
        fishing = fishing || button.kind.code() == "fis";
    }
    EXPECT_TRUE(fishing);
}

TEST_F(GameWorldTest, three_unavailable_answers_then_a_normal_one)
{
    log_in();
    // The count is used up by the three requests in the loop; the map_page() call at the end then
    // has to get a page that parses.
    world.script_fault({.kind = gw::FaultKind::Unavailable, .path = "/main.php", .count = 3});
    for (int i = 0; i < 3; ++i)
    {
        const auto reply = visitor.get("/main.php");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 503) << i;
    }
    (void)map_page();
}

TEST_F(GameWorldTest, scripted_page_faults)
{
    log_in();
    // No count is given, and the fault serves one answer: the later request for the same path
    // meets the next scripted fault instead.
    world.script_fault({.kind = gw::FaultKind::Captcha, .path = "/main.php"});
    const auto captcha = visitor.get("/main.php");
    ASSERT_TRUE(captcha);
    EXPECT_NE(captcha->body.find("/modules/code/code.php"), std::string::npos);

    // Two faults on one path are served in the order they were scripted, one for each request.
    world.script_fault({.kind = gw::FaultKind::Reload, .path = "/gameplay/ajax/map_ajax.php"});
    world.script_fault({.kind = gw::FaultKind::Quest, .path = "/gameplay/ajax/map_ajax.php"});
    EXPECT_EQ(Visitor::text(visitor.get("/gameplay/ajax/map_ajax.php?act=1")), "F5");
    EXPECT_EQ(Visitor::text(visitor.get("/gameplay/ajax/map_ajax.php?act=1")), "QUEST@");

    // Comes last because it also ends the session on the world's side, as the final check shows.
    world.script_fault({.kind = gw::FaultKind::SessionExpired, .path = "/main.php"});
    EXPECT_NE(Visitor::text(visitor.get("/main.php")).find("Сеанс работы прерван"), std::string::npos);
    EXPECT_TRUE(world.character("Лесник")->session.empty());
}

TEST_F(GameWorldTest, a_stalled_answer_comes_after_the_stall)
{
    log_in();
    // The 300 ms stall outlasts the 100 ms read timeout set next, so the first request must fail
    // on the client's side.
    world.script_fault({.kind = gw::FaultKind::Stall, .path = "/main.php", .stall = std::chrono::milliseconds(300)});
    visitor.client().set_read_timeout(std::chrono::milliseconds(100));
    EXPECT_FALSE(visitor.get("/main.php"));
    // Restored before the map is loaded, so that only the stalled request runs under the short
    // limit.
    visitor.client().set_read_timeout(std::chrono::seconds(5));
    (void)map_page();
}

TEST_F(GameWorldTest, fault_kinds_have_names)
{
    // Names must convert back to the same kind. The list is written by hand, so a new kind is
    // covered only once it is added here.
    for (const auto kind :
         {gw::FaultKind::Unavailable,
          gw::FaultKind::Stall,
          gw::FaultKind::Captcha,
          gw::FaultKind::Reload,
          gw::FaultKind::Quest,
          gw::FaultKind::SessionExpired,
          gw::FaultKind::Garbage,
          gw::FaultKind::Empty})
    {
        EXPECT_EQ(gw::fault_kind_from_name(gw::fault_kind_name(kind)), kind);
    }
    // A status number is not a fault name; the lookup gives an empty result for it.
    EXPECT_FALSE(gw::fault_kind_from_name("503"));
}

TEST_F(GameWorldTest, the_clock_moves_only_when_advanced_unless_real_time)
{
    const auto start = world.now_ms();
    EXPECT_EQ(start, gw::DEFAULT_START_MS);
    world.advance(std::chrono::minutes(2));
    // Two minutes are 120000 ms, and the match is exact because nothing else moves this clock.
    EXPECT_EQ(world.now_ms(), start + 120000);

    gw::GameWorld real({.real_time = true});
    const auto first = real.now_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Only a lower bound is checked: sleep_for waits at least the time asked, and a busy machine
    // may take longer.
    EXPECT_GE(real.now_ms(), first + 20);
}

TEST_F(GameWorldTest, a_town_and_its_building_are_entered_and_left_through_their_links)
{
    // Puts the character on the first town's gate cell, where the town link is available. This
    // cell is (75, 44), as the last check shows.
    world.edit([](gw::WorldState& state) { state.characters[0].cell = state.towns[0].gate; });
    log_in();
    (void)map_page();
    // Codes are read from the world after the page with the link has been fetched, and before the
    // link is followed.
    const std::string town_code = world.character("Лесник")->codes.at("town");
    const auto town = visitor.get("/main.php?get_id=56&act=10&go=town&vcode=" + town_code);
    ASSERT_TRUE(town);
    EXPECT_NE(Visitor::text(town).find("<title>Столица</title>"), std::string::npos);
    EXPECT_EQ(world.character("Лесник")->place, gw::Place::Town);

    // The number in the code's key matches the pl=12 of the link, so a code belongs to one
    // building.
    const std::string forge = world.character("Лесник")->codes.at("build:12");
    const auto building = visitor.get("/main.php?get_id=56&act=10&go=build&pl=12&vcode=" + forge);
    ASSERT_TRUE(building);
    EXPECT_NE(Visitor::text(building).find("Кузница"), std::string::npos);
    EXPECT_EQ(world.character("Лесник")->place, gw::Place::Building);

    // The way back goes through the same steps: "up" leads from the building to the town, "gate"
    // from the town to the map.
    const std::string up = world.character("Лесник")->codes.at("up");
    (void)visitor.get("/main.php?get_id=56&act=10&go=up&vcode=" + up);
    EXPECT_EQ(world.character("Лесник")->place, gw::Place::Town);
    const std::string gate = world.character("Лесник")->codes.at("gate");
    (void)visitor.get("/main.php?get_id=56&act=10&go=gate&vcode=" + gate);
    EXPECT_EQ(world.character("Лесник")->place, gw::Place::Map);
    // Leaving the town puts the character back on the cell it entered from.
    EXPECT_EQ(world.character("Лесник")->cell, (gw::Cell{75, 44}));
}

TEST_F(GameWorldTest, the_castle_storage_is_listed_taken_from_and_filled_through_its_codes)
{
    // The castle stands on the character's own cell and the character is already inside it. Two
    // items share a name, so only the uid tells them apart, and the third is on another tab.
    world.edit([](gw::WorldState& state) {
        state.tile_buildings.push_back({.cell = {80, 50}, .kind = gw::TileBuildingKind::Castle, .name = "Замок"});
        state.characters[0].place = gw::Place::TileBuilding;
        state.castle_storage = {
            {.item = {.uid = 9501, .name = "Кольчуга", .durability = 40, .durability_max = 50}, .tab = 1},
            {.item = {.uid = 9502, .name = "Кольчуга", .durability = 40, .durability_max = 50}, .tab = 1},
            {.item = {.uid = 9503, .name = "Свиток", .durability = 0}, .tab = 2},
        };
    });
    log_in();
    const std::string castle = Visitor::text(visitor.get("/main.php"));
    EXPECT_NE(castle.find("view_castle()"), std::string::npos);
    EXPECT_NE(castle.find("id=\"building\""), std::string::npos);
    // Posts one castle action and parses the decoded reply. The last argument of parse turns
    // exceptions off, so text that is not JSON gives a discarded value.
    const auto ajax = [&](const std::string& body) {
        const auto reply = visitor.post("/gameplay/ajax/castle_ajax.php?r=0.5", body);
        return nlohmann::json::parse(Visitor::text(reply), nullptr, false);
    };
    // Reads the code held at the moment of the call. Inside an ajax argument that is the code from
    // before the request; after the reply it is the newly issued one.
    const auto code = [&](const std::string& key) {
        return world.character("Лесник")->codes.at(key);
    };

    EXPECT_EQ(ajax("action=building&building=storage&tab=1&vcode=stale")["error"], "Неверный код");
    const auto first = ajax("action=building&building=storage&tab=1&vcode=" + code("storage-open"));
    const std::string rows = first.value("html", "");
    EXPECT_NE(rows.find("Долговечность: 40/50"), std::string::npos);
    // The button in the row must carry the code the world holds for that uid after building this
    // list.
    EXPECT_NE(rows.find("storageItemGet(9501,'" + code("storage:9501") + "')"), std::string::npos);
    EXPECT_EQ(rows.find("Свиток"), std::string::npos) << "another tab";
    EXPECT_EQ(first["vcode"], code("storage-open")) << "the next opening's code";

    // A row's code is good for the list it came with only.
    const std::string old = code("storage:9501");
    // The reply to a taking is itself a new list: it reports the item taken and no longer offers
    // its button.
    const auto taken = ajax("action=storageGet&tab=1&uid=9501&vcode=" + old);
    EXPECT_NE(taken.value("html", "").find("Вы забрали «Кольчуга»"), std::string::npos);
    EXPECT_EQ(taken.value("html", "").find("storageItemGet(9501"), std::string::npos);
    // The spent code is tried on the other item of the same name, which has to stay in the
    // storage.
    EXPECT_NE(
        ajax("action=storageGet&tab=1&uid=9502&vcode=" + old).value("html", "").find("Предмет не найден"),
        std::string::npos);
    // Exactly one item shows that the refused second taking added nothing to the bag.
    ASSERT_EQ(world.character("Лесник")->inventory.size(), 1u);
    EXPECT_EQ(world.character("Лесник")->inventory[0].durability_max, 50u);

    // The bag tab puts it back; the taxes tab and an empty tab offer no buttons.
    const auto bag = ajax("action=building&building=storage&tab=5&vcode=" + code("storage-open"));
    EXPECT_NE(bag.value("html", "").find("storageItemPut(9501,"), std::string::npos);
    // The same "storage:9501" key now holds the code issued with the bag list, so that list must
    // be opened first.
    const auto put = ajax("action=storagePut&tab=5&uid=9501&vcode=" + code("storage:9501"));
    EXPECT_NE(put.value("html", "").find("Вы сдали «Кольчуга»"), std::string::npos);
    EXPECT_TRUE(world.character("Лесник")->inventory.empty());
    // Back to three items, as at the start: putting back neither loses nor doubles the item.
    world.edit([](gw::WorldState& state) { EXPECT_EQ(state.castle_storage.size(), 3u); });
    for (const char* tab : {"3", "4"})
    {
        const auto list =
            ajax(std::string("action=building&building=storage&tab=") + tab + "&vcode=" + code("storage-open"));
        // "storageItem" is the common start of storageItemGet and storageItemPut, so this rules
        // out both buttons.
        EXPECT_EQ(list.value("html", "").find("storageItem"), std::string::npos) << tab;
    }

    world.edit([](gw::WorldState& state) { state.characters[0].place = gw::Place::Map; });
    // The code sent is the current one, so the refusal can only come from the character's place.
    EXPECT_EQ(ajax("action=building&building=storage&tab=1&vcode=" + code("storage-open"))["error"], "Вы не в замке");
}

TEST_F(GameWorldTest, a_stale_link_code_shows_the_same_page_again)
{
    world.edit([](gw::WorldState& state) { state.characters[0].cell = state.towns[0].gate; });
    log_in();
    (void)map_page();
    (void)visitor.get("/main.php?get_id=56&act=10&go=town&vcode=zzzzzz");
    // The code sent is not the one issued with the page, so the character must still be on the map
    // even though it stands at the gate.
    EXPECT_EQ(world.character("Лесник")->place, gw::Place::Map);
}

TEST_F(GameWorldTest, a_feature_page_is_added_with_access_to_the_world)
{
    // The handler gets the request and the live state. by_session gives null when the request
    // belongs to no logged-in character, so the result has to be checked before use.
    world.on("GET", "/gameplay/ajax/fish.php", [](const gw::WorldRequest& request, gw::WorldState& state) {
        gw::Character* who = state.by_session(request);
        return test_support::Reply{.status = 200, .headers = {}, .body = who == nullptr ? "none" : "fish"};
    });
    // Asked before the login, so the null branch is taken; the same request after log_in() takes
    // the other.
    EXPECT_EQ(visitor.get("/gameplay/ajax/fish.php")->body, "none");
    log_in();
    EXPECT_EQ(visitor.get("/gameplay/ajax/fish.php")->body, "fish");
}

TEST_F(GameWorldTest, the_logout_ends_the_session)
{
    log_in();
    (void)map_page();
    (void)visitor.get("/exit.php");
    // The visitor still sends its old cookies after this, so the last check shows that the world
    // no longer accepts them.
    EXPECT_TRUE(world.character("Лесник")->session.empty());
    EXPECT_NE(Visitor::text(visitor.get("/main.php")).find("clear.php"), std::string::npos);
}

TEST_F(GameWorldTest, a_cast_by_the_water_spends_a_bait_and_lands_a_perch)
{
    namespace replies = ruzad_ived::plugins::fishing::replies;
    world.edit([](gw::WorldState& state) {
        auto& character = state.characters[0];
        character.cell = {79, 44};
        character.inventory.push_back(gw::Item{.uid = 501, .name = "Червь", .count = 6, .bait = true});
        // An item without the bait flag, there to show that the dialog does not offer everything
        // in the bag.
        character.inventory.push_back(gw::Item{.uid = 502, .name = "Шляпа"});
        character.fishing_captcha = true;
    });
    log_in();
    const auto page = map_page();
    std::string fis;
    for (const auto& button : page.mapbt)
    {
        // Keeps the code of the fishing button and passes over the others; an empty result means
        // there was no such button.
        fis = button.kind.code() == "fis" ? button.vcode : fis;
    }
    ASSERT_FALSE(fis.empty());
    // Splits a decoded reply at '@' and copies the pieces into strings of their own, because the
    // text they come from is local to the lambda.
    const auto fields = [](const httplib::Result& reply) {
        const std::string text = Visitor::text(reply);
        std::vector<std::string> out;
        for (const auto piece : ruzad_ived::page::text::split(text, "@", 6))
        {
            out.emplace_back(piece);
        }
        return out;
    };

    EXPECT_EQ(Visitor::text(visitor.get("/gameplay/ajax/fish_ajax.php?act=1&vcode=stale")), "ERR@");
    const auto opened = fields(visitor.get("/gameplay/ajax/fish_ajax.php?act=1&vcode=" + fis));
    ASSERT_EQ(opened.size(), 6u);
    EXPECT_EQ(opened[0], "RESO");
    const auto dialog = replies::parse_dialog_payload(opened[5]);
    ASSERT_TRUE(std::holds_alternative<replies::FishingDialog>(dialog)) << opened[5];
    // A reference into `dialog`, taken only after the check that it holds a FishingDialog;
    // std::get would throw otherwise.
    const auto& read = std::get<replies::FishingDialog>(dialog);
    EXPECT_EQ(read.captcha_id, std::string(gw::fishing::FISHING_CAPTCHA_ID));
    // Name, uid and count of the only bait. Comparing the whole list also proves that the hat is
    // left out.
    EXPECT_EQ(read.baits, (std::vector<replies::OfferedBait>{{"Червь", 501, 6}}));

    const std::string cast = "/gameplay/ajax/fish_ajax.php?act=2&prim=501&vcode=" + read.cast_code;
    // A wrong captcha answer must not use up the cast code, because the next request sends the
    // same one with the right answer.
    EXPECT_EQ(Visitor::text(visitor.get(cast + "&code=1")), "ERR@Неверный код");
    const auto caught = fields(visitor.get(cast + "&code=" + std::string(gw::fishing::FISHING_CAPTCHA_CODE)));
    ASSERT_EQ(caught.size(), 6u);
    EXPECT_NE(caught[1].find("Вид ресурса: «Окунь»"), std::string::npos) << caught[1];
    EXPECT_EQ(caught[4], "[0,[0,30]]");
    const auto after = world.character("Лесник");
    // The bait goes from 6 to 5, and the catch is appended after the items already in the bag.
    EXPECT_EQ(after->inventory[0].count, 5u);
    EXPECT_EQ(after->inventory.back().name, "Окунь");
    EXPECT_DOUBLE_EQ(after->mass, 44.5);
    // The captcha is no longer asked for, so the repeated cast below, sent without an answer to
    // it, is refused for its spent cast code.
    EXPECT_FALSE(after->fishing_captcha);
    // The dialog's code served once.
    EXPECT_EQ(Visitor::text(visitor.get(cast)), "ERR@");
}

// The player list and the info card carry the clan and the alignment a test
// gives a character, in the forms the client's readers take.
TEST_F(GameWorldTest, the_player_list_and_the_card_show_the_clan_and_the_alignment)
{
    world.add_character(
        {.nick = "Тёмный", .cell = {80, 50}, .clan_sign = "dark.gif", .clan_name = "Тёмные", .align = 1});
    world.add_character({.nick = "Никто", .cell = {80, 50}, .align = 9});
    world.edit([](gw::WorldState& state) {
        // Sessions are set directly, since the page builders are called here without any request.
        // "Лесник" is on the same cell but has no session, which is why the list is expected to
        // hold two users and not three.
        state.by_nick("Тёмный")->session = "s-dark";
        state.by_nick("Никто")->session = "s-none";
    });
    std::string page;
    // The page is built inside edit because that is where the state can be reached; the text is
    // carried out by reference.
    world.edit([&](gw::WorldState& state) { page = gw::pages::userlist_page(state, *state.by_nick("Никто")); });
    const auto list = ruzad_ived::plugins::chat::userlist::read_userlist_page(page);
    ASSERT_TRUE(list) << page;
    ASSERT_EQ(list->users.size(), 2u) << page;
    // Goes by nick and not by position, so the order of the list is left open.
    for (const auto& user : list->users)
    {
        SCOPED_TRACE(user.nick);
        if (user.nick == "Тёмный")
        {
            ASSERT_TRUE(user.clan);
            EXPECT_EQ(user.clan->sign, "dark.gif");
            EXPECT_EQ(user.clan->name, "Тёмные");
            ASSERT_TRUE(user.faction);
            EXPECT_EQ(*user.faction, (ruzad_ived::plugins::chat::userlist::Faction{"align1.gif", "Дети Тьмы"}));
        }
        else
        {
            EXPECT_FALSE(user.clan) << "no clan";
            // Alignment 9 is set on the character, yet the reader must find no faction for it,
            // unlike alignment 1 above.
            EXPECT_FALSE(user.faction) << "an alignment without a sign";
        }
    }
    std::string card;
    world.edit([&](gw::WorldState& state) { card = gw::pages::info_card(state, *state.by_nick("Тёмный"), false); });
    EXPECT_NE(card.find("3|Тёмный|1|1|x|dark.gif|Тёмные|"), std::string::npos) << card;
}

TEST_F(GameWorldTest, sign_pictures_are_the_stand_ins_and_nothing_else)
{
    struct Case
    {
        std::string path;
        int status;
    };

    // The 404 cases cover an unknown name, a missing extension, a path that climbs out and back
    // through escaped slashes, a bare extension and no name at all.
    for (const Case& c : std::vector<Case>{
             {"/__img/signs/align1.gif", 200},
             {"/__img/signs/dark.gif", 200},
             {"/__img/signs/family.gif", 200},
             {"/__img/signs/gone.gif", 404},
             {"/__img/signs/dark", 404},
             {"/__img/signs/..%2Fsigns%2Fdark.gif", 404},
             {"/__img/signs/.gif", 404},
             {"/__img/signs/", 404},
         })
    {
        SCOPED_TRACE(c.path);
        const auto reply = visitor.get(c.path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        // Only found pictures are checked for content; "GIF89a" is the signature a GIF file starts
        // with.
        if (c.status == 200)
        {
            EXPECT_EQ(reply->get_header_value("Content-Type"), "image/gif");
            EXPECT_TRUE(reply->body.starts_with("GIF89a"));
        }
    }
}

} // namespace

} // namespace game_world_test
