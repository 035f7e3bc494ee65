/*
 * Builds small JSON configs from the plugin settings and forwards them to the location monitor and
 * the chat driver when a gate lets them through. The monitor's config goes through the shared
 * pass_gate, while the fast roster makes its own comparison, because its pace matters only while
 * it is on. The gates live in the shared ConfigGates, so the last fast roster config outlives a
 * single push.
 */
#include "rozuz_ovezoz/plugins/chat/settings_push.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "runtime/channel.hpp"
#include "ruzad_ived/settings/defaults.hpp"

namespace rozuz_ovezoz::plugins::chat::settings_push
{

namespace defaults = ruzad_ived::settings::defaults;

namespace
{

namespace config_gates = rozuz_ovezoz::tasks::config_gates;
namespace rules = rozuz_ovezoz::settings::sync::rules;
namespace sync = rozuz_ovezoz::settings::sync;
using nlohmann::json;
using sync::config_message;
using sync::send;

} // namespace

void push_location_monitor(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const json& section = rules::section(plugins, "location_monitor");
    const json config{
        {"enabled", rules::switch_at(section, "enabled", defaults::LOCATION_MONITOR_ENABLED)},
        {"notify_arrive", rules::switch_at(section, "notifyArrive", defaults::LOCATION_MONITOR_NOTIFY_ARRIVE)},
        {"notify_leave", rules::switch_at(section, "notifyLeave", defaults::LOCATION_MONITOR_NOTIFY_LEAVE)},
        {"notify_invisible", rules::switch_at(section, "notifyInvisible", defaults::LOCATION_MONITOR_NOTIFY_INVISIBLE)},
    };
    if (config_gates::pass_gate(ports.config_gates->monitor, config))
    {
        send(*ports.location_monitor, config_message(config));
    }
}

void push_fast_roster(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const json& chat = rules::section(plugins, "chat");
    const bool enabled = rules::switch_at(chat, "fastRoster", defaults::CHAT_FAST_ROSTER);
    auto interval_ms = static_cast<std::uint64_t>(defaults::CHAT_FAST_ROSTER_SECS) * 1000;
    if (auto secs = rules::number_at(chat, "fastRosterSecs"))
    {
        // Clamped first, and the cast then drops a fraction of a second: 1 and 2.9 both give 2000
        // ms, 90 gives 60000 ms.
        interval_ms = static_cast<std::uint64_t>(std::clamp(*secs, 2.0, 60.0)) * 1000;
    }
    const json config{{"enabled", enabled}, {"interval_ms", interval_ms}};
    {
        // Comparing and storing happen under one lock, so two pushes can't both pass with the same
        // config; the block ends before the command is sent.
        auto last =
            rozuz_ovezoz::locks::lock_named(ports.config_gates->fast_roster.last, ports.config_gates->fast_roster.name);
        if (last->has_value())
        {
            const bool was_on = (**last)["enabled"].get<bool>();
            // Off to off is dropped even when the interval differs, and on to on only when the
            // interval is equal too. The first push has nothing to compare with and goes out even
            // for a switch that is off.
            if ((!was_on && !enabled) || (was_on && enabled && **last == config))
            {
                return;
            }
        }
        *last = config;
    }
    if (!ports.chat_fast_roster(enabled, interval_ms))
    {
        // The line names the command itself, not the channel's own "chat send".
        common::log::warn(sync::LOG_TARGET, "sync_drivers: chat fast-roster command: {}", rt::SendError::text());
    }
}

} // namespace rozuz_ovezoz::plugins::chat::settings_push
