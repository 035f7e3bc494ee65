/*
 * Runs the Telegram notice driver against a local HTTP server and checks what it posts, how long
 * it waits, what it reports and what it logs. The fixture's `ports` joins the driver to that
 * server and records waits and reports instead of acting on them. `run` queues the notices, closes
 * the channel and then runs the driver on the test's own thread, so the results are complete when
 * it returns. The flush tests do without the fixture and hold the receiving end of the channel
 * themselves.
 */
#include "rozuz_ovezoz/plugins/telegram/telegram.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "support/test_server.hpp"

namespace telegram_telegram_test
{

namespace
{

namespace tg = rozuz_ovezoz::plugins::telegram;
using nlohmann::json;
using test_support::Reply;

const std::string TOKEN = "777:Bot_token-Secret";
const std::string SEND_PATH = "/bot" + TOKEN + "/sendMessage";

// Asks for the connection to be closed after the reply, so a retry comes in over a new one.
Reply json_reply(int status, const json& body)
{
    return Reply{
        .status = status,
        .headers = {{"Content-Type", "application/json"}, {"Connection", "close"}},
        .body = body.dump()};
}

// The Bot API double's driver, with recorded pauses and status reports.
class TelegramDriver : public ::testing::Test
{
protected:
    // Builds a fresh set on each call, with every hook tied to this fixture. A test may replace
    // single members before passing the set on, as the ones for a malformed token and for an
    // unreachable address do.
    tg::TelegramPorts ports()
    {
        auto client = rozuz_ovezoz::http::Client::build({});
        EXPECT_TRUE(client);
        tg::TelegramSettings settings;
        settings.enabled = true;
        settings.token = TOKEN;
        settings.chat_id = "-42";
        return tg::TelegramPorts{
            .settings =
                [this, settings] {
                    // The switch is read from the fixture whenever the driver asks for its
                    // settings. The rest is a copy made when the ports were built.
                    std::lock_guard lock(mutex);
                    auto out = settings;
                    out.enabled = enabled;
                    return out;
                },
            .nick = [] { return std::optional<std::string>("Иван"); },
            .client = client ? *client : nullptr,
            .api_base = server.base_url(),
            .report =
                [this](const std::string& error) {
                    std::lock_guard lock(mutex);
                    reports.push_back(error);
                },
            .stop = {},
            .pause =
                [this](std::chrono::milliseconds delay, const rt::StopToken&) {
                    // Records the wait and returns at once, so a minute's wait costs the test no
                    // time. After the `true` the driver goes on to its second attempt.
                    std::lock_guard lock(mutex);
                    pauses.push_back(delay);
                    return true;
                },
        };
    }

    // Runs the driver over `messages` to the channel's close.
    void run(std::vector<tg::Notice> notices)
    {
        // The notices are all queued before the driver starts, so it meets them in the order
        // given.
        auto [sender, receiver] = rt::unbounded_channel<tg::TelegramMessage>();
        for (auto& one : notices)
        {
            ASSERT_TRUE(sender.send(tg::TelegramMessage(std::move(one))));
        }
        {
            // Moving the sender into a local that dies with this block closes the channel. Without
            // that the driver would wait for more messages after the last notice and never return.
            auto drop = std::move(sender);
        }
        tg::run_telegram_driver(ports(), std::move(receiver));
    }

    // Counts by exact path, so a request sent to some other address would not pass for a post.
    std::size_t posts() const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
        {
            count += request.path == SEND_PATH ? 1 : 0;
        }
        return count;
    }

    common::log::ScopedCapture capture;
    test_support::TestServer server;
    std::mutex mutex;
    bool enabled = true;
    std::vector<std::string> reports;
    std::vector<std::chrono::milliseconds> pauses;
};

TEST_F(TelegramDriver, a_notice_is_posted_as_the_chat_id_and_the_three_line_text)
{
    server.on("POST", SEND_PATH, json_reply(200, {{"ok", false}}));
    run({tg::Notice{"Капча в бою", "Бой остановлен — требуется решение."}});
    const auto requests = server.requests();
    // Has to stop the test on a mismatch, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    // The text is built from three parts, one to a line: the bell with the nick, the title, the
    // body. Comparing the dumped strings works because the JSON library keeps object keys sorted.
    EXPECT_EQ(
        requests[0].body,
        json({{"chat_id", "-42"}, {"text", "🔔 Иван\nКапча в бою\nБой остановлен — требуется решение."}}).dump());
    // "ok" false with a 2xx status still counts as sent.
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(pauses.empty());
}

TEST_F(TelegramDriver, a_rate_limit_waits_its_retry_after_and_sends_once_more)
{
    std::atomic<int> calls = 0;
    server.on("POST", SEND_PATH, [&](const test_support::RecordedRequest&) {
        // The first request is turned away with a wait of 7 seconds and the one after it is
        // accepted, so one notice makes two posts with one pause between them.
        return ++calls == 1 ? json_reply(429, {{"ok", false}, {"parameters", {{"retry_after", 7}}}})
                            : json_reply(200, {{"ok", true}});
    });
    run({tg::Notice{"T", "B"}});
    EXPECT_EQ(posts(), 2U);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{std::chrono::seconds(7)});
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::plugins::telegram: telegram: send failed (превышен лимит сообщений (retry_after 7s)), "
        "retrying in 7s"));
    // The first failure was made good by the retry, so it stays a debug line and no status report
    // goes out.
    EXPECT_TRUE(reports.empty());
}

TEST_F(TelegramDriver, a_long_rate_limit_waits_a_minute_and_words_it_so)
{
    // The server asks for 600 seconds on both attempts. The wait is cut to 60, and the report
    // gives the shortened figure and not the one from the server.
    server.on("POST", SEND_PATH, json_reply(429, {{"parameters", {{"retry_after", 600}}}}));
    run({tg::Notice{"T", "B"}});
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{std::chrono::seconds(60)});
    EXPECT_EQ(reports, std::vector<std::string>{"превышен лимит сообщений (retry_after 60s)"});
}

TEST_F(TelegramDriver, a_failure_streak_warns_each_time_and_reports_once)
{
    server.on(
        "POST",
        SEND_PATH,
        Reply{.status = 502, .headers = {{"Connection", "close"}}, .body = "<html>bad</html>"});
    run({tg::Notice{"a", "1"}, tg::Notice{"b", "2"}, tg::Notice{"c", "3"}});
    // Three notices with two attempts each make six posts. They lead to three warnings, one for
    // each notice given up, but to a single report, as the same streak goes on.
    EXPECT_EQ(posts(), 6U);
    // The body is not JSON, so the error text is the bare status.
    EXPECT_EQ(reports, std::vector<std::string>{"HTTP 502"});
    std::size_t warnings = 0;
    for (const auto& line : capture.lines())
    {
        warnings += line == "WARN rozuz_ovezoz::plugins::telegram: telegram: send failed: HTTP 502" ? 1 : 0;
        // The token is part of the request path, so an error text that quoted the address would
        // carry it into the log.
        EXPECT_EQ(line.find(TOKEN), std::string::npos) << line;
        EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
    }
    EXPECT_EQ(warnings, 3U);

    // A success ends the streak; the next failure reports again.
    std::atomic<int> calls = 0;
    // Takes the place of the 502 reply. Notice "d" gets the 200, and both attempts for "e" get the
    // 400.
    server.on("POST", SEND_PATH, [&](const test_support::RecordedRequest&) {
        return ++calls == 1 ? json_reply(200, {{"ok", true}})
                            : json_reply(400, {{"ok", false}, {"description", "Bad Request: chat not found"}});
    });
    run({tg::Notice{"d", "4"}, tg::Notice{"e", "5"}});
    // Looks at the last report because the list still holds the one from the first run. Here the
    // body is JSON, and its description follows the status.
    EXPECT_EQ(reports.back(), "HTTP 400: Bad Request: chat not found");
}

TEST_F(TelegramDriver, a_notice_with_telegram_off_is_dropped_silently)
{
    // Must be set before the run, as the settings are asked for while the driver works.
    enabled = false;
    run({tg::Notice{"a", "1"}});
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(TelegramDriver, a_token_not_of_the_bot_form_fails_the_send_without_a_request)
{
    // Starts from the fixture's ports and swaps the settings alone, so pauses and reports are
    // still recorded.
    auto p = ports();
    p.settings = [] {
        tg::TelegramSettings settings;
        settings.enabled = true;
        // The slashes and the question mark would change the path and start a query if they were
        // put into an address. The send fails before any request is made.
        settings.token = "777/../getMe?x";
        settings.chat_id = "-42";
        return settings;
    };
    auto [sender, receiver] = rt::unbounded_channel<tg::TelegramMessage>();
    ASSERT_TRUE(sender.send(tg::TelegramMessage(tg::Notice{"a", "1"})));
    ASSERT_TRUE(sender.send(tg::TelegramMessage(tg::Notice{"b", "2"})));
    {
        auto drop = std::move(sender);
    }
    tg::run_telegram_driver(std::move(p), std::move(receiver));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(pauses.empty()) << "no retry";
    // Both notices fail, which gives two warnings, but they belong to one streak and so to one
    // report. Another try with the same token could not end differently, hence no pause.
    EXPECT_EQ(reports, std::vector<std::string>{"токен бота неверного формата"});
    EXPECT_EQ(
        std::ranges::count(
            capture.lines(),
            std::string("WARN rozuz_ovezoz::plugins::telegram: telegram: send failed: токен бота неверного формата")),
        2);
}

TEST_F(TelegramDriver, a_request_that_gets_no_answer_never_shows_the_address)
{
    auto p = ports();
    // Points at a local port where no server is expected, so the failure comes from the connection
    // and not from a reply.
    p.api_base = "http://127.0.0.1:1";
    tg::TelegramSettings settings;
    settings.token = TOKEN;
    settings.chat_id = "1";
    auto sent = tg::send_message(p, settings, "x");
    ASSERT_FALSE(sent);
    // Checks the opening words alone, since what follows depends on the system's own error.
    EXPECT_TRUE(sent.error().text.starts_with("запрос не удался: ")) << sent.error().text;
    EXPECT_EQ(sent.error().text.find(TOKEN), std::string::npos) << sent.error().text;
    EXPECT_EQ(sent.error().text.find("127.0.0.1:1/bot"), std::string::npos) << sent.error().text;
    // Without a reply there is no `retry_after` to go by, and the error carries a wait of 5
    // seconds.
    EXPECT_EQ(sent.error().wait_secs, 5U);
}

TEST(TelegramFlush, a_flush_is_answered_after_the_notices_before_it)
{
    common::log::ScopedCapture capture;
    auto [sender, receiver] = rt::unbounded_channel<tg::TelegramMessage>();
    rozuz_ovezoz::events::event_sender::EventSender<tg::TelegramMessage> to{std::move(sender), "telegram message"};
    std::vector<std::string> order;
    std::mutex mutex;
    // Plays the driver: it notes the titles and answers a flush when it gets to one. The loop ends
    // when the channel is closed and `recv` comes back empty.
    std::thread driver([&receiver, &order, &mutex] {
        while (auto message = receiver.recv())
        {
            if (auto* flush = std::get_if<tg::Flush>(&*message))
            {
                (void)flush->reply.send(std::monostate{});
            }
            else
            {
                std::lock_guard lock(mutex);
                order.push_back(std::get<tg::Notice>(*message).title);
            }
        }
    });
    ASSERT_TRUE(to.sender.send(tg::TelegramMessage(tg::Notice{"first", ""})));
    // The flush goes into the same queue behind the notice, so an answer means that the notice has
    // already been taken out and noted.
    EXPECT_TRUE(tg::flush_telegram(to, std::chrono::seconds(5)));
    {
        // The thread is still running at this point, so the list is read under its lock.
        std::lock_guard lock(mutex);
        EXPECT_EQ(order, std::vector<std::string>{"first"});
    }
    {
        // Drops the last sender, which ends the thread's loop. The `join` below would otherwise
        // wait for ever.
        auto drop = std::move(to);
    }
    driver.join();
}

TEST(TelegramFlush, an_unanswered_flush_gives_up_at_its_deadline)
{
    common::log::ScopedCapture capture;
    auto [sender, receiver] = rt::unbounded_channel<tg::TelegramMessage>();
    // The receiver stays alive but nobody reads from it, so the flush is accepted into the queue
    // and can end only at its deadline.
    const rozuz_ovezoz::events::event_sender::EventSender<tg::TelegramMessage> to{sender, "telegram message"};
    EXPECT_FALSE(tg::flush_telegram(to, std::chrono::milliseconds(20)));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::plugins::telegram: telegram: flush timed out after 20ms; continuing"));
    // The auto-logout's wait gives up as silently: its caller logs the line once.
    EXPECT_FALSE(tg::await_telegram_flush(to, std::chrono::milliseconds(20)));
    // Two flushes have timed out by now, yet there is a single record: the first call logged its
    // line and the second added none.
    EXPECT_EQ(capture.sink().records_for("rozuz_ovezoz::plugins::telegram").size(), 1u);
    auto closed = std::move(receiver);
}

} // namespace

} // namespace telegram_telegram_test
