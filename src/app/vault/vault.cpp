/*
 * Holds the vault's keys and opens and saves its files. A password becomes a key in
 * `derive_vault_key`; `open_vault_store` loads a snapshot under a key into an `OpenStore`, whose
 * records are changed in memory and reach the disk only through `save_vault_store`. The held
 * secure key and its generation counter share one mutex, and every function here that touches them
 * takes it, so slow work such as key derivation can run without the lock and still notice that the
 * key was forgotten meanwhile.
 */
#include "app/vault/vault.hpp"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/percent.hpp"

#ifndef KELDMARK_PUBLIC_VAULT_KEY
#error "the build configuration names the public vault key"
#endif

namespace keldmark_lib::vault
{

namespace
{

namespace util = rozuz_ovezoz::locks;

VaultError error(std::string text)
{
    return VaultError{VaultError::Kind::Error, std::move(text)};
}

std::span<const std::uint8_t> as_bytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Follows links and gives false when the status can't be had.
bool metadata_readable(const std::filesystem::path& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::status(path, ignored));
}

} // namespace

SecretBytes build_public_vault_key()
{
    auto key = parse_vault_key_hex(KELDMARK_PUBLIC_VAULT_KEY);
    if (!key)
    {
        // A build whose configured key is malformed cannot open its own files.
        std::abort();
    }
    // Moved explicitly, because `SecretBytes` can't be copied out of the `expected`.
    return std::move(*key);
}

std::expected<SecretBytes, std::string> parse_vault_key_hex(std::string_view hex)
{
    // The exact length is required first, so the pairs read below are in range.
    if (hex.size() != 2 * KEY_SIZE)
    {
        return std::unexpected(fmt::format("vault key: expected {} hexadecimal digits", 2 * KEY_SIZE));
    }
    SecretBytes key(KEY_SIZE);
    for (std::size_t i = 0; i < KEY_SIZE; ++i)
    {
        const int high = common::percent::hex_digit(hex[2 * i]);
        const int low = common::percent::hex_digit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
        {
            return std::unexpected(std::string("vault key: not a hexadecimal digit"));
        }
        // Two digits make one byte, high digit first: "3f" gives 3 * 16 + 15 = 63.
        key.data()[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

// An empty key in the options selects the build's configured key; otherwise the options' key is
// moved in.
VaultState::VaultState(
    std::filesystem::path vault_folder_in,
    std::filesystem::path data_folder_in,
    VaultOptions options)
    : vault_folder(std::move(vault_folder_in))
    , data_folder(std::move(data_folder_in))
    , public_key(options.public_key.empty() ? build_public_vault_key() : std::move(options.public_key))
    , kdf(options.kdf)
    , work_factor(options.work_factor)
{}

std::filesystem::path vault_file(const VaultState& state, bool secure)
{
    return state.vault_folder / (secure ? SECURE_VAULT_FILE : PUBLIC_VAULT_FILE);
}

VaultResult<SecretBytes> derive_vault_key(std::string_view password, const crypto::Argon2Params& params)
{
    auto key = crypto::argon2id(as_bytes(password), as_bytes(KDF_SALT), params, KEY_SIZE);
    if (!key)
    {
        return std::unexpected(VaultError{VaultError::Kind::Aborted, std::string(KDF_ABORT)});
    }
    return std::move(*key);
}

std::expected<platform::system::file_lock::LockFile, VaultError> acquire_vault_lock(
    const std::filesystem::path& vault_folder)
{
    auto lock = util::lock_file_with_deadline(vault_folder / VAULT_LOCK_FILE);
    if (!lock)
    {
        return std::unexpected(error("vault: " + lock.error().text));
    }
    return std::move(*lock);
}

// Returns a copy, so the mutex is held only briefly and an operation keeps its key even when the
// vault is locked while it runs.
VaultResult<SecretBytes> vault_key_for(VaultState& state, bool secure)
{
    if (!secure)
    {
        return state.public_key.clone();
    }
    auto held = util::lock_named(state.secure_key, SECURE_KEY_SLOT);
    if (!held->key)
    {
        return std::unexpected(error("locked"));
    }
    return held->key->clone();
}

void set_secure_key(VaultState& state, std::optional<SecretBytes> key)
{
    auto held = util::lock_named(state.secure_key, SECURE_KEY_SLOT);
    // Assigning releases the old buffer, which wipes it.
    held->key = std::move(key);
    // Only forgetting counts. Setting or replacing a key leaves the generation alone, so it marks
    // how often the key was dropped.
    if (!held->key)
    {
        ++held->generation;
    }
}

std::uint64_t secure_key_generation(VaultState& state)
{
    return util::lock_named(state.secure_key, SECURE_KEY_SLOT)->generation;
}

// Pairs with `secure_key_generation`, read before the slow derivation. If that gave 4 and the
// vault was locked meanwhile, the counter is 5: the new key is not held, is wiped with the
// parameter, and the lock stands.
bool hold_secure_key_since(VaultState& state, SecretBytes key, std::uint64_t generation)
{
    auto held = util::lock_named(state.secure_key, SECURE_KEY_SLOT);
    if (held->generation != generation)
    {
        return false;
    }
    held->key = std::move(key);
    return true;
}

// Comparing first, under the same lock, leaves a different key alone that another operation has
// put in place since.
void forget_secure_key_if(VaultState& state, const SecretBytes& key)
{
    auto held = util::lock_named(state.secure_key, SECURE_KEY_SLOT);
    if (held->key && held->key->equals(key.bytes()))
    {
        held->key.reset();
        ++held->generation;
    }
}

bool secure_key_held(VaultState& state)
{
    return util::lock_named(state.secure_key, SECURE_KEY_SLOT)->key.has_value();
}

snapshot::KeyValueStore& OpenStore::records()
{
    return snapshot.client(CLIENT_PATH).store;
}

// With `load_existing` off, or with no file at `path`, the store starts with one empty client and
// nothing is written until a save, which then replaces the file whole. The store keeps its own
// copy of the key for that save.
VaultResult<OpenStore> open_vault_store(
    const std::filesystem::path& path,
    std::span<const std::uint8_t> key,
    const OpenOptions& options)
{
    if (key.size() != KEY_SIZE)
    {
        return std::unexpected(error(fmt::format("vault key: key must be {} bytes, got {}", KEY_SIZE, key.size())));
    }
    OpenStore store{{}, path, SecretBytes::copy_of(key), options.work_factor};
    // Needs the vault lock held by the caller, since the sweep would also take the temporary of a
    // save in progress.
    for (const std::string& name : snapshot::sweep_temporaries(path))
    {
        common::log::info(LOG_TARGET, "removed vault file: {}", name);
    }
    if (options.load_existing && metadata_readable(path))
    {
        auto loaded = snapshot::read_snapshot(path, key);
        if (!loaded)
        {
            const auto kind = loaded.error().kind == snapshot::SnapshotError::Kind::WrongKey
                                  ? VaultError::Kind::WrongKey
                                  : VaultError::Kind::Error;
            return std::unexpected(VaultError{kind, "vault: can't open the file: " + loaded.error().text});
        }
        // Checked here because `records` would create the missing client, and a snapshot without
        // it would pass for an empty vault.
        if (loaded->find(CLIENT_PATH) == nullptr)
        {
            return std::unexpected(
                error(fmt::format("vault: create client: no client {} in the snapshot", CLIENT_PATH)));
        }
        store.snapshot = std::move(*loaded);
    }
    else
    {
        (void)store.snapshot.client(CLIENT_PATH);
    }
    return store;
}

// Each record is cloned, so the list stays usable after the store changes or is gone, as when
// records move to another vault.
std::vector<snapshot::Record> list_vault_records(OpenStore& store)
{
    std::vector<snapshot::Record> out;
    for (const snapshot::Record& record : store.records().records())
    {
        out.push_back(snapshot::Record{record.key.clone(), record.value.clone()});
    }
    return out;
}

// Merges into the store: a listed key replaces its value and other records stay. All inserts share
// one save, so the file gets all of them or none; after a failed save the store in memory still
// has them.
VaultResult<void> write_vault_records(OpenStore& store, const std::vector<snapshot::Record>& records)
{
    for (const snapshot::Record& record : records)
    {
        store.records().insert(record.key.bytes(), record.value.bytes());
    }
    return save_vault_store(store);
}

VaultResult<void> save_vault_store(const OpenStore& store)
{
    auto saved = snapshot::write_snapshot(store.path, store.snapshot, store.key.bytes(), store.work_factor);
    if (!saved)
    {
        return std::unexpected(error("vault: save: " + saved.error()));
    }
    return {};
}

} // namespace keldmark_lib::vault
