#pragma once

// Every inventory page the engine reads leaves the names of its equipment sets
// in the timers' section, where the timer editor and the set menu offer them.
// The list is written only when it changed, so an unchanged page costs no
// write.
//
// Thread: any; takes the settings transaction.

#include <string_view>

#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"

namespace rozuz_ovezoz::settings::complect_suggestions
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::timers";
inline constexpr std::string_view SECTION = "timers";
inline constexpr std::string_view KEY = "lastSeenComplects";

void store_complect_suggestions(const activation::PublishPorts& ports, std::string_view body);

// The inventory page callback that runs `store_complect_suggestions`.
void register_complect_page_callback(plugins::registry::ParserRegistry& registry, activation::PublishPorts ports);

} // namespace rozuz_ovezoz::settings::complect_suggestions
