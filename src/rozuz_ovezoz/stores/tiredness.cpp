#include "rozuz_ovezoz/stores/tiredness.hpp"

#include "common/log.hpp"

namespace rozuz_ovezoz::stores::tiredness
{

void refresh_tiredness(const TirednessPorts& ports, std::string_view label, std::chrono::seconds limit)
{
    auto fetched = ports.fetch_self_info(limit);
    if (!fetched)
    {
        common::log::warn("rozuz_ovezoz::tiredness", "{}: tiredness refresh not sent: {}", label, fetched.error());
    }
}

} // namespace rozuz_ovezoz::stores::tiredness
