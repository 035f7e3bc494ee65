// The chat driver against a loopback game server: its poll schedule and
// request, the sends and their refusals, the user list fetch with its
// retries and hand-over, and the roster timers the commands set.

#include "rozuz_ovezoz/plugins/chat/driver.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline_fixture.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task.hpp"
#include "support/test_server.hpp"

namespace chat_driver_test
{

namespace
{

namespace cd = rozuz_ovezoz::plugins::chat::driver;
namespace chat = rozuz_ovezoz::plugins::chat;
namespace ul = ruzad_ived::plugins::chat::userlist;
using Ms = std::chrono::milliseconds;

// Seven entries have nine fields and `h` has eight, so seven users can be read from a page that
// says [10]. The roster test builds on that gap: 10 - 7 = 3 invisible. The [50] is a second
// bracketed number on the same page, so a reader that picked the wrong one would fail the check on
// `here`.
const std::string SEVEN_OF_TEN =
    "<b>Площадь</b> [10]<script>var ChatListU = new Array(\"a:A:1:0:0:0:0:0:0\",\"b:B:1:0:0:0:0:0:0\","
    "\"c:C:1:0:0:0:0:0:0\",\"d:D:1:0:0:0:0:0:0\",\"e:E:1:0:0:0:0:0:0\",\"f:F:1:0:0:0:0:0:0\","
    "\"g:G:1:0:0:0:0:0:0\",\"h:1:0:0:0:0:0:0\");</script> Всего [50]";

test_support::Reply reply(int status, std::string body = {})
{
    return test_support::Reply{.status = status, .headers = {}, .body = std::move(body)};
}

// A driver whose clocks the test moves; every pause is recorded and moves
// both clocks by its length.
class ChatDriverRig : public ::testing::Test
{
protected:
    ChatDriverRig()
    {
        // The order of the checks matters, because the user list, the send and the poll share the
        // path /ch.php. The exact user list target is compared first, then the method, and what
        // remains counts as a poll. With the poll check on top, the other two would get poll
        // answers.
        game.otherwise([this](const test_support::RecordedRequest& request) {
            if (request.target == "/ch.php?lo=1")
            {
                // The handler answers while the test's thread waits inside the driver's request,
                // so it runs on another thread. The mutex guards the reply queues and the session
                // value that both sides use.
                std::lock_guard lock(mutex);
                // A queue that has run dry falls back to a good answer, so a test queues just the
                // replies that differ: one queued 546 means one failed attempt and then a readable
                // list.
                return userlist_replies.empty() ? reply(200, common::cp1251::encode(SEVEN_OF_TEN))
                                                : next(userlist_replies);
            }
            if (request.path == "/ch.php" && request.method == "POST")
            {
                std::lock_guard lock(mutex);
                return send_replies.empty() ? reply(200, "set_lmid(77);") : next(send_replies);
            }
            if (request.path == "/ch.php")
            {
                std::lock_guard lock(mutex);
                if (session_during_poll)
                {
                    // The exchange empties the optional, so the swap happens in one poll and not
                    // in the next. It takes place before the reply leaves: the driver asked under
                    // the old cookie and finds the new one when the answer is back.
                    session = *std::exchange(session_during_poll, std::nullopt);
                }
                return poll_reply.empty() ? reply(200, "<script>set_lmid(40);</script>") : reply(200, poll_reply);
            }
            return reply(404);
        });
    }

    static test_support::Reply next(std::vector<test_support::Reply>& replies)
    {
        // The queue must not be empty, as front() on an empty vector is undefined. The callers
        // check that first and hold the mutex over the check and the removal.
        auto reply = replies.front();
        replies.erase(replies.begin());
        return reply;
    }

    // The lambdas read the fixture's members at each call, so a test can change `live`, `captcha`
    // or `battle` after the driver is built. They hold `this`, so a driver must not outlive the
    // fixture; the tests keep it as a local.
    cd::ChatDriverPorts ports()
    {
        cd::ChatDriverPorts p;
        p.session_cookie = [this]() -> std::optional<std::string> {
            std::lock_guard lock(mutex);
            return cookie ? std::optional(session) : std::nullopt;
        };
        p.session_live = [this] {
            return live;
        };
        p.captcha_active = [this] {
            return captcha;
        };
        p.on_battle_page = [this] {
            return battle;
        };
        p.now_ms = [this] {
            return wall;
        };
        p.monotonic = [this] {
            return mono;
        };
        p.subsecond_ns = [] {
            // Eight digits on purpose: the poll target has to pad them to nine, giving
            // 0.042917300. Without the leading zero the fraction would read 0.42917300, ten times
            // as much.
            return std::uint64_t{42917300};
        };
        p.client = [this] {
            return client;
        };
        p.main_base = [this] {
            return game.base_url();
        };
        p.begin_request = [this](std::string_view label) -> std::shared_ptr<void> {
            labels.emplace_back(label);
            ++in_flight;
            // A shared_ptr made from nullptr with its own deleter still runs that deleter when the
            // last owner lets go. The count therefore falls as soon as the driver drops the guard,
            // on success and failure alike, and the tests look for 0 after a command.
            return std::shared_ptr<void>(nullptr, [this](void*) { --in_flight; });
        };
        p.reader.pipeline = pipeline.ports();
        p.roster.emit = [this](std::string_view name, nlohmann::json payload) {
            emitted.push_back({std::string(name), std::move(payload)});
        };
        p.roster.consumers = [this] {
            return std::vector<chat::RosterConsumer>{[this](const ul::UserList& list, std::uint64_t at) {
                rosters.push_back({list, at});
            }};
        };
        // Nothing sleeps here, so a retry schedule of several seconds takes no real time. As the
        // clocks move, a time the driver records after its retries includes the pauses. Returning
        // true lets the retries go on.
        p.pause = [this](Ms delay, const rt::StopToken&) {
            pauses.push_back(delay);
            advance(delay);
            return true;
        };
        return p;
    }

    // The state's roster times are compared with `wall` and the deadlines with `mono`, so both
    // have to move by the same length; moving one alone would set the two against each other.
    void advance(Ms by)
    {
        wall += static_cast<std::uint64_t>(by.count());
        mono += by;
    }

    // The count runs from the last clear_requests(), so the tests compare running totals rather
    // than the requests of one step.
    std::size_t requests_to(const std::string& target_prefix) const
    {
        std::size_t n = 0;
        for (const auto& request : game.requests())
        {
            n += request.target.starts_with(target_prefix) ? 1 : 0;
        }
        return n;
    }

    std::size_t polls() const
    {
        std::size_t n = 0;
        for (const auto& request : game.requests())
        {
            // A poll's query starts with a fraction, `?0.`, which tells it from the user list's
            // `?lo=1` on the same path. The method check leaves out the posted sends.
            n += request.method == "GET" && request.target.starts_with("/ch.php?0.") ? 1 : 0;
        }
        return n;
    }

    chat::SendResult send(cd::ChatDriver& driver, std::string text)
    {
        auto [reply, answer] = rt::oneshot<chat::SendResult>();
        driver.handle(chat::command::Send{std::move(text), std::move(reply)});
        // try_recv() does not wait, so handle() must have answered by the time it returns, retries
        // included. If no answer is there, the EXPECT records the failure and an empty result
        // stands in, so that nothing is read from an unset optional.
        auto got = answer.try_recv();
        EXPECT_TRUE(got.has_value());
        return got ? std::move(*got) : chat::SendResult{};
    }

    test_support::TestServer game;
    std::shared_ptr<rozuz_ovezoz::http::Client> client = *rozuz_ovezoz::http::Client::build({});
    test_support::PipelineFixture pipeline;
    bool cookie = true;
    // The session cookie's value, and the one a poll's answer comes back under.
    std::string session = "s1";
    std::optional<std::string> session_during_poll;
    std::string poll_reply;
    bool live = true;
    bool captcha = false;
    bool battle = false;
    std::uint64_t wall = 1'738'368'000'000;
    // Read from the real clock once and then moved only by advance(), so a slow run cannot make a
    // deadline fall due by itself.
    rt::Instant mono = rt::Clock::now();
    std::mutex mutex;
    std::vector<test_support::Reply> userlist_replies;
    std::vector<test_support::Reply> send_replies;
    std::vector<Ms> pauses;
    std::vector<std::string> labels;
    int in_flight = 0;
    std::vector<std::pair<std::string, nlohmann::json>> emitted;
    std::vector<std::pair<ul::UserList, std::uint64_t>> rosters;
};

TEST_F(ChatDriverRig, nothing_is_polled_before_the_first_deadline_and_poll_now_restarts_it)
{
    cd::ChatDriver driver(ports());
    EXPECT_EQ(driver.poll_deadline(), mono + Ms(8000));
    EXPECT_EQ(game.requests().size(), 0u);

    advance(Ms(3000));
    driver.handle(chat::command::PollNow{});
    ASSERT_EQ(polls(), 1u);
    // Counted from the poll and not from construction: `mono` has moved by 3000 ms, so the
    // deadline now lies 11000 ms after the start instead of 8000.
    EXPECT_EQ(driver.poll_deadline(), mono + Ms(8000));
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 0u) << "a poll now brings no roster";
    const auto request = game.requests()[0];
    EXPECT_EQ(request.target, "/ch.php?0.042917300&show=1&fyo=0");
    EXPECT_EQ(request.header("referer"), game.base_url() + "/game.php");
    EXPECT_EQ(driver.state().lmid, 40u) << "the reply script was read";
    EXPECT_EQ(labels, std::vector<std::string>{"chat poll"});
    EXPECT_EQ(in_flight, 0);
}

TEST_F(ChatDriverRig, a_poll_deadline_polls_only_while_live_without_a_captcha)
{
    struct Case
    {
        std::string name;
        bool live, captcha;
        std::size_t polls;
    };

    for (const Case& c :
         std::vector<Case>{{"live", true, false, 1}, {"not live", false, false, 0}, {"captcha", true, true, 0}})
    {
        game.clear_requests();
        live = c.live;
        captcha = c.captcha;
        // Each round needs a new driver, since the roster comes with a driver's first poll and the
        // deadline starts at construction. The clocks run on from round to round, which is why the
        // deadline is checked relative to `mono`.
        cd::ChatDriver driver(ports());
        advance(Ms(8000));
        driver.on_poll_deadline();
        EXPECT_EQ(polls(), c.polls) << c.name;
        EXPECT_EQ(requests_to("/ch.php?lo=1"), c.polls) << c.name << ": the first poll brings the roster";
        // The deadline moves on even when the poll was skipped. Left where it was, it would lie in
        // the past and be due again at once.
        EXPECT_EQ(driver.poll_deadline(), mono + Ms(8000)) << c.name;
    }
}

TEST_F(ChatDriverRig, a_sent_line_posts_the_form_and_reads_the_reply)
{
    cd::ChatDriver driver(ports());
    advance(Ms(1000));
    EXPECT_TRUE(send(driver, "Привет всем!"));
    const auto requests = game.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/ch.php");
    // `lmid=8` is what a driver holds before it has read an answer. The text is form-encoded from
    // cp1251, not UTF-8: `П` is the single byte CF, a space becomes `+` and `!` becomes %21.
    EXPECT_EQ(requests[0].body, "sbmsg=Submit&fyo=&lmid=8&text=%CF%F0%E8%E2%E5%F2+%E2%F1%E5%EC%21");
    EXPECT_EQ(requests[0].header("origin"), game.base_url());
    EXPECT_EQ(requests[0].header("referer"), game.base_url() + "/ch/but.php");
    EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(driver.state().lmid, 77u);
    // The send came 1000 ms after construction, so the next poll is due at 9000 ms, not at the
    // 8000 ms first set.
    EXPECT_EQ(driver.poll_deadline(), mono + Ms(8000)) << "a send puts the poll off";
    EXPECT_EQ(in_flight, 0);

    // The next line carries the id the reply set.
    EXPECT_TRUE(send(driver, "ещё"));
    EXPECT_TRUE(game.requests().back().body.starts_with("sbmsg=Submit&fyo=&lmid=77&text="));
}

TEST_F(ChatDriverRig, send_refusals)
{
    struct Case
    {
        std::string name;
        bool cookie;
        std::string text;
        std::vector<test_support::Reply> replies;
        // An empty string marks a case that must succeed; otherwise the whole error text has to
        // match.
        std::string error;
        std::size_t requests;
        std::vector<Ms> pauses;
    };

    const test_support::Reply busy = reply(503);
    const test_support::Reply odd = reply(599);
    // Four attempts leave three gaps, so a server that stays busy costs 500 + 2000 + 4000 ms. A
    // 403 is final after one request. Text that cp1251 cannot hold and a missing cookie are
    // refused before a request goes out, hence the zero counts. 599 has no standard name, so the
    // message carries a placeholder.
    const std::vector<Case> cases{
        {"no session cookie", false, "привет", {}, "не авторизован", 0, {}},
        {"an emoji", true, "привет 🙂", {}, "сообщение содержит символы, недопустимые в игре", 0, {}},
        {"ill-formed text",
         true,
         std::string("\xff\xfe"),
         {},
         "сообщение содержит символы, недопустимые в игре",
         0,
         {}},
        {"busy four times",
         true,
         "привет",
         {busy, busy, busy, busy},
         "сервер вернул HTTP 503 Service Unavailable",
         4,
         {Ms(500), Ms(2000), Ms(4000)}},
        {"busy, then sent", true, "привет", {busy, reply(200, "set_lmid(9);")}, "", 2, {Ms(500)}},
        {"refused", true, "привет", {reply(403)}, "сервер вернул HTTP 403 Forbidden", 1, {}},
        {"unnamed status",
         true,
         "привет",
         {odd, odd, odd, odd},
         "сервер вернул HTTP 599 <unknown status code>",
         4,
         {Ms(500), Ms(2000), Ms(4000)}},
    };
    for (const auto& c : cases)
    {
        game.clear_requests();
        pauses.clear();
        cookie = c.cookie;
        {
            std::lock_guard lock(mutex);
            send_replies = c.replies;
        }
        live = true;
        // A new driver puts `lmid` back to 8, which the check after a refusal depends on: the case
        // `busy, then sent` leaves 9 behind, and `refused` follows it.
        cd::ChatDriver driver(ports());
        const auto result = send(driver, c.text);
        if (c.error.empty())
        {
            EXPECT_TRUE(result) << c.name << ": " << (result ? "" : result.error());
        }
        else
        {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), c.error) << c.name;
            EXPECT_EQ(driver.state().lmid, 8u) << c.name;
        }
        EXPECT_EQ(game.requests().size(), c.requests) << c.name;
        EXPECT_EQ(pauses, c.pauses) << c.name;
        EXPECT_EQ(in_flight, 0) << c.name;
    }
}

TEST_F(ChatDriverRig, a_send_without_a_live_game_server_names_the_transport_failure)
{
    client = *rozuz_ovezoz::http::Client::build({});
    auto p = ports();
    // The override has to be in place before the ports are moved into the driver. The test counts
    // on nothing listening at port 9 of the loopback address, so the request fails without an HTTP
    // status to report.
    p.main_base = [] {
        return std::string("http://127.0.0.1:9");
    };
    cd::ChatDriver driver(std::move(p));
    const auto result = send(driver, "привет");
    ASSERT_FALSE(result);
    // Just the prefix is compared, which leaves the wording of the transport's own failure open.
    EXPECT_TRUE(result.error().starts_with("отправка сообщения: ")) << result.error();
    EXPECT_EQ(in_flight, 0);
}

TEST_F(ChatDriverRig, a_read_roster_is_published_and_handed_over)
{
    cd::ChatDriver driver(ports());
    driver.handle(chat::command::Refresh{false});
    ASSERT_EQ(rosters.size(), 1u);
    EXPECT_EQ(rosters[0].first.here, 10u);
    EXPECT_EQ(rosters[0].first.users.size(), 7u) << "the eight-field entry is left out";
    // Worked out as the page's number minus the users read, 10 - 7. The entry `h` thus counts
    // among the invisible although the page lists it.
    EXPECT_EQ(rosters[0].first.invisible, 3u);
    EXPECT_EQ(rosters[0].second, wall);
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0].first, "chat:userlist");
    EXPECT_EQ(emitted[0].second["invisible"], 3);
    EXPECT_EQ(emitted[0].second["location"], "Площадь");
    // Start and end fall on the same millisecond because no pause moved the clock; the test with a
    // busy server tells the two stamps apart.
    EXPECT_EQ(driver.state().last_userlist_attempt, wall);
    EXPECT_EQ(driver.state().last_userlist_done, wall);
    EXPECT_EQ(labels, std::vector<std::string>{"chat userlist"});
}

TEST_F(ChatDriverRig, a_busy_user_list_is_tried_four_times_and_publishes_nothing)
{
    {
        std::lock_guard lock(mutex);
        // Exactly as many busy replies as there are attempts. A fifth request would get the
        // default list and publish a roster, so the empty checks below would catch it too.
        userlist_replies.assign(4, reply(546));
    }
    cd::ChatDriver driver(ports());
    const std::uint64_t start = wall;
    driver.handle(chat::command::Refresh{false});
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 4u);
    EXPECT_EQ(pauses, (std::vector<Ms>{Ms(200), Ms(500), Ms(1000)}));
    EXPECT_TRUE(rosters.empty());
    EXPECT_TRUE(emitted.empty());
    EXPECT_EQ(driver.state().last_userlist_attempt, start);
    // 200 + 500 + 1000 ms of pauses. The end is stamped after a failed fetch as well, while the
    // attempt keeps the time at which the first request went out.
    EXPECT_EQ(driver.state().last_userlist_done, start + 1700);
}

TEST_F(ChatDriverRig, a_coalesced_refresh_waits_three_seconds_after_the_last_fetch_began)
{
    cd::ChatDriver driver(ports());
    driver.handle(chat::command::Refresh{false});
    ASSERT_EQ(requests_to("/ch.php?lo=1"), 1u);
    advance(Ms(2999));
    driver.handle(chat::command::Refresh{true});
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 1u) << "at 2999 ms";
    advance(Ms(1));
    driver.handle(chat::command::Refresh{true});
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 2u) << "at 3000 ms";
    // This comes in the same millisecond as the fetch before it, so it would be held back if the
    // three-second rule applied to it.
    driver.handle(chat::command::Refresh{false});
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 3u) << "not coalesced";

    live = false;
    driver.handle(chat::command::Refresh{false});
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 3u) << "not live";
}

TEST_F(ChatDriverRig, a_position_change_asks_for_the_roster_only_after_the_last_fetch)
{
    cd::ChatDriver driver(ports());
    driver.handle(chat::command::Refresh{false});
    const std::uint64_t fetched = wall;
    advance(Ms(100));
    // The clock stands 100 ms past the fetch, but the change is dated to the fetch itself. An
    // equal time counts as already covered by that roster.
    driver.handle(chat::command::PositionChanged{fetched});
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 1u) << "not later than the last fetch";
    EXPECT_FALSE(driver.state().userlist_refresh_at);

    // A change dated ahead of the clock is stored in `userlist_refresh_at` instead of being acted
    // on. The 8000 ms step below passes this time and reaches the poll deadline together.
    driver.handle(chat::command::PositionChanged{wall + 500});
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 1u) << "not come yet";
    EXPECT_EQ(driver.state().userlist_refresh_at, wall + 500);
    advance(Ms(8000));
    driver.on_poll_deadline();
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 2u) << "the first poll after it brings the roster";
    EXPECT_FALSE(driver.state().userlist_refresh_at);

    advance(Ms(10));
    // Just 10 ms after the last fetch, far inside the three seconds that hold back a coalesced
    // refresh, so a position change is not subject to that wait.
    driver.handle(chat::command::PositionChanged{wall});
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 3u) << "come already";
}

TEST_F(ChatDriverRig, roster_intervals_of_the_requesters_and_the_fast_roster)
{
    cd::ChatDriver driver(ports());
    EXPECT_FALSE(driver.roster_deadline()) << "no fetch ended yet";
    driver.handle(chat::command::Refresh{false});
    EXPECT_EQ(driver.roster_deadline(), mono + Ms(10000));

    driver.handle(chat::command::UserlistInterval{20000, 0});
    EXPECT_EQ(driver.state().userlist_interval, 10000u);
    // The second number decides which interval is meant: 3 sets `turbo_interval` and leaves the
    // base as it is, while 1 sets the base, as the 7000 below shows. The clock has not moved since
    // the fetch, so the deadline equals the shortest interval in force.
    driver.handle(chat::command::UserlistInterval{500, 3});
    EXPECT_EQ(driver.state().userlist_interval, 10000u);
    EXPECT_EQ(driver.state().turbo_interval, 500u);
    EXPECT_EQ(driver.roster_deadline(), mono + Ms(500));
    battle = true;
    EXPECT_EQ(driver.roster_deadline(), mono + Ms(10000)) << "a battle page keeps the base interval";
    battle = false;
    driver.handle(chat::command::UserlistInterval{7000, 1});
    EXPECT_EQ(driver.state().userlist_interval, 7000u);
    driver.handle(chat::command::UserlistInterval{10000, 1});
    driver.handle(chat::command::UserlistInterval{10000, 3});
    EXPECT_EQ(driver.state().userlist_interval, 10000u);
    EXPECT_EQ(driver.state().turbo_interval, 10000u);

    // The fast roster under the other intervals goes out without retries.
    driver.handle(chat::command::UserlistInterval{10000, 3});
    driver.handle(chat::command::FastRoster{true, 2000});
    EXPECT_EQ(driver.roster_deadline(), mono + Ms(2000));
    {
        std::lock_guard lock(mutex);
        // The fast fetch uses up one of the four busy replies. The other three stay queued and
        // shape the turbo step further down.
        userlist_replies.assign(4, reply(546));
    }
    advance(Ms(1999));
    driver.on_roster_deadline();
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 1u) << "not due yet";
    advance(Ms(1));
    driver.on_roster_deadline();
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 2u) << "fast: one attempt";
    EXPECT_TRUE(pauses.empty());

    // A turbo under the fast interval wins, with the regular retries.
    driver.handle(chat::command::UserlistInterval{1000, 3});
    // The fast fetch ended at the 2000 ms mark, so the turbo interval of 1000 is due at 3000. The
    // three busy replies left in the queue fail three attempts and the fourth gets the default
    // list: 2 + 4 = 6 requests with three pauses between them.
    advance(Ms(1000));
    driver.on_roster_deadline();
    EXPECT_EQ(requests_to("/ch.php?lo=1"), 6u);
    EXPECT_EQ(pauses.size(), 3u);

    // With `false` the interval is cleared, whatever length comes with it.
    driver.handle(chat::command::FastRoster{false, 2000});
    EXPECT_FALSE(driver.state().fast_roster_interval);
}

TEST_F(ChatDriverRig, a_lost_cookie_forgets_the_roster_times_and_a_new_one_starts_a_backlog)
{
    cd::ChatDriver driver(ports());
    driver.handle(chat::command::PollNow{});
    driver.handle(chat::command::Refresh{false});
    EXPECT_EQ(driver.state().lmid, 40u);
    EXPECT_FALSE(driver.state().backlog);
    cookie = false;
    // The driver notices the loss when it handles a command. It drops the end time of the last
    // fetch, and without that time there is nothing to count a roster deadline from.
    driver.handle(chat::command::PollNow{});
    EXPECT_FALSE(driver.state().initialised);
    EXPECT_FALSE(driver.state().last_userlist_done);
    EXPECT_FALSE(driver.roster_deadline());
    cookie = true;
    driver.handle(chat::command::FastRoster{false, 0});
    game.clear_requests();
    // Not being live keeps the poll from going out while the session is still set up. That makes
    // the fresh state visible: an answer would move `lmid` from 8 to 40 and end the backlog at
    // once.
    live = false;
    driver.handle(chat::command::PollNow{});
    EXPECT_TRUE(driver.state().initialised);
    EXPECT_EQ(driver.state().lmid, 8u);
    EXPECT_TRUE(driver.state().backlog);
    EXPECT_EQ(polls(), 0u);
}

// A relogin or another character swaps the session cookie without a poll
// seeing it gone: the new session's first answer is its backlog, whose
// experience line is no gain, and an answer that comes back under another
// cookie than it went out with is not read at all.
TEST_F(ChatDriverRig, a_new_session_cookie_starts_a_backlog_and_an_answer_across_the_swap_is_dropped)
{
    poll_reply = common::cp1251::encode(
        "<script>add_msg('<font class=chattime>12:00:03</font> Получено боевого опыта: 120');set_lmid(41);</script>");
    cd::ChatDriver driver(ports());
    // The first answer under `s1` is a backlog too: its line is passed on as a message but yields
    // no experience event. That is the first of the two messages counted below.
    driver.handle(chat::command::PollNow{});
    EXPECT_FALSE(driver.state().backlog);
    {
        std::lock_guard lock(mutex);
        session = "s2";
    }
    // Each answer says a line of its own: a line read before is left out of
    // a backlog (tested with the reader).
    poll_reply = common::cp1251::encode(
        "<script>add_msg('<font class=chattime>12:00:04</font> Получено боевого опыта: 120');set_lmid(41);</script>");
    driver.handle(chat::command::PollNow{});
    EXPECT_FALSE(driver.state().backlog);
    EXPECT_EQ(driver.state().session, "s2");
    EXPECT_TRUE(pipeline.events_named("battle:exp").empty()) << "a backlog line counted";
    EXPECT_EQ(pipeline.events_named("chat:message").size(), 2u);

    {
        std::lock_guard lock(mutex);
        // The server handler puts this value in place during the next poll, so that request leaves
        // under `s2` and its answer returns under `s3`.
        session_during_poll = "s3";
    }
    driver.handle(chat::command::PollNow{});
    EXPECT_EQ(pipeline.events_named("chat:message").size(), 2u) << "the old session's answer was read";

    // The next poll reads the new session's own first answer, as a backlog.
    poll_reply = common::cp1251::encode(
        "<script>add_msg('<font class=chattime>12:00:05</font> Получено боевого опыта: 120');set_lmid(41);</script>");
    driver.handle(chat::command::PollNow{});
    EXPECT_EQ(driver.state().session, "s3");
    EXPECT_EQ(pipeline.events_named("chat:message").size(), 3u);
    EXPECT_TRUE(pipeline.events_named("battle:exp").empty());

    // A line that comes within the session counts.
    poll_reply = common::cp1251::encode(
        "<script>add_msg('<font class=chattime>12:00:06</font> Получено боевого опыта: 120');set_lmid(41);</script>");
    driver.handle(chat::command::PollNow{});
    ASSERT_EQ(pipeline.events_named("battle:exp").size(), 1u);
    // Three backlog lines of 120 were read before this one. A single event with 120 shows that
    // none of them was counted.
    EXPECT_EQ(pipeline.events_named("battle:exp")[0].payload["total"], 120);
}

TEST(ChatDriverTask, serves_commands_and_ends_when_the_channel_closes)
{
    // Here the driver runs on its own thread, gets its commands through a channel and uses the
    // real monotonic clock. The roster and pause ports keep their defaults.
    test_support::TestServer game;
    game.otherwise([](const test_support::RecordedRequest&) { return reply(200, "set_lmid(12);"); });
    auto client = *rozuz_ovezoz::http::Client::build({});
    test_support::PipelineFixture pipeline;
    cd::ChatDriverPorts p;
    p.session_cookie = [] {
        return std::optional<std::string>("s1");
    };
    p.session_live = [] {
        return true;
    };
    p.captcha_active = [] {
        return false;
    };
    p.on_battle_page = [] {
        return false;
    };
    p.now_ms = [] {
        return std::uint64_t{1'738'368'000'000};
    };
    p.monotonic = [] {
        return rt::Clock::now();
    };
    p.subsecond_ns = [] {
        return std::uint64_t{1};
    };
    p.client = [client] {
        return client;
    };
    p.main_base = [&game] {
        return game.base_url();
    };
    p.begin_request = [](std::string_view) {
        return std::shared_ptr<void>();
    };
    p.reader.pipeline = pipeline.ports();
    auto [sender, receiver] = rt::unbounded_channel<chat::ChatCommand>();
    std::atomic<bool> ended{false};
    // The receiver is moved into the closure, and `mutable` allows it to be moved on into
    // chat_driver(). The rest is captured by reference, and `ended` is set once the loop has
    // returned.
    std::thread task([&, receiver = std::move(receiver)]() mutable {
        cd::chat_driver(std::move(p), std::move(receiver));
        ended = true;
    });
    auto [reply, answer] = rt::oneshot<chat::SendResult>();
    ASSERT_TRUE(sender.send(chat::command::Send{"привет", std::move(reply)}));
    // The time limit turns a missing answer into a failed check instead of a hang.
    auto sent = answer.recv_until(rt::Clock::now() + std::chrono::seconds(5));
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
    ASSERT_TRUE(sender.send(chat::command::PollNow{}));
    // One send and one poll. The first scheduled poll is eight seconds away, so it does not
    // disturb the count.
    EXPECT_TRUE(test_support::wait_for([&] { return game.requests().size() == 2; }));
    EXPECT_EQ(game.requests()[1].target, "/ch.php?0.000000001&show=1&fyo=0");
    {
        // This is the sole sender. Moving it into the inner scope destroys it at the closing
        // brace, which closes the channel.
        auto gone = std::move(sender);
    }
    EXPECT_TRUE(test_support::wait_for([&] { return ended.load(); }));
    task.join();
}

} // namespace

} // namespace chat_driver_test
