/*
 * Runs the vault operations on real files in a sandbox: setting, changing and dropping the master
 * password, resetting, and reading or writing single records. A VaultState keeps the secure key
 * between calls, while the two vault files and the roster live on disk. The tests therefore check
 * both sides after a step: what the state answers and what the files hold. Many lock the vault
 * first, so that a later success must come from the password and not from a key still held.
 */
#include "app/vault/operations.hpp"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/roster/roster.hpp"
#include "app/vault/vault_fixture.hpp"

namespace operations_test
{

namespace
{

using namespace keldmark_lib::vault;
using namespace keldmark_lib::vault::operations;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
namespace roster = keldmark_lib::roster;

// The state is built on the sandbox's root, so the sandbox has to be declared before it. The
// roster lies under the same root, which lets a test check that vault and character flags change
// together.
class VaultOperations : public ::testing::Test
{
protected:
    test_support::Sandbox sandbox;
    std::unique_ptr<VaultState> state = vault_test::make_state(sandbox.root());
    std::filesystem::path secure_file = sandbox.path("vault/vault.hold");
    std::filesystem::path public_file = sandbox.path("vault/vault-public.hold");

    template <class T>
    std::string error_of(const VaultResult<T>& result)
    {
        // An unexpected success becomes "<ok>", which matches none of the expected errors and
        // shows up plainly in the failure message.
        return result ? std::string("<ok>") : result.error().text;
    }

    // A missing record and a failed read both return nullopt, but a failed read also fails the
    // test. Comparing with nullopt therefore does prove that the record is absent.
    std::optional<std::string> read(std::string_view id, bool secure)
    {
        auto record = read_vault_record(*state, id, secure);
        EXPECT_TRUE(record.has_value()) << record.error().text;
        return record ? *record : std::nullopt;
    }

    void add_character(std::string_view id, std::string_view nick, bool secure)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on, already marked as
        // failed.
        ASSERT_TRUE(roster::add_roster_entry(sandbox.root(), id, nick, secure));
    }
};

TEST_F(VaultOperations, setting_a_master_password_creates_an_empty_secure_vault_and_unlocks_it)
{
    common::log::ScopedCapture capture;
    ASSERT_TRUE(setup_master_password(*state, "master"));
    EXPECT_TRUE(std::filesystem::exists(secure_file));
    const VaultStatus status = query_vault_status(*state);
    EXPECT_TRUE(status.secure_exists);
    EXPECT_TRUE(status.secure_unlocked);
    EXPECT_THAT(vault_test::vault_lines(capture), ElementsAre("INFO vault: master password set"));
    // Reading an absent record from an unlocked vault is a success without a value, not an error.
    EXPECT_EQ(read("x1", true), std::nullopt);
}

TEST_F(VaultOperations, setting_a_password_over_a_vault_of_another_password_changes_nothing)
{
    ASSERT_TRUE(setup_master_password(*state, "first"));
    ASSERT_TRUE(write_vault_record(*state, "x1", true, "{\"password\":\"p\"}"));
    // Without the lock the key of the first password would still be held, and the last check on
    // secure_unlocked would prove nothing.
    lock_vault(*state);
    const std::string before = sandbox.read("vault/vault.hold");

    EXPECT_THAT(error_of(setup_master_password(*state, "second")), StartsWith("vault: can't open the file: "));
    EXPECT_EQ(sandbox.read("vault/vault.hold"), before);
    EXPECT_FALSE(query_vault_status(*state).secure_unlocked);

    // Setting the password that the vault already has opens it and keeps its records, so the
    // operation never starts over on an existing file.
    ASSERT_TRUE(setup_master_password(*state, "first"));
    EXPECT_EQ(read("x1", true), "{\"password\":\"p\"}");
}

TEST_F(VaultOperations, unlocking_checks_the_password_against_the_secure_vault)
{
    common::log::ScopedCapture capture;
    // A missing file has its own error, apart from that of a wrong password, and leaves nothing
    // unlocked.
    EXPECT_EQ(error_of(unlock_vault(*state, "anything")), "vault: no secure vault");
    EXPECT_FALSE(query_vault_status(*state).secure_unlocked);

    ASSERT_TRUE(setup_master_password(*state, "master"));
    ASSERT_TRUE(write_vault_record(*state, "x1", true, "secret record"));
    lock_vault(*state);
    EXPECT_EQ(error_of(read_vault_record(*state, "x1", true)), "locked");

    EXPECT_THAT(error_of(unlock_vault(*state, "wrong")), StartsWith("vault: can't open the file: "));
    EXPECT_FALSE(query_vault_status(*state).secure_unlocked);
    // Setting the password logged a line; clearing it here lets the last check show that unlocking
    // logs nothing.
    capture.sink().clear();
    ASSERT_TRUE(unlock_vault(*state, "master"));
    EXPECT_TRUE(query_vault_status(*state).secure_unlocked);
    EXPECT_EQ(read("x1", true), "secret record");
    EXPECT_THAT(vault_test::vault_lines(capture), IsEmpty());
}

TEST_F(VaultOperations, changing_the_password_carries_every_record_over_to_the_new_key)
{
    ASSERT_TRUE(setup_master_password(*state, "old"));
    ASSERT_TRUE(write_vault_record(*state, "x1", true, "one"));
    ASSERT_TRUE(write_vault_record(*state, "x2", true, "two"));

    EXPECT_THAT(error_of(change_master_password(*state, "not old", "new")), StartsWith("vault: can't open the file: "));
    common::log::ScopedCapture capture;
    ASSERT_TRUE(change_master_password(*state, "old", "new"));
    EXPECT_THAT(vault_test::vault_lines(capture), ElementsAre("INFO vault: master password changed"));
    // Read without unlocking first: after the change the state already holds the new key.
    EXPECT_EQ(read("x1", true), "one");

    lock_vault(*state);
    EXPECT_THAT(error_of(unlock_vault(*state, "old")), StartsWith("vault: can't open the file: "));
    ASSERT_TRUE(unlock_vault(*state, "new"));
    EXPECT_EQ(read("x2", true), "two");
}

TEST_F(VaultOperations, changing_the_password_without_a_secure_vault_creates_one_under_the_new_password)
{
    // With no file to open there is nothing to check the old password against, so any text is
    // accepted for it.
    ASSERT_TRUE(change_master_password(*state, "whatever", "new"));
    EXPECT_TRUE(query_vault_status(*state).secure_unlocked);
    lock_vault(*state);
    ASSERT_TRUE(unlock_vault(*state, "new"));
    EXPECT_EQ(read("x1", true), std::nullopt);
}

TEST_F(VaultOperations, dropping_the_password_moves_secure_records_public_clears_flags_and_deletes_the_file)
{
    add_character("x1", "Охотник", true);
    add_character("x2", "Рыбак", false);
    ASSERT_TRUE(setup_master_password(*state, "master"));
    ASSERT_TRUE(write_vault_record(*state, "x1", true, "secure one"));
    ASSERT_TRUE(write_vault_record(*state, "x2", false, "public two"));
    // The same id now exists in both vaults. The secure record has to win when it is moved, as the
    // read of x1 further down shows.
    ASSERT_TRUE(write_vault_record(*state, "x1", false, "stale public copy"));

    EXPECT_THAT(error_of(drop_master_password(*state, "wrong")), StartsWith("vault: can't open the file: "));
    EXPECT_TRUE(std::filesystem::exists(secure_file));
    // Leftovers carry the vault's file name, a dot and twelve hex digits. Both are written after
    // the failed drop, so that only the successful one can remove them.
    sandbox.write("vault/vault.hold.0123456789ab", "left by a crash");
    sandbox.write("vault/vault-public.hold.0123456789ab", "left by a crash too");

    common::log::ScopedCapture capture;
    ASSERT_TRUE(drop_master_password(*state, "master"));
    // The order of removal is not part of the rule, so the lines are compared without regard to
    // it.
    EXPECT_THAT(
        vault_test::vault_lines(capture),
        ::testing::UnorderedElementsAre(
            "INFO removed vault file: vault.hold",
            "INFO removed vault file: vault.hold.0123456789ab",
            "INFO removed vault file: vault-public.hold.0123456789ab",
            "INFO vault: master password removed"));
    EXPECT_FALSE(std::filesystem::exists(secure_file));
    // Swept as the public store opens to take the records.
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("vault/vault-public.hold.0123456789ab")));
    const VaultStatus status = query_vault_status(*state);
    EXPECT_FALSE(status.secure_exists);
    EXPECT_FALSE(status.secure_unlocked);
    // The moved record has replaced the stale copy, and the record of x2, public from the start,
    // is untouched.
    EXPECT_EQ(read("x1", false), "secure one");
    EXPECT_EQ(read("x2", false), "public two");
    for (const auto& entry : roster::load_roster(sandbox.root()))
    {
        EXPECT_FALSE(entry.secure) << entry.id;
    }
}

TEST_F(VaultOperations, dropping_without_a_secure_vault_still_clears_flags_and_leftovers)
{
    add_character("x1", "Охотник", true);
    sandbox.write("vault/vault.hold.aaaaaaaaaaaa", "leftover");
    common::log::ScopedCapture capture;
    ASSERT_TRUE(drop_master_password(*state, "any"));
    EXPECT_THAT(
        vault_test::vault_lines(capture),
        ElementsAre("INFO removed vault file: vault.hold.aaaaaaaaaaaa", "INFO vault: master password removed"));
    // The flag is cleared although no vault was there to open, since a character marked secure
    // would otherwise look for its record in a vault that does not exist.
    EXPECT_FALSE(roster::load_roster(sandbox.root()).at(0).secure);
    EXPECT_FALSE(std::filesystem::exists(public_file));
}

TEST_F(VaultOperations, dropping_an_empty_secure_vault_writes_nothing_public)
{
    ASSERT_TRUE(setup_master_password(*state, "master"));
    ASSERT_TRUE(drop_master_password(*state, "master"));
    // With no records to move, the public store is not even created.
    EXPECT_FALSE(std::filesystem::exists(public_file));
    EXPECT_FALSE(std::filesystem::exists(secure_file));
}

TEST_F(VaultOperations, dropping_while_a_roster_file_is_unreadable_changes_nothing)
{
    add_character("x1", "Охотник", true);
    // A folder in place of a file makes reading fail for every user, whereas a file without read
    // permission would still open for root.
    std::filesystem::create_directories(sandbox.path("roster/x9.json"));
    ASSERT_TRUE(setup_master_password(*state, "master"));
    ASSERT_TRUE(write_vault_record(*state, "x1", true, "secure one"));

    // The failure has to come before anything is moved or deleted. If the secure file went first,
    // x1 would keep its secure flag while its record was gone from the secure vault.
    EXPECT_THAT(
        error_of(drop_master_password(*state, "master")),
        StartsWith("vault: no flag cleared: roster: can't read x9.json: "));
    EXPECT_TRUE(std::filesystem::exists(secure_file));
    EXPECT_FALSE(std::filesystem::exists(public_file));
    // The unreadable x9 is left out of the loaded roster, so x1 is the entry at index 0.
    EXPECT_TRUE(roster::load_roster(sandbox.root()).at(0).secure);
    EXPECT_TRUE(query_vault_status(*state).secure_unlocked);
}

TEST_F(VaultOperations, resetting_removes_both_vaults_their_leftovers_and_every_character)
{
    add_character("x1", "Охотник", true);
    add_character("x2", "Рыбак", false);
    ASSERT_TRUE(setup_master_password(*state, "master"));
    ASSERT_TRUE(write_vault_record(*state, "x2", false, "public two"));
    sandbox.write("vault/vault-public.hold.0123456789ab", "leftover");
    // The name begins like the vault's file, but no dot follows "vault.hold", so a sweep that
    // compared only the beginning would delete it wrongly.
    sandbox.write("vault/vault.holdings", "not ours");

    common::log::ScopedCapture capture;
    ASSERT_TRUE(reset_vaults(*state));
    EXPECT_THAT(
        vault_test::vault_lines(capture),
        ::testing::UnorderedElementsAre(
            "INFO removed vault file: vault.hold",
            "INFO removed vault file: vault-public.hold",
            "INFO removed vault file: vault-public.hold.0123456789ab"));
    EXPECT_TRUE(std::filesystem::exists(sandbox.path("vault/vault.holdings")));
    EXPECT_FALSE(query_vault_status(*state).secure_unlocked);
    EXPECT_THAT(roster::load_roster(sandbox.root()), IsEmpty());
    // Reading after the reset works and finds nothing, so the state does not go on answering from
    // the removed file.
    EXPECT_EQ(read("x2", false), std::nullopt);
}

TEST_F(VaultOperations, resetting_with_no_vault_folder_still_removes_every_character)
{
    add_character("x1", "Охотник", false);
    // The vault folder has never been created here, and its absence must not end the reset before
    // the characters are removed.
    ASSERT_TRUE(reset_vaults(*state));
    EXPECT_THAT(roster::load_roster(sandbox.root()), IsEmpty());
}

TEST_F(VaultOperations, public_records_need_no_key_and_secure_ones_answer_locked_without_one)
{
    EXPECT_EQ(read("x1", false), std::nullopt);
    // Reading does not create the public file; the first write does.
    EXPECT_FALSE(std::filesystem::exists(public_file));
    ASSERT_TRUE(write_vault_record(*state, "x1", false, "one"));
    EXPECT_TRUE(std::filesystem::exists(public_file));
    ASSERT_TRUE(write_vault_record(*state, "x1", false, "one again"));
    EXPECT_EQ(read("x1", false), "one again");
    ASSERT_TRUE(remove_vault_record(*state, "x1", false));
    EXPECT_EQ(read("x1", false), std::nullopt);
    // Removing an id that was never written counts as a success, so callers need not look first.
    ASSERT_TRUE(remove_vault_record(*state, "never", false));

    // The key is checked before the file is touched, so a locked write leaves no secure file
    // behind.
    EXPECT_EQ(error_of(write_vault_record(*state, "x1", true, "one")), "locked");
    EXPECT_EQ(error_of(remove_vault_record(*state, "x1", true)), "locked");
    EXPECT_FALSE(std::filesystem::exists(secure_file));
}

TEST_F(VaultOperations, removing_from_a_vault_file_that_does_not_exist_creates_none)
{
    ASSERT_TRUE(setup_master_password(*state, "master"));
    // The file goes while its key is still held, so the removal gets past the lock check and meets
    // a missing file.
    std::filesystem::remove(secure_file);
    ASSERT_TRUE(remove_vault_record(*state, "x1", true));
    ASSERT_TRUE(remove_vault_record(*state, "x1", false));
    EXPECT_FALSE(std::filesystem::exists(secure_file));
    EXPECT_FALSE(std::filesystem::exists(public_file));
}

TEST_F(VaultOperations, a_held_key_that_no_longer_opens_the_file_is_forgotten)
{
    ASSERT_TRUE(setup_master_password(*state, "first"));
    ASSERT_TRUE(write_vault_record(*state, "x1", true, "one"));
    // Another copy of the program changes the password on the same files.
    auto other = vault_test::make_state(sandbox.root());
    ASSERT_TRUE(change_master_password(*other, "first", "second"));

    // The held key fails on the changed file, and the answer is "locked" and not a failure to
    // open. The state drops the key as well, so the caller can simply ask for the password again.
    EXPECT_EQ(error_of(read_vault_record(*state, "x1", true)), "locked");
    EXPECT_FALSE(query_vault_status(*state).secure_unlocked);
    ASSERT_TRUE(unlock_vault(*state, "second"));
    EXPECT_EQ(read("x1", true), "one");
}

TEST_F(VaultOperations, a_key_derived_before_a_lock_is_not_held_after_it)
{
    // The generation is taken before the slow derivation starts. Locking moves it on, so a key
    // that was still being derived at that moment is turned away and can't unlock the vault again
    // behind the user's back.
    const std::uint64_t generation = secure_key_generation(*state);
    auto key = derive_vault_key("master", vault_test::CHEAP_KDF);
    ASSERT_TRUE(key.has_value());
    lock_vault(*state);
    EXPECT_FALSE(hold_secure_key_since(*state, std::move(*key), generation));
    EXPECT_FALSE(query_vault_status(*state).secure_unlocked);

    auto fresh = derive_vault_key("master", vault_test::CHEAP_KDF);
    ASSERT_TRUE(fresh.has_value());
    // With the current generation the same kind of key is accepted, so the refusal above came from
    // the lock and not from the key.
    EXPECT_TRUE(hold_secure_key_since(*state, std::move(*fresh), secure_key_generation(*state)));
    EXPECT_TRUE(query_vault_status(*state).secure_unlocked);
}

TEST_F(VaultOperations, a_failed_key_derivation_aborts_before_any_file_is_touched)
{
    // 1 KiB is too little for four Argon2 lanes, which need 8 KiB each, so every derivation with
    // this state fails.
    VaultState broken(sandbox.path("vault"), sandbox.root(), {.kdf = {.memory_kib = 1, .passes = 1, .lanes = 4}});
    // All four operations run while the list is built, before the first result is looked at.
    for (auto result :
         {setup_master_password(broken, "pw"),
          unlock_vault(broken, "pw"),
          change_master_password(broken, "a", "b"),
          drop_master_password(broken, "pw")})
    {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, VaultError::Kind::Aborted);
        EXPECT_EQ(result.error().text, KDF_ABORT);
    }
    // Not even the folder exists, which shows that the key is derived before anything is prepared
    // on disk.
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("vault")));
}

TEST_F(VaultOperations, a_canary_password_never_reaches_a_log_line_an_error_or_a_file_in_the_clear)
{
    // The checks search for "canary" alone, so a leaked part of the password is found as well as
    // the whole, and so are the variants built from it below.
    const std::string canary = "canary-7f3a9c-password";
    const std::string record = "{\"nick\":\"Охотник\",\"password\":\"" + canary + "\"}";
    add_character("x1", "Охотник", true);
    common::log::ScopedCapture capture;
    std::vector<std::string> errors;
    // Failures are expected among these calls, so they are collected here and do not end the test.
    auto note = [&](const VaultResult<void>& result) {
        if (!result)
        {
            errors.push_back(result.error().text);
        }
    };
    note(setup_master_password(*state, canary));
    note(write_vault_record(*state, "x1", true, record));
    EXPECT_EQ(read("x1", true), record);
    // The public vault needs no password, yet its file must not show the record as readable text
    // either.
    note(write_vault_record(*state, "x1", false, record));
    note(unlock_vault(*state, canary + "-wrong"));
    note(setup_master_password(*state, canary + "-other"));
    note(change_master_password(*state, canary + "-wrong", "x"));
    // From here on the password ends in "-2", so the next drop fails and only the one after it
    // succeeds.
    note(change_master_password(*state, canary, canary + "-2"));
    note(drop_master_password(*state, canary + "-wrong"));
    note(drop_master_password(*state, canary + "-2"));
    // Shows that the record went through the whole sequence and did reach the public vault.
    // Without it, finding no canary on disk could just mean that nothing was stored.
    EXPECT_EQ(read("x1", false), record);

    // With no errors collected the loop below would pass without checking anything.
    EXPECT_FALSE(errors.empty());
    for (const std::string& text : errors)
    {
        EXPECT_EQ(text.find("canary"), std::string::npos) << text;
    }
    for (const std::string& line : capture.lines())
    {
        EXPECT_EQ(line.find("canary"), std::string::npos) << line;
    }
    // Walks the whole sandbox and not only the vault folder, so roster files and leftovers are
    // searched too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox.root()))
    {
        if (entry.is_regular_file())
        {
            EXPECT_EQ(
                sandbox.read(std::filesystem::relative(entry.path(), sandbox.root()).string()).find("canary"),
                std::string::npos)
                << entry.path();
        }
    }
}

} // namespace

} // namespace operations_test
