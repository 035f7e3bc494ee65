#pragma once

// The configuration gates lie with the settings push that passes them; the
// context holds them by these names.

#include "rozuz_ovezoz/settings/config_gates.hpp"

namespace rozuz_ovezoz::engine::config_gates
{

using settings::config_gates::CONFIG_GATE_NAMES;
using settings::config_gates::ConfigGates;
using settings::config_gates::Gate;

} // namespace rozuz_ovezoz::engine::config_gates
