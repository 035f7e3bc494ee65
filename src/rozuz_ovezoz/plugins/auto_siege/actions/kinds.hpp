#pragma once

// The actions of the town's buildings: the siege tower and the arena and the
// fort; each with its one-shot reply and the outcomes it answers.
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
#include "runtime/wait.hpp"
#include "ruzad_ived/page/arena.hpp"
#include "ruzad_ived/plugins/auto_siege/page/citydef.hpp"
#include "ruzad_ived/plugins/auto_siege/page/siege.hpp"

namespace rozuz_ovezoz::plugins::auto_siege::kinds
{

// ---- The siege tower and the arena ----

// The bidding limits; the executor raises `bid` as it bids.
struct BidRule
{
    std::uint64_t cap = 0;
    std::uint64_t bid = 0;
    std::uint32_t place = 0;
    bool operator==(const BidRule&) const = default;
};

struct CitydefJoined
{
    bool bid_placed = false;
    std::uint32_t total = 0;
    std::optional<std::uint64_t> my_bid;
    bool operator==(const CitydefJoined&) const = default;
};

struct CitydefRefused
{
    std::string text;
    bool operator==(const CitydefRefused&) const = default;
};

// The tower page offers no request button.
struct CitydefNotOffered
{
    bool operator==(const CitydefNotOffered&) const = default;
};

struct CitydefNotTower
{
    bool operator==(const CitydefNotTower&) const = default;
};

struct CitydefFailed
{
    std::string text;
    bool operator==(const CitydefFailed&) const = default;
};

using CitydefJoinReply = std::variant<CitydefJoined, CitydefRefused, CitydefNotOffered, CitydefNotTower, CitydefFailed>;

// The rule said not to bid before any click.
struct SiegeBidVerdict
{
    ruzad_ived::plugins::auto_siege::page::citydef::BidDecision verdict;
    std::uint32_t total = 0;
    std::optional<std::uint64_t> my_bid;
    // The queue the verdict was made on.
    ruzad_ived::plugins::auto_siege::page::citydef::BidBoard board{};
    bool operator==(const SiegeBidVerdict&) const = default;
};

struct SiegeBidFinished
{
    std::uint32_t clicks = 0;
    std::uint32_t total = 0;
    ruzad_ived::plugins::auto_siege::page::citydef::BidStanding standing;
    std::optional<std::uint64_t> my_bid;
    bool operator==(const SiegeBidFinished&) const = default;
};

struct SiegeBidOutOfTime
{
    std::uint32_t clicks = 0;
    // The bid aimed at.
    std::uint64_t price = 0;
    bool operator==(const SiegeBidOutOfTime&) const = default;
};

// The game refused or did not confirm a bid.
struct SiegeBidBurstEnded
{
    std::uint32_t clicks = 0;
    std::string text;
    bool operator==(const SiegeBidBurstEnded&) const = default;
};

struct SiegeBidFailed
{
    std::string text;
    bool operator==(const SiegeBidFailed&) const = default;
};

using SiegeBidReply =
    std::variant<SiegeBidVerdict, SiegeBidFinished, SiegeBidOutOfTime, SiegeBidBurstEnded, SiegeBidFailed>;

// Files the defence request; with `bid_after_join`, one bid right after.
struct CitydefJoin
{
    static constexpr action_queue::kinds::ActionKind KIND{"CitydefJoin", "", false};
    rt::OneshotSender<CitydefJoinReply> reply;
    bool bid_after_join = false;
};

void perform(action_queue::Performer& performer, CitydefJoin& action);

// Raises the bid click by click before the draw at `draw_at`.
struct CitydefBid
{
    static constexpr action_queue::kinds::ActionKind KIND{"CitydefBid", "", false};
    BidRule rule;
    rt::OneshotSender<SiegeBidReply> reply;
    rt::Instant draw_at{};
};

void perform(action_queue::Performer& performer, CitydefBid& action);

// `posted`: an accept went out; `page` is what the game frame now shows.
struct ArenaShown
{
    bool posted = false;
    ruzad_ived::page::ArenaPage page;
    bool operator==(const ArenaShown&) const = default;
};

struct ArenaNotArena
{
    bool operator==(const ArenaNotArena&) const = default;
};

struct ArenaBusy
{
    bool operator==(const ArenaBusy&) const = default;
};

struct ArenaFailed
{
    std::string text;
    bool operator==(const ArenaFailed&) const = default;
};

using ArenaAcceptReply = std::variant<ArenaShown, ArenaNotArena, ArenaBusy, ArenaFailed>;

// The first offer that fits `criteria`; its `read_at` is set when the page is read.
struct ArenaAccept
{
    static constexpr action_queue::kinds::ActionKind KIND{"ArenaAccept", "", false};
    ruzad_ived::page::ArenaAcceptLimits criteria;
    rt::OneshotSender<ArenaAcceptReply> reply;
};

void perform(action_queue::Performer& performer, ArenaAccept& action);

// ---- The fort and the castle ----

using ruzad_ived::plugins::auto_siege::page::siege::SiegeStatus;

// An accepted attack, or an attack on a fort held by bots.
struct FortFightStarted
{
    SiegeStatus status;
    // The bots' fort names the fight in the reply's request row; an accept
    // leaves it empty.
    std::optional<std::uint64_t> fight_id;
    bool operator==(const FortFightStarted&) const = default;
};

// The siege phase or the page does not offer the action.
struct FortNotOffered
{
    SiegeStatus status;
    bool operator==(const FortNotOffered&) const = default;
};

// The wins counted for the fort reached the limit.
struct FortHeld
{
    SiegeStatus status;
    bool operator==(const FortHeld&) const = default;
};

struct FortRefused
{
    std::string text;
    SiegeStatus status;
    bool operator==(const FortRefused&) const = default;
};

// Our attack request is filed and waits for a defender.
struct FortWaiting
{
    std::uint64_t request = 0;
    SiegeStatus status;
    bool operator==(const FortWaiting&) const = default;
};

struct FortOwnClan
{
    SiegeStatus status;
    bool operator==(const FortOwnClan&) const = default;
};

struct FortNoScroll
{
    SiegeStatus status;
    bool operator==(const FortNoScroll&) const = default;
};

struct FortFailed
{
    std::string text;
    bool operator==(const FortFailed&) const = default;
};

using FortReply = std::variant<
    FortFightStarted,
    FortNotOffered,
    FortHeld,
    FortRefused,
    FortWaiting,
    FortOwnClan,
    FortNoScroll,
    FortFailed>;

struct StatueApplied
{
    std::string effect_name;
    // The reply's new countdown.
    std::int64_t seconds = 0;
    bool operator==(const StatueApplied&) const = default;
};

struct StatueAlreadyActive
{
    std::int64_t seconds = 0;
    bool operator==(const StatueAlreadyActive&) const = default;
};

struct StatueNotOffered
{
    bool operator==(const StatueNotOffered&) const = default;
};

struct StatueSiegeUnderWay
{
    bool operator==(const StatueSiegeUnderWay&) const = default;
};

struct StatueRefused
{
    std::string text;
    bool operator==(const StatueRefused&) const = default;
};

struct StatueFailed
{
    std::string text;
    bool operator==(const StatueFailed&) const = default;
};

using StatueReply = std::
    variant<StatueApplied, StatueAlreadyActive, StatueNotOffered, StatueSiegeUnderWay, StatueRefused, StatueFailed>;

// Accepts, as a defender, an attack that waits for confirmation.
struct FortAccept
{
    static constexpr action_queue::kinds::ActionKind KIND{"FortAccept", "", false};
    std::uint64_t wins_limit = 0;
    rt::OneshotSender<FortReply> reply;
};

void perform(action_queue::Performer& performer, FortAccept& action);

// Files an attack request against the fort.
struct FortAttack
{
    static constexpr action_queue::kinds::ActionKind KIND{"FortAttack", "", false};
    std::uint64_t wins_limit = 0;
    rt::OneshotSender<FortReply> reply;
};

void perform(action_queue::Performer& performer, FortAttack& action);

// The statue's effect for the clan that owns the fort.
struct FortStatue
{
    static constexpr action_queue::kinds::ActionKind KIND{"FortStatue", "", false};
    rt::OneshotSender<StatueReply> reply;
    bool refresh_after = false;
};

void perform(action_queue::Performer& performer, FortStatue& action);

} // namespace rozuz_ovezoz::plugins::auto_siege::kinds
