#pragma once

// The global settings as the engine loads them once at start: read under
// "config.lock", per-character sections lifted into the template of new
// characters, the global sections' defaults added, and the file written back
// when it changed. A file that could not be read is never written at start.
//
// Thread: the constructing thread, before any task exists; blocks for the file
// work and up to about 5 s more while another copy holds "config.lock".

#include <filesystem>
#include <string_view>
#include <system_error>

#include "rozuz_ovezoz/records/storage_health.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace rozuz_ovezoz::settings::startup_settings
{

inline constexpr std::string_view SETTINGS_FILE = "settings.json";
inline constexpr std::string_view PLAYERS_FOLDER = "players";

struct CheckedSettings
{
    ruzad_ived::settings::SettingsRoot root;
    // The read failed: already logged and reported; `root` is empty.
    bool read_failed = false;
    // The file held no usable document and a copy of it was kept aside
    // (reported by the reader); `root` is empty.
    bool kept_aside = false;
};

// Reads a settings file; a missing one is the empty document. A failed read
// logs "settings: reading <path> failed: <error>; starting empty and leaving
// the file alone", is reported to storage health and gives the empty document.
[[nodiscard]] CheckedSettings check_settings_storage(
    const std::filesystem::path& path,
    rozuz_ovezoz::records::storage_health::StorageHealth& health);

// Reports a settings file whose write failed, with the system's error.
void report_write_failure(
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    const std::filesystem::path& path,
    const std::error_code& error);

struct StartupSettings
{
    // The document in force.
    ruzad_ived::settings::SettingsRoot data;
    // The file as this copy last read or wrote it, without defaults.
    ruzad_ived::settings::SettingsRoot on_disk;
    bool read_failed = false;
};

// The whole start-up load in the configuration folder `config`.
[[nodiscard]] StartupSettings load_startup_settings(
    const std::filesystem::path& config,
    rozuz_ovezoz::records::storage_health::StorageHealth& health);

} // namespace rozuz_ovezoz::settings::startup_settings
