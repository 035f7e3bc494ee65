#pragma once

// The commands of automation features this build does not contain (market
// sniping, the fort and its buffs, modules, automatic gathering, the
// gladiator, tournament, laboratory, pier and selling automations, the trip
// to a siege, the fair quests). Each reads its arguments like any command,
// so a malformed call gets the bridge's argument error, and then answers
// that the function is not in this build. Nothing else happens.
//
// Thread: a task each; none of them waits.

#include <span>
#include <string_view>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::absent_features
{

inline constexpr std::string_view ABSENT_TEXT = "функция недоступна в этой сборке";

[[nodiscard]] std::span<const declared::Command> absent_feature_commands();

} // namespace keldmark_lib::commands::absent_features
