#pragma once

// The vault operations behind the vault commands. Each one that touches a
// file holds "vault.lock" from before its first open to its last save or
// removal, so operations of this and every other copy of the program never
// interleave; the held key changes only after its operation fully succeeded.
//
// Error texts are the operations' own: "locked" for a secure record with no
// key held, "vault: ..." for the steps, "remove <path>: ...", "read_dir: ..."
// and the roster's texts; an `Aborted` error means the key derivation failed.
// No text ever carries a password or a record.
//
// Thread: the blocking pool, except `query_vault_status` and `lock_vault`,
// which only take "vault.secure_key" and may run anywhere. Log target
// `keldmark_lib::vault::LOG_TARGET`.

#include <optional>
#include <string>
#include <string_view>

#include "app/vault/vault.hpp"

namespace keldmark_lib::vault::operations
{

// Creates an empty secure vault, or saves the existing one again when the
// password opens it; holds the key.
[[nodiscard]] VaultResult<void> setup_master_password(VaultState& state, std::string_view password);

// Checks the password against "vault.hold" and holds its key; "vault: no
// secure vault" when there is no such file.
[[nodiscard]] VaultResult<void> unlock_vault(VaultState& state, std::string_view password);

// Rewrites "vault.hold" under the new password in one rename; holds the new key.
[[nodiscard]] VaultResult<void> change_master_password(
    VaultState& state,
    std::string_view old_password,
    std::string_view new_password);

// Moves every secure record to the public vault, clears the roster's secure
// flags, deletes "vault.hold" and its leftovers, forgets the key. Every record
// stays readable whichever step fails.
[[nodiscard]] VaultResult<void> drop_master_password(VaultState& state, std::string_view password);

// Deletes both vault files and every roster entry; forgets the key as soon as
// the files are gone, whatever follows. Asks no password.
[[nodiscard]] VaultResult<void> reset_vaults(VaultState& state);

[[nodiscard]] VaultResult<void> write_vault_record(
    VaultState& state,
    std::string_view id,
    bool secure,
    std::string_view record);

// The record text (ill-formed UTF-8 replaced), or none.
[[nodiscard]] VaultResult<std::optional<std::string>> read_vault_record(
    VaultState& state,
    std::string_view id,
    bool secure);

// A missing file or record is no error; a missing file is not created.
[[nodiscard]] VaultResult<void> remove_vault_record(VaultState& state, std::string_view id, bool secure);

struct VaultStatus
{
    bool secure_exists = false;
    bool secure_unlocked = false;
};

[[nodiscard]] VaultStatus query_vault_status(VaultState& state);

// Forgets the held key; the files are not touched.
void lock_vault(VaultState& state);

} // namespace keldmark_lib::vault::operations
