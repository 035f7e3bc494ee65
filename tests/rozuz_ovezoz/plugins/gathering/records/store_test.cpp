/*
 * Runs the gathering store in a scratch directory and checks both the state in memory and the
 * bytes left on disk. A load reads the shared memory file or takes the tiles over from a legacy
 * state file; activating a session then brings in one character's timers and log, and a persist
 * call writes the memory, the session or both. A file that does not parse stays in place until the
 * first save, which moves it to a .bad name. The last two tests work out the cutoff of the latest
 * server reset and sweep away what is older than it.
 */
#include "rozuz_ovezoz/plugins/gathering/records/store.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "support/sandbox.hpp"

namespace store_test
{

namespace
{

namespace gs = rozuz_ovezoz::plugins::gathering;
namespace state = ruzad_ived::plugins::gathering::state;
using test_support::RecordingSink;

// Serves as input and as expected output, so it has to match byte for byte what a save writes for
// a memory without tiles.
constexpr const char* EMPTY_MEMORY = R"({"version":1,"memory":{}})";

bool has_line(const std::vector<std::string>& lines, const std::string& line)
{
    return std::ranges::find(lines, line) != lines.end();
}

// Leaves out looked_by on purpose: the migrated file shows it as an empty object, which proves
// that a missing field is filled in.
std::string tile(const std::string& id)
{
    return "\"" + id + R"(":{"last_seen":1,"plants":{}})";
}

// The result is unwrapped without a check, so the text must be one that character_key accepts.
rozuz_ovezoz::records::character_key::CharacterKey key(const std::string& text)
{
    return rozuz_ovezoz::records::character_key::character_key(text).value();
}

TEST(GatheringFiles, with_no_file_the_memory_starts_empty_and_nothing_is_written)
{
    test_support::Sandbox box;
    // The capture has to be in place before the load, whose log lines are what the test looks at.
    common::log::ScopedCapture capture;
    auto store = gs::load_gathering_files(box.root());
    EXPECT_TRUE(gs::read_gathering_data_state(*store)->memory.empty());
    const auto lines = capture.lines();
    EXPECT_TRUE(has_line(lines, "INFO rozuz_ovezoz::util: no persisted gathering memory (first run); starting empty"));
    EXPECT_TRUE(has_line(lines, "INFO rozuz_ovezoz::plugins::gathering: gathering memory: 0 tiles"));
    // Loading alone creates neither a file nor a directory; the first save does that.
    EXPECT_TRUE(std::filesystem::is_empty(box.root()));
}

TEST(GatheringFiles, a_lone_legacy_file_is_migrated_once_and_deleted)
{
    test_support::Sandbox box;
    // This timer carries neither an id nor an armed_at, and the legacy parse still accepts it.
    const std::string timer = R"({"tile_id":"a","plant_id":1,"plant":"x","profession":"herbalist","expires_at":5})";
    const std::string entry = R"({"ts":1,"kind":"cut","tile_id":"a","profession":"herbalist"})";
    // Three tiles, two timers and four log entries: the counts differ, so the logged line cannot
    // pass with two of them swapped.
    box.write(
        "gathering-state.json",
        "{\"version\":1,\"memory\":{" + tile("a") + "," + tile("b") + "," + tile("c") + "},\"timers\":[" + timer + "," +
            timer + R"(],"regrown":[{"tile_id":"a","plant_id":1,"regrown_at":9}],"log":[)" + entry + "," + entry + "," +
            entry + "," + entry + "]}");
    common::log::ScopedCapture capture;
    auto store = gs::load_gathering_files(box.root());
    const auto lines = capture.lines();
    EXPECT_TRUE(has_line(
        lines,
        "INFO rozuz_ovezoz::plugins::gathering: gathering: migrated 3 tiles from legacy state; dropped 2 timers + 4 "
        "log"));
    EXPECT_TRUE(has_line(lines, "INFO rozuz_ovezoz::plugins::gathering: gathering memory: 3 tiles"));
    // The tiles are in the new memory file by the time the load returns, so with the old file gone
    // a later load has nothing left to migrate.
    EXPECT_FALSE(std::filesystem::exists(box.path("gathering-state.json")));
    EXPECT_EQ(
        box.read("gathering-memory.json"),
        R"({"version":1,"memory":{"a":{"last_seen":1,"plants":{},"looked_by":{}},"b":{"last_seen":1,"plants":{},"looked_by":{}},"c":{"last_seen":1,"plants":{},"looked_by":{}}}})");
    const auto data = gs::read_gathering_data_state(*store);
    EXPECT_TRUE(data->timers.empty());
    EXPECT_TRUE(data->log.empty());
}

TEST(GatheringFiles, a_legacy_file_beside_the_memory_or_unparsable_stays)
{
    struct Case
    {
        const char* name;
        bool memory;
        const char* legacy;
        const char* line; // logged, or nullptr
    };

    // A memory file that exists wins, and the legacy file beside it is not even reported. An empty
    // legacy file counts as a failed parse, not as an absent file, and a legacy state without its
    // log list is refused as a whole.
    const Case cases[] = {
        {"both present", true, "{}", nullptr},
        {"empty legacy", false, "", "WARN rozuz_ovezoz::plugins::gathering: gathering legacy parse failed: "},
        {"legacy without log",
         false,
         R"({"version":1,"memory":{},"timers":[],"regrown":[]})",
         "WARN rozuz_ovezoz::plugins::gathering: gathering legacy parse failed: missing field `log`"},
    };
    for (const auto& c : cases)
    {
        test_support::Sandbox box;
        if (c.memory)
        {
            box.write("gathering-memory.json", EMPTY_MEMORY);
        }
        box.write("gathering-state.json", c.legacy);
        common::log::ScopedCapture capture;
        (void)gs::load_gathering_files(box.root());
        // After a failed migration the old file is still there unchanged, and no memory file has
        // been made from it, so no tiles are lost.
        EXPECT_EQ(box.read("gathering-state.json"), c.legacy) << c.name;
        EXPECT_EQ(std::filesystem::exists(box.path("gathering-memory.json")), c.memory) << c.name;
        if (c.line != nullptr)
        {
            const auto lines = capture.lines();
            // Compared by prefix, because the parser's own words may follow the colon.
            EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(c.line); }))
                << c.name;
        }
    }
}

TEST(GatheringFiles, a_memory_that_does_not_parse_goes_aside_at_the_first_save)
{
    // One plant entry, with a space in its key and an empty body, is enough to refuse the whole
    // file; tile "a" is not kept either.
    const std::string bad = R"({"version":1,"memory":{"a":{"last_seen":1,"plants":{" 12":{}}}}})";
    test_support::Sandbox box;
    box.write("gathering-memory.json", bad);
    common::log::ScopedCapture capture;
    auto store = gs::load_gathering_files(box.root());
    EXPECT_TRUE(gs::read_gathering_data_state(*store)->memory.empty());
    EXPECT_TRUE(std::ranges::any_of(capture.lines(), [](const std::string& l) {
        return l.starts_with("WARN rozuz_ovezoz::util: gathering memory parse failed: ");
    }));
    EXPECT_EQ(box.read("gathering-memory.json"), bad) << "untouched until a save";

    // The write handle is a temporary that ends with this statement, before the save below reads
    // the store.
    gs::write_gathering_data_state(*store)->memory["b"].last_seen = 2;
    gs::persist_gathering_data(*store, gs::PersistTarget::Memory);
    EXPECT_EQ(box.read("gathering-memory.json.bad"), bad);
    EXPECT_EQ(
        box.read("gathering-memory.json"),
        R"({"version":1,"memory":{"b":{"last_seen":2,"plants":{},"looked_by":{}}}})");

    // The second save must not move a file aside again: that would replace the bad text with the
    // good memory just written.
    gs::persist_gathering_data(*store, gs::PersistTarget::Memory);
    EXPECT_EQ(box.read("gathering-memory.json.bad"), bad) << "set aside once";
}

TEST(GatheringSession, loads_renumbered_timers_without_trash_and_writes_the_character_file)
{
    test_support::Sandbox box;
    box.write("gathering-memory.json", EMPTY_MEMORY);
    // The ids 7 and 3 are neither in order nor from zero, the first timer has no armed_at, the
    // regrown list is absent and one log entry is trash. The load has to cope with all four.
    box.write(
        "gathering/4242.json",
        R"({"version":1,"timers":[{"id":7,"tile_id":"a","plant_id":1,"plant":"x","profession":"herbalist","expires_at":5},)"
        R"({"id":3,"tile_id":"b","plant_id":2,"plant":"y","profession":"lumberjack","expires_at":6,"armed_at":1}],)"
        R"("log":[{"ts":1,"kind":"trash","tile_id":"a","profession":"herbalist"},{"ts":2,"kind":"cut","tile_id":"a","plant_id":null,"plant":null,"profession":"herbalist"}]})");
    auto store = gs::load_gathering_files(box.root());
    RecordingSink sink;
    common::log::ScopedCapture capture;
    gs::activate_gathering_session(*store, sink, key("4242"));
    // The line counts two log entries, although one is left in the state below: the trash entry is
    // counted here and dropped from the log.
    EXPECT_TRUE(has_line(
        capture.lines(),
        "INFO rozuz_ovezoz::plugins::gathering: gathering session active for 4242: 2 timers, 2 log"));
    {
        const auto data = gs::read_gathering_data_state(*store);
        ASSERT_EQ(data->timers.size(), 2u);
        // Ids follow the position in the file: 7 becomes 0, 3 becomes 1, and the next free id is
        // 2. New timers therefore cannot clash with the loaded ones.
        EXPECT_EQ(data->timers[0].id, 0u);
        EXPECT_EQ(data->timers[1].id, 1u);
        EXPECT_EQ(data->next_timer_id, 2u);
        ASSERT_EQ(data->log.size(), 1u);
    }
    // Activation announces the state once, with both timers in it, and not once per timer.
    ASSERT_EQ(sink.events().size(), 1u);
    EXPECT_EQ(sink.events()[0].name, "gathering:state");
    EXPECT_EQ(sink.events()[0].payload["respawns"].size(), 2u);

    // The save writes the normalised form: new ids, armed_at 0 where it was absent, an empty
    // regrown list and no trash entry.
    gs::persist_gathering_data(*store, gs::PersistTarget::Session);
    EXPECT_EQ(
        box.read("gathering/4242.json"),
        R"({"version":1,"timers":[{"id":0,"tile_id":"a","plant_id":1,"plant":"x","profession":"herbalist","expires_at":5,"armed_at":0},)"
        R"({"id":1,"tile_id":"b","plant_id":2,"plant":"y","profession":"lumberjack","expires_at":6,"armed_at":1}],)"
        R"("regrown":[],"log":[{"ts":2,"kind":"cut","tile_id":"a","plant_id":null,"plant":null,"profession":"herbalist"}]})");
    EXPECT_EQ(box.read("gathering-memory.json"), EMPTY_MEMORY) << "a session save leaves the memory file";
}

TEST(GatheringSession, a_bad_session_starts_empty_and_goes_aside_before_the_save)
{
    test_support::Sandbox box;
    // The timer has nothing but a tile_id, so the session as a whole is refused and starts without
    // timers.
    const std::string bad = R"({"version":1,"timers":[{"tile_id":"a"}],"log":[]})";
    box.write("gathering/4242.json", bad);
    auto store = gs::load_gathering_files(box.root());
    RecordingSink sink;
    gs::activate_gathering_session(*store, sink, key("4242"));
    EXPECT_TRUE(gs::read_gathering_data_state(*store)->timers.empty());
    // The bad file is moved before the new one takes its name, so its text survives the save.
    gs::persist_gathering_data(*store, gs::PersistTarget::Both);
    EXPECT_EQ(box.read("gathering/4242.json.bad"), bad);
    EXPECT_EQ(box.read("gathering/4242.json"), R"({"version":1,"timers":[],"regrown":[],"log":[]})");
    EXPECT_EQ(box.read("gathering-memory.json"), EMPTY_MEMORY);
}

TEST(GatheringSession, without_a_key_the_session_resets_and_nothing_is_written_for_it)
{
    test_support::Sandbox box;
    auto store = gs::load_gathering_files(box.root());
    {
        // Fills the session fields and one tile with values that differ from the defaults, so that
        // the reset below can be seen. The block ends the write handle before the activation.
        auto data = gs::write_gathering_data_state(*store);
        data->memory["t"].last_seen = 3;
        data->timers.push_back({.id = 4});
        data->log.push_back({});
        data->next_timer_id = 5;
    }
    RecordingSink sink;
    common::log::ScopedCapture capture;
    gs::activate_gathering_session(*store, sink, std::nullopt);
    EXPECT_TRUE(has_line(
        capture.lines(),
        "WARN rozuz_ovezoz::plugins::gathering: gathering: activate_session — no VazidOdez; clearing session state"));
    {
        const auto data = gs::read_gathering_data_state(*store);
        // The tile outlives the session because the memory is shared and does not belong to a
        // character.
        EXPECT_EQ(data->memory.size(), 1u);
        EXPECT_TRUE(data->timers.empty());
        EXPECT_TRUE(data->log.empty());
        EXPECT_EQ(data->next_timer_id, 0u);
    }
    // With no key there is no character file to write, so a session save leaves no directory
    // behind, and saving both writes just the memory file.
    gs::persist_gathering_data(*store, gs::PersistTarget::Session);
    EXPECT_FALSE(std::filesystem::exists(box.path("gathering")));
    gs::persist_gathering_data(*store, gs::PersistTarget::Both);
    EXPECT_TRUE(std::filesystem::exists(box.path("gathering-memory.json")));
    EXPECT_FALSE(std::filesystem::exists(box.path("gathering")));
}

TEST(GatheringSweep, the_cutoff_is_the_latest_server_reset)
{
    struct Case
    {
        std::uint32_t seconds_of_day;
        std::uint64_t now_ms;
        std::uint64_t cutoff;
    };

    // At 00:50:00 sharp the cutoff is now. One second earlier the latest reset is 18:50 of the day
    // before, 5 h 59 min 59 s or 21599 s back. At 06:50:01 it lies 1000 ms back. In the last case
    // those 21599 s exceed the clock's 1000 ms, and the unsigned result stops at 0 instead of
    // wrapping round.
    const Case cases[] = {
        {0 * 3600 + 50 * 60, 100'000'000, 100'000'000},
        {0 * 3600 + 49 * 60 + 59, 100'000'000, 100'000'000 - 21599'000},
        {6 * 3600 + 50 * 60 + 1, 100'000'000, 100'000'000 - 1000},
        {0 * 3600 + 49 * 60 + 59, 1000, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(gs::reset_cutoff(c.now_ms, c.seconds_of_day), c.cutoff) << c.seconds_of_day;
    }
}

TEST(GatheringSweep, forgets_what_was_learnt_before_the_cutoff)
{
    test_support::Sandbox box;
    auto store = gs::load_gathering_files(box.root());
    const std::uint64_t cutoff = 1000;
    {
        auto data = gs::write_gathering_data_state(*store);
        // The comparison is strict, so a plant seen exactly at the cutoff stays. That plant also
        // keeps its tile, whose own last_seen of 0 is far too old.
        data->memory["equal"].plants[1].seen_at = cutoff; // stays
        data->memory["equal"].last_seen = 0;
        data->memory["older"].plants[1].seen_at = cutoff - 1; // plant and tile go
        data->memory["looked"].plants[1].seen_at = 1;         // plant goes, tile stays
        // One profession's look after the cutoff is enough to keep a tile that has lost its only
        // plant.
        data->memory["looked"].looked_by[state::GatheringProfession::Herbalist] = cutoff + 5;
        data->memory["fresh"].last_seen = cutoff + 1; // stays, empty
        // The same strict rule holds for timers: armed at 0 goes, armed at the cutoff stays.
        data->timers = {{.id = 0, .armed_at = 0}, {.id = 1, .armed_at = cutoff}};
    }
    RecordingSink sink;
    auto counts = gs::gathering_reset_sweep(*store, sink, cutoff);
    ASSERT_TRUE(counts);
    // The one tile is "older"; the two plants are those of "older" and "looked"; the one timer is
    // id 0.
    EXPECT_EQ(counts->tiles, 1u);
    EXPECT_EQ(counts->plants, 2u);
    EXPECT_EQ(counts->timers, 1u);
    {
        const auto data = gs::read_gathering_data_state(*store);
        EXPECT_EQ(data->memory.size(), 3u);
        EXPECT_FALSE(data->memory.contains("older"));
        EXPECT_TRUE(data->memory.at("looked").plants.empty());
        ASSERT_EQ(data->timers.size(), 1u);
        EXPECT_EQ(data->timers[0].id, 1u);
    }
    ASSERT_EQ(sink.events().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(box.path("gathering-memory.json")));

    sink.clear();
    // With the same cutoff there is nothing left to forget, so the sweep returns no counts and
    // sends no event.
    EXPECT_FALSE(gs::gathering_reset_sweep(*store, sink, cutoff)) << "a second sweep finds nothing";
    EXPECT_TRUE(sink.events().empty());
}

} // namespace

} // namespace store_test
