#pragma once

// The log facility as the front end calls it: "plugin:log|log" writes one
// line of the page (level 1 Trace … 5 Error, and its message) into the
// client's own log, so the file a player sends with a bug report holds the
// front end's failures too. The page's text is untrusted: it is cut to
// MAX_MESSAGE_BYTES and its control characters become blanks, so one call
// writes one line of bounded size.
//
// Thread: each call on its own command task.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::page_log
{

// The log target of the page's lines.
inline constexpr std::string_view TARGET = "keldmark_lib::front_end";

// The longest message written; the rest is dropped and "…" marks the cut.
inline constexpr std::size_t MAX_MESSAGE_BYTES = 4096;

// The message as it is written: one line, at most MAX_MESSAGE_BYTES of it.
[[nodiscard]] std::string shown_message(std::string_view message);

// The facility's calls, by their "plugin:" names.
[[nodiscard]] std::span<const declared::Command> facility_commands();

} // namespace keldmark_lib::commands::page_log
