// The city hall watch and the player card against the game world double and
// its service host: the real engine fetches the city halls' feeds, announces
// a teleport scroll on sale once, looks up cards through getid.cgi and
// info.cgi with their retries, and answers a boss line of the world's chat
// with the attacked player's clan status.

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/notification_fixture.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/chat/records/command.hpp"
#include "rozuz_ovezoz/plugins/city_hall/watch.hpp"
#include "rozuz_ovezoz/plugins/player_info/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/player_info/records/card.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/pages.hpp"
#include "support/game_world/plugins/city_hall/city.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace world_city_test
{

namespace
{

namespace gw = test_support::game_world;
namespace card = rozuz_ovezoz::plugins::player_info::card;
namespace ids = rozuz_ovezoz::plugins::player_info::id_cache;

// The fixture runs a whole engine against two local hosts: world stands for the main origin and
// service for the one with the city hall feeds. Events and popups are recorded instead of shown,
// and the sandbox holds the data and config folders.
class WorldCity : public ::testing::Test
{
protected:
    WorldCity()
    {
        // The sample feeds are in place before the engine exists, so no fetch can come too early
        // for them.
        service.put_samples();
        rozuz_ovezoz::engine::EngineInputs in;
        in.sink = sink;
        in.notifier = notifier;
        in.data = box.path("data");
        in.config = box.path("config");
        in.bundled_tiles = tiles;
        in.main_origin_override = world.base_url();
        in.service_origin_override = service.base_url();
        auto built = rozuz_ovezoz::engine::Engine::create(std::move(in));
        EXPECT_TRUE(built) << (built ? "" : built.error());
        engine.emplace(std::move(*built));
    }

    ~WorldCity() override
    {
        (void)context().runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
    }

    rozuz_ovezoz::engine::context::EngineContext& context()
    {
        return engine->context;
    }

    // The card services answer a logged-in session only.
    void log_in()
    {
        world.add_character({.nick = "Горожанин", .password = "pw"});
        const auto result = test_support::login_on_world(context(), "Горожанин", "pw");
        ASSERT_TRUE(result) << result.error();
        // The login's own clock read comes first: requests are counted after it.
        ASSERT_TRUE(test_support::wait_for(
            [this] {
                return rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*context().server_clock).has_value();
            },
            std::chrono::seconds(20)));
        // The tests compare complete lists of paths, so the requests of the login must not be
        // among them.
        world.clear_requests();
    }

    // Every "boss:clan-status" so far, in order.
    [[nodiscard]] std::vector<nlohmann::json> clan_statuses() const
    {
        std::vector<nlohmann::json> out;
        for (const auto& event : sink->events())
        {
            if (event.name == "boss:clan-status")
            {
                out.push_back(event.payload);
            }
        }
        return out;
    }

    // Activates a character whose settings switch on the store watch, then passes the settings on
    // to the drivers. The order matters: the sync works from the settings of the active character.
    void watch_on()
    {
        test_support::activate_character(
            context(),
            "pCity",
            nlohmann::json{{"city_hall", {{"storeWatch", {{"enabled", true}}}}}});
        rozuz_ovezoz::settings::sync::sync_drivers(context());
    }

    test_support::Sandbox box;
    gw::GameWorld world;
    gw::city::ServiceHost service;
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
    std::shared_ptr<test_support::RecordingNotifier> notifier = std::make_shared<test_support::RecordingNotifier>();
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    // Optional because it is created in the constructor's body. As the last member it is destroyed
    // first, before the hosts, the sink, the notifier and the tiles it was given.
    std::optional<rozuz_ovezoz::engine::Engine> engine;
};

// There is no log_in here: the feeds are read without a session of the game.
TEST_F(WorldCity, the_watch_reads_both_feeds_from_the_service_host_and_announces_the_scroll_once)
{
    rozuz_ovezoz::plugins::city_hall_init(context());
    watch_on();
    ASSERT_TRUE(test_support::wait_for([&] { return service.paths().size() >= 2; }));
    EXPECT_EQ(service.paths(), (std::vector<std::string>{"/info/cityhall_1.txt", "/info/cityhall_2.txt"}));
    ASSERT_TRUE(test_support::wait_for([&] { return !notifier->popups().empty(); }));
    const auto popups = notifier->popups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Ратуша Форпоста");
    EXPECT_EQ(popups[0].body, "В продаже: Телепорт (Гиблая Топь)");
    EXPECT_TRUE(world.requests().empty()) << "nothing goes to the main host";

    // The same settings again change nothing and fetch nothing.
    rozuz_ovezoz::settings::sync::sync_drivers(context());
    // The pause gives an unwanted fetch time to arrive; the count must still be the 2 of the first
    // pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(service.paths().size(), 2u);
}

TEST_F(WorldCity, a_feed_of_another_city_or_a_failed_one_is_an_error_with_the_city_hall_prefix)
{
    const auto ports = rozuz_ovezoz::engine::service_ports(context());
    namespace ch = rozuz_ovezoz::plugins::city_hall;
    // The feed served for city 2 is well formed but says it is city 1, and that mismatch alone
    // makes its format unknown.
    service.put("/info/cityhall_2.txt", gw::city::city_hall_feed(1, {}));
    service.fail("/info/cityhall_1.txt", 503);
    EXPECT_EQ(ch::fetch_known_city_hall(ports, 2).error(), "Не удалось загрузить ратушу: неизвестный формат ответа");
    EXPECT_EQ(ch::fetch_known_city_hall(ports, 1).error(), "Не удалось загрузить ратушу: сервер ответил 503");
    EXPECT_EQ(ch::fetch_known_city_hall(ports, 3).error(), "Неизвестная ратуша: 3");
    // Three calls made two requests: city 3 is refused before anything is sent, and the 503 of
    // city 1 is not tried again.
    EXPECT_EQ(service.paths().size(), 2u) << "an unknown city sends nothing";
}

TEST_F(WorldCity, a_card_is_looked_up_by_nick_and_an_id_of_someone_else_is_forgotten)
{
    log_in();
    // The characters are added after the login and have no session of their own; a card can be
    // looked up all the same.
    const std::string id = world.add_character({.nick = "Кузнец", .card_location = "Форпост"});
    const std::string other = world.add_character({.nick = "Пекарь"});
    const auto ports = rozuz_ovezoz::plugins::player_info::init_ports::player_card_ports(context());
    const auto found = card::fetch_player_card(ports, "Кузнец", std::nullopt);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->id, id);
    EXPECT_EQ(found->location, "Форпост");
    // The lookup has remembered the id under the nick, and the nick's case doesn't matter, for
    // Cyrillic letters too.
    EXPECT_EQ(ids::lookup_player_id(*context().player_ids, "кузнец"), id);

    // Puts the baker's id under the smith's nick. The card fetched by that id bears another nick,
    // so the lookup fails, and the wrong id is dropped from the cache so that it can't mislead the
    // next lookup.
    ids::remember_player_id(*context().player_ids, "Кузнец", other);
    const auto wrong = card::fetch_player_card(ports, "Кузнец", std::nullopt);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "игрок не найден");
    EXPECT_EQ(ids::lookup_player_id(*context().player_ids, "Кузнец"), std::nullopt);
    // The count of running requests must be back at 0 after the lookup that succeeded and the one
    // that failed.
    EXPECT_EQ(context().proxy_state->requests_in_flight.load(), 0u);
}

TEST_F(WorldCity, a_boss_line_brings_the_war_list_and_the_card_and_one_clan_status)
{
    namespace pipeline = rozuz_ovezoz::plugins::chat::pipeline;
    log_in();
    world.add_character(
        {.nick = "Фрося", .card_location = "Форпост", .clan_sign = " dark.gif ", .clan_name = "Тёмные"});
    gw::city::serve_city_api(world, gw::city::sample_wars(), gw::city::sample_buildings());
    pipeline::ChatMessage boss;
    boss.ch = ruzad_ived::plugins::chat::message::ChatChannel::System;
    boss.sys = pipeline::SystemKind::Boss;
    boss.msg = "Случайное событие! Огр напал на игрока Фрося.";
    const auto ports = rozuz_ovezoz::plugins::chat::init_ports::chat_pipeline_ports(context());
    // The same line is passed twice in one batch, and the two must share a single lookup and a
    // single status.
    pipeline::process_chat_lines(ports, {boss, boss}, false);
    const auto statuses = [&] {
        return clan_statuses();
    };
    ASSERT_TRUE(test_support::wait_for([&] { return !statuses().empty(); }));
    // The first status has arrived; the pause leaves time for a second one, which would make the
    // comparison below fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<nlohmann::json> expected = {
        {{"atWar", true}, {"clan", "Тёмные"}, {"fightId", nullptr}, {"nick", "Фрося"}},
    };
    EXPECT_EQ(statuses(), expected);
    std::vector<std::string> paths;
    for (const auto& request : world.requests())
    {
        paths.push_back(request.path);
    }
    // The order is part of the check: the war list is read first, then the nick is turned into an
    // id, and the id into a card.
    EXPECT_EQ(
        paths,
        (std::vector<std::string>{"/modules/api/wars.cgi", "/modules/api/getid.cgi", "/modules/api/info.cgi"}));

    // The verdict is fresh: a later line answers from it without a request.
    pipeline::process_chat_lines(ports, {boss}, false);
    // Nothing is waited for: with the verdict at hand the status is emitted before
    // process_chat_lines returns. This makes 2 statuses in all, with the requests still at 3.
    EXPECT_EQ(statuses().size(), 2u);
    EXPECT_EQ(world.requests().size(), 3u);
}

// Covers the same path from one step earlier: the boss line is posted as the world's chat text,
// and the driver has to recognise it by itself.
TEST_F(WorldCity, a_boss_line_of_the_worlds_chat_is_answered_by_its_clan_status)
{
    log_in();
    world.add_character({.nick = "Фрося", .clan_sign = "dark.gif", .clan_name = "Тёмные"});
    gw::city::serve_city_api(world, gw::city::sample_wars(), gw::city::sample_buildings());
    (void)world.post_chat(gw::pages::system_chat_line("Случайное событие! Огр напал на игрока Фрося.", world.now_ms()));
    rozuz_ovezoz::plugins::chat_init(context());
    ASSERT_TRUE(context().chat->commands.sender.sender.send(rozuz_ovezoz::plugins::chat::command::PollNow{}));
    const auto statuses = [&] {
        return clan_statuses();
    };
    ASSERT_TRUE(test_support::wait_for([&] { return !statuses().empty(); }, std::chrono::seconds(20)));
    // The default of false makes a missing key fail the check instead of throwing.
    EXPECT_EQ(statuses().front().value("atWar", false), true);
    EXPECT_EQ(statuses().front().value("nick", ""), "Фрося");
    std::vector<std::string> api;
    for (const auto& request : world.requests())
    {
        // The driver's own poll is in the list as well, so only the calls under the API path are
        // compared.
        if (request.path.starts_with("/modules/api/"))
        {
            api.push_back(request.path);
        }
    }
    EXPECT_EQ(
        api,
        (std::vector<std::string>{"/modules/api/wars.cgi", "/modules/api/getid.cgi", "/modules/api/info.cgi"}));
}

TEST(PlayerInfoGet, retries_four_times_with_growing_pauses_and_answers_the_last_status)
{
    test_support::TestServer server;
    std::vector<std::chrono::steady_clock::time_point> at;
    std::mutex mutex;
    server.on("GET", "/modules/api/info.cgi", [&](const test_support::RecordedRequest&) {
        // The handler runs on the server's side while the test waits for the answer, so the list
        // of times is guarded by a mutex.
        std::lock_guard lock(mutex);
        at.push_back(std::chrono::steady_clock::now());
        return test_support::Reply{.status = 500, .headers = {}, .body = "oops"};
    });
    auto client = rozuz_ovezoz::http::Client::build({});
    ASSERT_TRUE(client);
    // Returns only after the last attempt, so all the arrival times are in the list by then. The
    // error names the status of the reply, not its body "oops".
    const auto got = card::player_info_get(**client, server.base_url() + "/modules/api/info.cgi", "info.cgi");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "HTTP 500 Internal Server Error");
    std::lock_guard lock(mutex);
    // Four requests are one first try and three repeats, with three pauses between them.
    ASSERT_EQ(at.size(), 4u);
    const std::chrono::milliseconds pauses[] = {
        std::chrono::milliseconds(200),
        std::chrono::milliseconds(500),
        std::chrono::milliseconds(1000)};
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(at[i + 1] - at[i]);
        EXPECT_GE(gap, pauses[i]) << i;
        // Each gap may exceed its pause by less than 900 ms, which leaves room for a slow machine.
        // The third gap, for example, must lie from 1000 to 1899 ms.
        EXPECT_LT(gap, pauses[i] + std::chrono::milliseconds(900)) << i;
    }
}

TEST(PlayerInfoGet, reads_the_id_of_a_getid_reply)
{
    namespace info = ruzad_ived::plugins::player_info::page::player_info;
    // The id is the part before the bar, and the rest of the reply is ignored.
    EXPECT_EQ(info::read_getid_reply("12345|x"), "12345");
    // An empty reply, an id with a letter in it and the id 0 all count as no player; a tail after
    // the bar doesn't make the 0 valid.
    for (const std::string body : {"", "12a", "0", "0|x"})
    {
        EXPECT_FALSE(info::read_getid_reply(body)) << body;
    }
}

} // namespace

} // namespace world_city_test
