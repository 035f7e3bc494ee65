#include "platform/window_module.hpp"

#include <dlfcn.h>
#include <fmt/format.h>

#include "platform/process.hpp"

namespace platform::window_module
{

namespace
{

const Entry* entry = nullptr;

std::expected<const Entry*, std::string> open_module()
{
    auto program = process::current_exe();
    if (!program)
    {
        return std::unexpected(fmt::format("webview: the program's own path is unknown: {}", program.error()));
    }
    const auto file = program->parent_path() / FILE_NAME;
    // Now, not lazily: a symbol missing on either side fails here with its
    // name rather than later in the middle of the window's start.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* why = ::dlerror();
        return std::unexpected(
            fmt::format("webview: the window module {} failed to load: {}", file.string(), why != nullptr ? why : "?"));
    }
    // The module stays loaded for the process's life: its GTK state and
    // callbacks outlive any one window.
    auto* found = reinterpret_cast<EntryFunction>(::dlsym(handle, ENTRY_SYMBOL));
    if (found == nullptr)
    {
        return std::unexpected(fmt::format("webview: the window module {} has no {}", file.string(), ENTRY_SYMBOL));
    }
    const Entry* given = found();
    if (given == nullptr || given->version != ENTRY_VERSION || given->init_display == nullptr ||
        given->create_desktop == nullptr || given->webkit_version == nullptr || given->show_error_box == nullptr ||
        given->ask == nullptr)
    {
        return std::unexpected(fmt::format(
            "webview: the window module {} is of another version ({}, this program needs {})",
            file.string(),
            given != nullptr ? given->version : 0,
            ENTRY_VERSION));
    }
    return given;
}

} // namespace

std::expected<const Entry*, std::string> load()
{
    static const auto result = open_module();
    if (result)
    {
        entry = *result;
    }
    return result;
}

const Entry* loaded()
{
    return entry;
}

} // namespace platform::window_module
