#pragma once

// The heal-elixir watch: every reading of the own character's effects goes
// through `heal_watch_observe`, which tells new traumas apart from known ones
// (the trauma ledger), announces the new ones, and stages a heal-elixir check
// when the carried traumas reach the limits. The check's executor answers on
// a one-shot that a small task of the watch waits for; a refused drink is
// tried three times in all, 5 s apart.
//
// Thread: any; the named locks are taken one at a time, never nested.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/plugins/doctor/records/record.hpp"
#include "rozuz_ovezoz/plugins/upkeep/records/records.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/doctor/ledger.hpp"
#include "ruzad_ived/plugins/doctor/settings/heal_elixir.hpp"
#include "ruzad_ived/plugins/player_info/page/player_info.hpp"

namespace rozuz_ovezoz::plugins::upkeep::heal_watch
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::heal_watch";
using records::EDGE_SLOT;
inline constexpr std::chrono::seconds DRINK_HOLD{60};
inline constexpr std::chrono::milliseconds REFUSED_WAIT{5000};
inline constexpr std::uint8_t REFUSED_ATTEMPTS = 3;

using ruzad_ived::plugins::doctor::ledger::PlayerEffect;
using ruzad_ived::plugins::doctor::ledger::TraumaKind;
using ruzad_ived::plugins::doctor::settings::heal_elixir::HealElixirConfig;

using records::HealWatch;

// "лёгкая", "средняя", "тяжёлая", "боевая"
[[nodiscard]] std::string_view notice_name(TraumaKind kind);
// "лёгкая травма" …
[[nodiscard]] std::string_view log_name(TraumaKind kind);
// "[4] «Легкая травма» ×3 10м00с, …"; "—" for none.
[[nodiscard]] std::string format_effects_for_log(std::span<const PlayerEffect> effects);
// "Drank { charges_left: Some(2) }", "NotNeeded", "Refused { reason: \"…\" }" …
[[nodiscard]] std::string outcome_debug(const action_queue::executors::items_kinds::HealElixirOutcome& outcome);

// What the watch reads and reaches: its trauma ledger, the settings push's
// fields, the doctor driver, the settings, the action queue, the runtime's
// tasks and stop, the notice road and the chat hooks.
struct HealPorts
{
    std::shared_ptr<HealWatch> watch;
    std::shared_ptr<settings::push_state::PushState> push;
    std::shared_ptr<plugins::doctor::DoctorShared> doctor;
    std::shared_ptr<settings::GlobalSettings> settings;
    std::shared_ptr<settings::PlayerSettings> player;
    std::shared_ptr<action_queue::ActionSender> queue;
    std::function<void(std::string, std::move_only_function<void()>)> spawn;
    rt::StopToken stop;
    rozuz_ovezoz::notices::notifications::NoticePorts notices;
    std::shared_ptr<plugins::chat::ChatHooks> chat_hooks;
};

// The doctor section's "notifyInChat": the character's, else the global one, else on.
[[nodiscard]] bool notify_in_chat(settings::GlobalSettings& settings, settings::PlayerSettings& player);
// The active character's id, none without one.
[[nodiscard]] std::optional<std::string> active_character(settings::PlayerSettings& player);

// Light, medium, hard traumas, saturating; battle traumas never count.
[[nodiscard]] std::uint8_t curable_traumas(
    const ruzad_ived::plugins::player_info::page::player_info::KindTotals& totals);

// Switched on, something curable, and one switched-on count reached.
[[nodiscard]] bool heal_due(
    const HealElixirConfig& config,
    const ruzad_ived::plugins::player_info::page::player_info::KindTotals& totals);

// One reading of all the character's effects, from `label` ("page-effects",
// "self-info").
void heal_watch_observe(const HealPorts& ports, std::span<const PlayerEffect> effects, std::string_view label);

// Sends the check into the action queue and spawns the task that waits for
// its answer; a closed queue drops the check, which the task sees.
void stage_heal_elixir_check(
    const HealPorts& ports,
    const HealElixirConfig& config,
    std::string_view label,
    std::uint8_t attempt);

// The staged-drink task: logs the outcome, re-stages a refusal after
// `wait`, frees `staged` when nothing more follows.
void run_heal_elixir_check(
    HealPorts ports,
    rt::OneshotReceiver<action_queue::executors::items_kinds::HealElixirOutcome> reply,
    std::string_view label,
    std::uint8_t attempt,
    std::chrono::milliseconds wait = REFUSED_WAIT);

// Sets the latch; the first time it tells the user (notice and chat line).
void latch_heal_out_of_stock(const HealPorts& ports);

// Clears the latch; logs "heal-elixir: out-of-stock latch lifted (<reason>)"
// only when it was set.
void lift_heal_latch(settings::push_state::PushState& push, std::string_view reason);

} // namespace rozuz_ovezoz::plugins::upkeep::heal_watch
