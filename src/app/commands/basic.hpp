#pragma once

// The one-call commands of the dispatcher (the consumables catalog, the
// sounds' stop, the origin game pages are served on), and the refusal of manual actions while an action sequence
// runs, which every command group that acts for the player applies.
//
// Thread: the main thread; each only sends or copies.

#include <optional>
#include <span>
#include <string>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::basic
{

inline constexpr std::string_view SEQUENCE_REFUSAL =
    "Выполняется последовательность команд — ручные действия заблокированы. Нажмите «Стоп», чтобы прервать её.";

// `get_game_origin` before the host has put a content origin in force.
inline constexpr std::string_view NO_GAME_ORIGIN = "get_game_origin: no host serves game pages yet";

[[nodiscard]] std::span<const declared::Command> basic_commands();

// The refusal of manual actions while a sequence runs: `engine_state.hpp`.

} // namespace keldmark_lib::commands::basic
