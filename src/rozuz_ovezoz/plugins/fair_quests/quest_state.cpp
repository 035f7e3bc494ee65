/*
 * Keeps what one fair-quest step learns for the steps after it, as plain load and store calls over
 * separately locked slots. Loads return copies and stores replace the whole value, so callers
 * never hold a lock between calls. The reset clears the slots one after another, not as one atomic
 * change.
 */
#include "rozuz_ovezoz/plugins/fair_quests/quest_state.hpp"

namespace rozuz_ovezoz::plugins::fair_quests::quest_state
{

FairList load_fair_list(const locks::RwLock<FairList>& slot)
{
    // The copy is made before the temporary read guard is released.
    return *locks::read_named(slot, FAIR_LIST_LOCK);
}

void store_fair_list(locks::RwLock<FairList>& slot, FairList list)
{
    *locks::write_named(slot, FAIR_LIST_LOCK) = std::move(list);
}

void store_fair_carried(locks::RwLock<FairCarried>& slot, FairCarried carried)
{
    *locks::write_named(slot, FAIR_CARRIED_LOCK) = std::move(carried);
}

void store_fair_signs(locks::RwLock<std::uint32_t>& slot, std::uint32_t signs)
{
    *locks::write_named(slot, FAIR_SIGNS_LOCK) = signs;
}

std::uint32_t load_fair_signs(const locks::RwLock<std::uint32_t>& slot)
{
    return *locks::read_named(slot, FAIR_SIGNS_LOCK);
}

FairCarried load_fair_carried(const locks::RwLock<FairCarried>& slot)
{
    return *locks::read_named(slot, FAIR_CARRIED_LOCK);
}

void reset_fair_quest_state(FairQuestState& state)
{
    store_fair_list(state.quest_ids, {});
    store_fair_signs(state.signs, 0);
    store_fair_carried(state.carried, {});
    store_fair_list(state.taken, {});
}

} // namespace rozuz_ovezoz::plugins::fair_quests::quest_state
