#pragma once

// The game logic library: page readers, settings model and feature rules.
// No threads, no locks, no I/O but log lines.

#include <string_view>

namespace ruzad_ived
{

inline constexpr std::string_view LOG_TARGET = "ruzad_ived";

} // namespace ruzad_ived
