#pragma once

// Checks the set-up hook makes before anything is built: the web view
// runtime's version against the minimum, and the sweep of old log files.
//
// Thread: the main thread, during set-up.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace keldmark_lib::shell::startup_checks
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib";

// The oldest WebKitGTK the client runs on: the bridge answers commands
// through script message replies, which arrived in 2.40.
struct RuntimeVersion
{
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    auto operator<=>(const RuntimeVersion&) const = default;
};

inline constexpr RuntimeVersion MIN_WEBKIT_VERSION{.major = 2, .minor = 40};
[[nodiscard]] std::string minimum_text(); // "2.40"

// Major and minor of "2.50.6": each part up to its "." trimmed of white space
// and read as an unsigned 32-bit decimal, one leading "+" allowed; a missing
// minor is 0. None when a part is unreadable.
[[nodiscard]] std::optional<RuntimeVersion> parse_runtime_version(std::string_view text);

enum class VersionVerdict
{
    Passes,
    Unparseable,
    TooOld,
};

// Logs what it finds; TooOld has logged its fatal line and the caller blocks the start.
[[nodiscard]] VersionVerdict check_runtime_version(std::string_view version);

// The dialog for a runtime that is too old.
struct DialogText
{
    std::string title;
    std::string text;
};

[[nodiscard]] DialogText webview_too_old_text(std::string_view version);

inline constexpr std::chrono::seconds LOG_RETENTION{30 * 24 * 3600};

// Removes the "keldmark…log…" files last written more than 30 days before
// `now`; files in the future and other names stay. Returns the count removed.
std::size_t sweep_old_logs(const std::filesystem::path& folder, std::filesystem::file_time_type now);

} // namespace keldmark_lib::shell::startup_checks
