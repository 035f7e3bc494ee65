/*
 * Exercises the shared slots of a fair-quest state, each kept behind its own lock and reached
 * through load and store calls. The first test writes slots in turn and resets them all; the
 * second lets a thread fail while holding one slot. Both depend on the slots being independent: a
 * write or a failure in one must not show in another.
 */
#include "rozuz_ovezoz/plugins/fair_quests/quest_state.hpp"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"

namespace quest_state_test
{

namespace
{

namespace fair = rozuz_ovezoz::plugins::fair_quests::quest_state;
namespace log = common::log;

TEST(FairQuestState, slots_read_empty_until_written_and_each_write_replaces_only_its_own)
{
    fair::FairQuestState state;
    EXPECT_TRUE(fair::load_fair_list(state.quest_ids).empty());
    EXPECT_TRUE(fair::load_fair_list(state.taken).empty());
    EXPECT_TRUE(fair::load_fair_carried(state.carried).empty());
    EXPECT_EQ(fair::load_fair_signs(state.signs), 0u);

    fair::store_fair_list(state.quest_ids, {4, 9});
    fair::store_fair_list(state.taken, {9});
    fair::store_fair_carried(state.carried, {{"Шкура волка", 3}, {"Клык", 1}});
    fair::store_fair_signs(state.signs, 2);
    fair::store_fair_list(state.quest_ids, {5});

    EXPECT_EQ(fair::load_fair_list(state.quest_ids), fair::FairList{5});
    EXPECT_EQ(fair::load_fair_list(state.taken), fair::FairList{9});
    EXPECT_EQ(fair::load_fair_carried(state.carried), (fair::FairCarried{{"Шкура волка", 3}, {"Клык", 1}}));
    EXPECT_EQ(fair::load_fair_signs(state.signs), 2u);

    fair::reset_fair_quest_state(state);
    EXPECT_TRUE(fair::load_fair_list(state.quest_ids).empty());
    EXPECT_TRUE(fair::load_fair_list(state.taken).empty());
    EXPECT_TRUE(fair::load_fair_carried(state.carried).empty());
    EXPECT_EQ(fair::load_fair_signs(state.signs), 0u);
}

TEST(FairQuestState, a_slot_left_by_a_failing_holder_is_taken_over_with_its_type_named)
{
    // The capture has to stand before the thread starts, since the warnings are compared as a
    // complete list at the end.
    log::ScopedCapture capture;
    fair::FairQuestState state;
    fair::store_fair_list(state.taken, {1});
    std::thread([&] {
        try
        {
            // The throw unwinds through this guard while the write lock is held, which is what
            // poisons the slot. The pushed 2 is not rolled back, so the next read gives {1, 2}.
            auto guard = rozuz_ovezoz::locks::write_named(state.taken, fair::FAIR_LIST_LOCK);
            guard->push_back(2);
            throw std::runtime_error("holder failed");
        }
        catch (const std::runtime_error&)
        {}
    }).join();

    // Every later take of the slot says so: a read, a write and a read.
    EXPECT_EQ(fair::load_fair_list(state.taken), (fair::FairList{1, 2}));
    fair::store_fair_list(state.taken, {});
    EXPECT_TRUE(fair::load_fair_list(state.taken).empty());
    EXPECT_TRUE(fair::load_fair_list(state.quest_ids).empty()) << "the other slots are not poisoned";

    // Recovery does not clear the mark: load, store and load on the slot each log this record,
    // while the read of quest_ids adds none.
    const log::Record poisoned{
        log::Level::Warn,
        "rozuz_ovezoz::util",
        "std::vector<std::uint32_t> rwlock poisoned; recovering"};
    EXPECT_EQ(
        capture.sink().records_for("rozuz_ovezoz::util"),
        (std::vector<log::Record>{poisoned, poisoned, poisoned}));
}

} // namespace

} // namespace quest_state_test
