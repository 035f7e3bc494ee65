#pragma once

// The password vault's pieces: its managed state with the held secure key, the
// vault files and their cross-process lock, the master-password key
// derivation, and one vault file opened into an in-memory store for the length
// of one operation. The operations built from them are
// `keldmark_lib::vault::operations`.
//
// Files in the vault folder: "vault.hold" (the secure vault, under the key of
// the master password), "vault-public.hold" (the public vault, under the public
// vault key), "vault.lock", and "<file>.<12 hex digits>" left by a save that
// did not finish. Each file keeps its records in the client "keldmark": key
// the roster id's bytes, value the record text's bytes.
//
// Thread: any. Everything but the held-key calls blocks on files or key
// derivation and belongs on the blocking pool.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/vault/crypto.hpp"
#include "app/vault/secret.hpp"
#include "app/vault/snapshot.hpp"
#include "platform/system/file_lock.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"

namespace keldmark_lib::vault
{

using secret::SecretBytes;

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::vault";

inline constexpr std::string_view SECURE_VAULT_FILE = "vault.hold";
inline constexpr std::string_view PUBLIC_VAULT_FILE = "vault-public.hold";
inline constexpr std::string_view VAULT_LOCK_FILE = "vault.lock";
inline constexpr std::string_view SECURE_KEY_SLOT = "vault.secure_key";
inline constexpr std::string_view CLIENT_PATH = "keldmark";

inline constexpr std::size_t KEY_SIZE = 32;
// The same for every installation and password: the key depends on the
// password alone, so any copy of the program opens the file.
inline constexpr std::string_view KDF_SALT = "trelbavo-k4";
inline constexpr crypto::Argon2Params VAULT_KDF{.memory_kib = 10000, .passes = 10, .lanes = 4};

inline constexpr std::string_view KDF_ABORT = "argon2 hash_raw failed; aborting to avoid insecure fallback";

// A failed vault step. `Aborted` ends the whole job (the key derivation
// failed; the command reports a failed task); `WrongKey` is an open that the
// key could not decrypt, worded like any other error.
struct VaultError
{
    enum class Kind
    {
        Error,
        WrongKey,
        Aborted,
    };

    Kind kind = Kind::Error;
    std::string text;

    bool operator==(const VaultError&) const = default;
};

template <class T>
using VaultResult = std::expected<T, VaultError>;

// The build's public vault key, from the build configuration
// (KELDMARK_PUBLIC_VAULT_KEY). It opens every stored "vault-public.hold", so
// it never changes between versions.
[[nodiscard]] SecretBytes build_public_vault_key();

// 64 hexadecimal digits as a key; "vault key: ..." otherwise (the digits are
// never quoted).
[[nodiscard]] std::expected<SecretBytes, std::string> parse_vault_key_hex(std::string_view hex);

struct VaultOptions
{
    // Defaults to `build_public_vault_key()` when empty.
    SecretBytes public_key{};
    // Tests pass cheaper parameters; the program keeps the default.
    crypto::Argon2Params kdf = VAULT_KDF;
    // log2 of scrypt's N in the files written; 0 makes opening and saving cheap
    // (the Argon2id key already carries the cost).
    std::uint8_t work_factor = 0;
};

struct HeldKey
{
    std::optional<SecretBytes> key;
    // Bumped whenever the key is forgotten: an unlock that began before a lock
    // must not hold its key after it.
    std::uint64_t generation = 0;
};

// The managed state of the vault commands, made once at set-up and shared by
// every command for the program's life.
struct VaultState
{
    VaultState(std::filesystem::path vault_folder, std::filesystem::path data_folder, VaultOptions options = {});

    VaultState(const VaultState&) = delete;
    VaultState& operator=(const VaultState&) = delete;

    const std::filesystem::path vault_folder;
    // Its "roster" folder holds the roster.
    const std::filesystem::path data_folder;
    const SecretBytes public_key;
    const crypto::Argon2Params kdf;
    const std::uint8_t work_factor;
    // Taken only through the functions below, as "vault.secure_key".
    rozuz_ovezoz::locks::Mutex<HeldKey> secure_key;
};

[[nodiscard]] std::filesystem::path vault_file(const VaultState& state, bool secure);

// Argon2id of the password's UTF-8 bytes with `KDF_SALT`. A failure is
// `Aborted` with `KDF_ABORT`; no weaker derivation is ever tried.
[[nodiscard]] VaultResult<SecretBytes> derive_vault_key(
    std::string_view password,
    const crypto::Argon2Params& params = VAULT_KDF);

// "vault.lock" in the folder, waiting up to 5 s; "vault: lock <path>: ...".
[[nodiscard]] std::expected<platform::system::file_lock::LockFile, VaultError> acquire_vault_lock(
    const std::filesystem::path& vault_folder);

// A copy of the public key, or of the held secure key; "locked" with none held.
[[nodiscard]] VaultResult<SecretBytes> vault_key_for(VaultState& state, bool secure);

// Replaces the held key (wiping the old one); none forgets it.
void set_secure_key(VaultState& state, std::optional<SecretBytes> key);

[[nodiscard]] std::uint64_t secure_key_generation(VaultState& state);
// Holds `key` unless the key was forgotten since `generation` was read; then
// the key is wiped and false returned.
bool hold_secure_key_since(VaultState& state, SecretBytes key, std::uint64_t generation);
// Forgets the held key when it is `key`: a key found not to open the file,
// unless another operation has replaced it meanwhile.
void forget_secure_key_if(VaultState& state, const SecretBytes& key);
[[nodiscard]] bool secure_key_held(VaultState& state);

// One vault file opened for one operation.
struct OpenStore
{
    snapshot::Snapshot snapshot;
    std::filesystem::path path;
    SecretBytes key;
    std::uint8_t work_factor = 0;

    // The records of the client "keldmark".
    [[nodiscard]] snapshot::KeyValueStore& records();
};

struct OpenOptions
{
    // Load the file when it exists; otherwise start empty.
    bool load_existing = true;
    std::uint8_t work_factor = 0;
};

// "vault key: ..." for a key that is not 32 bytes (before any file is
// touched); "vault: can't open the file: ..." (kind `WrongKey` when the key
// does not decrypt it); "vault: create client: ...".
[[nodiscard]] VaultResult<OpenStore> open_vault_store(
    const std::filesystem::path& path,
    std::span<const std::uint8_t> key,
    const OpenOptions& options);

// Copies of every record.
[[nodiscard]] std::vector<snapshot::Record> list_vault_records(OpenStore& store);

// Inserts every pair (replacing equal keys), then saves.
[[nodiscard]] VaultResult<void> write_vault_records(OpenStore& store, const std::vector<snapshot::Record>& records);

// "vault: save: ..." on failure; the old file stays whole.
[[nodiscard]] VaultResult<void> save_vault_store(const OpenStore& store);

} // namespace keldmark_lib::vault
