/*
 * Tests the batching of roster changes against a deliberately simple model. Each case publishes a
 * starting roster, feeds the same joins and leaves to a RosterBatch and to one_at_a_time, and
 * expects equal states after the flush. The batch must stay silent until flushed, and then emit
 * one event if the state differs and none if it doesn't.
 */
#include "rozuz_ovezoz/plugins/global_chat/roster.hpp"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"

namespace roster_test
{

namespace
{

namespace st = rozuz_ovezoz::plugins::global_chat::state;
namespace fr = rozuz_ovezoz::plugins::global_chat::frames;
namespace ro = rozuz_ovezoz::plugins::global_chat::roster;
using rozuz_ovezoz::plugins::global_chat::driver::nick_key;

// A departure names only the nick, so a list of Frame can mix it with joins, which carry a whole
// player.
struct Leave
{
    std::string nick;
};

using Frame = std::variant<fr::Player, Leave>;

fr::Player player(std::string nick, std::uint32_t level = 1, std::optional<fr::ChatRole> role = std::nullopt)
{
    return fr::Player{std::move(nick), level, 0, std::nullopt, role};
}

// What one frame at a time did to the state: the entry out by nick key, a
// join appended, the whole roster stably sorted by nick key.
st::GlobalChatState one_at_a_time(st::GlobalChatState s, const std::vector<Frame>& frames, std::string_view own)
{
    for (const Frame& frame : frames)
    {
        if (const auto* leave = std::get_if<Leave>(&frame))
        {
            const auto key = nick_key(leave->nick);
            // Matching by key takes out all entries that share it, so a leave of "y" removes both
            // "y" and "Y".
            std::erase_if(s.roster, [&](const fr::Player& p) { return nick_key(p.nick) == key; });
            // A leave skips the sort below. An unsorted hello of z, y, Y, x therefore becomes z, x
            // after a leave of y, and the batch has to keep that order as well.
            continue;
        }
        const auto& joined = std::get<fr::Player>(frame);
        const auto key = nick_key(joined.nick);
        // own is compared with a finished key, so it has to be passed trimmed and lower-case, as
        // "n" is.
        if (key == own)
        {
            // Copied even when empty: a join of the own nick without a role clears the role held
            // so far.
            s.role = joined.role;
        }
        std::erase_if(s.roster, [&](const fr::Player& p) { return nick_key(p.nick) == key; });
        s.roster.push_back(joined);
        // Stability matters when a hello holds one key twice: "ива" and "Ива" compare equal and
        // must keep their order.
        std::ranges::stable_sort(s.roster, [](const fr::Player& a, const fr::Player& b) {
            return nick_key(a.nick) < nick_key(b.nick);
        });
    }
    return s;
}

struct Case
{
    const char* name;
    std::vector<fr::Player> hello;
    std::vector<Frame> frames;
};

TEST(RosterBatch, a_burst_ends_as_one_frame_at_a_time_would_and_publishes_once)
{
    const std::vector<Case> cases{
        {"into an empty roster", {}, {player("Вера"), player("антон"), player("Борис")}},
        {"an unsorted hello with a key twice keeps their order",
         {player("Яна"), player("ива", 2), player("Ива", 3), player("Аня")},
         {player("Борис")}},
        {"a rejoin replaces the entry in its place",
         {player("a"), player("b"), player("c")},
         {player(" B ", 9), player("d"), player("A", 4)}},
        {"leaves before and after joins, and of nobody",
         {player("b"), player("a")},
         {Leave{"A"}, player("c"), Leave{"c"}, Leave{"никто"}, player("a", 7)}},
        {"the own entry gives the role", {player("n")}, {player("N", 2, fr::ChatRole::Mod), player("m")}},
        {"nothing changes", {player("a"), player("b")}, {player("a")}},
        {"a nick that joins, changes and leaves in one burst, then joins again",
         {player("b"), player("d")},
         {player("c", 1), player("C", 2), Leave{"c"}, player("e"), player(" c ", 3)}},
        {"an unsorted hello with a key twice, both taken out by a leave",
         {player("z"), player("y"), player("Y", 2), player("x")},
         {Leave{"y"}}},
        {"an unsorted hello with a key twice, both replaced by a join",
         {player("z"), player("y"), player("Y", 2), player("x")},
         {player("y", 5)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        st::StateSlot slot;
        test_support::RecordingSink sink;
        const st::StatePorts ports{.slot = &slot, .sink = &sink};
        st::GlobalChatState hello;
        hello.status = st::GlobalChatStatus::Online;
        hello.roster = c.hello;
        st::publish_state(slot, sink, hello);
        // Publishing the starting state may emit an event of its own; it is dropped so that the
        // counts below cover the batch alone.
        sink.clear();

        ro::RosterBatch batch;
        for (const Frame& frame : c.frames)
        {
            if (const auto* leave = std::get_if<Leave>(&frame))
            {
                batch.leave(ports, leave->nick);
            }
            else
            {
                batch.upsert(ports, std::get<fr::Player>(frame), "n");
            }
        }
        // Pending means that frames were taken in, not that they change anything: it holds for the
        // "nothing changes" case too, whose flush then returns false.
        EXPECT_TRUE(batch.pending());
        EXPECT_TRUE(sink.events().empty());
        const st::GlobalChatState expected = one_at_a_time(hello, c.frames, "n");
        EXPECT_EQ(batch.flush(ports), expected != hello);
        EXPECT_FALSE(batch.pending());
        EXPECT_EQ(st::read_state(slot), expected);
        EXPECT_EQ(sink.payloads(st::STATE_EVENT).size(), expected != hello ? 1U : 0U);
        // The first flush emptied the batch, so a second one has nothing to apply.
        EXPECT_FALSE(batch.flush(ports));
    }
}

TEST(RosterBatch, the_flush_keeps_what_else_the_state_holds)
{
    st::StateSlot slot;
    test_support::RecordingSink sink;
    const st::StatePorts ports{.slot = &slot, .sink = &sink};
    ro::RosterBatch batch;
    batch.upsert(ports, player("a"), "n");
    // Changes the state between the upsert and the flush. The flush has to apply its roster to the
    // state as it is then; writing back a copy taken at the upsert would lose muted.
    st::update_state(ports, [](st::GlobalChatState& s) { s.muted = true; });
    ASSERT_TRUE(batch.flush(ports));
    const auto after = st::read_state(slot);
    EXPECT_TRUE(after.muted);
    EXPECT_EQ(after.roster, std::vector<fr::Player>{player("a")});
}

} // namespace

} // namespace roster_test
