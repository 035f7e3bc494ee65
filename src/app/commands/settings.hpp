#pragma once

// The settings commands: the effective settings, a section written by merge
// or replaced whole, the fixed table of game server routes and the choice of
// one. A settings write pushes the settings to the drivers and publishes
// "settings:updated" only once it is saved; writing "client" also rebuilds
// the tray.
//
// `set_endpoint` puts the new route in force before it saves the choice, so a
// route that cannot be built is never saved; a failed save puts the old route
// back.
//
// Thread: the main thread. The store's locks and "config.lock" order these
// writes with every other settings writer.

#include <span>
#include <string_view>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::settings
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::commands::settings";

// get_settings, set_settings_slice, replace_settings_slice, list_endpoints,
// set_endpoint.
[[nodiscard]] std::span<const declared::Command> settings_commands();

} // namespace keldmark_lib::commands::settings
