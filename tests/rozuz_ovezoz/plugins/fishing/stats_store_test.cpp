// The fishing statistics over a sandbox data folder: the first-run, unreadable
// and corrupt files with their log lines and health reports, the event after
// every change (also one the file did not take), and the clear.

#include "rozuz_ovezoz/plugins/fishing/stats_store.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"

namespace fishing_stats_store_test
{

namespace
{

namespace fs = std::filesystem;
namespace log = common::log;
namespace store = rozuz_ovezoz::plugins::fishing::stats_store;
using ruzad_ived::plugins::fishing::FishingCatch;

// The path is relative to the sandbox folder, and records.box resolves it for reads, writes and
// existence checks.
const std::string FILE_PATH = "data/fishing-stats/Tor1.json";

// The bite and catch numbers differ on purpose of the comparison: 2 and 1 must come back as
// "bites":2 and "catches":1, so swapped counters would fail. The bait spent follows the bites, 2
// pieces for 2 bites.
const FishingCatch PERCH{.species = "Окунь", .bite = 2, .catch_count = 1};

// Level, target and text must all match within one record, so the right text at another level does
// not count.
bool logged(const log::ScopedCapture& capture, log::Level level, std::string_view target, std::string_view text)
{
    const auto records = capture.records();
    return std::ranges::any_of(records, [&](const log::Record& r) {
        return r.level == level && r.target == target && r.text == text;
    });
}

// Matches only the two ends of a message, for lines whose middle holds the system's own error
// text. Level and target are not compared here.
bool logged_starting(const log::ScopedCapture& capture, std::string_view prefix, std::string_view suffix)
{
    const auto records = capture.records();
    return std::ranges::any_of(records, [&](const log::Record& r) {
        return r.text.starts_with(prefix) && r.text.ends_with(suffix);
    });
}

TEST(FishingStatsStore, a_first_result_is_logged_as_a_first_run_written_and_announced)
{
    log::ScopedCapture capture;
    test_support::RecordFixture records;
    store::record_fishing(records.ports, PERCH, std::string("Червь"), std::nullopt, 5000);

    EXPECT_TRUE(logged(
        capture,
        log::Level::Info,
        "rozuz_ovezoz::util",
        "no persisted fishing stats (first run); starting empty"));
    // The whole text is compared, so the order of the members is pinned along with their values.
    // With no file before it, the record takes its start from the first change, hence
    // started_ts_ms 5000.
    EXPECT_EQ(
        records.box.read(FILE_PATH),
        R"({"started_ts_ms":5000,"species":{"Окунь":{"bites":2,"catches":1}},)"
        R"("recent":[{"ts_ms":5000,"species":"Окунь","bite":2,"catch":1,"mass_kg":2.0}],)"
        R"("spent":{"bait":{"Червь":2},"rods":{},"bliss":{}}})");
    const auto events = records.sink->payloads("fishing:stats");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find(R"("bait":{"Червь":2})"), std::string::npos) << events[0];

    // With catch, bait and the third argument all absent there is no change to keep, so the event
    // count has to stay at the 1 reached above.
    store::record_fishing(records.ports, std::nullopt, std::nullopt, std::nullopt, 6000);
    EXPECT_EQ(records.sink->payloads("fishing:stats").size(), 1u) << "nothing to note, nothing announced";
}

TEST(FishingStatsStore, an_unreadable_file_is_reported_never_written_over_yet_changes_are_announced)
{
    log::ScopedCapture capture;
    test_support::RecordFixture records;
    const fs::path file = records.box.path(FILE_PATH);
    fs::create_directories(file); // reading a folder fails, and not as missing

    // Only the last optional is given, and it is counted under "rods"; species and bait stay
    // untouched.
    store::record_fishing(records.ports, std::nullopt, std::nullopt, std::string("Удочка"), 5000);

    // The reason between "failed: " and the semicolon comes from the system, so only the text
    // around it is fixed.
    EXPECT_TRUE(logged_starting(
        capture,
        "fishing stats: reading " + file.string() + " failed: ",
        "; starting empty and leaving the file alone"));
    EXPECT_TRUE(logged(
        capture,
        log::Level::Debug,
        "rozuz_ovezoz::storage_health",
        "fishing stats: not saving — the file couldn't be read"));
    // The failed read gives one health report; the skipped save shows up only as the debug line
    // above and adds no second report.
    EXPECT_EQ(records.sink->payloads("storage:error").size(), 1u);
    // The folder is still there, which shows that the save neither removed nor replaced what it
    // could not read.
    EXPECT_TRUE(fs::is_directory(file));
    const auto events = records.sink->payloads("fishing:stats");
    ASSERT_EQ(events.size(), 1u) << "the change lives on in memory and is published";
    EXPECT_NE(events[0].find(R"("rods":{"Удочка":1})"), std::string::npos) << events[0];

    // A clear that removes the (empty) folder makes the file writable again.
    ASSERT_TRUE(store::clear_fishing_stats(records.ports));
    // The same rod is recorded again after the clear. A count of 1 instead of 2 and a start of
    // 6000 instead of 5000 show that the clear dropped the record in memory too, not just the
    // folder.
    store::record_fishing(records.ports, std::nullopt, std::nullopt, std::string("Удочка"), 6000);
    EXPECT_EQ(
        records.box.read(FILE_PATH),
        R"({"started_ts_ms":6000,"species":{},"recent":[],"spent":{"bait":{},"rods":{"Удочка":1},"bliss":{}}})");
}

TEST(FishingStatsStore, a_corrupt_file_starts_empty_and_the_next_change_replaces_it)
{
    log::ScopedCapture capture;
    test_support::RecordFixture records;
    // This is valid JSON that lacks a required member, so the failure comes from the shape of the
    // record and not from its syntax.
    records.box.write(FILE_PATH, R"({"species":{}})");

    store::record_fishing_bliss(records.ports, "Зелье", 5000);

    EXPECT_TRUE(logged(
        capture,
        log::Level::Warn,
        "rozuz_ovezoz::util",
        "fishing stats parse failed: missing field `recent`; starting empty"));
    // A file that was read but did not parse may be replaced, unlike one that could not be read:
    // the new record starts at 5000 and holds just the one bliss entry.
    EXPECT_EQ(
        records.box.read(FILE_PATH),
        R"({"started_ts_ms":5000,"species":{},"recent":[],"spent":{"bait":{},"rods":{},"bliss":{"Зелье":1}}})");
}

TEST(FishingStatsStore, a_clear_without_a_character_announces_the_empty_record)
{
    test_support::RecordFixture records;
    store::record_fishing_bliss(records.ports, "Зелье", 5000);
    // The character goes away after its file was written, so the clear has a record in memory but
    // no file name to act on.
    records.set_cookie(std::nullopt);

    ASSERT_TRUE(store::clear_fishing_stats(records.ports));
    const auto events = records.sink->payloads("fishing:stats");
    ASSERT_EQ(events.size(), 2u);
    // The first event belongs to the bliss recorded above, the second to the clear. An emptied
    // record leaves started_ts_ms out altogether instead of writing a zero.
    EXPECT_EQ(events[1], R"({"recent":[],"species":{},"spent":{"bait":{},"bliss":{},"rods":{}}})");
    EXPECT_EQ(store::snapshot_fishing_stats(records.ports), store::FishingStats{});
    EXPECT_TRUE(fs::exists(records.box.path(FILE_PATH))) << "no file is named without a character";
}

} // namespace

} // namespace fishing_stats_store_test
