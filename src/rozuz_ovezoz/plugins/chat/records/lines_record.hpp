#pragma once

// What the chat line pipeline keeps for the engine's whole life: the loot
// findings and trade journals, the matching of experience lines to fights
// and the session's experience counters.
//
// Thread: any; each member sits behind its own lock.

#include <cstdint>
#include <string_view>

#include "rozuz_ovezoz/events/chat_hooks.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/loot/records/findings.hpp"
#include "rozuz_ovezoz/plugins/trade/records/journal.hpp"
#include "ruzad_ived/plugins/battle/exp_match.hpp"

namespace rozuz_ovezoz::plugins::chat
{

inline constexpr std::string_view EXP_MATCH_LOCK = "battle.exp_match";
inline constexpr std::string_view SESSION_XP_LOCK = "battle.session_xp";

struct SessionXp
{
    std::uint64_t total = 0;  // experience gained since the last reset
    std::uint64_t earned = 0; // experience the fights were worth
    bool operator==(const SessionXp&) const = default;
};

struct ChatLinesRecord
{
    loot::findings::LootFindingsStore loot;
    trade::journal::TradeJournalStore trades;
    locks::Mutex<ruzad_ived::plugins::battle::exp_match::ExpMatchState> exp_match;
    locks::Mutex<SessionXp> session_xp;
};

// The pipeline's hooks for the rest of the engine, which the chat's init fills.
using ChatHooks = events::chat_hooks::ChatHooks;

} // namespace rozuz_ovezoz::plugins::chat
