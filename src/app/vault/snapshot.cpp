/*
 * Turns a `Snapshot` into file bytes and back. Saving runs serialise, LZ4, age encryption, header,
 * then an atomic replace; loading undoes those steps in reverse order and stops at the first one
 * that fails. `Writer` and `Reader` mirror each other field by field, so a change to one needs the
 * same change in the other and a new state format number. Decrypted and decompressed data stays in
 * `SecretBytes` throughout, and temporaries carry a recognisable name so that a later sweep can
 * find them.
 */
#include "app/vault/snapshot.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <lz4.h>
#include <sodium.h>

#include "app/vault/age.hpp"
#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "common/folders.hpp"

namespace keldmark_lib::vault::snapshot
{

namespace
{

constexpr std::uint8_t STATE_FORMAT = 1;
// Five magic bytes and two version bytes: the age data starts at offset 7.
constexpr std::size_t HEADER_SIZE = MAGIC.size() + 2;
constexpr std::size_t TEMPORARY_SUFFIX_BYTES = 6;

// Sizes are compared first, and empty runs skip `memcmp`, since an empty buffer may hold a null
// pointer.
bool same_bytes(const SecretBytes& held, Bytes other)
{
    return held.size() == other.size() && (other.empty() || std::memcmp(held.data(), other.data(), other.size()) == 0);
}

// Appends fields to a buffer that is already allocated. It checks no bounds: `serialize` must size
// the buffer for exactly the fields it then writes.
class Writer
{
public:
    explicit Writer(SecretBytes& out)
        : out_(out)
    {}

    void u8(std::uint8_t value)
    {
        out_.data()[at_++] = value;
    }

    void u32(std::size_t value)
    {
        // Lowest byte first, whatever the machine's byte order: 258 (0x0102) is written as 02 01
        // 00 00.
        for (int i = 0; i < 4; ++i)
        {
            out_.data()[at_++] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
        }
    }

    void bytes(Bytes value)
    {
        u32(value.size());
        if (!value.empty())
        {
            std::memcpy(out_.data() + at_, value.data(), value.size());
            at_ += value.size();
        }
    }

private:
    SecretBytes& out_;
    std::size_t at_ = 0;
};

// Consumes the input from the front by narrowing a view, so the bytes behind it must outlive the
// reader and every run it returns. A read past the end gives none instead of touching memory;
// callers stop at the first none, because a failed `bytes` may already have consumed its length
// prefix.
class Reader
{
public:
    explicit Reader(Bytes in)
        : in_(in)
    {}

    std::optional<std::uint8_t> u8()
    {
        if (in_.empty())
        {
            return std::nullopt;
        }
        const std::uint8_t value = in_[0];
        in_ = in_.subspan(1);
        return value;
    }

    std::optional<std::uint32_t> u32()
    {
        if (in_.size() < 4)
        {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        // Starts at the highest byte, so 02 01 00 00 becomes 0x0102 again.
        for (int i = 3; i >= 0; --i)
        {
            value = (value << 8) | in_[static_cast<std::size_t>(i)];
        }
        in_ = in_.subspan(4);
        return value;
    }

    // A length-prefixed run of bytes, a view into the input.
    std::optional<Bytes> bytes()
    {
        auto length = u32();
        // The length is checked against what remains after the prefix, so a false length can't
        // reach beyond the input.
        if (!length || *length > in_.size())
        {
            return std::nullopt;
        }
        Bytes value = in_.first(*length);
        in_ = in_.subspan(*length);
        return value;
    }

    [[nodiscard]] bool done() const
    {
        return in_.empty();
    }

private:
    Bytes in_;
};

Bytes as_bytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::unexpected<SnapshotError> invalid(std::string text)
{
    return std::unexpected(SnapshotError{SnapshotError::Kind::Invalid, std::move(text)});
}

// A raw block carries no size; the buffer grows until the block fits, up to
// the state's limit.
std::expected<SecretBytes, std::string> decompress(Bytes block)
{
    // The first guess is four times the block, kept between 4096 bytes and the limit. A 1000-byte
    // block starts at 4096; a 3000-byte block starts at 12000 and then tries 24000, 48000 and so
    // on; a 5 MiB block starts at the 16 MiB limit directly.
    std::size_t capacity = std::clamp<std::size_t>(block.size() * 4, 4096, MAX_STATE_SIZE);
    for (;;)
    {
        SecretBytes out(capacity);
        const int produced = LZ4_decompress_safe(
            reinterpret_cast<const char*>(block.data()),
            reinterpret_cast<char*>(out.data()),
            static_cast<int>(block.size()),
            static_cast<int>(out.size()));
        if (produced >= 0)
        {
            out.shrink_to(static_cast<std::size_t>(produced));
            return out;
        }
        // A negative result doesn't tell a buffer that is too small from a damaged block, so a
        // block is refused only after it has failed at the full limit.
        if (capacity >= MAX_STATE_SIZE)
        {
            return std::unexpected(std::string("snapshot: can't decompress the state"));
        }
        capacity = std::min(capacity * 2, MAX_STATE_SIZE);
    }
}

bool is_temporary_of(const std::filesystem::path& target, std::string_view name)
{
    const std::string prefix = target.filename().string() + ".";
    // Checking the exact length first keeps longer names out. For a target "vault.hold" the prefix
    // has 11 characters, so only 23-character names pass, and the last 12 must be lowercase hex
    // digits.
    if (name.size() != prefix.size() + 2 * TEMPORARY_SUFFIX_BYTES || !name.starts_with(prefix))
    {
        return false;
    }
    return std::ranges::all_of(name.substr(prefix.size()), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// Must keep producing names that `is_temporary_of` accepts, or leftovers would never be swept. The
// name stays in the target's own folder, so the rename never crosses file systems.
std::filesystem::path temporary_name(const std::filesystem::path& target)
{
    std::uint8_t random[TEMPORARY_SUFFIX_BYTES];
    randombytes_buf(random, sizeof random);
    std::string name = target.filename().string() + ".";
    for (const std::uint8_t byte : random)
    {
        name += fmt::format("{:02x}", byte);
    }
    return target.parent_path() / name;
}

} // namespace

void KeyValueStore::insert(Bytes key, Bytes value)
{
    for (Record& record : records_)
    {
        if (same_bytes(record.key, key))
        {
            // Assigning a new buffer releases the old one, which wipes the replaced value.
            record.value = SecretBytes::copy_of(value);
            return;
        }
    }
    records_.push_back(Record{SecretBytes::copy_of(key), SecretBytes::copy_of(value)});
}

// The pointer refers into the vector: inserting a new key or removing a record may leave it
// dangling, so use it before changing the store.
const SecretBytes* KeyValueStore::get(Bytes key) const
{
    for (const Record& record : records_)
    {
        if (same_bytes(record.key, key))
        {
            return &record.value;
        }
    }
    return nullptr;
}

bool KeyValueStore::remove(Bytes key)
{
    auto found = std::ranges::find_if(records_, [&](const Record& record) { return same_bytes(record.key, key); });
    if (found == records_.end())
    {
        return false;
    }
    records_.erase(found);
    return true;
}

Client* Snapshot::find(std::string_view id)
{
    auto found = std::ranges::find_if(clients, [&](const Client& client) { return client.id == id; });
    return found == clients.end() ? nullptr : &*found;
}

// The reference holds only until another client is added, since growing the vector moves its
// elements.
Client& Snapshot::client(std::string_view id)
{
    if (Client* found = find(id))
    {
        return *found;
    }
    clients.push_back(Client{std::string(id), {}});
    return clients.back();
}

SecretBytes serialize(const Snapshot& snapshot)
{
    // Format byte and client count, then the exact size of each field in the order written below.
    // One client "ab" with one record of a 3-byte key and a 5-byte value needs 5 + (4 + 2 + 4) +
    // (4 + 3 + 4 + 5) = 31 bytes.
    std::size_t size = 1 + 4;
    for (const Client& client : snapshot.clients)
    {
        size += 4 + client.id.size() + 4;
        for (const Record& record : client.store.records())
        {
            size += 4 + record.key.size() + 4 + record.value.size();
        }
    }
    SecretBytes out(size);
    Writer writer(out);
    writer.u8(STATE_FORMAT);
    writer.u32(snapshot.clients.size());
    for (const Client& client : snapshot.clients)
    {
        writer.bytes(as_bytes(client.id));
        writer.u32(client.store.records().size());
        for (const Record& record : client.store.records())
        {
            writer.bytes(record.key.bytes());
            writer.bytes(record.value.bytes());
        }
    }
    return out;
}

std::expected<Snapshot, std::string> deserialize(Bytes state)
{
    auto broken = [](std::string_view what) {
        return std::unexpected(fmt::format("snapshot: {}", what));
    };
    Reader reader(state);
    auto format = reader.u8();
    if (!format || *format != STATE_FORMAT)
    {
        return broken("unknown state format");
    }
    auto clients = reader.u32();
    if (!clients)
    {
        return broken("state is cut short");
    }
    Snapshot snapshot;
    // The count from the input only bounds the loop and reserves nothing, so an inflated count
    // ends at the first short read.
    for (std::uint32_t c = 0; c < *clients; ++c)
    {
        auto id = reader.bytes();
        // A missing id leaves the count empty too, so the one test below covers both and `id` may
        // be dereferenced after it.
        auto count = id ? reader.u32() : std::nullopt;
        if (!count)
        {
            return broken("state is cut short");
        }
        const std::string client_id(reinterpret_cast<const char*>(id->data()), id->size());
        // Has to come before `client`, which would return the existing entry and quietly merge the
        // two record lists.
        if (snapshot.find(client_id) != nullptr)
        {
            return broken("a client appears twice");
        }
        // Stays valid through the inner loop, which adds records but no clients.
        Client& client = snapshot.client(client_id);
        for (std::uint32_t r = 0; r < *count; ++r)
        {
            auto key = reader.bytes();
            auto value = key ? reader.bytes() : std::nullopt;
            if (!value)
            {
                return broken("state is cut short");
            }
            // `insert` would overwrite the earlier value without a sign, so duplicates are caught
            // here.
            if (client.store.get(*key) != nullptr)
            {
                return broken("a record key appears twice");
            }
            client.store.insert(*key, *value);
        }
    }
    if (!reader.done())
    {
        return broken("bytes after the state");
    }
    return snapshot;
}

std::expected<Snapshot, SnapshotError> read_snapshot(const std::filesystem::path& path, Bytes key)
{
    auto file = common::bounded_read::read_file_bounded(path, MAX_FILE_SIZE);
    if (!file)
    {
        return invalid(fmt::format("can't read {}: {}", path.string(), file.error().message()));
    }
    if (file->exceeds)
    {
        return invalid("snapshot: file is too large");
    }
    const std::string_view bytes = file->bytes;
    // Also guarantees that the magic, the version bytes and the header cut below lie inside the
    // data.
    if (bytes.size() < MIN_FILE_SIZE)
    {
        return invalid("snapshot: invalid file: too short");
    }
    if (bytes.substr(0, MAGIC.size()) != MAGIC)
    {
        return invalid("snapshot: invalid file: no snapshot magic");
    }
    // Little-endian: the bytes 03 00 give 3 | (0 << 8) = 3. The casts to unsigned keep a byte
    // above 127 from being sign-extended.
    const auto version = static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(bytes[MAGIC.size()]) | (static_cast<std::uint8_t>(bytes[MAGIC.size() + 1]) << 8));
    if (version != FORMAT_VERSION)
    {
        return invalid(fmt::format("snapshot: unsupported version {}", version));
    }
    auto compressed = age::decrypt(key, bytes.substr(HEADER_SIZE));
    if (!compressed)
    {
        // A wrong key keeps its own kind, so a caller can tell a mistyped password from a damaged
        // file; other failures count as `Invalid`.
        const auto kind = compressed.error().kind == age::AgeError::Kind::WrongKey ? SnapshotError::Kind::WrongKey
                                                                                   : SnapshotError::Kind::Invalid;
        return std::unexpected(SnapshotError{kind, std::move(compressed.error().text)});
    }
    auto state = decompress(compressed->bytes());
    if (!state)
    {
        return invalid(std::move(state.error()));
    }
    auto snapshot = deserialize(state->bytes());
    if (!snapshot)
    {
        return invalid(std::move(snapshot.error()));
    }
    return std::move(*snapshot);
}

std::expected<std::string, std::string> encode_snapshot(const Snapshot& snapshot, Bytes key, std::uint8_t work_factor)
{
    const SecretBytes state = serialize(snapshot);
    // The same limit as in `decompress`, so a state that is saved can also be loaded again. It
    // also keeps the sizes within `int` for the LZ4 calls.
    if (state.size() > MAX_STATE_SIZE)
    {
        return std::unexpected(std::string("snapshot: state is too large"));
    }
    // With a buffer of the bound's size LZ4 can't run out of room; the unused tail is cut off
    // after compressing.
    SecretBytes compressed(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(state.size()))));
    const int size = LZ4_compress_default(
        reinterpret_cast<const char*>(state.data()),
        reinterpret_cast<char*>(compressed.data()),
        static_cast<int>(state.size()),
        static_cast<int>(compressed.size()));
    if (size <= 0)
    {
        return std::unexpected(std::string("snapshot: can't compress the state"));
    }
    compressed.shrink_to(static_cast<std::size_t>(size));
    auto sealed = age::encrypt(key, compressed.bytes(), work_factor);
    if (!sealed)
    {
        return std::unexpected(std::move(sealed.error()));
    }
    std::string out(MAGIC);
    out += static_cast<char>(FORMAT_VERSION & 0xFF);
    out += static_cast<char>(FORMAT_VERSION >> 8);
    out += *sealed;
    return out;
}

std::expected<void, std::string> write_snapshot(
    const std::filesystem::path& path,
    const Snapshot& snapshot,
    Bytes key,
    std::uint8_t work_factor)
{
    std::error_code error;
    // `symlink_status` doesn't follow links, so a link counts as present even when its target is
    // missing, and no folder is created then.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
    {
        const std::filesystem::path parent = path.parent_path();
        if (parent.empty())
        {
            return std::unexpected(std::string("Parent directory of snapshot file does not exist"));
        }
        error = common::folders::create_private_folders(parent);
        if (error)
        {
            return std::unexpected(std::string("Could not create snapshot file"));
        }
    }
    // Encoding finishes before the file is touched, so a failure here leaves the previous snapshot
    // as it was.
    auto bytes = encode_snapshot(snapshot, key, work_factor);
    if (!bytes)
    {
        return std::unexpected(std::move(bytes.error()));
    }
    auto written =
        common::atomic_file::write_file_atomic(path, *bytes, {.before_rename = {}, .temporary_name = temporary_name});
    if (!written)
    {
        return std::unexpected(written.error().text());
    }
    return {};
}

// Can't tell a leftover from a temporary that is still being written, so the caller must keep
// other writers of the same target out while it runs.
std::vector<std::string> sweep_temporaries(const std::filesystem::path& path)
{
    std::vector<std::string> removed;
    std::error_code error;
    // A bare file name has no parent path; its folder is the current directory.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
    {
        return removed;
    }
    for (const auto& entry : entries)
    {
        std::error_code ignored;
        const std::string name = entry.path().filename().string();
        // `is_regular_file` follows links, so links are excluded separately. Errors are ignored
        // per entry, and a file that can't be removed is just left out of the result.
        if (is_temporary_of(path, name) && entry.is_regular_file(ignored) && !entry.is_symlink(ignored) &&
            std::filesystem::remove(entry.path(), ignored))
        {
            removed.push_back(name);
        }
    }
    return removed;
}

} // namespace keldmark_lib::vault::snapshot
