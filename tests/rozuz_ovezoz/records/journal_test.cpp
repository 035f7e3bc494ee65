/*
 * Tests a line journal kept per character: where its file goes, how lines are read back, when an
 * append trims it and how failures surface. An append gets its text from a callback and finds the
 * file through the character cookie. It checks the length on the first append, on the 500th after
 * that and when the character changes, and rewrites the file only when it is over the limit.
 * Several tests write the file directly and then count trim messages to see whether a check took
 * place.
 */
#include "rozuz_ovezoz/records/journal.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"

namespace rozuz_ovezoz_journal_test
{

namespace
{

namespace fs = std::filesystem;
namespace journal = rozuz_ovezoz::records::journal;
namespace log = common::log;

// Joins a journal spec with the record ports. The fixture's cookie starts as "Tor1", the default
// key of the helpers here, so append() and file() meet at one file until set_cookie() changes the
// character.
struct Journal : test_support::RecordFixture
{
    journal::JournalSpec spec{
        .trim_limit = 20000,
        .folder = "battle-journal",
        .label = "battle journal",
        .kind = rozuz_ovezoz::records::storage_health::StoreKind::BattleJournal,
    };

    // Spelled out without record_path, so the tests hold the location on their own. The key
    // selects only what a test looks at; append() goes by the cookie.
    fs::path file(const std::string& key = "Tor1") const
    {
        return ports.data / "battle-journal" / (key + ".jsonl");
    }

    std::expected<void, std::string> append(const std::string& line)
    {
        return journal::append_journal_entry(spec, ports, [&line] {
            return std::expected<std::string, std::string>(line);
        });
    }

    // Both ends are included, and `between` follows each entry, the last one too: numbered(1, 2,
    // "\n") is two entries, each with a blank line after it.
    static std::string numbered(int from, int to, const std::string& between = "")
    {
        std::string out;
        for (int i = from; i <= to; ++i)
        {
            out += "{\"n\":" + std::to_string(i) + "}\n" + between;
        }
        return out;
    }

    // Replaces the whole file. Binary mode keeps the line feeds as given, which the byte
    // comparisons rely on.
    void write_file(const std::string& text, const std::string& key = "Tor1") const
    {
        fs::create_directories(file(key).parent_path());
        std::ofstream(file(key), std::ios::binary) << text;
    }

    std::vector<std::string> lines(const std::string& key = "Tor1") const
    {
        auto read = journal::read_journal_lines(file(key));
        EXPECT_TRUE(read) << read.error().message();
        return read ? *read : std::vector<std::string>{};
    }

    // Counts exact matches of the trim message, whose number is the spec's trim_limit; other log
    // lines do not matter.
    static std::size_t trims(const log::ScopedCapture& capture)
    {
        std::size_t n = 0;
        for (const auto& record : capture.records())
        {
            n += record.text == "battle journal: trimmed to last 20000 entries" ? 1 : 0;
        }
        return n;
    }
};

TEST(JournalPaths, only_a_usable_key_names_a_file_and_an_append_without_one_creates_nothing)
{
    for (const std::optional<std::string>& cookie :
         {std::optional<std::string>("a/b"),
          std::optional<std::string>(".."),
          std::optional<std::string>(""),
          std::optional<std::string>("Tor 1"),
          std::optional<std::string>("Тор"),
          std::optional<std::string>()})
    {
        Journal j;
        j.set_cookie(cookie);
        EXPECT_EQ(journal::record_path(j.ports, "battle-journal", ".jsonl"), std::nullopt) << cookie.value_or("<none>");
        // Without a usable key the entry is dropped and the append still succeeds.
        auto appended = j.append("{}");
        EXPECT_TRUE(appended) << appended.error();
        // Not even the data folder may appear, so the key has to be settled before anything is
        // created.
        EXPECT_FALSE(fs::exists(j.ports.data)) << cookie.value_or("<none>");
    }
    Journal j;
    EXPECT_EQ(journal::record_path(j.ports, "battle-journal", ".json"), j.ports.data / "battle-journal" / "Tor1.json");
}

TEST(JournalLines, blank_lines_go_carriage_returns_before_a_line_feed_drop_and_order_stays)
{
    // The empty line, the one of spaces and a tab, and the one holding just a no-break space (c2
    // a0) all count as blank. The last "\r" stays because no line feed follows it.
    EXPECT_EQ(
        journal::journal_lines("a\r\n\n  \t\nb\n\xc2\xa0\nc\r"),
        (std::vector<std::string_view>{"a", "b", "c\r"}));
    EXPECT_TRUE(journal::journal_lines("").empty());
    Journal j;
    auto missing = journal::read_journal_lines(j.file());
    // A journal that does not exist yet reads as empty, not as an error.
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());
}

TEST(JournalAppend, the_first_append_trims_to_the_last_20000_lines_each_ended_by_a_line_feed)
{
    log::ScopedCapture capture;
    Journal j;
    j.write_file(Journal::numbered(1, 20005, "\n"));
    ASSERT_TRUE(j.append("{\"n\":20006}"));

    std::ifstream in(j.file(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 20006 entries less the limit of 20000 drops the first 6, so the text starts at 20007 - 20000
    // = 7. The blank lines vanish too, as the rewrite holds entries only.
    EXPECT_EQ(text, Journal::numbered(20007 - 20000, 20006));
    EXPECT_EQ(Journal::trims(capture), 1u);
}

TEST(JournalAppend, twenty_thousand_lines_among_blank_ones_are_not_rewritten)
{
    log::ScopedCapture capture;
    Journal j;
    // Each entry brings three line feeds, so the file has far more than 20000 raw lines. Only the
    // 19999 entries count, and the append brings them to the limit, not over it.
    const std::string before = Journal::numbered(1, 19999, "\n  \n");
    j.write_file(before);
    ASSERT_TRUE(j.append("{\"n\":20000}"));

    std::ifstream in(j.file(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, before + "{\"n\":20000}\n");
    EXPECT_EQ(Journal::trims(capture), 0u);
}

TEST(JournalAppend, the_next_499_appends_do_not_read_the_file_and_the_500th_does)
{
    log::ScopedCapture capture;
    Journal j;
    ASSERT_TRUE(j.append("{\"n\":0}")); // the check of the first append
    // Grown behind the journal's back: only a check that reads it would cut it.
    j.write_file(Journal::numbered(1, 20100));
    for (int i = 1; i <= 499; ++i)
    {
        ASSERT_TRUE(j.append("{\"a\":" + std::to_string(i) + "}"));
    }
    // 20599 entries and no trim: between checks the file may stand above its limit.
    EXPECT_EQ(j.lines().size(), 20100u + 499u);
    EXPECT_EQ(Journal::trims(capture), 0u);

    ASSERT_TRUE(j.append("{\"a\":500}"));
    // The new entry is written before the cut, so 20600 entries shrink to 20000 and it is the last
    // of them.
    EXPECT_EQ(j.lines().size(), 20000u);
    EXPECT_EQ(j.lines().back(), "{\"a\":500}");
    EXPECT_EQ(Journal::trims(capture), 1u);
}

TEST(JournalAppend, another_character_makes_the_next_append_check_at_once)
{
    log::ScopedCapture capture;
    Journal j;
    ASSERT_TRUE(j.append("{}"));
    j.write_file(Journal::numbered(1, 20001), "Ulf2");
    j.set_cookie("Ulf2");
    // Only the second append, far from the 500th, so it is the changed key that brings on the
    // check. The file then holds 20002 entries and loses two.
    ASSERT_TRUE(j.append("{}"));
    EXPECT_EQ(j.lines("Ulf2").size(), 20000u);
    EXPECT_EQ(Journal::trims(capture), 1u);
}

TEST(JournalAppend, a_folder_in_the_way_fails_the_append_with_its_step_and_reports_it)
{
    Journal j;
    fs::create_directories(j.file()); // the journal's name is taken by a folder
    auto appended = j.append("{}");
    ASSERT_FALSE(appended);
    EXPECT_TRUE(appended.error().starts_with("open journal " + j.file().string() + ": ")) << appended.error();
    auto failure = rozuz_ovezoz::records::storage_health::storage_failure(*j.health);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->area, rozuz_ovezoz::records::storage_health::StoreKind::BattleJournal);

    Journal k;
    auto refused = journal::append_journal_entry(k.spec, k.ports, [] {
        return std::expected<std::string, std::string>(std::unexpected("bad text"));
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "serialize entry: bad text");
    // The callback runs before the disk is touched, so refused text leaves no folder behind.
    EXPECT_FALSE(fs::exists(k.ports.data));
}

TEST(JournalAppend, the_folder_is_made_when_missing_and_a_file_in_its_place_fails_as_the_folder_step)
{
    struct Case
    {
        const char* name;
        // Prepares the disk after the fixture is built and before the first append.
        void (*arrange)(const Journal&);
        std::string error; // empty: appended
    };

    const std::vector<Case> cases{
        {"no data folder yet", [](const Journal&) {}, ""},
        {"the folder there already", [](const Journal& j) { fs::create_directories(j.file().parent_path()); }, ""},
        {"a file where the folder goes",
         [](const Journal& j) {
             fs::create_directories(j.ports.data);
             std::ofstream(j.file().parent_path()) << "x";
         },
         "create dir {folder}: " + std::make_error_code(std::errc::not_a_directory).message()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Journal j;
        c.arrange(j);
        auto appended = j.append("{}");
        if (!c.error.empty())
        {
            ASSERT_FALSE(appended);
            std::string expected = c.error;
            // The sandbox path is known only once the fixture exists, so the table holds a mark, 8
            // characters long, that is replaced here.
            expected.replace(expected.find("{folder}"), 8, j.file().parent_path().string());
            EXPECT_EQ(appended.error(), expected);
            auto failure = rozuz_ovezoz::records::storage_health::storage_failure(*j.health);
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->area, rozuz_ovezoz::records::storage_health::StoreKind::BattleJournal);
            continue;
        }
        ASSERT_TRUE(appended) << appended.error();
        ASSERT_TRUE(j.append("{\"b\":1}"));
        EXPECT_EQ(j.lines(), (std::vector<std::string>{"{}", "{\"b\":1}"}));
        // The mask keeps the nine permission bits, which must be exactly 0600: no access for group
        // or others.
        EXPECT_EQ(fs::status(j.file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
}

} // namespace

} // namespace rozuz_ovezoz_journal_test
