#include "rozuz_ovezoz/plugins/dnv_market/settings_push.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace rozuz_ovezoz::plugins::dnv_market::settings_push
{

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
    std::uint32_t interval = 12;
    if (auto minutes = rules::number_at(section, "intervalMinutes"))
    {
        interval = static_cast<std::uint32_t>(std::clamp(*minutes, 5.0, 4294967295.0));
    }
    std::uint64_t max_spend = 0;
    if (auto spend = rules::number_at(section, "maxSpend"))
    {
        // 2^64 itself is the first double past the range.
        max_spend = *spend >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                                     : static_cast<std::uint64_t>(*spend);
    }
    const json config{
        {"max_spend", max_spend},
        {"interval_minutes", interval},
        {"enabled", rules::switch_at(section, "enabled", false)},
    };
    send(*ports.dnv_market, config_message(config));
}

} // namespace rozuz_ovezoz::plugins::dnv_market::settings_push
