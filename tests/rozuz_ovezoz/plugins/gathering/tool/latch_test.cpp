/*
 * Reports equip outcomes straight to a tool latch, with no engine around it, and checks what each
 * one leaves behind. The fixture starts with the lumberjack's axe already owed in the shared push
 * state, which the latch and the tests both reach through the same named lock. Effects are read
 * from three places: a copy of that state, the chat lines gathered by a callback, and the events
 * and files of the record fixture.
 */
#include "rozuz_ovezoz/plugins/gathering/tool/latch.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/kinds.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"

namespace latch_test
{

namespace
{

namespace gt = rozuz_ovezoz::plugins::gathering::tool;
namespace tool_kinds = rozuz_ovezoz::plugins::gathering::tool::kinds;
namespace tool_kinds = rozuz_ovezoz::plugins::gathering::tool::kinds;
namespace ps = rozuz_ovezoz::plugins::gathering::push_state;
using P = tool_kinds::Profession;
// The latch is given this constant as its clock, so a wait can be compared exactly: ten seconds is
// NOW + 10'000.
constexpr std::uint64_t NOW = 1'700'000'000'000;

// The member order matters: `latch` comes last because its ports are built from `records` and
// `push`. Its chat callback captures `this`, so a fixture must not be copied or moved.
struct Latch
{
    Latch()
    {
        // The spent-tool count is later read from a file of this name, Tor1.json.
        records.set_cookie("Tor1");
        auto config = ps::GatherToolConfig{.profession = P::Lumberjack, .axes = {"Мачете"}, .knives = {}};
        // The guard is a temporary that ends with the statement, so the next line can take the
        // same lock again.
        rozuz_ovezoz::locks::lock_named(push->gather_tool, ps::GATHER_TOOL_SLOT)->config = config;
        rozuz_ovezoz::locks::lock_named(push->gather_tool, ps::GATHER_TOOL_SLOT)->owed = P::Lumberjack;
    }

    ps::GatherToolState state()
    {
        // Returns a copy made under the lock, so no assertion holds the lock while the latch is
        // called.
        return *rozuz_ovezoz::locks::lock_named(push->gather_tool, ps::GATHER_TOOL_SLOT);
    }

    test_support::RecordFixture records;
    std::shared_ptr<ps::PushState> push = std::make_shared<ps::PushState>();
    std::vector<std::string> chat;
    gt::ToolLatch latch{gt::ToolLatchPorts{
        .push_state = push,
        .sink = records.sink,
        .chat_line = [this](std::string_view text) { chat.emplace_back(text); },
        .records = records.ports,
        .now_ms = [] { return NOW; },
    }};
};

TEST(GatheringToolLatch, three_failures_stop_the_equip_and_say_so_once)
{
    Latch l;
    // One failure more than the message speaks of: the third brings the chat line, and the fourth
    // must add no second one although `attempts` goes on to 4.
    for (int i = 0; i < 4; ++i)
    {
        l.latch.apply_tool_outcome(P::Lumberjack, tool_kinds::ToolFailed{"нет места"});
    }
    EXPECT_EQ(
        l.chat,
        (std::vector<std::string>{"Лесоруб: не удалось надеть инструмент 3 раза подряд (нет места) — «Надевать топор» "
                                  "приостановлено до изменения настроек."}));
    EXPECT_EQ(l.state().attempts, 4u);
    const auto events = l.records.sink->texts();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(
        events.back(),
        R"(gathering:tool {"error":"нет места","missing":false,"owed":true,"profession":"lumberjack"})");
    EXPECT_EQ(events.size(), 1u) << "the status changes once, at the third failure";
}

TEST(GatheringToolLatch, outcomes_move_the_latch)
{
    {
        Latch l;
        // A fight does not count as a failed attempt, and the axe stays owed.
        l.latch.apply_tool_outcome(P::Lumberjack, tool_kinds::ToolBattle{});
        EXPECT_TRUE(l.chat.empty());
        EXPECT_EQ(l.state().attempts, 0u);
        EXPECT_EQ(l.state().owed, P::Lumberjack);
    }
    {
        Latch l;
        l.latch.apply_tool_outcome(P::Lumberjack, tool_kinds::ToolNothingToEquip{});
        EXPECT_TRUE(l.latch.tool_missing(P::Lumberjack));
        // With nothing to put on, the debt is dropped and the profession is marked missing
        // instead.
        EXPECT_FALSE(l.state().owed);
        ASSERT_EQ(l.chat.size(), 1u);
        EXPECT_EQ(
            l.chat[0],
            "Лесоруб: в рюкзаке нет ни одного топора из списка — «Надевать топор» приостановлено. Снова заработает, "
            "когда вы откроете инвентарь или измените настройки.");
    }
    {
        Latch l;
        // This failure gives `attempts` and `last_error` something to be reset from.
        l.latch.apply_tool_outcome(P::Lumberjack, tool_kinds::ToolFailed{"x"});
        // Capturing starts after the failure, since the log is compared whole below.
        common::log::ScopedCapture capture;
        l.latch.apply_tool_outcome(P::Lumberjack, tool_kinds::ToolEquipped{"Мачете"});
        EXPECT_FALSE(l.state().owed);
        EXPECT_EQ(l.state().attempts, 0u);
        EXPECT_FALSE(l.state().last_error);
        EXPECT_EQ(
            capture.lines(),
            std::vector<std::string>{
                "INFO rozuz_ovezoz::plugins::gathering_tool: gathering tool: «Мачете» on the doll"});
    }
}

TEST(GatheringToolLatch, each_outcome_sets_when_the_timer_tick_may_equip_again)
{
    struct Case
    {
        const char* name;
        tool_kinds::ToolEquipOutcome outcome;
        std::uint64_t due;
    };

    const std::vector<Case> cases = {
        {"a fight waits ten seconds", tool_kinds::ToolBattle{}, NOW + 10'000},
        {"a failure waits a minute", tool_kinds::ToolFailed{"x"}, NOW + 60'000},
        {"a success clears the wait", tool_kinds::ToolEquipped{"Мачете"}, 0},
        {"a missing tool leaves the wait as it was", tool_kinds::ToolNothingToEquip{}, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Latch l;
        // A start value of 5 tells an untouched wait from a cleared one, which is 0.
        rozuz_ovezoz::locks::lock_named(l.push->gather_tool, ps::GATHER_TOOL_SLOT)->equip_due_ms = 5;
        l.latch.apply_tool_outcome(P::Lumberjack, c.outcome);
        EXPECT_EQ(l.state().equip_due_ms, c.due);
    }
}

TEST(GatheringToolLatch, the_spent_tool_is_counted_in_the_characters_file)
{
    Latch l;
    l.latch.record_spent(P::Lumberjack, "Мачете", "7");
    // The uid repeats the last one recorded, so the same axe is counted once: the tally stays at
    // 1.
    l.latch.record_spent(P::Lumberjack, "Мачете", "7");
    EXPECT_EQ(
        l.records.box.read("data/gathering-spent/Tor1.json"),
        R"({"spent":{"lumberjack":{"bliss":{},"tools":{"Мачете":1}},"herbalist":{"bliss":{},"tools":{}}},"last_axe_uid":"7"})");
}

} // namespace

} // namespace latch_test
