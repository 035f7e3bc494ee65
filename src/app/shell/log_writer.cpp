#include "app/shell/log_writer.hpp"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/window/window_lost.hpp"
#include "common/folders.hpp"

namespace keldmark_lib::shell::log_writer
{

namespace
{

bool unsafe_in_file_name(char32_t c)
{
    switch (c)
    {
        case U'"':
        case U'*':
        case U'/':
        case U':':
        case U'<':
        case U'>':
        case U'?':
        case U'\\':
        case U'|':
            return true;
        default:
            return c <= 0x1f || (c >= 0x7f && c <= 0x9f);
    }
}

// The length of the UTF-8 sequence at `i` and its code point; a byte that
// starts no valid sequence counts alone, as itself.
std::pair<std::size_t, char32_t> next_code_point(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80)
    {
        // The only two-byte sequences that can name C1 control characters.
        return {2, static_cast<char32_t>(((lead & 0x1f) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3f))};
    }
    return {1, lead < 0x80 ? static_cast<char32_t>(lead) : char32_t{0x100}};
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

LogFileWriter::~LogFileWriter()
{
    close_file();
}

void LogFileWriter::write(std::string_view bytes)
{
    std::lock_guard lock(mutex_);
    if (fd_ >= 0)
    {
        append(bytes);
        return;
    }
    if (!folder_)
    {
        if (pending_.size() <= PENDING_LIMIT)
        {
            pending_.append(bytes);
        }
        return;
    }
    open_log_file();
    if (fd_ >= 0)
    {
        append(bytes);
    }
}

void LogFileWriter::set_log_folder(const std::filesystem::path& folder)
{
    std::lock_guard lock(mutex_);
    if (folder_)
    {
        return;
    }
    folder_ = folder;
    if (fd_ < 0)
    {
        open_log_file();
    }
}

void LogFileWriter::set_log_file_character(std::optional<std::string_view> name)
{
    std::optional<std::string> safe = name ? file_safe_character(*name) : std::nullopt;
    std::lock_guard lock(mutex_);
    if (safe == character_)
    {
        return;
    }
    close_file();
    character_ = std::move(safe);
    open_log_file();
}

std::string LogFileWriter::current_log_file_name() const
{
    std::lock_guard lock(mutex_);
    return stem() + ".log";
}

std::size_t LogFileWriter::pending_bytes() const
{
    std::lock_guard lock(mutex_);
    return pending_.size();
}

bool LogFileWriter::file_open() const
{
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::string LogFileWriter::stem() const
{
    return character_ ? fmt::format("{}-{}", BASE_NAME, *character_) : std::string(BASE_NAME);
}

void LogFileWriter::close_file()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
        fd_ = -1;
    }
}

void LogFileWriter::open_log_file()
{
    if (!folder_)
    {
        return;
    }
    (void)common::folders::create_private_folders(*folder_);
    const auto path = *folder_ / (stem() + ".log");
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
    {
        close_file();
        return;
    }
    close_file();
    fd_ = fd;

    struct stat info
    {};

    size_ = ::fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (!pending_.empty())
    {
        append(std::exchange(pending_, {}));
    }
}

void LogFileWriter::rotate()
{
    close_file();
    const std::string base = stem();
    auto rotated = [&](int n) {
        return *folder_ / fmt::format("{}_{}.log", base, n);
    };
    std::error_code ignored;
    std::filesystem::remove(rotated(3), ignored);
    std::filesystem::rename(rotated(2), rotated(3), ignored);
    std::filesystem::rename(rotated(1), rotated(2), ignored);
    std::filesystem::rename(*folder_ / (base + ".log"), rotated(1), ignored);
    open_log_file();
}

void LogFileWriter::append(std::string_view bytes)
{
    if (size_ != 0 && size_ + bytes.size() > ROTATE_AT_BYTES)
    {
        rotate();
    }
    if (fd_ >= 0 && write_all(fd_, bytes))
    {
        size_ += bytes.size();
    }
}

LogFileWriter& global_writer()
{
    static LogFileWriter writer;
    return writer;
}

std::optional<std::string> file_safe_character(std::string_view name)
{
    std::string safe;
    safe.reserve(name.size());
    for (std::size_t i = 0; i < name.size();)
    {
        const auto [length, code_point] = next_code_point(name, i);
        if (unsafe_in_file_name(code_point))
        {
            safe.push_back('_');
        }
        else
        {
            safe.append(name.substr(i, length));
        }
        i += length;
    }
    const auto first = safe.find_first_not_of(". ");
    if (first == std::string::npos)
    {
        return std::nullopt;
    }
    const auto last = safe.find_last_not_of(". ");
    return safe.substr(first, last - first + 1);
}

std::string format_line(const common::log::Record& record, const std::tm& t)
{
    return fmt::format(
        "[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n",
        t.tm_year + 1900,
        t.tm_mon + 1,
        t.tm_mday,
        t.tm_hour,
        t.tm_min,
        t.tm_sec,
        common::log::level_name(record.level),
        record.target,
        record.text);
}

common::log::Filters logging_filters()
{
    auto filters = common::log::default_filters();
    filters.fallback = common::log::LevelFilter::Trace;
    return filters;
}

FileSink::FileSink(LogFileWriter& writer)
    : writer_(writer)
{}

void FileSink::write(const common::log::Record& record)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    writer_.write(format_line(record, local));
    if (record.level == common::log::Level::Error && window::window_lost::is_webview_runtime_target(record.target))
    {
        window::window_lost::capture_webview_cause(record.text);
    }
}

void configure_logging()
{
    static std::once_flag once;
    std::call_once(once, [] {
        common::log::set_filters(logging_filters());
        common::log::add_sink(std::make_shared<FileSink>(global_writer()));
    });
}

} // namespace keldmark_lib::shell::log_writer
