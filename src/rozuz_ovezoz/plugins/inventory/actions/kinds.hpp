#pragma once

// The action kinds of the inventory readouts and of the self-info refresh:
// each request with its one-shot reply and the outcomes it answers. The
// queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::plugins::inventory::kinds
{

struct InventoryMass
{
    double current = 0;
    double max = 0;
    bool operator==(const InventoryMass&) const = default;
};

// The session has no character cookie; nothing was requested.
struct NoSession
{
    bool operator==(const NoSession&) const = default;
};

struct InventoryFailed
{
    std::string text;
    bool operator==(const InventoryFailed&) const = default;
};

using WeightReply = std::variant<InventoryMass, NoSession, InventoryFailed>;

// The carried mass for the overweight checks.
struct FetchInventoryWeight
{
    static constexpr action_queue::kinds::ActionKind KIND{"FetchInventoryWeight", "", false};
    rt::OneshotSender<WeightReply> reply;
};

void perform(action_queue::Performer& performer, FetchInventoryWeight& action);

// The carried mass on the player's request, through the whole page handling.
struct RefreshWeight
{
    static constexpr action_queue::kinds::ActionKind KIND{"RefreshWeight", "Проверяем массу…", true};
    rt::OneshotSender<WeightReply> reply;
};

void perform(action_queue::Performer& performer, RefreshWeight& action);

struct ScanDone
{
    bool operator==(const ScanDone&) const = default;
};

using ScanReply = std::variant<ScanDone, NoSession, InventoryFailed>;

// Counts the resources of the five resource tabs.
struct ScanResources
{
    static constexpr action_queue::kinds::ActionKind KIND{"ScanResources", "Считаем ресурсы…", true};
    rt::OneshotSender<ScanReply> reply;
    // 0: always; 1: unless the stock needs no recount; 2: as 1, and only
    // while no other scan holds the permit.
    std::uint8_t scan_mode = 0;
};

void perform(action_queue::Performer& performer, ScanResources& action);

// The answer of a self-info refresh.
struct SelfTiredness
{
    std::uint8_t percent = 0; // 0-100
    bool operator==(const SelfTiredness&) const = default;
};

// The session's jar has no character cookie; nothing was requested.
struct NoPlayerId
{
    bool operator==(const NoPlayerId&) const = default;
};

struct SelfInfoFailed
{
    std::string text;
    bool operator==(const SelfInfoFailed&) const = default;
};

using SelfInfoReply = std::variant<SelfTiredness, NoPlayerId, SelfInfoFailed>;

// Reads the character's own info from the game and publishes it.
struct FetchSelfInfo
{
    static constexpr action_queue::kinds::ActionKind KIND{"FetchSelfInfo", "", false};
    rt::OneshotSender<SelfInfoReply> reply;
};

void perform(action_queue::Performer& performer, FetchSelfInfo& action);

} // namespace rozuz_ovezoz::plugins::inventory::kinds
