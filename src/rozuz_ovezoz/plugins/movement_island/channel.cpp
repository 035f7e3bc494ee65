/*
 * Passes commands to island mode through its event channel and keeps the island claim behind a
 * mutex. The held flag and the island number are written and read as one value under the same
 * lock, so a reader does not see the flag of one claim with the island of another. The
 * configuration push takes the effective settings from the engine context and sends them by the
 * same command path.
 */
#include "rozuz_ovezoz/plugins/movement_island/channel.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace rozuz_ovezoz::plugins::movement_island::channel
{

std::expected<void, std::string> send_island_command(
    const event_sender::EventSender<IslandCommand>& to,
    IslandCommand command)
{
    return event_sender::try_send_event(to, std::move(command));
}

void set_island_claim(util::Mutex<IslandClaim>& claim, bool held, std::uint8_t island)
{
    *util::lock_named(claim, ISLAND_CLAIM_SLOT) = IslandClaim{.held = held, .island = island};
}

IslandClaim read_island_claim(util::Mutex<IslandClaim>& claim)
{
    return *util::lock_named(claim, ISLAND_CLAIM_SLOT);
}

void push_island_config(engine::context::EngineContext& context)
{
    const auto effective =
        rozuz_ovezoz::settings::effective_plugin_settings(*context.settings_data, *context.player_settings);
    const auto movement = effective.plugins.find("movement");
    // A null section stands for a missing movement entry; the Configure command goes out even so.
    const nlohmann::json* section = movement == effective.plugins.end() ? nullptr : &movement->second;
    auto sent = send_island_command(
        context.movement->island.sender,
        Configure{.config = ruzad_ived::settings::island::parse_island_settings(section)});
    if (!sent)
    {
        common::log::warn("rozuz_ovezoz::settings", "sync_drivers: island push failed: {}", sent.error());
    }
}

} // namespace rozuz_ovezoz::plugins::movement_island::channel
