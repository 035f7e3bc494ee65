#pragma once

// How the rest of the engine reaches island mode: the commands of its channel
// "island command", and the claim in which island mode states which island
// it holds, so that the movement driver stays quiet about that island.
//
// Thread: any. The claim is written by the island mode task alone and read
// under its lock, copied out at once.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "ruzad_ived/plugins/movement/settings/island.hpp"

namespace rozuz_ovezoz::plugins::movement::island::channel
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::movement_island";
inline constexpr std::string_view ISLAND_CLAIM_SLOT = "IslandClaim";
inline constexpr std::string_view ISLAND_STATUS_SLOT = "IslandStatus";

// The island settings, sent by the settings push.
struct Configure
{
    ruzad_ived::plugins::movement::settings::island::IslandConfig config;

    bool operator==(const Configure&) const = default;
};

// A newly parsed map page shows other coordinates than the stored one.
struct PositionChanged
{
    bool operator==(const PositionChanged&) const = default;
};

// What the planar gate did with a jump to `island`.
struct PlanarOutcome
{
    std::uint8_t island = 0;
    bool landed = false;
    // The access window the gate reported; meaningful when landed.
    std::uint32_t window_secs = 0;

    bool operator==(const PlanarOutcome&) const = default;
};

// A map page loaded, or the movement driver's walk settled.
struct Wake
{
    bool operator==(const Wake&) const = default;
};

using IslandCommand = std::variant<Configure, PositionChanged, PlanarOutcome, Wake>;

struct IslandClaim
{
    bool held = false; // island mode is armed
    std::uint8_t island = 0;

    bool operator==(const IslandClaim&) const = default;
};

// What the front end is shown of island mode ("movement:island", and the
// status slot while the mode is armed).
struct IslandStatus
{
    std::string target;
    std::uint32_t remaining_sec = 0;
    // "farming", "grace", "returning", "away", "stuck" or "waiting".
    std::string phase;
    std::uint8_t island = 0;

    bool operator==(const IslandStatus&) const = default;
};

// {"islandId", "remainingSec", "phase", "target"} in this order.
[[nodiscard]] nlohmann::ordered_json island_status_json(const IslandStatus& status);

// Sends on the unbounded channel; a closed channel gives "{label} send: {error}".
[[nodiscard]] std::expected<void, std::string> send_island_command(
    const events::event_sender::EventSender<IslandCommand>& to,
    IslandCommand command);

// Only the island mode task writes the claim.
void set_island_claim(locks::Mutex<IslandClaim>& claim, bool held, std::uint8_t island);

[[nodiscard]] IslandClaim read_island_claim(locks::Mutex<IslandClaim>& claim);

} // namespace rozuz_ovezoz::plugins::movement::island::channel
