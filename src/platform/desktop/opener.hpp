#pragma once

// Links and folders handed to the desktop: an address opens in the user's
// default handler for its scheme, a folder in the file manager.
//
// Thread: any; the desktop's launcher starts the handler and returns.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::desktop::opener
{

// Opens `uri` with the default handler of its scheme.
[[nodiscard]] std::expected<void, std::string> open_uri(std::string_view uri);

// Opens the folder `path` in the file manager.
[[nodiscard]] std::expected<void, std::string> open_folder(const std::filesystem::path& path);

// Shows the folder that holds `path`.
[[nodiscard]] std::expected<void, std::string> reveal_item(const std::filesystem::path& path);

} // namespace platform::desktop::opener
