#pragma once

// Reading a whole file whose size has a limit. The limit is kept by the read
// itself, never by a size asked beforehand: a file that grows in between, or
// one whose size the system misreports, still cannot make the reader hold more
// than the limit and one byte.
//
// Thread: any; blocks the caller for the file work.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace common::bounded_read
{

struct BoundedFile
{
    // The file's bytes; when `exceeds`, only the first limit + 1 of them.
    std::string bytes;
    // The file is longer than the limit.
    bool exceeds = false;
};

// Reads the file, or its first `limit + 1` bytes. A missing file is the error
// `std::errc::no_such_file_or_directory`; a folder or any other failure is the
// system's error.
[[nodiscard]] std::expected<BoundedFile, std::error_code> read_file_bounded(
    const std::filesystem::path& path,
    std::size_t limit);

} // namespace common::bounded_read
