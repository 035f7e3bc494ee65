/*
 * Appends loot entries to a character's journal, one JSON object per line, and checks the text on
 * disk, the running totals and the event sent on clearing. The record fixture supplies the ports,
 * the file box, the cookie that selects the character and the sink that collects events. The store
 * keeps the totals in memory after the first build, so the order of writes and reads within a test
 * matters. Failures are checked through the captured log as well as the result.
 */
#include "rozuz_ovezoz/plugins/loot/records/findings.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"

namespace loot_findings_test
{

namespace
{

using namespace rozuz_ovezoz::plugins::loot::findings;
namespace lp = ruzad_ived::plugins::loot::parser;
namespace tj = rozuz_ovezoz::records::totals_journal;

// The empty weight, amount and currency are left out of the journal line, which is why the
// expected texts hold only ts_ms, kind and name.
lp::LootEntry item(std::uint64_t ts, std::string name)
{
    return lp::Finding{
        .ts_ms = ts,
        .kind = lp::FindingKind::Item,
        .name = std::move(name),
        .weight_g = {},
        .amount = {},
        .currency = {}};
}

bool logged(const common::log::ScopedCapture& capture, std::string_view text)
{
    const auto lines = capture.lines();
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Each test gets a new store, so its totals start unbuilt.
struct LootFindings : ::testing::Test
{
    test_support::RecordFixture records;
    LootFindingsStore store;
};

TEST_F(LootFindings, the_first_append_creates_the_folder_and_folds_the_entries)
{
    // The timestamps run backwards on purpose: the file keeps the order of the entries, while
    // started_ts_ms takes the smallest, 3. Quest experience adds to its own sum and not to count,
    // so two entries give a count of 1.
    const std::vector<lp::LootEntry> entries = {item(5, "X"), lp::QuestExp{.ts_ms = 3, .quest_exp = 15}};
    const auto totals = append_loot_finding(store, records.ports, entries);
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->count, 1u);
    EXPECT_EQ(totals->quest_exp, 15u);
    EXPECT_EQ(totals->started_ts_ms, 3u);
    EXPECT_EQ(
        records.box.read("data/loot-findings/Tor1.jsonl"),
        "{\"ts_ms\":5,\"kind\":\"item\",\"name\":\"X\"}\n{\"ts_ms\":3,\"quest_exp\":15}\n");
}

TEST_F(LootFindings, of_three_entries_whose_second_fails_the_first_and_third_are_kept)
{
    common::log::ScopedCapture capture;
    int calls = 0;
    // Keeps a copy of the real encoder before the field is replaced; calling store.encode from
    // inside the new one would recurse without end.
    const auto plain = store.encode;
    store.encode = [&](const lp::LootEntry& entry) -> std::expected<std::string, std::string> {
        if (++calls == 2)
        {
            return std::unexpected(std::string("no room"));
        }
        return plain(entry);
    };
    const std::vector<lp::LootEntry> three = {item(1, "A"), item(2, "B"), item(3, "C")};
    // A failed entry costs only itself: B reaches neither the file nor the totals, and the append
    // still succeeds with a count of 2.
    const auto totals = append_loot_finding(store, records.ports, three);
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->count, 2u);
    EXPECT_FALSE(totals->items.contains("B"));
    EXPECT_EQ(
        records.box.read("data/loot-findings/Tor1.jsonl"),
        "{\"ts_ms\":1,\"kind\":\"item\",\"name\":\"A\"}\n{\"ts_ms\":3,\"kind\":\"item\",\"name\":\"C\"}\n");
    EXPECT_TRUE(logged(capture, "loot findings: append failed: serialize entry: no room"));
}

TEST_F(LootFindings, a_name_that_is_not_utf8_is_written_with_a_replacement_character)
{
    // A lone 0xff byte is never valid UTF-8. It becomes U+FFFD, the bytes EF BF BD, so the entry
    // is kept and the line stays valid JSON.
    const std::vector<lp::LootEntry> one = {item(1, "A\xff")};
    const auto totals = append_loot_finding(store, records.ports, one);
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->count, 1u);
    EXPECT_EQ(
        records.box.read("data/loot-findings/Tor1.jsonl"),
        "{\"ts_ms\":1,\"kind\":\"item\",\"name\":\"A\xef\xbf\xbd\"}\n");
}

TEST_F(LootFindings, the_totals_are_built_from_the_file_once_skipping_bad_lines)
{
    // Two of the five lines count. The one ending in CRLF gives exp 10, the last gives one item
    // and the earliest time, 4. The empty line, the blank one and the one that is not JSON are
    // skipped without an error.
    records.box.write(
        "data/loot-findings/Tor1.jsonl",
        "{\"ts_ms\":9,\"exp\":10}\r\n\n   \nnot json\n{\"ts_ms\":4,\"kind\":\"item\",\"name\":\"X\"}\n");
    const auto totals = tj::read_totals(store, records.ports);
    ASSERT_TRUE(totals) << totals.error();
    EXPECT_EQ(totals->exp, 10u);
    EXPECT_EQ(totals->count, 1u);
    EXPECT_EQ(totals->started_ts_ms, 4u);
    // Warm: a later change of the file is not read again.
    records.box.write("data/loot-findings/Tor1.jsonl", "");
    EXPECT_EQ(tj::read_totals(store, records.ports)->exp, 10u);
    // Another character rebuilds them.
    records.set_cookie("Tor2");
    // The totals belong to one cookie. Tor2 has no journal yet, which reads as zero totals and not
    // as a failure.
    EXPECT_EQ(tj::read_totals(store, records.ports)->exp, 0u);
}

TEST_F(LootFindings, an_unreadable_journal_drops_the_batch)
{
    common::log::ScopedCapture capture;
    // A directory in place of the journal makes reading it fail. The totals cannot be built then,
    // so the append returns nothing.
    std::filesystem::create_directories(records.box.path("data/loot-findings/Tor1.jsonl"));
    const std::vector<lp::LootEntry> one = {item(1, "A")};
    EXPECT_FALSE(append_loot_finding(store, records.ports, one));
    EXPECT_TRUE(logged(capture, "loot findings: totals fold failed: read journal"));
}

TEST_F(LootFindings, without_a_key_nothing_is_written)
{
    // Without a cookie there is no character to name the file after, and the append must stop
    // before it creates even the folder.
    records.set_cookie(std::nullopt);
    const std::vector<lp::LootEntry> one = {item(1, "A")};
    EXPECT_FALSE(append_loot_finding(store, records.ports, one));
    EXPECT_FALSE(std::filesystem::exists(records.box.path("data/loot-findings")));
}

TEST_F(LootFindings, clearing_without_a_file_publishes_zero_totals)
{
    // A missing file is no error for clearing, and listeners still get one event, with every total
    // at zero and no items.
    ASSERT_TRUE(tj::clear_journal(store, records.ports));
    const auto events = records.sink->texts();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(
        events[0],
        R"(loot:totals {"count":0,"dollars":0,"exp":0,"exp_earned":0,"items":{},"nv":0,"quest_exp":0})");
}

} // namespace

} // namespace loot_findings_test
