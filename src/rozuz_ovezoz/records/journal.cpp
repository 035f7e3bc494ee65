#include "rozuz_ovezoz/records/journal.hpp"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "common/folders.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"

namespace rozuz_ovezoz::records::journal
{

namespace
{

namespace fs = std::filesystem;

std::error_code last_error()
{
    return {errno, std::system_category()};
}

int open_appending(const fs::path& path)
{
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// One write of the whole line; closes `fd`.
std::error_code write_line(int fd, std::string_view line)
{
    const ssize_t written = ::write(fd, line.data(), line.size());
    std::error_code error;
    if (written < 0)
    {
        error = last_error();
    }
    else if (static_cast<std::size_t>(written) != line.size())
    {
        error = std::make_error_code(std::errc::no_space_on_device);
    }
    ::close(fd);
    return error;
}

} // namespace

std::expected<void, std::pair<bool, std::error_code>> append_line(const fs::path& path, std::string_view line)
{
    const int fd = open_appending(path);
    if (fd < 0)
    {
        return std::unexpected(std::pair{true, last_error()});
    }
    if (auto error = write_line(fd, line))
    {
        return std::unexpected(std::pair{false, error});
    }
    return {};
}

std::expected<void, std::pair<AppendStep, std::error_code>> append_line_in_folder(
    const fs::path& path,
    std::string_view line)
{
    int fd = open_appending(path);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
    {
        if (auto error = common::folders::create_private_folders(path.parent_path()))
        {
            return std::unexpected(std::pair{AppendStep::Folder, error});
        }
        fd = open_appending(path);
    }
    if (fd < 0)
    {
        return std::unexpected(std::pair{AppendStep::Open, last_error()});
    }
    if (auto error = write_line(fd, line))
    {
        return std::unexpected(std::pair{AppendStep::Write, error});
    }
    return {};
}

namespace
{

void trim_check(JournalSpec& spec, const RecordPorts& ports, const fs::path& path)
{
    auto& state = spec.trim_state;
    if (state.appends_since_check < std::numeric_limits<std::uint32_t>::max())
    {
        ++state.appends_since_check;
    }
    if (state.last_path == path && state.appends_since_check < TRIM_CHECK_EVERY)
    {
        return;
    }
    state.appends_since_check = 0;
    state.last_path = path;

    auto text = read_journal_text(path);
    if (!text)
    {
        storage_health::report_storage_failure(*ports.health, spec.kind, false, path, text.error());
        common::log::warn(
            LOG_TARGET,
            "{}: trim failed: {}",
            spec.label,
            step_error("read journal", path, text.error()));
        return;
    }
    if (text->empty())
    {
        return; // missing or empty: nothing to cut
    }
    auto kept = ruzad_ived::page::util::keep_last_lines(*text, *spec.trim_limit);
    if (!kept)
    {
        return;
    }
    auto written = common::atomic_file::write_file_atomic(path, *kept);
    if (!written)
    {
        storage_health::report_storage_failure(*ports.health, spec.kind, true, path, written.error().error);
        common::log::warn(LOG_TARGET, "{}: trim failed: {}", spec.label, written.error().text());
        return;
    }
    common::log::debug(LOG_TARGET, "{}: trimmed to last {} entries", spec.label, *spec.trim_limit);
}

} // namespace

std::optional<character_key::CharacterKey> current_key(const RecordPorts& ports)
{
    if (!ports.character_cookie)
    {
        return std::nullopt;
    }
    auto cookie = ports.character_cookie();
    if (!cookie)
    {
        return std::nullopt;
    }
    return character_key::character_key(*cookie);
}

fs::path record_path(
    const fs::path& data,
    const character_key::CharacterKey& key,
    std::string_view folder,
    std::string_view extension)
{
    return data / folder / (key.text() + std::string(extension));
}

std::optional<fs::path> record_path(const RecordPorts& ports, std::string_view folder, std::string_view extension)
{
    auto key = current_key(ports);
    if (!key)
    {
        return std::nullopt;
    }
    return record_path(ports.data, *key, folder, extension);
}

std::string step_error(std::string_view step, const fs::path& path, const std::error_code& error)
{
    return std::string(step) + " " + path.string() + ": " + error.message();
}

std::expected<void, std::string> append_journal_entry(
    JournalSpec& spec,
    const RecordPorts& ports,
    const LineEncoder& encode)
{
    auto path = record_path(ports, spec.folder, JOURNAL_EXTENSION);
    if (!path)
    {
        return {};
    }
    auto line = encode();
    if (!line)
    {
        return std::unexpected("serialize entry: " + line.error());
    }
    line->push_back('\n');

    std::lock_guard lock(spec.file_mutex);
    auto appended = append_line_in_folder(*path, *line);
    if (!appended)
    {
        const auto& [step, error] = appended.error();
        if (step == AppendStep::Folder)
        {
            const fs::path folder = path->parent_path();
            storage_health::report_storage_failure(*ports.health, spec.kind, true, folder, error);
            return std::unexpected(step_error("create dir", folder, error));
        }
        storage_health::report_storage_failure(*ports.health, spec.kind, true, *path, error);
        return std::unexpected(step_error(step == AppendStep::Open ? "open journal" : "append journal", *path, error));
    }
    if (spec.trim_limit)
    {
        trim_check(spec, ports, *path);
    }
    return {};
}

std::vector<std::string_view> journal_lines(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last)
        {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        if (!is_blank_line(line))
        {
            out.push_back(line);
        }
        if (last)
        {
            break;
        }
        start = end + 1;
    }
    return out;
}

bool is_blank_line(std::string_view line) noexcept
{
    return ruzad_ived::page::text::is_blank(line);
}

std::expected<std::string, std::error_code> read_journal_bytes(const fs::path& path)
{
    auto file = common::bounded_read::read_file_bounded(path, JOURNAL_FILE_LIMIT);
    if (!file)
    {
        if (file.error() == std::errc::no_such_file_or_directory)
        {
            return std::string();
        }
        return std::unexpected(file.error());
    }
    if (file->exceeds)
    {
        return std::unexpected(std::make_error_code(std::errc::file_too_large));
    }
    return std::move(file->bytes);
}

std::expected<std::string, std::error_code> read_journal_text(const fs::path& path)
{
    auto bytes = read_journal_bytes(path);
    if (!bytes || common::utf8::is_valid(*bytes))
    {
        return bytes;
    }
    return common::utf8::sanitize(*bytes);
}

std::expected<std::vector<std::string>, std::error_code> read_journal_lines(const fs::path& path)
{
    auto text = read_journal_text(path);
    if (!text)
    {
        return std::unexpected(text.error());
    }
    std::vector<std::string> out;
    for (std::string_view line : journal_lines(*text))
    {
        out.emplace_back(line);
    }
    return out;
}

namespace detail
{

std::pair<StatsRead, std::string> read_stats_file(
    std::string_view label,
    const RecordPorts& ports,
    const fs::path& path)
{
    auto file = common::bounded_read::read_file_bounded(path, STATS_FILE_LIMIT);
    std::error_code error;
    if (!file)
    {
        error = file.error();
        if (error == std::errc::no_such_file_or_directory)
        {
            common::log::info(UTIL_TARGET, "no persisted {} (first run); starting empty", label);
            return {StatsRead::Missing, {}};
        }
    }
    else if (file->exceeds)
    {
        error = std::make_error_code(std::errc::file_too_large);
    }
    if (error)
    {
        common::log::warn(
            storage_health::LOG_TARGET,
            "{}: reading {} failed: {}; starting empty and leaving the file alone",
            label,
            path.string(),
            error.message());
        storage_health::report_storage_failure(
            *ports.health,
            storage_health::StoreKind::CharacterRecords,
            false,
            path,
            error);
        return {StatsRead::Failed, {}};
    }
    return {StatsRead::Text, std::move(file->bytes)};
}

bool write_stats_file(
    std::string_view label,
    const RecordPorts& ports,
    const fs::path& path,
    bool keep_aside,
    std::string_view text)
{
    if (keep_aside)
    {
        fs::path aside = path;
        aside += CORRUPT_SUFFIX;
        std::error_code error;
        fs::rename(path, aside, error);
        if (error && error != std::errc::no_such_file_or_directory)
        {
            // Writing now would lose the only copy of what did not parse.
            common::log::warn(
                UTIL_TARGET,
                "{} persist failed: keeping {} aside: {}",
                label,
                path.string(),
                error.message());
            storage_health::report_storage_failure(
                *ports.health,
                storage_health::StoreKind::CharacterRecords,
                true,
                aside,
                error);
            return false;
        }
        if (!error)
        {
            common::log::warn(UTIL_TARGET, "{}: kept the unreadable file aside as {}", label, aside.string());
        }
    }
    if (auto error = common::folders::create_private_folders(path.parent_path()))
    {
        common::log::warn(
            UTIL_TARGET,
            "{} persist failed: {}",
            label,
            step_error("create dir", path.parent_path(), error));
        storage_health::report_storage_failure(
            *ports.health,
            storage_health::StoreKind::CharacterRecords,
            true,
            path.parent_path(),
            error);
        return false;
    }
    auto written = common::atomic_file::write_file_atomic(path, text);
    if (!written)
    {
        common::log::warn(UTIL_TARGET, "{} persist failed: {}", label, written.error().text());
        storage_health::report_storage_failure(
            *ports.health,
            storage_health::StoreKind::CharacterRecords,
            true,
            path,
            written.error().error);
        return false;
    }
    return true;
}

} // namespace detail

} // namespace rozuz_ovezoz::records::journal
