#include "app/commands/vault.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/commands/managed.hpp"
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

// A declared text moved into guarded memory; the argument itself is wiped
// at once, and again with the call's other secrets when it ends.
SecretBytes take_secret(const declared::Call& call, std::string_view key)
{
    auto& text = call.text(key);
    SecretBytes copy = SecretBytes::copy_of(text);
    keldmark_lib::vault::secret::wipe(text.data(), text.size());
    text.clear();
    return copy;
}

VaultState& vault_of(const declared::Call& call)
{
    return *call.state.vault;
}

std::expected<void, std::string> vault_held(const managed::ManagedState& state, std::string_view name)
{
    auto held = managed::vault(state, name);
    if (!held)
    {
        return std::unexpected(std::move(held.error()));
    }
    return {};
}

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

Answer vault_status(const declared::Call& call)
{
    const ops::VaultStatus status = ops::query_vault_status(vault_of(call));
    nlohmann::ordered_json out;
    out["secureExists"] = status.secure_exists;
    out["secureUnlocked"] = status.secure_unlocked;
    return out;
}

Answer vault_lock(const declared::Call& call)
{
    ops::lock_vault(vault_of(call));
    return nlohmann::ordered_json(nullptr);
}

Answer vault_unlock(const declared::Call& call)
{
    return answer_null(command::run_blocking([&state = vault_of(call), password = take_secret(call, "password")] {
        return ops::unlock_vault(state, password.text());
    }));
}

Answer vault_setup(const declared::Call& call)
{
    return answer_null(command::run_blocking([&state = vault_of(call), password = take_secret(call, "password")] {
        return ops::setup_master_password(state, password.text());
    }));
}

Answer vault_change_password(const declared::Call& call)
{
    return answer_null(command::run_blocking([&state = vault_of(call),
                                              old_password = take_secret(call, "oldPassword"),
                                              new_password = take_secret(call, "newPassword")] {
        return ops::change_master_password(state, old_password.text(), new_password.text());
    }));
}

Answer vault_drop_password(const declared::Call& call)
{
    return answer_null(command::run_blocking([&state = vault_of(call), password = take_secret(call, "password")] {
        return ops::drop_master_password(state, password.text());
    }));
}

Answer reset_login_vaults(const declared::Call& call)
{
    return answer_null(command::run_blocking([&state = vault_of(call)] { return ops::reset_vaults(state); }));
}

Answer vault_read(const declared::Call& call)
{
    return answer<std::optional<std::string>>(
        command::run_blocking([&state = vault_of(call), id = call.text("id"), secure = call.flag("secure")] {
            return ops::read_vault_record(state, id, secure);
        }),
        [](std::optional<std::string>& record) {
            return record ? nlohmann::ordered_json(std::move(*record)) : nlohmann::ordered_json(nullptr);
        });
}

Answer vault_write(const declared::Call& call)
{
    return answer_null(command::run_blocking(
        [&state = vault_of(call),
         id = call.text("id"),
         secure = call.flag("secure"),
         record = take_secret(call, "record")] { return ops::write_vault_record(state, id, secure, record.text()); }));
}

Answer vault_remove(const declared::Call& call)
{
    return answer_null(
        command::run_blocking([&state = vault_of(call), id = call.text("id"), secure = call.flag("secure")] {
            return ops::remove_vault_record(state, id, secure);
        }));
}

using declared::Arg;
using declared::Type;

constexpr Arg ID{.key = "id", .type = Type::Text};
constexpr Arg SECURE{.key = "secure", .type = Type::Bool};
constexpr Arg PASSWORD_ARGS[] = {{.key = "password", .type = Type::Text}};
constexpr Arg CHANGE_ARGS[] = {{.key = "oldPassword", .type = Type::Text}, {.key = "newPassword", .type = Type::Text}};
constexpr Arg RECORD_ARGS[] = {ID, SECURE};
constexpr Arg WRITE_ARGS[] = {ID, SECURE, {.key = "record", .type = Type::Text}};

// A record's id is wiped with the record.
constexpr std::string_view PASSWORD_SECRETS[] = {"password"};
constexpr std::string_view CHANGE_SECRETS[] = {"oldPassword", "newPassword"};
constexpr std::string_view WRITE_SECRETS[] = {"id", "record"};

constexpr declared::Command vault_command(
    std::string_view name,
    std::span<const Arg> args,
    Answer (*handler)(const declared::Call&),
    std::span<const std::string_view> secrets = {})
{
    return {
        .name = name,
        .needs = declared::Needs::Nothing,
        .args = args,
        .handler = handler,
        .secrets = secrets,
        .held = vault_held,
    };
}

constexpr declared::Command COMMANDS[] = {
    vault_command("vault_status", {}, vault_status),
    vault_command("vault_unlock", PASSWORD_ARGS, vault_unlock, PASSWORD_SECRETS),
    vault_command("vault_lock", {}, vault_lock),
    vault_command("vault_read", RECORD_ARGS, vault_read),
    vault_command("vault_write", WRITE_ARGS, vault_write, WRITE_SECRETS),
    vault_command("vault_remove", RECORD_ARGS, vault_remove),
    vault_command("vault_setup", PASSWORD_ARGS, vault_setup, PASSWORD_SECRETS),
    vault_command("vault_change_password", CHANGE_ARGS, vault_change_password, CHANGE_SECRETS),
    vault_command("vault_drop_password", PASSWORD_ARGS, vault_drop_password, PASSWORD_SECRETS),
    vault_command("reset_login_vaults", {}, reset_login_vaults),
};

} // namespace

std::span<const declared::Command> vault_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::vault
