/*
 * Tests the shared chat state: how it is written as JSON, what a status change clears, and when a
 * change is announced. The state lives in a slot, and updates go through ports that pair the slot
 * with an event sink. The common rule is that an update which leaves the state equal returns false
 * and emits nothing.
 */
#include "rozuz_ovezoz/plugins/global_chat/state.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/recording_sink.hpp"

namespace state_test
{

namespace
{

namespace st = rozuz_ovezoz::plugins::global_chat::state;
namespace fr = rozuz_ovezoz::plugins::global_chat::frames;
using st::GlobalChatState;
using st::GlobalChatStatus;

// Gives each case its own slot and sink, so events can't leak between rows. The ports hold
// pointers to both, so they must not outlive the fixture.
struct Fixture
{
    st::StateSlot slot;
    test_support::RecordingSink sink;

    st::StatePorts ports()
    {
        return {.slot = &slot, .sink = &sink};
    }

    void put(GlobalChatState value)
    {
        st::publish_state(slot, sink, value);
        // Leaves the sink empty, so a test counts only what happens after its starting state is in
        // place.
        sink.clear();
    }
};

TEST(StatePayload, writes_the_nine_members_with_null_for_absent_ones)
{
    // state_payload writes its members in alphabetical order, while state_answer below starts with
    // available, status, roster. Both are compared as text, so the orders are fixed. Absent values
    // of the state itself are written as null, but an absent clan or role of a player is left out.
    EXPECT_EQ(
        st::state_payload(GlobalChatState{}).dump(),
        R"({"available":false,"bannedUntil":null,"muted":false,"mutedUntil":null,"role":null,"roster":[],)"
        R"("status":"off","tradeEvery":null,"tradeReadyAt":null})");
    GlobalChatState full;
    full.status = GlobalChatStatus::AuthFailed;
    full.roster = {
        fr::Player{"a", 1, 2, std::nullopt, std::nullopt},
        fr::Player{"b", 3, 4, fr::Clan{"c", "s"}, fr::ChatRole::Owner}};
    full.role = fr::ChatRole::Mod;
    full.trade_every = 60;
    EXPECT_EQ(
        st::state_answer(full).dump(),
        R"({"available":false,"status":"authFailed","roster":[{"nick":"a","level":1,"align":2},)"
        R"({"nick":"b","level":3,"align":4,"clan":{"name":"c","sign":"s"},"role":"owner"}],"muted":false,)"
        R"("mutedUntil":null,"bannedUntil":null,"role":"mod","tradeEvery":60,"tradeReadyAt":null})");
}

TEST(SetStatus, changes_only_what_each_status_clears_and_emits_only_a_change)
{
    // Fills the optional and flag fields as well, so a transition that clears too much or too
    // little shows up in the comparison.
    GlobalChatState online;
    online.available = true;
    online.status = GlobalChatStatus::Online;
    online.roster = {fr::Player{"a", 1, 0, std::nullopt, std::nullopt}};
    online.role = fr::ChatRole::Mod;
    online.muted = true;
    online.muted_until = 5;
    online.trade_every = 60;
    online.trade_ready_at = 7;
    GlobalChatState banned;
    banned.status = GlobalChatStatus::Banned;
    banned.banned_until = 99;

    struct Case
    {
        std::string name;
        GlobalChatState before;
        GlobalChatStatus status;
        GlobalChatState after;
    };

    // Leaving Online drops the roster and the role. Availability, the mute and the trade times
    // stay.
    GlobalChatState connecting = online;
    connecting.status = GlobalChatStatus::Connecting;
    connecting.roster.clear();
    connecting.role.reset();
    GlobalChatState banned_offline = banned;
    banned_offline.status = GlobalChatStatus::Offline;
    // The end of a ban belongs to the Banned status, so it goes on leaving that status, whichever
    // status follows.
    banned_offline.banned_until.reset();
    GlobalChatState banned_online = banned;
    banned_online.status = GlobalChatStatus::Online;
    banned_online.banned_until.reset();
    const std::vector<Case> cases = {
        {"same status", GlobalChatState{}, GlobalChatStatus::Off, GlobalChatState{}},
        {"online to connecting", online, GlobalChatStatus::Connecting, connecting},
        {"online stays online", online, GlobalChatStatus::Online, online},
        {"banned to offline", banned, GlobalChatStatus::Offline, banned_offline},
        {"banned stays banned", banned, GlobalChatStatus::Banned, banned},
        {"banned to online", banned, GlobalChatStatus::Online, banned_online},
    };
    for (const auto& c : cases)
    {
        Fixture fx;
        fx.put(c.before);
        const bool changed = st::set_status(fx.ports(), c.status);
        EXPECT_EQ(st::read_state(fx.slot), c.after) << c.name;
        // The expected result comes from comparing the two states, so rows that keep their status
        // also check that nothing is reported or emitted.
        EXPECT_EQ(changed, c.before != c.after) << c.name;
        EXPECT_EQ(fx.sink.events().size(), c.before != c.after ? 1u : 0u) << c.name;
        if (changed)
        {
            EXPECT_EQ(fx.sink.events()[0].payload, st::state_payload(c.after)) << c.name;
        }
    }
}

TEST(UpdateState, a_roster_in_another_order_is_a_change_and_availability_emits_once)
{
    Fixture fx;
    GlobalChatState two;
    two.roster = {fr::Player{"a", 1, 0, {}, {}}, fr::Player{"b", 1, 0, {}, {}}};
    fx.put(two);
    // Both players remain and only their order changes. Rosters are compared as sequences, so this
    // counts as a change and is emitted.
    EXPECT_TRUE(st::update_state(fx.ports(), [](GlobalChatState& s) { std::swap(s.roster[0], s.roster[1]); }));
    EXPECT_TRUE(st::set_available(fx.ports(), true));
    EXPECT_FALSE(st::set_available(fx.ports(), true));
    // One event from the swap and one from the first set_available; the second call found the flag
    // already true.
    EXPECT_EQ(fx.sink.events().size(), 2u);
    EXPECT_EQ(fx.sink.events()[0].name, "global_chat:state");
}

} // namespace

} // namespace state_test
