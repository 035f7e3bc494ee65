#pragma once

// Where the application keeps its files: the XDG base folders, each under the
// application's identifier, or everything under KELDMARK_HOME when it is set
// (tests and portable runs).

#include <filesystem>
#include <string_view>

namespace platform::system::folders
{

inline constexpr std::string_view APP_IDENTIFIER = "com.vantolpe.keldmark";

struct Folders
{
    std::filesystem::path data;   // per-character files, settings, journals
    std::filesystem::path config; // configuration
    std::filesystem::path logs;   // log files
    // The user's desktop entries (not below the identifier).
    std::filesystem::path applications;
};

// Reads the environment; the folders are not created.
[[nodiscard]] Folders resolve();

} // namespace platform::system::folders
