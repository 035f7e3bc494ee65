/*
 * Turns the client section's keep-alive minutes into whole seconds and stores them in the shared
 * push state, logging only real changes.
 */
#include "rozuz_ovezoz/watches/settings_push.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "common/log.hpp"

namespace rozuz_ovezoz::watches::settings_push
{

namespace
{

namespace rules = rozuz_ovezoz::settings::sync::rules;
namespace ps = rozuz_ovezoz::settings::push_state;

constexpr std::string_view WATCHDOG_TARGET = "rozuz_ovezoz::frame_watchdog";

} // namespace

void push_keepalive(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    std::optional<std::chrono::seconds> gap;
    if (auto minutes = rules::number_at(rules::section(plugins, "client"), "keepaliveMinutes"))
    {
        // Clamped first, then cut to whole minutes: 2.7 gives 120 s, 0 also gives 120 s, and 30
        // gives 600 s.
        gap = std::chrono::seconds(static_cast<std::int64_t>(std::clamp(*minutes, 2.0, 10.0)) * 60);
    }
    {
        // Comparing and storing under one lock keeps two pushes from both seeing the old gap; the
        // lock is released before logging.
        auto slot = rozuz_ovezoz::locks::lock_named(ports.push_state->keepalive, ps::KEEPALIVE_SLOT);
        if (*slot == gap)
        {
            return;
        }
        *slot = gap;
    }
    if (gap)
    {
        common::log::info(WATCHDOG_TARGET, "frame watchdog: gap {} min (Settings)", gap->count() / 60);
    }
    else
    {
        common::log::info(WATCHDOG_TARGET, "frame watchdog: gap back to the adapter's");
    }
}

} // namespace rozuz_ovezoz::watches::settings_push
