#pragma once

// Reading a file the player picked, whole, under a size limit.
//
// Thread: a command task or the blocking pool; blocks for the read.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace keldmark_lib::commands::files
{

// The file's bytes. Errors: "не удалось открыть файл: <error>", "выбран не
// файл", "файл слишком большой (больше <limit in MB> МБ)"; a file of exactly
// `limit` bytes is read.
[[nodiscard]] std::expected<std::string, std::string> read_file_limited(
    const std::filesystem::path& path,
    std::uint64_t limit);

} // namespace keldmark_lib::commands::files
