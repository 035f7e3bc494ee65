/*
 * Covers how a position becomes a tile label, when a change of label is emitted as `player:tile`,
 * and how the fatigue estimate grows. The state lives in a lockable slot: the functions under test
 * update it and report to a recording sink, and the tests read both back. An event goes out when
 * the label differs from the one before, with null for a position that has lost its label. Events
 * must keep the order of the updates even when several threads share the slot.
 */
#include "rozuz_ovezoz/stores/player_state.hpp"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/recording_sink.hpp"

namespace player_state_test
{

namespace
{

using namespace rozuz_ovezoz::stores::player_state;
using test_support::RecordingSink;

// Returns payloads as JSON text, so a label keeps its quotes and a missing one reads `null`. An
// event with another name fails the test.
std::vector<std::string> tile_events(const RecordingSink& sink)
{
    std::vector<std::string> out;
    for (const auto& event : sink.events())
    {
        EXPECT_EQ(event.name, "player:tile");
        out.push_back(event.payload.dump());
    }
    return out;
}

// Sectors are 30 cells wide and 19 high, and cells count from 1 along each row. For 45,25 the
// offset within the sector is 15,6, so the cell is 6 * 30 + 15 + 1 = 196. Sector numbers do not
// follow the coordinates: the one at 0,0 is 17 and the next along x is 1.
TEST(TileLabel, is_the_sector_and_the_cell_within_it)
{
    struct Case
    {
        std::uint32_t x;
        std::uint32_t y;
        std::optional<std::string> label;
    };

    // The grid ends at x 179 and y 113, so 180 and 114 have no label. 65536 cut to 16 bits would
    // be 0 and pass as 17-1.
    const Case cases[] = {
        {0, 0, "17-1"},
        {30, 0, "1-1"},
        {45, 25, "4-196"},
        {179, 113, "36-570"},
        {29, 18, "17-570"},
        {150, 0, "31-1"},
        {0, 95, "22-1"},
        {90, 76, "27-1"},
        {180, 5, std::nullopt},
        {5, 114, std::nullopt},
        {65536, 0, std::nullopt},
        {0xFFFFFFFFu, 0xFFFFFFFFu, std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(tile_label_at(c.x, c.y), c.label) << c.x << "," << c.y;
    }
}

// The position 0,0 is a real tile, so coordinates alone cannot mean unknown; `tile_known` carries
// that.
TEST(TileLabel, exists_only_for_a_known_tile_on_the_world_map)
{
    PlayerState state;
    state.x = 45;
    state.y = 25;
    EXPECT_EQ(tile_label(state), std::nullopt); // no tile known yet
    state.tile_known = true;
    EXPECT_EQ(tile_label(state), "4-196");
    state.place = InCityQuarter{.town = "Town", .quarter = "Square"};
    EXPECT_EQ(tile_label(state), std::nullopt);
    state.place = InMine{.mine_id = 1, .level = 2};
    EXPECT_EQ(tile_label(state), std::nullopt);
}

TEST(PlayerTile, emits_each_new_label_and_nothing_for_the_same_tile)
{
    RecordingSink sink;
    PlayerStateSlot slot;
    emit_player_tile_xy(slot, sink, 0, 0);
    emit_player_tile_xy(slot, sink, 0, 0);
    emit_player_tile_xy(slot, sink, 30, 0);
    EXPECT_EQ(tile_events(sink), (std::vector<std::string>{R"("17-1")", R"("1-1")"}));
}

// Both later positions lie off the grid; the second adds no event because the label was already
// null.
TEST(PlayerTile, leaving_the_map_emits_null_once)
{
    RecordingSink sink;
    PlayerStateSlot slot;
    emit_player_tile_xy(slot, sink, 10, 5);
    emit_player_tile_xy(slot, sink, 180, 5);
    emit_player_tile_xy(slot, sink, 181, 5);
    EXPECT_EQ(tile_events(sink), (std::vector<std::string>{R"("17-161")", "null"}));
}

// The coordinates equal the stored ones, yet an event is due: inside the quarter the label was
// null, and it becomes 4-196 once the place is reset.
TEST(PlayerTile, a_tile_recorded_inside_a_place_puts_the_character_back_on_the_map)
{
    RecordingSink sink;
    PlayerStateSlot slot(PlayerState{
        .town = "Town",
        .building = "Shop",
        .building_id = "shop_1",
        .place = InCityQuarter{.town = "Town", .quarter = "Market"},
        .tile_known = true,
        .x = 45,
        .y = 25,
    });
    emit_player_tile_xy(slot, sink, 45, 25);
    EXPECT_EQ(tile_events(sink), std::vector<std::string>{R"("4-196")"});
    auto state = rozuz_ovezoz::locks::lock_named(slot, SLOT_NAME);
    EXPECT_TRUE(std::holds_alternative<OnWorldMap>(state->place));
    EXPECT_EQ(state->town, std::nullopt);
    EXPECT_EQ(state->building, std::nullopt);
    EXPECT_EQ(state->building_id, std::nullopt);
}

TEST(Fatigue, the_estimate_rises_by_two_up_to_a_hundred_and_never_emits)
{
    RecordingSink sink;
    PlayerStateSlot slot;
    emit_player_tile_xy(slot, sink, 0, 0);
    // Drops the event of the first tile, so that the final check on an empty sink covers the
    // fatigue calls alone.
    sink.clear();

    EXPECT_EQ(raise_fatigue_estimate(slot, sink), (FatigueReading{.known = false, .value = 0}));
    {
        auto state = rozuz_ovezoz::locks::lock_named(slot, SLOT_NAME);
        EXPECT_FALSE(state->fatigue_known);
        EXPECT_FALSE(state->fatigue_estimated);
    }

    struct Case
    {
        std::uint8_t from;
        std::uint8_t to;
    };

    // 99 plus two would be 101, so the result is capped at 100, and 100 stays there.
    for (const Case c : {Case{10, 12}, Case{98, 100}, Case{99, 100}, Case{100, 100}})
    {
        set_fatigue(slot, sink, c.from);
        // From the second case on, the previous raise left this flag true, so the check shows that
        // `set_fatigue` clears it.
        EXPECT_FALSE(rozuz_ovezoz::locks::lock_named(slot, SLOT_NAME)->fatigue_estimated);
        EXPECT_EQ(raise_fatigue_estimate(slot, sink), (FatigueReading{.known = true, .value = c.to})) << int(c.from);
        EXPECT_TRUE(rozuz_ovezoz::locks::lock_named(slot, SLOT_NAME)->fatigue_estimated);
    }
    EXPECT_TRUE(sink.events().empty());
}

TEST(PlayerTile, concurrent_updates_emit_their_labels_in_the_order_they_applied)
{
    RecordingSink sink;
    PlayerStateSlot slot;
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            for (std::uint32_t i = 0; i < 50; ++i)
            {
                // Thread t keeps to x from t * 30 to t * 30 + 29 and y from 0 to 18, so threads
                // never share a tile and every position has a label. Successive tiles of one
                // thread differ too, so no update repeats the label before it.
                emit_player_tile_xy(slot, sink, t * 30 + (i % 30), i % 19);
            }
        });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    // The last event names the tile that the slot holds.
    const auto events = sink.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload, tile_label(*rozuz_ovezoz::locks::lock_named(slot, SLOT_NAME)).value());
    for (std::size_t i = 1; i < events.size(); ++i)
    {
        EXPECT_NE(events[i].payload, events[i - 1].payload);
    }
}

} // namespace

} // namespace player_state_test
