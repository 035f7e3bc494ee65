/*
 * Moves island mode's data between threads and out as JSON: commands go through an event sender,
 * while the claim sits behind a named mutex.
 */
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace rozuz_ovezoz::plugins::movement::island::channel
{

std::expected<void, std::string> send_island_command(
    const events::event_sender::EventSender<IslandCommand>& to,
    IslandCommand command)
{
    return events::event_sender::try_send_event(to, std::move(command));
}

// The lock lasts for the whole assignment, so a reader never sees a new `held` with an old
// `island`.
void set_island_claim(locks::Mutex<IslandClaim>& claim, bool held, std::uint8_t island)
{
    *locks::lock_named(claim, ISLAND_CLAIM_SLOT) = IslandClaim{.held = held, .island = island};
}

nlohmann::ordered_json island_status_json(const IslandStatus& status)
{
    // The ordered type writes keys in the order they are assigned below.
    nlohmann::ordered_json out;
    out["islandId"] = status.island;
    out["remainingSec"] = status.remaining_sec;
    out["phase"] = status.phase;
    out["target"] = status.target;
    return out;
}

IslandClaim read_island_claim(locks::Mutex<IslandClaim>& claim)
{
    // Copied under the lock; the claim can change once this returns.
    return *locks::lock_named(claim, ISLAND_CLAIM_SLOT);
}

} // namespace rozuz_ovezoz::plugins::movement::island::channel
