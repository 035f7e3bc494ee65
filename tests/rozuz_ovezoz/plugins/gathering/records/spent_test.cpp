/*
 * Checks the counters of gathering tools taken and the last uid kept for each of the two
 * professions. Some tests call the counting function on a bare record, while others go through the
 * journal, which loads the character's JSON file, applies the change and writes the result back. A
 * take counts when its uid differs from the profession's last one, so the order of the takes
 * decides the totals. Files are compared byte for byte, which also pins the key order and the
 * leaving out of unset uids.
 */
#include "rozuz_ovezoz/plugins/gathering/records/spent.hpp"

#include <string>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/record_fixture.hpp"

namespace gathering_spent_test
{

namespace
{

namespace spent = rozuz_ovezoz::plugins::gathering::spent;
namespace journal = rozuz_ovezoz::records::journal;
using P = spent::GatheringProfession;

// False has two causes: the uid repeats the profession's last one, or there is no character to
// keep a record for.
bool take(test_support::RecordFixture& f, P profession, const std::string& name, const std::string& uid)
{
    return journal::update_stats(spent::gathering_spent(), f.ports, [&](spent::GatheringSpent& r) {
        return spent::note_tool_taken(r, profession, name, uid);
    });
}

TEST(GatheringSpent, a_tool_counts_once_per_uid_in_a_row)
{
    test_support::RecordFixture f;
    EXPECT_TRUE(take(f, P::Lumberjack, "Мачете", "6"));
    EXPECT_TRUE(take(f, P::Lumberjack, "Мачете", "7"));
    EXPECT_EQ(
        f.box.read("data/gathering-spent/Tor1.json"),
        R"({"spent":{"lumberjack":{"bliss":{},"tools":{"Мачете":2}},"herbalist":{"bliss":{},"tools":{}}},"last_axe_uid":"7"})");
    // Drops the events of the two counted takes, so the empty sink below speaks for the repeated
    // uid alone.
    f.sink->clear();
    EXPECT_FALSE(take(f, P::Lumberjack, "Мачете", "7"));
    EXPECT_TRUE(f.sink->events().empty()) << "a repeated uid writes and announces nothing";

    EXPECT_TRUE(take(f, P::Herbalist, "Серп ученика-травника", "7")) << "the sickle has its own uid";
    // Uid 6 was counted before, but the last one is now 7, so this take raises the total to 3.
    EXPECT_TRUE(take(f, P::Lumberjack, "Мачете", "6"));
    const auto record = journal::read_stats(spent::gathering_spent(), f.ports);
    EXPECT_EQ(record.lumberjack.tools.at("Мачете"), 3u);
    EXPECT_EQ(record.last_sickle_uid, "7");
}

TEST(GatheringSpent, each_change_of_the_uid_counts_and_the_names_share_the_profession_uid)
{
    spent::GatheringSpent r;
    EXPECT_TRUE(spent::note_tool_taken(r, P::Lumberjack, "Топор", "u1"));
    EXPECT_FALSE(spent::note_tool_taken(r, P::Lumberjack, "Топор", "u1"));
    EXPECT_TRUE(spent::note_tool_taken(r, P::Lumberjack, "Топор", "u2"));
    EXPECT_TRUE(spent::note_tool_taken(r, P::Lumberjack, "Топор", "u1")) << "back to an earlier tool";
    EXPECT_EQ(r.lumberjack.tools.at("Топор"), 3u);
    EXPECT_EQ(r.last_axe_uid, "u1");

    // The uid is the profession's; the name only picks the counter.
    EXPECT_TRUE(spent::note_tool_taken(r, P::Lumberjack, "Мачете", "m1"));
    EXPECT_EQ(r.lumberjack.tools.at("Мачете"), 1u);
    EXPECT_EQ(r.lumberjack.tools.size(), 2u);
    // A new record's uid is unset, which differs from an empty one: the first empty uid counts,
    // the second is a repeat.
    spent::GatheringSpent blank;
    EXPECT_TRUE(spent::note_tool_taken(blank, P::Herbalist, "Серп", ""));
    EXPECT_FALSE(spent::note_tool_taken(blank, P::Herbalist, "Серп", ""));
}

TEST(GatheringSpent, a_reset_empties_one_profession_and_keeps_the_uids)
{
    test_support::RecordFixture f;
    ASSERT_TRUE(take(f, P::Herbalist, "Серп", "1"));
    ASSERT_TRUE(take(f, P::Lumberjack, "Мачете", "2"));
    (void)journal::update_stats(spent::gathering_spent(), f.ports, [](spent::GatheringSpent& r) {
        return spent::reset_profession(r, P::Herbalist);
    });
    EXPECT_EQ(
        f.box.read("data/gathering-spent/Tor1.json"),
        R"({"spent":{"lumberjack":{"bliss":{},"tools":{"Мачете":1}},"herbalist":{"bliss":{},"tools":{}}},"last_axe_uid":"2","last_sickle_uid":"1"})");
    // The kept uid 1 still matches after the reset, so the tool already in use is not counted
    // again from zero.
    EXPECT_FALSE(take(f, P::Herbalist, "Серп", "1"));
}

TEST(GatheringSpent, reads_partial_files_and_drops_bliss_names_that_are_no_bliss_item)
{
    struct Case
    {
        const char* text;
        const char* written; // after one more tool
    };

    // In the last case arrays stand in for objects: position 0 is the lumberjack, position 1 the
    // herbalist, and inside each come bliss, then tools. "Серп" therefore lands in the herbalist's
    // tools with 2, while "Вода" is dropped.
    const Case cases[] = {
        {"{}",
         R"({"spent":{"lumberjack":{"bliss":{},"tools":{"X":1}},"herbalist":{"bliss":{},"tools":{}}},"last_axe_uid":"9"})"},
        {R"({"last_sickle_uid":"3"})",
         R"({"spent":{"lumberjack":{"bliss":{},"tools":{"X":1}},"herbalist":{"bliss":{},"tools":{}}},"last_axe_uid":"9","last_sickle_uid":"3"})"},
        {R"({"spent":[{"bliss":{"Вода":4},"tools":{}},[{},{"Серп":2}]]})",
         R"({"spent":{"lumberjack":{"bliss":{},"tools":{"X":1}},"herbalist":{"bliss":{},"tools":{"Серп":2}}},"last_axe_uid":"9"})"},
    };
    for (const auto& c : cases)
    {
        test_support::RecordFixture f;
        f.box.write("data/gathering-spent/Tor1.json", c.text);
        ASSERT_TRUE(take(f, P::Lumberjack, "X", "9")) << c.text;
        EXPECT_EQ(f.box.read("data/gathering-spent/Tor1.json"), c.written) << c.text;
    }
    // Absent fields are filled in, but a doubled key or a negative count makes the whole parse
    // fail.
    EXPECT_FALSE(spent::parse_gathering_spent(R"({"last_axe_uid":"1","last_axe_uid":"2"})"));
    EXPECT_FALSE(spent::parse_gathering_spent(R"({"spent":{"lumberjack":{"tools":{"X":-1}}}})"));
}

TEST(GatheringSpent, without_a_character_nothing_is_counted)
{
    test_support::RecordFixture f;
    // With no cookie the read gives a blank record, whose totals still name both professions.
    f.set_cookie(std::nullopt);
    EXPECT_FALSE(take(f, P::Lumberjack, "Мачете", "1"));
    EXPECT_EQ(
        spent::gathering_spent_totals(journal::read_stats(spent::gathering_spent(), f.ports)).dump(),
        R"({"lumberjack":{"bliss":{},"tools":{}},"herbalist":{"bliss":{},"tools":{}}})");
}

} // namespace

} // namespace gathering_spent_test
