/*
 * Runs the on-disk chat history against a sandbox directory: messages go in through the fixture's
 * ports, then file names, contents, permission bits and captured log lines are checked. Game chat
 * lands in one file per month under data/chat and global chat in one file per day under
 * data/chat-global, both below a folder named by the key that the fixture's cookie supplies. An
 * append also does the upkeep first: it tightens permissions and turns a single older file into
 * month files. Expected contents come from chat_message_to_json, so the tests fix where a line
 * goes and how it is framed, not the JSON itself.
 */
#include "rozuz_ovezoz/plugins/chat/history.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"

namespace history_test
{

namespace
{

namespace fs = std::filesystem;
using namespace rozuz_ovezoz::plugins::chat::history;
using ruzad_ived::plugins::chat::message::chat_message_to_json;
using ruzad_ived::plugins::chat::message::ChatChannel;

// Milliseconds since the epoch at exact UTC midnights, so FEB_2025 - 1 still belongs to January.
// 1'738'368'000'000 / 86'400'000 = 20'120 with no remainder, which is FEB_2025_DAY.
constexpr std::uint64_t FEB_2025 = 1'738'368'000'000; // 2025-02-01T00:00Z
constexpr std::uint64_t DEC_2024 = 1'734'220'800'000; // 2024-12-15T00:00Z
constexpr std::int64_t FEB_2025_DAY = 20'120;

ChatMessage message_at(std::uint64_t ts, std::string text = "m", std::optional<std::string> sender = std::nullopt)
{
    ChatMessage message;
    message.ch = ChatChannel::Loc;
    message.ts = ts;
    message.msg = std::move(text);
    message.n = std::move(sender);
    return message;
}

// The newline is part of the expected record. Files are compared whole, so a file with several
// messages is expected to be these strings joined in order.
std::string line_of(std::uint64_t ts, std::string text = "m")
{
    return chat_message_to_json(message_at(ts, std::move(text))) + "\n";
}

struct ChatHistoryStore : ::testing::Test
{
    // Must stay the first member: the two paths below are built from records.box, and members are
    // initialised in declaration order.
    test_support::RecordFixture records;
    fs::path folder = records.box.path("data/chat/Tor1");
    fs::path legacy = records.box.path("data/chat/Tor1.jsonl");

    void write_legacy(const std::string& text)
    {
        records.box.write("data/chat/Tor1.jsonl", text);
    }
};

TEST_F(ChatHistoryStore, batch_across_a_month_boundary_writes_two_month_files)
{
    // Each message is filed by its own timestamp, not by its place in the batch: one millisecond
    // before February gives 2025-01, and timestamp 1 gives 1970-01 although it comes last.
    append_chat_batch(records.ports, {message_at(FEB_2025 - 1, "a"), message_at(FEB_2025, "b"), message_at(1, "c")});
    EXPECT_EQ(records.box.read("data/chat/Tor1/2025-01.jsonl"), line_of(FEB_2025 - 1, "a"));
    EXPECT_EQ(records.box.read("data/chat/Tor1/2025-02.jsonl"), line_of(FEB_2025, "b"));
    EXPECT_EQ(records.box.read("data/chat/Tor1/1970-01.jsonl"), line_of(1, "c"));
    // A second batch has to add to the existing month file, not replace it.
    append_chat_batch(records.ports, {message_at(FEB_2025 + 5, "d")});
    EXPECT_EQ(records.box.read("data/chat/Tor1/2025-02.jsonl"), line_of(FEB_2025, "b") + line_of(FEB_2025 + 5, "d"));
}

TEST_F(ChatHistoryStore, folders_and_files_are_private_to_their_owner)
{
    const auto mode = [](const fs::path& path) {
        // The mask keeps only the read, write and execute bits, so a set-group or sticky bit on
        // the entry does not upset the comparison.
        return fs::status(path).permissions() & fs::perms::all;
    };
    // A folder an older build made open to others is closed too.
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
    append_chat_batch(records.ports, {message_at(FEB_2025, "a")});
    append_global_chat_message(records.ports, message_at(FEB_2025), FEB_2025_DAY);
    for (const char* path : {"data/chat/Tor1", "data/chat-global/Tor1"})
    {
        EXPECT_EQ(mode(records.box.path(path)), fs::perms::owner_all) << path;
    }
    for (const char* path : {"data/chat/Tor1/2025-02.jsonl", "data/chat-global/Tor1/2025-02-01.jsonl"})
    {
        EXPECT_EQ(mode(records.box.path(path)), fs::perms::owner_read | fs::perms::owner_write) << path;
    }
}

TEST_F(ChatHistoryStore, opening_closes_the_files_an_older_build_left_open)
{
    const auto mode = [](const fs::path& path) {
        // Does not follow links, so the mode read is that of the named entry itself.
        return fs::symlink_status(path).permissions() & fs::perms::all;
    };
    const auto private_file = fs::perms::owner_read | fs::perms::owner_write;

    // Opening takes permission bits away and adds none: 0644, 0666 and 0640 come down to 0600, but
    // 0400 stays 0400 and does not gain owner write. The notes.txt row shows that a file is closed
    // for lying in the folder, whatever its name.
    struct Left
    {
        const char* path;
        fs::perms before;
        fs::perms after;
    };

    // Files and a folder made before the store opens, as an older build left them.
    const std::vector<Left> left = {
        {"data/chat/Tor1/2024-12.jsonl", fs::perms(0644), private_file},
        {"data/chat/Tor1/2025-01.jsonl", fs::perms(0666), private_file},
        {"data/chat/Tor1/notes.txt", fs::perms(0640), private_file},
        {"data/chat/Tor1/2023-05.jsonl", fs::perms(0400), fs::perms::owner_read},
        {"data/chat-global/Tor1/2025-01-31.jsonl", fs::perms(0644), private_file},
    };
    for (const auto& file : left)
    {
        records.box.write(file.path, line_of(DEC_2024));
        // Set after the write because the mode of a new file depends on the process umask; replace
        // makes the starting mode exact.
        fs::permissions(records.box.path(file.path), file.before, fs::perm_options::replace);
    }
    fs::create_directories(folder / "aside");
    fs::permissions(folder / "aside", fs::perms(0755), fs::perm_options::replace);
    // A link inside points at a file of someone else's choosing: it is not followed.
    records.box.write("outside.txt", "x");
    fs::permissions(records.box.path("outside.txt"), fs::perms(0644), fs::perm_options::replace);
    fs::create_symlink(records.box.path("outside.txt"), folder / "link.jsonl");
    for (const char* path : {"data/chat/Tor1", "data/chat-global/Tor1"})
    {
        fs::permissions(records.box.path(path), fs::perms(0755), fs::perm_options::replace);
    }

    // One append to the game history closes both trees: the global folder and its file are checked
    // below although no global message is sent.
    append_chat_batch(records.ports, {message_at(FEB_2025, "a")});

    for (const auto& file : left)
    {
        EXPECT_EQ(mode(records.box.path(file.path)), file.after) << file.path;
        EXPECT_EQ(records.box.read(file.path), line_of(DEC_2024)) << file.path;
    }
    EXPECT_EQ(mode(folder / "aside"), fs::perms::owner_all);
    EXPECT_EQ(mode(records.box.path("outside.txt")), fs::perms(0644));
    for (const char* path : {"data/chat/Tor1", "data/chat-global/Tor1"})
    {
        EXPECT_EQ(mode(records.box.path(path)), fs::perms::owner_all) << path;
    }
}

TEST_F(ChatHistoryStore, opening_without_an_append_closes_an_existing_folder)
{
    records.box.write("data/chat-global/Tor1/2025-01-31.jsonl", line_of(DEC_2024));
    const auto file = records.box.path("data/chat-global/Tor1/2025-01-31.jsonl");
    fs::permissions(file, fs::perms(0644), fs::perm_options::replace);
    {
        // open_history_folders takes the dereferenced guard, so the caller has to hold the history
        // lock first. The block lets the lock go before the checks.
        const auto guard = lock_chat_history();
        open_history_folders(*guard, records.ports);
    }
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The game folder was not there: opening makes none.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ChatHistoryStore, a_line_keeps_on_disk_what_the_dock_shows_of_it)
{
    // ASCII letters count as one unit each, so the cut falls after exactly limit characters: limit
    // + 5000 and limit * 2 both come back as limit, in the game file and the global file alike.
    const std::size_t limit = ruzad_ived::plugins::chat::message::MAX_LINE_TEXT_UNITS;
    append_chat_batch(records.ports, {message_at(FEB_2025, std::string(limit + 5000, 'x'))});
    append_global_chat_message(records.ports, message_at(FEB_2025, std::string(limit * 2, 'y')), FEB_2025_DAY);
    EXPECT_EQ(records.box.read("data/chat/Tor1/2025-02.jsonl"), line_of(FEB_2025, std::string(limit, 'x')));
    EXPECT_EQ(records.box.read("data/chat-global/Tor1/2025-02-01.jsonl"), line_of(FEB_2025, std::string(limit, 'y')));
}

TEST_F(ChatHistoryStore, without_a_usable_key_nothing_is_touched)
{
    // Two unusable keys: no cookie at all, and one that would climb out of its folder.
    // data/chat/../x is data/x, hence the check on that path. Clearing does nothing here either,
    // and still reports no error.
    for (const std::optional<std::string>& cookie : {std::optional<std::string>(), std::optional<std::string>("../x")})
    {
        records.set_cookie(cookie);
        write_legacy(line_of(FEB_2025));
        append_chat_batch(records.ports, {message_at(FEB_2025)});
        append_global_chat_message(records.ports, message_at(FEB_2025), FEB_2025_DAY);
        EXPECT_EQ(clear_chat_history(records.ports), std::nullopt);
        EXPECT_TRUE(fs::exists(legacy));
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_FALSE(fs::exists(records.box.path("data/chat-global")));
        EXPECT_FALSE(fs::exists(records.box.path("data/x")));
    }
}

TEST_F(ChatHistoryStore, legacy_file_becomes_month_files)
{
    common::log::ScopedCapture capture;
    // A line that does not parse goes to the month of the last good line before it: "bad after
    // dec" follows the December message, while "torn" has none before it and falls to 1970-01.
    // Empty and blank lines are dropped, and \r\n becomes \n.
    write_legacy("torn\n\n  \n" + line_of(DEC_2024, "dec") + "bad after dec\r\n" + line_of(FEB_2025, "feb"));
    // Stands for a staging folder left by an interrupted move. Its contents must be discarded, not
    // mixed into the new month files.
    records.box.write("data/chat/Tor1.migrating/leftover.jsonl", "x");
    // The move happens inside this append and before its own write. Were the month folder made
    // first, the move would be refused, as the next test shows, and "new" would not land behind
    // "feb".
    append_chat_batch(records.ports, {message_at(FEB_2025 + 1, "new")});
    EXPECT_EQ(records.box.read("data/chat/Tor1/1970-01.jsonl"), "torn\n");
    EXPECT_EQ(records.box.read("data/chat/Tor1/2024-12.jsonl"), line_of(DEC_2024, "dec") + "bad after dec\n");
    EXPECT_EQ(
        records.box.read("data/chat/Tor1/2025-02.jsonl"),
        line_of(FEB_2025, "feb") + line_of(FEB_2025 + 1, "new"));
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_FALSE(fs::exists(records.box.path("data/chat/Tor1.migrating")));
    EXPECT_FALSE(fs::exists(records.box.path("data/chat/Tor1/leftover.jsonl")));
    // The count includes 1970-01, made only of the unparsed line: 1970-01, 2024-12 and 2025-02
    // make three. The path logged is the final folder, not the staging one.
    const std::string expected =
        "INFO rozuz_ovezoz::plugins::chat: chat: migrated history into 3 month files at " + folder.string();
    const auto lines = capture.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
}

// The older file stays where it is whenever the move cannot be made as it
// stands: beside a month folder, or with bytes that are not UTF-8.
TEST_F(ChatHistoryStore, legacy_that_cannot_be_moved_whole_is_left_alone)
{
    struct Case
    {
        const char* name;
        bool month_folder;
        std::string legacy;
        std::string logged;
    };

    const std::string month = line_of(FEB_2025 + 9, "month");
    // In the second case the space after \xfe matters: a hex escape takes in every hex digit that
    // follows, and the b of "broken" is one. The error wording is asked of the library because it
    // differs between platforms.
    const Case cases[] = {
        {"beside a month folder",
         true,
         line_of(FEB_2025, "old"),
         "WARN rozuz_ovezoz::plugins::chat: chat: both " + legacy.string() + " and " + folder.string() +
             " exist — skipping history migration"},
        {"not UTF-8",
         false,
         line_of(FEB_2025, "old") + std::string("\xff\xfe broken\n"),
         "WARN rozuz_ovezoz::plugins::chat: chat: read legacy history for migration failed: " +
             std::make_error_code(std::errc::illegal_byte_sequence).message()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one sandbox. Without this the month folder of the first case would still
        // be there in the second, which would then be refused for the wrong reason.
        fs::remove_all(folder);
        if (c.month_folder)
        {
            records.box.write("data/chat/Tor1/2025-02.jsonl", month);
        }
        write_legacy(c.legacy);
        common::log::ScopedCapture capture;
        migrate_chat_history(records.ports, folder);
        EXPECT_EQ(records.box.read("data/chat/Tor1.jsonl"), c.legacy);
        // A refused move must not leave a month folder behind, since a folder beside the older
        // file would itself block the next attempt.
        EXPECT_EQ(fs::exists(folder), c.month_folder);
        if (c.month_folder)
        {
            EXPECT_EQ(records.box.read("data/chat/Tor1/2025-02.jsonl"), month);
        }
        EXPECT_FALSE(fs::exists(records.box.path("data/chat/Tor1.migrating")));
        const auto lines = capture.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.logged), lines.end());
    }
}

TEST_F(ChatHistoryStore, months_list_newest_first_ignoring_other_names)
{
    for (const char* name : {"2024-12.jsonl", "2025-01.jsonl", "notes.txt", "2025-02.json", "2025-x.jsonl", ".jsonl"})
    {
        records.box.write(std::string("data/chat/Tor1/") + name, "");
    }
    EXPECT_EQ(list_history_months(*records.health, folder), (std::vector<MonthKey>{{2025, 1}, {2024, 12}}));
    records.box.write("data/chat/Tor1/2025-1.jsonl", "");
    EXPECT_EQ(list_history_months(*records.health, folder), (std::vector<MonthKey>{{2025, 1}, {2024, 12}}))
        << "one month, however its name is written";
    // The leading minus belongs to the year: the name reads as year -5, month 3, and sorts last as
    // the oldest.
    records.box.write("data/chat/Tor1/-5-3.jsonl", "");
    EXPECT_EQ(list_history_months(*records.health, folder).back(), (MonthKey{-5, 3}));
    EXPECT_TRUE(list_history_months(*records.health, records.box.path("data/none")).empty());
    // A missing folder counts as an empty history, not as a storage failure. This has to be
    // checked before the reads below, which leave a failure recorded in the same health object.
    EXPECT_EQ(storage_failure(*records.health), std::nullopt);
    EXPECT_EQ(read_history_month(*records.health, folder / "none.jsonl"), std::nullopt);
    EXPECT_EQ(read_history_month(*records.health, folder), std::nullopt);
    EXPECT_NE(storage_failure(*records.health), std::nullopt);
    // An empty file gives an empty string, which callers can tell from the nullopt of a failed
    // read. The failure recorded above does not stop later reads.
    EXPECT_EQ(read_history_month(*records.health, folder / "2025-01.jsonl"), "");
}

TEST_F(ChatHistoryStore, global_history_keeps_thirty_days)
{
    const std::uint64_t day_ms = 86'400'000;
    const std::uint64_t today = FEB_2025_DAY * day_ms;
    // The window is the current day plus the 29 before it, so on 1 February the file of 2 January
    // goes and that of 3 January stays.
    records.box.write("data/chat-global/Tor1/2025-01-02.jsonl", ""); // 30 days before
    records.box.write("data/chat-global/Tor1/2025-01-03.jsonl", ""); // 29 days before
    // The month lacks its leading zero, so this is not taken for a day file and outlives the
    // pruning despite its older date.
    records.box.write("data/chat-global/Tor1/2025-1-01.jsonl", "");
    // A message from the future prunes only against the local day.
    append_global_chat_message(records.ports, message_at(today + 40 * day_ms), FEB_2025_DAY);
    EXPECT_FALSE(fs::exists(records.box.path("data/chat-global/Tor1/2025-01-02.jsonl")));
    EXPECT_TRUE(fs::exists(records.box.path("data/chat-global/Tor1/2025-01-03.jsonl")));
    EXPECT_TRUE(fs::exists(records.box.path("data/chat-global/Tor1/2025-1-01.jsonl")));
    // The file is named by the message's timestamp: 28 days from 1 February reach 1 March, and 12
    // more give 13 March. Had pruning counted from that day too, 2025-01-03 would be gone.
    EXPECT_EQ(records.box.read("data/chat-global/Tor1/2025-03-13.jsonl"), line_of(today + 40 * day_ms));
}

TEST_F(ChatHistoryStore, clearing)
{
    // Clearing when nothing is stored is a success; nullopt means no error.
    EXPECT_EQ(clear_chat_history(records.ports), std::nullopt);
    append_chat_batch(records.ports, {message_at(FEB_2025)});
    // Written after the append on purpose of order: an append made later would move this file into
    // month files, and clearing would have no older file to remove.
    write_legacy("x\n");
    records.box.write("data/chat/Tor2/2025-02.jsonl", "keep");
    EXPECT_EQ(clear_chat_history(records.ports), std::nullopt);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_TRUE(fs::exists(records.box.path("data/chat/Tor2/2025-02.jsonl")));
    EXPECT_EQ(clear_global_chat_history(records.ports), std::nullopt);
    // Given an error code, the helper returns the text to show: a fixed Russian prefix followed by
    // the library's message for that code.
    EXPECT_EQ(
        clear_chat_history_files(std::make_error_code(std::errc::permission_denied)),
        "удаление истории чата: " + std::make_error_code(std::errc::permission_denied).message());
}

} // namespace

} // namespace history_test
