/*
 * Passes the movement settings on to the parts that act on them. Route options go through a config
 * gate and may become an event; the reveal and digging settings are compared with the copies in
 * the push state, and a change lifts the matching absence latch; the map and island pushes just
 * call their port. The ports are used without a check, so they must be filled before a push.
 */
#include "rozuz_ovezoz/plugins/movement/settings_push.hpp"

#include <optional>

#include "common/log.hpp"
#include "ruzad_ived/settings/defaults.hpp"

namespace rozuz_ovezoz::plugins::movement::settings_push
{

namespace defaults = ruzad_ived::settings::defaults;

namespace
{

namespace config_gates = rozuz_ovezoz::tasks::config_gates;
namespace rules = rozuz_ovezoz::settings::sync::rules;
namespace sync = rozuz_ovezoz::settings::sync;
namespace ps = rozuz_ovezoz::settings::push_state;
using nlohmann::json;
using sync::send;

constexpr std::string_view MOVEMENT_TARGET = "rozuz_ovezoz::plugins::movement";

} // namespace

void push_route_options(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const json& movement = rules::section(plugins, "movement");
    const json options{
        {"use_teleports", rules::switch_at(movement, "useTeleports", defaults::MOVEMENT_USE_TELEPORTS)},
        {"use_cities", rules::switch_at(movement, "useCities", defaults::MOVEMENT_USE_CITIES)},
        {"use_planar", rules::switch_at(movement, "usePlanar", true)},
    };
    auto passed = config_gates::pass_config_gate(ports.config_gates->route_options, options);
    // An event needs both: the gate let the options through, and it held an earlier value. A pass
    // without an earlier value sends nothing.
    if (passed && passed->previous.has_value())
    {
        send(
            *ports.movement_events,
            ruzad_ived::plugins::movement::driver::state::MovementEvent{
                ruzad_ived::plugins::movement::driver::state::event::RouteOptionsChanged{}});
    }
}

void push_absence_latches(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    ps::PushState& state = *ports.push_state;
    const bool reveal =
        rules::switch_at(rules::section(plugins, "movement"), "autoReveal", defaults::MOVEMENT_AUTO_REVEAL);
    bool reveal_changed = false;
    {
        auto slot = rozuz_ovezoz::locks::lock_named(state.auto_reveal, ps::AUTO_REVEAL_SLOT);
        reveal_changed = *slot != reveal;
        *slot = reveal;
    }
    // The && keeps the latch as it is while the setting is unchanged; a change in either
    // direction, on or off, clears it.
    if (reveal_changed && state.reveal_scroll_absent.exchange(false))
    {
        common::log::info(MOVEMENT_TARGET, "movement: RevealScroll absence latch lifted (its setting changed)");
    }
    // A missing section becomes nullopt, so adding or removing "digging" counts as a change too.
    auto found = plugins.find("digging");
    const std::optional<json> digging = found != plugins.end() ? std::optional<json>(found->second) : std::nullopt;
    {
        auto slot = rozuz_ovezoz::locks::lock_named(state.digging, ps::DIGGING_SLOT);
        // An empty slot never matches, so the first push goes on to clear the latch. The whole
        // section is compared, so a change to any key in it does the same.
        if (slot->has_value() && **slot == digging)
        {
            return;
        }
        *slot = digging;
    }
    if (state.shovel_absent.exchange(false))
    {
        common::log::info(MOVEMENT_TARGET, "movement: Shovel absence latch lifted (its settings changed)");
    }
}

// The world map named by "mapXmlPath" (loaded on a blocking worker when it
// changed) and island mode's configuration, over its typed channel.
void push_map_path(const Ports& ports, const ruzad_ived::settings::SectionMap&)
{
    ports.sync_movement_map();
}

void push_island(const Ports& ports, const ruzad_ived::settings::SectionMap&)
{
    ports.push_island_config();
}

} // namespace rozuz_ovezoz::plugins::movement::settings_push
