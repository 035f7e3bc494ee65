#include "app/commands/vault.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/vault/operations.hpp"
#include "app/vault/secret.hpp"

namespace keldmark_lib::commands::vault
{

namespace
{

using command::Answer;
using keldmark_lib::vault::VaultError;
using keldmark_lib::vault::VaultResult;
using keldmark_lib::vault::VaultState;
using keldmark_lib::vault::secret::SecretBytes;
namespace ops = keldmark_lib::vault::operations;

// A text argument moved into guarded memory; the argument itself is wiped.
std::expected<SecretBytes, std::string> take_secret(
    nlohmann::json& args,
    std::string_view command,
    std::string_view key)
{
    auto text = command::text_arg(args, command, key);
    if (!text)
    {
        return std::unexpected(std::move(text.error()));
    }
    SecretBytes copy = SecretBytes::copy_of(**text);
    keldmark_lib::vault::secret::wipe((*text)->data(), (*text)->size());
    (*text)->clear();
    return copy;
}

// Wipes every text argument of a call, whatever the handler read of them.
struct WipeArgs
{
    nlohmann::json& args;

    ~WipeArgs()
    {
        if (!args.is_object())
        {
            return;
        }
        for (auto& [key, value] : args.items())
        {
            if (value.is_string())
            {
                auto& text = value.get_ref<std::string&>();
                keldmark_lib::vault::secret::wipe(text.data(), text.size());
            }
        }
    }
};

std::string failure_text(VaultError error)
{
    if (error.kind == VaultError::Kind::Aborted)
    {
        return "vault task: task aborted: " + error.text;
    }
    return std::move(error.text);
}

template <class T, class ToJson>
Answer answer(std::expected<VaultResult<T>, std::string> outcome, ToJson to_json)
{
    return command::answer_job(std::move(outcome), "vault task: ", failure_text, to_json);
}

Answer answer_null(std::expected<VaultResult<void>, std::string> outcome)
{
    return answer<void>(std::move(outcome), [] { return nlohmann::ordered_json(nullptr); });
}

Answer vault_status(VaultState& state, nlohmann::json)
{
    const ops::VaultStatus status = ops::query_vault_status(state);
    nlohmann::ordered_json out;
    out["secureExists"] = status.secure_exists;
    out["secureUnlocked"] = status.secure_unlocked;
    return out;
}

Answer vault_lock(VaultState& state, nlohmann::json)
{
    ops::lock_vault(state);
    return nlohmann::ordered_json(nullptr);
}

Answer vault_unlock(VaultState& state, nlohmann::json args)
{
    WipeArgs wipe{args};
    auto password = take_secret(args, "vault_unlock", "password");
    if (!password)
    {
        return std::unexpected(std::move(password.error()));
    }
    return answer_null(command::run_blocking(
        [&state, password = std::move(*password)] { return ops::unlock_vault(state, password.text()); }));
}

Answer vault_setup(VaultState& state, nlohmann::json args)
{
    WipeArgs wipe{args};
    auto password = take_secret(args, "vault_setup", "password");
    if (!password)
    {
        return std::unexpected(std::move(password.error()));
    }
    return answer_null(command::run_blocking(
        [&state, password = std::move(*password)] { return ops::setup_master_password(state, password.text()); }));
}

Answer vault_change_password(VaultState& state, nlohmann::json args)
{
    WipeArgs wipe{args};
    auto old_password = take_secret(args, "vault_change_password", "oldPassword");
    if (!old_password)
    {
        return std::unexpected(std::move(old_password.error()));
    }
    auto new_password = take_secret(args, "vault_change_password", "newPassword");
    if (!new_password)
    {
        return std::unexpected(std::move(new_password.error()));
    }
    return answer_null(command::run_blocking(
        [&state, old_password = std::move(*old_password), new_password = std::move(*new_password)] {
            return ops::change_master_password(state, old_password.text(), new_password.text());
        }));
}

Answer vault_drop_password(VaultState& state, nlohmann::json args)
{
    WipeArgs wipe{args};
    auto password = take_secret(args, "vault_drop_password", "password");
    if (!password)
    {
        return std::unexpected(std::move(password.error()));
    }
    return answer_null(command::run_blocking(
        [&state, password = std::move(*password)] { return ops::drop_master_password(state, password.text()); }));
}

Answer reset_login_vaults(VaultState& state, nlohmann::json)
{
    return answer_null(command::run_blocking([&state] { return ops::reset_vaults(state); }));
}

Answer vault_read(VaultState& state, nlohmann::json args)
{
    auto id = command::text_arg(args, "vault_read", "id");
    if (!id)
    {
        return std::unexpected(std::move(id.error()));
    }
    auto secure = command::bool_arg(args, "vault_read", "secure");
    if (!secure)
    {
        return std::unexpected(std::move(secure.error()));
    }
    return answer<std::optional<std::string>>(
        command::run_blocking(
            [&state, id = **id, secure = *secure] { return ops::read_vault_record(state, id, secure); }),
        [](std::optional<std::string>& record) {
            return record ? nlohmann::ordered_json(std::move(*record)) : nlohmann::ordered_json(nullptr);
        });
}

Answer vault_write(VaultState& state, nlohmann::json args)
{
    WipeArgs wipe{args};
    auto id = command::text_arg(args, "vault_write", "id");
    if (!id)
    {
        return std::unexpected(std::move(id.error()));
    }
    auto secure = command::bool_arg(args, "vault_write", "secure");
    if (!secure)
    {
        return std::unexpected(std::move(secure.error()));
    }
    auto record = take_secret(args, "vault_write", "record");
    if (!record)
    {
        return std::unexpected(std::move(record.error()));
    }
    return answer_null(command::run_blocking([&state, id = **id, secure = *secure, record = std::move(*record)] {
        return ops::write_vault_record(state, id, secure, record.text());
    }));
}

Answer vault_remove(VaultState& state, nlohmann::json args)
{
    auto id = command::text_arg(args, "vault_remove", "id");
    if (!id)
    {
        return std::unexpected(std::move(id.error()));
    }
    auto secure = command::bool_arg(args, "vault_remove", "secure");
    if (!secure)
    {
        return std::unexpected(std::move(secure.error()));
    }
    return answer_null(command::run_blocking(
        [&state, id = **id, secure = *secure] { return ops::remove_vault_record(state, id, secure); }));
}

constexpr VaultCommand COMMANDS[] = {
    {"vault_status", vault_status},
    {"vault_unlock", vault_unlock},
    {"vault_lock", vault_lock},
    {"vault_read", vault_read},
    {"vault_write", vault_write},
    {"vault_remove", vault_remove},
    {"vault_setup", vault_setup},
    {"vault_change_password", vault_change_password},
    {"vault_drop_password", vault_drop_password},
    {"reset_login_vaults", reset_login_vaults},
};

} // namespace

std::span<const VaultCommand> vault_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::vault
