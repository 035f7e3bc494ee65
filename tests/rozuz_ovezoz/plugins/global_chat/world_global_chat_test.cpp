// The real engine's cross-player chat over the game world double and the chat
// service double: the logged-in character's cookies open a session, the
// service's roster shows, a line goes out and its echo is stored and shown,
// refused WebSocket upgrades move the chat to the long poll, and turning the
// feature off says goodbye.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"
#include "rozuz_ovezoz/plugins/global_chat/handle.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "runtime/oneshot.hpp"
#include "support/chat_service/chat_service.hpp"
#include "support/game_world/game_world.hpp"

namespace world_global_chat_test
{

namespace
{

namespace gw = test_support::game_world;
namespace gc = rozuz_ovezoz::plugins::global_chat;
namespace cs = test_support::chat_service;
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Each test runs on the fixture below, whose constructor logs a character in on the game world
// double, gives the chat double an account with the resulting cookie, and points the chat's base
// address at that double. A test scripts the double where it needs to, switches the feature on,
// calls init_global_chat and waits for a status. Outcomes arrive asynchronously, so they are
// polled from the harness's recorded events and from the frames, handshakes and HTTP exchanges the
// double keeps. Commands enter through the request channel and are answered on a oneshot.
constexpr std::string_view NICK = "Лесник";

// Members are public because expect_held, a free function outside the fixture, calls
// switch_feature, context and status.
class WorldGlobalChat : public ::testing::Test
{
public:
    // The order matters: the character must exist before the login, the login must fill the cookie
    // jar before the cookie is read, and the account needs that cookie, all before a test starts
    // the driver.
    WorldGlobalChat()
    {
        world.add_character({.nick = std::string(NICK), .password = "pw"});
        const auto logged = test_support::login_on_world(context(), std::string(NICK), "pw");
        // ASSERT_ macros return from the function and cannot be used in a constructor, so a failed
        // login is recorded and construction goes on.
        EXPECT_TRUE(logged) << (logged ? "" : logged.error());
        // A missing cookie turns into an empty text, which the check below reports.
        session = rozuz_ovezoz::session::post_login::jar_cookie(
                      *context().proxy_state,
                      rozuz_ovezoz::session::post_login::SESSION_COOKIE)
                      .value_or("");
        EXPECT_FALSE(session.empty());
        // The account expects the cookie the world has just issued, so a sign-in succeeds only if
        // the driver passes on the real login's value.
        chat.set_account({.nick = std::string(NICK), .session = "ZadurAruv=" + session});
        // One entry is given here; the connect test finds it second in a roster of two.
        chat.set_roster({json{{"nick", "Гость"}, {"level", 7}, {"align", 1}}});
        *rozuz_ovezoz::locks::lock_named(context().global_chat->base, gc::requests::BASE_SLOT) = chat.base_url();
    }

    rozuz_ovezoz::engine::context::EngineContext& context()
    {
        return harness.context();
    }

    // Trade stays true both ways, so switching changes a single field.
    void switch_feature(bool on)
    {
        (void)context().global_chat->settings.send_if_changed({.enabled = on, .trade = true});
    }

    // Gives the latest published status, or an empty text before the first event or when the
    // payload has no "status"; a wait for a named status then simply goes on.
    [[nodiscard]] std::string status() const
    {
        const auto events = harness.events_named("global_chat:state");
        return events.empty() ? "" : events.back().payload.value("status", "");
    }

    // Searches the whole history, because a brief status such as "connecting" can come and go
    // between two polls of status().
    [[nodiscard]] bool saw_status(std::string_view wanted) const
    {
        for (const auto& event : harness.events_named("global_chat:state"))
        {
            if (event.payload.value("status", "") == wanted)
            {
                return true;
            }
        }
        return false;
    }

    // Waits for a request's answer: the text of a refusal, none for a value.
    template <class T>
    static std::optional<std::string> refusal_text(rt::OneshotReceiver<gc::requests::Reply<T>>& answer)
    {
        // The limit makes a request nobody answers fail the test instead of hanging it.
        auto got = answer.recv_until(rt::Clock::now() + 10s);
        if (!got)
        {
            // This text is neither none nor a refusal the tests expect, so a lost answer fails
            // both kinds of comparison.
            return "no answer";
        }
        // A refusal is the string alternative of the reply; whatever else it holds counts as
        // success, and its value is not looked at.
        if (const auto* text = std::get_if<std::string>(&*got))
        {
            return *text;
        }
        return std::nullopt;
    }

    // Posts a line request as the send command does and waits for its answer.
    std::optional<std::string> post(gc::frames::ClientFrame frame)
    {
        // The sending half travels inside the request and the receiving half stays here, so the
        // answer belongs to this one call.
        auto [reply, answer] = rt::oneshot<gc::requests::Reply<gc::requests::Posted>>();
        EXPECT_TRUE(context().global_chat->requests.sender.sender.send(
            gc::requests::GlobalChatRequest{gc::requests::Post{.frame = std::move(frame), .reply = std::move(reply)}}));
        return refusal_text(answer);
    }

    // Puts a moderation request as the moderation commands do and waits for
    // its answer.
    std::optional<std::string> ask(gc::requests::ModRequest request)
    {
        // Same path as post, but a moderation request is answered with a server frame, hence the
        // other reply type.
        auto [reply, answer] = rt::oneshot<gc::requests::Reply<gc::frames::ServerFrame>>();
        EXPECT_TRUE(context().global_chat->requests.sender.sender.send(gc::requests::GlobalChatRequest{
            gc::requests::Ask{.request = std::move(request), .reply = std::move(reply)}}));
        return refusal_text(answer);
    }

    // Looks for an exact match in any line event so far. A line goes out under "text" and is shown
    // under "msg".
    [[nodiscard]] bool line_shown(std::string_view text) const
    {
        for (const auto& event : harness.events_named("global_chat:line"))
        {
            if (event.payload.value("msg", "") == text)
            {
                return true;
            }
        }
        return false;
    }

    // Compares whole frames: an extra or missing member is a mismatch, while the order of members
    // does not count.
    [[nodiscard]] bool client_sent(const json& frame) const
    {
        for (const auto& sent : chat.client_frames())
        {
            if (sent == frame)
            {
                return true;
            }
        }
        return false;
    }

    // The text of every day file under "chat-global".
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> day_files() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        const fs::path root = harness.box.path("data") / "chat-global";
        std::error_code error;
        // With the error code overload a folder that does not exist yet gives an empty result
        // instead of an exception.
        for (const auto& entry : fs::recursive_directory_iterator(root, error))
        {
            if (entry.is_regular_file())
            {
                std::ifstream in(entry.path());
                // Keeps the file's name beside its content, since the tests check both.
                out.emplace_back(
                    entry.path().filename().string(),
                    std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
            }
        }
        return out;
    }

    // The world must be declared before the harness, which is built from its address.
    gw::GameWorld world;
    test_support::ProxyHarness harness{world.base_url()};
    cs::ChatService chat;
    std::string session;
};

TEST_F(WorldGlobalChat, connects_with_the_game_cookies_sends_a_line_and_says_goodbye)
{
    switch_feature(true);
    rozuz_ovezoz::plugins::init_global_chat(context());
    // An ASSERT, because the checks that follow index into the roster, the handshakes and the
    // frames, which are filled only by a connection.
    ASSERT_TRUE(test_support::wait_for([&] { return status() == "online"; }, 10s)) << status();
    EXPECT_TRUE(saw_status("connecting"));
    const auto state = gc::state::read_state(context().global_chat->state);
    ASSERT_EQ(state.roster.size(), 2U);
    EXPECT_EQ(state.roster[1].nick, "Гость");
    EXPECT_EQ(state.trade_every, std::optional<std::uint64_t>(60));

    // The upgrade carries no header of the program's own.
    const auto shakes = chat.handshakes();
    // Exactly one handshake also shows that the first attempt was enough.
    ASSERT_EQ(shakes.size(), 1U);
    EXPECT_EQ(shakes[0].target, "/ws");
    EXPECT_EQ(shakes[0].user_agent, "");
    // The session does not travel in the upgrade's cookie header; it is looked for in the auth
    // frame's "cookie" member below.
    EXPECT_EQ(shakes[0].cookie, "");
    EXPECT_EQ(shakes[0].version, "13");
    // The first message is the auth frame with every game cookie.
    const auto frames = chat.client_frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].value("t", ""), "auth");
    EXPECT_EQ(frames[0].value("v", 0), 3);
    EXPECT_EQ(frames[0].value("nick", ""), NICK);
    EXPECT_EQ(frames[0].value("client", ""), "keldmark");
    // A search rather than an equality, as the member may hold other cookies beside this one.
    EXPECT_NE(frames[0].value("cookie", "").find("ZadurAruv=" + session), std::string::npos);

    // None means the command was accepted. The shown line comes from the service's echo, so it is
    // waited for separately.
    EXPECT_EQ(post(gc::frames::client::Send{.text = "hi"}), std::nullopt);
    ASSERT_TRUE(test_support::wait_for([&] { return line_shown("hi"); }, 5s));
    EXPECT_TRUE(client_sent(json{{"t", "send"}, {"text", "hi"}}));
    const auto line = harness.events_named("global_chat:line").back().payload;
    EXPECT_EQ(line.value("ch", ""), "global");
    EXPECT_EQ(line.value("self", false), true);
    const auto files = day_files();
    ASSERT_EQ(files.size(), 1U);
    EXPECT_TRUE(files[0].first.ends_with(".jsonl")) << files[0].first;
    // The day varies from run to run, so only the length is compared: ten characters of date and
    // six of extension make 16.
    EXPECT_EQ(files[0].first.size(), std::string("YYYY-MM-DD.jsonl").size());
    EXPECT_NE(files[0].second.find("\"hi\""), std::string::npos);

    switch_feature(false);
    ASSERT_TRUE(test_support::wait_for([&] { return status() == "off"; }, 10s)) << status();
    // The status and the frame are seen through different recorders, so the farewell gets a wait
    // of its own.
    EXPECT_TRUE(test_support::wait_for([&] { return client_sent(json{{"t", "bye"}}); }, 5s));
}

TEST_F(WorldGlobalChat, a_forbidden_request_fails_its_command_and_a_bare_one_is_shown)
{
    switch_feature(true);
    rozuz_ovezoz::plugins::init_global_chat(context());
    ASSERT_TRUE(test_support::wait_for([&] { return status() == "online"; }, 10s)) << status();
    // This request goes first, so the mute below is the second one and is expected with the id
    // "2".
    EXPECT_EQ(ask(gc::requests::mod::State{}), std::nullopt);
    chat.forbid_moderation(true);
    EXPECT_EQ(
        ask(gc::requests::mod::Action{.action = gc::frames::ModAction::Mute, .nick = "Гость", .secs = 60}),
        std::string("Недостаточно прав."));
    EXPECT_TRUE(client_sent(json{{"t", "mod"}, {"action", "mute"}, {"nick", "Гость"}, {"secs", 60}, {"id", "2"}}));
    // None of it went out as an error event: the command got it.
    EXPECT_TRUE(harness.events_named("global_chat:error").empty());

    // This error carries no id, so it belongs to no waiting command and must come out as an event,
    // with the same Russian text.
    chat.broadcast(json{{"t", "error"}, {"code", "forbidden"}});
    ASSERT_TRUE(test_support::wait_for([&] { return !harness.events_named("global_chat:error").empty(); }, 5s));
    EXPECT_EQ(harness.events_named("global_chat:error").back().payload, json({{"message", "Недостаточно прав."}}));
    // Being forbidden something does not cost the connection.
    EXPECT_EQ(status(), "online");
}

TEST_F(WorldGlobalChat, two_refused_upgrades_move_the_chat_to_the_long_poll)
{
    // Only two upgrades are refused. A third would succeed, so two handshakes and no open
    // WebSocket together prove that the driver changed transport instead of trying again.
    chat.refuse_websockets(2);
    chat.set_backlog({json{{"from", "Гость"}, {"text", "привет всем"}}});
    switch_feature(true);
    rozuz_ovezoz::plugins::init_global_chat(context());
    // Longer than in the plain connect test, as two failed attempts come before the session opens.
    ASSERT_TRUE(test_support::wait_for([&] { return status() == "online"; }, 20s)) << status();
    EXPECT_EQ(chat.handshakes().size(), 2U);
    EXPECT_EQ(chat.open_websockets(), 0);
    bool opened = false;
    for (const auto& exchange : chat.http_exchanges())
    {
        opened = opened || (exchange.method == "POST" && exchange.target == "/session" && exchange.status == 200);
    }
    EXPECT_TRUE(opened);
    // The greeting's backlog arrives through the poll.
    ASSERT_TRUE(test_support::wait_for([&] { return line_shown("привет всем"); }, 5s));

    EXPECT_EQ(post(gc::frames::client::Send{.text = "по почте"}), std::nullopt);
    ASSERT_TRUE(test_support::wait_for([&] { return line_shown("по почте"); }, 5s));

    switch_feature(false);
    ASSERT_TRUE(test_support::wait_for([&] { return status() == "off"; }, 10s)) << status();
    bool bye = false;
    for (const auto& exchange : chat.http_exchanges())
    {
        // The session id differs between runs, so only the part before it is compared.
        bye = bye || exchange.target.starts_with("/bye?sid=");
    }
    EXPECT_TRUE(bye);
}

// A line the service fails to take drops the long-poll session: the line's
// command is told, and the dead session is polled no more while the driver
// waits to reconnect.
TEST_F(WorldGlobalChat, a_failed_send_drops_the_long_poll_before_the_pause)
{
    chat.refuse_websockets(2);
    switch_feature(true);
    rozuz_ovezoz::plugins::init_global_chat(context());
    ASSERT_TRUE(test_support::wait_for([&] { return status() == "online"; }, 20s)) << status();
    // Makes sure a first poll is recorded before front() is read.
    ASSERT_TRUE(test_support::wait_for([&] { return !chat.poll_starts().empty(); }, 5s));
    const std::string first = chat.poll_starts().front();
    // The text before the first '&' identifies the session: "s1&rest" gives "s1".
    const std::string old_sid = first.substr(0, first.find('&'));

    chat.fail_next_sends(1);
    EXPECT_EQ(post(gc::frames::client::Send{.text = "не дойдёт"}), std::string(gc::requests::NO_CONNECTION));
    ASSERT_TRUE(test_support::wait_for([&] { return status() == "offline"; }, 5s)) << status();
    // Counted once the chat is offline, so polls begun before the drop are left out and those
    // during the pause and after it are examined.
    const auto before_pause = chat.poll_starts().size();
    ASSERT_TRUE(test_support::wait_for([&] { return status() == "online"; }, 20s)) << status();
    const auto starts = chat.poll_starts();
    for (std::size_t i = before_pause; i < starts.size(); ++i)
    {
        // Putting the '&' back keeps an old "s1" from matching a new "s12&rest".
        EXPECT_FALSE(starts[i].starts_with(old_sid + "&")) << starts[i];
    }
}

TEST_F(WorldGlobalChat, a_refused_account_shows_auth_failed_and_answers_requests_offline)
{
    // Replaces the fixture's account, so the cookie from the login no longer matches.
    chat.set_account({.nick = std::string(NICK), .session = "ZadurAruv=another"});
    switch_feature(true);
    rozuz_ovezoz::plugins::init_global_chat(context());
    ASSERT_TRUE(test_support::wait_for([&] { return status() == "authFailed"; }, 10s)) << status();
    // After the refusal requests are still answered, with the no-connection text, and nothing is
    // passed on to the service.
    EXPECT_EQ(post(gc::frames::client::Send{.text = "hi"}), std::string(gc::requests::NO_CONNECTION));
    EXPECT_FALSE(client_sent(json{{"t", "send"}, {"text", "hi"}}));
}

// The service does not know a new session at once: its first refusal is
// tried once more and the chat opens; refused again, the player is told.
TEST_F(WorldGlobalChat, a_sign_in_refused_once_is_tried_again_and_opens)
{
    chat.refuse_next_signins(1);
    switch_feature(true);
    rozuz_ovezoz::plugins::init_global_chat(context());
    ASSERT_TRUE(test_support::wait_for([&] { return status() == "online"; }, 15s)) << status();
    EXPECT_EQ(chat.client_frames().front().value("t", ""), "auth");
    // The refusal that was retried leaves no error for the player.
    EXPECT_TRUE(harness.events_named("global_chat:error").empty());
}

TEST_F(WorldGlobalChat, a_sign_in_refused_twice_is_told_in_russian)
{
    chat.refuse_next_signins(2);
    switch_feature(true);
    rozuz_ovezoz::plugins::init_global_chat(context());
    ASSERT_TRUE(test_support::wait_for([&] { return status() == "authFailed"; }, 15s)) << status();
    // The status is published just before the error is told.
    ASSERT_TRUE(test_support::wait_for([&] { return !harness.events_named("global_chat:error").empty(); }, 5s));
    const auto told = harness.events_named("global_chat:error");
    // One error for two refusals: the first is retried silently and only the second is told.
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].payload.value("message", ""), std::string(gc::driver::AUTH_REFUSED));
}

// The service refuses every auth with `error`: the driver shows `wanted`,
// logs why it stopped, and makes no new attempt in the passes that follow.
void expect_held(WorldGlobalChat& test, cs::ChatService& chat, const json& error, const std::string& wanted)
{
    chat.refuse_auth(error);
    // Starts before the feature is switched on, so the stop line cannot be missed.
    common::log::ScopedCapture capture;
    test.switch_feature(true);
    rozuz_ovezoz::plugins::init_global_chat(test.context());
    ASSERT_TRUE(test_support::wait_for([&] { return test.status() == wanted; }, 10s)) << test.status();
    // The log names the reason differently from the status: "banned" goes with Banned, and
    // anything else passed here is taken as Version.
    const std::string code = wanted == "banned" ? "Banned" : "Version";
    EXPECT_TRUE(
        test_support::logged(capture, "INFO rozuz_ovezoz::plugins::global_chat: global chat: stopped (" + code + ")"));
    // That no attempt follows can only be shown by letting time pass; a retry in this span would
    // add a second handshake.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(chat.handshakes().size(), 1U);
    EXPECT_EQ(test.status(), wanted);
}

TEST_F(WorldGlobalChat, an_outdated_client_is_held_for_good)
{
    expect_held(*this, chat, json{{"t", "error"}, {"code", "version"}}, "outdated");
}

TEST_F(WorldGlobalChat, a_ban_is_shown_with_its_end_and_held)
{
    // The end time is above 2'147'483'647, so a value squeezed into a signed 32-bit number on its
    // way to the state would not compare equal.
    expect_held(*this, chat, json{{"t", "error"}, {"code", "banned"}, {"until", 4'000'000'000U}}, "banned");
    EXPECT_EQ(
        gc::state::read_state(context().global_chat->state).banned_until,
        std::optional<std::uint64_t>(4'000'000'000U));
}

} // namespace

} // namespace world_global_chat_test
