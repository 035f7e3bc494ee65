#include "platform/window/window_module.hpp"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

// The module's bytes, linked into the program by its build; programs built
// without them (the test suites) have none.
extern "C" __attribute__((weak)) const unsigned char keldmark_window_module_start[];
extern "C" __attribute__((weak)) const unsigned char keldmark_window_module_end[];

namespace platform::window::window_module
{

namespace
{

const Entry* entry = nullptr;

std::string errno_text()
{
    return std::strerror(errno);
}

// A sealed in-memory file holding the module, for the loader to map.
std::expected<int, std::string> module_file(const unsigned char* bytes, std::size_t size)
{
    const int fd = ::memfd_create(FILE_NAME, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
    {
        return std::unexpected(fmt::format("webview: the window module has no file to load from: {}", errno_text()));
    }
    std::size_t written = 0;
    while (written < size)
    {
        const auto put = ::write(fd, bytes + written, size - written);
        if (put < 0 && errno == EINTR)
        {
            continue;
        }
        if (put <= 0)
        {
            const auto why = errno_text();
            ::close(fd);
            return std::unexpected(fmt::format("webview: the window module could not be written out: {}", why));
        }
        written += static_cast<std::size_t>(put);
    }
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    {
        const auto why = errno_text();
        ::close(fd);
        return std::unexpected(fmt::format("webview: the window module's file could not be sealed: {}", why));
    }
    return fd;
}

std::expected<const Entry*, std::string> open_module()
{
    const unsigned char* start = keldmark_window_module_start;
    const unsigned char* end = keldmark_window_module_end;
    if (start == nullptr || end == nullptr || end <= start)
    {
        return std::unexpected(std::string("webview: this program was built without the window module"));
    }
    auto fd = module_file(start, static_cast<std::size_t>(end - start));
    if (!fd)
    {
        return std::unexpected(fd.error());
    }
    // Named by this process's id rather than "self", and the file kept open,
    // so a debugger or a sanitizer's symbolizer (another process) can read
    // the module's symbols through the same name. Loaded now, not lazily: a
    // library or symbol missing on either side fails here with its name
    // rather than later in the middle of the window's start. The module stays
    // loaded for the process's life: its GTK state and callbacks outlive any
    // one window.
    const auto path = fmt::format("/proc/{}/fd/{}", ::getpid(), *fd);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* why = ::dlerror();
        ::close(*fd);
        return std::unexpected(
            fmt::format("webview: the window module failed to load: {}", why != nullptr ? why : "no reason given"));
    }
    auto* found = reinterpret_cast<EntryFunction>(::dlsym(handle, ENTRY_SYMBOL));
    if (found == nullptr)
    {
        return std::unexpected(fmt::format("webview: the window module has no {}", ENTRY_SYMBOL));
    }
    const Entry* given = found();
    if (given == nullptr || given->init_display == nullptr || given->create_desktop == nullptr ||
        given->webkit_version == nullptr || given->show_error_box == nullptr || given->ask == nullptr)
    {
        return std::unexpected(std::string("webview: the window module's entry is incomplete"));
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

} // namespace platform::window::window_module
