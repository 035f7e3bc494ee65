#include "rozuz_ovezoz/settings/startup_settings.hpp"

#include <optional>
#include <system_error>
#include <utility>

#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/settings/files.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace rozuz_ovezoz::settings::startup_settings
{

namespace fs = std::filesystem;
namespace rs = ruzad_ived::settings;
namespace files = settings::files;

namespace
{

constexpr std::string_view SETTINGS_TARGET = settings::LOG_TARGET;

// Moves the per-character sections into the template; answers whether the
// global document changed for good. On any template failure they go back.
bool lift_player_sections(
    rs::SettingsRoot& global,
    const fs::path& config,
    rozuz_ovezoz::records::storage_health::StorageHealth& health)
{
    rs::SettingsRoot moved = rs::extract_player_slice(global.plugins);
    if (moved.plugins.empty())
    {
        return false;
    }
    const fs::path template_path = settings::template_settings_path(config / PLAYERS_FOLDER);
    CheckedSettings templ = check_settings_storage(template_path, health);
    for (const auto& [name, value] : moved.plugins)
    {
        templ.root.plugins.try_emplace(name, value);
    }
    bool lifted = false;
    if (!templ.read_failed)
    {
        auto written = files::write_settings_file(template_path, templ.root);
        if (written)
        {
            common::log::info(
                SETTINGS_TARGET,
                "settings migration: lifted player slices into {}",
                template_path.string());
            lifted = true;
        }
        else
        {
            common::log::warn(SETTINGS_TARGET, "settings migration: writing template failed: {}", written.error().text);
            report_write_failure(health, template_path, written.error().error);
        }
    }
    if (!lifted)
    {
        for (auto& [name, value] : moved.plugins)
        {
            global.plugins.try_emplace(name, std::move(value));
        }
    }
    return lifted;
}

bool file_exists(const fs::path& path)
{
    std::error_code error;
    const auto status = fs::status(path, error);
    return !error && fs::exists(status);
}

} // namespace

void report_write_failure(
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    const fs::path& path,
    const std::error_code& error)
{
    rozuz_ovezoz::records::storage_health::report_storage_failure(
        health,
        rozuz_ovezoz::records::storage_health::StoreKind::Settings,
        true,
        path,
        error);
}

CheckedSettings check_settings_storage(
    const fs::path& path,
    rozuz_ovezoz::records::storage_health::StorageHealth& health)
{
    auto file = files::read_settings_file_state(path, health);
    if (file)
    {
        const bool kept_aside = file->state == files::FileState::KeptAside;
        return CheckedSettings{.root = std::move(file->root), .read_failed = false, .kept_aside = kept_aside};
    }
    common::log::warn(
        rozuz_ovezoz::records::storage_health::LOG_TARGET,
        "settings: reading {} failed: {}; starting empty and leaving the file alone",
        path.string(),
        file.error().message());
    rozuz_ovezoz::records::storage_health::report_storage_failure(
        health,
        rozuz_ovezoz::records::storage_health::StoreKind::Settings,
        false,
        path,
        file.error());
    return CheckedSettings{.root = rs::SettingsRoot{}, .read_failed = true};
}

StartupSettings load_startup_settings(
    const fs::path& config,
    rozuz_ovezoz::records::storage_health::StorageHealth& health)
{
    const fs::path path = config / SETTINGS_FILE;
    common::log::info(SETTINGS_TARGET, "global settings file path: {}", path.string());
    std::optional<platform::system::file_lock::LockFile> lock;
    if (auto taken = files::lock_config_file(config))
    {
        lock = std::move(*taken);
    }
    else
    {
        common::log::warn(SETTINGS_TARGET, "global settings: can't lock at startup: {}", taken.error());
    }
    const bool existed = file_exists(path);
    CheckedSettings read = check_settings_storage(path, health);
    StartupSettings out{.data = read.root, .on_disk = read.root, .read_failed = read.read_failed};
    const bool lifted = lift_player_sections(out.data, config, health);
    rs::apply_section_defaults(out.data.plugins, rs::SECTION_TABLE, rs::SectionScope::Global);
    if (read.read_failed || (existed && !lifted && out.data == read.root))
    {
        return out;
    }
    auto written = files::write_settings_file(path, out.data);
    if (!written)
    {
        common::log::warn(
            SETTINGS_TARGET,
            "initial global settings save failed: {} \u2014 continuing with in-memory state",
            written.error().text);
        report_write_failure(health, path, written.error().error);
        return out;
    }
    out.data = rs::parse_settings_text(*written);
    out.on_disk = out.data;
    return out;
}

} // namespace rozuz_ovezoz::settings::startup_settings
