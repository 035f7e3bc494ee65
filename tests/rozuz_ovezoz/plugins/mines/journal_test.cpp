// The mine journal over a sandbox data folder: the line of a dig as the
// driver builds it, the trim to the last 20000 lines at the first append,
// and no file without a character key.

#include "rozuz_ovezoz/plugins/mines/journal.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/mines/walker/driver.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"

namespace mine_journal_test
{

namespace
{

namespace mj = rozuz_ovezoz::plugins::mines::journal;
namespace mm = rozuz_ovezoz::plugins::mines::walker::driver;

std::vector<std::string> file_lines(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(file, line);)
    {
        out.push_back(line);
    }
    return out;
}

TEST(MineJournal, a_dig_appends_its_compact_line_with_the_findings_as_the_game_wrote_them)
{
    test_support::RecordFixture records;
    rozuz_ovezoz::records::journal::JournalSpec store{
        .trim_limit = mj::TRIM_LIMIT,
        .folder = mj::FOLDER,
        .label = mj::LABEL};
    const std::vector<mm::DiggFinding> found = {
        {.name = "Медная руда", .amount = "2"},
        {.name = "Уголь", .amount = "1.5"}};
    ASSERT_TRUE(mj::append_mine_journal(store, records.ports, mm::journal_line(1000, {1, 3, 4, 7}, {})));
    ASSERT_TRUE(mj::append_mine_journal(store, records.ports, mm::journal_line(2000, {1, 3, 4, 7}, found)));
    const auto path = mj::mine_journal_path(records.ports);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), "Tor1.jsonl");
    EXPECT_EQ(
        file_lines(*path),
        (std::vector<std::string>{
            R"({"ts_ms":1000,"mine_id":1,"level":3,"x":4,"y":7,"findings":[]})",
            R"({"ts_ms":2000,"mine_id":1,"level":3,"x":4,"y":7,"findings":[{"name":"Медная руда","amount":"2"},{"name":"Уголь","amount":"1.5"}]})",
        }));
}

TEST(MineJournal, the_first_append_after_start_keeps_the_last_20000_lines)
{
    common::log::ScopedCapture capture;
    test_support::RecordFixture records;
    rozuz_ovezoz::records::journal::JournalSpec store{
        .trim_limit = mj::TRIM_LIMIT,
        .folder = mj::FOLDER,
        .label = mj::LABEL};
    const auto path = mj::mine_journal_path(records.ports);
    ASSERT_TRUE(path);
    std::filesystem::create_directories(path->parent_path());
    {
        std::ofstream file(*path);
        for (int i = 0; i < 20100; ++i)
        {
            file << R"({"ts_ms":)" << i << R"(,"mine_id":1,"level":1,"x":0,"y":0,"findings":[]})" << '\n';
        }
    }
    ASSERT_TRUE(mj::append_mine_journal(store, records.ports, mm::journal_line(99999, {1, 1, 2, 2}, {})));
    const auto lines = file_lines(*path);
    ASSERT_EQ(lines.size(), 20000u);
    EXPECT_EQ(nlohmann::json::parse(lines.front())["ts_ms"], 101);
    EXPECT_EQ(nlohmann::json::parse(lines.back())["ts_ms"], 99999);
    const auto logged = capture.lines();
    EXPECT_TRUE(std::ranges::any_of(logged, [](const std::string& line) {
        return line.find("mine journal: trimmed to last 20000 entries") != std::string::npos;
    }));
}

TEST(MineJournal, without_a_character_key_nothing_is_written)
{
    test_support::RecordFixture records;
    records.set_cookie(std::nullopt);
    rozuz_ovezoz::records::journal::JournalSpec store{
        .trim_limit = mj::TRIM_LIMIT,
        .folder = mj::FOLDER,
        .label = mj::LABEL};
    EXPECT_TRUE(mj::append_mine_journal(store, records.ports, mm::journal_line(1, {1, 1, 1, 1}, {})));
    EXPECT_FALSE(mj::mine_journal_path(records.ports));
    EXPECT_FALSE(std::filesystem::exists(records.box.path("data/mine-journal")));
}

} // namespace

namespace
{

TEST(MineJournalRead, answers_the_last_well_formed_entries_and_clear_deletes)
{
    test_support::RecordFixture records;
    const auto path = records.box.path("data/mine-journal/Tor1.jsonl");
    std::string text;
    for (int i = 1; i <= 5; ++i)
    {
        text += R"({"findings":[{"amount":"1","name":"Руда"}],"x":4,"y":7,"level":3,"mine_id":1,"ts_ms":)" +
                std::to_string(i) + "}\n";
        if (i == 2)
        {
            text += "\n   \n{\"ts_ms\":9,\"mine_id\":1\n{\"ts_ms\":9,\"mine_id\":1,\"level\":1,\"x\":1,\"y\":1,"
                    "\"findings\":[]} tail\r\n";
        }
    }
    records.box.write("data/mine-journal/Tor1.jsonl", text);
    auto last_two = mj::read_mine_journal(records.ports, 2);
    ASSERT_TRUE(last_two) << last_two.error();
    EXPECT_EQ(
        last_two->dump(),
        R"([{"ts_ms":4,"mine_id":1,"level":3,"x":4,"y":7,"findings":[{"name":"Руда","amount":"1"}]},{"ts_ms":5,"mine_id":1,"level":3,"x":4,"y":7,"findings":[{"name":"Руда","amount":"1"}]}])");
    const auto past_the_broken = mj::read_mine_journal(records.ports, 4);
    ASSERT_TRUE(past_the_broken);
    ASSERT_EQ(past_the_broken->size(), 4u) << "the broken lines are skipped";
    EXPECT_EQ((*past_the_broken)[0]["ts_ms"], 2);
    EXPECT_EQ((*past_the_broken)[3]["ts_ms"], 5);
    EXPECT_EQ(mj::read_mine_journal(records.ports, 100)->size(), 5u) << "the broken lines are skipped";
    EXPECT_TRUE(mj::read_mine_journal(records.ports, 0)->empty());

    rozuz_ovezoz::records::journal::JournalSpec store{
        .trim_limit = mj::TRIM_LIMIT,
        .folder = mj::FOLDER,
        .label = mj::LABEL};
    ASSERT_TRUE(mj::clear_mine_journal(store, records.ports));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(mj::clear_mine_journal(store, records.ports)) << "a missing file counts as deleted";
    EXPECT_TRUE(mj::read_mine_journal(records.ports, 5)->empty());
}

// The entries of a journal file holding `text`, as one JSON text.
std::string read_back(test_support::RecordFixture& records, const std::string& text, std::size_t limit = 100)
{
    records.box.write("data/mine-journal/Tor1.jsonl", text);
    auto entries = mj::read_mine_journal(records.ports, limit);
    return entries ? entries->dump() : "error: " + entries.error();
}

TEST(MineJournalRead, lines_in_the_writers_form_read_as_the_same_lines_in_any_other_form)
{
    // Each line as the writer lays it out, and again with a space after the
    // brace, which only the full reader takes: both read alike.
    const std::string head = R"({"ts_ms":1797498000000,"mine_id":1,"level":3,"x":4,"y":7,"findings":)";
    const std::vector<std::string> lines = {
        head + R"([{"name":"Медная руда","amount":"2"},{"name":"Уголь","amount":"1.5"}]})",
        head + "[]}",
        R"({"ts_ms":0,"mine_id":0,"level":255,"x":0,"y":20,"findings":[]})",
        R"({"ts_ms":1,"mine_id":1,"level":256,"x":0,"y":0,"findings":[]})",
        R"({"ts_ms":9999999999999999999,"mine_id":1,"level":1,"x":0,"y":0,"findings":[]})",
        R"({"ts_ms":18446744073709551615,"mine_id":1,"level":1,"x":0,"y":0,"findings":[]})",
        R"({"ts_ms":18446744073709551616,"mine_id":1,"level":1,"x":0,"y":0,"findings":[]})",
        R"({"ts_ms":01,"mine_id":1,"level":1,"x":0,"y":0,"findings":[]})",
        R"({"ts_ms":1.0,"mine_id":1,"level":1,"x":0,"y":0,"findings":[]})",
        R"({"ts_ms":1e3,"mine_id":1,"level":1,"x":0,"y":0,"findings":[]})",
        R"({"ts_ms":-1,"mine_id":1,"level":1,"x":0,"y":0,"findings":[]})",
        R"({"ts_ms":1,"mine_id":1,"level":1,"x":0,"y":0,"findings":[],"more":1})",
        R"({"ts_ms":1,"mine_id":1,"level":1,"x":0,"y":0,"findings":[]} tail)",
        R"({"ts_ms":1,"mine_id":1,"level":1,"x":0,"y":0,"findings":[]}{})",
        R"({"ts_ms":1,"mine_id":1,"level":1,"x":0,"y":0,"y":0,"findings":[]})",
        head + R"([{"name":"Руда \"А\"","amount":"2"}]})",
        head + R"([{"name":"\u0420уда","amount":"2"}]})",
        head + R"([{"name":"Руда","amount":2}]})",
        head + R"([{"name":"Руда","amount":"2","more":1}]})",
        head + R"([{"name":"Руда"}]})",
        head + R"([{"name":"Руда","amount":"2"},]})",
        head + R"([{"name":"Руда","amount":"2"})",
        head + "[{\"name\":\"Ру\tда\",\"amount\":\"2\"}]}",
    };
    test_support::RecordFixture records;
    for (const auto& line : lines)
    {
        const std::string spaced = "{ " + line.substr(1);
        EXPECT_EQ(read_back(records, line + "\n"), read_back(records, spaced + "\n")) << line;
    }
    EXPECT_EQ(
        read_back(records, lines[0] + "\n"),
        R"([{"ts_ms":1797498000000,"mine_id":1,"level":3,"x":4,"y":7,"findings":[{"name":"Медная руда","amount":"2"},)"
        R"({"name":"Уголь","amount":"1.5"}]}])");
    EXPECT_EQ(read_back(records, lines[3] + "\n"), "[]") << "a level past 255 does not read";
    EXPECT_TRUE(read_back(records, lines[5] + "\n").starts_with(R"([{"ts_ms":18446744073709551615,)"));
}

TEST(MineJournalRead, ill_formed_utf8_in_the_last_lines_reads_replaced_as_in_the_whole_file)
{
    // Only the lines read are checked now: each reads as it did when the
    // whole file was replaced before the lines were split.
    const auto line = [](std::uint64_t ts, std::string_view name) {
        return R"({"ts_ms":)" + std::to_string(ts) + R"(,"mine_id":1,"level":1,"x":0,"y":0,"findings":[{"name":")" +
               std::string(name) + R"(","amount":"1"}]})";
    };
    test_support::RecordFixture records;
    const std::string text = "\xFF\xFE broken\n" + line(1, "Руда\xFF") + "\n" + line(2, "Ру\xD0") + "\r\n" +
                             R"({"ts_ms":3,)" + "\xC0\xAF" + R"("mine_id":1,"level":1,"x":0,"y":0,"findings":[]})" +
                             "\n" + line(4, "Уголь") + "\n   \n";
    EXPECT_EQ(
        read_back(records, text),
        "[" + nlohmann::ordered_json::parse(line(1, "Руда\uFFFD")).dump() + "," +
            nlohmann::ordered_json::parse(line(2, "Ру\uFFFD")).dump() + "," +
            nlohmann::ordered_json::parse(line(4, "Уголь")).dump() + "]");
    EXPECT_EQ(
        read_back(records, text, 2),
        "[" + nlohmann::ordered_json::parse(line(2, "Ру\uFFFD")).dump() + "," +
            nlohmann::ordered_json::parse(line(4, "Уголь")).dump() + "]");
    // A letter cut at the end of a line is replaced there, not joined to the next.
    EXPECT_EQ(
        read_back(records, line(5, "Ру") + "\xD0\n" + line(6, "Уголь")),
        "[" + nlohmann::ordered_json::parse(line(6, "Уголь")).dump() + "]");
}

} // namespace

} // namespace mine_journal_test
