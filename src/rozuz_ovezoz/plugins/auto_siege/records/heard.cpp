/*
 * Keeps the last siege announcement in a locked slot, hands out copies of it and tests whether one
 * belongs to a given siege.
 */
#include "rozuz_ovezoz/plugins/auto_siege/records/heard.hpp"

namespace rozuz_ovezoz::plugins::auto_siege
{

void note_siege_heard(SiegeHeardSlot& slot, std::uint8_t target, std::uint64_t heard_at_ms)
{
    *locks::lock_named(slot, HEARD_SLOT) = SiegeHeard{.target = target, .heard_at_ms = heard_at_ms};
}

std::optional<SiegeHeard> last_siege_heard(SiegeHeardSlot& slot)
{
    return *locks::lock_named(slot, HEARD_SLOT);
}

bool announces(const std::optional<SiegeHeard>& heard, std::uint8_t target, std::uint64_t siege_at)
{
    if (!heard || heard->target != target)
    {
        return false;
    }
    // Unsigned subtraction would wrap, so the smaller instant is subtracted: heard at 900000 for a
    // siege at 1000000 gives 100000.
    const std::uint64_t gap =
        heard->heard_at_ms > siege_at ? heard->heard_at_ms - siege_at : siege_at - heard->heard_at_ms;
    return gap <= ANNOUNCEMENT_WINDOW_MS;
}

} // namespace rozuz_ovezoz::plugins::auto_siege
