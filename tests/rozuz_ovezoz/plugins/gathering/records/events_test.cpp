/*
 * Pins the JSON of the gathering state and tool events by emitting them into a recording sink and
 * comparing the resulting text. The sink offers two views: parsed payloads, whose keys come out
 * sorted, and wire payloads, which keep the order in which the members were written. The state
 * tests cover an empty view and a filled one, including the respawn list that is derived from the
 * timers. Optional values that are not set must appear as null, and empty collections as empty
 * lists or objects, so a reader finds the same members each time.
 */
#include "rozuz_ovezoz/plugins/gathering/records/events.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/recording_sink.hpp"

namespace events_gathering_test
{

namespace
{

using namespace rozuz_ovezoz::plugins::gathering::events;
using test_support::RecordingSink;

TEST(GatheringState, an_empty_state_has_empty_lists_not_absent_members)
{
    RecordingSink sink;
    emit_gathering_state(sink, GatheringStateView{.version = 3});
    // The parsed view sorts the keys, so "log" comes first here; this comparison covers names and
    // values but says nothing about the order on the wire.
    EXPECT_EQ(
        sink.texts(),
        std::vector<std::string>{
            R"(gathering:state {"log":[],"memory":{},"regrown":[],"respawns":[],"timers":[],"version":3})"});
    // The raw text starts with the version and ends with the log, so reordering the members in the
    // emitter fails here while the check above still passes.
    EXPECT_EQ(
        sink.wire_payloads("gathering:state"),
        std::vector<std::string>{R"({"version":3,"memory":{},"timers":[],"regrown":[],"respawns":[],"log":[]})"})
        << "members in the state's own order";
}

TEST(GatheringState, writes_tiles_plants_timers_and_one_respawn_per_timer)
{
    GatheringStateView view{.version = 1};
    TileMemory& tile = view.memory["12-34"];
    tile.last_seen = 100;
    // The four times are 1, 2, 3 and 4, so two swapped time members cannot go unnoticed in the
    // output.
    tile.plants[7] = PlantSnapshot{
        .name = "Sage",
        .count = 2,
        .max = 5,
        .available = true,
        .profession = Profession::Herbalist,
        .seen_at = 1,
        .gone_since = 2,
        .probed_at = 3,
        .cut_at = 4,
    };
    // The professions are entered in the reverse of their sorted order, with different values, so
    // the output also shows that each time stays with its own key.
    tile.looked_by[Profession::Lumberjack] = 9;
    tile.looked_by[Profession::Herbalist] = 8;
    // Two timers with different tiles, plants and times are needed to show that respawns has one
    // entry for each and does not mix their values.
    view.timers.push_back(
        {.id = 1,
         .tile_id = "12-34",
         .plant_id = 7,
         .plant = "Sage",
         .profession = Profession::Herbalist,
         .expires_at = 500,
         .armed_at = 50});
    view.timers.push_back(
        {.id = 2,
         .tile_id = "1-1",
         .plant_id = 3,
         .plant = "Oak",
         .profession = Profession::Lumberjack,
         .expires_at = 600,
         .armed_at = 60});
    view.regrown.push_back({.tile_id = "2-2", .plant_id = 4, .regrown_at = 70});
    view.log.push_back(
        {.ts = 80,
         .kind = LogKind::Cut,
         .tile_id = "12-34",
         .plant_id = 7,
         .plant = "Sage",
         .profession = Profession::Herbalist});
    // Trash names no plant, so plant and plant_id stay unset to test how absent values are
    // written.
    view.log.push_back({.ts = 90, .kind = LogKind::Trash, .tile_id = "1-1", .profession = Profession::Lumberjack});

    RecordingSink sink;
    emit_gathering_state(sink, view);
    ASSERT_EQ(sink.events().size(), 1u);
    const nlohmann::json payload = sink.events()[0].payload;

    // The numeric plant id 7 becomes the text key "7", since JSON object keys are strings, and the
    // professions become lowercase names.
    EXPECT_EQ(
        payload.at("memory").dump(),
        R"({"12-34":{"last_seen":100,"looked_by":{"herbalist":8,"lumberjack":9},"plants":{"7":{"available":true,)"
        R"("count":2,"cut_at":4,"gone_since":2,"max":5,"name":"Sage","probed_at":3,"profession":"herbalist","seen_at":1}}}})");
    EXPECT_EQ(
        payload.at("timers")[1].dump(),
        R"({"armed_at":60,"expires_at":600,"id":2,"plant":"Oak","plant_id":3,"profession":"lumberjack","tile_id":"1-1"})");
    // No respawns were put into the view. Each entry comes from a timer and keeps only tile, plant
    // and expiry: timer 1 gives 12-34, 7 and 500, without its id, name or armed_at.
    EXPECT_EQ(
        payload.at("respawns").dump(),
        R"([{"expires_at":500,"plant_id":7,"tile_id":"12-34"},{"expires_at":600,"plant_id":3,"tile_id":"1-1"}])");
    EXPECT_EQ(payload.at("regrown").dump(), R"([{"plant_id":4,"regrown_at":70,"tile_id":"2-2"}])");
    // The entries keep the order in which they were added. The trash entry still has both plant
    // members, as null, so they are not dropped when unset.
    EXPECT_EQ(
        payload.at("log").dump(),
        R"([{"kind":"cut","plant":"Sage","plant_id":7,"profession":"herbalist","tile_id":"12-34","ts":80},)"
        R"({"kind":"trash","plant":null,"plant_id":null,"profession":"lumberjack","tile_id":"1-1","ts":90}])");
}

TEST(GatheringTool, writes_the_latch_with_nulls_for_what_is_absent)
{
    RecordingSink sink;
    // A default state has no profession and no error, which must be written as null, while the two
    // flags are written as false.
    emit_gathering_tool(sink, GatherToolState{});
    // Sets every member away from its default, so a member that the emitter failed to pass on
    // would show up as null or false.
    emit_gathering_tool(
        sink,
        GatherToolState{
            .profession = Profession::Lumberjack,
            .owed = true,
            .missing = true,
            .error = "no listed tool worn"});
    EXPECT_EQ(
        sink.texts(),
        (std::vector<std::string>{
            R"(gathering:tool {"error":null,"missing":false,"owed":false,"profession":null})",
            R"(gathering:tool {"error":"no listed tool worn","missing":true,"owed":true,"profession":"lumberjack"})",
        }));
}

} // namespace

} // namespace events_gathering_test
