#pragma once

// What the fair-quest steps of one run learn and hand on to the next: the
// signs bought, the quests chosen, the quest items carried and the quests
// taken. Each slot sits behind its own reader-writer lock; a lock is named in
// its poisoned-lock warning by the type of the value it guards.
//
// Thread: any; every call holds one slot's lock only for its copy or
// replacement.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/locks/locks.hpp"

namespace rozuz_ovezoz::plugins::fair_quests::quest_state
{

using FairList = std::vector<std::uint32_t>;
// (item name, carried count)
using FairCarried = std::vector<std::pair<std::string, std::uint32_t>>;

inline constexpr std::string_view FAIR_LIST_LOCK = "std::vector<std::uint32_t>";
inline constexpr std::string_view FAIR_CARRIED_LOCK = "std::vector<std::pair<std::string, std::uint32_t>>";
inline constexpr std::string_view FAIR_SIGNS_LOCK = "std::uint32_t";

struct FairQuestState
{
    // Signs of honour bought at the fair shop.
    locks::RwLock<std::uint32_t> signs;
    // The quests the item count chose.
    locks::RwLock<FairList> quest_ids;
    locks::RwLock<FairCarried> carried;
    // Taken and not yet handed in.
    locks::RwLock<FairList> taken;
};

[[nodiscard]] FairList load_fair_list(const locks::RwLock<FairList>& slot);
void store_fair_list(locks::RwLock<FairList>& slot, FairList list);
void store_fair_carried(locks::RwLock<FairCarried>& slot, FairCarried carried);
void store_fair_signs(locks::RwLock<std::uint32_t>& slot, std::uint32_t signs);
[[nodiscard]] std::uint32_t load_fair_signs(const locks::RwLock<std::uint32_t>& slot);
[[nodiscard]] FairCarried load_fair_carried(const locks::RwLock<FairCarried>& slot);

// Empties the chosen quests, the signs, the carried items and the taken
// quests, in that order, before a run's first fair-quest step.
void reset_fair_quest_state(FairQuestState& state);

} // namespace rozuz_ovezoz::plugins::fair_quests::quest_state
