/*
 * Exercises the fishing statistics record: noting results and spent things, writing the record as
 * JSON, and reading it back. The note functions change a FishingStats in place and take the time
 * as an argument, so the tests need no clock. What fishing_stats_json writes has to be accepted by
 * read_fishing_stats_record and give an equal record. The reader is strict about the fixed fields
 * but accepts records without a spent section.
 */
#include "ruzad_ived/plugins/fishing/stats.hpp"

#include <string>

#include <gtest/gtest.h>

namespace stats_test
{

namespace
{

namespace fishing = ruzad_ived::plugins::fishing;
namespace stats = fishing::stats;
using fishing::FishingCatch;
using stats::FishingStats;

// Compared as text, so the order of the keys matters. Times that are not set are left out instead
// of being written as null.
constexpr std::string_view EMPTY = R"({"species":{},"recent":[],"spent":{"bait":{},"rods":{},"bliss":{}}})";

TEST(FishingStatsRecord, writes_the_empty_record_and_reads_it_back)
{
    EXPECT_EQ(stats::fishing_stats_json(FishingStats{}).dump(), EMPTY);
    const auto read = stats::read_fishing_stats_record(EMPTY);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, FishingStats{});
}

TEST(FishingStatsRecord, records_a_result_with_its_bait_and_mass)
{
    // Two Окунь weigh 4.0 kg and none weigh 0.0, while Рыба-луна has no known weight, so its entry
    // has no mass at all. Its missing bait adds nothing to the spent list. Results are written
    // newest first, but species are tallied by name.
    FishingStats record;
    stats::note_fishing_result(record, FishingCatch{"Окунь", 3, 2}, std::string("Червь"), 1000);
    stats::note_fishing_result(record, FishingCatch{"Рыба-луна", 1, 1}, std::nullopt, 2000);
    stats::note_fishing_result(record, FishingCatch{"Окунь", 0, 0}, std::string("Червь"), 3000);
    stats::note_spent_rod(record, "Ивовая Удочка", 3000);
    // This is noted last but has the earliest time, so the record's start becomes 500 rather than
    // the 1000 of the first result.
    stats::note_bliss_used(record, "Вода", 500);
    EXPECT_EQ(
        stats::fishing_stats_json(record).dump(),
        R"({"started_ts_ms":500,"species":{"Окунь":{"bites":3,"catches":2},"Рыба-луна":{"bites":1,"catches":1}},)"
        R"("recent":[{"ts_ms":3000,"species":"Окунь","bite":0,"catch":0,"mass_kg":0.0},)"
        R"({"ts_ms":2000,"species":"Рыба-луна","bite":1,"catch":1},)"
        R"({"ts_ms":1000,"species":"Окунь","bite":3,"catch":2,"mass_kg":4.0}],)"
        R"("spent":{"bait":{"Червь":3},"rods":{"Ивовая Удочка":1},"bliss":{"Вода":1}}})");
    const auto again = stats::read_fishing_stats_record(stats::fishing_stats_json(record).dump());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, record);
}

TEST(FishingStatsRecord, keeps_the_newest_two_hundred_results)
{
    FishingStats record;
    // One result more than the limit: the entry with time 1 drops off the end and the newest
    // stands at the front. The species tally is not trimmed and still counts 201 bites.
    for (std::uint64_t i = 1; i <= 201; ++i)
    {
        stats::note_fishing_result(record, FishingCatch{"Лещ", 1, 1}, std::nullopt, i);
    }
    ASSERT_EQ(record.recent.size(), stats::MAX_RECENT);
    EXPECT_EQ(record.recent.front().ts_ms, 201u);
    EXPECT_EQ(record.recent.back().ts_ms, 2u);
    EXPECT_EQ(record.species["Лещ"].bites, 201u);
}

TEST(FishingStatsRecord, restarts_the_spent_period_of_a_file_without_one)
{
    // A record with a start but no spent section cannot say what was used since 100. The spent
    // period therefore stays pending until the first spent item sets its own start of 900; the
    // record's start is left alone.
    auto read = stats::read_fishing_stats_record(R"({"started_ts_ms":100,"species":{},"recent":[]})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->spent.since_pending);
    stats::note_spent_rod(*read, "Ивовая Удочка", 900);
    EXPECT_EQ(read->spent.since_ts_ms, 900u);
    EXPECT_EQ(read->started_ts_ms, 100u);
    EXPECT_FALSE(read->spent.since_pending);

    // With no start either, that first item starts the record itself at 900, and no separate start
    // is kept for the spent period.
    auto fresh = stats::read_fishing_stats_record(R"({"species":{},"recent":[]})");
    ASSERT_TRUE(fresh);
    stats::note_spent_rod(*fresh, "Ивовая Удочка", 900);
    EXPECT_EQ(fresh->started_ts_ms, 900u);
    EXPECT_EQ(fresh->spent.since_ts_ms, std::nullopt);
}

TEST(FishingStatsRecord, refuses_what_the_record_does_not_allow)
{
    struct Case
    {
        const char* text;
        const char* error;
    };

    // Repeated fixed fields are refused at the top level, inside a species and inside spent.
    // Counts have to fit an unsigned 32-bit number, so -1 and 4294967296 both fail. A species
    // entry needs both of its counts.
    const Case cases[] = {
        {R"({"recent":[]})", "missing field `species`"},
        {R"({"species":{}})", "missing field `recent`"},
        {R"({"species":{},"species":{},"recent":[]})", "duplicate field `species`"},
        {R"({"species":{"Лещ":{"bites":1,"bites":2,"catches":0}},"recent":[]})", "duplicate field `bites`"},
        {R"({"species":{},"recent":[],"spent":{"bait":{},"bait":{}}})", "duplicate field `bait`"},
        {R"({"species":{},"recent":[{"ts_ms":1,"species":"Лещ","bite":-1,"catch":0}]})", "invalid value"},
        {R"({"species":{},"recent":[{"ts_ms":1,"species":"Лещ","bite":4294967296,"catch":0}]})", "invalid value"},
        {R"({"species":{"Лещ":{"bites":1}},"recent":[]})", "missing field `catches`"},
        {R"([])", "invalid type"},
        {R"({"species":{},"recent":[]} x)", ""},
    };
    for (const auto& c : cases)
    {
        const auto read = stats::read_fishing_stats_record(c.text);
        ASSERT_FALSE(read) << c.text;
        // The expected text may stand anywhere in the message, so added details such as a position
        // do no harm.
        EXPECT_NE(read.error().find(c.error), std::string::npos) << c.text << " -> " << read.error();
    }
    // One byte over the size limit.
    const std::string huge(stats::MAX_STATS_FILE_BYTES + 1, ' ');
    EXPECT_FALSE(stats::read_fishing_stats_record(huge));
}

TEST(FishingStatsRecord, reads_null_times_and_masses_as_unset)
{
    // Null reads the same as a missing time or mass, and an unknown key such as "extra" is
    // skipped. The spent section is present here, so its period is not pending even though its
    // start is null.
    const auto read = stats::read_fishing_stats_record(
        R"({"started_ts_ms":null,"species":{},"recent":[{"ts_ms":1,"species":"Лещ","bite":1,"catch":1,"mass_kg":null}],)"
        R"("spent":{"since_ts_ms":null,"extra":1}})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->started_ts_ms, std::nullopt);
    EXPECT_EQ(read->recent.at(0).mass_kg, std::nullopt);
    EXPECT_FALSE(read->spent.since_pending);
}

// Names come from the data, so repeats are tolerated here, unlike repeats of fixed fields. The
// later value replaces the earlier one and is not added to it: 5 bites, not 6, and 4 baits, not 5.
TEST(FishingStatsRecord, a_name_repeated_inside_a_name_map_keeps_its_later_value)
{
    const auto read = stats::read_fishing_stats_record(
        R"({"species":{"Лещ":{"bites":1,"catches":0},"Лещ":{"bites":5,"catches":2}},"recent":[],)"
        R"("spent":{"bait":{"Червь":1,"Червь":4}}})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->species.at("Лещ"), (stats::SpeciesTally{.bites = 5, .catches = 2}));
    EXPECT_EQ(read->spent.bait.at("Червь"), 4u);
}

} // namespace

} // namespace stats_test
