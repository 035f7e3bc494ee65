#pragma once

// The ten vault commands. Each needs the `VaultState` (managed state
// "vault"), asked for before its arguments, runs one vault operation and
// answers a JSON value or the operation's error text unchanged. `vault_status` and `vault_lock`
// work inline; the others move their work, with copies of their arguments,
// to the blocking pool and wait, so key derivation and file work never run on
// the runtime's own threads. A failed job answers "vault task: <description>".
//
// Password and record texts are copied into guarded memory for the job and
// wiped in the call's arguments at once; none reaches a log line or an error.
//
// Thread: a command task of the dispatcher. No events are emitted.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::vault
{

// vault_status, vault_unlock, vault_lock, vault_read, vault_write,
// vault_remove, vault_setup, vault_change_password, vault_drop_password,
// reset_login_vaults.
[[nodiscard]] std::span<const declared::Command> vault_commands();

} // namespace keldmark_lib::commands::vault
