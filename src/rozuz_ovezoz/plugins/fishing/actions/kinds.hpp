#pragma once

// The action kinds of the fishing gear and the baits: each request with its
// one-shot reply and the outcomes it answers. The queue's variant lists the
// requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace rozuz_ovezoz::plugins::fishing::kinds
{

// The rod in hand (and how the net stands) after the gear excursion.
struct FishGearReady
{
    // Empty when no rod was seen.
    std::string rod;
    // The copy this action put on or found worn.
    std::optional<std::string> uid;
    bool put_on = false;
    bool net_worn = false;
    // A net is worn or lies in the inventory.
    bool net_available = false;
    bool operator==(const FishGearReady&) const = default;
};

// No acceptable rod is worn or carried.
struct FishGearNoRod
{
    bool operator==(const FishGearNoRod&) const = default;
};

struct FishGearBattle
{
    bool operator==(const FishGearBattle&) const = default;
};

struct FishGearFailed
{
    std::string text;
    bool operator==(const FishGearFailed&) const = default;
};

using FishGearReply = std::variant<FishGearReady, FishGearNoRod, FishGearBattle, FishGearFailed>;

// Puts on the first carried rod of `rods` outside `skip_uids`, with the
// landing net when `with_net`; `replace_worn`: the worn rod was refused.
struct FishEnsureGear
{
    static constexpr action_queue::kinds::ActionKind KIND{"FishEnsureGear", "Готовим снасть…", true};
    std::vector<std::string> rods;
    std::vector<std::string> skip_uids;
    rt::OneshotSender<FishGearReply> reply;
    bool with_net = false;
    bool replace_worn = false;
};

void perform(action_queue::Performer& performer, FishEnsureGear& action);

struct BaitNotReached
{
    std::string text;
    bool operator==(const BaitNotReached&) const = default;
};

struct BaitEngaged
{
    bool operator==(const BaitEngaged&) const = default;
};

struct BaitNotCarried
{
    bool operator==(const BaitNotCarried&) const = default;
};

struct BaitNotUsable
{
    bool operator==(const BaitNotUsable&) const = default;
};

struct BaitNotConsumed
{
    bool operator==(const BaitNotConsumed&) const = default;
};

struct BaitNotBattle
{
    std::string text;
    bool operator==(const BaitNotBattle&) const = default;
};

struct BaitFailed
{
    std::string text;
    bool operator==(const BaitFailed&) const = default;
};

using BaitOutcome = std::
    variant<BaitNotReached, BaitEngaged, BaitNotCarried, BaitNotUsable, BaitNotConsumed, BaitNotBattle, BaitFailed>;

// Uses a bait that calls a fight.
struct UseBait
{
    static constexpr action_queue::kinds::ActionKind KIND{"UseBait", "Готовим приманку…", true};
    rt::OneshotSender<BaitOutcome> reply;
    ruzad_ived::plugins::inventory::page::inventory::BaitKind kind =
        ruzad_ived::plugins::inventory::page::inventory::BaitKind::Bait;
};

void perform(action_queue::Performer& performer, UseBait& action);

} // namespace rozuz_ovezoz::plugins::fishing::kinds
