/*
 * Covers the gathering plugin's stored files and the rules that change its data. The file tests
 * give JSON text to the parsers and compare what the serializers write back: several input shapes
 * are accepted, one is written. The rule tests build a GatheringData by hand and pass it to
 * functions that change it in place. Memory, timers, regrown marks and log live in that one
 * object, so a cut, a look or a loaded session can touch more than one of them. Moments are in
 * milliseconds, respawn_secs in seconds.
 */
#include "ruzad_ived/plugins/gathering/state.hpp"

#include <string>

#include <gtest/gtest.h>

namespace gathering_state_test
{

namespace
{

using namespace ruzad_ived::plugins::gathering::state;
using P = GatheringProfession;

// This is already in the form the serializer writes, so output can be compared with it directly.
// Plant 70 stands before 275 because ids are ordered as numbers; as text, 275 would come first.
constexpr const char* ONE_TILE =
    R"({"version":1,"memory":{"12_34":{"last_seen":100,"plants":{"70":{"name":"Плаун","count":3,"max":36,)"
    R"("available":true,"profession":"herbalist","seen_at":90,"gone_since":0,"probed_at":0,"cut_at":0},)"
    R"("275":{"name":"Медный кактус","count":0,"max":30,"available":false,"profession":"lumberjack",)"
    R"("seen_at":1,"gone_since":2,"probed_at":3,"cut_at":4}},"looked_by":{"lumberjack":5,"herbalist":6}}}})";

TEST(GatheringMemoryFile, an_empty_memory_is_exact_and_reads_back_empty)
{
    auto bytes = serialize_gathering_memory(GatheringMemoryFile{});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, R"({"version":1,"memory":{}})");
    auto back = parse_gathering_memory_file(*bytes);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(back->memory.empty());
}

TEST(GatheringMemoryFile, a_round_trip_gives_the_same_bytes_with_raw_utf8_and_numeric_plant_order)
{
    auto file = parse_gathering_memory_file(ONE_TILE);
    ASSERT_TRUE(file) << file.error();
    const TileMemory& tile = file->memory.at("12_34");
    EXPECT_EQ(tile.plants.at(70).profession, P::Herbalist);
    EXPECT_EQ(tile.looked_by.at(P::Lumberjack), 5u);
    auto bytes = serialize_gathering_memory(*file);
    ASSERT_TRUE(bytes);
    // Equal bytes also show that the Cyrillic names are written as they are and not as escape
    // sequences.
    EXPECT_EQ(*bytes, ONE_TILE);
    auto again = parse_gathering_memory_file(*bytes);
    ASSERT_TRUE(again);
    EXPECT_EQ(serialize_gathering_memory(*again).value(), *bytes);
}

TEST(GatheringMemoryFile, reads_defaults_other_forms_and_later_map_keys)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::string check; // the memory written back
    };

    // Versions 7 and 0 both read and are written back as 1. A record given as an array is read by
    // position: "x",1,2,true,"herbalist",9 fills name, count, max, available, profession and
    // seen_at, and the times left off the end become 0. Members the format does not know are
    // dropped, even when repeated. Plant ids are map keys, so a later equal id replaces the
    // earlier one.
    const Case cases[] = {
        {"version 7 and blanks", " {\n\"memory\" : {} , \"version\" : 7 }\t", R"({"version":1,"memory":{}})"},
        {"plant without times, tile without looked_by",
         R"({"version":0,"memory":{"a":{"last_seen":1,"plants":{"5":{"name":"x","count":1,"max":2,"available":true,"profession":"herbalist"}}}}})",
         R"({"version":1,"memory":{"a":{"last_seen":1,"plants":{"5":{"name":"x","count":1,"max":2,"available":true,"profession":"herbalist","seen_at":0,"gone_since":0,"probed_at":0,"cut_at":0}},"looked_by":{}}}})"},
        {"profession as an object, unknown members with nested values",
         R"({"version":1,"extra":[{"a":1}],"memory":{"a":{"last_seen":1,"more":{"x":[{"y":1}]},"plants":{"5":{"name":"x","count":1,"max":2,"available":false,"profession":{"lumberjack":null},"junk":[{"q":1}]}}}}})",
         R"({"version":1,"memory":{"a":{"last_seen":1,"plants":{"5":{"name":"x","count":1,"max":2,"available":false,"profession":"lumberjack","seen_at":0,"gone_since":0,"probed_at":0,"cut_at":0}},"looked_by":{}}}})"},
        {"records as arrays",
         R"([1,{"a":[1,{"5":["x",1,2,true,"herbalist",9]}]}])",
         R"({"version":1,"memory":{"a":{"last_seen":1,"plants":{"5":{"name":"x","count":1,"max":2,"available":true,"profession":"herbalist","seen_at":9,"gone_since":0,"probed_at":0,"cut_at":0}},"looked_by":{}}}})"},
        {"unlisted members repeat and hold objects with repeated names",
         R"({"version":1,"zz":1,"zz":{"a":{"b":1,"b":2}},"memory":{"a":{"last_seen":1,"more":[{"k":1,"k":2}],"plants":{"5":{"name":"x","count":1,"max":2,"available":true,"profession":"herbalist","junk":{"q":{"r":1,"r":2}}}},"looked_by":{}}}})",
         R"({"version":1,"memory":{"a":{"last_seen":1,"plants":{"5":{"name":"x","count":1,"max":2,"available":true,"profession":"herbalist","seen_at":0,"gone_since":0,"probed_at":0,"cut_at":0}},"looked_by":{}}}})"},
        {"the second of two equal plant ids wins",
         R"({"version":1,"memory":{"a":{"last_seen":1,"plants":{"5":["x",1,2,true,"herbalist"],"5":["y",3,4,true,"herbalist"]}}}})",
         R"({"version":1,"memory":{"a":{"last_seen":1,"plants":{"5":{"name":"y","count":3,"max":4,"available":true,"profession":"herbalist","seen_at":0,"gone_since":0,"probed_at":0,"cut_at":0}},"looked_by":{}}}})"},
    };
    for (const auto& c : cases)
    {
        auto file = parse_gathering_memory_file(c.text);
        ASSERT_TRUE(file) << c.name << ": " << file.error();
        EXPECT_EQ(serialize_gathering_memory(*file).value(), c.check) << c.name;
    }
}

TEST(GatheringMemoryFile, rejects_the_whole_document_on_any_bad_value)
{
    const std::string plant_head = R"({"version":1,"memory":{"a":{"last_seen":1,"plants":{)";
    // The five closing braces end the plant, the plants map, the tile, the memory and the
    // document.
    auto plant = [&](const std::string& key, const std::string& body) {
        return plant_head + "\"" + key + "\":{" + body + "}}}}}";
    };
    // Leaves count out so that each case can add its own. The cases with a bad key get a valid
    // count, so the key is what they fail on.
    const std::string good = R"("name":"x","max":2,"available":true,"profession":"herbalist")";
    // A repeated member is an error when the format knows it, unlike the repeated zz and plant ids
    // of the test before. Numbers must fit 32 bits without a sign: 4294967296 is one too many,
    // both as a count and as a plant key. Keys must be digits only, so a leading blank or a
    // trailing letter is refused.
    const std::string cases[] = {
        "",
        "{} ",
        R"({"memory":{}})",
        R"({"version":1,"memory":{}} x)",
        "\xEF\xBB\xBF{\"version\":1,\"memory\":{}}",
        R"({"version":1,"version":1,"memory":{}})",
        R"({"version":1,"zz":{"a":1},"memory":{"a":{"last_seen":1,"last_seen":2,"plants":{}}}})",
        R"({"version":1,"memory":{"a":{"last_seen":1,"plants":{},"looked_by":{},"looked_by":{}}}})",
        plant("5", good + R"(,"count":4294967296)"),
        plant("5", good + R"(,"count":-1)"),
        plant("5", R"("name":"x","count":1,"max":2.5,"available":true,"profession":"herbalist")"),
        plant("5", R"("name":"x","count":1,"max":2,"available":true,"profession":"miner")"),
        plant("5", good + R"(,"count":1,"count":1)"),
        plant("5", R"("count":1,"max":2,"available":true,"profession":"herbalist")"),
        plant(" 12", good + R"(,"count":1)"),
        plant("12a", good + R"(,"count":1)"),
        plant("-1", good + R"(,"count":1)"),
        plant("4294967296", good + R"(,"count":1)"),
        R"({"version":1,"memory":{"a":{"last_seen":1,"plants":{},"looked_by":{"miner":1}}}})",
        R"({"version":1,"memory":{"a":{"last_seen":-5,"plants":{}}}})",
        R"({"version":1,"memory":{"a":{"plants":{}}}})",
    };
    for (const auto& text : cases)
    {
        // The result must be an error as a whole; a reader that skipped the bad plant and kept the
        // rest would fail here.
        EXPECT_FALSE(parse_gathering_memory_file(text)) << text;
    }
}

TEST(GatheringSessionFile, reads_defaults_forms_and_writes_every_key)
{
    const char* text =
        R"({"version":1,"zzz":1,"timers":[{"tile_id":"a","plant_id":5,"plant":"x","profession":{"lumberjack":null},"expires_at":9},)"
        R"(["b",6,"y","herbalist",10]],)"
        R"("log":[{"ts":1,"kind":"cut","tile_id":"a","plant_id":null,"plant":null,"profession":"herbalist"}]})";
    // An array timer starts at "id": ["b",...] is one short of the id; written in full it reads.
    auto short_array = parse_gathering_session_file(text);
    // The string "b" lands where the numeric id is expected, and that one timer fails the whole
    // file.
    EXPECT_FALSE(short_array);

    const char* good =
        R"({"version":1,"zzz":1,"timers":[{"tile_id":"a","plant_id":5,"plant":"x","profession":{"lumberjack":null},"expires_at":9},)"
        R"([7,"b",6,"y","herbalist",10]],)"
        R"("log":[{"ts":1,"kind":"cut","tile_id":"a","plant_id":null,"plant":null,"profession":"herbalist","more":2}]})";
    auto file = parse_gathering_session_file(good);
    ASSERT_TRUE(file) << file.error();
    // regrown is not in the text at all: it reads as an empty list and is written back as one.
    EXPECT_TRUE(file->regrown.empty());
    ASSERT_EQ(file->timers.size(), 2u);
    // A timer without an id reads as 0, and the 7 is kept. Parsing does not renumber;
    // replace_gathering_session does that.
    EXPECT_EQ(file->timers[0].id, 0u);
    EXPECT_EQ(file->timers[1].id, 7u);
    EXPECT_EQ(file->timers[1].armed_at, 0u);
    // Null plant fields in the log stay null and are not left out, while the unknown member more
    // is gone.
    EXPECT_EQ(
        serialize_gathering_session(*file).value(),
        R"({"version":1,"timers":[{"id":0,"tile_id":"a","plant_id":5,"plant":"x","profession":"lumberjack","expires_at":9,"armed_at":0},)"
        R"({"id":7,"tile_id":"b","plant_id":6,"plant":"y","profession":"herbalist","expires_at":10,"armed_at":0}],)"
        R"("regrown":[],"log":[{"ts":1,"kind":"cut","tile_id":"a","plant_id":null,"plant":null,"profession":"herbalist"}]})");
}

TEST(GatheringSessionFile, a_missing_required_list_or_a_bad_record_fails_naming_the_record)
{
    struct Case
    {
        const char* text;
        const char* error_part;
    };

    // The message is searched for the part, so text around it may change. A kind of log entry that
    // the format does not know is an error, not a skipped entry.
    const Case cases[] = {
        {R"({"timers":[],"log":[]})", "missing field `version`"},
        {R"({"version":1,"log":[]})", "missing field `timers`"},
        {R"({"version":1,"timers":[]})", "missing field `log`"},
        {R"({"version":1,"timers":[{"tile_id":"a","plant_id":5,"plant":"x","profession":"herbalist"}],"log":[]})",
         "missing field `expires_at`"},
        {R"({"version":1,"timers":[],"regrown":[{"tile_id":"a","plant_id":5}],"log":[]})",
         "missing field `regrown_at`"},
        {R"({"version":1,"timers":[],"log":[{"ts":1,"kind":"burn","tile_id":"a","profession":"herbalist"}]})",
         "unknown variant `burn`"},
        {R"({"version":1,"version":1,"timers":[],"log":[]})", "duplicate field `version`"},
    };
    for (const auto& c : cases)
    {
        auto file = parse_gathering_session_file(c.text);
        ASSERT_FALSE(file) << c.text;
        EXPECT_NE(file.error().find(c.error_part), std::string::npos) << c.text << " -> " << file.error();
    }
}

TEST(LegacyGatheringFile, needs_all_five_members)
{
    auto file = parse_legacy_gathering_file(
        R"({"version":1,"memory":{"a":{"last_seen":1,"plants":{}}},"timers":[],"regrown":[],"log":[]})");
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->memory.size(), 1u);
    // The log is left out here, and that alone fails the file although the other four members are
    // present.
    EXPECT_FALSE(parse_legacy_gathering_file(R"({"version":1,"memory":{},"timers":[],"regrown":[]})"));
    EXPECT_FALSE(parse_legacy_gathering_file(""));
}

// Tile t and plant 5 match cut_of below, so a cut made with it finds this plant.
GatheringData data_with_plant(std::uint32_t count)
{
    GatheringData data;
    data.memory["t"].plants[5] = PlantSnapshot{.name = "x", .count = count, .max = 9, .available = count > 0};
    return data;
}

// A cap of 0 means that the number of timers is not limited.
GatheringCut cut_of(std::uint32_t cap)
{
    return GatheringCut{.tile_id = "t", .plant = "x", .plant_id = 5, .respawn_secs = 60, .cap = cap};
}

TEST(GatheringRules, a_cut_lowers_the_count_and_marks_exhaustion)
{
    struct Case
    {
        std::uint32_t before;
        std::uint32_t after;
        bool available;
        std::uint64_t gone;
    };

    // Columns are the count before and after, then the availability and the time of exhaustion.
    // The last row cuts a plant already at 0: the unsigned count must stay there and not wrap
    // round.
    const Case cases[] = {{5, 4, true, 0}, {2, 1, true, 0}, {1, 0, false, 1000}, {0, 0, false, 1000}};
    for (const auto& c : cases)
    {
        GatheringData data = data_with_plant(c.before);
        record_gathering_cut(data, cut_of(0), 1000);
        const PlantSnapshot& plant = data.memory.at("t").plants.at(5);
        EXPECT_EQ(plant.count, c.after) << c.before;
        EXPECT_EQ(plant.available, c.available) << c.before;
        EXPECT_EQ(plant.gone_since, c.gone) << c.before;
        // cut_at is set only by the cut that leaves nothing, so it equals gone_since; seen_at
        // moves with every cut.
        EXPECT_EQ(plant.cut_at, c.gone) << c.before;
        EXPECT_EQ(plant.seen_at, 1000u);
        ASSERT_EQ(data.timers.size(), 1u);
        // Made at 1000 with a respawn of 60 s: 1000 + 60 * 1000 = 61000.
        EXPECT_EQ(data.timers[0].expires_at, 61000u);
        EXPECT_EQ(data.timers[0].armed_at, 1000u);
    }
    // A cut on a tile that was never looked at still starts a timer, but it does not invent a
    // memory of the tile.
    GatheringData unknown;
    record_gathering_cut(unknown, cut_of(0), 1000);
    EXPECT_TRUE(unknown.memory.empty());
    EXPECT_EQ(unknown.timers.size(), 1u);
}

TEST(GatheringRules, the_cap_drops_the_soonest_other_timer_first_in_list_order)
{
    GatheringData data;
    // Timers 0 and 2 belong to the cut plant and tie on time. Timer 1 is on another tile and
    // expires soonest of all, to show that the cap counts one tile and plant only.
    data.timers = {
        {.id = 0, .tile_id = "t", .plant_id = 5, .expires_at = 500000},
        {.id = 1, .tile_id = "u", .plant_id = 5, .expires_at = 1},
        {.id = 2, .tile_id = "t", .plant_id = 5, .expires_at = 500000},
    };
    data.next_timer_id = 3;
    GatheringData uncapped = data;
    record_gathering_cut(uncapped, cut_of(0), 0);
    EXPECT_EQ(uncapped.timers.size(), 4u);

    // The new timer, id 3, ends at 60000 and makes three for tile t and plant 5 against a cap of
    // 2. It is exempt itself, so one of the two at 500000 has to go, and the tie falls to id 0,
    // the first in the list.
    record_gathering_cut(data, cut_of(2), 0); // the new one expires first and still stays
    ASSERT_EQ(data.timers.size(), 3u);
    EXPECT_EQ(data.timers[0].id, 1u);
    EXPECT_EQ(data.timers[1].id, 2u);
    EXPECT_EQ(data.timers[2].id, 3u);
    EXPECT_EQ(data.next_timer_id, 4u);
}

TEST(GatheringRules, marks_stay_only_while_unseen_since_they_regrew)
{
    GatheringData data;
    data.memory["t"].last_seen = 10;
    data.memory["t"].plants[5].seen_at = 10;
    // A mark needs its tile and plant in memory and a regrowth later than the last sight of it. An
    // equal time, 10 against 10, counts as seen.
    data.regrown = {
        {.tile_id = "t", .plant_id = 5, .regrown_at = 20}, // kept
        {.tile_id = "t", .plant_id = 6, .regrown_at = 20}, // plant gone
        {.tile_id = "x", .plant_id = 5, .regrown_at = 20}, // tile gone
        {.tile_id = "t", .plant_id = 5, .regrown_at = 10}, // seen at that moment
    };
    prune_regrown_marks(data);
    ASSERT_EQ(data.regrown.size(), 1u);
    EXPECT_EQ(data.regrown[0].regrown_at, 20u);

    // The look need not list the plant: an empty result at 20 is enough to clear a mark set at 20.
    record_gathering_look(data, "t", P::Lumberjack, {}, 20); // a look on or after the regrowth
    EXPECT_TRUE(data.regrown.empty());
    EXPECT_EQ(data.memory.at("t").plants.size(), 1u);
}

TEST(GatheringRules, a_loaded_session_drops_trash_and_renumbers_timers)
{
    GatheringData data;
    // The session is loaded into data without any memory, so the mark for tile a has no plant to
    // belong to and is dropped. To keep marks, the memory has to be in place before this call.
    replace_gathering_session(
        data,
        {{.id = 7, .tile_id = "a"}, {.id = 3, .tile_id = "b"}},
        {{.tile_id = "a", .plant_id = 1, .regrown_at = 5}},
        {{.ts = 1, .kind = GatheringLogKind::Cut},
         {.ts = 2, .kind = GatheringLogKind::Trash},
         {.ts = 3, .kind = GatheringLogKind::Cut}});
    // The stored ids 7 and 3 give way to list positions, and next_timer_id follows on from them,
    // so the cut below gets 2 and clashes with neither.
    EXPECT_EQ(data.timers[0].id, 0u);
    EXPECT_EQ(data.timers[1].id, 1u);
    EXPECT_EQ(data.next_timer_id, 2u);
    EXPECT_TRUE(data.regrown.empty());
    ASSERT_EQ(data.log.size(), 2u);
    EXPECT_EQ(data.log[1].ts, 3u);
    record_gathering_cut(data, cut_of(0), 0);
    EXPECT_EQ(data.timers.back().id, 2u);
}

TEST(GatheringRules, the_log_keeps_the_newest_two_hundred_on_append)
{
    GatheringData data;
    for (std::uint64_t i = 0; i < 250; ++i)
    {
        // Pushing straight into the list goes past the limit, as only append_gathering_log trims.
        data.log.push_back({.ts = i});
    }
    append_gathering_log(data, {.ts = 250});
    ASSERT_EQ(data.log.size(), MAX_LOG_ENTRIES);
    // The append makes 251 entries, numbered 0 to 250. Keeping 200 drops the first 51 in one go,
    // so the oldest left is 51.
    EXPECT_EQ(data.log.front().ts, 51u);
    EXPECT_EQ(data.log.back().ts, 250u);
}

TEST(GatheringRules, a_view_has_one_respawn_per_timer_in_order)
{
    GatheringData data;
    // An entry with no timer behind it: the view is built from the timers and must not carry old
    // respawns over.
    data.respawns = {{.tile_id = "stale"}};
    EXPECT_TRUE(convert_gathering_data(data).respawns.empty());
    // The later expiry comes first on purpose, so a view sorted by time would fail.
    data.timers = {{.tile_id = "a", .plant_id = 1, .expires_at = 9}, {.tile_id = "b", .plant_id = 2, .expires_at = 3}};
    const GatheringData view = convert_gathering_data(data);
    ASSERT_EQ(view.respawns.size(), 2u);
    EXPECT_EQ(view.respawns[0], (RespawnEntry{.tile_id = "a", .plant_id = 1, .expires_at = 9}));
    EXPECT_EQ(view.respawns[1], (RespawnEntry{.tile_id = "b", .plant_id = 2, .expires_at = 3}));
    EXPECT_EQ(
        gathering_data_json<nlohmann::ordered_json>(view)["respawns"].dump(),
        R"([{"tile_id":"a","plant_id":1,"expires_at":9},{"tile_id":"b","plant_id":2,"expires_at":3}])");
}

TEST(GatheringRules, a_look_replaces_only_the_looking_professions_plants)
{
    GatheringData data;
    data.memory["t"].plants[1] = {.name = "tree", .profession = P::Lumberjack};
    data.memory["t"].plants[2] = {.name = "herb", .profession = P::Herbalist};
    // Plant 2 is a herb that this herbalist look did not find, so it goes and plant 3 takes its
    // place. A herbalist look says nothing about trees, so plant 1 has to stay.
    record_gathering_look(data, "t", P::Herbalist, {{3, PlantSnapshot{.name = "new", .profession = P::Herbalist}}}, 50);
    const TileMemory& tile = data.memory.at("t");
    EXPECT_EQ(tile.plants.size(), 2u);
    EXPECT_TRUE(tile.plants.contains(1));
    EXPECT_TRUE(tile.plants.contains(3));
    // The look time is stored twice: once for the tile and once under the profession that looked.
    EXPECT_EQ(tile.last_seen, 50u);
    EXPECT_EQ(tile.looked_by.at(P::Herbalist), 50u);
}

} // namespace

} // namespace gathering_state_test
