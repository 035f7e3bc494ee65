#include "app/commands/files.hpp"

#include <system_error>

#include <fmt/format.h>

#include "common/bounded_read.hpp"

namespace keldmark_lib::commands::files
{

std::expected<std::string, std::string> read_file_limited(const std::filesystem::path& path, std::uint64_t limit)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error)
    {
        return std::unexpected("не удалось открыть файл: " + error.message());
    }
    if (!std::filesystem::is_regular_file(status))
    {
        return std::unexpected(std::string("выбран не файл"));
    }
    const std::string too_large = fmt::format("файл слишком большой (больше {} МБ)", limit / 1048576);
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > limit)
    {
        return std::unexpected(too_large);
    }
    // The size may change between the look and the read: the read is bounded too.
    auto read = common::bounded_read::read_file_bounded(path, static_cast<std::size_t>(limit));
    if (!read)
    {
        return std::unexpected("не удалось открыть файл: " + read.error().message());
    }
    if (read->exceeds)
    {
        return std::unexpected(too_large);
    }
    return std::move(read->bytes);
}

} // namespace keldmark_lib::commands::files
