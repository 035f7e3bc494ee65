/*
 * Drives the decision about which rod and net to wear in the two hand slots. decide_gear_pass
 * looks at a view of the slots and the inventory listing and answers with a single action, which
 * the caller carries out before asking again with a fresh view. The uid of a rod travels between
 * passes in the options, and that is how a rod just put on is told from one to be replaced. The
 * last test plays the caller and runs the passes until the gear is stable.
 */
#include "ruzad_ived/plugins/fishing/gear.hpp"

#include <string>

#include <gtest/gtest.h>

namespace gear_test
{

namespace
{

namespace gear = ruzad_ived::plugins::fishing::gear;
using gear::GearAction;
using gear::WornItem;

// An item is its name and its uid. The (+1) suffix must not stop this one from counting as a rod.
const WornItem ROD{"Ивовая Удочка (+1)", "11"};
const WornItem NET{"Сачок", "12"};
const WornItem SWORD{"Меч", "13"};

TEST(GearPass, takes_one_inventory_action_per_pass)
{
    // After the two slots, the view's flags say whether the listing has a rod and whether it has a
    // net, in that order.
    struct Case
    {
        const char* label;
        gear::GearView view;
        gear::GearPassOptions options;
        GearAction action;
    };

    const gear::GearPassOptions plain{};
    // With replace_worn set and no uid remembered, a worn rod is treated like any other item. Once
    // the remembered uid equals that of the worn rod, as with "21" below, the rod counts again.
    const gear::GearPassOptions refused{.with_net = true, .replace_worn = true, .remembered_uid = std::nullopt};
    const gear::GearPassOptions put_on{.with_net = true, .replace_worn = true, .remembered_uid = "21"};
    // A missing net still leaves the gear stable, but a missing rod does not. The rod goes on
    // before the net. An item is taken off just when a slot is needed: a sword beside a free slot
    // may stay if no net is listed. A refused rod stays on when the listing offers no other, since
    // the answer is then GearNoRod and not TakeOff.
    const Case cases[] = {
        {"rod and net worn", {{ROD, NET}, true, true}, plain, gear::GearStable{}},
        {"rod worn, no net anywhere", {{ROD, std::nullopt}, false, false}, plain, gear::GearStable{}},
        {"rod worn, net in the listing", {{ROD, std::nullopt}, false, true}, plain, gear::PutOnNet{}},
        {"nothing worn", {{std::nullopt, std::nullopt}, true, true}, plain, gear::PutOnRod{}},
        {"no rod anywhere", {{std::nullopt, NET}, false, true}, plain, gear::GearNoRod{}},
        {"two other items", {{SWORD, SWORD}, true, false}, plain, gear::TakeOff{1}},
        {"other in slot 2, net in slot 1", {{NET, SWORD}, true, true}, plain, gear::TakeOff{2}},
        {"other and a free slot", {{SWORD, std::nullopt}, true, false}, plain, gear::PutOnRod{}},
        {"rod and other, net wanted", {{ROD, SWORD}, false, true}, plain, gear::TakeOff{2}},
        {"refused rod counts as other", {{ROD, NET}, true, true}, refused, gear::TakeOff{1}},
        {"refused rod and nothing else to wear", {{ROD, NET}, false, true}, refused, gear::GearNoRod{}},
        {"the copy put on counts", {{WornItem{"Ореховая Удочка", "21"}, NET}, false, true}, put_on, gear::GearStable{}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(gear::decide_gear_pass(c.view, c.options).action, c.action) << c.label;
    }
}

TEST(GearPass, remembers_the_first_rod_seen_worn)
{
    // The rod is found in the second slot and its uid is reported for remembering. When a uid is
    // already remembered nothing new is reported, even though "9" differs from the worn "11".
    const auto first = gear::decide_gear_pass({{NET, ROD}, false, false}, {});
    EXPECT_EQ(first.remember_uid, "11");
    const auto known = gear::decide_gear_pass({{NET, ROD}, false, false}, {.remembered_uid = "9"});
    EXPECT_EQ(known.remember_uid, std::nullopt);
    EXPECT_EQ(gear::classify_slot(std::nullopt, {}), gear::SlotHolds::empty);
    EXPECT_EQ(gear::classify_slot(WornItem{"сачок", "1"}, {}), gear::SlotHolds::net);
}

TEST(GearPass, settles_a_cleared_pair_of_slots_in_passes)
{
    // Both slots hold other items; each pass's action is applied to the view.
    gear::GearView view{{SWORD, SWORD}, true, true};
    gear::GearPassOptions options;
    std::vector<std::string> done;
    // The pass limit keeps a wrong decision from looping forever. The expected run needs five
    // passes, the last of which just finds the gear stable.
    for (std::uint8_t pass = 0; pass < gear::MAX_GEAR_PASSES; ++pass)
    {
        const auto decided = gear::decide_gear_pass(view, options);
        if (const auto* off = std::get_if<gear::TakeOff>(&decided.action))
        {
            // Slots are numbered from 1 in the action but from 0 in the view.
            view.slots[off->slot - 1].reset();
            done.push_back("off " + std::to_string(off->slot));
        }
        else if (std::holds_alternative<gear::PutOnRod>(decided.action))
        {
            // The item goes to the first slot if that is free, otherwise to the second, so the rod
            // lands in slot 1 and the net in slot 2.
            view.slots[view.slots[0] ? 1 : 0] = WornItem{"Ивовая Удочка", "31"};
            // The caller has to carry the new uid into the next pass.
            options.remembered_uid = "31";
            done.push_back("rod");
        }
        else if (std::holds_alternative<gear::PutOnNet>(decided.action))
        {
            view.slots[view.slots[0] ? 1 : 0] = NET;
            done.push_back("net");
        }
        else
        {
            done.push_back(std::holds_alternative<gear::GearStable>(decided.action) ? "stable" : "other");
            break;
        }
    }
    // After "off 1" a slot is free, yet "off 2" follows: a net is listed as well, so both slots
    // are needed.
    EXPECT_EQ(done, (std::vector<std::string>{"off 1", "off 2", "rod", "net", "stable"}));
}

} // namespace

} // namespace gear_test
