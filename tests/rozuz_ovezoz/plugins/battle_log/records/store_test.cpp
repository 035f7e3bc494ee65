/*
 * Tests the on-disk archive of fights: one file of JSON lines per fight id, held in a folder per
 * character. Records are appended by the store and read back as raw bytes or as a folded view, and
 * files planted by hand cover lines the store would not write itself. Other tests cover how old or
 * cleared fights are removed and announced, and how failures are worded and reported. Tests that
 * touch the disk build their own Archive instead of sharing one.
 */
#include "rozuz_ovezoz/plugins/battle_log/records/store.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"

namespace battle_log_store_test
{

namespace
{

namespace fs = std::filesystem;
namespace log = common::log;
using namespace rozuz_ovezoz::plugins::battle_log::store;

// A plain struct rather than a gtest fixture, so a test can make a fresh one for each row of a
// table or several side by side.
struct Archive : test_support::RecordFixture
{
    fs::path dir() const
    {
        return ports.data / "battle-logs" / "Tor1";
    }

    // Plants file content without going through the store. Binary mode keeps \r\n and \n as given,
    // and the temporary stream closes at the end of the statement, so the bytes are in the file
    // before a read follows.
    void write(const std::string& fid, const std::string& text) const
    {
        fs::create_directories(dir());
        std::ofstream(dir() / (fid + ".jsonl"), std::ios::binary) << text;
    }

    // A failed read is recorded as a test failure and returns a text that equals no expected view,
    // so the test goes on without dereferencing a missing value.
    std::string read_view(const std::string& fid) const
    {
        auto view = read_fight_log(ports, fid);
        EXPECT_TRUE(view) << view.error();
        return view ? view_json(*view).dump() : "";
    }
};

TEST(FightLogArchive, an_unusable_fight_id_or_key_has_no_path_and_creates_nothing)
{
    // 33 letters are refused here while 32 underscores get a path below, so 32 characters is the
    // longest id accepted. The dot, the slash and the Cyrillic letter show that length is not the
    // only rule.
    for (const std::string& fid :
         {std::string(33, 'a'), std::string("a.b"), std::string("a/b"), std::string(""), std::string("ё")})
    {
        Archive a;
        const std::vector<FightLogRecord> records{LogEntry{.i = 1, .v = 1}};
        auto appended = append_fight_log(a.ports, fid, records);
        ASSERT_FALSE(appended) << fid;
        EXPECT_EQ(appended.error(), "battle log archive: no session (or unusable fight id)");
        auto read = read_fight_log(a.ports, fid);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), "battle log archive: no session (or unusable fight id)");
        // The append above must turn the id down before it creates any folder.
        EXPECT_FALSE(fs::exists(a.ports.data)) << fid;
    }
    Archive a;
    EXPECT_TRUE(fight_log_path(a.ports, std::string(32, '_')));
    // Without a session even a well-formed id gives the same error. Listing then succeeds with
    // nothing in it, and appending no records succeeds too.
    a.set_cookie(std::nullopt);
    EXPECT_EQ(read_fight_log(a.ports, "F1").error(), "battle log archive: no session (or unusable fight id)");
    auto listed = list_fight_logs(a.ports);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_TRUE(append_fight_log(a.ports, "F1", {}));
}

TEST(FightLogArchive, records_are_written_compact_with_their_tag_first_and_read_back)
{
    Archive a;
    // g2 and exp_received are left empty to show that an empty optional drops its key from the
    // line instead of writing null.
    const std::vector<FightLogRecord> records{
        FightLogMeta{
            .fid = "F1",
            .started_at = -5,
            .kind = 2,
            .g1 = nlohmann::json::array({"a", 1}),
            .g2 = std::nullopt},
        LogEntry{.i = 2, .v = nlohmann::json::array({nlohmann::json::array({"x", 3}), "y"})},
        FightLogVitals{.after = 2, .hp = 80, .hp_max = 100, .mp = 5, .mp_max = 50},
        StatRows{.rows = {1, "two"}},
        FightLogEnd{
            .ended_at = 9,
            .outcome = FightOutcome::Victory,
            .exp = 12,
            .exp_received = std::nullopt,
            .seq_high = 2,
            .complete = false},
        ExpReceived{.received = 7},
    };
    ASSERT_TRUE(append_fight_log(a.ports, "F1", records));
    std::ifstream in(a.dir() / "F1.jsonl", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keys follow the tag in member order, not alphabetically, and the last record ends with a
    // newline too, so a later append starts on its own line.
    EXPECT_EQ(
        text,
        R"({"t":"meta","fid":"F1","started_at":-5,"kind":2,"g1":["a",1]})"
        "\n"
        R"({"t":"e","i":2,"v":[["x",3],"y"]})"
        "\n"
        R"({"t":"mp","after":2,"hp":80,"hp_max":100,"mp":5,"mp_max":50})"
        "\n"
        R"({"t":"stat","rows":[1,"two"]})"
        "\n"
        R"({"t":"end","ended_at":9,"outcome":"victory","exp":12,"seq_high":2,"complete":false})"
        "\n"
        R"({"t":"exp","received":7})"
        "\n");
    for (const FightLogRecord& record : records)
    {
        auto line = encode_fight_log_record(record);
        ASSERT_TRUE(line);
        EXPECT_EQ(parse_fight_log_record(*line), record) << *line;
    }
    // The view drops the tags and gathers the records by kind. The separate exp record is folded
    // into the end: the end line had no exp_received, and the view shows 7 next to the exp of 12.
    EXPECT_EQ(
        a.read_view("F1"),
        R"({"meta":{"fid":"F1","started_at":-5,"kind":2,"g1":["a",1]},"entries":[{"i":2,"v":[["x",3],"y"]}],)"
        R"("stats":[1,"two"],"end":{"ended_at":9,"outcome":"victory","exp":12,"exp_received":7,"seq_high":2,"complete":false},)"
        R"("vitals":[{"after":2,"hp":80,"hp_max":100,"mp":5,"mp_max":50}]})");
}

TEST(FightLogArchive, an_entry_line_is_the_ordered_record_of_its_value)
{
    const std::vector<nlohmann::json> values{
        nullptr,
        -3,
        18446744073709551615ULL,
        0.1,
        "ё \"q\" \\ \x01",
        nlohmann::json::parse(R"({"b":{"z":1,"a":[{"y":2,"c":3}]},"a":"x"})"),
        nlohmann::json::array({nlohmann::json::object(), nlohmann::json::array()}),
    };
    std::uint64_t i = 0;
    for (const nlohmann::json& value : values)
    {
        ++i;
        // An ordered object keeps insertion order, so t, i, v is the reference order; plain
        // nlohmann::json would sort the keys as i, t, v.
        nlohmann::ordered_json record = nlohmann::ordered_json::object();
        record["t"] = "e";
        record["i"] = i;
        record["v"] = value;
        const FightLogRecord entry = LogEntry{.i = i, .v = value};
        auto line = encode_fight_log_record(entry);
        ASSERT_TRUE(line) << value.dump();
        EXPECT_EQ(*line, record.dump());
        EXPECT_EQ(parse_fight_log_record(*line), entry) << *line;
    }
    // Text that is not UTF-8 is refused as before, not written.
    EXPECT_FALSE(encode_fight_log_record(LogEntry{.i = 1, .v = "a\xFF"}));
}

TEST(FightLogArchive, appends_make_the_folder_once_it_is_missing_and_name_what_failed)
{
    const std::vector<FightLogRecord> one{LogEntry{.i = 1, .v = 1}};
    const std::string line = R"({"t":"e","i":1,"v":1})"
                             "\n";

    struct Case
    {
        const char* name;
        void (*arrange)(const Archive&);
        std::string error; // empty: appended
    };

    const std::vector<Case> cases{
        {"no data folder yet", [](const Archive&) {}, ""},
        {"the character's folder missing",
         [](const Archive& a) { fs::create_directories(a.ports.data / "battle-logs"); },
         ""},
        {"the folder there already", [](const Archive& a) { fs::create_directories(a.dir()); }, ""},
        {"a file where the character's folder goes",
         [](const Archive& a) {
             fs::create_directories(a.ports.data / "battle-logs");
             std::ofstream(a.dir()) << "x";
         },
         "battle log archive: mkdir failed: " + std::make_error_code(std::errc::not_a_directory).message()},
        {"a folder where the fight's file goes",
         [](const Archive& a) { fs::create_directories(a.dir() / "F1.jsonl"); },
         "battle log archive: append failed: " + std::make_error_code(std::errc::is_a_directory).message()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Archive a;
        c.arrange(a);
        auto appended = append_fight_log(a.ports, "F1", one);
        if (!c.error.empty())
        {
            ASSERT_FALSE(appended);
            EXPECT_EQ(appended.error(), c.error);
            continue;
        }
        ASSERT_TRUE(appended) << appended.error();
        // The second append finds folder and file in place and must add to the file, which is why
        // the line is expected twice.
        ASSERT_TRUE(append_fight_log(a.ports, "F1", one));
        std::ifstream in(a.dir() / "F1.jsonl", std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), line + line);
        // In the excepted row the test made the folder itself, so owner-only access can be
        // expected only where the store created it. The string_view makes this a comparison of
        // text, not of pointers.
        if (c.name != std::string_view("the folder there already"))
        {
            EXPECT_EQ(fs::status(a.dir()).permissions() & fs::perms::all, fs::perms::owner_all);
        }
        EXPECT_EQ(
            fs::status(a.dir() / "F1.jsonl").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST(FightLogArchive, reading_folds_the_lines_by_their_rules)
{
    log::ScopedCapture capture;
    Archive a;
    // The second meta replaces the first whole, so g1 is gone. Entries come out sorted by number,
    // 1, 2, 10, and of the two with number 2 the first one stays. The line with a leading i and an
    // unknown x still reads. The number 1.0 is refused as not an integer, and hp 4294967296 is one
    // past the unsigned 32-bit maximum. The exp line has no end to join, so end stays null.
    a.write(
        "F1",
        R"({"t":"meta","fid":"F1","g1":1})"
        "\r\n"
        R"({"t":"e","i":10,"v":"ten"})"
        "\n"
        R"({"t":"e","i":2,"v":"two"})"
        "\n\n   \n"
        R"({"i":1,"t":"e","v":null,"x":1})"
        "\n"
        R"({"t":"e","i":2,"v":"second two"})"
        "\n"
        R"({"t":"e","i":1.0,"v":"float"})"
        "\n"
        R"({"t":"mp","after":1,"hp":4294967296,"hp_max":1,"mp":1,"mp_max":1})"
        "\n"
        R"({"t":"meta","fid":"F1","kind":3})"
        "\n"
        R"({"t":"exp","received":4})"
        "\n");
    EXPECT_EQ(
        a.read_view("F1"),
        R"({"meta":{"fid":"F1","kind":3},"entries":[{"i":1,"v":null},{"i":2,"v":"two"},{"i":10,"v":"ten"}],)"
        R"("stats":[],"end":null,"vitals":[]})");
    std::vector<std::string> warnings;
    for (const auto& record : capture.sink().records_for("rozuz_ovezoz::battle_log_store"))
    {
        EXPECT_EQ(record.level, log::Level::Warn);
        warnings.push_back(record.text);
    }
    // The two warnings belong to the 1.0 line and the hp line; blank lines and the repeated number
    // 2 pass in silence.
    ASSERT_EQ(warnings.size(), 2u);
    for (const std::string& warning : warnings)
    {
        EXPECT_TRUE(warning.starts_with("battle log archive: skipping bad line: ")) << warning;
    }
}

TEST(FightLogArchive, an_empty_file_gives_the_empty_view_and_a_missing_one_an_error)
{
    Archive a;
    a.write("F1", "");
    EXPECT_EQ(a.read_view("F1"), R"({"meta":{"fid":""},"entries":[],"stats":[],"end":null,"vitals":[]})");
    auto missing = read_fight_log(a.ports, "F2");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Клиент не хранит лог боя F2 — в архиве только бои ваших персонажей.");
    // A fight that was never stored is an ordinary answer, not a disk fault, so it must not show
    // up as a storage failure.
    EXPECT_FALSE(rozuz_ovezoz::records::storage_health::storage_failure(*a.health));
}

TEST(FightLogArchive, a_file_that_is_not_utf8_fails_the_read_and_is_reported)
{
    namespace health = rozuz_ovezoz::records::storage_health;
    Archive a;
    // The second line is valid, yet the whole read fails: bytes that are not UTF-8 count as a read
    // error of the file, unlike a malformed record, which is skipped with a warning.
    a.write("F1", "{\"t\":\"e\",\"i\":1,\"v\":\"a\xFF\"}\n{\"t\":\"e\",\"i\":2,\"v\":2}\n");
    auto read = read_fight_log(a.ports, "F1");
    ASSERT_FALSE(read) << view_json(*read).dump();
    const std::string reason = std::make_error_code(std::errc::illegal_byte_sequence).message();
    EXPECT_EQ(read.error(), "battle log archive: read failed: " + reason);
    const auto failure = health::storage_failure(*a.health);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->area, health::StoreKind::BattleLogs);
    EXPECT_EQ(failure->op, health::StorageOp::Read);
    EXPECT_EQ(failure->error, reason);
}

TEST(FightLogArchive, bad_record_lines_do_not_read)
{
    // A key repeated at the top level of a record, a number given as a string, a tag or outcome in
    // the wrong case and a second object on the same line each make the line unreadable; none is
    // read in part.
    const char* bad[] = {
        R"({"t":"e","i":3})",
        R"({"t":"e","i":-1,"v":1})",
        R"({"t":"e","t":"e","i":1,"v":1})",
        R"({"t":"e","i":1,"i":2,"v":1})",
        R"({"t":"exp","received":"5"})",
        R"({"t":"end","ended_at":1,"outcome":"Victory","seq_high":1,"complete":true})",
        R"({"t":"Meta","fid":"F"})",
        R"({"t":"meta","fid":1})",
        R"({"t":"end","ended_at":1,"seq_high":1,"complete":1})",
        R"({"t":"exp","received":1}{"t":"exp","received":2})",
    };
    for (const char* line : bad)
    {
        EXPECT_FALSE(parse_fight_log_record(line)) << line;
    }
    auto end = parse_fight_log_record(R"({"t":"end","ended_at":1,"outcome":null,"seq_high":1,"complete":true})");
    ASSERT_TRUE(end);
    EXPECT_EQ(std::get<FightLogEnd>(*end).outcome, std::nullopt);
}

// Strictness about repeated keys stops at the record's own level. Inside g1, g2, v and rows the
// later value wins: hp 5 then 7 reads as 7.
TEST(FightLogArchive, a_key_repeated_inside_a_free_value_keeps_its_last_value)
{
    Archive a;
    a.write(
        "F1",
        R"({"t":"meta","fid":"F1","g1":{"side":1,"side":2},"g2":[{"n":"a","n":"b"}]})"
        "\n"
        R"({"t":"e","i":1,"v":{"hp":5,"hp":7}})"
        "\n"
        R"({"t":"stat","rows":[{"dmg":1,"dmg":9}]})"
        "\n");
    EXPECT_EQ(
        a.read_view("F1"),
        R"({"meta":{"fid":"F1","g1":{"side":2},"g2":[{"n":"b"}]},"entries":[{"i":1,"v":{"hp":7}}],)"
        R"("stats":[{"dmg":9}],"end":null,"vitals":[]})");
}

TEST(FightLogArchive, clearing_removes_every_fight_but_the_kept_one_and_announces_them)
{
    log::ScopedCapture capture;
    Archive a;
    for (const char* fid : {"A", "B", "C"})
    {
        a.write(fid, "{}\n");
    }
    fs::create_directories(a.dir());
    // Neither file counts as a fight: the first has no id in front of the extension, the second
    // has another extension. Both must outlive the clearing.
    std::ofstream(a.dir() / ".jsonl") << "x";
    std::ofstream(a.dir() / "notes.txt") << "x";
    ASSERT_TRUE(clear_fight_logs(a.ports, std::nullopt));
    const auto events = a.sink->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "battle-log:removed");
    auto fids = events[0].payload["fids"].get<std::vector<std::string>>();
    // Directory iteration has no set order, so the ids are sorted before they are compared.
    std::ranges::sort(fids);
    EXPECT_EQ(fids, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(fs::exists(a.dir() / ".jsonl"));
    EXPECT_TRUE(fs::exists(a.dir() / "notes.txt"));

    Archive k;
    k.write("A", "{}\n");
    k.write("B", "{}\n");
    ASSERT_TRUE(clear_fight_logs(k.ports, std::string("B")));
    EXPECT_FALSE(fs::exists(k.dir() / "A.jsonl"));
    EXPECT_TRUE(fs::exists(k.dir() / "B.jsonl"));

    // Drops what was captured during the earlier clearings, so the single line expected below
    // belongs to the clearing of an empty folder.
    capture.sink().clear();
    Archive empty;
    fs::create_directories(empty.dir());
    ASSERT_TRUE(clear_fight_logs(empty.ports, std::nullopt));
    EXPECT_TRUE(empty.sink->events().empty());
    const auto lines = capture.sink().records_for("rozuz_ovezoz::battle_log_store");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "battle log archive: cleared 0 fight(s)");
}

TEST(FightLogArchive, pruning_removes_files_past_the_retention_only)
{
    Archive a;
    a.write("Old", "{}\n");
    a.write("New", "{}\n");
    const auto now = fs::file_time_type::clock::now();
    // With a retention of 10 days, 11 is past it and 9 is within it; a full day of margin on both
    // sides keeps the test's own running time from mattering.
    fs::last_write_time(a.dir() / "Old.jsonl", now - std::chrono::hours(24 * 11));
    fs::last_write_time(a.dir() / "New.jsonl", now - std::chrono::hours(24 * 9));
    prune_fight_logs(a.ports, 10);
    EXPECT_FALSE(fs::exists(a.dir() / "Old.jsonl"));
    EXPECT_TRUE(fs::exists(a.dir() / "New.jsonl"));
    EXPECT_EQ(a.sink->texts(), std::vector<std::string>{R"(battle-log:removed {"fids":["Old"]})"});
}

} // namespace

} // namespace battle_log_store_test
