// The town moves of the real engine against the game world double: between
// a town's quarters into a building, and the way out of the town to the
// world map. The web view walks into the town first, so the city page
// callbacks have cached the quarter the executors start from.

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_transit.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "support/game_world/game_world.hpp"

namespace world_town_test
{

namespace
{

namespace gw = test_support::game_world;
namespace transit_kinds = rozuz_ovezoz::plugins::movement::kinds_transit;
namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace store = rozuz_ovezoz::plugins::movement::map_store;
using TownKind = ms::TownInteriorOutcome::Kind;

// The exit-refusal check below matches the whole line, level and module included. The other log
// checks in these tests search for the message text alone.
constexpr std::string_view LOG_PREFIX = "rozuz_ovezoz::action_queue::executors::movement: ";

// A text counts as logged when one captured line contains it, so a text split over two lines would
// not match. The lines are read at the moment of the call, so the move under test has to finish
// first.
bool logged(const common::log::ScopedCapture& capture, std::string_view text)
{
    const auto lines = capture.lines();
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The capital of the double's world («Столица», pictures "cities/rn/") with
// a second quarter north of the gate quarter, where the bank stands.
constexpr gw::Cell CAPITAL_GATE{75, 44};
// The double numbers its quarters and the store prefixes that number with "loc": the quarter built
// below with `.loc = 2` is read back from the store as loc2.
const store::CityLocation GATE_QUARTER{.town = "rn", .quarter = "loc1"};
const store::CityLocation BANK_QUARTER{.town = "rn", .quarter = "loc2"};

// Two views of the same character are compared throughout: location() is what the engine has
// cached from the pages it saw, and character() is what the double holds. A move is right when
// both end up where they should.
class WorldTown
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    // The character starts on the map, on the capital's gate cell, where the map page offers the
    // `town` link that enter_town clicks.
    WorldTown()
        : WorldEngine({.nick = "Горожанин", .cell = CAPITAL_GATE})
    {
        // The passages have to form a pair: `n` leads from the gate quarter to quarter 2 and `s`
        // leads back to quarter 1. Without `s` the routes that walk back to the gate would end in
        // a missing link. Building 30 is put in quarter 2 alone, so reaching the bank from the
        // gate quarter takes a step.
        world.edit([](gw::WorldState& state) {
            gw::Town& capital = state.towns.at(0);
            capital.passages = {{"n", 2}};
            capital.quarters = {gw::Quarter{.loc = 2, .buildings = {{30, "Банк"}}, .passages = {{"s", 1}}}};
        });
        // The capital already has both quarters when the plugin starts on this context.
        rozuz_ovezoz::plugins::movement_init(harness.context());
    }

    // The web view follows a link of the page it shows, as a click would.
    void click(std::string_view go, const std::string& key)
    {
        // The code is taken from the double's own state, not parsed from a page. `go` is the word
        // sent in the link and `key` the name the code is filed under. They differ for passages,
        // as in "n" and "pass:n", and are the same for `town` and `gate`. An ASSERT here returns
        // from click alone, so the location() checks in the callers also catch a click that did
        // not go through.
        const auto character = world.character(nick());
        ASSERT_TRUE(character);
        const auto code = character->codes.find(key);
        ASSERT_NE(code, character->codes.end()) << key;
        // The request goes through the harness, not straight to the double, so the engine sees the
        // page that comes back.
        const auto page = harness.get(fmt::format("/main.php?get_id=56&act=10&go={}&vcode={}", go, code->second));
        ASSERT_EQ(page.status, 200);
    }

    void enter_town()
    {
        click("town", "town");
        // An empty optional compares unequal to a quarter, so this also fails when nothing was
        // cached.
        ASSERT_EQ(location(), GATE_QUARTER);
    }

    // Walks `route` passage by passage from the cached quarter and then takes `exit_link`; an
    // empty route exits from that quarter directly. The lambda moves both arguments into the
    // action, so it can build one action per call.
    ms::TownInteriorOutcome leave(std::vector<std::string> route, std::string exit_link)
    {
        return run<ms::TownInteriorOutcome>([&](auto reply) {
            return transit_kinds::TownExit{
                .route = std::move(route),
                .exit_link = std::move(exit_link),
                .reply = std::move(reply)};
        });
    }

    // Like leave, but the last request enters a building. For a Build entry the text is the
    // building's number: "30" is looked up as the link `build:30` and sent as `go=build&pl=30`.
    ms::TownInteriorOutcome move(std::vector<std::string> route, ms::BuildingEnter enter)
    {
        return run<ms::TownInteriorOutcome>([&](auto reply) {
            return transit_kinds::TownInteriorMove{
                .route = std::move(route),
                .building = std::move(enter),
                .reply = std::move(reply)};
        });
    }

    // Empty until a town page has been seen, and empty again after a map page.
    std::optional<store::CityLocation> location()
    {
        return store::current_city_location(harness.context().movement->city_location);
    }

    // A missing character is reported as a failure, and the default value lets the caller's later
    // checks run without reading an empty optional.
    gw::Character character()
    {
        auto found = world.character(nick());
        EXPECT_TRUE(found);
        return found.value_or(gw::Character{});
    }
};

// The same exit is tried twice. The first try walks loc2 to loc1 and is refused at the gate; the
// second starts from the page that refusal served again and reaches the map.
TEST_F(WorldTown, the_way_out_is_walked_to_the_gate_quarter_refused_once_and_then_leads_to_the_map)
{
    common::log::ScopedCapture capture;
    enter_town();
    click("n", "pass:n");
    ASSERT_EQ(location(), BANK_QUARTER);
    // One refusal is scripted, so the first `gate` request uses it up and the next one passes.
    world.edit([](gw::WorldState& state) { state.towns.at(0).exit_refusals = 1; });
    // Drops the clicks made so far; queries() then holds the executor's own requests and can be
    // counted and indexed.
    world.clear_requests();

    EXPECT_EQ(leave({"s"}, "gate"), (ms::TownInteriorOutcome{.kind = TownKind::ExitRefused}));
    const auto first = queries();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0].starts_with("get_id=56&act=10&go=s&vcode=")) << first[0];
    EXPECT_TRUE(first[1].starts_with("get_id=56&act=10&go=gate&vcode=")) << first[1];
    EXPECT_EQ(location(), GATE_QUARTER) << "the re-served quarter went through the page callbacks";
    EXPECT_EQ(character().place, gw::Place::Town);
    // The bracketed list is what the re-served page offers, in alphabetical order. `n` is there
    // because the constructor added that passage, and the three buildings come from the double's
    // own capital, which the constructor leaves as they are.
    EXPECT_TRUE(logged(
        capture,
        std::string("WARN ") + std::string(LOG_PREFIX) +
            "town: exit refused — rn/loc1 re-served, `gate` still offered; links: [build:12, build:14, build:20, "
            "gate, n]"));

    world.clear_requests();
    EXPECT_EQ(leave({}, "gate"), (ms::TownInteriorOutcome{.kind = TownKind::Arrived}));
    const auto second = queries();
    ASSERT_EQ(second.size(), 1u) << "an empty route goes out from the cached quarter";
    EXPECT_TRUE(second[0].starts_with("get_id=56&act=10&go=gate&vcode=")) << second[0];
    EXPECT_NE(second[0], first[1]) << "the exit takes the re-served quarter's fresh code";
    EXPECT_EQ(character().place, gw::Place::Map);
    EXPECT_EQ(character().cell, CAPITAL_GATE);
    // The exit's answer has to reach the page store as well: the last map page must carry the gate
    // cell as the current position, not just the double's record of the character.
    const auto page =
        rozuz_ovezoz::plugins::movement::pages::last_map_page(rozuz_ovezoz::engine::page_ports(harness.context()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->current_pos, (ruzad_ived::page::MapPos{CAPITAL_GATE.x, CAPITAL_GATE.y}));
    const auto tiles = harness.events_named("player:tile");
    ASSERT_FALSE(tiles.empty());
    EXPECT_EQ(tiles.back().payload, *rozuz_ovezoz::stores::player_state::tile_label_at(CAPITAL_GATE.x, CAPITAL_GATE.y));
}

TEST_F(WorldTown, a_way_out_that_the_quarter_lacks_or_that_lands_in_another_quarter_fails_without_leaving)
{
    enter_town();
    world.clear_requests();
    // The link is checked against the cached quarter before anything is sent, and the outcome's
    // text names the link that was not found.
    EXPECT_EQ(leave({}, "bridge"), (ms::TownInteriorOutcome{.kind = TownKind::LinkMissing, .text = "bridge"}));
    EXPECT_TRUE(queries().empty()) << "a link the quarter lacks is never requested";

    // Out "through" the passage north: the game serves the other quarter.
    const auto elsewhere = leave({}, "n");
    // `n` is a real link, so this request does go out. The answer is a town page, and the outcome
    // names the kind of page met instead of the map.
    EXPECT_EQ(
        elsewhere,
        (ms::TownInteriorOutcome{.kind = TownKind::Failed, .text = "exit landed on city instead of the map"}));
    // The failed exit still moved the character, and the cache follows the page that was served. A
    // next move would start from loc2.
    EXPECT_EQ(location(), BANK_QUARTER);
}

TEST_F(WorldTown, a_move_starts_from_the_cached_quarter_and_enters_with_the_fresh_code_of_a_refusal)
{
    common::log::ScopedCapture capture;
    const ms::BuildingEnter bank{.kind = ms::BuildingEnter::Kind::Build, .text = "30"};
    // No town page has been shown yet, so there are no codes to start from. Both kinds of move
    // give up with the same outcome and send nothing.
    EXPECT_EQ(move({}, bank), (ms::TownInteriorOutcome{.kind = TownKind::NotTownPage})) << "no town page seen yet";
    EXPECT_EQ(leave({}, "gate"), (ms::TownInteriorOutcome{.kind = TownKind::NotTownPage}));
    EXPECT_TRUE(queries().empty());
    EXPECT_TRUE(logged(capture, "town: interior-origin move with no city-interior room cached"));

    enter_town();
    world.clear_requests();
    // The first passage of the route is looked up in the cached quarter, so the wrong word is
    // reported before the building is considered.
    EXPECT_EQ(move({"east"}, bank), (ms::TownInteriorOutcome{.kind = TownKind::LinkMissing, .text = "east"}));
    EXPECT_EQ(move({}, bank), (ms::TownInteriorOutcome{.kind = TownKind::LinkMissing, .text = "build:30"}))
        << "the bank stands in the other quarter";
    EXPECT_TRUE(queries().empty()) << "a stale plan makes no request";

    // The bank's code goes stale once: the game serves the quarter again.
    std::atomic<bool> rotated = false;
    // The fault is scripted when the first `build` request arrives. Scripted before the move, its
    // single use on /main.php would be spent on the passage step `n`. exchange returns false the
    // first time and true after that, so the retry is left to succeed.
    world.observe([this, &rotated](const gw::WorldRequest& request) {
        if (request.field("go") == "build" && !rotated.exchange(true))
        {
            world.script_fault({.kind = gw::FaultKind::StaleCode, .path = "/main.php", .count = 1});
        }
    });
    EXPECT_EQ(move({"n"}, bank), (ms::TownInteriorOutcome{.kind = TownKind::Arrived}));
    // Three requests: the passage north, the refused entry and its retry. The route is not walked
    // again after the refusal.
    const auto sent = queries();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0].starts_with("get_id=56&act=10&go=n&vcode=")) << sent[0];
    EXPECT_TRUE(sent[1].starts_with("get_id=56&act=10&go=build&pl=30&vcode=")) << sent[1];
    EXPECT_TRUE(sent[2].starts_with("get_id=56&act=10&go=build&pl=30&vcode=")) << sent[2];
    EXPECT_NE(sent[1], sent[2]) << "the retry takes the code the refusal page offered";
    EXPECT_TRUE(logged(
        capture,
        "town: building enter Build(\"30\") refused — retrying with the credential the refusal minted"));
    const auto now = character();
    EXPECT_EQ(now.place, gw::Place::Building);
    EXPECT_EQ(now.building, 30u);
    EXPECT_EQ(now.quarter, 2u);
}

TEST_F(WorldTown, a_map_page_drops_the_cached_quarter_so_no_town_move_starts_from_its_codes)
{
    common::log::ScopedCapture capture;
    enter_town();
    // Here the web view leaves the town, not an executor, so the cached quarter has to go on the
    // strength of the map page alone.
    click("gate", "gate");
    ASSERT_EQ(character().place, gw::Place::Map);
    EXPECT_EQ(location(), std::nullopt);
    world.clear_requests();

    // Building 12 stands in the gate quarter, so with the old quarter still cached the link would
    // be found and a request sent. NotTownPage therefore proves that the cache was emptied.
    const ms::BuildingEnter smithy{.kind = ms::BuildingEnter::Kind::Build, .text = "12"};
    EXPECT_EQ(move({}, smithy), (ms::TownInteriorOutcome{.kind = TownKind::NotTownPage}));
    EXPECT_EQ(leave({}, "gate"), (ms::TownInteriorOutcome{.kind = TownKind::NotTownPage}));
    EXPECT_TRUE(queries().empty()) << "the left town's codes are never sent";
    EXPECT_TRUE(logged(capture, "town: interior-origin move with no city-interior room cached"));

    // Back in town, the fresh quarter serves again.
    enter_town();
    world.clear_requests();
    EXPECT_EQ(move({}, smithy), (ms::TownInteriorOutcome{.kind = TownKind::Arrived}));
    EXPECT_EQ(character().building, 12u);
}

TEST_F(WorldTown, the_quarters_walked_are_told_by_the_worlds_names_and_the_tile_goes_while_in_town)
{
    // Returns the whole history of quarter events, so the comparisons below also fail on a
    // repeated or an extra event.
    const auto locations = [this] {
        std::vector<nlohmann::json> out;
        for (const auto& event : harness.events_named("movement:city-location"))
        {
            out.push_back(event.payload);
        }
        return out;
    };
    // Shows the map before the town, so the null tile checked below comes after a map page and not
    // at the very start.
    show_map();
    enter_town();
    ASSERT_EQ(locations(), (std::vector<nlohmann::json>{{{"town", "rn"}, {"quarter", "loc1"}}}));
    auto tiles = harness.events_named("player:tile");
    ASSERT_FALSE(tiles.empty());
    EXPECT_EQ(tiles.back().payload, nullptr) << "no tile while the character is in a town";

    click("n", "pass:n");
    EXPECT_EQ(
        locations(),
        (std::vector<nlohmann::json>{{{"town", "rn"}, {"quarter", "loc1"}}, {{"town", "rn"}, {"quarter", "loc2"}}}));

    // Walking back and out puts the tile label on screen again, as the last player:tile event.
    EXPECT_EQ(leave({"s"}, "gate"), (ms::TownInteriorOutcome{.kind = TownKind::Arrived}));
    tiles = harness.events_named("player:tile");
    ASSERT_FALSE(tiles.empty());
    EXPECT_EQ(tiles.back().payload, *rozuz_ovezoz::stores::player_state::tile_label_at(CAPITAL_GATE.x, CAPITAL_GATE.y));
}

} // namespace

} // namespace world_town_test
