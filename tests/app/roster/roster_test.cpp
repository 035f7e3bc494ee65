#include "app/roster/roster.hpp"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/settings/files.hpp"
#include "support/sandbox.hpp"

namespace roster_test
{

namespace
{

using namespace keldmark_lib::roster;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> ids(const std::vector<RosterEntry>& entries)
{
    std::vector<std::string> out;
    for (const RosterEntry& entry : entries)
    {
        out.push_back(entry.id);
    }
    return out;
}

class Roster : public ::testing::Test
{
protected:
    test_support::Sandbox sandbox;

    std::string add_error(std::string_view id, std::string_view nick, bool secure = false)
    {
        auto added = add_roster_entry(sandbox.root(), id, nick, secure);
        return added ? std::string("<ok>") : added.error();
    }

    void put(const RosterEntry& entry)
    {
        ASSERT_TRUE(write_roster_record(sandbox.path("roster/" + entry.id + ".json"), entry));
    }
};

TEST_F(Roster, writes_one_compact_object_with_its_keys_in_order)
{
    put({.id = "x1", .nick = "Охотник", .secure = true, .added_at = 5});
    EXPECT_EQ(sandbox.read("roster/x1.json"), R"({"id":"x1","nick":"Охотник","secure":true,"addedAt":5})");

    struct stat st
    {};

    ASSERT_EQ(::stat(sandbox.path("roster/x1.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
}

TEST_F(Roster, adding_trims_the_nick_stamps_the_time_and_refuses_the_same_nick_in_another_case)
{
    common::log::ScopedCapture capture;
    auto added = add_roster_entry(sandbox.root(), "x1", "  Охотник ", true);
    ASSERT_TRUE(added.has_value()) << added.error();
    EXPECT_EQ(added->nick, "Охотник");
    EXPECT_GT(added->added_at, 1'600'000'000'000ULL);
    EXPECT_EQ(
        sandbox.read("roster/x1.json"),
        R"({"id":"x1","nick":"Охотник","secure":true,"addedAt":)" + std::to_string(added->added_at) + "}");
    EXPECT_THAT(
        capture.sink().records_for(LOG_TARGET),
        ElementsAre(
            common::log::Record{common::log::Level::Info, std::string(LOG_TARGET), "roster: added Охотник (x1)"}));

    EXPECT_EQ(add_error("x2", "охотник"), "duplicate-nick");
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("roster/x2.json")));
    EXPECT_EQ(add_error("x1", "Другой"), "duplicate-id");
    // Only white space and case fold: ё and е stay apart, as do inner blanks.
    EXPECT_EQ(add_error("x3", "Охотнuк"), "<ok>");
    EXPECT_EQ(add_error("x4", "ёж"), "<ok>");
    EXPECT_EQ(add_error("x5", "еж"), "<ok>");
    EXPECT_EQ(add_error("x6", "ОХОТ НИК"), "<ok>");
}

TEST_F(Roster, refuses_bad_ids_and_blank_nicks_before_taking_the_lock)
{
    // Held by someone else: a refusal after the lock would wait 5 s and fail otherwise.
    auto held = rozuz_ovezoz::settings::files::lock_config_file(sandbox.root());
    ASSERT_TRUE(held.has_value());
    const std::pair<std::string_view, std::string_view> cases[][1] = {
        {{"a b", R"(invalid character id: "a b")"}},
        {{"", R"(invalid character id: "")"}},
        {{"x/../y", R"(invalid character id: "x/../y")"}},
        {{"ид", R"(invalid character id: "ид")"}},
        {{"a\"b\\c\n\x01", R"(invalid character id: "a\"b\\c\n\u{1}")"}},
    };
    for (const auto& [c] : cases)
    {
        EXPECT_EQ(add_error(c.first, "Ник"), c.second);
    }
    EXPECT_EQ(add_error("x1", " \t\u00a0 "), "empty nick");
    EXPECT_EQ(update_roster_entry(sandbox.root(), "a b", {}).error(), R"(invalid character id: "a b")");
    EXPECT_EQ(remove_roster_entry(sandbox.root(), "").error(), R"(invalid character id: "")");
}

TEST_F(Roster, lists_nothing_without_a_folder_and_sorts_by_time_then_id_bytes)
{
    common::log::ScopedCapture capture;
    EXPECT_THAT(load_roster(sandbox.root()), IsEmpty());
    EXPECT_THAT(capture.lines(), IsEmpty());

    put({.id = "b", .nick = "B", .secure = false, .added_at = 7});
    put({.id = "a", .nick = "A", .secure = false, .added_at = 7});
    put({.id = "Z", .nick = "Z", .secure = false, .added_at = 7});
    put({.id = "late", .nick = "L", .secure = false, .added_at = 9});
    put({.id = "first", .nick = "F", .secure = false, .added_at = 0});
    EXPECT_THAT(ids(load_roster(sandbox.root())), ElementsAre("first", "Z", "a", "b", "late"));
}

TEST_F(Roster, leaves_out_files_that_name_another_id_do_not_parse_or_are_no_roster_files)
{
    put({.id = "ok", .nick = "Ok", .secure = false, .added_at = 1});
    sandbox.write("roster/abc.json", R"({"id":"xyz","nick":"X","secure":false,"addedAt":1})");
    sandbox.write("roster/notes.txt", "hello");
    sandbox.write("roster/.json", "{}");
    sandbox.write("roster/a b.json", R"({"id":"a b","nick":"X","secure":false,"addedAt":1})");
    const std::pair<std::string, std::string> broken[] = {
        {"missing.json", R"({"id":"missing","nick":"X","secure":false})"},
        {"twice.json", R"({"id":"twice","id":"twice","nick":"X","secure":false,"addedAt":1})"},
        {"negative.json", R"({"id":"negative","nick":"X","secure":false,"addedAt":-1})"},
        {"fraction.json", R"({"id":"fraction","nick":"X","secure":false,"addedAt":1.5})"},
        {"tail.json", R"({"id":"tail","nick":"X","secure":false,"addedAt":1} x)"},
        {"array.json", R"(["array","X",false,1])"},
        {"wrongtype.json", R"({"id":"wrongtype","nick":"X","secure":"yes","addedAt":1})"},
    };
    for (const auto& [name, text] : broken)
    {
        sandbox.write("roster/" + name, text);
    }
    sandbox.write("roster/extra.json", R"({"id":"extra","nick":"E","secure":true,"addedAt":2,"more":[1]})");

    common::log::ScopedCapture capture;
    EXPECT_THAT(ids(load_roster(sandbox.root())), ElementsAre("ok", "extra"));
    const auto roster_lines = capture.sink().records_for(LOG_TARGET);
    ASSERT_EQ(roster_lines.size(), 1U);
    EXPECT_EQ(roster_lines[0].text, "roster: abc.json names id \"xyz\" — skipped");
    std::size_t parse_failures = 0;
    for (const auto& record : capture.sink().records_for(RECORD_LOG_TARGET))
    {
        EXPECT_TRUE(record.text.starts_with("roster record parse failed: ")) << record.text;
        EXPECT_TRUE(record.text.ends_with("; starting empty")) << record.text;
        parse_failures += 1;
    }
    EXPECT_EQ(parse_failures, std::size(broken));
}

TEST_F(Roster, an_unreadable_file_is_a_warning_of_the_listing_and_never_stops_it)
{
    put({.id = "ok", .nick = "Ok", .secure = false, .added_at = 1});
    std::filesystem::create_directories(sandbox.path("roster/1a2b.json"));
    const RosterScan scan = scan_roster_folder(sandbox.root());
    EXPECT_THAT(ids(scan.entries), ElementsAre("ok"));
    ASSERT_EQ(scan.warnings.size(), 1U);
    EXPECT_TRUE(scan.warnings[0].starts_with("can't read 1a2b.json: ")) << scan.warnings[0];

    common::log::ScopedCapture capture;
    (void)load_roster(sandbox.root());
    ASSERT_EQ(capture.sink().records_for(LOG_TARGET).size(), 1U);
    EXPECT_EQ(capture.sink().records_for(LOG_TARGET)[0].text, "roster: " + scan.warnings[0]);
}

TEST_F(Roster, reading_a_missing_record_is_none_with_a_first_run_line)
{
    common::log::ScopedCapture capture;
    auto read = read_roster_record(sandbox.path("roster/none.json"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, std::nullopt);
    EXPECT_THAT(
        capture.lines(),
        ElementsAre("INFO rozuz_ovezoz::util: no persisted roster record (first run); starting empty"));
}

TEST_F(Roster, updating_applies_the_patch_whole_and_keeps_id_and_time)
{
    put({.id = "x1", .nick = "Охотник", .secure = false, .added_at = 5});
    put({.id = "x2", .nick = "Рыбак", .secure = true, .added_at = 6});
    const auto root = sandbox.root();

    auto same = update_roster_entry(root, "x1", {});
    ASSERT_TRUE(same.has_value()) << same.error();
    EXPECT_EQ(*same, (RosterEntry{"x1", "Охотник", false, 5}));

    auto renamed = update_roster_entry(root, "x1", {.nick = "  ОХОТНИК ", .secure = true});
    ASSERT_TRUE(renamed.has_value()) << renamed.error();
    EXPECT_EQ(*renamed, (RosterEntry{"x1", "ОХОТНИК", true, 5}));
    EXPECT_EQ(sandbox.read("roster/x1.json"), R"({"id":"x1","nick":"ОХОТНИК","secure":true,"addedAt":5})");

    const std::string before = sandbox.read("roster/x1.json");
    EXPECT_EQ(update_roster_entry(root, "x1", {.nick = "рыбак", .secure = false}).error(), "duplicate-nick");
    EXPECT_EQ(update_roster_entry(root, "x1", {.nick = "  ", .secure = false}).error(), "empty nick");
    EXPECT_EQ(sandbox.read("roster/x1.json"), before);
    EXPECT_TRUE(update_roster_entry(root, "x2", {.nick = std::nullopt, .secure = false}).has_value());
    EXPECT_EQ(update_roster_entry(root, "nobody", {}).error(), "not-found");

    sandbox.write("roster/bad.json", "{");
    EXPECT_EQ(update_roster_entry(root, "bad", {}).error(), "roster: bad.json is unreadable");
    sandbox.write("roster/other.json", R"({"id":"xyz","nick":"X","secure":false,"addedAt":1})");
    EXPECT_EQ(update_roster_entry(root, "other", {}).error(), "roster: other.json is unreadable");
    EXPECT_EQ(sandbox.read("roster/other.json"), R"({"id":"xyz","nick":"X","secure":false,"addedAt":1})");
}

TEST_F(Roster, removing_deletes_the_file_and_a_missing_one_is_no_error)
{
    put({.id = "x1", .nick = "Охотник", .secure = false, .added_at = 5});
    common::log::ScopedCapture capture;
    ASSERT_TRUE(remove_roster_entry(sandbox.root(), "x1"));
    ASSERT_TRUE(remove_roster_entry(sandbox.root(), "x1"));
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("roster/x1.json")));
    EXPECT_THAT(capture.lines(), ElementsAre("INFO rozuz_ovezoz::roster: roster: removed x1"));
}

TEST_F(Roster, changes_wait_for_config_lock_and_name_it_when_it_stays_held)
{
    put({.id = "x1", .nick = "Охотник", .secure = false, .added_at = 5});
    auto held = rozuz_ovezoz::settings::files::lock_config_file(sandbox.root());
    ASSERT_TRUE(held.has_value());
    const std::string expected =
        "roster: lock \"" + (sandbox.root() / "config.lock").string() + "\": held by another copy";
    EXPECT_EQ(remove_roster_entry(sandbox.root(), "x1").error(), expected);
    EXPECT_TRUE(std::filesystem::exists(sandbox.path("roster/x1.json")));
}

} // namespace

} // namespace roster_test
