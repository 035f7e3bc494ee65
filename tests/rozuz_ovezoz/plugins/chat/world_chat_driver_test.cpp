// The real engine's chat driver and location monitor over the game world
// double: a poll brings the world's lines as "chat:message", a reload of the
// location's user list "chat:userlist", a typed line goes out as the game's
// form and comes back in the reply's batch, and the monitor reports a player
// who joined the location.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/session/logout.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "support/game_world/game_world.hpp"

namespace world_chat_driver_test
{

namespace
{

namespace gw = test_support::game_world;
namespace chat = rozuz_ovezoz::plugins::chat;

// The fixture logs one character in and starts the chat driver and the location monitor on the
// harness's context. The tests steer them through their channels and see the results in the sink's
// events and in the requests the world recorded.
class WorldChatDriver : public ::testing::Test
{
protected:
    WorldChatDriver()
    {
        world.add_character({.nick = "Лесник", .password = "pw"});
        const auto logged = test_support::login_on_world(harness.context(), "Лесник", "pw");
        // A constructor can't use ASSERT_TRUE, which leaves the function by a void return, so a
        // failed login is only recorded here and the set-up goes on.
        EXPECT_TRUE(logged) << (logged ? "" : logged.error());
        rozuz_ovezoz::plugins::chat_init(harness.context());
        rozuz_ovezoz::plugins::location_monitor_init(harness.context());
        // Drops what the set-up has requested so far, so that the tests' searches by path and
        // method don't stop at a request of the login.
        world.clear_requests();
    }

    void command(chat::ChatCommand message)
    {
        // Sending only queues the command; the driver acts on it in its own time, so callers wait
        // for an effect afterwards. A failed ASSERT_TRUE returns from this helper alone, and the
        // calling test runs on.
        ASSERT_TRUE(harness.context().chat->commands.sender.sender.send(std::move(message)));
    }

    // Collects the payloads of one event name in the order they were recorded. The result is a
    // snapshot, so a wait has to call this again on each try.
    [[nodiscard]] std::vector<nlohmann::json> events(std::string_view name) const
    {
        std::vector<nlohmann::json> out;
        for (const auto& event : harness.sink->events())
        {
            if (event.name == name)
            {
                out.push_back(event.payload);
            }
        }
        return out;
    }

    // The texts of every "chat:message" so far, in order.
    [[nodiscard]] std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const auto& payload : events("chat:message"))
        {
            // One payload can carry several messages, as a reply with several lines does, so they
            // are flattened into a single list. The payload is const, and a const operator[] of
            // nlohmann::json needs the key to be there.
            for (const auto& message : payload["messages"])
            {
                // A message without "msg" gives an empty text instead of being skipped, so it
                // still counts in lines().size().
                out.push_back(message.value("msg", ""));
            }
        }
        return out;
    }

    [[nodiscard]] bool has_line(const std::string& text) const
    {
        // Each call of lines() builds a new vector, so one result is kept: find and end must
        // belong to the same one.
        const auto all = lines();
        return std::ranges::find(all, text) != all.end();
    }

    gw::GameWorld world;
    // The harness takes its address from the world, so the world must be declared first.
    // Destruction runs the other way round, and the world still answers while the harness is torn
    // down.
    test_support::ProxyHarness harness{world.base_url()};
};

// The steps build on each other: the poll at the start gives the driver the line id that the send
// at the end must quote as "lmid".
TEST_F(WorldChatDriver, polls_sends_and_reads_the_location)
{
    world.post_chat("<font class=chattime>12:00:00</font> <SPAN>Гость</SPAN>: <font color=black>всем привет</font>");
    command(chat::command::PollNow{});
    ASSERT_TRUE(test_support::wait_for([&] { return has_line("всем привет"); }));
    const auto requests_so_far = world.requests();
    const auto poll = std::ranges::find_if(requests_so_far, [](const auto& r) { return r.path == "/ch.php"; });
    ASSERT_NE(poll, requests_so_far.end());
    EXPECT_EQ(poll->method, "GET");
    EXPECT_TRUE(poll->query.starts_with("0.")) << poll->query;
    // The number in the query differs from poll to poll, so its form is checked instead: 24
    // characters, of which "0." takes 2, "&show=1&fyo=0" takes 13, and 9 are left for the digits.
    EXPECT_EQ(poll->query.size(), std::string("0.123456789&show=1&fyo=0").size()) << poll->query;
    EXPECT_TRUE(poll->query.ends_with("&show=1&fyo=0")) << poll->query;

    // The auto-invisibility driver is not started here: its channel keeps what the chat driver told it.
    auto invis = rozuz_ovezoz::tasks::channels::try_take_receiver(*harness.context().auto_invis);
    ASSERT_TRUE(invis.has_value());
    command(chat::command::Refresh{false});
    ASSERT_TRUE(test_support::wait_for([&] { return !events("chat:userlist").empty(); }));
    const auto roster = events("chat:userlist")[0];
    EXPECT_EQ(roster["location"], "Карта");
    ASSERT_EQ(roster["users"].size(), 1u);
    EXPECT_EQ(roster["users"][0]["nick"], "Лесник");
    // One deadline covers all the receives. Messages of other kinds are skipped without extending
    // the wait, and on a timeout told is empty, which ends the loop and fails the check after it.
    const auto deadline = rt::Clock::now() + std::chrono::seconds(10);
    auto told = invis->recv_until(deadline);
    while (told && !told->contains("RosterStatus"))
    {
        told = invis->recv_until(deadline);
    }
    ASSERT_TRUE(told.has_value()) << "no RosterStatus after the user list";
    EXPECT_EQ((*told)["RosterStatus"]["state"], 0) << "the character is listed, visible";
    EXPECT_GT((*told)["RosterStatus"]["observed_at_ms"].get<std::uint64_t>(), 0u);

    auto [reply, answer] = rt::oneshot<chat::SendResult>();
    command(chat::command::Send{"Привет, лес", std::move(reply)});
    const auto sent = answer.recv_until(rt::Clock::now() + std::chrono::seconds(10));
    // Two results are nested here: has_value tells that the driver answered within ten seconds,
    // and *sent tells whether the send itself succeeded.
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent) << (*sent ? "" : sent->error());
    // The list is read again because requests_so_far was copied before the send and can't hold the
    // POST.
    const auto requests = world.requests();
    const auto post = std::ranges::find_if(requests, [](const auto& r) { return r.method == "POST"; });
    ASSERT_NE(post, requests.end());
    std::vector<std::string> names;
    for (const auto& [name, value] : post->form_fields)
    {
        names.push_back(name);
    }
    // Comparing whole vectors checks the order of the fields too, and an additional field would
    // fail the test.
    EXPECT_EQ(names, (std::vector<std::string>{"sbmsg", "fyo", "lmid", "text"}));
    EXPECT_EQ(post->field("sbmsg"), "Submit");
    EXPECT_EQ(post->field("fyo"), "");
    EXPECT_EQ(post->field("lmid"), std::to_string(gw::FIRST_CHAT_ID)) << "the id of the poll's newest line";
    EXPECT_EQ(post->field("text"), "Привет, лес");
    EXPECT_TRUE(test_support::wait_for([&] { return has_line("Привет, лес"); }));
}

// The character logs out and another logs in while the chat driver runs,
// with no poll between the two sessions: the new session's experience starts at 0, and the first
// character's experience line, repeated in its first answer, adds nothing.
TEST_F(WorldChatDriver, a_new_session_counts_only_the_experience_said_after_it_began)
{
    // The session's own first answer is read first.
    world.post_chat("<font class=chattime>12:00:00</font> <SPAN>Гость</SPAN>: <font color=black>всем привет</font>");
    command(chat::command::PollNow{});
    ASSERT_TRUE(test_support::wait_for([&] { return has_line("всем привет"); }));
    // This line has to come in the second answer: experience told in a session's first answer
    // isn't counted, as the end of this test shows.
    world.post_chat("<font class=chattime>12:00:03</font> Получено боевого опыта: 120");
    command(chat::command::PollNow{});
    ASSERT_TRUE(test_support::wait_for([&] {
        const auto exp = events("battle:exp");
        return !exp.empty() && exp.back()["total"] == 120;
    }));

    const auto out = rozuz_ovezoz::session::logout::engine_logout(harness.context());
    ASSERT_TRUE(out) << out.error();
    world.add_character({.nick = "Травник", .password = "pw"});
    const auto logged = test_support::login_on_world(harness.context(), "Травник", "pw");
    ASSERT_TRUE(logged) << (logged ? "" : logged.error());
    // There is no wait here: the event that resets the totals is already recorded when the login
    // returns.
    EXPECT_EQ(events("battle:exp").back(), (nlohmann::json{{"earned", 0}, {"gained", 0}, {"total", 0}}));
    // The count is taken before the poll because the text alone can't show that the answer came:
    // the same experience line is already in the list from the first session.
    const auto seen = lines().size();
    command(chat::command::PollNow{});
    ASSERT_TRUE(test_support::wait_for([&] { return lines().size() > seen; })) << "no first answer";
    EXPECT_EQ(lines().back(), "Получено боевого опыта: 120");
    EXPECT_EQ(events("battle:exp").back()["total"], 0);

    world.post_chat("<font class=chattime>12:00:09</font> Получено боевого опыта: 40");
    command(chat::command::PollNow{});
    // The total is 40 and not 160: the 120 of the first character stays out of the new session.
    ASSERT_TRUE(test_support::wait_for([&] { return events("battle:exp").back()["total"] == 40; }));
}

TEST_F(WorldChatDriver, the_monitor_reports_a_player_who_joined_the_location)
{
    ASSERT_TRUE(harness.context().location_monitor->sender.sender.send(nlohmann::json{
        {"Config", {{"enabled", true}, {"notify_arrive", true}, {"notify_leave", true}, {"notify_invisible", true}}}}));
    // Switching on asks for a list at once: the baseline.
    ASSERT_TRUE(test_support::wait_for([&] { return events("chat:userlist").size() == 1; }));

    // The second player appears only after the baseline list is in, so the next list differs from
    // it by this one nick.
    world.add_character({.nick = "Гость", .password = "pw"});
    // The guest gets his session by a direct edit of the world's state, without a login through
    // the engine.
    world.edit([](gw::WorldState& state) { state.by_nick("Гость")->session = "guest-session"; });
    command(chat::command::Refresh{false});
    ASSERT_TRUE(test_support::wait_for([&] { return has_line("Новые игроки: Гость"); }));
    const auto messages = events("chat:message");
    // The reference points into the local copy in messages, so it stays valid if the driver emits
    // more events meanwhile.
    const auto& line = messages.back()["messages"][0];
    EXPECT_EQ(line["ch"], "client");
    EXPECT_EQ(line["notice"], true);
    // The nick is a part of its own, marked as a player, and not merely a piece of the line's
    // text.
    EXPECT_EQ(line["parts"][1], (nlohmann::json{{"t", "player"}, {"nick", "Гость"}}));
}

} // namespace

} // namespace world_chat_driver_test
