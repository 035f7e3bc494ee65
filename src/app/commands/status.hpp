#pragma once

// Two read-only answers for the front end: the first storage failure since
// start, and the catalog of the game's character effects.
//
// Thread: the storage failure on the main thread; the effect catalog on a
// task (it needs no engine).

#include <span>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::status
{

[[nodiscard]] std::span<const declared::Command> status_commands();

// [[code, name], …] for every named effect code, ascending.
[[nodiscard]] nlohmann::ordered_json effect_catalog_json();

} // namespace keldmark_lib::commands::status
