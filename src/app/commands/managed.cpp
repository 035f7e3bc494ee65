#include "app/commands/managed.hpp"

#include <fmt/format.h>

namespace keldmark_lib::commands::managed
{

std::string not_managed(std::string_view key, std::string_view command)
{
    return fmt::format("state `{}` is not managed for command `{}`", key, command);
}

std::expected<EngineState*, std::string> engine(const ManagedState& state, std::string_view command)
{
    if (!state.engine)
    {
        return std::unexpected(not_managed("engine", command));
    }
    return state.engine.get();
}

std::expected<keldmark_lib::vault::VaultState*, std::string> vault(const ManagedState& state, std::string_view command)
{
    if (!state.vault)
    {
        return std::unexpected(not_managed("vault", command));
    }
    return state.vault.get();
}

} // namespace keldmark_lib::commands::managed
