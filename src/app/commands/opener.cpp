#include "app/commands/opener.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/commands/authority.hpp"

namespace keldmark_lib::commands::opener
{

namespace
{

using command::Answer;
using managed::ManagedState;

// Addresses are short; a longer one is no link a page shows.
constexpr std::size_t MAX_URL = 8192;

Answer open_url(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view name = "plugin:opener|open_url";
    auto url = command::text_arg(args, name, "url");
    if (!url)
    {
        return std::unexpected(std::move(url.error()));
    }
    if ((*url)->size() > MAX_URL || !authority::url_allowed(authority::command_authority(), **url))
    {
        return std::unexpected(std::string("Not allowed to open url ") + (*url)->substr(0, 200));
    }
    if (!state.app.open_uri)
    {
        return std::unexpected(std::string("there is no desktop to open links with"));
    }
    if (auto opened = state.app.open_uri(**url); !opened)
    {
        return std::unexpected(std::move(opened.error()));
    }
    return nullptr;
}

Answer reveal_item_in_dir(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view name = "plugin:opener|reveal_item_in_dir";
    auto path = command::text_arg(args, name, "path");
    if (!path)
    {
        return std::unexpected(std::move(path.error()));
    }
    const std::filesystem::path item(**path);
    std::error_code error;
    if (!item.is_absolute() || !std::filesystem::exists(item, error))
    {
        return std::unexpected(fmt::format("Failed to reveal {}: no such file", **path));
    }
    if (!state.app.open_folder)
    {
        return std::unexpected(std::string("there is no desktop to show folders with"));
    }
    if (auto shown = state.app.open_folder(item.parent_path()); !shown)
    {
        return std::unexpected(std::move(shown.error()));
    }
    return nullptr;
}

constexpr OpenerCommand FACILITY[] = {
    {"plugin:opener|open_url", open_url},
    {"plugin:opener|reveal_item_in_dir", reveal_item_in_dir},
};

} // namespace

std::span<const OpenerCommand> facility_commands()
{
    return FACILITY;
}

} // namespace keldmark_lib::commands::opener
