#pragma once

// The action kinds of clearing the bag, transfers, the post office and the clan
// treasury: each request with its one-shot reply and the outcomes it answers.
// The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/clan_treasury/clan_treasury.hpp"

namespace rozuz_ovezoz::plugins::post_office::kinds
{

// One stack to throw out and how many of its pieces.
struct ThrowTarget
{
    std::string uid;
    std::uint32_t count = 0;
    bool operator==(const ThrowTarget&) const = default;
};

struct ThrowOutcome
{
    std::uint32_t deleted = 0;
    std::uint32_t skipped = 0;
    bool operator==(const ThrowOutcome&) const = default;
};

// Deletes pieces of the stacks through the item links of `page_url`.
struct ThrowOut
{
    static constexpr action_queue::kinds::ActionKind KIND{"ThrowOut", "Выбрасываем предметы…", false};
    std::vector<ThrowTarget> stacks;
    std::string page_url;
    rt::OneshotSender<ThrowOutcome> reply;
};

void perform(action_queue::Performer& performer, ThrowOut& action);

enum class TransferKind : std::uint8_t
{
    Transfer = 0,
    Present = 1,
};

// Transfers and the post office: `error` is the game's own refusal line.
struct SendOutcome
{
    std::uint32_t sent = 0;
    std::uint32_t skipped = 0;
    std::optional<std::string> error;
    bool operator==(const SendOutcome&) const = default;
};

// Hands `count` pieces of the stack `uid` to `recipient`, at most 99 a post.
struct TransferItems
{
    static constexpr action_queue::kinds::ActionKind KIND{"TransferItems", "", false};
    std::string uid;
    std::string recipient;
    std::string page_url;
    rt::OneshotSender<SendOutcome> reply;
    std::uint32_t count = 0;
    TransferKind kind = TransferKind::Transfer;
};

void perform(action_queue::Performer& performer, TransferItems& action);

struct TrashOutcome
{
    std::optional<double> piece_mass;
    std::uint32_t thrown = 0;
    std::uint32_t skipped = 0;
    bool weight_refreshed = false;
    bool operator==(const TrashOutcome&) const = default;
};

// Throws out up to 12 pieces of the junk item from the quest items tab.
struct DiscardTrash
{
    static constexpr action_queue::kinds::ActionKind KIND{"DiscardTrash", "Выбрасываем хлам…", true};
    rt::OneshotSender<TrashOutcome> reply;
};

void perform(action_queue::Performer& performer, DiscardTrash& action);

// Sends the items of `uids` one by one from the post office page `page_url`.
struct PostSend
{
    static constexpr action_queue::kinds::ActionKind KIND{"PostSend", "", false};
    std::vector<std::string> uids;
    std::string page_url;
    rt::OneshotSender<SendOutcome> reply;
};

void perform(action_queue::Performer& performer, PostSend& action);

// Every requested uid ends in exactly one of the lists.
struct TreasuryOutcome
{
    std::vector<std::uint64_t> taken;
    std::vector<std::uint64_t> skipped;
    bool reached = false;
    bool operator==(const TreasuryOutcome&) const = default;
};

// Takes the items out of the clan treasury.
struct TreasuryApply
{
    static constexpr action_queue::kinds::ActionKind KIND{"TreasuryApply", "", false};
    std::vector<ruzad_ived::plugins::clan_treasury::RecordedItem> items;
    rt::OneshotSender<TreasuryOutcome> reply;
    // Ends on the main page instead of reloading a frame that shows the treasury.
    bool skip_frame_reload = false;
};

void perform(action_queue::Performer& performer, TreasuryApply& action);

// Puts the items into the clan treasury.
struct TreasuryDonate
{
    static constexpr action_queue::kinds::ActionKind KIND{"TreasuryDonate", "", false};
    std::vector<ruzad_ived::plugins::clan_treasury::RecordedItem> items;
    rt::OneshotSender<TreasuryOutcome> reply;
};

void perform(action_queue::Performer& performer, TreasuryDonate& action);

} // namespace rozuz_ovezoz::plugins::post_office::kinds
