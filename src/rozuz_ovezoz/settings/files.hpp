#pragma once

// The settings files on disk: reading one with its size cap, writing one in
// its exact pretty form, and the lock file that keeps two running copies of
// the program from writing the global file at once.
//
// A file that is too long or holds no settings document is never lost: before
// anything can be written over it, a copy of it is kept beside it as
// "<name>.bad-<ms since the epoch>" (once per content), the failure is logged
// and told to storage health. When that copy cannot be made, the read fails,
// so the caller treats the file as unreadable and leaves it alone.
//
// Log lines go to the target "rozuz_ovezoz::settings". Thread: any; every
// call blocks its caller for the file work, so none is made under a lock that
// readers of the settings wait for.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/system/file_lock.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace rozuz_ovezoz::settings::files
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::settings";

// Longer settings files are not read.
inline constexpr std::size_t SETTINGS_FILE_CAP = 5242880;

inline constexpr std::string_view CONFIG_LOCK_NAME = "config.lock";

// The failures of this module that are no system error.
enum class SettingsFileErrc
{
    TooLarge = 1,
    NotADocument,
    UnsafeKey,
};

[[nodiscard]] std::error_code make_error_code(SettingsFileErrc code);

// What a read found at the path.
enum class FileState
{
    Missing,
    Read,
    // Too long or no document: kept aside, and read as the empty document.
    KeptAside,
};

struct SettingsFile
{
    ruzad_ived::settings::SettingsRoot root;
    FileState state = FileState::Read;
};

// Reads the document at `path`: a missing file, and one kept aside, give the
// empty document (version 2, no sections); text that is not UTF-8 has its bad
// parts replaced by U+FFFD. Any other failure is the system's error.
[[nodiscard]] std::expected<SettingsFile, std::error_code> read_settings_file_state(
    const std::filesystem::path& path,
    rozuz_ovezoz::records::storage_health::StorageHealth& health);

// The same, without saying what was found.
[[nodiscard]] std::expected<ruzad_ived::settings::SettingsRoot, std::error_code> read_settings_file(
    const std::filesystem::path& path,
    rozuz_ovezoz::records::storage_health::StorageHealth& health);

// A failed write: the writer's text, "<step> <path>: <system error>", and the
// system's error itself, which the storage health report tells the player.
struct SettingsWriteError
{
    std::string text;
    std::error_code error;
};

// Writes the document through the atomic writer (a new file gets mode 0600)
// and answers the exact text written.
[[nodiscard]] std::expected<std::string, SettingsWriteError> write_settings_file(
    const std::filesystem::path& path,
    const ruzad_ived::settings::SettingsRoot& root);

// Takes "config.lock" in `folder` (the global file's folder; "." when empty),
// waiting up to 5 s for another copy of the program to let it go. The handle
// holds the lock until dropped. Errors: "lock <path>: held by another copy" or
// "lock <path>: <system error>".
[[nodiscard]] std::expected<platform::system::file_lock::LockFile, std::string> lock_config_file(
    const std::filesystem::path& folder);

} // namespace rozuz_ovezoz::settings::files

template <>
struct std::is_error_code_enum<rozuz_ovezoz::settings::files::SettingsFileErrc> : std::true_type
{};
