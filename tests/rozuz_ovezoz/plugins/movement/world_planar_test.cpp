// The planar gate's jump of the real engine against the game world double:
// into the gate from the map, the island chosen from its menu, the landing
// read from the map, and the way out of the gate when no jump happened.

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_transit.hpp"
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "support/game_world/game_world.hpp"

namespace world_planar_test
{

namespace
{

namespace gw = test_support::game_world;
namespace transit_kinds = rozuz_ovezoz::plugins::movement::kinds_transit;
namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace island = rozuz_ovezoz::plugins::movement::island::channel;

// Looks for the text anywhere in a line, so level and target need not be spelled out by the
// caller.
bool logged(const common::log::ScopedCapture& capture, std::string_view text)
{
    const auto lines = capture.lines();
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The planar gate on the character's cell, with an open and a closed island.
constexpr gw::Cell GATE_CELL{80, 50};
constexpr gw::Cell BEARS_LANDING{20, 30};

// Starts a jump as a queued action and observes it from three sides: the outcome given to the
// caller, the requests the gate received, and the message sent to island mode. The last is
// possible because the fixture takes the receiving end of the island channel for itself.
class WorldPlanar
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    // The base class is built first, so the harness already exists when the receiver is taken from
    // its context.
    WorldPlanar()
        : WorldEngine({.nick = "Мореход", .cell = GATE_CELL})
        , island_commands(rozuz_ovezoz::tasks::channels::take_receiver(harness.context().movement->island, "test"))
    {
        world.edit([](gw::WorldState& state) {
            state.planar_gate = GATE_CELL;
            // The window separates the two islands: 3600 s makes the first one open, 0 makes the
            // second one closed.
            state.islands = {
                {.id = 6, .name = "Медведи", .window_secs = 3600, .landing = BEARS_LANDING},
                {.id = 7, .name = "Волки", .window_secs = 0, .landing = {21, 30}},
            };
        });
        // The web view shows the map again; it now offers the gate.
        const auto map = harness.get("/main.php");
        EXPECT_EQ(map.status, 200);
        // Drops the map request above, so the request counts in the tests begin with the jump.
        world.clear_requests();
    }

    ms::PlanarTransitOutcome jump(std::uint8_t to)
    {
        // Read anew for each jump, so a second jump uses the code of the map page served last. The
        // lookup throws if the character holds no such code.
        const auto dep = world.character(nick())->codes.at("dep");
        return run<ms::PlanarTransitOutcome>([&](auto reply) {
            return transit_kinds::PlanarTransit{
                .path = "main.php?get_id=56&act=10&go=dep&vcode=" + dep,
                .reply = std::move(reply),
                .island = to};
        });
    }

    // Empties the channel and keeps only the planar outcomes; other commands are dropped. A later
    // call therefore reports only what was sent since the previous one.
    std::vector<island::PlanarOutcome> pushed()
    {
        std::vector<island::PlanarOutcome> out;
        while (auto command = island_commands.try_recv())
        {
            if (const auto* outcome = std::get_if<island::PlanarOutcome>(&*command))
            {
                out.push_back(*outcome);
            }
        }
        return out;
    }

    rt::Receiver<island::IslandCommand> island_commands;
};

TEST_F(WorldPlanar, a_jump_selects_the_island_again_when_the_gate_serves_its_menu_and_lands_on_it)
{
    common::log::ScopedCapture capture;
    // Makes the gate refuse one choice, so the first selection is answered with the menu again.
    world.edit([](gw::WorldState& state) { state.planar_refusals = 1; });

    EXPECT_EQ(
        jump(6),
        (ms::PlanarTransitOutcome{
            .kind = ms::PlanarTransitOutcome::Kind::Arrived,
            .x = BEARS_LANDING.x,
            .y = BEARS_LANDING.y,
            .remaining_sec = 3600}));
    const auto sent = queries();
    // Entering the gate, the refused choice and the repeated one. The landing is read without a
    // further main-page request.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0].starts_with("get_id=56&act=10&go=dep&vcode=")) << sent[0];
    EXPECT_TRUE(sent[1].starts_with("get_id=16&act=3&sp=6&vcode=")) << sent[1];
    EXPECT_TRUE(sent[2].starts_with("get_id=16&act=3&sp=6&vcode=")) << sent[2];
    EXPECT_NE(sent[1], sent[2]) << "the second choice takes the re-served menu's code";
    EXPECT_TRUE(
        logged(capture, "planar: island 6 select refused — the gate re-served its menu; retrying with its fresh code"));
    EXPECT_TRUE(logged(capture, "planar: arrived at (20,30), window 3600s"));

    const auto now = world.character(nick());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->place, gw::Place::Map);
    EXPECT_EQ(now->cell, BEARS_LANDING);
    // Only the last tile event is compared, so earlier ones do not matter. It must carry the label
    // of the landing cell.
    const auto tiles = harness.events_named("player:tile");
    ASSERT_FALSE(tiles.empty());
    EXPECT_EQ(
        tiles.back().payload,
        *rozuz_ovezoz::stores::player_state::tile_label_at(BEARS_LANDING.x, BEARS_LANDING.y));
    EXPECT_EQ(pushed(), (std::vector<island::PlanarOutcome>{{.island = 6, .landed = true, .window_secs = 3600}}));
}

TEST_F(WorldPlanar, a_closed_or_missing_island_leaves_the_gate_and_only_the_closed_one_is_told_to_island_mode)
{
    common::log::ScopedCapture capture;
    // The closed island is recognised from the menu, so no selection is sent: the two requests are
    // entering the gate and leaving it. The character ends on the cell where it started.
    EXPECT_EQ(jump(7), (ms::PlanarTransitOutcome{.kind = ms::PlanarTransitOutcome::Kind::Closed, .island_id = 7}));
    auto sent = queries();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].starts_with("get_id=56&act=10&go=dep&vcode=")) << sent[0];
    EXPECT_NE(sent[1].find("go=up"), std::string::npos) << "out of the gate by «Подняться»: " << sent[1];
    EXPECT_EQ(world.character(nick())->place, gw::Place::Map);
    EXPECT_EQ(world.character(nick())->cell, GATE_CELL);
    // Island mode is told of the failed landing with a window of 0. This call also drains the
    // channel, which the last check of the test relies on.
    EXPECT_EQ(pushed(), (std::vector<island::PlanarOutcome>{{.island = 7, .landed = false, .window_secs = 0}}));

    // The map the gate left to offers the gate again.
    world.clear_requests();
    // Island 9 is not in the world at all. The outcome differs from that of a closed island, and
    // the log lists what the menu offered, including the closed island 7.
    EXPECT_EQ(jump(9), (ms::PlanarTransitOutcome{.kind = ms::PlanarTransitOutcome::Kind::DestinationUnavailable}));
    EXPECT_TRUE(logged(capture, "planar: island 9 not on the gate menu; offers: #6 (3600s), #7 (0s)"));
    sent = queries();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].find("go=up"), std::string::npos) << sent[1];
    EXPECT_EQ(world.character(nick())->place, gw::Place::Map);
    // The channel was emptied after the first jump, so an empty list here means the second one
    // sent no outcome.
    EXPECT_TRUE(pushed().empty()) << "a missing island is not island mode's business";
}

} // namespace

} // namespace world_planar_test
