/*
 * Copies the published state out under its lock, then sorts its status into busy or free.
 */
#include "rozuz_ovezoz/plugins/craft/busy.hpp"

namespace rozuz_ovezoz::plugins::craft::busy
{

namespace ds = stores::driver_states;

bool craft_is_busy(CraftRecord& craft)
{
    const auto payload = *locks::read_named(craft.state, CRAFT_STATE_SLOT);
    if (!payload)
    {
        return false;
    }
    switch (payload->status())
    {
        case ds::CraftStatus::processing:
        case ds::CraftStatus::applying:
        case ds::CraftStatus::cooldown:
        case ds::CraftStatus::finishing:
            return true;
        case ds::CraftStatus::idle:
        case ds::CraftStatus::retrying:
            return false;
    }
    // Not reached for the statuses listed; without a default, compilers can warn about a new one.
    return false;
}

} // namespace rozuz_ovezoz::plugins::craft::busy
