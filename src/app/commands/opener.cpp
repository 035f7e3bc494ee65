/*
 * Hands links and folders to the desktop through two functions held by the app state, after
 * checking what the page asked for. Either function may be unset, which is answered as an error
 * and not ignored.
 */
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
using declared::Arg;
using declared::Call;
using declared::Type;

// Addresses are short; a longer one is no link a page shows.
constexpr std::size_t MAX_URL = 8192;

constexpr Arg URL_ARGS[] = {{.key = "url", .type = Type::Text}};
constexpr Arg PATH_ARGS[] = {{.key = "path", .type = Type::Text}};

Answer open_url(const Call& call)
{
    const auto& url = call.text("url");
    // Length is tested first, so an overlong address never reaches the scope check. The error
    // repeats at most 200 bytes of it.
    if (url.size() > MAX_URL || !authority::url_allowed(authority::command_authority(), url))
    {
        return std::unexpected(std::string("Not allowed to open url ") + url.substr(0, 200));
    }
    const auto& app = call.state.app;
    if (!app.open_uri)
    {
        return std::unexpected(std::string("there is no desktop to open links with"));
    }
    if (auto opened = app.open_uri(url); !opened)
    {
        return std::unexpected(std::move(opened.error()));
    }
    return nullptr;
}

Answer reveal_item_in_dir(const Call& call)
{
    const auto& path = call.text("path");
    const std::filesystem::path item(path);
    std::error_code error;
    // A relative path is refused without touching the disk. The error_code form of `exists`
    // doesn't throw and gives false when the lookup fails, so such a path is reported as no such
    // file too.
    if (!item.is_absolute() || !std::filesystem::exists(item, error))
    {
        return std::unexpected(fmt::format("Failed to reveal {}: no such file", path));
    }
    const auto& app = call.state.app;
    if (!app.open_folder)
    {
        return std::unexpected(std::string("there is no desktop to show folders with"));
    }
    // The folder is opened, not the item: /data/maps/a.xml shows /data/maps.
    if (auto shown = app.open_folder(item.parent_path()); !shown)
    {
        return std::unexpected(std::move(shown.error()));
    }
    return nullptr;
}

constexpr declared::Command FACILITY[] = {
    {"plugin:opener|open_url", declared::Needs::Nothing, URL_ARGS, open_url},
    {"plugin:opener|reveal_item_in_dir", declared::Needs::Nothing, PATH_ARGS, reveal_item_in_dir},
};

} // namespace

std::span<const declared::Command> facility_commands()
{
    return FACILITY;
}

} // namespace keldmark_lib::commands::opener
