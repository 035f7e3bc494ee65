/*
 * Checks crossings of a town, entry into a town building and jumps through a planar gate, run
 * against a scripted HTTP server. Each action starts by requesting a fixed departure path; the
 * page that comes back supplies the link and code for the next request, so the recorded targets
 * show whether codes were taken from the right page. Outcomes name the step that failed, and the
 * request counts prove that nothing further was sent after it. The town and planar fixtures build
 * on the city one and share its request listing.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_transit.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace transit_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace transit_kinds = rozuz_ovezoz::plugins::movement::kinds_transit;
namespace mv = rozuz_ovezoz::plugins::movement::executor;
namespace ms = ruzad_ived::plugins::movement::driver::state;
using test_support::Reply;

// A town room: one link per (go, vcode); "build" links carry their pl.
std::string room(const std::vector<std::pair<std::string, std::string>>& links)
{
    std::string body = "<html><body>";
    for (const auto& [go, vcode] : links)
    {
        // For {"north", "n1"} the link is main.php?get_id=56&act=10&go=north&vcode=n1, which is
        // what the server should later receive with a slash in front.
        body += "<a href=\"main.php?get_id=56&act=10&go=" + go + "&vcode=" + vcode + "\">" + go + "</a>\n";
    }
    return body + "</body></html>";
}

// A minimal map page. Its position (1000, 990) is in wire coordinates and is stored as image tile
// (78, 36).
const std::string MAP_PAGE =
    "<script>var map = [[1000,990],[[1001,991,\"c1\"]],9,\"day\",[0,0,0,0],\"\"];\nvar mapbt = [];</script>";

class CityTransitExecutor : public test_support::ActionFixture
{
protected:
    // Runs a whole crossing: the departure path is requested first, then one link for each name in
    // hops. With no hops, the departure's own answer is judged as the exit page.
    ms::CityTransitOutcome cross(std::vector<std::string> hops)
    {
        transit_kinds::CityTransit action{
            .path = "main.php?get_id=56&act=10&go=dep&vcode=d0",
            .hops = std::move(hops),
            .reply = test_support::unanswered<ms::CityTransitOutcome>()};
        return mv::city_transit(rozuz_ovezoz::engine::movement_ports(ctx()), action);
    }

    // Lists the request targets in the order the server saw them. They add up over several calls
    // within a test until clear_requests() is used.
    std::vector<std::string> targets() const
    {
        std::vector<std::string> out;
        for (const auto& request : server.requests())
        {
            out.push_back(request.target);
        }
        return out;
    }
};

TEST_F(CityTransitExecutor, follows_the_hops_with_the_rooms_codes_and_comes_out_on_the_map)
{
    // The answer depends on the go value, so the rooms form a chain: dep leads to a room with
    // north and gate, north to a room with out, and anything else to the map.
    server.on("GET", "/main.php", [&](const test_support::RecordedRequest& request) {
        if (request.target.find("go=dep") != std::string::npos)
        {
            return Reply{.status = 200, .headers = {}, .body = room({{"north", "n1"}, {"gate", "g0"}})};
        }
        if (request.target.find("go=north") != std::string::npos)
        {
            return Reply{.status = 200, .headers = {}, .body = room({{"out", "o7"}})};
        }
        return Reply{.status = 200, .headers = {}, .body = MAP_PAGE};
    });
    EXPECT_EQ(
        cross({"north", "out"}),
        (ms::CityTransitOutcome{.kind = ms::CityTransitOutcome::Kind::Arrived, .x = 78, .y = 36}));
    const auto sent = targets();
    // The departure plus two hops. The codes n1 and o7 each exist in one room only, so a code
    // taken from another page would show up in the targets.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], "/main.php?get_id=56&act=10&go=north&vcode=n1");
    EXPECT_EQ(sent[2], "/main.php?get_id=56&act=10&go=out&vcode=o7") << "each hop takes the code of the room it left";
    const auto page = rozuz_ovezoz::plugins::movement::pages::last_map_page(rozuz_ovezoz::engine::page_ports(ctx()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->current_pos, (ruzad_ived::page::MapPos{78, 36}));
    // Three pages were fetched but only the map gives a tile, hence a single event.
    EXPECT_EQ(event_texts("player:tile").size(), 1u);
}

TEST_F(CityTransitExecutor, names_each_way_a_crossing_fails)
{
    using K = ms::CityTransitOutcome::Kind;
    server.on("GET", "/main.php", Reply{.status = 200, .headers = {}, .body = room({{"north", "n1"}})});
    // The room offers only north. The outcome carries the name of the missing hop, so the caller
    // can tell which part of the plan no longer fits.
    EXPECT_EQ(cross({"south"}), (ms::CityTransitOutcome{.kind = K::LinkMissing, .text = "south"}));
    EXPECT_EQ(targets().size(), 1u) << "a link the room lacks is never requested";

    // Without hops the room itself is taken as the exit page, and as it is not a map the crossing
    // ends as UnexpectedResponse.
    const auto landed = cross({});
    EXPECT_EQ(landed.kind, K::UnexpectedResponse);
    EXPECT_TRUE(landed.text.starts_with("exit response was not a Map page: ")) << landed.text;

    // A 200 answer without any town links is NotCityPage, not LinkMissing: the page is judged to
    // be no room before the hop is looked up.
    server.on("GET", "/main.php", Reply{.status = 200, .headers = {}, .body = "<html>Лавка</html>"});
    EXPECT_EQ(cross({"north"}).kind, K::NotCityPage);

    // The status separates an outage from a refusal: 503 gives Unavailable, while 404 gives
    // Failed.
    server.on("GET", "/main.php", Reply{.status = 503, .headers = {}, .body = ""});
    EXPECT_EQ(cross({"north"}).kind, K::Unavailable);
    server.on("GET", "/main.php", Reply{.status = 404, .headers = {}, .body = ""});
    EXPECT_EQ(cross({"north"}).kind, K::Failed);
}

// The map the exit lands on is taken in whole: its vitals and its way into
// the inventory too; a page that is no map is logged with its preview.
TEST_F(CityTransitExecutor, the_exit_map_records_its_vitals_and_a_wrong_page_is_logged)
{
    common::log::ScopedCapture capture;
    server.on("GET", "/main.php", [&](const test_support::RecordedRequest& request) {
        if (request.target.find("go=dep") != std::string::npos)
        {
            return Reply{.status = 200, .headers = {}, .body = room({{"out", "o7"}})};
        }
        return Reply{
            .status = 200,
            .headers = {},
            .body = "<script>var map = [[1000,990],[[1001,991,\"c1\"]],9,\"day\",[0,0,0,0],\"\"];\nvar mapbt = [];\n"
                    "var inshp = [120, 150, 30, 40, 600];</script>"};
    });
    EXPECT_EQ(cross({"out"}).kind, ms::CityTransitOutcome::Kind::Arrived);
    // The snapshot is a separate value, so the checks below need no lock on the player state.
    const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*ctx().proxy_state);
    ASSERT_TRUE(player.vitals.has_value()) << "the map's vitals are recorded";
    EXPECT_EQ(player.vitals->hp, 120u);
    EXPECT_EQ(player.vitals->hp_max, 150u);
    EXPECT_TRUE(*rozuz_ovezoz::locks::lock_named(
        ctx().proxy_state->current_page_has_inventory,
        rozuz_ovezoz::proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY));

    // From here the departure answers with a room again. With no hops it is judged as the exit,
    // which produces the warning looked for below.
    server.on("GET", "/main.php", Reply{.status = 200, .headers = {}, .body = room({{"north", "n1"}})});
    const auto landed = cross({});
    EXPECT_EQ(landed.kind, ms::CityTransitOutcome::Kind::UnexpectedResponse);
    EXPECT_TRUE(landed.text.starts_with("exit response was not a Map page: ")) << landed.text;
    bool warned = false;
    for (const auto& line : capture.lines())
    {
        // The label and the start of the preview must stand on the same line. Once found, the flag
        // stays set whatever lines follow.
        warned =
            warned || (line.find("WARN rozuz_ovezoz::action_queue::util: city: exit response was not a Map page (") !=
                           std::string::npos &&
                       line.find(" bytes): <html><body>") != std::string::npos);
    }
    EXPECT_TRUE(warned) << "one Warn line names the label, the answer, the reason, the size and the preview";
}

TEST_F(CityTransitExecutor, a_hop_is_tried_three_times_over_outages_but_once_when_refused)
{
    common::log::ScopedCapture capture;
    // The links are parsed straight from a room body, so interior_hop runs alone with no departure
    // request, and the counts below are purely tries of this hop.
    const ruzad_ived::page::city::CityLinks links = ruzad_ived::page::city::parse_city_links(room({{"north", "n1"}}));
    server.on("GET", "/main.php", Reply{.status = 503, .headers = {}, .body = ""});
    const auto down = mv::interior_hop(rozuz_ovezoz::engine::movement_ports(ctx()), links, "north");
    ASSERT_TRUE(std::holds_alternative<mv::HopFailed>(down));
    EXPECT_EQ(targets().size(), 3u);
    std::size_t retries = 0;
    std::size_t gave_up = 0;
    for (const auto& line : capture.lines())
    {
        retries += line.find("hit a server outage") != std::string::npos ? 1 : 0;
        gave_up += line.find("failed after 3 attempts") != std::string::npos ? 1 : 0;
    }
    // Three tries have two gaps between them, so two retry lines are expected, and the final
    // failure is logged once.
    EXPECT_EQ(retries, 2u);
    EXPECT_EQ(gave_up, 1u);

    // Without this the three earlier tries would be counted too. A 404 is an answer and not an
    // outage, so a single request is expected.
    server.clear_requests();
    server.on("GET", "/main.php", Reply{.status = 404, .headers = {}, .body = ""});
    EXPECT_TRUE(std::holds_alternative<mv::HopFailed>(
        mv::interior_hop(rozuz_ovezoz::engine::movement_ports(ctx()), links, "north")));
    EXPECT_EQ(targets().size(), 1u);
}

class TownTransitExecutor : public CityTransitExecutor
{
protected:
    // Runs a town entry: the departure, then the rooms named in route, then the building, which is
    // named either by its go code or by a build number.
    ms::TownInteriorOutcome enter(std::vector<std::string> route, ms::BuildingEnter building)
    {
        transit_kinds::TownInteriorTransit action{
            .route = std::move(route),
            .path = "main.php?get_id=56&act=10&go=dep&vcode=d0",
            .building = std::move(building),
            .reply = test_support::unanswered<ms::TownInteriorOutcome>()};
        return mv::town_interior_transit(rozuz_ovezoz::engine::movement_ports(ctx()), action);
    }
};

TEST_F(TownTransitExecutor, a_plan_that_no_longer_fits_the_town_is_stale_before_any_entry)
{
    using K = ms::TownInteriorOutcome::Kind;
    server.on("GET", "/main.php", Reply{.status = 200, .headers = {}, .body = room({{"north", "n1"}, {"shop", "s1"}})});
    // The route is resolved before the building: shop is present in the room, yet the missing east
    // is what gets reported.
    EXPECT_EQ(
        enter({"east"}, {.kind = ms::BuildingEnter::Kind::Code, .text = "shop"}),
        (ms::TownInteriorOutcome{.kind = K::LinkMissing, .text = "east"}));
    // A building given by number is reported with the prefix "build:", so 12 becomes "build:12",
    // while one given by code is reported by the bare code.
    EXPECT_EQ(
        enter({}, {.kind = ms::BuildingEnter::Kind::Build, .text = "12"}),
        (ms::TownInteriorOutcome{.kind = K::LinkMissing, .text = "build:12"}));
    EXPECT_EQ(
        enter({}, {.kind = ms::BuildingEnter::Kind::Code, .text = "bank"}),
        (ms::TownInteriorOutcome{.kind = K::LinkMissing, .text = "bank"}));
    // Three calls with one departure request each; the counter was not cleared in between.
    EXPECT_EQ(targets().size(), 3u) << "only the entrance pages were requested";

    // With no town links on the page the outcome is NotTownPage, even though the route is empty
    // and only the building would be looked up.
    server.on("GET", "/main.php", Reply{.status = 200, .headers = {}, .body = "<html>Поле</html>"});
    EXPECT_EQ(enter({}, {.kind = ms::BuildingEnter::Kind::Code, .text = "shop"}).kind, K::NotTownPage);
}

TEST(PlanarSelectPath, puts_the_island_and_the_gate_code_in_place)
{
    EXPECT_EQ(mv::planar_select_path(7, "ab12"), "main.php?get_id=16&act=3&sp=7&vcode=ab12");
    // 255 is the largest std::uint8_t, the type jump() uses for the island. It must be written as
    // a decimal number and not as a single character.
    EXPECT_EQ(mv::planar_select_path(255, "x"), "main.php?get_id=16&act=3&sp=255&vcode=x");
}

class PlanarTransitExecutor : public CityTransitExecutor
{
protected:
    // Runs a jump: the departure should bring up the gate's menu, and the code for the chosen
    // island is then taken from that menu.
    ms::PlanarTransitOutcome jump(std::uint8_t island)
    {
        transit_kinds::PlanarTransit action{
            .path = "main.php?get_id=56&act=10&go=dep&vcode=d0",
            .reply = test_support::unanswered<ms::PlanarTransitOutcome>(),
            .island = island};
        return mv::planar_transit(rozuz_ovezoz::engine::movement_ports(ctx()), action);
    }
};

TEST_F(PlanarTransitExecutor, a_fight_or_a_failed_request_at_the_gate_ends_the_jump_with_no_way_out_tried)
{
    using K = ms::PlanarTransitOutcome::Kind;

    struct Case
    {
        Reply reply;
        K kind;
    };

    // Each answer is given to the departure request itself, so none of these jumps gets as far as
    // choosing an island.
    const std::vector<Case> cases = {
        {Reply{.status = 200, .headers = {}, .body = "<script>var fight_ty = 1;</script>"}, K::Interrupted},
        {Reply{.status = 503, .headers = {}, .body = ""}, K::Unavailable},
        {Reply{.status = 404, .headers = {}, .body = ""}, K::Failed},
        // The gate's link landed on the map: there is no building to leave.
        {Reply{.status = 200, .headers = {}, .body = MAP_PAGE}, K::NotPlanarMenu},
    };
    for (const auto& c : cases)
    {
        // Clearing per case makes the count of one below hold for that case alone. A second
        // request would mean that a retry or a way out had been tried.
        server.clear_requests();
        server.on("GET", "/main.php", c.reply);
        EXPECT_EQ(jump(6).kind, c.kind) << c.reply.status << " " << c.reply.body;
        EXPECT_EQ(targets().size(), 1u) << c.reply.body;
    }
}

TEST_F(PlanarTransitExecutor, a_choice_the_game_refuses_fails_with_its_text)
{
    server.on("GET", "/main.php", [](const test_support::RecordedRequest& request) {
        // The departure path has act=10 and the choice has act=3, so this test refuses only the
        // choice and lets the menu through.
        if (request.target.find("act=3") != std::string::npos)
        {
            return Reply{.status = 404, .headers = {}, .body = ""};
        }
        return Reply{.status = 200, .headers = {}, .body = R"(<script>var telep = [[6, 0, 60, "M", "c6"]];</script>)"};
    });
    const auto outcome = jump(6);
    EXPECT_EQ(outcome.kind, ms::PlanarTransitOutcome::Kind::Failed);
    // Only the presence of a text is required; its wording is not fixed here.
    EXPECT_FALSE(outcome.text.empty());
    const auto sent = targets();
    ASSERT_EQ(sent.size(), 2u);
    // Island 6 and code c6 both come from the menu's single row, which shows that the code was
    // read from the page and put into the request.
    EXPECT_EQ(sent[1], "/main.php?get_id=16&act=3&sp=6&vcode=c6");
}

} // namespace

} // namespace transit_test
