#include "app/shell/desktop_entry.hpp"

#include <system_error>

#include <fmt/format.h>

#include "app/shell/identity.hpp"
#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"

namespace keldmark_lib::shell::desktop_entry
{

namespace
{

// A string value of the entry file: the escapes the format reads back.
std::string escape_value(std::string_view text)
{
    std::string out;
    for (const char c : text)
    {
        switch (c)
        {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

} // namespace

std::string exec_argument(std::string_view argument)
{
    std::string quoted = "\"";
    for (const char c : argument)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
        {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%')
        {
            quoted += '%';
        }
    }
    quoted += '"';
    return escape_value(quoted);
}

std::string character_entry(const std::filesystem::path& executable, std::string_view name, std::string_view app_id)
{
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name={}\n"
        "Exec={} {} {}\n"
        "NoDisplay=true\n"
        "StartupWMClass={}\n",
        escape_value(shell::identity::window_title(std::string(name))),
        exec_argument(executable.string()),
        shell::identity::CHARACTER_ARGUMENT,
        exec_argument(name),
        escape_value(app_id));
}

std::expected<void, std::string> write_character_entry(
    const std::filesystem::path& folder,
    const std::filesystem::path& executable,
    std::string_view name,
    std::string_view app_id)
{
    const auto text = character_entry(executable, name, app_id);
    const auto file = folder / (std::string(app_id) + ".desktop");
    if (auto current = common::bounded_read::read_file_bounded(file, text.size());
        current && !current->exceeds && current->bytes == text)
    {
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
    {
        return std::unexpected(fmt::format("creating {}: {}", folder.string(), error.message()));
    }
    if (auto written = common::atomic_file::write_file_atomic(file, text); !written)
    {
        return std::unexpected(written.error().text());
    }
    return {};
}

} // namespace keldmark_lib::shell::desktop_entry
