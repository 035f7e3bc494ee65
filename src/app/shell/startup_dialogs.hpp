#pragma once

// The explanations the client gives when it cannot start: the web view
// component missing or broken, or a general start error with where the log is.
//
// Thread: the main thread, during start-up.

#include <string>
#include <string_view>

#include "app/shell/startup_checks.hpp"

namespace keldmark_lib::shell::startup_dialogs
{

// Lower-cased text naming a missing interface ("0x80004002", "nointerface",
// the start of the Russian system message).
[[nodiscard]] bool is_missing_interface_error(std::string_view lower_text);

// "Журнал: <log folder>/<current log file>".
[[nodiscard]] std::string log_location_notice();

[[nodiscard]] shell::startup_checks::DialogText webview_missing_text();
[[nodiscard]] shell::startup_checks::DialogText general_error_text(std::string_view error);

// The box `show_startup_error` shows for an error: the web view one when the
// lower-cased error names "webview" or a missing interface.
[[nodiscard]] shell::startup_checks::DialogText startup_error_text(std::string_view error);

// Shows that box and returns once it is closed (standard error without a display).
void show_startup_error(std::string_view error);

} // namespace keldmark_lib::shell::startup_dialogs
