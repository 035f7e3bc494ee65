/*
 * Turns the dnv_market section of the settings into one JSON config message and sends it through
 * the port, with built-in defaults standing in for numbers that rules::number_at does not yield.
 */
#include "rozuz_ovezoz/plugins/dnv_market/settings_push.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "ruzad_ived/settings/defaults.hpp"

namespace rozuz_ovezoz::plugins::dnv_market::settings_push
{

namespace defaults = ruzad_ived::settings::defaults;

namespace
{

namespace rules = rozuz_ovezoz::settings::sync::rules;
namespace sync = rozuz_ovezoz::settings::sync;
using nlohmann::json;
using sync::config_message;
using sync::send;

} // namespace

void push_dnv_market(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    const json& section = rules::section(plugins, "dnv_market");
    auto interval = static_cast<std::uint32_t>(defaults::DNV_MARKET_INTERVAL_MINUTES);
    if (auto minutes = rules::number_at(section, "intervalMinutes"))
    {
        // Clamped while still a double, because converting one outside the 32-bit range is
        // undefined: 2 becomes 5, 7.9 becomes 7 and 5e9 becomes 4294967295.
        interval = static_cast<std::uint32_t>(std::clamp(*minutes, 5.0, 4294967295.0));
    }
    auto max_spend = static_cast<std::uint64_t>(defaults::DNV_MARKET_MAX_SPEND);
    // Below the limit the fraction is cut off, so 99.9 gives 99.
    if (auto spend = rules::number_at(section, "maxSpend"))
    {
        // 2^64 itself is the first double past the range.
        max_spend = *spend >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                                     : static_cast<std::uint64_t>(*spend);
    }
    const json config{
        {"max_spend", max_spend},
        {"interval_minutes", interval},
        {"enabled", rules::switch_at(section, "enabled", defaults::DNV_MARKET_ENABLED)},
    };
    send(*ports.dnv_market, config_message(config));
}

} // namespace rozuz_ovezoz::plugins::dnv_market::settings_push
