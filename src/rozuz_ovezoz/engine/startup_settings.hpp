#pragma once

// The start-up load of the global settings lies with the settings services;
// the engine's construction reads it by these names.

#include "rozuz_ovezoz/settings/startup_settings.hpp"

namespace rozuz_ovezoz::engine::startup_settings
{

using settings::startup_settings::check_settings_storage;
using settings::startup_settings::CheckedSettings;
using settings::startup_settings::load_startup_settings;
using settings::startup_settings::PLAYERS_FOLDER;
using settings::startup_settings::report_write_failure;
using settings::startup_settings::SETTINGS_FILE;
using settings::startup_settings::StartupSettings;

} // namespace rozuz_ovezoz::engine::startup_settings
