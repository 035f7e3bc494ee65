// The real engine reading the game world double's chat: a poll of "ch.php"
// through the session's client, its script read by the chat frame reader,
// and what the line pipeline leaves behind.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "support/game_world/game_world.hpp"

namespace world_chat_test
{

namespace
{

namespace gw = test_support::game_world;
namespace login = rozuz_ovezoz::session::login;
namespace reader = rozuz_ovezoz::plugins::chat::reader;

// The replaced sleep returns true at once, so a pause that the login asks for through it takes no
// time.
const login::LoginOptions NO_WAIT{.sleep = [](std::chrono::milliseconds, const rt::StopToken&) {
    return true;
}};

// Stored as the relogin runner in the fixture, so that running it has no effect on the session
// under test.
void no_relogin(rozuz_ovezoz::engine::context::EngineContext) {}

// No chat driver is started here. The test polls and hands each script to the reader itself, so
// the outcome of one reply can be checked before the next is fetched.
class WorldChat : public ::testing::Test
{
protected:
    WorldChat()
    {
        // The world's id is kept because the chat folder and the trade file are named by it, not
        // by the "hero" passed to the login.
        id = world.add_character({.nick = "Лесник", .password = "pw"});
        harness.context().relogin_runner->store(&no_relogin);
    }

    void log_in()
    {
        const auto result = login::run_command_login(
            harness.context(),
            {.character_id = "hero", .nick = "Лесник", .password = "pw"},
            NO_WAIT);
        ASSERT_TRUE(result) << result.error();
    }

    // One poll as the chat driver sends it.
    std::string poll()
    {
        auto& context = harness.context();
        // The client is copied out of a temporary that ends with this statement, so the fetch
        // below works on the copy and doesn't hold on to what read_named returned.
        auto client = *rozuz_ovezoz::locks::read_named(
            context.proxy_state->upstream_client,
            rozuz_ovezoz::proxy_state::slot::UPSTREAM_CLIENT);
        rozuz_ovezoz::http::Request request;
        // The number is fixed at zeros, which lets the test compare the whole query later instead
        // of only its form.
        request.url =
            rozuz_ovezoz::upstream::hosts::upstream_url(*context.upstream_hosts, "ch.php?0.000000000&show=1&fyo=0");
        request.headers.push_back(
            {"Referer", rozuz_ovezoz::upstream::hosts::upstream_main_base(*context.upstream_hosts) + "/game.php"});
        auto reply = client->fetch(std::move(request));
        // ASSERT_TRUE can't be used in a function that returns a string. The failure is recorded,
        // and the check below returns an empty script before the missing reply is touched.
        EXPECT_TRUE(reply);
        if (!reply)
        {
            return {};
        }
        EXPECT_EQ(reply->head.status, 200);
        return reply->body;
    }

    // Returns the recorded events whole and in order, so callers reach the data through payload.
    std::vector<test_support::RecordedEvent> events(std::string_view name) const
    {
        std::vector<test_support::RecordedEvent> out;
        for (const auto& event : harness.sink->events())
        {
            if (event.name == name)
            {
                out.push_back(event);
            }
        }
        return out;
    }

    gw::GameWorld world;
    // Built from the world's address, so it must stay declared after the world.
    test_support::ProxyHarness harness{world.base_url()};
    std::string id;
};

TEST_F(WorldChat, the_engine_reads_loot_a_sale_experience_and_a_reload_from_the_chat_reply)
{
    log_in();
    const auto ports = rozuz_ovezoz::plugins::chat::init_ports::chat_reader_ports(harness.context());
    // The state carries the backlog flag and the newest line id from one reply to the next, so the
    // same object must go into each read.
    reader::ChatDriverState state;
    // The first reply after the login is the backlog.
    world.post_chat("<font class=chattime>12:00:00</font> <SPAN>Гость</SPAN>: <font color=black>всем привет</font>");
    reader::read_chat_script(state, ports, poll());
    EXPECT_FALSE(state.backlog);
    // One line has been read, so lmid is the first chat id. The three lines posted next move it to
    // that id plus 3.
    EXPECT_EQ(state.lmid, gw::FIRST_CHAT_ID);

    world.post_chat(
        "<font class=chattime>12:00:01</font> Результат обыска бота: Вещь «Кольцо» Ресурс «Кора дуба» (0,35) "
        "Денежные средства «1 250 NV»");
    world.post_chat(
        "<font class=chattime>12:00:02</font> Сообщение из рынка: у вас купили Лук за 125 NV. Вы получили 125 NV.");
    world.post_chat("<font class=chattime>12:00:03</font> Получено боевого опыта: 80");
    world.edit([](gw::WorldState& state) {
        state.by_nick("Лесник")->chat_directive = "top.frames['main'].location.reload();";
    });
    // Clears the first poll and the login, so that the requests checked below start with the
    // second poll.
    world.clear_requests();
    reader::read_chat_script(state, ports, poll());
    EXPECT_EQ(state.lmid, gw::FIRST_CHAT_ID + 3);

    const auto messages = events("chat:message");
    // There is one event for each reply and not for each line: the first holds one message, the
    // second three.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].payload["messages"][0]["n"], "Гость");
    EXPECT_EQ(messages[0].payload["messages"][0]["msg"], "всем привет");
    ASSERT_EQ(messages[1].payload["messages"].size(), 3u);
    EXPECT_EQ(messages[1].payload["messages"][0]["sys"], "loot");
    EXPECT_EQ(messages[1].payload["messages"][1]["sys"], "market");
    EXPECT_EQ(messages[1].payload["messages"][2]["sys"], "experience");

    // The month file of the messages' local stamp.
    const auto folder = harness.box.path("data/chat/" + id);
    // The file's name depends on the current month, so the folder is listed instead of a name
    // being built. Exactly one file is expected in it.
    std::vector<std::filesystem::path> months;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        months.push_back(entry.path());
    }
    ASSERT_EQ(months.size(), 1u);
    const auto text = harness.box.read("data/chat/" + id + "/" + months[0].filename().string());
    // Each message takes one line of the file: one from the first reply and three from the second
    // make 4.
    EXPECT_EQ(std::ranges::count(text, '\n'), 4);

    const auto loot = events("loot:totals");
    ASSERT_EQ(loot.size(), 2u); // the bot search, then the fight's experience
    // The search line names three finds, the ring, the bark and the money, which gives the count
    // of 3. The sum "1 250 NV" is read as 1250 in spite of its space.
    EXPECT_EQ(loot[0].payload["count"], 3);
    EXPECT_EQ(loot[0].payload["nv"], 1250);
    EXPECT_EQ(loot[1].payload["exp"], 80);

    const auto trade = events("trade:totals");
    ASSERT_EQ(trade.size(), 1u);
    // The trade total is kept in thousandths: a sale for 125 NV gives 125000, while the loot total
    // above counts whole NV.
    EXPECT_EQ(trade[0].payload["total_sold_nv"], 125000);
    EXPECT_TRUE(std::filesystem::exists(harness.box.path("data/trade/" + id + ".jsonl")));

    // The login started the session's experience at 0; the line added to it.
    const auto exp = events("battle:exp");
    ASSERT_EQ(exp.size(), 2u);
    EXPECT_EQ(exp[0].payload, (nlohmann::json{{"earned", 0}, {"gained", 0}, {"total", 0}}));
    EXPECT_EQ(exp[1].payload["gained"], 80);

    // The reload directive: the engine fetches the main page itself.
    ASSERT_TRUE(test_support::wait_for([&] {
        return std::ranges::any_of(events("frame:reload"), [](const auto& event) {
            return event.payload.value("source", "") == "chat-f5";
        });
    }));
    // The poll went out as the chat driver sends it, and the main page after it.
    const auto requests = world.requests();
    const auto chat_poll =
        std::ranges::find_if(requests, [](const auto& request) { return request.path == "/ch.php"; });
    ASSERT_NE(chat_poll, requests.end());
    EXPECT_EQ(chat_poll->query, "0.000000000&show=1&fyo=0");
    // The search starts at the poll and not at the beginning of the list, so it also proves that
    // the main page was requested after it.
    EXPECT_TRUE(
        std::any_of(chat_poll, requests.end(), [](const auto& request) { return request.path == "/main.php"; }));

    // The next poll brings nothing new.
    reader::read_chat_script(state, ports, poll());
    // Still 2 events: a reply without new lines emits no empty message list and leaves lmid where
    // it was.
    EXPECT_EQ(events("chat:message").size(), 2u);
    EXPECT_EQ(state.lmid, gw::FIRST_CHAT_ID + 3);
}

} // namespace

} // namespace world_chat_test
