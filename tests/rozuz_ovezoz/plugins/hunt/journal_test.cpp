/*
 * Checks the hunt journal from append to read-back: an entry becomes one JSON line in a file, is
 * folded into running totals and a spent record, and is announced as events on a recording sink.
 * Tests built on the fixture pass the same store and ports to every call, so each step sees what
 * earlier appends, clears or character changes left behind. The table-driven tests run the fold
 * and the line parser directly, with no file involved. Expected results are mostly literal JSON
 * text, so key order and absent keys count as much as the values.
 */
#include "rozuz_ovezoz/plugins/hunt/journal.hpp"

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"

namespace hunt_journal_test
{

namespace
{

using namespace rozuz_ovezoz::plugins::hunt::journal;
namespace ev = rozuz_ovezoz::plugins::hunt::journal::event;

// The file for the character the fixture starts with. A test that sets another cookie makes the
// store work on a different file.
const std::string FILE_PATH = "data/hunt-journal/Tor1.jsonl";

HuntJournalEntry at(std::uint64_t ts, HuntJournalEvent event)
{
    return {.ts_ms = ts, .event = std::move(event)};
}

struct HuntJournal : ::testing::Test
{
    // Keeps only the names, in the order of emission, so a test can compare the sequence without
    // spelling out payloads.
    std::vector<std::string> event_names() const
    {
        std::vector<std::string> out;
        for (const auto& event : records.sink->events())
        {
            out.push_back(event.name);
        }
        return out;
    }

    test_support::RecordFixture records;
    // Carries state from one call to the next within a test; a second, fresh store has only the
    // file to work from.
    HuntJournalStore store;
};

TEST_F(HuntJournal, the_first_append_creates_the_file_and_emits_the_entry_only)
{
    // Enabling changes neither the totals nor the spent record, so a lone journal event is
    // expected. The file line starts with ts_ms, while the event sorts its keys and starts with
    // kind.
    append_hunt_journal(store, records.ports, at(5, ev::Enabled{}));
    EXPECT_EQ(records.box.read(FILE_PATH), "{\"ts_ms\":5,\"kind\":\"enabled\"}\n");
    EXPECT_EQ(records.sink->texts(), std::vector<std::string>{R"(hunt:journal {"kind":"enabled","ts_ms":5})"});
}

TEST_F(HuntJournal, entries_fold_into_the_totals_and_the_spent_record)
{
    append_hunt_journal(store, records.ports, at(50, ev::Butchered{"Шкура", 55, 1, "12:05"}));
    append_hunt_journal(store, records.ports, at(60, ev::Butchered{"Шкура", 55, 1, "12:06"}));
    append_hunt_journal(store, records.ports, at(70, ev::KnifeReplaced{"Охотничий Нож", "7", true}));
    // Repeats uid 7 with a later time. The spent record must not move, which is why the expected
    // list has no second hunt:spent for it, though the totals are still published.
    append_hunt_journal(store, records.ports, at(80, ev::KnifeReplaced{"Охотничий Нож", "7", true}));
    append_hunt_journal(store, records.ports, at(90, ev::EquipFailed{}));
    // Appended last but with the lowest time. The totals must report 20 as their start, not the 50
    // of the first append, so the start is the minimum time and not the first one seen.
    append_hunt_journal(store, records.ports, at(20, ev::Drank{"Зелье Блаженства"}));
    // Within one append the order is spent, then totals, then the entry itself, and a record the
    // entry does not touch is left out. The failed equip touches neither, so only its journal
    // event shows.
    EXPECT_EQ(
        event_names(),
        (std::vector<std::string>{
            "hunt:totals",
            "hunt:journal", // butchered
            "hunt:totals",
            "hunt:journal", // butchered
            "hunt:spent",
            "hunt:totals",
            "hunt:journal", // a new knife uid
            "hunt:totals",
            "hunt:journal", // the same uid: no spent change
            "hunt:journal", // equip-failed
            "hunt:spent",
            "hunt:totals",
            "hunt:journal", // drank
        }));
    const auto totals = read_hunt_totals_cached(store, records.ports);
    ASSERT_TRUE(totals);
    EXPECT_EQ(hunt_totals_json(*totals).dump(), R"({"started_ts_ms":20,"butchered":2,"items":{"Шкура":2}})");
    EXPECT_EQ(hunt_spent_json(*totals).dump(), R"({"bliss":{"Зелье Блаженства":1},"knives":{"Охотничий Нож":1}})");
    // A fresh store folds the file to the same totals.
    HuntJournalStore again;
    EXPECT_EQ(read_hunt_totals_cached(again, records.ports), totals);
}

// An entry's event carries its line's keys, in key order as every event
// without an order of its own; the totals keep theirs.
TEST_F(HuntJournal, the_entry_event_is_in_key_order_and_the_totals_in_their_written_order)
{
    append_hunt_journal(store, records.ports, at(50, ev::Butchered{"Шкура", 55, 1, "12:05"}));
    // The byte 0xFF can never occur in UTF-8, so the event must carry U+FFFD in its place, written
    // as EF BF BD in the expected text.
    append_hunt_journal(store, records.ports, at(60, ev::KnifeReplaced{"Нож \xff", "7", true}));
    EXPECT_EQ(
        records.sink->wire_payloads("hunt:journal"),
        (std::vector<std::string>{
            R"({"item":"Шкура","item_id":55,"kind":"butchered","qty":1,"time":"12:05","ts_ms":50})",
            // A broken text reaches the front end mended.
            "{\"kind\":\"knife-replaced\",\"knife\":\"Нож \xEF\xBF\xBD\",\"tracked\":true,\"ts_ms\":60,"
            "\"uid\":\"7\"}",
        }));
    const auto totals = records.sink->wire_payloads("hunt:totals");
    ASSERT_FALSE(totals.empty());
    // The knife entry publishes totals as well, so the first payload is taken: it is the one that
    // follows the butchered entry.
    EXPECT_EQ(totals.front(), R"({"started_ts_ms":50,"butchered":1,"items":{"Шкура":1}})");
}

// Each case folds a list of entries from scratch and compares both records as text. When no entry
// counts, started_ts_ms is missing altogether instead of being 0.
TEST(HuntFold, counts_by_the_rules)
{
    struct Case
    {
        std::string name;
        std::vector<HuntJournalEntry> entries;
        std::string totals;
        std::string spent;
    };

    // In the first case the quantities add up as 1 + 4 = 5 while butchered counts the two entries,
    // and the start is 2 although the entry at 3 comes first. For knives the uid decides when
    // there is one, so uid 9 counts once whatever its tracked flag says. Without a uid only an
    // untracked replacement counts, and an uncounted one does not set the start either.
    const std::vector<Case> cases = {
        {"qty 0 counts 1, qty 4 counts 4",
         {at(3, ev::Butchered{"A", 1, 0, ""}), at(2, ev::Butchered{"A", 1, 4, ""})},
         R"({"started_ts_ms":2,"butchered":2,"items":{"A":5}})",
         R"({"bliss":{},"knives":{}})"},
        {"one uid counts once",
         {at(1, ev::KnifeReplaced{"K", "9", true}), at(2, ev::KnifeReplaced{"K", "9", false})},
         R"({"started_ts_ms":1,"butchered":0,"items":{}})",
         R"({"bliss":{},"knives":{"K":1}})"},
        {"tracked without uid does not count",
         {at(1, ev::KnifeReplaced{"K", std::nullopt, true})},
         R"({"butchered":0,"items":{}})",
         R"({"bliss":{},"knives":{}})"},
        {"untracked without uid counts each time",
         {at(4, ev::KnifeReplaced{"K", std::nullopt, false}), at(5, ev::KnifeReplaced{"K", std::nullopt, false})},
         R"({"started_ts_ms":4,"butchered":0,"items":{}})",
         R"({"bliss":{},"knives":{"K":2}})"},
        {"switches alone start nothing",
         {at(1, ev::Enabled{}), at(2, ev::EquipFailed{}), at(3, ev::RefusedNoKnife{}), at(4, ev::Disabled{})},
         R"({"butchered":0,"items":{}})",
         R"({"bliss":{},"knives":{}})"},
    };
    for (const Case& c : cases)
    {
        // Folds the entries straight from memory with the journal's own rules, so no store, file
        // or sink can influence the outcome.
        const HuntTotals totals = rozuz_ovezoz::records::totals_journal::fold_entries(
            hunt_journal(),
            std::span<const HuntJournalEntry>(c.entries));
        EXPECT_EQ(hunt_totals_json(totals).dump(), c.totals) << c.name;
        EXPECT_EQ(hunt_spent_json(totals).dump(), c.spent) << c.name;
    }
}

TEST(HuntJournalLines, read_back_by_the_rules)
{
    struct Case
    {
        std::string line;
        bool valid;
    };

    // Spaces, tabs and a carriage return may follow the closing brace, but other text may not.
    // Unknown keys are accepted, yet a repeated key rejects the line even when both values are
    // equal. The time must be a non-negative integer, and 4294967296 is one more than 32 bits can
    // hold. A required text may be empty but not absent, as the two butchered lines with and
    // without time show.
    const std::vector<Case> cases = {
        {R"({"ts_ms":1,"kind":"enabled"})", true},
        {R"({"ts_ms":1,"kind":"enabled","extra":[1]}  )", true},
        {"{\"ts_ms\":1,\"kind\":\"enabled\"}\t\r", true},
        {R"({"ts_ms":1,"kind":"Enabled"})", false},
        {R"({"ts_ms":1,"kind":"refused_no_knife"})", false},
        {R"({"ts_ms":1,"kind":"enabled","ts_ms":2})", false},
        {R"({"kind":"enabled","kind":"enabled","ts_ms":1})", false},
        {R"({"kind":"enabled"})", false},
        {R"({"ts_ms":-1,"kind":"enabled"})", false},
        {R"({"ts_ms":1.5,"kind":"enabled"})", false},
        {R"({"ts_ms":1,"kind":"enabled"} x)", false},
        {R"([1,"enabled"])", false},
        {R"({"ts_ms":1,"kind":"butchered","item":"A","item_id":1,"qty":1,"time":""})", true},
        {R"({"ts_ms":1,"kind":"butchered","item":"A","item_id":1,"qty":1})", false},
        {R"({"ts_ms":1,"kind":"butchered","item":"A","item_id":4294967296,"qty":1,"time":""})", false},
        {R"({"ts_ms":1,"kind":"knife-replaced","knife":"K"})", true},
        {R"({"ts_ms":1,"kind":"knife-replaced"})", false},
        {R"({"ts_ms":1,"kind":"drank"})", false},
        {R"({"ts_ms":1,"kind":"drank","item":"Зелье"})", true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(parse_entry(c.line).has_value(), c.valid) << c.line;
    }
    // A knife line without uid and tracked must be written back without them, so reading and
    // rewriting does not invent values.
    const auto knife = parse_entry(R"({"ts_ms":1,"kind":"knife-replaced","knife":"K"})");
    ASSERT_TRUE(knife);
    EXPECT_EQ(entry_json(*knife).dump(), R"({"ts_ms":1,"kind":"knife-replaced","knife":"K"})");
}

TEST_F(HuntJournal, reads_skip_bad_lines_and_invalid_utf8_costs_only_its_line)
{
    // Of the six lines, the blank one and the one that is not JSON are dropped, leaving four. The
    // line with broken bytes stays, and the carriage return before a line end does no harm.
    records.box.write(
        FILE_PATH,
        "{\"ts_ms\":1,\"kind\":\"enabled\"}\n"
        "\n"
        "not json\n"
        "{\"ts_ms\":2,\"kind\":\"drank\",\"item\":\"\xff\xfe\"}\n"
        "{\"ts_ms\":3,\"kind\":\"butchered\",\"item\":\"A\",\"item_id\":1,\"qty\":2,\"time\":\"12:00\"}\r\n"
        "{\"ts_ms\":4,\"kind\":\"disabled\"}\n");
    const auto all = read_hunt_journal(store, records.ports, 100);
    ASSERT_TRUE(all) << all.error();
    ASSERT_EQ(all->size(), 4u);
    // Each of the two invalid bytes turns into its own U+FFFD, so the text holds two of them.
    EXPECT_EQ((*all)[1]["item"], "\xEF\xBF\xBD\xEF\xBF\xBD");
    // The limit takes entries from the end of the file but returns them oldest first. A limit of 0
    // means no entries, not all of them.
    const auto last_two = read_hunt_journal(store, records.ports, 2);
    ASSERT_TRUE(last_two);
    EXPECT_EQ(
        last_two->dump(),
        R"([{"ts_ms":3,"kind":"butchered","item":"A","item_id":1,"qty":2,"time":"12:00"},)"
        R"({"ts_ms":4,"kind":"disabled"}])");
    EXPECT_EQ(read_hunt_journal(store, records.ports, 0)->dump(), "[]");
    const auto totals = read_hunt_totals_cached(store, records.ports);
    ASSERT_TRUE(totals);
    // The entry with quantity 2 is still one butchering, and the drink with the mended name still
    // counts as one.
    EXPECT_EQ(totals->butchered, 1u);
    EXPECT_EQ(totals->bliss.size(), 1u);
}

TEST_F(HuntJournal, clear_removes_the_file_and_publishes_empty_records)
{
    append_hunt_journal(store, records.ports, at(5, ev::Butchered{"A", 1, 1, ""}));
    // Drops the events of the append, so the comparison below sees only what the clear publishes.
    records.sink->clear();
    ASSERT_TRUE(clear_hunt_journal(store, records.ports));
    EXPECT_FALSE(std::filesystem::exists(records.box.path(FILE_PATH)));
    EXPECT_EQ(
        records.sink->texts(),
        (std::vector<std::string>{
            R"(hunt:spent {"bliss":{},"knives":{}})",
            R"(hunt:totals {"butchered":0,"items":{}})",
        }));
    // Cleared again without a file, and without a character at all.
    EXPECT_TRUE(clear_hunt_journal(store, records.ports));
    records.set_cookie(std::nullopt);
    EXPECT_TRUE(clear_hunt_journal(store, records.ports));
    // Having no character reads as an empty journal and not as an error.
    EXPECT_EQ(read_hunt_journal(store, records.ports, 10)->dump(), "[]");
}

TEST_F(HuntJournal, without_a_character_the_entry_is_only_emitted)
{
    records.set_cookie(std::nullopt);
    append_hunt_journal(store, records.ports, at(5, ev::Butchered{"A", 1, 1, ""}));
    // No totals event may appear, because an entry that belongs to no character is neither stored
    // nor counted. Not even the journal's directory is created.
    EXPECT_EQ(event_names(), std::vector<std::string>{"hunt:journal"});
    EXPECT_FALSE(std::filesystem::exists(records.box.path("data/hunt-journal")));
    EXPECT_EQ(read_hunt_totals_cached(store, records.ports)->butchered, 0u);
}

TEST_F(HuntJournal, a_character_switch_refolds_from_the_other_file)
{
    // Fills the store with totals for the first character. If they survived the switch, the result
    // below would show a start of 5, two butcherings and item A.
    append_hunt_journal(store, records.ports, at(5, ev::Butchered{"A", 1, 3, ""}));
    records.set_cookie("Tor2");
    append_hunt_journal(store, records.ports, at(6, ev::Butchered{"B", 2, 1, ""}));
    const auto totals = read_hunt_totals_cached(store, records.ports);
    ASSERT_TRUE(totals);
    EXPECT_EQ(hunt_totals_json(*totals).dump(), R"({"started_ts_ms":6,"butchered":1,"items":{"B":1}})");
}

} // namespace

} // namespace hunt_journal_test
