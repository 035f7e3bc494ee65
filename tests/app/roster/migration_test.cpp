#include "app/roster/migration.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/roster/roster.hpp"
#include "common/log.hpp"
#include "support/sandbox.hpp"

namespace migration_test
{

namespace
{

using namespace keldmark_lib::roster;
using migration::migrate_legacy_roster;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> roster_lines(common::log::ScopedCapture& capture)
{
    std::vector<std::string> out;
    for (const auto& record : capture.sink().records_for(LOG_TARGET))
    {
        out.push_back(record.text);
    }
    return out;
}

TEST(LegacyRoster, before_the_engine_only_a_settings_file_that_reads_cleanly_or_is_missing_is_moved)
{
    struct Case
    {
        const char* what;
        std::optional<std::string> settings;
        // Absent: no roster folder, the move is left to the engine's start.
        std::optional<std::vector<std::string>> ids;
    };

    const std::vector<Case> cases = {
        {"the old list",
         R"({"version":2,"plugins":{"login":{"characters":[{"id":"b1","nick":"Bob"}]}}})",
         std::vector<std::string>{"b1"}},
        {"no settings file", std::nullopt, std::vector<std::string>{}},
        {"no list", R"({"version":2,"plugins":{"login":{}}})", std::vector<std::string>{}},
        {"no document", "[1, 2]", std::nullopt},
        {"too large", std::string(5242881, ' '), std::nullopt},
    };
    for (const Case& c : cases)
    {
        test_support::Sandbox sandbox;
        if (c.settings)
        {
            sandbox.write("settings.json", *c.settings);
        }
        migration::migrate_before_launch(sandbox.root());
        if (!c.ids)
        {
            EXPECT_FALSE(std::filesystem::exists(sandbox.path("roster"))) << c.what;
            continue;
        }
        std::vector<std::string> ids;
        for (const auto& entry : load_roster(sandbox.root()))
        {
            ids.push_back(entry.id);
        }
        EXPECT_TRUE(std::filesystem::exists(sandbox.path("roster"))) << c.what;
        EXPECT_EQ(ids, *c.ids) << c.what;
    }
}

TEST(LegacyRoster, moves_valid_characters_in_their_old_order_and_refuses_the_rest_by_index_and_id)
{
    test_support::Sandbox sandbox;
    const auto legacy = nlohmann::json::parse(R"([
        {"id": "x1", "nick": "  Охотник ", "secure": true, "password": "hunter-secret"},
        {"id": "a b", "nick": "Bad", "password": "bad-secret"},
        "not an object",
        {"id": "x2", "nick": "Рыбак", "secure": "yes"},
        {"id": "x1", "nick": "Again"},
        {"id": "x3", "nick": "   "},
        {"nick": "No id", "password": "no-id-secret"},
        {"id": "x4", "nick": "Last"}
    ])");
    common::log::ScopedCapture capture;
    migrate_legacy_roster(sandbox.root(), legacy);

    const auto entries = load_roster(sandbox.root());
    EXPECT_THAT(
        entries,
        ElementsAre(
            RosterEntry{"x1", "Охотник", true, 0},
            RosterEntry{"x2", "Рыбак", false, 1},
            RosterEntry{"x4", "Last", false, 2}));
    EXPECT_EQ(sandbox.read("roster/x1.json"), R"({"id":"x1","nick":"Охотник","secure":true,"addedAt":0})");
    EXPECT_THAT(
        roster_lines(capture),
        ElementsAre(
            "roster: legacy entry 1 (id \"a b\") not carried over",
            "roster: legacy entry 2 (no id) not carried over",
            "roster: legacy entry 4 (id \"x1\") not carried over",
            "roster: legacy entry 5 (id \"x3\") not carried over",
            "roster: legacy entry 6 (no id) not carried over",
            "roster: moved 3 character(s) out of settings.json into " + sandbox.path("roster").string()));
    for (const std::string& line : capture.lines())
    {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

TEST(LegacyRoster, runs_once_the_folder_being_its_only_mark)
{
    test_support::Sandbox sandbox;
    migrate_legacy_roster(sandbox.root(), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(sandbox.path("roster")));
    EXPECT_THAT(load_roster(sandbox.root()), IsEmpty());

    common::log::ScopedCapture capture;
    migrate_legacy_roster(sandbox.root(), nlohmann::json::parse(R"([{"id":"x1","nick":"Late"}])"));
    EXPECT_THAT(load_roster(sandbox.root()), IsEmpty());
    EXPECT_THAT(capture.lines(), IsEmpty());
}

TEST(LegacyRoster, anything_but_an_array_moves_nothing_and_still_creates_the_folder)
{
    for (const auto& legacy : {nlohmann::json::parse(R"({"id":"x1"})"), nlohmann::json("text"), nlohmann::json()})
    {
        test_support::Sandbox sandbox;
        common::log::ScopedCapture capture;
        migrate_legacy_roster(sandbox.root(), legacy);
        EXPECT_TRUE(std::filesystem::is_directory(sandbox.path("roster")));
        EXPECT_THAT(
            roster_lines(capture),
            ElementsAre("roster: moved 0 character(s) out of settings.json into " + sandbox.path("roster").string()));
    }
}

TEST(LegacyRoster, clears_what_an_interrupted_run_left_and_keeps_other_folders)
{
    test_support::Sandbox sandbox;
    sandbox.write("roster.migrating-999999/x9.json", "half");
    sandbox.write("roster.migrating-/x9.json", "half");
    sandbox.write("players/keep.txt", "mine");
    migrate_legacy_roster(sandbox.root(), nlohmann::json::parse(R"([{"id":"x1","nick":"One"}])"));
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("roster.migrating-999999")));
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("roster.migrating-")));
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("roster.migrating-" + std::to_string(::getpid()))));
    EXPECT_TRUE(std::filesystem::exists(sandbox.path("players/keep.txt")));
    EXPECT_EQ(load_roster(sandbox.root()).size(), 1U);
}

TEST(LegacyRoster, a_failed_move_leaves_no_roster_folder_so_the_next_start_tries_again)
{
    test_support::Sandbox sandbox;
    // A dangling link where the folder must go: the folder does not exist, and
    // the final rename cannot replace the link with a folder.
    std::filesystem::create_symlink(sandbox.path("nowhere"), sandbox.path("roster"));
    const auto legacy = nlohmann::json::parse(R"([{"id":"x1","nick":"One"}])");
    {
        common::log::ScopedCapture capture;
        migrate_legacy_roster(sandbox.root(), legacy);
        const auto lines = roster_lines(capture);
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_TRUE(lines[0].starts_with("roster: migration failed: rename ")) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(" — will retry next start")) << lines[0];
    }
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("roster.migrating-" + std::to_string(::getpid()))));
    EXPECT_FALSE(std::filesystem::is_directory(sandbox.path("roster")));

    std::filesystem::remove(sandbox.path("roster"));
    migrate_legacy_roster(sandbox.root(), legacy);
    EXPECT_EQ(load_roster(sandbox.root()).size(), 1U);
}

} // namespace

} // namespace migration_test
