/*
 * Runs the roster commands by name with JSON arguments against a temporary folder, with no engine
 * or vault behind them. A call finds its entry in the command table, goes through declared::run
 * with one shared state and is flattened into a string, either the dumped JSON or the error text
 * after "error: ". The entries live in one file per id under roster, so the tests compare answers
 * with files as well as with expected text.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/commands/managed.hpp"
#include "app/commands/roster.hpp"
#include "support/sandbox.hpp"

namespace roster_commands_test
{

namespace
{

using namespace keldmark_lib::commands;
using ::testing::MatchesRegex;

class RosterCommands : public ::testing::Test
{
protected:
    // The order of these members matters: the folder path is taken from the sandbox and the state
    // from the path, and members are initialised in the order they are declared.
    test_support::Sandbox sandbox;
    const std::filesystem::path data_folder = sandbox.root();
    managed::ManagedState state{
        .engine = nullptr,
        .vault = nullptr,
        .app = {.data_folder = data_folder, .build_tray = {}}};

    command::Answer call(std::string_view name, nlohmann::json args = nlohmann::json::object())
    {
        for (const auto& entry : roster::roster_commands())
        {
            if (entry.name == name)
            {
                return declared::run(entry, state, std::move(args));
            }
        }
        // ADD_FAILURE marks the test as failed but does not leave the function, so an error still
        // has to be returned.
        ADD_FAILURE() << "no command " << name;
        return std::unexpected(std::string("no command"));
    }

    std::string answer(std::string_view name, nlohmann::json args = nlohmann::json::object())
    {
        // A command without a result reads "null" here, and a refusal gets its prefix, so one
        // string comparison covers both outcomes.
        auto got = call(name, std::move(args));
        return got ? got->dump() : "error: " + got.error();
    }
};

TEST_F(RosterCommands, add_and_list_answer_entries_in_the_file_form)
{
    EXPECT_EQ(answer("roster_list"), "[]");
    // The time of adding differs from run to run, so it is matched as digits. The rest is exact,
    // including the order of the keys, which is not alphabetical.
    EXPECT_THAT(
        answer("roster_add", {{"id", "x1"}, {"nick", "Охотник"}, {"secure", true}}),
        MatchesRegex(R"(\{"id":"x1","nick":"Охотник","secure":true,"addedAt":[0-9]+\})"));
    // Nicks are compared without regard to letter case, Cyrillic included, and the refused entry
    // must leave no file behind.
    EXPECT_EQ(answer("roster_add", {{"id", "x2"}, {"nick", "охотник"}, {"secure", false}}), "error: duplicate-nick");
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("roster/x2.json")));
    EXPECT_EQ(
        answer("roster_add", {{"id", "a b"}, {"nick", "Другой"}, {"secure", false}}),
        R"(error: invalid character id: "a b")");
    // An opening brace is enough to tell an entry from an "error: " text.
    EXPECT_EQ(answer("roster_add", {{"id", "x3"}, {"nick", "Рыбак"}, {"secure", false}}).substr(0, 1), "{");
    EXPECT_THAT(
        answer("roster_list"),
        MatchesRegex(R"(\[\{"id":"x1",.*\},\{"id":"x3","nick":"Рыбак","secure":false,"addedAt":[0-9]+\}\])"));
}

TEST_F(RosterCommands, update_reads_the_patch_and_remove_of_an_unknown_id_succeeds)
{
    ASSERT_TRUE(call("roster_add", {{"id", "x1"}, {"nick", "Охотник"}, {"secure", false}}).has_value());
    ASSERT_TRUE(call("roster_add", {{"id", "x2"}, {"nick", "Рыбак"}, {"secure", true}}).has_value());
    // The raw text of the file is kept, so the answers below must match it byte for byte: the
    // command answers in the form it stores.
    const std::string x1 = sandbox.read("roster/x1.json");

    EXPECT_EQ(answer("roster_update", {{"id", "x1"}, {"patch", nlohmann::json::object()}}), x1);
    // A null in the patch means "leave as it is", and a key the patch does not know is passed
    // over.
    EXPECT_EQ(
        answer("roster_update", {{"id", "x1"}, {"patch", {{"nick", nullptr}, {"secure", nullptr}, {"other", 1}}}}),
        x1);
    EXPECT_THAT(
        answer("roster_update", {{"id", "x2"}, {"patch", {{"secure", false}}}}),
        MatchesRegex(R"(\{"id":"x2","nick":"Рыбак","secure":false,"addedAt":[0-9]+\})"));
    // The uniqueness of nicks holds for updates too: "РЫБАК" clashes with the "Рыбак" of x2.
    EXPECT_EQ(answer("roster_update", {{"id", "x1"}, {"patch", {{"nick", "РЫБАК"}}}}), "error: duplicate-nick");
    EXPECT_EQ(answer("roster_update", {{"id", "nobody"}, {"patch", nlohmann::json::object()}}), "error: not-found");
    // Removing is repeatable: an id that does not exist gets the same answer as one that was just
    // deleted, while an update of it is an error.
    EXPECT_EQ(answer("roster_remove", {{"id", "nobody"}}), "null");
    EXPECT_EQ(answer("roster_remove", {{"id", "x1"}}), "null");
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("roster/x1.json")));
}

TEST_F(RosterCommands, refuses_missing_and_ill_typed_arguments_before_running)
{
    const std::pair<std::string_view, nlohmann::json> cases[] = {
        {"roster_add", {{"id", "x1"}, {"nick", "N"}}},
        {"roster_add", {{"id", "x1"}, {"nick", 7}, {"secure", false}}},
        {"roster_update", {{"id", "x1"}}},
        {"roster_update", {{"id", "x1"}, {"patch", {{"nick", 5}}}}},
        {"roster_update", {{"id", "x1"}, {"patch", {{"secure", "yes"}}}}},
        {"roster_remove", nlohmann::json::object()},
    };
    // Matched to the cases above by index, so the two lists must keep the same length and order. A
    // wrong type inside the patch is reported against the argument patch and not against the inner
    // key.
    const std::string_view expected[] = {
        "error: invalid args `secure` for command `roster_add`: command roster_add missing required key secure",
        "error: invalid args `nick` for command `roster_add`: invalid type: integer `7`, expected a string",
        "error: invalid args `patch` for command `roster_update`: command roster_update missing required key patch",
        "error: invalid args `patch` for command `roster_update`: invalid type: integer `5`, expected a string",
        "error: invalid args `patch` for command `roster_update`: invalid type: a string, expected a boolean",
        "error: invalid args `id` for command `roster_remove`: command roster_remove missing required key id",
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(answer(cases[i].first, cases[i].second), expected[i]);
    }
    // Not even the folder was created, so the refusals came before a command touched the disk.
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("roster")));
}

} // namespace

} // namespace roster_commands_test
