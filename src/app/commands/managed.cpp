#include "app/commands/managed.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace keldmark_lib::commands::managed
{

void PickedFiles::remember(const std::filesystem::path& path)
{
    std::lock_guard lock(mutex_);
    auto text = path.string();
    std::erase(paths_, text);
    paths_.push_back(std::move(text));
    while (paths_.size() > LIMIT)
    {
        paths_.pop_front();
    }
}

bool PickedFiles::contains(std::string_view path) const
{
    std::lock_guard lock(mutex_);
    return std::ranges::find(paths_, path) != paths_.end();
}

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
