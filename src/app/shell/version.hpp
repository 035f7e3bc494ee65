/*
 * Gives the program's name and version as compile-time text constants.
 */
#pragma once

#include <string_view>

namespace keldmark_lib::shell::version
{

inline constexpr std::string_view VERSION = "1.1.9";
inline constexpr std::string_view PROGRAM = "keldmark";

} // namespace keldmark_lib::shell::version
