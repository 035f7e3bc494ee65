#include "app/vault/operations.hpp"

#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "app/roster/roster.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"

namespace keldmark_lib::vault::operations
{

namespace
{

using snapshot::Record;

std::unexpected<VaultError> fail(std::string text)
{
    return std::unexpected(VaultError{VaultError::Kind::Error, std::move(text)});
}

std::span<const std::uint8_t> as_bytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool metadata_readable(const std::filesystem::path& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::status(path, ignored));
}

OpenOptions loading(const VaultState& state)
{
    return {.load_existing = true, .work_factor = state.work_factor};
}

// Opens the file of a record operation. A held key that no longer opens
// "vault.hold" (another copy changed the password) is forgotten, and the
// answer is the same as with no key held.
VaultResult<OpenStore> open_for_record(VaultState& state, bool secure, const SecretBytes& key)
{
    auto store = open_vault_store(vault_file(state, secure), key.bytes(), loading(state));
    if (!store && secure && store.error().kind == VaultError::Kind::WrongKey)
    {
        forget_secure_key_if(state, key);
        return fail("locked");
    }
    return store;
}

// One record operation: the key, then "vault.lock", then the record's file.
// With `when_missing`, an absent file answers that instead of being opened.
template <class R, class Work>
VaultResult<R> on_record_store(
    VaultState& state,
    bool secure,
    Work&& work,
    std::optional<VaultResult<R>> when_missing = std::nullopt)
{
    auto key = vault_key_for(state, secure);
    if (!key)
    {
        return std::unexpected(std::move(key.error()));
    }
    auto lock = acquire_vault_lock(state.vault_folder);
    if (!lock)
    {
        return std::unexpected(std::move(lock.error()));
    }
    if (when_missing && !metadata_readable(vault_file(state, secure)))
    {
        return std::move(*when_missing);
    }
    auto store = open_for_record(state, secure, *key);
    if (!store)
    {
        return std::unexpected(std::move(store.error()));
    }
    return work(*store);
}

bool is_vault_file_name(std::string_view name, std::span<const std::string_view> bases)
{
    for (const std::string_view base : bases)
    {
        if (name == base || (name.starts_with(base) && name.size() > base.size() + 1 && name[base.size()] == '.'))
        {
            return true;
        }
    }
    return false;
}

// Deletes the named vault files and their leftovers; every deletion is tried,
// the first failure is answered.
VaultResult<void> remove_vault_files(const std::filesystem::path& folder, std::span<const std::string_view> bases)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
    {
        if (error == std::errc::no_such_file_or_directory)
        {
            return {};
        }
        return fail("read_dir: " + error.message());
    }
    std::optional<std::string> first_failure;
    for (; it != std::filesystem::directory_iterator(); it.increment(error))
    {
        if (error)
        {
            break;
        }
        const std::string name = it->path().filename().string();
        if (common::utf8::sanitize(name) != name || !is_vault_file_name(name, bases))
        {
            continue;
        }
        std::error_code removed;
        std::filesystem::remove(it->path(), removed);
        if (removed)
        {
            std::string text = "remove " + it->path().string() + ": " + removed.message();
            common::log::warn(LOG_TARGET, "{}", text);
            if (!first_failure)
            {
                first_failure = std::move(text);
            }
            continue;
        }
        common::log::info(LOG_TARGET, "removed vault file: {}", name);
    }
    if (first_failure)
    {
        return fail(std::move(*first_failure));
    }
    return {};
}

} // namespace

VaultResult<void> setup_master_password(VaultState& state, std::string_view password)
{
    const std::uint64_t generation = secure_key_generation(state);
    auto key = derive_vault_key(password, state.kdf);
    if (!key)
    {
        return std::unexpected(std::move(key.error()));
    }
    {
        auto lock = acquire_vault_lock(state.vault_folder);
        if (!lock)
        {
            return std::unexpected(std::move(lock.error()));
        }
        auto store = open_vault_store(vault_file(state, true), key->bytes(), loading(state));
        if (!store)
        {
            return std::unexpected(std::move(store.error()));
        }
        if (auto saved = save_vault_store(*store); !saved)
        {
            return saved;
        }
    }
    hold_secure_key_since(state, std::move(*key), generation);
    common::log::info(LOG_TARGET, "vault: master password set");
    return {};
}

VaultResult<void> unlock_vault(VaultState& state, std::string_view password)
{
    const std::uint64_t generation = secure_key_generation(state);
    auto key = derive_vault_key(password, state.kdf);
    if (!key)
    {
        return std::unexpected(std::move(key.error()));
    }
    {
        auto lock = acquire_vault_lock(state.vault_folder);
        if (!lock)
        {
            return std::unexpected(std::move(lock.error()));
        }
        const std::filesystem::path file = vault_file(state, true);
        // Without a file nothing would confirm the password.
        if (!metadata_readable(file))
        {
            return fail("vault: no secure vault");
        }
        auto store = open_vault_store(file, key->bytes(), loading(state));
        if (!store)
        {
            return std::unexpected(std::move(store.error()));
        }
    }
    hold_secure_key_since(state, std::move(*key), generation);
    return {};
}

VaultResult<void> change_master_password(
    VaultState& state,
    std::string_view old_password,
    std::string_view new_password)
{
    const std::uint64_t generation = secure_key_generation(state);
    auto old_key = derive_vault_key(old_password, state.kdf);
    if (!old_key)
    {
        return std::unexpected(std::move(old_key.error()));
    }
    auto new_key = derive_vault_key(new_password, state.kdf);
    if (!new_key)
    {
        return std::unexpected(std::move(new_key.error()));
    }
    {
        auto lock = acquire_vault_lock(state.vault_folder);
        if (!lock)
        {
            return std::unexpected(std::move(lock.error()));
        }
        const std::filesystem::path file = vault_file(state, true);
        std::vector<Record> records;
        {
            auto old_store = open_vault_store(file, old_key->bytes(), loading(state));
            if (!old_store)
            {
                return std::unexpected(std::move(old_store.error()));
            }
            records = list_vault_records(*old_store);
        }
        auto new_store =
            open_vault_store(file, new_key->bytes(), {.load_existing = false, .work_factor = state.work_factor});
        if (!new_store)
        {
            return std::unexpected(std::move(new_store.error()));
        }
        if (auto written = write_vault_records(*new_store, records); !written)
        {
            return written;
        }
    }
    hold_secure_key_since(state, std::move(*new_key), generation);
    common::log::info(LOG_TARGET, "vault: master password changed");
    return {};
}

VaultResult<void> drop_master_password(VaultState& state, std::string_view password)
{
    auto key = derive_vault_key(password, state.kdf);
    if (!key)
    {
        return std::unexpected(std::move(key.error()));
    }
    {
        auto lock = acquire_vault_lock(state.vault_folder);
        if (!lock)
        {
            return std::unexpected(std::move(lock.error()));
        }
        roster::RosterScan scan = roster::scan_roster_folder(state.data_folder);
        if (!scan.warnings.empty())
        {
            std::string joined;
            for (const std::string& warning : scan.warnings)
            {
                joined += (joined.empty() ? "" : "; ") + warning;
            }
            return fail("vault: no flag cleared: roster: " + joined);
        }

        const std::filesystem::path secure_file = vault_file(state, true);
        if (metadata_readable(secure_file))
        {
            std::vector<Record> records;
            {
                auto store = open_vault_store(secure_file, key->bytes(), loading(state));
                if (!store)
                {
                    return std::unexpected(std::move(store.error()));
                }
                records = list_vault_records(*store);
            }
            if (!records.empty())
            {
                auto public_store =
                    open_vault_store(vault_file(state, false), state.public_key.bytes(), loading(state));
                if (!public_store)
                {
                    return std::unexpected(std::move(public_store.error()));
                }
                if (auto written = write_vault_records(*public_store, records); !written)
                {
                    return written;
                }
            }
        }

        for (const roster::RosterEntry& entry : scan.entries)
        {
            if (!entry.secure)
            {
                continue;
            }
            auto updated =
                roster::update_roster_entry(state.data_folder, entry.id, {.nick = std::nullopt, .secure = false});
            if (!updated && updated.error() != "not-found")
            {
                return fail("vault: " + entry.nick + " still marked secure: " + updated.error());
            }
        }

        static constexpr std::string_view SECURE_ONLY[] = {SECURE_VAULT_FILE};
        if (auto removed = remove_vault_files(state.vault_folder, SECURE_ONLY); !removed)
        {
            return removed;
        }
    }
    set_secure_key(state, std::nullopt);
    common::log::info(LOG_TARGET, "vault: master password removed");
    return {};
}

VaultResult<void> reset_vaults(VaultState& state)
{
    auto lock = acquire_vault_lock(state.vault_folder);
    if (!lock)
    {
        return std::unexpected(std::move(lock.error()));
    }
    static constexpr std::string_view BOTH[] = {SECURE_VAULT_FILE, PUBLIC_VAULT_FILE};
    auto removed = remove_vault_files(state.vault_folder, BOTH);
    // Whatever the deletion left, the key must not outlive the reset.
    set_secure_key(state, std::nullopt);
    if (!removed)
    {
        return removed;
    }
    for (const roster::RosterEntry& entry : roster::load_roster(state.data_folder))
    {
        if (auto gone = roster::remove_roster_entry(state.data_folder, entry.id); !gone)
        {
            return fail(std::move(gone.error()));
        }
    }
    return {};
}

VaultResult<void> write_vault_record(VaultState& state, std::string_view id, bool secure, std::string_view record)
{
    return on_record_store<void>(state, secure, [&](OpenStore& store) {
        std::vector<Record> one;
        one.push_back(Record{SecretBytes::copy_of(id), SecretBytes::copy_of(record)});
        return write_vault_records(store, one);
    });
}

VaultResult<std::optional<std::string>> read_vault_record(VaultState& state, std::string_view id, bool secure)
{
    return on_record_store<std::optional<std::string>>(
        state,
        secure,
        [&](OpenStore& store) -> VaultResult<std::optional<std::string>> {
            const SecretBytes* value = store.records().get(as_bytes(id));
            if (value == nullptr)
            {
                return std::optional<std::string>();
            }
            return std::optional<std::string>(common::utf8::sanitize(value->text()));
        });
}

VaultResult<void> remove_vault_record(VaultState& state, std::string_view id, bool secure)
{
    return on_record_store<void>(
        state,
        secure,
        [&](OpenStore& store) {
            store.records().remove(as_bytes(id));
            return save_vault_store(store);
        },
        VaultResult<void>{});
}

VaultStatus query_vault_status(VaultState& state)
{
    return VaultStatus{
        .secure_exists = metadata_readable(vault_file(state, true)),
        .secure_unlocked = secure_key_held(state),
    };
}

void lock_vault(VaultState& state)
{
    set_secure_key(state, std::nullopt);
}

} // namespace keldmark_lib::vault::operations
