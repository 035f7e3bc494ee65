#pragma once

// The state the settings push keeps outside the configuration gates: what the
// two elixir watches were last given and their out-of-stock latches, the
// movement driver's auto-reveal switch, digging
// value and absence latches, and the frame watchdog's keep-alive gap. Built
// empty with the engine; lives as long as it does.
//
// Thread: any; each slot is taken for one read or compare-and-store.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/doctor/settings/heal_elixir.hpp"

namespace rozuz_ovezoz::settings::push_state
{

inline constexpr std::string_view ELIXIR_LAST_CONFIG_SLOT = "elixir_watch.last_config";
inline constexpr std::string_view HEAL_LAST_CONFIG_SLOT = "heal_watch.last_config";
inline constexpr std::string_view AUTO_REVEAL_SLOT = "movement_absence.reveal";
inline constexpr std::string_view DIGGING_SLOT = "movement_absence.dig";
inline constexpr std::string_view KEEPALIVE_SLOT = "keepalive";
inline constexpr std::string_view ELIXIR_LAST_MAX_SLOT = "elixir_watch.last_max";
inline constexpr std::string_view ELIXIR_STAGED_AT_SLOT = "elixir_watch.staged_at";
inline constexpr std::string_view HEAL_LAST_DRINK_SLOT = "heal_watch.last_drink";

// The largest vitals a page showed last: hit points, then mana.
struct MaxVitals
{
    std::uint32_t hp_max = 0;
    std::uint32_t mp_max = 0;
};

struct RestoreElixirConfig
{
    bool hp_enabled = false;
    std::uint8_t hp_threshold = 50; // per cent, 1..99
    bool mp_enabled = false;
    std::uint8_t mp_threshold = 50; // per cent, 1..99

    bool operator==(const RestoreElixirConfig&) const = default;
};

// "RestoreElixirConfig { hp_enabled: false, hp_threshold: 50, … }"
[[nodiscard]] std::string debug_form(const RestoreElixirConfig& config);

// The heal watch's last drink: when, and the curable traumas it was for.
struct HealLastDrink
{
    rt::Instant at{};
    std::uint8_t curable = 0;
};

enum class MovementAbsenceKind : std::uint8_t
{
    RevealScroll,
    Shovel,
};

[[nodiscard]] std::string_view absence_kind_name(MovementAbsenceKind kind); // "RevealScroll", "Shovel"

struct PushState
{
    rozuz_ovezoz::locks::Mutex<std::optional<RestoreElixirConfig>> elixir_last_config;
    std::atomic<bool> elixir_out_of_stock{false};
    rozuz_ovezoz::locks::Mutex<std::optional<MaxVitals>> elixir_last_max;
    rozuz_ovezoz::locks::Mutex<std::optional<ruzad_ived::plugins::doctor::settings::heal_elixir::HealElixirConfig>>
        heal_last_config;
    std::atomic<bool> heal_out_of_stock{false};
    // When the restore-elixir check now waiting was staged; a newer staging overwrites it.
    rozuz_ovezoz::locks::Mutex<std::optional<rt::Instant>> elixir_staged_at;
    // Refused and blocked restore checks of one fight; the watch resets it per fight.
    std::atomic<std::uint8_t> elixir_attempts{0};
    // Set while a heal check is staged, with the curable traumas it was staged for.
    std::atomic<bool> heal_staged{false};
    std::atomic<std::uint8_t> heal_curable{0};
    rozuz_ovezoz::locks::Mutex<std::optional<HealLastDrink>> heal_last_drink;
    // The bliss potions' out-of-stock notice was sent; a drink re-arms it.
    std::atomic<bool> bliss_out_of_stock{false};
    // The movement driver sets a latch when it confirmed the item missing.
    std::atomic<bool> reveal_scroll_absent{false};
    std::atomic<bool> shovel_absent{false};
    rozuz_ovezoz::locks::Mutex<std::optional<bool>> auto_reveal;
    // The digging section as stored; none until the first push, absent when it has none.
    rozuz_ovezoz::locks::Mutex<std::optional<std::optional<nlohmann::json>>> digging;
    // Overrides the frame watchdog's default idle gap.
    rozuz_ovezoz::locks::Mutex<std::optional<std::chrono::seconds>> keepalive;
};

// Clears both absence latches, the reveal scroll's first; each one that was
// set logs "movement: <kind> absence latch lifted (<reason>)".
void lift_absence_latches(PushState& state, std::string_view reason);

} // namespace rozuz_ovezoz::settings::push_state
