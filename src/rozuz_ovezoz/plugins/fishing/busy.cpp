/*
 * Turns the last published fishing status into a yes or no, so the answer is as fresh as the
 * driver's latest publication.
 */
#include "rozuz_ovezoz/plugins/fishing/busy.hpp"

namespace rozuz_ovezoz::plugins::fishing::busy
{

namespace ds = stores::driver_states;

bool fishing_is_busy(FishingRecord& fishing)
{
    // The payload is copied out, so the switch works on a snapshot.
    const auto payload = *locks::read_named(fishing.state, FISHING_STATE_SLOT);
    if (!payload)
    {
        return false;
    }
    switch (payload->status)
    {
        case ds::FishingStatus::verifying_rod:
        case ds::FishingStatus::equipping:
        case ds::FishingStatus::opening_dialog:
        case ds::FishingStatus::awaiting_pick:
        case ds::FishingStatus::drinking:
        case ds::FishingStatus::casting:
        case ds::FishingStatus::cooldown:
            return true;
        case ds::FishingStatus::off:
        case ds::FishingStatus::idle:
        case ds::FishingStatus::too_tired:
        case ds::FishingStatus::retrying:
            return false;
    }
    // A value that matches no case above counts as free.
    return false;
}

} // namespace rozuz_ovezoz::plugins::fishing::busy
