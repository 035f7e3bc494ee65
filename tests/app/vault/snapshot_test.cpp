/*
 * Exercises the vault's file format at three levels: serialize and deserialize for the plain
 * state, write_snapshot and read_snapshot for the encrypted file, and open_vault_store with
 * save_vault_store on top. Small helpers build a Snapshot and a 32-byte key, and the fixture gives
 * a test its own folder, so a test usually writes a good file, changes bytes on disk and reads it
 * again. Refusals are mostly compared by exact error text, which also pins the order of the
 * reader's checks. Rewording an error or reordering those checks therefore breaks tests here.
 */
#include "app/vault/snapshot.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include "app/vault/vault.hpp"
#include "support/sandbox.hpp"

namespace snapshot_test
{

namespace
{

using namespace keldmark_lib::vault;
using snapshot::Snapshot;
using snapshot::SnapshotError;

// The span views the caller's characters and owns nothing, so the text has to outlive its use.
// Length comes from the view rather than a terminator, which lets keys and values hold zero bytes.
std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gives 32 equal bytes, the length open_vault_store accepts; 31 and 33 are refused in a test
// below. Different fill characters give different keys, such as 'k' for the right one and 'w' for
// a wrong one.
SecretBytes key_of(char fill)
{
    return SecretBytes::copy_of(std::string(32, fill));
}

// Records go in through insert in list order, so a repeated key would replace the earlier value
// instead of adding a record. An empty list still asks for the client, leaving a snapshot whose
// store has no records.
Snapshot with_records(std::initializer_list<std::pair<std::string_view, std::string_view>> records)
{
    Snapshot out;
    auto& store = out.client(CLIENT_PATH).store;
    for (const auto& [key, value] : records)
    {
        store.insert(bytes_of(key), bytes_of(value));
    }
    return out;
}

std::string value_of(Snapshot& snapshot, std::string_view key)
{
    const SecretBytes* value = snapshot.client(CLIENT_PATH).store.get(bytes_of(key));
    return value == nullptr ? "<none>" : std::string(value->text());
}

class SnapshotFile : public ::testing::Test
{
protected:
    // Has to stay above the path below: members are initialised in declaration order, and the path
    // is built from the sandbox.
    test_support::Sandbox sandbox;
    std::filesystem::path file = sandbox.path("vault/vault.hold");
    SecretBytes key = key_of('k');
};

TEST_F(SnapshotFile, begins_with_the_magic_the_version_and_an_age_header_with_one_scrypt_stanza)
{
    // Long enough that the cipher text never holds it by chance.
    constexpr std::string_view plain = "{\"password\":\"plain text that must not be found in the file\"}";
    // The last argument is the scrypt work factor as written into the stanza: 0 gives the " 0"
    // checked below. It is the exponent of scrypt's cost, so 0 keeps these tests fast.
    ASSERT_TRUE(snapshot::write_snapshot(file, with_records({{"x1", plain}}), key.bytes(), 0));
    const std::string bytes = sandbox.read("vault/vault.hold");
    // The reader calls a file of exactly 172 bytes too short, so even a small snapshot has to be
    // longer.
    ASSERT_GT(bytes.size(), 172U);
    // Five letters of magic, then the version as two bytes with the low one first. The explicit
    // length of 7 keeps the closing zero byte, which a plain literal would lose.
    EXPECT_EQ(bytes.substr(0, 7), std::string("PARTI\x03\x00", 7));
    const std::string_view age = std::string_view(bytes).substr(7);
    ASSERT_TRUE(age.starts_with("age-encryption.org/v1\n-> scrypt "));
    // The line "age-encryption.org/v1" takes 21 characters and its newline one more, so the stanza
    // starts at offset 22.
    const std::size_t stanza_end = age.find('\n', 22);
    const std::string_view stanza = age.substr(22, stanza_end - 22);
    // "-> scrypt " + 22 characters of salt + " 0"
    EXPECT_EQ(stanza.size(), 10U + 22U + 2U);
    EXPECT_TRUE(stanza.ends_with(" 0"));
    const std::size_t body_end = age.find('\n', stanza_end + 1);
    // The stanza body is the wrapped file key: 16 bytes plus a 16-byte tag, and 32 bytes in
    // unpadded base64 make 43 characters.
    EXPECT_EQ(body_end - stanza_end - 1, 43U);
    EXPECT_EQ(age.substr(body_end + 1, 4), "--- ");
    // Skips "--- " and the 43 characters of the header's 32-byte MAC; the newline there ends the
    // text header, and binary payload follows.
    EXPECT_EQ(age[body_end + 1 + 4 + 43], '\n');
    EXPECT_EQ(bytes.find(plain), std::string::npos);
    EXPECT_EQ(bytes.find("plain text"), std::string::npos);
}

TEST_F(SnapshotFile, reads_back_every_record_and_replaces_a_value_written_under_an_existing_key)
{
    Snapshot snapshot = with_records({{"x1", "{\"nick\":\"Охотник\"}"}, {"x2", "not json at all"}});
    snapshot.client(CLIENT_PATH).store.insert(bytes_of("x2"), bytes_of("second"));
    ASSERT_TRUE(snapshot::write_snapshot(file, snapshot, key.bytes(), 0));

    auto read = snapshot::read_snapshot(file, key.bytes());
    ASSERT_TRUE(read.has_value()) << read.error().text;
    EXPECT_EQ(value_of(*read, "x1"), "{\"nick\":\"Охотник\"}");
    EXPECT_EQ(value_of(*read, "x2"), "second");
    EXPECT_EQ(read->client(CLIENT_PATH).store.records().size(), 2U);
}

TEST_F(SnapshotFile, is_private_to_its_owner_and_leaves_no_temporary_file)
{
    ASSERT_TRUE(snapshot::write_snapshot(file, with_records({}), key.bytes(), 0));
    // The second write goes over an existing file, so the mode and the entry count below hold for
    // a replacement as well as for a first write.
    ASSERT_TRUE(snapshot::write_snapshot(file, with_records({{"a", "b"}}), key.bytes(), 0));

    struct stat st
    {};

    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(SnapshotFile, an_open_sweeps_the_temporaries_a_cut_short_write_left)
{
    ASSERT_TRUE(snapshot::write_snapshot(file, with_records({{"a", "b"}}), key.bytes(), 0));

    struct Case
    {
        std::string name;
        bool swept;
    };

    // A leftover is swept when its name is the vault file's own name, a dot and exactly 12
    // lowercase hex digits. The near misses have 11 or 13 digits, capitals, a 'g' or another base
    // name, and have to survive, as does the lock file.
    const std::vector<Case> cases = {
        {"vault.hold.0123456789ab", true},
        {"vault.hold.ffffffffffff", true},
        {"vault.hold.0123456789a", false},
        {"vault.hold.0123456789abc", false},
        {"vault.hold.0123456789AB", false},
        {"vault.hold.01234567890g", false},
        {"vault.hold.tmp", false},
        {"other.hold.0123456789ab", false},
        {"vault.lock", false},
    };
    for (const auto& c : cases)
    {
        sandbox.write("vault/" + c.name, "cut short");
    }
    auto store = open_vault_store(file, key.bytes(), {});
    ASSERT_TRUE(store.has_value()) << store.error().text;
    EXPECT_EQ(value_of(store->snapshot, "a"), "b");
    for (const auto& c : cases)
    {
        EXPECT_EQ(std::filesystem::exists(sandbox.path("vault/" + c.name)), !c.swept) << c.name;
    }
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(SnapshotFile, another_key_does_not_open_it)
{
    ASSERT_TRUE(snapshot::write_snapshot(file, with_records({{"a", "b"}}), key.bytes(), 0));
    auto read = snapshot::read_snapshot(file, key_of('w').bytes());
    ASSERT_FALSE(read.has_value());
    // A wrong key has its own kind, apart from the Invalid that damaged files get, so a caller can
    // tell the two apart.
    EXPECT_EQ(read.error().kind, SnapshotError::Kind::WrongKey);
}

TEST_F(SnapshotFile, refuses_files_that_are_short_foreign_of_another_version_or_damaged)
{
    ASSERT_TRUE(snapshot::write_snapshot(file, with_records({{"a", "b"}}), key.bytes(), 0));
    const std::string good = sandbox.read("vault/vault.hold");

    struct Case
    {
        std::string name;
        std::string bytes;
        std::string error_start;
    };

    std::string other_version = good;
    other_version[5] = '\x04';
    std::string foreign = good;
    foreign[0] = 'Q';
    std::string damaged = good;
    // Twenty bytes from the end is still encrypted payload, just ahead of the 16-byte tag that
    // closes the chunk. One flipped bit is enough for that tag to fail.
    damaged[damaged.size() - 20] ^= 0x01;
    std::string bad_header = good;
    // Offset 7 is where the age text starts, so this turns "age-" into "ageX" and leaves the
    // snapshot's own magic and version intact.
    bad_header[7 + 3] = 'X';
    const Case cases[] = {
        {"172 bytes", good.substr(0, 172), "snapshot: invalid file: too short"},
        {"foreign magic", foreign, "snapshot: invalid file: no snapshot magic"},
        {"version 4", other_version, "snapshot: unsupported version 4"},
        {"payload changed", damaged, "age: payload is damaged"},
        {"payload cut", good.substr(0, good.size() - 1), "age: payload is damaged"},
        {"not age", bad_header, "age: not an age v1 file"},
    };
    for (const Case& c : cases)
    {
        sandbox.write("vault/vault.hold", c.bytes);
        auto read = snapshot::read_snapshot(file, key.bytes());
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error().kind, SnapshotError::Kind::Invalid) << c.name;
        EXPECT_EQ(read.error().text, c.error_start) << c.name;
    }
}

TEST_F(SnapshotFile, opens_a_stanza_with_a_work_factor_below_24_and_refuses_24)
{
    ASSERT_TRUE(snapshot::write_snapshot(file, with_records({{"a", "b"}}), key.bytes(), 12));
    auto read = snapshot::read_snapshot(file, key.bytes());
    ASSERT_TRUE(read.has_value()) << read.error().text;
    EXPECT_EQ(value_of(*read, "a"), "b");

    std::string bytes = sandbox.read("vault/vault.hold");
    const std::size_t at = bytes.find(" 12\n");
    ASSERT_NE(at, std::string::npos);
    // Both strings have four characters, so nothing else in the file moves. The edit also spoils
    // the header's MAC, yet the expected error names the work factor: the limit is checked first,
    // before scrypt is run at that cost.
    bytes.replace(at, 4, " 24\n");
    sandbox.write("vault/vault.hold", bytes);
    auto refused = snapshot::read_snapshot(file, key.bytes());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "age: scrypt work factor 24 is too large");
}

TEST_F(SnapshotFile, carries_a_state_larger_than_one_payload_chunk)
{
    // An age chunk holds 64 KiB of plain text, so 200 KiB fills three chunks and leaves over 8 KiB
    // for a fourth. Random bytes also bring zeros and invalid UTF-8 into the value.
    std::string big(200 * 1024, '\0');
    randombytes_buf(big.data(), big.size());
    Snapshot snapshot;
    snapshot.client(CLIENT_PATH).store.insert(bytes_of("big"), bytes_of(big));
    ASSERT_TRUE(snapshot::write_snapshot(file, snapshot, key.bytes(), 0));
    auto read = snapshot::read_snapshot(file, key.bytes());
    ASSERT_TRUE(read.has_value()) << read.error().text;
    EXPECT_EQ(value_of(*read, "big"), big);

    const std::string bytes = sandbox.read("vault/vault.hold");
    // The last chunk is longer than 8192 bytes, so cutting 5000 shortens it without removing it,
    // and its tag no longer matches.
    sandbox.write("vault/vault.hold", bytes.substr(0, bytes.size() - 5000));
    EXPECT_FALSE(snapshot::read_snapshot(file, key.bytes()).has_value());
}

TEST(SnapshotState, round_trips_and_refuses_what_is_not_exactly_its_layout)
{
    // The second record has an empty key and an empty value, both of which the layout has to
    // carry.
    Snapshot snapshot = with_records({{"x1", "one"}, {"", ""}});
    const SecretBytes state = snapshot::serialize(snapshot);
    auto back = snapshot::deserialize(state.bytes());
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(value_of(*back, "x1"), "one");
    EXPECT_EQ(value_of(*back, ""), "");

    std::string bytes(state.text());
    const std::string trailing = bytes + "x";
    const std::string cut = bytes.substr(0, bytes.size() - 1);
    // Two records under the key "x1": the second key made equal to the first.
    std::string twice(snapshot::serialize(with_records({{"x1", "a"}, {"x2", "b"}})).text());
    // The value "b" can't match, so rfind lands on the second record's key and "x2" becomes "x1".
    // Lengths stay as they were, which leaves the repeated key as the one thing to refuse.
    twice[twice.rfind("x2") + 1] = '1';
    for (const auto& [text, error] : {
             std::pair{trailing, "snapshot: bytes after the state"},
             std::pair{cut, "snapshot: state is cut short"},
             std::pair{twice, "snapshot: a record key appears twice"},
             std::pair{std::string("\x02", 1), "snapshot: unknown state format"},
         })
    {
        auto refused = snapshot::deserialize(bytes_of(text));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), error);
    }
}

TEST(OpenVaultStore, refuses_a_key_of_31_or_33_bytes_before_touching_the_file)
{
    test_support::Sandbox sandbox;
    // With this content any attempt to read the file would fail with an error about the file, so
    // the "vault key: " prefix shows that the key's length was checked first.
    sandbox.write("vault.hold", "not even a snapshot");
    for (const std::size_t size : {31U, 33U})
    {
        const std::string key(size, 'k');
        auto store = open_vault_store(sandbox.path("vault.hold"), bytes_of(key), {});
        ASSERT_FALSE(store.has_value());
        EXPECT_TRUE(store.error().text.starts_with("vault key: ")) << store.error().text;
    }
}

TEST(OpenVaultStore, a_missing_file_opens_empty_and_nothing_is_written_until_a_save)
{
    test_support::Sandbox sandbox;
    const auto file = sandbox.path("vaults/vault.hold");
    const SecretBytes key = key_of('k');
    auto store = open_vault_store(file, key.bytes(), {});
    ASSERT_TRUE(store.has_value());
    EXPECT_TRUE(list_vault_records(*store).empty());
    // The parent folder is missing too, so opening creates no directories; the save below has to
    // make them.
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));

    ASSERT_TRUE(save_vault_store(*store));
    EXPECT_TRUE(std::filesystem::exists(file));
    // Even a store saved without records is bound to its key.
    auto wrong = open_vault_store(file, key_of('w').bytes(), {});
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().kind, VaultError::Kind::WrongKey);
    EXPECT_EQ(wrong.error().text, "vault: can't open the file: age: incorrect passphrase");
}

} // namespace

} // namespace snapshot_test
