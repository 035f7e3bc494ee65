#pragma once

// Typed records of the active character's settings, read afresh on every call
// (a saved change is seen by the next call). They never fail: no active
// character or no section gives the defaults silently; a section that does not
// read gives the defaults and the warning
// "player_settings: malformed `<section>` slice: <error>", which names the
// fault, never the section's values.
//
// Thread: any task or command. A store lock is held only while a value is
// copied; the reading itself runs outside it.

#include <optional>

#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/doctor/settings/heal_elixir.hpp"
#include "ruzad_ived/plugins/notifications/settings/notifications.hpp"

namespace rozuz_ovezoz::settings::readers
{

[[nodiscard]] ruzad_ived::plugins::notifications::settings::notifications::NotificationsSettings
read_notifications_settings(PlayerSettings& player);

[[nodiscard]] ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings read_telegram_settings(
    PlayerSettings& player);

// The heal-elixir watch configuration when it can act: the doctor's master
// switch "autoHealEnabled" (the character's, else the global one, else on) is
// on and the character's "doctor"."healElixir" is usable. A malformed value
// logs "player_settings: malformed `doctor.healElixir` sub-slice: <error>".
[[nodiscard]] std::optional<ruzad_ived::plugins::doctor::settings::heal_elixir::HealElixirConfig>
read_heal_elixir_settings(GlobalSettings& global, PlayerSettings& player);

} // namespace rozuz_ovezoz::settings::readers
