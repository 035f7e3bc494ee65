// The castle trip's planning pieces: the saved effect ids, the tile check,
// the visit steps and the trip from inside the castle.

#include "rozuz_ovezoz/plugins/castle/trip.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace castle_trip_test
{

namespace
{

namespace trip = rozuz_ovezoz::plugins::castle::trip;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace ts = ruzad_ived::plugins::castle::trip_steps;
using nlohmann::json;

TEST(CastleTripEffects, only_whole_ids_of_objects_count_in_order)
{
    // Entries that are not objects, or whose id is not a number, are skipped without spoiling the
    // rest, and the order of the list is kept.
    const json buffs = json::parse(R"([{"id":3},{"id":"x"},5,{"id":7}])");
    EXPECT_EQ(trip::mage_tower_effect_ids(&buffs), (std::vector<std::uint32_t>{3, 7}));
    // Ids must fit an unsigned 32-bit value: 4294967295 is the largest that does and is kept,
    // while 4294967296 is one too many and is dropped, not wrapped to 0. Negative, fractional and
    // missing ids are dropped too.
    const json odd = json::parse(R"([{"id":-1},{"id":4294967296},{"id":2.5},{"id":4294967295},{"other":1}])");
    EXPECT_EQ(trip::mage_tower_effect_ids(&odd), (std::vector<std::uint32_t>{4294967295U}));
    const json not_a_list = json::object();
    // Neither a value that is not a list nor a null pointer is an error; both simply give no ids.
    EXPECT_TRUE(trip::mage_tower_effect_ids(&not_a_list).empty());
    EXPECT_TRUE(trip::mage_tower_effect_ids(nullptr).empty());
}

TEST(CastleTripVisit, the_visit_enters_then_buys)
{
    // Without effects the flag decides alone: true still gives the step into the building, false
    // gives no steps at all. With effects the purchase must come after entering.
    EXPECT_EQ(
        trip::castle_visit_steps(std::vector<std::uint32_t>{3, 7}, true),
        (ts::StepGroup{seq::EnterBuilding{.building = 0}, seq::CastleBuff{.effects = {3, 7}, .vcode = std::nullopt}}));
    EXPECT_EQ(trip::castle_visit_steps(std::nullopt, true), (ts::StepGroup{seq::EnterBuilding{.building = 0}}));
    EXPECT_TRUE(trip::castle_visit_steps(std::nullopt, false).empty());
}

TEST(CastleTripInside, auto_buff_alone_is_one_step_and_nothing_to_do_is_no_trip)
{
    // No enter step is expected, since the character is already inside. With the purchase as the
    // only step the sequence also gets a name of its own, while the id stays that of the castle
    // trip.
    const auto buff_only = trip::inside_castle_sequence(std::vector<std::uint32_t>{3}, {}, std::nullopt, {});
    ASSERT_TRUE(buff_only);
    EXPECT_EQ(buff_only->name, "Купить авто-баф");
    EXPECT_EQ(buff_only->id, "go-to-castle");
    EXPECT_EQ(buff_only->steps, (ts::StepGroup{seq::CastleBuff{.effects = {3}, .vcode = std::nullopt}}));
    EXPECT_TRUE(buff_only->unattended) << "paced before its first step";
    // Nothing to buy and nowhere to return to gives no sequence at all, not an empty one.
    EXPECT_EQ(trip::inside_castle_sequence(std::nullopt, {}, std::nullopt, {}), std::nullopt);
}

TEST(CastleTripInside, with_a_way_back_it_buys_leaves_and_walks_back)
{
    const auto sequence = trip::inside_castle_sequence(
        std::vector<std::uint32_t>{3},
        {},
        trip::BackLeg{.options = {}, .tile = "9-303"},
        ts::StepGroup{seq::WalkToTile{.tile = "9-303"}});
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->name, "Идти в замок");
    ASSERT_FALSE(sequence->steps.empty());
    EXPECT_EQ(sequence->steps.front(), seq::ActionStep(seq::CastleBuff{.effects = {3}, .vcode = std::nullopt}));
    EXPECT_EQ(sequence->steps.back(), seq::ActionStep(seq::WalkToTile{.tile = "9-303"}));
    // The first step is the purchase and the last is the walk, both checked above, so finding the
    // leave step anywhere places it between them.
    EXPECT_NE(
        std::ranges::find(sequence->steps, seq::ActionStep(seq::LeaveBuilding{.building = 0})),
        sequence->steps.end());
    ASSERT_TRUE(sequence->return_span);
    // The end of the return span equals the number of steps, one past the last index, so the way
    // back runs to the very end of the sequence.
    EXPECT_EQ(sequence->return_span->second, sequence->steps.size());
}

TEST(CastleTripOutside, the_trip_walks_enters_buys_leaves_and_returns_in_that_order)
{
    const auto sequence = trip::outside_castle_sequence(
        std::vector<std::uint32_t>{3, 7},
        ts::TripArrivalOptions{
            .complect_before = "Замковый",
            .teleport = false,
            .complect_arrival = std::nullopt,
            .bliss_arrival = false},
        ts::StepGroup{seq::WalkToTile{.tile = "10-303"}},
        trip::BackLeg{.options = {}, .tile = std::nullopt},
        ts::StepGroup{seq::WalkToTile{.tile = "9-303"}});
    std::vector<std::size_t> kinds;
    for (const auto& step : sequence.steps)
    {
        // Pauses are filtered out, so the test fixes the order of the actions and not where or how
        // often the trip pauses.
        if (!std::holds_alternative<seq::RandomPause>(step))
        {
            kinds.push_back(step.index());
        }
    }
    // These are the positions of the step types in the ActionStep variant, counted from 0. Adding
    // or moving a type before one of them shifts the numbers, and they must then be changed here
    // too.
    constexpr std::size_t COMPLECT = 1, WALK = 7, ENTER = 12, BUFF = 13, LEAVE = 14;
    // WALK appears twice: the way there, to 10-303, and the way back, to 9-303. Only kinds are
    // compared, so the tiles and effect ids themselves are not checked here.
    EXPECT_EQ(kinds, (std::vector<std::size_t>{COMPLECT, WALK, ENTER, BUFF, LEAVE, WALK}));
    EXPECT_EQ(sequence.name, "Идти в замок");
}

} // namespace

} // namespace castle_trip_test
