#pragma once

// What the chat line pipeline keeps for the engine's whole life: the loot
// findings and trade journals, the matching of experience lines to fights
// and the session's experience counters.
//
// Thread: any; each member sits behind its own lock.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/loot/findings.hpp"
#include "rozuz_ovezoz/plugins/trade/journal.hpp"
#include "ruzad_ived/plugins/battle/exp_match.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"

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
    util::Mutex<ruzad_ived::plugins::battle::exp_match::ExpMatchState> exp_match;
    util::Mutex<SessionXp> session_xp;
};

// What engine code outside the chat feature calls of its pipeline; set once
// by the engine's construction, before any task runs. Empty hooks do nothing.
struct ChatHooks
{
    // One client line through the pipeline, on the caller's task.
    std::function<void(std::string text)> client_line;
    // The same with the alert mark.
    std::function<void(std::string text)> alert_line;
    // The same as a line of the feature's own system kind (a dig, a spin).
    std::function<void(std::string text, ruzad_ived::plugins::chat::message::SystemKind kind)> kind_line;
    // The fights still waiting for their experience line, finished with the
    // experience known so far and recorded.
    std::function<void()> finish_pending_fights;
    // A game session began (a login, a relogin): its experience starts at 0.
    std::function<void()> session_began;
};

} // namespace rozuz_ovezoz::plugins::chat
