/*
 * Feeds page snapshots, fetched pages and settings to the battle log driver and checks the archive
 * lines, the fetches it asks for and the events it publishes. A snapshot shows the newest
 * positions of a fight; the driver archives them and asks for older pages one at a time until the
 * gaps are filled or it gives up. No page is really fetched: the fixture notes the request, and
 * the test hands the answer back as the next message. The clock stands still at 1000, so end lines
 * can be compared as exact text.
 */
#include "rozuz_ovezoz/plugins/battle_log/records/battle_log.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"

namespace battle_log_battle_log_test
{

namespace
{

namespace fs = std::filesystem;
namespace log = common::log;
namespace store = rozuz_ovezoz::plugins::battle_log::store;
using namespace rozuz_ovezoz::plugins::battle_log;
using nlohmann::json;

using Fetch = std::tuple<std::string, std::uint32_t, std::chrono::milliseconds>;

// The driver's callbacks hold `this`, so the fixture has to stay where it was built. `driver` is
// declared last because members are initialised in that order: the two vectors its callbacks write
// to exist before it does.
struct Driver : test_support::RecordFixture
{
    Driver()
        : driver(DriverPorts{
              .records = ports,
              .set_enabled = [this](bool on) { enabled.push_back(on); },
              .start_fetch =
                  [this](std::string fid, std::uint32_t page, std::chrono::milliseconds pause) {
                      fetches.emplace_back(fid, page, pause);
                  },
              .now_ms = [] { return std::uint64_t{1000}; },
          })
    {}

    // The page shows positions newest, newest - 1, ... (`shown` of them).
    static BattleLogPage page(const std::string& fid, std::uint64_t newest, std::uint64_t shown)
    {
        PageEntries entries{.entries = {}, .newest = newest};
        // Counts down, so newest 7 with 3 shown gives 7, 6, 5. `shown` must not exceed `newest`,
        // or the unsigned subtraction wraps round to a huge position.
        for (std::uint64_t k = 0; k < shown; ++k)
        {
            entries.entries.push_back("entry " + std::to_string(newest - k));
        }
        return {
            .fid = fid,
            .vitals = std::nullopt,
            .entries = entries,
            .stat_rows = std::nullopt,
            .exp = std::nullopt,
            .ended = false,
            .outcome = std::nullopt};
    }

    void snapshot(BattleLogPage page)
    {
        driver.handle(PageSnapshot{.page = std::move(page)});
    }

    // Entries run oldest first here, the opposite of a snapshot: `fetched(1, 3, 1, 20)` carries
    // positions 1 to 20 of a fight with three pages.
    static FetchedPage fetched(std::uint32_t page, std::uint32_t pages, std::uint64_t first, std::size_t count)
    {
        FetchedPage out;
        out.page = page;
        out.pages = pages;
        out.params_text = "x";
        for (std::size_t k = 0; k < count; ++k)
        {
            out.entries.push_back("entry " + std::to_string(first + k));
        }
        return out;
    }

    // An archive that doesn't exist gives an empty list, just as an empty file would.
    std::vector<std::string> lines(const std::string& fid) const
    {
        std::vector<std::string> out;
        std::ifstream in(ports.data / "battle-logs" / "Tor1" / (fid + ".jsonl"));
        for (std::string line; std::getline(in, line);)
        {
            out.push_back(line);
        }
        return out;
    }

    std::vector<bool> enabled;
    std::vector<Fetch> fetches;
    BattleLogDriver driver;
};

TEST(BattleLogDriver, a_position_keeps_its_first_value_and_a_flush_writes_only_what_is_new)
{
    Driver d;
    auto first = Driver::page("F", 7, 3);
    first.entries->entries[0] = "first seven";
    d.snapshot(first);
    // Shows 9, 8 and 7 after 7, 6 and 5. Position 7 already has a value and is neither replaced
    // nor written again, so the file gains only 8 and 9. New positions are written in ascending
    // order although the page lists them the other way round.
    d.snapshot(Driver::page("F", 9, 3));
    EXPECT_EQ(
        d.lines("F"),
        (std::vector<std::string>{
            R"({"t":"meta","fid":"F"})",
            R"({"t":"e","i":5,"v":"entry 5"})",
            R"({"t":"e","i":6,"v":"entry 6"})",
            R"({"t":"e","i":7,"v":"first seven"})",
            R"({"t":"e","i":8,"v":"entry 8"})",
            R"({"t":"e","i":9,"v":"entry 9"})",
        }));
    EXPECT_EQ(d.driver.capture()->entries.at(7), "first seven");
}

TEST(BattleLogDriver, an_end_is_archived_logged_and_announced)
{
    log::ScopedCapture capture;
    Driver d;
    // Positions 41 to 50 are held out of 50, which gives "10/50" in the log and `complete` false
    // in both the event and the end line.
    auto ended = Driver::page("F", 50, 10);
    ended.stat_rows = json::array_t{json::array({"me", 1})};
    ended.ended = true;
    ended.outcome = FightOutcome::Victory;
    ended.exp = 12;
    d.snapshot(ended);
    d.snapshot(ended); // nothing new: no second end

    std::vector<std::string> infos;
    for (const auto& record : capture.sink().records_for("rozuz_ovezoz::plugins::battle_log"))
    {
        if (record.level == log::Level::Info)
        {
            infos.push_back(record.text);
        }
    }
    EXPECT_EQ(infos, std::vector<std::string>{"battle log: archived fight F — 10/50 entries (incomplete)"});
    EXPECT_EQ(
        d.sink->texts(),
        std::vector<std::string>{R"(battle-log:saved {"complete":false,"fid":"F","seqHigh":50})"});
    const auto lines = d.lines("F");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(
        lines.back(),
        R"({"t":"end","ended_at":1000,"outcome":"victory","exp":12,"seq_high":50,"complete":false})");
    // The statistics rows go in ahead of the end line, which must be the last one.
    EXPECT_EQ(lines[lines.size() - 2], R"({"t":"stat","rows":[["me",1]]})");
}

TEST(BattleLogDriver, the_backfill_starts_at_page_one_learns_the_page_size_and_stops_on_a_short_middle_page)
{
    Driver d;
    // With 41 to 50 shown, 1 to 40 are missing. The page size isn't known yet, so the first
    // request is page 1, without a pause.
    d.snapshot(Driver::page("F", 50, 10));
    ASSERT_EQ(d.fetches, (std::vector<Fetch>{{"F", 1, std::chrono::milliseconds(0)}}));
    EXPECT_TRUE(d.driver.fetch_in_flight());

    // The 20 entries of page 1 set the page size, and 10 + 20 makes 30 held. Position 21 is the
    // next gap, so page 2 follows after a pause of a second.
    d.driver.handle(PageFetched{.fid = "F", .page = 1, .result = Driver::fetched(1, 3, 1, 20)});
    EXPECT_EQ(d.driver.capture()->page_size, 20u);
    EXPECT_EQ(d.driver.capture()->entries.size(), 30u);
    ASSERT_EQ(d.fetches.size(), 2u);
    EXPECT_EQ(d.fetches[1], (Fetch{"F", 2, std::chrono::milliseconds(1000)}));

    // Only the last page may be short. Page 2 of 3 has 19 entries instead of 20, so positions
    // worked out from page numbers no longer hold; its entries are dropped, the count stays at 30,
    // and the backfill ends.
    d.driver.handle(PageFetched{.fid = "F", .page = 2, .result = Driver::fetched(2, 3, 21, 19)});
    EXPECT_TRUE(d.driver.capture()->inconsistent);
    EXPECT_EQ(d.driver.capture()->entries.size(), 30u);
    EXPECT_EQ(d.fetches.size(), 2u);
    EXPECT_FALSE(d.driver.fetch_in_flight());
}

TEST(BattleLogDriver, a_failed_page_is_tried_three_times_then_the_next_missing_page)
{
    log::ScopedCapture capture;
    Driver d;
    d.snapshot(Driver::page("F", 60, 10)); // 51..60 shown
    d.driver.handle(PageFetched{.fid = "F", .page = 1, .result = Driver::fetched(1, 3, 1, 20)});
    // Page 1 filled 1 to 20, which leaves 21 to 50 open on pages 2 and 3. The first failure
    // answers the original request and the next two the repeats; after the third the driver goes
    // on to page 3.
    for (int i = 0; i < 3; ++i)
    {
        d.driver.handle(
            PageFetched{.fid = "F", .page = 2, .result = std::unexpected("logs.fcg p=2 returned HTTP 500")});
    }
    std::vector<std::uint32_t> pages;
    for (const auto& [fid, page, pause] : d.fetches)
    {
        pages.push_back(page);
    }
    EXPECT_EQ(pages, (std::vector<std::uint32_t>{1, 2, 2, 2, 3}));
    const auto logged = capture.lines();
    EXPECT_NE(
        std::ranges::find(
            logged,
            "WARN rozuz_ovezoz::plugins::battle_log: battle log: logs.fcg p=2 returned HTTP 500 (page 2)"),
        logged.end());
}

TEST(BattleLogDriver, a_page_arriving_after_the_end_adds_a_second_end_and_completes_it)
{
    Driver d;
    auto ended = Driver::page("F", 25, 5); // 21..25
    ended.stat_rows = json::array_t{1};
    ended.ended = true;
    d.snapshot(ended);
    // The end was archived with 21 to 25 only. Page 1 brings 1 to 20, so all 25 are held, and
    // another end line is appended; a reader has to take the last one. With no outcome or
    // experience known, those keys are left out.
    d.driver.handle(PageFetched{.fid = "F", .page = 1, .result = Driver::fetched(1, 2, 1, 20)});
    const auto lines = d.lines("F");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), R"({"t":"end","ended_at":1000,"seq_high":25,"complete":true})");
    EXPECT_EQ(d.sink->texts().back(), R"(battle-log:saved {"complete":true,"fid":"F","seqHigh":25})");
}

TEST(BattleLogDriver, untrusted_positions_and_unusable_fight_ids_fetch_nothing)
{
    Driver d;
    // One past the limit is enough for the whole page to be ignored: no entry is kept, and no
    // backfill towards that position begins.
    d.snapshot(Driver::page("F", NEWEST_LIMIT + 1, 3));
    EXPECT_TRUE(d.driver.capture()->entries.empty());
    EXPECT_TRUE(d.fetches.empty());

    auto beyond = Driver::page("G", 2, 0);
    // "a" and "b" take positions 2 and 1; "c" would be at 0, below the first valid position, so
    // the rest is cut off.
    beyond.entries->entries = {"a", "b", "c", "d"}; // more than the positions 2 and 1
    d.snapshot(beyond);
    EXPECT_EQ(d.driver.capture()->entries.size(), 2u);

    // With 2 of 30 shown, a usable id would have started a backfill; the dot in this one prevents
    // it.
    d.snapshot(Driver::page("bad.id", 30, 2));
    EXPECT_TRUE(d.fetches.empty());
}

TEST(BattleLogDriver, missing_pages_come_from_the_gaps)
{
    FightCapture capture;
    capture.seq_high = 100;
    capture.page_size = 20;
    for (std::uint64_t p = 1; p <= 100; ++p)
    {
        if (p < 30 || p > 70)
        {
            (void)record_entry(capture, p, p);
        }
    }
    // Page p covers (p - 1) * 20 + 1 to p * 20. The gap from 30 to 70 begins on page 2 (21 to 40)
    // and ends on page 4 (61 to 80), so partly filled pages are listed too.
    EXPECT_EQ(missing_pages(capture), (std::vector<std::uint32_t>{2, 3, 4}));
    // Positions start at 1, so 0 is refused; 5 is refused because it already has a value.
    EXPECT_FALSE(record_entry(capture, 0, 1));
    EXPECT_FALSE(record_entry(capture, 5, 1));
}

TEST(BattleLogDriver, disabling_drops_the_capture_and_clearing_spares_an_unended_fight)
{
    Driver d;
    d.snapshot(Driver::page("A", 3, 3));
    d.driver.handle(Config{.retention_days = 5, .enabled = false});
    EXPECT_FALSE(d.driver.capture());
    EXPECT_EQ(d.enabled, std::vector<bool>{false});
    // While disabled, the snapshot creates no capture and adds nothing to the file, which keeps
    // its meta line and three entries.
    d.snapshot(Driver::page("A", 4, 1));
    EXPECT_FALSE(d.driver.capture());
    EXPECT_EQ(d.lines("A").size(), 4u); // no end line

    d.driver.handle(Config{.retention_days = 5, .enabled = true});
    d.snapshot(Driver::page("B", 2, 2));
    auto [reply, answer] = rt::oneshot<std::expected<void, std::string>>();
    d.driver.handle(ClearArchive{.reply = std::make_shared<ClearReply>(std::move(reply))});
    // The answer is already there when `handle` returns, so nothing has to wait for it. The outer
    // check is that a reply came, the inner one that it reports success.
    auto got = answer.try_recv();
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got);
    // Neither fight has an end line. "A" goes because its capture was dropped on disabling, while
    // "B" is the fight being captured now.
    EXPECT_FALSE(fs::exists(d.ports.data / "battle-logs" / "Tor1" / "A.jsonl"));
    EXPECT_TRUE(fs::exists(d.ports.data / "battle-logs" / "Tor1" / "B.jsonl"));
    EXPECT_TRUE(d.driver.capture());
}

TEST(BattleLogDriver, experience_is_added_only_to_an_archived_fight)
{
    Driver d;
    d.snapshot(Driver::page("A", 1, 1));
    d.driver.handle(FightExp{.fid = "A", .received = 7});
    // There is no archive for "Z", and its experience must not create a file that holds nothing
    // else.
    d.driver.handle(FightExp{.fid = "Z", .received = 7});
    EXPECT_EQ(d.lines("A").back(), R"({"t":"exp","received":7})");
    EXPECT_FALSE(fs::exists(d.ports.data / "battle-logs" / "Tor1" / "Z.jsonl"));
}

} // namespace

} // namespace battle_log_battle_log_test
