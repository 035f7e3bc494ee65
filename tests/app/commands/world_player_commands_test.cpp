// The player and day statistics commands end to end: the real engine logged
// in to the game world double, its action queue running, and the commands
// through the real dispatcher. The target of the attack is a second
// character of the world, logged in at the same place.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/world_dispatch.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/reader.hpp"
#include "rozuz_ovezoz/plugins/loot/day_totals.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/plugins/battle/battle.hpp"

namespace world_player_commands_test
{

namespace
{

namespace gw = test_support::game_world;
using nlohmann::json;

constexpr std::string_view NICK = "Охотник";
constexpr std::string_view TARGET = "Кузнец";

class WorldPlayerCommands : public world_dispatch::WorldDispatch
{
protected:
    WorldPlayerCommands()
        : WorldDispatch({.nick = std::string(NICK), .cell = {80, 50}})
    {
        start_dispatcher();
        world.add_character({.nick = std::string(TARGET), .password = "x", .cell = {80, 50}});
        // Logged in elsewhere: the game lists it online.
        world.edit([](gw::WorldState& state) { state.by_nick(TARGET)->session = "target-session"; });
    }

    std::size_t requests_to(std::string_view path) const
    {
        std::size_t count = 0;
        for (const auto& request : world.requests())
        {
            count += request.path.find(path) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    // One poll of the chat as its driver sends it, read by the chat reader.
    void poll_chat(rozuz_ovezoz::plugins::chat::reader::ChatDriverState& state)
    {
        auto& context = harness.context();
        auto client = *rozuz_ovezoz::locks::read_named(
            context.proxy_state->upstream_client,
            rozuz_ovezoz::proxy_state::slot::UPSTREAM_CLIENT);
        rozuz_ovezoz::http::Request request;
        request.url =
            rozuz_ovezoz::upstream::hosts::upstream_url(*context.upstream_hosts, "ch.php?0.000000000&show=1&fyo=0");
        request.headers.push_back(
            {"Referer", rozuz_ovezoz::upstream::hosts::upstream_main_base(*context.upstream_hosts) + "/game.php"});
        auto reply = client->fetch(std::move(request));
        ASSERT_TRUE(reply);
        rozuz_ovezoz::plugins::chat::reader::read_chat_script(
            state,
            rozuz_ovezoz::plugins::chat::init_ports::chat_reader_ports(context),
            reply->body);
    }
};

TEST_F(WorldPlayerCommands, map_attack_looks_the_target_up_then_starts_the_fight)
{
    show_map();
    EXPECT_EQ(call("map_attack", {{"nick", " " + std::string(TARGET) + " "}}), R"(ok: {"kind":"started"})");
    EXPECT_EQ(requests_to("getid.cgi"), 1u);
    EXPECT_EQ(requests_to("info.cgi"), 1u);
    std::optional<gw::battle::Fight> fight;
    world.edit([&](gw::WorldState& state) { fight = gw::battle::fight_of(state, std::string(NICK)); });
    ASSERT_TRUE(fight);
    EXPECT_EQ(fight->enemy_name, TARGET);
}

TEST_F(WorldPlayerCommands, a_loot_line_of_the_chat_reaches_the_days_under_today)
{
    rozuz_ovezoz::plugins::chat::reader::ChatDriverState state;
    poll_chat(state); // the backlog
    world.post_chat(
        "<font class=chattime>12:00:01</font> Результат обыска бота: Вещь «Кольцо» Денежные средства «1 250 NV»");
    poll_chat(state);
    const auto got = call("read_loot_days");
    ASSERT_TRUE(got.starts_with("ok: ")) << got;
    const auto days = json::parse(got.substr(4));
    ASSERT_EQ(days.size(), 1u) << got;
    const auto today = ruzad_ived::rules::game_days::game_day_start(
        rozuz_ovezoz::proxy_state::request_window::unix_now_ms(),
        rozuz_ovezoz::plugins::loot::day_totals::clock_correction(*harness.context().server_clock));
    EXPECT_EQ(days[0]["start_ms"], today);
    EXPECT_EQ(days[0]["totals"]["nv"], 1250);
    EXPECT_EQ(days[0]["totals"]["items"]["Кольцо"]["count"], 1);
}

TEST_F(WorldPlayerCommands, clearing_the_market_publishes_totals_without_it)
{
    rozuz_ovezoz::plugins::chat::reader::ChatDriverState state;
    poll_chat(state);
    world.post_chat(
        "<font class=chattime>12:00:02</font> Сообщение из рынка: у вас купили Лук за 125 NV. Вы получили 125 NV.");
    poll_chat(state);
    EXPECT_NE(call("read_trade_totals").find("\"market\""), std::string::npos);
    harness.sink->clear();
    EXPECT_EQ(call("clear_trade_source", {{"source", {{"market", nullptr}}}}), "ok: null");
    std::vector<json> published;
    for (const auto& event : harness.sink->events())
    {
        if (event.name == "trade:totals")
        {
            published.push_back(event.payload);
        }
    }
    ASSERT_EQ(published.size(), 1u);
    EXPECT_FALSE(published[0]["sources"].contains("market"));
    EXPECT_EQ(call("read_trade_days"), "ok: []") << "the journal is left with nothing that reads";
}

} // namespace

} // namespace world_player_commands_test
