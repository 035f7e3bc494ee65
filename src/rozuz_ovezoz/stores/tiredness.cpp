/*
 * Waits for a fresh own info page and logs a refusal or a timeout; the caller gets no result
 * either way.
 */
#include "rozuz_ovezoz/stores/tiredness.hpp"

#include "common/log.hpp"

namespace rozuz_ovezoz::stores::tiredness
{

void refresh_tiredness(const TirednessPorts& ports, std::string_view label, std::chrono::seconds limit)
{
    auto fetched = ports.fetch_self_info(limit);
    if (!fetched)
    {
        common::log::warn("rozuz_ovezoz::tiredness", "{}: enqueue FetchSelfInfo failed: {}", label, fetched.error());
        return;
    }
    // A timeout leaves the recorded value in use, hence debug rather than warn.
    if (*fetched == SelfInfoWait::TimedOut)
    {
        common::log::debug("rozuz_ovezoz::tiredness", "{}: tiredness refresh timed out; using last-known", label);
    }
}

} // namespace rozuz_ovezoz::stores::tiredness
