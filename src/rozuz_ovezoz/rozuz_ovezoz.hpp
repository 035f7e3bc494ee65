#pragma once

// The engine: construction, shared context, stores, session, proxy and drivers.

#include <string_view>

namespace rozuz_ovezoz
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz";

} // namespace rozuz_ovezoz
