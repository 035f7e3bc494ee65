/*
 * Picks the next inventory step from what the two weapon slots hold. decide_gear_pass has
 * classify_slot name both slots, works out whether a rod and a net are still needed, then puts on,
 * takes off or reports. Nothing is kept between calls, so the caller must hand a returned
 * remember_uid back as remembered_uid.
 */
#include "ruzad_ived/plugins/fishing/gear.hpp"

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/fishing/fishing.hpp"

namespace ruzad_ived::plugins::fishing::gear
{

SlotHolds classify_slot(const std::optional<WornItem>& item, const GearPassOptions& options)
{
    if (!item)
    {
        return SlotHolds::empty;
    }
    const bool known_rod = canonical_rod_name(item->name).has_value();
    // With replace_worn set, a known rod under another uid ends up as other, which lets the later
    // loop take it off.
    const bool counts_as_rod =
        known_rod && (!options.replace_worn || (options.remembered_uid && *options.remembered_uid == item->uid));
    if (counts_as_rod)
    {
        return SlotHolds::rod;
    }
    return page::names::names_match(item->name, NET_NAME) ? SlotHolds::net : SlotHolds::other;
}

GearPass decide_gear_pass(const GearView& view, const GearPassOptions& options)
{
    std::array<SlotHolds, 2> holds{};
    GearPass pass{GearStable{}};
    for (std::size_t i = 0; i < holds.size(); ++i)
    {
        holds[i] = classify_slot(view.slots[i], options);
        if (holds[i] == SlotHolds::rod && !options.remembered_uid && !pass.remember_uid)
        {
            pass.remember_uid = view.slots[i]->uid;
        }
    }
    const auto count = [&](SlotHolds kind) {
        return static_cast<int>(holds[0] == kind) + static_cast<int>(holds[1] == kind);
    };
    const bool rod_missing = count(SlotHolds::rod) == 0;
    if (rod_missing && !view.rod_in_listing)
    {
        pass.action = GearNoRod{};
        return pass;
    }
    const bool net_needed = options.with_net && count(SlotHolds::net) == 0 && view.net_in_listing;
    const int need = static_cast<int>(rod_missing) + static_cast<int>(net_needed);
    if (need == 0)
    {
        return pass;
    }
    // With both needed and one slot empty, need is 2 against 1, so a slot holding other is cleared
    // first.
    if (count(SlotHolds::empty) >= need)
    {
        pass.action = rod_missing ? GearAction{PutOnRod{}} : GearAction{PutOnNet{}};
        return pass;
    }
    for (std::uint8_t slot = 1; slot <= 2; ++slot)
    {
        if (holds[slot - 1] == SlotHolds::other)
        {
            pass.action = TakeOff{slot};
            return pass;
        }
    }
    // Two worn rods leave no slot to clear, so the pass stays stable without a net.
    return pass;
}

} // namespace ruzad_ived::plugins::fishing::gear
