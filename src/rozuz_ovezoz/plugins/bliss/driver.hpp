#pragma once

// The bliss driver: keeps the character's tiredness down by drinking a bliss
// potion or elixir at one threshold, and the fish stew at a lower one. It
// wakes on a 3 s tick, on its channel ("bliss event": the settings changed,
// another driver met the too-tired refusal, an inventory page opened) and on
// the reply of its own drink, which it stages on the deferred-action queue.
// It never drinks while the movement driver is on its way, nor during an
// automatic hunt when told so. When nothing is carried it says so once and
// waits for an inventory page or new settings.
//
// Thread: the driver's own task; the ports are called only from it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/sync.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"

namespace rozuz_ovezoz::plugins::bliss
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::bliss";
inline constexpr std::string_view NOTICE_EVENT = "bliss:notice";
inline constexpr std::chrono::seconds TICK_PERIOD{3};
inline constexpr std::chrono::seconds COOLDOWN{60};
inline constexpr std::chrono::seconds TIREDNESS_WAIT{10};
inline constexpr std::string_view KEEP_LAST_NOTE = " (последний заряд «Зелья Блаженства» не тратится)";

// The channel's one-byte messages.
inline constexpr std::uint8_t SETTINGS_CHANGED = 1;
inline constexpr std::uint8_t TOO_TIRED = 2;
inline constexpr std::uint8_t INVENTORY_OPENED = 3;
// Another feature's bliss use found no bliss potion or elixir carried.
inline constexpr std::uint8_t NONE_CARRIED = 4;

// The drink reply's bytes beyond the items 0-2.
inline constexpr std::uint8_t OUTCOME_NONE_CARRIED = 3;
inline constexpr std::uint8_t OUTCOME_REFUSED = 4;
inline constexpr std::uint8_t OUTCOME_DROPPED = 5;
inline constexpr std::uint8_t OUTCOME_NOT_DUE = 6;

using ruzad_ived::plugins::bliss::items::BlissItem;
using ruzad_ived::plugins::bliss::items::BlissSettings;

enum class PhaseKind : std::uint8_t
{
    Off,
    Ready,
    Waiting,
    Drinking,
    OutOfStock,
};

struct BlissPhase
{
    PhaseKind kind = PhaseKind::Off;
    // Drinking and OutOfStock only.
    BlissItem item = BlissItem::Zelye;
    friend bool operator==(const BlissPhase&, const BlissPhase&) = default;
};

namespace input
{
struct Tiredness
{
    std::optional<std::uint8_t> percent;
};

struct SettingsChanged
{};

struct DrinkOutcome
{
    std::uint8_t outcome = 0;
};

struct InventoryOpened
{};
} // namespace input

using BlissInput = std::variant<input::Tiredness, input::SettingsChanged, input::DrinkOutcome, input::InventoryOpened>;

namespace command
{
struct Drink
{
    BlissItem item = BlissItem::Zelye;
    friend bool operator==(const Drink&, const Drink&) = default;
};

struct Drank
{
    BlissItem item = BlissItem::Zelye;
    friend bool operator==(const Drank&, const Drank&) = default;
};

struct OutOfItems
{
    BlissItem item = BlissItem::Zelye;
    friend bool operator==(const OutOfItems&, const OutOfItems&) = default;
};

struct Ineffective
{
    friend bool operator==(const Ineffective&, const Ineffective&) = default;
};
} // namespace command

using BlissCommand = std::variant<command::Drink, command::Drank, command::OutOfItems, command::Ineffective>;

struct BlissDecision
{
    BlissPhase phase;
    std::optional<BlissCommand> command;
};

// One decision. `movement_not_resting` is asked only when a drink is due.
[[nodiscard]] BlissDecision bliss_decide(
    const BlissPhase& phase,
    const BlissSettings& settings,
    const BlissInput& input,
    const std::function<bool()>& movement_not_resting);

struct BlissPorts
{
    // The effective settings of the active character.
    std::function<BlissSettings()> settings;
    // The last known tiredness.
    std::function<std::optional<std::uint8_t>()> tiredness;
    // Reads the tiredness from the game again, waiting at most 10 s.
    std::function<void()> refresh_tiredness;
    // The movement driver is on its way (not idle, arrived or failed).
    std::function<bool()> movement_not_resting;
    // Stages the drink on the deferred-action queue.
    std::function<void(action_queue::ActionBox)> stage;
    std::function<void(std::string_view, nlohmann::json)> emit;
    // The once-only out-of-stock notice of the bliss potions and elixirs.
    std::function<void()> notify_out_of_stock;
};

// The notice's note: the kept last potion, or nothing.
[[nodiscard]] std::string_view out_of_stock_note(const BlissSettings& settings);

// Runs until the channel closes or `stop` is requested.
void run_bliss_driver(BlissPorts ports, rt::Receiver<std::uint8_t> events, rt::StopToken stop);

} // namespace rozuz_ovezoz::plugins::bliss
