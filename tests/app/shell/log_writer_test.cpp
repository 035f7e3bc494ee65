#include "app/shell/log_writer.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace log_writer_test
{

namespace
{

namespace log_writer = keldmark_lib::shell::log_writer;
namespace fs = std::filesystem;

std::uintmax_t size_of(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

TEST(LogWriter, records_before_the_folder_wait_and_come_first_in_the_file)
{
    test_support::Sandbox sandbox;
    log_writer::LogFileWriter writer;
    writer.write("one\n");
    writer.write("two\n");
    EXPECT_FALSE(writer.file_open());
    writer.set_log_folder(sandbox.path("logs"));
    writer.write("three\n");
    EXPECT_TRUE(writer.file_open());
    EXPECT_EQ(writer.pending_bytes(), 0u);
    EXPECT_EQ(sandbox.read("logs/keldmark.log"), "one\ntwo\nthree\n");
}

TEST(LogWriter, a_second_folder_is_ignored)
{
    test_support::Sandbox sandbox;
    log_writer::LogFileWriter writer;
    writer.set_log_folder(sandbox.path("first"));
    writer.set_log_folder(sandbox.path("second"));
    writer.write("line\n");
    EXPECT_EQ(sandbox.read("first/keldmark.log"), "line\n");
    EXPECT_FALSE(fs::exists(sandbox.path("second")));
}

TEST(LogWriter, one_more_write_is_taken_at_the_bound_and_later_ones_are_dropped)
{
    test_support::Sandbox sandbox;
    log_writer::LogFileWriter writer;
    writer.write(std::string(log_writer::PENDING_LIMIT, 'a'));
    EXPECT_EQ(writer.pending_bytes(), 262143u);
    writer.write("accepted\n");
    EXPECT_EQ(writer.pending_bytes(), 262143u + 9);
    writer.write("dropped\n");
    EXPECT_EQ(writer.pending_bytes(), 262143u + 9);
    writer.set_log_folder(sandbox.path("logs"));
    writer.write("after\n");
    const auto text = sandbox.read("logs/keldmark.log");
    EXPECT_EQ(text.size(), 262143u + 9 + 6);
    EXPECT_TRUE(text.ends_with("aaaaccepted\nafter\n"));
}

TEST(LogWriter, a_write_past_five_million_bytes_rotates_into_the_first_old_file)
{
    test_support::Sandbox sandbox;
    sandbox.write("logs/keldmark.log", std::string(4'999'990, 'x'));
    log_writer::LogFileWriter writer;
    writer.set_log_folder(sandbox.path("logs"));
    writer.write("a twenty-byte line.\n");
    EXPECT_EQ(size_of(sandbox.path("logs/keldmark_1.log")), 4'999'990u);
    EXPECT_EQ(sandbox.read("logs/keldmark.log"), "a twenty-byte line.\n");
}

TEST(LogWriter, a_write_that_ends_exactly_at_five_million_bytes_stays_in_the_file)
{
    test_support::Sandbox sandbox;
    sandbox.write("logs/keldmark.log", std::string(4'999'990, 'x'));
    log_writer::LogFileWriter writer;
    writer.set_log_folder(sandbox.path("logs"));
    writer.write("012345678\n");
    EXPECT_EQ(size_of(sandbox.path("logs/keldmark.log")), 5'000'000u);
    EXPECT_FALSE(fs::exists(sandbox.path("logs/keldmark_1.log")));
}

TEST(LogWriter, rotation_keeps_three_old_files_and_drops_the_oldest)
{
    test_support::Sandbox sandbox;
    sandbox.write("logs/keldmark.log", std::string(4'999'999, 'c'));
    sandbox.write("logs/keldmark_1.log", "one");
    sandbox.write("logs/keldmark_2.log", "two");
    sandbox.write("logs/keldmark_3.log", "three");
    log_writer::LogFileWriter writer;
    writer.set_log_folder(sandbox.path("logs"));
    writer.write("next\n");
    EXPECT_EQ(sandbox.read("logs/keldmark_3.log"), "two");
    EXPECT_EQ(sandbox.read("logs/keldmark_2.log"), "one");
    EXPECT_EQ(size_of(sandbox.path("logs/keldmark_1.log")), 4'999'999u);
    EXPECT_EQ(sandbox.read("logs/keldmark.log"), "next\n");
    EXPECT_FALSE(fs::exists(sandbox.path("logs/keldmark_4.log")));
}

TEST(LogWriter, a_large_write_into_an_empty_file_goes_whole)
{
    test_support::Sandbox sandbox;
    log_writer::LogFileWriter writer;
    writer.set_log_folder(sandbox.path("logs"));
    writer.write(std::string(5'000'100, 'z'));
    EXPECT_EQ(size_of(sandbox.path("logs/keldmark.log")), 5'000'100u);
    EXPECT_FALSE(fs::exists(sandbox.path("logs/keldmark_1.log")));
}

TEST(LogWriter, the_file_follows_the_character_and_back)
{
    test_support::Sandbox sandbox;
    log_writer::LogFileWriter writer;
    writer.set_log_folder(sandbox.path("logs"));
    writer.write("before\n");
    writer.set_log_file_character("Al:ice.");
    EXPECT_EQ(writer.current_log_file_name(), "keldmark-Al_ice.log");
    writer.write("playing\n");
    writer.set_log_file_character(std::nullopt);
    EXPECT_EQ(writer.current_log_file_name(), "keldmark.log");
    writer.write("after\n");
    EXPECT_EQ(sandbox.read("logs/keldmark-Al_ice.log"), "playing\n");
    EXPECT_EQ(sandbox.read("logs/keldmark.log"), "before\nafter\n");
}

TEST(LogWriter, file_names_lose_what_a_file_name_cannot_hold)
{
    struct Case
    {
        std::string name;
        std::optional<std::string> safe;
    };

    const Case cases[] = {
        {"Al:ice.", "Al_ice"},
        {"a\"*/:<>?\\|b", "a_________b"},
        {"tab\there", "tab_here"},
        {"c1\xc2\x85"
         "end",
         "c1_end"},
        {" . Вася . ", "Вася"},
        {"...  ..", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(log_writer::file_safe_character(c.name), c.safe) << c.name;
    }
}

TEST(LogWriter, a_folder_that_cannot_be_made_loses_the_records_and_nothing_breaks)
{
    test_support::Sandbox sandbox;
    sandbox.write("blocker", "a file where the folder would be");
    log_writer::LogFileWriter writer;
    writer.write("waiting\n");
    writer.set_log_folder(sandbox.path("blocker/logs"));
    writer.write("lost\n");
    EXPECT_FALSE(writer.file_open());
    EXPECT_EQ(writer.pending_bytes(), 8u) << "waiting records stay until a file opens";
}

TEST(LogWriter, a_line_carries_date_time_level_target_and_text)
{
    std::tm t{};
    t.tm_year = 125;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 18;
    t.tm_min = 4;
    t.tm_sec = 1;
    EXPECT_EQ(
        log_writer::format_line({common::log::Level::Info, "keldmark_lib", "keldmark startup: v1.1.9"}, t),
        "[2025-03-07][18:04:01][INFO][keldmark_lib] keldmark startup: v1.1.9\n");
}

TEST(LogWriter, the_level_rules_pass_debug_of_the_libraries_and_everything_else)
{
    const auto filters = log_writer::logging_filters();

    struct Case
    {
        const char* target;
        common::log::LevelFilter expected;
    };

    const Case cases[] = {
        {"rozuz_ovezoz::proxy", common::log::LevelFilter::Debug},
        {"keldmark_lib::tray", common::log::LevelFilter::Debug},
        {"ruzad_ived", common::log::LevelFilter::Debug},
        {"platform::http::connector", common::log::LevelFilter::Off},
        {"platform::http::pool", common::log::LevelFilter::Info},
        {"someone::else", common::log::LevelFilter::Trace},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(filters.for_target(c.target), c.expected) << c.target;
    }
}

} // namespace

} // namespace log_writer_test
