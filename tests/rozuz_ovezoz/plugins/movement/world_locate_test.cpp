// Finding another player against the game world double: the nick goes to
// getid.cgi in the game's encoding, the id to info.cgi, and the tract of the
// card's location picks the map tiles that are announced.

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/ports_requests.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/movement/locate.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/player_info/records/card.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "support/game_world/game_world.hpp"
#include "support/sandbox.hpp"

namespace world_locate_test
{

namespace
{

namespace gw = test_support::game_world;
namespace card = rozuz_ovezoz::plugins::player_info::card;
namespace locate = rozuz_ovezoz::plugins::movement::locate;
namespace map_store = rozuz_ovezoz::plugins::movement::map_store;

// Joins the locate code to the world double through the engine's own context, so the requests a
// lookup makes can be counted on the server side. Only the event sink is separate, which lets a
// test see exactly what the lookup announced.
class WorldLocate
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldLocate()
        : WorldEngine({.nick = "Следопыт"})
    {}

    std::expected<locate::PlayerLocateResult, std::string> find(std::string_view nick)
    {
        auto& context = harness.context();
        // The lookup takes its URL builder, its fetcher and its id cache as ports. The cache is
        // the engine's own, so ids remembered by one call are seen by the next one in the same
        // test.
        const card::CardPorts ports{
            .url =
                [&context](std::string_view path) {
                    return rozuz_ovezoz::upstream::hosts::upstream_url(*context.upstream_hosts, path);
                },
            .get =
                [&context](const std::string& url, std::string_view label) {
                    return rozuz_ovezoz::action_queue::util::get_body_retrying(context, url, label, 1);
                },
            .ids = context.player_ids.get(),
        };
        // The lambdas refer to locals of this function. That holds because the result is returned
        // directly, so they are called before the function ends.
        return locate::locate_player(
            {.fetch_card = [&](std::string_view asked) { return card::fetch_player_card(ports, asked, std::nullopt); },
             .map = [&context] { return map_store::movement_map_snapshot(context.movement->map); },
             .sink = sink},
            nick);
    }

    test_support::Sandbox box;
    // Events pile up over several lookups, so a test that checks a later one clears the sink
    // first.
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
};

TEST_F(WorldLocate, finds_the_tiles_of_the_tract_on_another_players_card)
{
    // Three tiles to tell matches apart: 8-11 carries the tract's name alone, 8-12 another name,
    // and 8-13 the tract as the second part of its label and in lower case. The expected result is
    // 8-11 and 8-13.
    const auto path = box.path("own.xml");
    std::ofstream(path) << "<map><cell Number=\"8-11\" cost=\"10\" Label=\"Северные Поля\"/>"
                           "<cell Number=\"8-12\" cost=\"10\" Label=\"Лесопилка\"/>"
                           "<cell Number=\"8-13\" cost=\"10\" Label=\"Лесопилка, северные поля\"/></map>";
    ASSERT_TRUE(map_store::load_movement_map(harness.context().movement->map, path.string()));
    const std::string id = world.add_character({.nick = "Друг Ёжик", .card_location = "Карта [ Северные Поля ]"});

    // Asked in lower case though the character is stored with capitals. The result keeps the
    // spelling of the question, not that of the card.
    const auto found = find("друг ёжик");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->nick, "друг ёжик") << "the nick as asked";
    EXPECT_EQ(found->location, "Карта [ Северные Поля ]");
    EXPECT_EQ(found->tract, "Северные Поля");
    EXPECT_EQ(found->tile_ids, (std::vector<std::string>{"8-11", "8-13"}));
    // One byte per Cyrillic letter, where UTF-8 would give two, and the space goes out as %20, not
    // as a plus.
    EXPECT_EQ(queries("/modules/api/getid.cgi"), std::vector<std::string>{"%E4%F0%F3%E3%20%B8%E6%E8%EA"});
    const auto cards = queries("/modules/api/info.cgi");
    // Counts the one matching query instead of comparing the whole list, so other card requests
    // would not fail the check.
    EXPECT_EQ(std::ranges::count(cards, "playerid=" + id + "&info=1&hmu=1&effects=1"), 1) << cards.size();
    ASSERT_EQ(sink->events().size(), 1u);
    EXPECT_EQ(sink->events()[0].name, "movement:locate");
    EXPECT_EQ(sink->events()[0].payload["tile_ids"], nlohmann::json::parse(R"(["8-11","8-13"])"));

    // Without this the event of the first lookup would still be there and the last check would
    // fail.
    sink->clear();
    const auto missing = find("Никто");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "игрок не найден");
    EXPECT_TRUE(sink->events().empty());
}

TEST_F(WorldLocate, a_second_lookup_of_the_same_nick_skips_getid_and_an_unreadable_card_forgets_the_id)
{
    const std::string id = world.add_character({.nick = "Ёлка", .card_location = "Карта [ Поля ]"});
    ASSERT_TRUE(find("Ёлка"));
    ASSERT_TRUE(find("  ёлКА ")) << "trimmed and lower-cased, the same key";
    // The cache holds the id, not the card: two lookups cost one getid request but two card
    // requests.
    EXPECT_EQ(queries("/modules/api/getid.cgi").size(), 1u);
    EXPECT_EQ(queries("/modules/api/info.cgi").size(), 2u);

    // An id whose card the game cannot give is not kept.
    rozuz_ovezoz::plugins::player_info::id_cache::remember_player_id(*harness.context().player_ids, "Ёлка", "999999");
    // The planted id is taken from the cache, so this lookup fails at the card and sends no getid
    // request.
    const auto broken = find("Ёлка");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "не удалось получить данные игрока");
    EXPECT_EQ(
        rozuz_ovezoz::plugins::player_info::id_cache::lookup_player_id(*harness.context().player_ids, "Ёлка"),
        std::nullopt);
    // With the bad id dropped, the nick is resolved afresh. That is the second getid request
    // counted below; had the id stayed, this lookup would fail again.
    ASSERT_TRUE(find("Ёлка"));
    EXPECT_EQ(queries("/modules/api/getid.cgi").size(), 2u) << id;
}

} // namespace

} // namespace world_locate_test
