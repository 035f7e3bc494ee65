// The chat driver's waits, session opening and refusals: the offline wait
// answers every request and keeps its deadline, the long poll's session
// answer decides between a session, a refusal and a failed attempt, and each
// refusal leaves the hold, the status and the log line it should.

#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/upstream/upstream.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/watch.hpp"
#include "support/chat_service/chat_service.hpp"
#include "support/test_server.hpp"

namespace driver_test
{

namespace
{

namespace gc = rozuz_ovezoz::plugins::global_chat;
namespace dr = gc::driver;
namespace fr = gc::frames;
namespace rq = gc::requests;
namespace st = gc::state;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t WALL_SECS = 1'800'000'000;

struct Driver
{
    Driver()
        : Driver(rt::watch_channel(rq::GlobalChatSettings{}), rt::unbounded_channel<rq::GlobalChatRequest>())
    {}

    Driver(
        std::pair<rt::WatchSender<rq::GlobalChatSettings>, rt::WatchReceiver<rq::GlobalChatSettings>> watch,
        std::pair<rt::Sender<rq::GlobalChatRequest>, rt::Receiver<rq::GlobalChatRequest>> channel)
        : settings(std::move(watch.first))
        , requests(std::move(channel.first))
        , context(ports(std::move(watch.second), std::move(channel.second)))
    {}

    dr::DriverPorts ports(
        rt::WatchReceiver<rq::GlobalChatSettings> settings_end,
        rt::Receiver<rq::GlobalChatRequest> requests_end)
    {
        dr::DriverPorts out{
            .state = {.slot = &slot, .sink = &sink},
            .settings = std::move(settings_end),
            .requests = std::move(requests_end),
            .read_credentials = {},
            .base = {},
            .client = {},
            .own_card = {},
            .record_line = {},
            .emit_error = {},
            .wall_ms = [] { return WALL_SECS * 1000; },
            .stop = stop.get_token()};
        return out;
    }

    [[nodiscard]] st::GlobalChatState state() const
    {
        return st::read_state(slot);
    }

    st::StateSlot slot;
    test_support::RecordingSink sink;
    std::stop_source stop;
    rt::WatchSender<rq::GlobalChatSettings> settings;
    rt::Sender<rq::GlobalChatRequest> requests;
    dr::GlobalChatContext context;
};

// Sends a line and a moderation request, one after the other, and returns
// each answer's text.
std::pair<std::string, std::string> ask_both(const rt::Sender<rq::GlobalChatRequest>& requests)
{
    auto [post_reply, post_answer] = rt::oneshot<rq::Reply<rq::Posted>>();
    (void)requests.send(rq::Post{.frame = fr::client::Send{.text = "hi"}, .reply = std::move(post_reply)});
    auto posted = post_answer.recv_until(rt::Clock::now() + 5s);
    auto [ask_reply, ask_answer] = rt::oneshot<rq::Reply<fr::ServerFrame>>();
    (void)requests.send(rq::Ask{.request = rq::mod::State{}, .reply = std::move(ask_reply)});
    auto asked = ask_answer.recv_until(rt::Clock::now() + 5s);
    const auto text = [](const auto& got) {
        const auto* s = got ? std::get_if<std::string>(&*got) : nullptr;
        return s != nullptr ? *s : std::string("no text");
    };
    return {text(posted), text(asked)};
}

TEST(OfflineWait, answers_every_request_at_once_and_keeps_its_deadline)
{
    Driver driver;
    std::atomic<bool> answered = false;
    std::pair<std::string, std::string> texts;
    std::thread asker([&] {
        std::this_thread::sleep_for(50ms);
        texts = ask_both(driver.requests);
        answered = true;
    });
    const auto start = Clock::now();
    dr::offline_wait(driver.context, 600ms);
    const auto waited = Clock::now() - start;
    const bool answered_during_wait = answered;
    asker.join();
    EXPECT_TRUE(answered_during_wait);
    EXPECT_EQ(texts.first, rq::NO_CONNECTION);
    EXPECT_EQ(texts.second, rq::NO_CONNECTION);
    EXPECT_GE(waited, 600ms);
}

TEST(OfflineWait, ends_early_when_the_settings_change)
{
    Driver driver;
    std::thread writer([&] {
        std::this_thread::sleep_for(50ms);
        (void)driver.settings.send(rq::GlobalChatSettings{.enabled = true, .trade = true});
    });
    const auto start = Clock::now();
    dr::offline_wait(driver.context, 30s);
    writer.join();
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST(HandleRefusal, stopping_codes_hold_and_log_pausing_codes_only_pause)
{
    const rq::ChatCredentials credentials{.nick = "Ник", .cookie = "ZadurAruv=s1; RuduvEder=x", .puid = "7"};

    struct Case
    {
        fr::ErrorCode code;
        std::optional<std::uint64_t> until;
        std::optional<dr::HoldKind> hold;
        std::chrono::seconds held; // for a deadline: how long from now
        st::GlobalChatStatus status;
        std::string log; // empty: no "stopped" line
    };
    using enum fr::ErrorCode;
    using S = st::GlobalChatStatus;
    const Case cases[] = {
        {Banned, WALL_SECS + 30, dr::HoldKind::Deadline, 60s, S::Banned, "Banned"},
        {Banned, WALL_SECS - 500, dr::HoldKind::Deadline, 60s, S::Banned, "Banned"},
        {Banned, WALL_SECS + 7200, dr::HoldKind::Deadline, 7200s, S::Banned, "Banned"},
        {Banned, std::nullopt, dr::HoldKind::UntilCredentialsChange, 0s, S::Banned, "Banned"},
        // An end past what the clock can hold gives no deadline.
        {Banned, UINT64_MAX, dr::HoldKind::UntilCredentialsChange, 0s, S::Banned, "Banned"},
        {AuthFailed, std::nullopt, dr::HoldKind::UntilCredentialsChange, 0s, S::AuthFailed, "AuthFailed"},
        {Version, std::nullopt, dr::HoldKind::ForGood, 0s, S::Outdated, "Version"},
        {TooManyConnections, std::nullopt, std::nullopt, 0s, S::Offline, ""},
        {AuthThrottled, std::nullopt, std::nullopt, 0s, S::Offline, ""},
        {RateLimited, std::nullopt, std::nullopt, 0s, S::Offline, ""},
        {Muted, std::nullopt, std::nullopt, 0s, S::Offline, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(fr::error_code_log_name(c.code));
        Driver driver;
        // A stopped driver: a pause returns at once instead of waiting it out.
        driver.stop.request_stop();
        // A refused sign-in already tried once more with these credentials.
        driver.context.auth_retried = rq::credentials_fingerprint(credentials);
        common::log::ScopedCapture capture;
        const auto before = Clock::now();
        dr::handle_refusal(
            driver.context,
            dr::Refusal{.code = c.code, .retry_after = 5, .until = c.until},
            credentials);
        const auto after = Clock::now();

        EXPECT_EQ(driver.state().status, c.status);
        const std::string stopped = "INFO rozuz_ovezoz::plugins::global_chat: global chat: stopped";
        if (c.log.empty())
        {
            EXPECT_FALSE(test_support::logged_prefix(capture, stopped));
        }
        else
        {
            EXPECT_TRUE(test_support::logged(capture, stopped + " (" + c.log + ")"));
        }
        ASSERT_EQ(driver.context.hold.has_value(), c.hold.has_value());
        if (!c.hold)
        {
            EXPECT_EQ(driver.context.attempts, 1U);
            continue;
        }
        const auto& hold = *driver.context.hold;
        EXPECT_EQ(hold.kind, *c.hold);
        EXPECT_EQ(hold.status, c.status);
        if (c.code != Version)
        {
            EXPECT_EQ(hold.fingerprint, rq::credentials_fingerprint(credentials));
        }
        if (hold.kind == dr::HoldKind::Deadline)
        {
            EXPECT_GE(hold.deadline, before + c.held);
            EXPECT_LE(hold.deadline, after + c.held);
        }
        if (c.code == Banned)
        {
            EXPECT_EQ(driver.state().banned_until, c.until);
        }
    }
}

// A sign-in refused right after a login may be the service not knowing the
// new session yet: the first refusal only pauses; the second for the same
// credentials holds and tells the player; other credentials get their own try.
TEST(HandleRefusal, a_refused_sign_in_is_tried_once_more_then_held_and_told)
{
    const rq::ChatCredentials first{.nick = "Ник", .cookie = "ZadurAruv=s1", .puid = "7"};
    const rq::ChatCredentials fresh{.nick = "Ник", .cookie = "ZadurAruv=s2", .puid = "7"};
    Driver driver;
    driver.stop.request_stop();
    std::vector<std::string> told;
    driver.context.ports.emit_error = [&](const std::string& text) {
        told.push_back(text);
    };
    const dr::Refusal refused{.code = fr::ErrorCode::AuthFailed, .retry_after = std::nullopt, .until = std::nullopt};

    common::log::ScopedCapture capture;
    dr::handle_refusal(driver.context, refused, first);
    EXPECT_FALSE(driver.context.hold.has_value());
    EXPECT_EQ(driver.state().status, st::GlobalChatStatus::Offline);
    EXPECT_EQ(driver.context.attempts, 1U);
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(test_support::logged_prefix(capture, "INFO rozuz_ovezoz::plugins::global_chat: global chat: stopped"));

    dr::handle_refusal(driver.context, refused, fresh);
    EXPECT_FALSE(driver.context.hold.has_value()) << "fresh credentials get their own second try";

    dr::handle_refusal(driver.context, refused, fresh);
    ASSERT_TRUE(driver.context.hold.has_value());
    EXPECT_EQ(driver.context.hold->kind, dr::HoldKind::UntilCredentialsChange);
    EXPECT_EQ(driver.context.hold->fingerprint, rq::credentials_fingerprint(fresh));
    EXPECT_EQ(driver.state().status, st::GlobalChatStatus::AuthFailed);
    EXPECT_EQ(told, std::vector<std::string>{std::string(dr::AUTH_REFUSED)});
    EXPECT_TRUE(
        test_support::logged(capture, "INFO rozuz_ovezoz::plugins::global_chat: global chat: stopped (AuthFailed)"));
}

TEST(OpenConnection, the_session_answer_opens_refuses_or_fails_the_long_poll)
{
    test_support::chat_service::ChatService chat;
    chat.set_account({.nick = "N", .session = "s"});
    const rq::ChatCredentials credentials{.nick = "N", .cookie = "ZadurAruv=s", .puid = "7"};
    const std::string hello = R"({"t":"hello","v":3,"you":{"nick":"N","level":1,"align":0},"roster":[],"seq":1,)"
                              R"("limits":{"max_len":200,"max_smileys":3,"rate_per_sec":1,"burst":3}})";

    struct Case
    {
        int status;
        std::string body;
        std::optional<fr::ErrorCode> refused; // none: the attempt failed
    };

    const Case cases[] = {
        {200, R"({"sid":"x","hello":)" + hello + "} trailing", std::nullopt},
        {200, R"({"sid":"x","hello":{"t":"hello"}})", std::nullopt},
        {403, R"({"t":"error","code":"banned","until":4000000000})", fr::ErrorCode::Banned},
        {429, R"({"t":"error","code":"auth_throttled","retry_after":5})", fr::ErrorCode::AuthThrottled},
        {403, "forbidden", std::nullopt},
        {500, R"({"t":"pong"})", std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        Driver driver;
        driver.context.ports.base = [&] {
            return chat.base_url();
        };
        driver.context.ports.client = *rozuz_ovezoz::upstream::build_proxied_client(std::nullopt, 10s);
        chat.answer_next_session(c.status, c.body);
        auto result = dr::open_connection(driver.context, credentials, dr::TransportKind::LongPoll);
        if (c.refused)
        {
            const auto* refusal = std::get_if<dr::Refusal>(&result);
            ASSERT_NE(refusal, nullptr);
            EXPECT_EQ(refusal->code, *c.refused);
        }
        else
        {
            EXPECT_TRUE(std::holds_alternative<dr::Failed>(result));
        }
    }
    const auto exchanges = chat.http_exchanges();
    ASSERT_FALSE(exchanges.empty());
    EXPECT_EQ(exchanges[0].target, "/session");
    EXPECT_EQ(exchanges[0].body, R"({"t":"auth","v":3,"nick":"N","cookie":"ZadurAruv=s","client":"keldmark"})");
}

TEST(OpenConnection, a_long_poll_session_polls_from_cursor_zero_then_from_the_answer)
{
    test_support::chat_service::ChatService chat;
    chat.set_account({.nick = "N", .session = "s"});
    std::vector<nlohmann::json> backlog;
    for (int i = 0; i < 7; ++i)
    {
        backlog.push_back(nlohmann::json{{"from", "Гость"}, {"text", "строка " + std::to_string(i)}});
    }
    chat.set_backlog(backlog);
    Driver driver;
    driver.context.ports.base = [&] {
        return chat.base_url();
    };
    driver.context.ports.client = *rozuz_ovezoz::upstream::build_proxied_client(std::nullopt, 10s);
    auto result = dr::open_connection(
        driver.context,
        {.nick = "N", .cookie = "ZadurAruv=s", .puid = "7"},
        dr::TransportKind::LongPoll);
    auto* opened = std::get_if<dr::Opened>(&result);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(std::holds_alternative<fr::server::Hello>(opened->first));
    for (int i = 0; i < 7; ++i)
    {
        auto frame = opened->transport.receive_server_frame(rt::Clock::now() + 5s);
        ASSERT_TRUE(frame);
        const auto* msg = std::get_if<fr::server::Msg>(&*frame);
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->text, "строка " + std::to_string(i));
    }
    std::vector<std::string> polls;
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            polls.clear();
            for (const auto& exchange : chat.http_exchanges())
            {
                if (exchange.target.starts_with("/poll?"))
                {
                    polls.push_back(exchange.target);
                }
            }
            return !polls.empty();
        },
        5s));
    EXPECT_TRUE(polls[0].ends_with("&cursor=0")) << polls[0];
    // The second poll is still waiting at the double: its target shows once it
    // is answered, which a broadcast brings about.
    chat.broadcast(nlohmann::json{{"t", "pong"}});
    ASSERT_TRUE(opened->transport.receive_server_frame(rt::Clock::now() + 5s));
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const auto exchanges = chat.http_exchanges();
            return std::any_of(exchanges.begin(), exchanges.end(), [](const auto& e) {
                return e.target.starts_with("/poll?") && e.target.ends_with("&cursor=7");
            });
        },
        5s));
}

} // namespace

} // namespace driver_test
