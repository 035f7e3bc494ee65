#pragma once

// The action kinds of the fair's quests and shop: each request with its one-
// shot reply and the outcomes it answers. The queue's variant lists the
// requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/fair_quests/page/quest.hpp"

namespace rozuz_ovezoz::plugins::fair_quests::kinds
{

struct FairMenuList
{
    std::vector<ruzad_ived::plugins::fair_quests::page::quest::QuestChoice> quests;
    bool operator==(const FairMenuList&) const = default;
};

// The menu opened one quest at once.
struct FairMenuOpened
{
    std::uint32_t qid = 0;
    bool operator==(const FairMenuOpened&) const = default;
};

struct FairNoQuestGiver
{
    bool operator==(const FairNoQuestGiver&) const = default;
};

struct FairFailed
{
    std::string text;
    bool operator==(const FairFailed&) const = default;
};

// The game said no in words ("ERROR@<text>"): its text.
struct FairRefused
{
    std::string text;
    bool operator==(const FairRefused&) const = default;
};

using FairQuestMenuReply = std::variant<FairMenuList, FairMenuOpened, FairNoQuestGiver, FairRefused, FairFailed>;

// The game's answer texts joined with one blank.
struct FairActDone
{
    std::string text;
    bool operator==(const FairActDone&) const = default;
};

// The quest is in another mode (0 when the game answered with the list).
struct FairActNotReady
{
    std::uint8_t mode = 0;
    bool operator==(const FairActNotReady&) const = default;
};

using FairQuestActReply = std::variant<FairActDone, FairActNotReady, FairRefused, FairFailed>;

// The ids in mode 2, in the order asked.
struct FairRecheckOpen
{
    std::vector<std::uint32_t> ids;
    bool operator==(const FairRecheckOpen&) const = default;
};

// The game answered, but not in a way that tells the quests' state (no quest
// giver on the tile, an unreadable quest).
struct FairRecheckUnverified
{
    std::string text;
    bool operator==(const FairRecheckUnverified&) const = default;
};

// `FairFailed`: a request of the re-check failed.
using FairRecheckReply = std::variant<FairRecheckOpen, FairRecheckUnverified, FairFailed>;

struct FairItemCounts
{
    std::vector<std::pair<std::string, std::uint32_t>> counts;
    bool operator==(const FairItemCounts&) const = default;
};

// The inventory request failed or a battle interrupted it.
struct FairItemsTransient
{
    std::string text;
    bool operator==(const FairItemsTransient&) const = default;
};

using FairQuestItemsReply = std::variant<FairItemCounts, FairItemsTransient, FairFailed>;

struct FairShopReply
{
    // Present when the run stopped on a failure or a refusal.
    std::optional<std::string> message;
    bool left_known = false;
    std::uint32_t left = 0;
    std::uint32_t wanted = 0;
    // The units set out to buy once the portions were fitted to the money.
    std::uint32_t target = 0;
    std::uint32_t bought = 0;
    bool operator==(const FairShopReply&) const = default;
};

// The quest giver's menu on the current tile.
struct FairQuestMenu
{
    static constexpr action_queue::kinds::ActionKind KIND{"FairQuestMenu", "", false};
    rt::OneshotSender<FairQuestMenuReply> reply;
};

void perform(action_queue::Performer& performer, FairQuestMenu& action);

// Takes (`hand_in` false) or hands in one quest.
struct FairQuestAct
{
    static constexpr action_queue::kinds::ActionKind KIND{"FairQuestAct", "", false};
    rt::OneshotSender<FairQuestActReply> reply;
    std::uint32_t qid = 0;
    bool hand_in = false;
};

void perform(action_queue::Performer& performer, FairQuestAct& action);

struct FairQuestRecheck
{
    static constexpr action_queue::kinds::ActionKind KIND{"FairQuestRecheck", "", false};
    std::vector<std::uint32_t> qids;
    rt::OneshotSender<FairRecheckReply> reply;
};

void perform(action_queue::Performer& performer, FairQuestRecheck& action);

// Counts the named items the inventory holds.
struct FairQuestItems
{
    static constexpr action_queue::kinds::ActionKind KIND{"FairQuestItems", "", true};
    std::vector<std::string> names;
    rt::OneshotSender<FairQuestItemsReply> reply;
};

void perform(action_queue::Performer& performer, FairQuestItems& action);

// Buys units of `item` in the shop the character stands in, the portions
// in order while the character's NV lasts.
struct FairShopBuy
{
    static constexpr action_queue::kinds::ActionKind KIND{"FairShopBuy", "", false};
    std::string item;
    std::vector<std::uint32_t> portions;
    rt::OneshotSender<FairShopReply> reply;
    std::uint32_t cat_id = 60;
};

void perform(action_queue::Performer& performer, FairShopBuy& action);

} // namespace rozuz_ovezoz::plugins::fair_quests::kinds
