#include "app/commands/picked_files.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include <sodium.h>

#include "app/commands/files.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"

namespace keldmark_lib::commands::picked_files
{

namespace
{

using platform::desktop::FileDialog;
using platform::desktop::FileDialogMode;
using platform::desktop::FileFilter;

constexpr std::string_view LOG_TARGET = "keldmark_lib::commands";

std::string options_error(std::string_view what)
{
    return "file dialog: " + std::string(what);
}

bool plain_extension(const std::string& text)
{
    return !text.empty() && text.size() <= NAME_LIMIT && std::ranges::all_of(text, [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::expected<FileFilter, std::string> read_filter(const nlohmann::json& value)
{
    if (!value.is_object())
    {
        return std::unexpected(options_error("a filter must be an object"));
    }
    FileFilter out;
    if (const auto name = value.find("name"); name != value.end())
    {
        if (!name->is_string() || name->get_ref<const std::string&>().size() > NAME_LIMIT ||
            !common::utf8::is_valid(name->get_ref<const std::string&>()))
        {
            return std::unexpected(options_error("a filter's name must be a short text"));
        }
        out.name = name->get<std::string>();
    }
    const auto extensions = value.find("extensions");
    if (extensions == value.end() || !extensions->is_array() || extensions->size() > EXTENSION_LIMIT)
    {
        return std::unexpected(options_error("a filter needs a list of at most 16 extensions"));
    }
    for (const auto& extension : *extensions)
    {
        if (!extension.is_string() || !plain_extension(extension.get_ref<const std::string&>()))
        {
            return std::unexpected(options_error("an extension must be letters and digits"));
        }
        out.extensions.push_back(extension.get<std::string>());
    }
    return out;
}

std::string to_base64(std::string_view bytes)
{
    constexpr int VARIANT = sodium_base64_VARIANT_ORIGINAL;
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), VARIANT), '\0');
    sodium_bin2base64(
        out.data(),
        out.size(),
        reinterpret_cast<const unsigned char*>(bytes.data()),
        bytes.size(),
        VARIANT);
    out.resize(out.size() - 1);
    return out;
}

std::expected<std::string, std::string> from_base64(std::string_view text)
{
    if (text.size() / 4 * 3 > managed::BrowserFiles::LIMIT + 2)
    {
        return std::unexpected(std::string(FILE_TOO_LARGE_TEXT));
    }
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(
            reinterpret_cast<unsigned char*>(out.data()),
            out.size(),
            text.data(),
            text.size(),
            nullptr,
            &length,
            &end,
            sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
    {
        return std::unexpected(options_error("the file's data must be Base64"));
    }
    if (length > managed::BrowserFiles::LIMIT)
    {
        return std::unexpected(std::string(FILE_TOO_LARGE_TEXT));
    }
    out.resize(length);
    return out;
}

// A browser's open: the file it handed over, kept; none when the user closed the chooser.
std::expected<std::optional<std::filesystem::path>, std::string> keep_opened(
    managed::BrowserFiles& files,
    const nlohmann::json& args)
{
    const auto* file = command::optional_arg(args, "file");
    if (file == nullptr || file->is_null())
    {
        return std::nullopt;
    }
    const auto name = file->is_object() ? file->find("name") : file->end();
    const auto data = file->is_object() ? file->find("data") : file->end();
    if (name == file->end() || data == file->end() || !name->is_string() || !data->is_string() ||
        name->get_ref<const std::string&>().size() > NAME_LIMIT ||
        !common::utf8::is_valid(name->get_ref<const std::string&>()))
    {
        return std::unexpected(options_error("file must be {name, data} with a short name"));
    }
    auto bytes = from_base64(data->get_ref<const std::string&>());
    if (!bytes)
    {
        return std::unexpected(std::move(bytes.error()));
    }
    return files.keep(name->get_ref<const std::string&>(), *bytes);
}

bool invoke_browser_dialog(
    const managed::AppHandle& app,
    FileDialog dialog,
    const nlohmann::json& args,
    platform::webview::CommandReply& reply)
{
    std::expected<std::optional<std::filesystem::path>, std::string> path;
    if (dialog.mode == FileDialogMode::Save)
    {
        auto placed = app.browser_files->place(dialog.default_name.empty() ? "file" : dialog.default_name);
        path = placed ? decltype(path)(std::move(*placed)) : std::unexpected(std::move(placed.error()));
    }
    else
    {
        path = keep_opened(*app.browser_files, args);
    }
    if (!path)
    {
        common::log::warn(LOG_TARGET, "file dialog: {}", path.error());
        reply.reject(std::move(path.error()));
        return true;
    }
    if (!*path)
    {
        reply.resolve(nullptr);
        return true;
    }
    app.picked->remember(**path);
    reply.resolve((*path)->string());
    return true;
}

} // namespace

std::expected<FileDialog, std::string> read_dialog_options(FileDialogMode mode, const nlohmann::json& args)
{
    FileDialog out{.mode = mode, .filter = std::nullopt, .default_name = {}};
    const auto* options = command::optional_arg(args, "options");
    if (options == nullptr)
    {
        return out;
    }
    if (!options->is_object())
    {
        return std::unexpected(options_error("options must be an object"));
    }
    for (const auto* flag : {"multiple", "directory"})
    {
        const auto found = options->find(flag);
        if (found != options->end() && !found->is_null() && *found != false)
        {
            return std::unexpected(options_error("this client chooses one file, never a folder"));
        }
    }
    if (const auto filters = options->find("filters"); filters != options->end() && !filters->is_null())
    {
        if (!filters->is_array() || filters->size() > FILTER_LIMIT)
        {
            return std::unexpected(options_error("filters must be a list of at most 8"));
        }
        if (!filters->empty())
        {
            auto filter = read_filter(filters->front());
            if (!filter)
            {
                return std::unexpected(std::move(filter.error()));
            }
            out.filter = std::move(*filter);
        }
    }
    if (const auto proposed = options->find("defaultPath"); proposed != options->end() && !proposed->is_null())
    {
        if (!proposed->is_string() || proposed->get_ref<const std::string&>().size() > NAME_LIMIT ||
            !common::utf8::is_valid(proposed->get_ref<const std::string&>()))
        {
            return std::unexpected(options_error("defaultPath must be a short text"));
        }
        // Only a name is proposed; the dialog starts where the desktop's own habits put it.
        out.default_name = std::filesystem::path(proposed->get<std::string>()).filename().string();
    }
    return out;
}

bool invoke_dialog(
    const managed::AppHandle& app,
    std::string_view name,
    const nlohmann::json& args,
    platform::webview::CommandReply& reply)
{
    if (name != DIALOG_OPEN_COMMAND && name != DIALOG_SAVE_COMMAND)
    {
        return false;
    }
    if ((!app.choose_file && !app.browser_files) || !app.picked)
    {
        reply.reject(std::string(NO_DIALOG_TEXT));
        return true;
    }
    auto dialog = read_dialog_options(name == DIALOG_SAVE_COMMAND ? FileDialogMode::Save : FileDialogMode::Open, args);
    if (!dialog)
    {
        common::log::debug(LOG_TARGET, "command {}: failed: {}", name, dialog.error());
        reply.reject(std::move(dialog.error()));
        return true;
    }
    if (!app.choose_file)
    {
        return invoke_browser_dialog(app, std::move(*dialog), args, reply);
    }
    auto shared = std::make_shared<platform::webview::CommandReply>(std::move(reply));
    app.choose_file(std::move(*dialog), [shared, picked = app.picked](std::optional<std::filesystem::path> path) {
        if (!path)
        {
            shared->resolve(nullptr);
            return;
        }
        picked->remember(*path);
        shared->resolve(path->string());
    });
    return true;
}

std::expected<std::filesystem::path, std::string> chosen_path(const managed::AppHandle& app, const std::string& path)
{
    if (!app.picked || !app.picked->contains(path))
    {
        return std::unexpected(std::string(NOT_CHOSEN_TEXT));
    }
    return std::filesystem::path(path);
}

void release_opened(const managed::AppHandle& app, const std::filesystem::path& path)
{
    if (app.browser_files && app.browser_files->release(path.string()) && app.picked)
    {
        app.picked->forget(path.string());
    }
}

command::Answer read_picked_text(const std::filesystem::path& path)
{
    auto bytes = files::read_file_limited(path, PICKED_TEXT_LIMIT);
    if (!bytes)
    {
        return std::unexpected(std::move(bytes.error()));
    }
    if (!common::utf8::is_valid(*bytes))
    {
        return std::unexpected(std::string(NOT_UTF8_TEXT));
    }
    return nlohmann::ordered_json(std::move(*bytes));
}

namespace
{

command::Answer read_picked_file(const declared::Call& call)
{
    auto path = chosen_path(call.state.app, call.text("path"));
    if (!path)
    {
        return std::unexpected(std::move(path.error()));
    }
    auto text = read_picked_text(*path);
    release_opened(call.state.app, *path);
    return text;
}

command::Answer take_saved_file(const declared::Call& call)
{
    const auto& path = call.text("path");
    if (!call.state.app.browser_files)
    {
        return std::unexpected(std::string(NO_DIALOG_TEXT));
    }
    auto bytes = call.state.app.browser_files->take(path);
    if (!bytes)
    {
        return std::unexpected(std::move(bytes.error()));
    }
    return nlohmann::ordered_json{
        {"name", std::filesystem::path(path).filename().string()},
        {"data", to_base64(*bytes)},
    };
}

constexpr declared::Arg PATH_ARGS[] = {{.key = "path", .type = declared::Type::Text}};

constexpr declared::Command COMMANDS[] = {
    {"read_picked_file", declared::Needs::Nothing, PATH_ARGS, read_picked_file},
    {TAKE_SAVED_COMMAND, declared::Needs::Nothing, PATH_ARGS, take_saved_file},
};

} // namespace

std::span<const declared::Command> picked_file_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::picked_files
