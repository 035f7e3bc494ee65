#pragma once

// The keyboard shortcut command: the chord's binding in the character's
// "hotkeys" section becomes a one-step action sequence (or a reload of the
// game frame).
//
// Thread: the main thread; it never waits for the game.

#include <span>
#include <string_view>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/hotkeys/hotkeys.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace keldmark_lib::commands::hotkeys
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::hotkeys";

[[nodiscard]] std::span<const declared::Command> hotkey_commands();

// The one-step plan a binding of `key` starts, named after its action
// ("hotkey:<key>", allowed inside a paused run); the name alone and no
// steps for the frame reload. A toggle's new state is read from the
// character's settings now.
[[nodiscard]] ruzad_ived::plugins::sequences::records::ActionSequence hotkey_plan(
    rozuz_ovezoz::settings::PlayerSettings& settings,
    std::string_view key,
    const ruzad_ived::plugins::hotkeys::HotkeyAction& action);

} // namespace keldmark_lib::commands::hotkeys
