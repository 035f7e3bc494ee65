#include "app/shell/startup_checks.hpp"

#include <charconv>

#include <fmt/format.h>

#include "common/log.hpp"

namespace keldmark_lib::shell::startup_checks
{

namespace
{

std::optional<std::uint32_t> read_part(std::string_view part)
{
    const auto first = part.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos)
    {
        return std::nullopt;
    }
    part = part.substr(first, part.find_last_not_of(" \t\r\n\v\f") - first + 1);
    if (part.starts_with('+'))
    {
        part.remove_prefix(1);
    }
    if (part.empty() || part.front() < '0' || part.front() > '9')
    {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size())
    {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string minimum_text()
{
    return fmt::format("{}.{}", MIN_WEBKIT_VERSION.major, MIN_WEBKIT_VERSION.minor);
}

std::optional<RuntimeVersion> parse_runtime_version(std::string_view text)
{
    const auto dot = text.find('.');
    const auto major = read_part(text.substr(0, dot));
    if (!major)
    {
        return std::nullopt;
    }
    if (dot == std::string_view::npos)
    {
        return RuntimeVersion{.major = *major, .minor = 0};
    }
    auto rest = text.substr(dot + 1);
    const auto minor = read_part(rest.substr(0, rest.find('.')));
    if (!minor)
    {
        return std::nullopt;
    }
    return RuntimeVersion{.major = *major, .minor = *minor};
}

VersionVerdict check_runtime_version(std::string_view version)
{
    common::log::info(LOG_TARGET, "webview runtime: {}", version);
    const auto parsed = parse_runtime_version(version);
    if (!parsed)
    {
        common::log::warn(LOG_TARGET, "webview runtime: unparseable version {}", version);
        return VersionVerdict::Unparseable;
    }
    if (*parsed < MIN_WEBKIT_VERSION)
    {
        common::log::error(
            LOG_TARGET,
            "fatal: WebKitGTK {} is older than the minimum {} \u2014 the game frame cannot render; blocking startup",
            version,
            minimum_text());
        return VersionVerdict::TooOld;
    }
    return VersionVerdict::Passes;
}

DialogText webview_too_old_text(std::string_view version)
{
    return DialogText{
        .title = "Keldmark \u2014 WebKitGTK устарел",
        .text = fmt::format(
            "Keldmark не может работать: установленная версия WebKitGTK — {}, а требуется {} или новее.\n\n"
            "На более старой версии игровое окно остаётся пустым, а элементы интерфейса накладываются друг на "
            "друга.\n\n"
            "Установите WebKitGTK из репозитория вашего дистрибутива и запустите Keldmark снова:\n"
            "sudo apt install libwebkit2gtk-4.1-0",
            version,
            minimum_text())};
}

std::size_t sweep_old_logs(const std::filesystem::path& folder, std::filesystem::file_time_type now)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
    {
        return 0;
    }
    std::size_t removed = 0;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error))
    {
        if (error)
        {
            break;
        }
        const std::string name = it->path().filename().string();
        std::error_code entry_error;
        const auto written = it->last_write_time(entry_error);
        if (entry_error || written > now || it->is_directory(entry_error))
        {
            continue;
        }
        if (name.size() < 8 || !name.starts_with("keldmark") || name.find(".log") == std::string::npos)
        {
            continue;
        }
        if (now - written > LOG_RETENTION && std::filesystem::remove(it->path(), entry_error))
        {
            ++removed;
        }
    }
    if (removed > 0)
    {
        common::log::info(
            LOG_TARGET,
            "logs: swept {} file(s) older than {}d from {}",
            removed,
            LOG_RETENTION.count() / (24 * 3600),
            folder.string());
    }
    return removed;
}

} // namespace keldmark_lib::shell::startup_checks
