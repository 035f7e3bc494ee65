#pragma once

// The log file: every record that passes the per-target levels becomes one
// line of the current log file in the log folder. Records that come before the
// folder is known wait in memory, up to a bound; the file is rotated at
// 5,000,000 bytes into "_1.log" (newest) to "_3.log" (oldest) and is named
// after the character while one is logged in.
//
// Thread: any. One lock serialises writes, opens, rotations and name changes;
// a line goes to the file in one write of its own, so lines never interleave.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/log.hpp"

namespace keldmark_lib::shell::log_writer
{

// A write is still added to the waiting bytes while at most this many wait.
inline constexpr std::size_t PENDING_LIMIT = 0x3ffff;
inline constexpr std::uint64_t ROTATE_AT_BYTES = 5'000'000;
inline constexpr std::string_view BASE_NAME = "keldmark";

class LogFileWriter
{
public:
    LogFileWriter() = default;
    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;
    ~LogFileWriter();

    // Never fails: bytes that cannot be written are dropped.
    void write(std::string_view bytes);
    // The first folder sticks; the file opens and the waiting bytes go into it.
    void set_log_folder(const std::filesystem::path& folder);
    // Made safe for file names first; none or an empty result means no character.
    void set_log_file_character(std::optional<std::string_view> name);
    // "keldmark.log" or "keldmark-<character>.log".
    [[nodiscard]] std::string current_log_file_name() const;
    [[nodiscard]] std::size_t pending_bytes() const;
    [[nodiscard]] bool file_open() const;

private:
    void open_log_file();
    void append(std::string_view bytes);
    void rotate();
    void close_file();
    [[nodiscard]] std::string stem() const;

    mutable std::mutex mutex_;
    int fd_ = -1;
    std::string pending_;
    std::optional<std::filesystem::path> folder_;
    std::optional<std::string> character_;
    std::uint64_t size_ = 0;
};

// The process's writer, created on first use.
[[nodiscard]] LogFileWriter& global_writer();

// Characters that cannot stand in a file name become "_", then dots and blanks
// at both ends go; none when nothing is left.
[[nodiscard]] std::optional<std::string> file_safe_character(std::string_view name);

// "[YYYY-MM-DD][hh:mm:ss][LEVEL][target] text\n", the time in local time.
[[nodiscard]] std::string format_line(const common::log::Record& record, const std::tm& local_time);

// The application's level rules: the libraries' own and every other target at Trace.
[[nodiscard]] common::log::Filters logging_filters();

// The facade's sink into a writer; error records of the web view runtime also
// reach the window-loss hook.
class FileSink final : public common::log::Sink
{
public:
    explicit FileSink(LogFileWriter& writer);
    void write(const common::log::Record& record) override;

private:
    LogFileWriter& writer_;
};

// Sets the level rules and adds the file sink of the global writer. Once.
void configure_logging();

} // namespace keldmark_lib::shell::log_writer
