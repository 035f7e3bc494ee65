#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/commands/managed.hpp"
#include "app/commands/vault.hpp"
#include "app/vault/vault_fixture.hpp"

namespace vault_commands_test
{

namespace
{

using namespace keldmark_lib::commands;
using keldmark_lib::vault::VaultState;
using ::testing::ElementsAre;
using ::testing::StartsWith;

class VaultCommands : public ::testing::Test
{
protected:
    test_support::Sandbox sandbox;
    managed::ManagedState state{.engine = nullptr, .vault = vault_test::make_state(sandbox.root()), .app = {}};

    command::Answer call(std::string_view name, nlohmann::json args = nlohmann::json::object())
    {
        for (const auto& entry : vault::vault_commands())
        {
            if (entry.name == name)
            {
                return declared::run(entry, state, std::move(args));
            }
        }
        ADD_FAILURE() << "no command " << name;
        return std::unexpected(std::string("no command"));
    }

    std::string ok(std::string_view name, nlohmann::json args = nlohmann::json::object())
    {
        auto answer = call(name, std::move(args));
        EXPECT_TRUE(answer.has_value()) << name << ": " << answer.error();
        return answer ? answer->dump() : "<error>";
    }

    std::string error(std::string_view name, nlohmann::json args = nlohmann::json::object())
    {
        auto answer = call(name, std::move(args));
        EXPECT_FALSE(answer.has_value()) << name << ": " << (answer ? answer->dump() : "");
        return answer ? "<ok>" : answer.error();
    }
};

TEST_F(VaultCommands, the_table_names_the_ten_commands)
{
    std::vector<std::string_view> names;
    for (const auto& entry : vault::vault_commands())
    {
        names.push_back(entry.name);
    }
    EXPECT_THAT(
        names,
        ElementsAre(
            "vault_status",
            "vault_unlock",
            "vault_lock",
            "vault_read",
            "vault_write",
            "vault_remove",
            "vault_setup",
            "vault_change_password",
            "vault_drop_password",
            "reset_login_vaults"));
}

TEST_F(VaultCommands, status_answers_both_keys_and_follows_setup_and_lock)
{
    EXPECT_EQ(ok("vault_status"), R"({"secureExists":false,"secureUnlocked":false})");
    EXPECT_EQ(ok("vault_setup", {{"password", "master"}}), "null");
    EXPECT_EQ(ok("vault_status"), R"({"secureExists":true,"secureUnlocked":true})");
    EXPECT_EQ(ok("vault_lock"), "null");
    EXPECT_EQ(ok("vault_status"), R"({"secureExists":true,"secureUnlocked":false})");
    EXPECT_THAT(error("vault_unlock", {{"password", "wrong"}}), StartsWith("vault: can't open the file: "));
    EXPECT_EQ(ok("vault_unlock", {{"password", "master"}}), "null");
    EXPECT_EQ(ok("vault_status"), R"({"secureExists":true,"secureUnlocked":true})");
}

TEST_F(VaultCommands, records_are_stored_byte_for_byte_and_an_absent_one_reads_null)
{
    EXPECT_EQ(ok("vault_read", {{"id", "x1"}, {"secure", false}}), "null");
    const std::string record = "not json {\"a\": Охотник";
    EXPECT_EQ(ok("vault_write", {{"id", "x1"}, {"secure", false}, {"record", record}}), "null");
    auto read = call("vault_read", {{"id", "x1"}, {"secure", false}});
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, nlohmann::ordered_json(record));
    EXPECT_EQ(ok("vault_remove", {{"id", "x1"}, {"secure", false}}), "null");
    EXPECT_EQ(ok("vault_read", {{"id", "x1"}, {"secure", false}}), "null");
}

TEST_F(VaultCommands, secure_records_answer_exactly_locked_until_unlocked)
{
    EXPECT_EQ(error("vault_read", {{"id", "x1"}, {"secure", true}}), "locked");
    EXPECT_EQ(error("vault_write", {{"id", "x1"}, {"secure", true}, {"record", "r"}}), "locked");
    EXPECT_EQ(error("vault_remove", {{"id", "x1"}, {"secure", true}}), "locked");
    EXPECT_EQ(error("vault_unlock", {{"password", "master"}}), "vault: no secure vault");
    EXPECT_EQ(ok("vault_setup", {{"password", "master"}}), "null");
    EXPECT_EQ(ok("vault_write", {{"id", "x1"}, {"secure", true}, {"record", "r"}}), "null");
    EXPECT_EQ(ok("vault_change_password", {{"oldPassword", "master"}, {"newPassword", "next"}}), "null");
    EXPECT_EQ(ok("vault_read", {{"id", "x1"}, {"secure", true}}), "\"r\"");
    EXPECT_EQ(ok("vault_drop_password", {{"password", "next"}}), "null");
    EXPECT_EQ(ok("vault_read", {{"id", "x1"}, {"secure", false}}), "\"r\"");
    EXPECT_EQ(ok("reset_login_vaults"), "null");
    EXPECT_EQ(ok("vault_read", {{"id", "x1"}, {"secure", false}}), "null");
}

TEST_F(VaultCommands, arguments_are_read_in_order_with_the_dispatcher_wording)
{
    const std::pair<std::string_view, nlohmann::json> cases[] = {
        {"vault_unlock", nlohmann::json::object()},
        {"vault_read", {{"id", 5}, {"secure", true}}},
        {"vault_read", {{"id", "x1"}, {"secure", "yes"}}},
        {"vault_write", {{"id", "x1"}, {"secure", false}}},
        {"vault_change_password", {{"newPassword", "n"}}},
    };
    const std::string_view expected[] = {
        "invalid args `password` for command `vault_unlock`: command vault_unlock missing required key password",
        "invalid args `id` for command `vault_read`: invalid type: integer `5`, expected a string",
        "invalid args `secure` for command `vault_read`: invalid type: a string, expected a boolean",
        "invalid args `record` for command `vault_write`: command vault_write missing required key record",
        "invalid args `oldPassword` for command `vault_change_password`: command vault_change_password missing "
        "required key oldPassword",
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(error(cases[i].first, cases[i].second), expected[i]);
    }
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("vault")));
}

TEST_F(VaultCommands, a_failed_key_derivation_is_answered_as_a_failed_task)
{
    managed::ManagedState broken{
        .engine = nullptr,
        .vault = std::make_shared<VaultState>(
            sandbox.path("vault"),
            sandbox.root(),
            keldmark_lib::vault::VaultOptions{.kdf = {.memory_kib = 1, .passes = 1, .lanes = 4}}),
        .app = {}};
    for (const auto& entry : vault::vault_commands())
    {
        if (entry.name == "vault_setup")
        {
            auto answer = declared::run(entry, broken, {{"password", "pw"}});
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(
                answer.error(),
                "vault task: task aborted: argon2 hash_raw failed; aborting to avoid insecure fallback");
        }
    }
}

TEST(BlockingJob, runs_off_the_calling_thread_and_describes_a_job_that_threw)
{
    const auto caller = std::this_thread::get_id();
    auto ran_on = command::run_blocking([] { return std::this_thread::get_id(); });
    ASSERT_TRUE(ran_on.has_value());
    EXPECT_NE(*ran_on, caller);

    auto failed = command::run_blocking([]() -> int { throw std::runtime_error("boom"); });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "task failed: boom");
}

} // namespace

} // namespace vault_commands_test
