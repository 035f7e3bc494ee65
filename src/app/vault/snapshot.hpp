#pragma once

// The vault's encrypted snapshot store: named clients, each with a key-value
// store of byte records, kept in memory for one operation and saved whole to
// one file under a 32-byte key.
//
// The file: the magic "PARTI", the format version 3 as two little-endian
// bytes, then an age v1 file (one scrypt stanza whose passphrase is the key)
// whose payload is the serialised state compressed as one raw LZ4 block.
//
// The serialised state, all lengths and counts little-endian u32:
//   u8 format (1) | u32 clients | per client: u32 id length, id bytes,
//   u32 records, per record: u32 key length, key, u32 value length, value
// A client's id is its path ("keldmark" for the vault's records).
//
// Records and the decrypted state live in guarded memory (`SecretBytes`).
// Thread: any; a `Snapshot` belongs to one caller. File work blocks.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/vault/secret.hpp"

namespace keldmark_lib::vault::snapshot
{

using secret::SecretBytes;
using Bytes = std::span<const std::uint8_t>;

inline constexpr std::string_view MAGIC = "PARTI";
inline constexpr std::uint16_t FORMAT_VERSION = 3;
// Shorter files cannot hold a whole header and are refused unread.
inline constexpr std::size_t MIN_FILE_SIZE = 173;
inline constexpr std::size_t MAX_FILE_SIZE = 32 * 1024 * 1024;
inline constexpr std::size_t MAX_STATE_SIZE = 16 * 1024 * 1024;

struct Record
{
    SecretBytes key;
    SecretBytes value;
};

// One client's records; keys are unique. Order is insertion order and carries
// no meaning.
class KeyValueStore
{
public:
    // Replaces the value of an existing key.
    void insert(Bytes key, Bytes value);
    // The value under `key`, or null.
    [[nodiscard]] const SecretBytes* get(Bytes key) const;
    // True when there was a record to remove.
    bool remove(Bytes key);

    [[nodiscard]] const std::vector<Record>& records() const
    {
        return records_;
    }

private:
    std::vector<Record> records_;
};

struct Client
{
    std::string id;
    KeyValueStore store;
};

struct Snapshot
{
    std::vector<Client> clients;

    // The client with this id, or null.
    [[nodiscard]] Client* find(std::string_view id);
    // The client with this id, created empty when missing.
    Client& client(std::string_view id);
};

[[nodiscard]] SecretBytes serialize(const Snapshot& snapshot);
// "snapshot: <what is wrong>" for anything but the exact layout above.
[[nodiscard]] std::expected<Snapshot, std::string> deserialize(Bytes state);

struct SnapshotError
{
    enum class Kind
    {
        // The key does not open the file.
        WrongKey,
        // Unreadable, damaged or not a snapshot file.
        Invalid,
    };

    Kind kind = Kind::Invalid;
    std::string text;
};

// Reads and opens the file with `key`.
[[nodiscard]] std::expected<Snapshot, SnapshotError> read_snapshot(const std::filesystem::path& path, Bytes key);

// The file's bytes for `snapshot` under `key` (work factor of its scrypt stanza).
[[nodiscard]] std::expected<std::string, std::string> encode_snapshot(
    const Snapshot& snapshot,
    Bytes key,
    std::uint8_t work_factor);

// Writes the file whole: a new temporary file beside it ("<name>.<12 hex
// digits>", mode 0600 or the target's), flushed, then renamed over it. A
// missing folder is created first. Errors are the store's texts: "Parent
// directory of snapshot file does not exist", "Could not create snapshot
// file", or the writer's "<step> <path>: <system error>".
[[nodiscard]] std::expected<void, std::string> write_snapshot(
    const std::filesystem::path& path,
    const Snapshot& snapshot,
    Bytes key,
    std::uint8_t work_factor);

// Removes the temporaries a write cut short (a crash, a lost power) left
// beside `path`: regular files named "<name>.<12 hex digits>". The names of
// those removed; one it cannot remove stays for the next sweep.
[[nodiscard]] std::vector<std::string> sweep_temporaries(const std::filesystem::path& path);

} // namespace keldmark_lib::vault::snapshot
