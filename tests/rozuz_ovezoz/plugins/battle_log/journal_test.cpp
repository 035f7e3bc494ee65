/*
 * Exercises the battle journal store through its public calls and compares the files, published
 * events and log lines it leaves with exact text. A recorded batch is appended to a per-character
 * journal, fights and opponents are added to a tally, and the tally reaches its own file either at
 * once or at the flush. A second store object over the same ports plays a restarted process, since
 * the two share nothing but the files. Those files are the journal, the tally, and a mark that
 * ties the tally to a place in the journal.
 */
#include "rozuz_ovezoz/plugins/battle_log/journal.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"

namespace rozuz_ovezoz_battle_journal_test
{

namespace
{

namespace fs = std::filesystem;
namespace log = common::log;
namespace bj = rozuz_ovezoz::plugins::battle_log::journal_events;
using namespace rozuz_ovezoz::plugins::battle_log::journal;

// Without a fid the entry can't be recognised as a repeat, so two equal ones are two fights; with
// one, an immediate repeat of the same fid is dropped from the counts.
BattleJournalEntry finished(std::optional<std::string> fid, bj::Outcome outcome = bj::Outcome::Victory)
{
    return {
        .ts_ms = 5,
        .event = bj::Finished{.outcome = outcome, .exp = std::nullopt, .damage = std::nullopt, .fid = fid}};
}

// Each of these entries raises `enemies` by one in the expected counts, while wins, losses and
// draws move only with a finished entry.
BattleJournalEntry started(std::string opponent)
{
    return {
        .ts_ms = 5,
        .event = bj::FightStarted{.opponent = std::move(opponent), .level = 3, .is_bot = true, .foes = 1}};
}

// Neither of these two entries touches a count, so a batch made of them alone must leave the tally
// as it was.
const BattleJournalEntry CAPTCHA{.ts_ms = 5, .event = bj::Captcha{}};
const BattleJournalEntry STOPPED{.ts_ms = 5, .event = bj::Stopped{.reason = bj::stop::Instant{}}};

// Binds one store to the fixture's ports and sink, so every test starts with its own memory and
// data folder. The paths below are spelled out by hand for the character key "Tor1"; a test that
// changes the cookie therefore has to check other paths itself.
struct Store : test_support::RecordFixture
{
    BattleJournalStore store;

    fs::path journal_file() const
    {
        return ports.data / "battle-journal" / "Tor1.jsonl";
    }

    fs::path tally_file() const
    {
        return ports.data / "battle-journal" / "Tor1.json";
    }

    // The mark repeats the tally file's text next to a byte count, which lets a start check that
    // the tally on disk is the one the mark was made for.
    fs::path mark_file() const
    {
        return ports.data / "battle-journal" / "Tor1.counted.json";
    }

    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next store call reads it. The parent folder must already exist, as no error is
    // reported here.
    void append(const fs::path& path, const std::string& text) const
    {
        std::ofstream(path, std::ios::binary | std::ios::app) << text;
    }

    // Replaces the whole file and creates its folder first, because tests call this before the
    // store has written anything.
    void write(const fs::path& path, const std::string& text) const
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // A file that can't be opened gives an empty string, so a missing file shows up as a failed
    // comparison and not as an exception.
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void record(const std::vector<BattleJournalEntry>& entries)
    {
        record_battle_entries(store, ports, entries);
    }

    // Filters out the per-entry events, which go to the same sink, and keeps the order in which
    // the counts were published.
    std::vector<std::string> stats_events() const
    {
        std::vector<std::string> out;
        for (const auto& event : sink->events())
        {
            if (event.name == "battle:journal-stats")
            {
                out.push_back(event.payload.dump());
            }
        }
        return out;
    }
};

TEST(BattleTally, a_fight_reported_twice_counts_once_and_one_without_a_fid_always_counts)
{
    Store s;
    // The second "A" follows the first with only a captcha between, so this batch gives one win.
    // Two draws without a fid then both count, and "B" adds a loss. The last "A" counts again
    // because "B" came in between: only the latest fid is remembered, not all of them, which makes
    // 2 wins, 1 loss and 2 draws.
    s.record({finished("A"), CAPTCHA, finished("A")});
    s.record({finished(std::nullopt, bj::Outcome::Draw), finished(std::nullopt, bj::Outcome::Draw)});
    s.record({finished("B", bj::Outcome::Defeat), finished("A")});
    EXPECT_EQ(read_battle_stats(s.store, s.ports), (bj::BattleStats{.wins = 2, .losses = 1, .draws = 2, .enemies = 0}));
    // Later batches may still be in memory only, so the file can be compared with the full counts
    // only after this call.
    flush_battle_tally(s.store, s.ports);
    EXPECT_EQ(Store::read(s.tally_file()), R"({"stats":{"wins":2,"losses":1,"draws":2,"enemies":0},"last_fid":"A"})");
    EXPECT_EQ(
        s.stats_events().back(),
        R"({"draws":2,"enemies":0,"losses":1,"wins":2})"); // the payload's keys in byte order
}

TEST(BattleTally, a_batch_of_only_captcha_and_stopped_writes_no_tally_and_no_stats_event)
{
    Store s;
    // The uneven spacing is deliberate: the store writes compact JSON, so even a rewrite with the
    // same counts would change these bytes.
    const std::string kept = "{ \"stats\": {\"wins\":1,\"losses\":0,\"draws\":0,\"enemies\":4} }";
    s.write(s.tally_file(), kept);
    s.record({CAPTCHA, STOPPED});
    EXPECT_EQ(Store::read(s.tally_file()), kept);
    EXPECT_TRUE(s.stats_events().empty());
    EXPECT_EQ(rozuz_ovezoz::records::journal::read_journal_lines(s.journal_file())->size(), 2u);
    // Two events for two entries leaves no room for a stats event; the entries themselves are
    // still published and journalled.
    ASSERT_EQ(s.sink->events().size(), 2u);
    EXPECT_EQ(s.sink->texts()[0], R"(battle:journal {"event":{"kind":"captcha"},"ts_ms":5})");
    EXPECT_EQ(read_battle_stats(s.store, s.ports).enemies, 4u);
}

TEST(BattleTally, a_missing_tally_is_seeded_from_the_journal_before_the_batch_is_counted)
{
    log::ScopedCapture capture;
    Store s;
    // Four lines, of which three parse: one opponent, one win and one loss. The broken line in the
    // middle is passed over without ending the read, so the row after it still counts.
    s.write(
        s.journal_file(),
        R"({"ts_ms":1,"event":{"kind":"fight_started","opponent":"W","level":1,"is_bot":true,"foes":1}})"
        "\n"
        R"({"ts_ms":2,"event":{"kind":"finished","outcome":"victory","exp":null,"damage":null,"fid":"F1"}})"
        "\nnot json\n"
        R"({"ts_ms":3,"event":{"kind":"finished","outcome":"defeat","exp":null,"damage":null}})"
        "\n");
    // Seeding has to come before the append. Otherwise the two new rows would be read from the
    // journal and then counted again from the batch; the log line's 3 rows show they weren't. F1
    // raises the wins from 1 to 2, as the journal's last finish has no fid and so F1 doesn't
    // repeat the latest fight.
    s.record({started("Z"), finished("F1")});
    EXPECT_EQ(read_battle_stats(s.store, s.ports), (bj::BattleStats{.wins = 2, .losses = 1, .draws = 0, .enemies = 2}));
    const auto lines = capture.sink().records_for("rozuz_ovezoz::battle_journal");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "battle journal stats: seeded from 3 journal rows — 2 battles");
    EXPECT_EQ(lines[0].level, log::Level::Info);
}

TEST(BattleTally, a_tally_without_enemies_is_reseeded_rewritten_and_the_old_file_kept_aside)
{
    log::ScopedCapture capture;
    Store s;
    // With `enemies` absent the whole tally is refused, including the 9 wins; the counts then come
    // from the journal's single draw instead.
    const std::string broken = R"({"stats":{"wins":9,"losses":0,"draws":0}})";
    s.write(s.tally_file(), broken);
    s.write(
        s.journal_file(),
        R"({"ts_ms":1,"event":{"kind":"finished","outcome":"draw","exp":null,"damage":null}})"
        "\n");
    // Reading alone is enough to replace the file: no batch is recorded and no flush is called
    // before the new text is checked.
    EXPECT_EQ(read_battle_stats(s.store, s.ports), (bj::BattleStats{.wins = 0, .losses = 0, .draws = 1, .enemies = 0}));
    EXPECT_EQ(Store::read(s.tally_file()), R"({"stats":{"wins":0,"losses":0,"draws":1,"enemies":0},"last_fid":null})");
    fs::path aside = s.tally_file();
    // `+=` extends the file name to "Tor1.json.corrupt", where `/=` would name a child of the
    // tally path.
    aside += ".corrupt";
    EXPECT_EQ(Store::read(aside), broken);
    EXPECT_EQ(capture.sink().records_for("rozuz_ovezoz::battle_journal").size(), 1u);
}

TEST(BattleTally, a_tally_without_last_fid_loads_with_none_and_null_counts_as_missing)
{
    Store s;
    s.write(s.tally_file(), R"({"stats":{"wins":1,"losses":2,"draws":3,"enemies":4}})");
    // The first change a fresh store makes is written at once, so the file can be checked without
    // a flush.
    s.record({finished("A")});
    EXPECT_EQ(Store::read(s.tally_file()), R"({"stats":{"wins":2,"losses":2,"draws":3,"enemies":4},"last_fid":"A"})");

    // Created only now, so the log lines checked below belong to the second store alone.
    log::ScopedCapture capture;
    Store t;
    t.write(t.tally_file(), "null");
    EXPECT_EQ(read_battle_stats(t.store, t.ports), bj::BattleStats{});
    // A tally holding `null` leads to the same zeros as one that isn't there, and the log must not
    // contain the words searched for here.
    for (const auto& line : capture.lines())
    {
        EXPECT_EQ(line.find("no persisted"), std::string::npos) << line;
    }
    EXPECT_EQ(Store::read(t.tally_file()), R"({"stats":{"wins":0,"losses":0,"draws":0,"enemies":0},"last_fid":null})");
}

TEST(BattleTally, an_unreadable_tally_starts_empty_and_is_never_written_over)
{
    log::ScopedCapture capture;
    Store s;
    fs::create_directories(s.tally_file()); // reading a folder fails, and not as missing
    s.record({finished("A")});

    const std::string path = s.tally_file().string();
    std::vector<std::string> texts;
    for (const auto& record : capture.records())
    {
        texts.push_back(record.text);
    }
    // The system's own error text stands between the two checked ends and differs by platform, so
    // only the prefix and the suffix are compared.
    const std::string prefix = "battle journal stats: reading " + path + " failed: ";
    const auto failed = std::find_if(texts.begin(), texts.end(), [&](const std::string& t) {
        return t.starts_with(prefix) && t.ends_with("; starting empty and leaving the file alone");
    });
    EXPECT_NE(failed, texts.end());
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), "battle journal stats: not saving — the file couldn't be read"),
        texts.end());
    // Had the store saved the win, it would have had to replace the folder; finding it still there
    // shows that the path was left alone.
    EXPECT_TRUE(fs::is_directory(s.tally_file()));
    // The counts live on in memory, and the journal line was written.
    EXPECT_EQ(read_battle_stats(s.store, s.ports).wins, 1u);
    EXPECT_TRUE(fs::exists(s.journal_file()));
}

// These two raw lines are a second fight that reaches the journal without passing through the
// store, so no tally in memory or on disk knows of it. Counted, they add one enemy and one loss.
constexpr const char* LATE_START =
    R"({"ts_ms":7,"event":{"kind":"fight_started","opponent":"X","level":2,"is_bot":true,"foes":1}})"
    "\n";
constexpr const char* LATE_DEFEAT =
    R"({"ts_ms":8,"event":{"kind":"finished","outcome":"defeat","exp":null,"damage":null,"fid":"B"}})"
    "\n";

TEST(BattleTallyFile, a_change_soon_after_a_written_one_waits_for_the_flush)
{
    Store s;
    s.record({started("W"), finished("A")});
    const std::string first = Store::read(s.tally_file());
    EXPECT_EQ(first, R"({"stats":{"wins":1,"losses":0,"draws":0,"enemies":1},"last_fid":"A"})");
    // Memory and the published events move on to 1 win, 1 loss and 2 enemies, while the file keeps
    // the first fight's text. A reader of the file alone would see old counts until the flush.
    s.record({started("X"), finished("B", bj::Outcome::Defeat)});
    EXPECT_EQ(Store::read(s.tally_file()), first);
    EXPECT_EQ(read_battle_stats(s.store, s.ports), (bj::BattleStats{.wins = 1, .losses = 1, .draws = 0, .enemies = 2}));
    EXPECT_EQ(s.stats_events().size(), 2u);

    flush_battle_tally(s.store, s.ports);
    EXPECT_EQ(Store::read(s.tally_file()), R"({"stats":{"wins":1,"losses":1,"draws":0,"enemies":2},"last_fid":"B"})");
    const std::string mark = Store::read(s.mark_file());
    // The tally is embedded as a JSON string, hence the escaped quotes, and must equal the file's
    // text just checked. The number after "bytes" is left out of the comparison.
    EXPECT_TRUE(mark.starts_with(
        R"({"tally":"{\"stats\":{\"wins\":1,\"losses\":1,\"draws\":0,\"enemies\":2},\"last_fid\":\"B\"}","bytes":)"))
        << mark;
}

// Without its mark a start could not tell which journal lines the tally file
// lacks, so a tally whose mark cannot be written is written at every change.
TEST(BattleTallyFile, a_tally_without_a_written_mark_waits_for_no_flush)
{
    Store s;
    // A folder that isn't empty can't be replaced by a file, so each attempt to write the mark
    // fails while the tally beside it can still be written.
    fs::create_directories(s.mark_file() / "blocked");
    s.record({started("W"), finished("A")});
    EXPECT_EQ(Store::read(s.tally_file()), R"({"stats":{"wins":1,"losses":0,"draws":0,"enemies":1},"last_fid":"A"})");
    s.record({started("X"), finished("B", bj::Outcome::Defeat)});
    EXPECT_EQ(Store::read(s.tally_file()), R"({"stats":{"wins":1,"losses":1,"draws":0,"enemies":2},"last_fid":"B"})");

    // The journal holds both fights as well, so a start that added its rows to the tally would
    // show 2 wins; the tally file alone must supply the counts.
    BattleJournalStore restarted;
    EXPECT_EQ(
        read_battle_stats(restarted, s.ports),
        (bj::BattleStats{.wins = 1, .losses = 1, .draws = 0, .enemies = 2}));
}

// The session may name another character while a batch is recorded: the
// batch stays with the one named when it began, tally and journal alike.
TEST(BattleTally, a_batch_is_one_characters_when_the_session_changes_meanwhile)
{
    Store s;
    // Shared through a pointer so that copies of the callback advance the same counter.
    auto reads = std::make_shared<int>(0);
    // Only the first call answers "Tor1". If recording asked for the character again for its
    // second entry or for the tally, that part would land under "Tor2".
    s.ports.character_cookie = [reads]() -> std::optional<std::string> {
        return (*reads)++ == 0 ? "Tor1" : "Tor2";
    };
    s.record({started("W"), finished("A")});
    EXPECT_EQ(Store::read(s.tally_file()), R"({"stats":{"wins":1,"losses":0,"draws":0,"enemies":1},"last_fid":"A"})");
    const std::string journal = Store::read(s.journal_file());
    // One newline per entry: both belong to the first character.
    EXPECT_EQ(std::ranges::count(journal, '\n'), 2) << journal;
    EXPECT_FALSE(fs::exists(s.ports.data / "battle-journal" / "Tor2.jsonl"));
}

// The change left to the flush is what a process killed before it loses
// from the tally file; the journal it synced gives it back at the next start.
TEST(BattleTallyFile, a_change_the_file_did_not_take_yet_survives_a_start_without_the_flush)
{
    Store s;
    s.record({started("W"), finished("A")});
    s.record({started("X"), finished("B", bj::Outcome::Defeat)});
    const bj::BattleStats both{.wins = 1, .losses = 1, .draws = 0, .enemies = 2};
    EXPECT_EQ(Store::read(s.tally_file()), R"({"stats":{"wins":1,"losses":0,"draws":0,"enemies":1},"last_fid":"A"})")
        << "the second fight waits for the flush";

    BattleJournalStore restarted;
    EXPECT_EQ(read_battle_stats(restarted, s.ports), both);
    // The recovered counts were written back by the read above, with "B" as the latest fid.
    EXPECT_EQ(Store::read(s.tally_file()), R"({"stats":{"wins":1,"losses":1,"draws":0,"enemies":2},"last_fid":"B"})");
    // A third store finds tally and journal in step; if the mark had not moved along with the
    // tally, the second fight would be counted once more here.
    BattleJournalStore again;
    EXPECT_EQ(read_battle_stats(again, s.ports), both);
}

// What a process killed after its journal appends, before the tally file
// caught up, leaves; the next start reads the counts the journal gives.
TEST(BattleTallyFile, a_start_after_a_crash_counts_the_journal_past_the_tally_file)
{
    const bj::BattleStats both{.wins = 1, .losses = 1, .draws = 0, .enemies = 2};
    const bj::BattleStats first{.wins = 1, .losses = 0, .draws = 0, .enemies = 1};

    // One way in which the files can look after a crash. `rows_counted` is 0 where the tally can't
    // be matched to a place in the journal; then its own counts stand and no catch-up line is
    // logged.
    struct Case
    {
        const char* name;
        // Run on the files after the first fight was written and the second appended.
        void (*crash)(const Store&);
        bj::BattleStats expected;
        std::size_t rows_counted;
    };

    // The tally file holds 1 win and 1 enemy. Where the counted place is found, the two late rows
    // bring it to 1 win, 1 loss and 2 enemies; in the other cases adding rows could count a fight
    // twice, so the result stays at the first fight.
    const Case cases[] = {
        {"the journal only grew", [](const Store&) {}, both, 2},
        {"the journal was trimmed since",
         [](const Store& s) {
             // Cuts the oldest line, one of the ten captcha rows, which moves every later row
             // towards the start of the file. A bare byte offset would now point too far, yet the
             // counted place must still be found.
             std::string journal = Store::read(s.journal_file());
             s.write(s.journal_file(), journal.substr(journal.find('\n') + 1));
         },
         both,
         2},
        {"the tally file is of another writer",
         [](const Store& s) {
             // The counts equal those the store wrote, but `last_fid` is null instead of "A", so
             // the text no longer matches the copy in the mark.
             s.write(s.tally_file(), R"({"stats":{"wins":1,"losses":0,"draws":0,"enemies":1},"last_fid":null})");
         },
         first,
         0},
        {"the counted place is gone from the journal",
         [](const Store& s) { s.write(s.journal_file(), std::string(LATE_START) + LATE_DEFEAT); },
         first,
         0},
        {"no mark", [](const Store& s) { fs::remove(s.mark_file()); }, first, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Store s;
        std::string older;
        // These rows count nothing; they put lines ahead of the first fight so that the trimming
        // case has something to drop.
        for (int i = 0; i < 10; ++i)
        {
            older += R"({"ts_ms":1,"event":{"kind":"captcha"}})"
                     "\n";
        }
        s.write(s.journal_file(), older);
        // Writes tally and mark for the first fight; the next line then lengthens the journal past
        // the place they cover.
        s.record({started("W"), finished("A")});
        s.append(s.journal_file(), std::string(LATE_START) + LATE_DEFEAT);
        c.crash(s);

        // Starts after the recording above, so the list holds only what the restarted store logs.
        log::ScopedCapture capture;
        BattleJournalStore restarted;
        EXPECT_EQ(read_battle_stats(restarted, s.ports), c.expected);
        std::vector<std::string> texts;
        for (const auto& line : capture.sink().records_for("rozuz_ovezoz::battle_journal"))
        {
            texts.push_back(line.text);
        }
        EXPECT_EQ(
            texts,
            c.rows_counted == 0 ? std::vector<std::string>{}
                                : std::vector<std::string>{
                                      "battle journal stats: counted " + std::to_string(c.rows_counted) +
                                      " journal rows past the tally file"});

        // Caught up once: a second start counts nothing again.
        BattleJournalStore again;
        EXPECT_EQ(read_battle_stats(again, s.ports), c.expected);
    }
}

TEST(BattleJournalRead, the_newest_entries_come_back_oldest_first)
{
    Store s;
    for (std::uint64_t ts = 1; ts <= 5; ++ts)
    {
        s.record({{.ts_ms = ts, .event = bj::Captcha{}}});
    }
    // A limit of 3 picks timestamps 3, 4 and 5 out of 1 to 5, kept in file order.
    auto read = read_battle_journal(s.store, s.ports, 3);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 3u);
    EXPECT_EQ((*read)[0]["ts_ms"], 3);
    EXPECT_EQ((*read)[2]["ts_ms"], 5);
    // Both a limit of zero and a session without a character give an empty list as a success, not
    // an error.
    auto none = read_battle_journal(s.store, s.ports, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    s.set_cookie(std::nullopt);
    auto nobody = read_battle_journal(s.store, s.ports, 3);
    ASSERT_TRUE(nobody);
    EXPECT_TRUE(nobody->empty());
}

TEST(BattleJournalClear, clearing_removes_both_files_and_publishes_zeros)
{
    Store s;
    s.record({started("W"), finished("A")});
    // Drops the events of the recording, so the list below is exactly what clearing publishes.
    s.sink->clear();
    auto cleared = clear_battle_records(s.store, s.ports);
    ASSERT_TRUE(cleared) << cleared.error();
    EXPECT_FALSE(fs::exists(s.journal_file()));
    EXPECT_FALSE(fs::exists(s.tally_file()));
    EXPECT_FALSE(fs::exists(s.mark_file()));
    EXPECT_EQ(
        s.sink->texts(),
        std::vector<std::string>{R"(battle:journal-stats {"draws":0,"enemies":0,"losses":0,"wins":0})"});
    // The same store is asked again, so its counts in memory must have been reset together with
    // the files.
    EXPECT_EQ(read_battle_stats(s.store, s.ports), bj::BattleStats{});

    // Clearing where nothing was ever written also succeeds and still publishes the zeros once.
    Store empty;
    ASSERT_TRUE(clear_battle_records(empty.store, empty.ports));
    EXPECT_EQ(empty.stats_events().size(), 1u);
}

TEST(BattleJournalRecord, without_a_key_nothing_is_written_yet_every_entry_is_announced)
{
    Store s;
    // A cookie with a slash yields no usable key for a file name. Entries still reach the sink,
    // but with no character to count for there are no stats, and not even the data folder is
    // created.
    s.set_cookie("a/b");
    s.record({finished("A"), CAPTCHA});
    EXPECT_FALSE(fs::exists(s.ports.data));
    EXPECT_EQ(s.sink->events().size(), 2u);
    EXPECT_TRUE(s.stats_events().empty());

    Store t;
    // An empty batch does nothing at all, even though this store has a usable key.
    t.record({});
    EXPECT_TRUE(t.sink->events().empty());
    EXPECT_FALSE(fs::exists(t.ports.data));
}

TEST(BattleJournalFailures, name_the_path_quoted_and_leave_the_tally_alone)
{
    Store s;
    s.record({started("W"), finished("A")});
    const std::string journal = "\"" + s.journal_file().string() + "\"";
    const std::string tally = "\"" + s.tally_file().string() + "\"";

    // A journal that is a folder cannot be read, nor removed while it holds a file.
    fs::remove(s.journal_file());
    // The real journal had to be removed first, since a folder can't be created where a file
    // stands.
    fs::create_directories(s.journal_file() / "inside");
    auto read = read_battle_journal(s.store, s.ports, 3);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with("read journal " + journal + ": ")) << read.error();

    s.sink->clear();
    auto cleared = clear_battle_records(s.store, s.ports);
    ASSERT_FALSE(cleared);
    EXPECT_TRUE(cleared.error().starts_with("remove journal " + journal + ": ")) << cleared.error();
    // The failed clear stops before the counts are touched: no zeros are published, and the win is
    // still there to read.
    EXPECT_TRUE(s.stats_events().empty());
    EXPECT_EQ(read_battle_stats(s.store, s.ports).wins, 1u);

    // With the journal gone, clearing gets past that step, as a missing file is no error, and
    // fails at the tally instead. The message then begins with "remove" and the quoted path,
    // without the word "journal".
    fs::remove_all(s.journal_file());
    fs::remove(s.tally_file());
    fs::create_directories(s.tally_file() / "inside");
    cleared = clear_battle_records(s.store, s.ports);
    ASSERT_FALSE(cleared);
    EXPECT_TRUE(cleared.error().starts_with("remove " + tally + ": ")) << cleared.error();
    EXPECT_TRUE(s.stats_events().empty());
}

} // namespace

} // namespace rozuz_ovezoz_battle_journal_test
