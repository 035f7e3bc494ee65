// The city, clan and rating commands against the game world double and its
// service host, through the command dispatcher: what each asks for and what
// it answers.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/plugins/city_hall/city.hpp"

namespace city_commands_test
{

namespace
{

namespace gw = test_support::game_world;

// Two doubles stand behind these tests: `world` for the main game host and `service` for the host
// of plain text files. The overrides hand their addresses to the base fixture, and the tests then
// change what a double serves, or make a path fail, and compare the exact answer text.
class CityCommands : public dispatch_fixture::EngineFixture
{
protected:
    std::optional<std::string> game_origin() override
    {
        return world.base_url();
    }

    std::optional<std::string> service_origin() override
    {
        return service.base_url();
    }

    void SetUp() override
    {
        // Both doubles are filled before the base set-up runs, so whatever starts there already
        // finds the sample files and the city API.
        service.put_samples();
        gw::city::serve_city_api(world, gw::city::sample_wars(), gw::city::sample_buildings());
        EngineFixture::SetUp();
    }

    // The answer in the order it was written.
    nlohmann::ordered_json ok(const std::string& name, nlohmann::json args = {})
    {
        // An answer is one string, "ok: " and JSON or "error: " and a text, so four characters are
        // cut before parsing. A refusal is recorded as a failure and gives a null value, since a
        // fatal assertion can't be used in a method that returns one.
        const std::string got = call(name, std::move(args));
        EXPECT_TRUE(got.starts_with("ok: ")) << name << ": " << got;
        return got.starts_with("ok: ") ? nlohmann::ordered_json::parse(got.substr(4)) : nlohmann::ordered_json();
    }

    gw::GameWorld world;
    gw::city::ServiceHost service;
};

TEST_F(CityCommands, city_hall_fetch_answers_the_feed_and_refuses_unknown_cities_unsent)
{
    const auto feed = ok("city_hall_fetch", {{"city", 1}});
    EXPECT_EQ(feed["city"], 1);
    // Comparing the dumped text checks key order and number form as well as values: the amounts
    // are written as 40.0 and 100.0, not 40 and 100.
    EXPECT_EQ(
        feed["order"][0].dump(),
        R"({"kind":"resource","id":5,"name":"Дубовые брёвна","img":"oak.gif","delivered":40.0,"required":100.0})");
    EXPECT_EQ(feed["order"][1]["name"], "Кирка, стальная");
    // The raw string needs its own delimiter `j`, because the item name ends in a bracket followed
    // by a quote, which would close a plain raw string early.
    EXPECT_EQ(feed["store"][0].dump(), R"j({"kind":"item","name":"Телепорт (Гиблая Топь)","img":"tp.gif","qty":2.0})j");
    // 3 and 0 are read as numbers and then refused as unknown city halls, while 300 is already
    // refused as an argument.
    EXPECT_EQ(call("city_hall_fetch", {{"city", 3}}), "error: Неизвестная ратуша: 3");
    EXPECT_EQ(call("city_hall_fetch", {{"city", 0}}), "error: Неизвестная ратуша: 0");
    EXPECT_TRUE(call("city_hall_fetch", {{"city", 300}}).starts_with("error: invalid args `city`"));
    // Four calls were made but one path was requested, so none of the three refusals reached the
    // service. The check has to come before city 2 is asked for, which adds a path.
    EXPECT_EQ(service.paths(), std::vector<std::string>{"/info/cityhall_1.txt"});
    service.fail("/info/cityhall_2.txt", 503);
    EXPECT_EQ(call("city_hall_fetch", {{"city", 2}}), "error: Не удалось загрузить ратушу: сервер ответил 503");
}

TEST_F(CityCommands, city_buildings_fetch_reads_getcity_on_the_main_host)
{
    const auto buildings = ok("city_buildings_fetch");
    EXPECT_EQ(
        buildings.dump(),
        R"([{"code":"wall","name":"Стена, большая","repair":[{"id":5,"required":10.0,"delivered":3.0},)"
        R"({"id":6,"required":20.0,"delivered":20.0}]},{"code":"gate","name":"Ворота","repair":[]}])");
    // Serving again replaces the samples. A buildings reply of blank lines is a format error here,
    // not an empty list.
    gw::city::serve_city_api(world, "", "\n\n");
    EXPECT_EQ(call("city_buildings_fetch"), "error: Не удалось загрузить здания: неизвестный формат ответа");
}

TEST_F(CityCommands, clan_wars_fetch_answers_the_wars_and_refuses_a_reply_of_bad_lines)
{
    const auto wars = ok("clan_wars_fetch");
    ASSERT_EQ(wars["wars"].size(), 1u);
    EXPECT_EQ(wars["wars"][0]["status"], "running");
    EXPECT_EQ(wars["wars"][0]["attacker"]["sign"], "dark");
    EXPECT_EQ(wars["skipped"], 0);
    // An empty wars reply is a valid answer with no wars. Three lines that all fail to read, as
    // served next, are an error instead of an empty list with a skipped count of 3.
    gw::city::serve_city_api(world, "", "");
    EXPECT_EQ(ok("clan_wars_fetch").dump(), R"({"wars":[],"skipped":0})");
    gw::city::serve_city_api(world, "x\ny\nz\n", "");
    EXPECT_EQ(call("clan_wars_fetch"), "error: Не удалось загрузить войны: неизвестный формат ответа");
}

TEST_F(CityCommands, get_boss_clan_statuses_answers_the_verdicts_held_as_their_events_carry_them)
{
    namespace cw = rozuz_ovezoz::plugins::clan_wars;
    EXPECT_EQ(call("get_boss_clan_statuses"), R"(ok: {"statuses":[]})");
    auto& cache = *context().clan_wars;
    // The verdict of 2000 is stored first, yet the one of 1000 is answered first. An empty
    // `fight_id` becomes null, while an empty clan stays an empty string.
    cw::store_verdict(cache, "Тень", {.clan = "Тёмные", .fight_id = "88101", .at_war = true, .at_ms = 2000});
    cw::store_verdict(cache, "Фрося", {.clan = "", .fight_id = {}, .at_war = false, .at_ms = 1000});
    EXPECT_EQ(
        call("get_boss_clan_statuses"),
        R"(ok: {"statuses":[{"nick":"Фрося","atWar":false,"clan":"","fightId":null},)"
        R"({"nick":"Тень","atWar":true,"clan":"Тёмные","fightId":"88101"}]})");
}

TEST_F(CityCommands, ratings_fetch_reads_the_weekly_file_of_the_profession)
{
    const auto rating = ok("ratings_fetch", {{"prof", 0}});
    EXPECT_EQ(rating["rows"][0]["nick"], "Тёмный Лорд");
    EXPECT_EQ(rating["rows"][1]["clan_sign"], "");
    EXPECT_EQ(rating["rows"][1]["points"], 1800);
    EXPECT_EQ(rating["updated_ms"], 1798361700000);
    // This file holds a single row and no time of update, so `updated_ms` is null rather than 0.
    service.put("/rate/weekly_7.txt", "7 | none | Nick | 12 | +350\n");
    EXPECT_TRUE(ok("ratings_fetch", {{"prof", 7}})["updated_ms"].is_null());
    EXPECT_TRUE(call("ratings_fetch", {{"prof", -1}}).starts_with("error: invalid args `prof`"));
    EXPECT_EQ(call("ratings_fetch", {{"prof", 9}}), "error: Не удалось загрузить рейтинг: сервер ответил 404");
    // Profession 9 was asked for and got its 404 from the service; -1 left no path, as it was
    // refused before sending.
    EXPECT_EQ(
        service.paths(),
        (std::vector<std::string>{"/rate/weekly_0.txt", "/rate/weekly_7.txt", "/rate/weekly_9.txt"}));
}

TEST_F(CityCommands, clans_fetch_joins_both_files_and_fails_as_a_whole)
{
    const auto clans = ok("clans_fetch");
    ASSERT_EQ(clans["clans"].size(), 3u);
    EXPECT_EQ(clans["clans"][0]["code"], "dark");
    EXPECT_EQ(clans["clans"][0]["place"], 1);
    EXPECT_EQ(clans["clans"][0]["members"][0]["nick"], "Тёмный Лорд");
    EXPECT_EQ(clans["clans"][2]["code"], "grey");
    // A clan without a place stays in the list with a null place.
    EXPECT_TRUE(clans["clans"][2]["place"].is_null());
    EXPECT_EQ(clans["roster_updated_ms"], 1798361700000);
    EXPECT_EQ(clans["skipped"], 0);

    service.fail("/rate/clans.txt", 404);
    EXPECT_EQ(call("clans_fetch"), "error: Не удалось загрузить кланы: сервер ответил 404");
    // The 404 set for the other file still stands, so both files fail now and the answer shows
    // which error wins.
    service.fail("/info/clans.txt", 500);
    EXPECT_EQ(call("clans_fetch"), "error: Не удалось загрузить кланы: сервер ответил 500")
        << "the rosters' error comes first";
}

TEST_F(CityCommands, fetch_player_info_answers_the_card_of_a_nick)
{
    // The card services answer a logged-in session only.
    world.add_character({.nick = "Горожанин", .password = "pw"});
    const auto logged_in = test_support::login_on_world(context(), "Горожанин", "pw");
    ASSERT_TRUE(logged_in) << logged_in.error();
    // The double returns the id it gave the new character, which the card must carry.
    const std::string id = world.add_character({.nick = "Кузнец", .card_location = "Форпост"});
    const auto found = ok("fetch_player_info", {{"nick", "Кузнец"}});
    EXPECT_EQ(found["nick"], "Кузнец");
    EXPECT_EQ(found["id"], id);
    EXPECT_EQ(call("fetch_player_info", {{"nick", "Никто"}}), "error: игрок не найден");
}

} // namespace

} // namespace city_commands_test
