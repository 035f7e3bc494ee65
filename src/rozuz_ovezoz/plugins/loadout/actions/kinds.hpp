#pragma once

// The action kinds of the belt and the pocket: each request with its one-shot
// reply and the outcomes it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/loadout/settings/loadout.hpp"

namespace rozuz_ovezoz::plugins::loadout::kinds
{

using ruzad_ived::plugins::inventory::page::inventory::SlotOccupancy;

struct LoadoutFilled
{
    // The potions and the scroll put on, in order.
    std::vector<std::string> put_on;
    // The last occupancy read; absent when no tab showed one.
    std::optional<SlotOccupancy> occupancy;
    // A scroll was put on at least once.
    bool scroll_tried = false;
    // The game ignored the scroll: the pocket stayed empty.
    bool scroll_unconfirmed = false;
    // The pocket was empty and none of the listed scrolls could go in.
    bool no_suitable_scroll = false;
    bool operator==(const LoadoutFilled&) const = default;
};

// The paper doll shows no belt.
struct LoadoutNoDoll
{
    bool operator==(const LoadoutNoDoll&) const = default;
};

struct LoadoutFailed
{
    std::string text;
    bool operator==(const LoadoutFailed&) const = default;
};

using LoadoutReply = std::variant<LoadoutFilled, LoadoutNoDoll, LoadoutFailed>;

// Fills the belt with the settings' potions and the pocket with a scroll.
struct LoadoutEnsure
{
    static constexpr action_queue::kinds::ActionKind KIND{"LoadoutEnsure", "Снаряжаем пояс и карман…", true};
    ruzad_ived::plugins::loadout::settings::loadout::LoadoutSettings settings;
    rt::OneshotSender<LoadoutReply> reply;
    // 0: reload the frame after the return only when it shows the
    // inventory or a workshop; else always.
    std::uint8_t settle_flag = 0;
};

void perform(action_queue::Performer& performer, LoadoutEnsure& action);

// Absent when nothing was read (no character cookie, no slots line).
struct FetchSlotOccupancy
{
    static constexpr action_queue::kinds::ActionKind KIND{"FetchSlotOccupancy", "", false};
    rt::OneshotSender<std::optional<SlotOccupancy>> reply;
};

void perform(action_queue::Performer& performer, FetchSlotOccupancy& action);

} // namespace rozuz_ovezoz::plugins::loadout::kinds
