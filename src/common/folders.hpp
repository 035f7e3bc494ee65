#pragma once

// Every folder the client makes is private to its owner: character files,
// cookies, logs and the vault all sit below folders nobody else may list.
//
// Thread: any; blocks the caller for the file work.

#include <filesystem>
#include <system_error>

namespace common::folders
{

inline constexpr unsigned PRIVATE_FOLDER_MODE = 0700;

// Creates `folder` and any missing folder above it, each with mode 0700;
// folders that exist are left as they are. A path that exists and is not a
// folder is the error `std::errc::not_a_directory`.
[[nodiscard]] std::error_code create_private_folders(const std::filesystem::path& folder);

} // namespace common::folders
