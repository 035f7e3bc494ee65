/*
 * Covers the check that compares the worn doll with the tools listed for a profession, and the
 * owed flag that leads to an equip. A check begins by taking the current generation as its token
 * and noting itself as in flight; its reply may change the owed flag only if that generation and
 * the profession still hold. Resets and successful equips raise the generation, which makes
 * earlier replies stale. Looks, cuts and opening the inventory are the other ways into the same
 * state, and each change of the shown status is sent as a gathering:tool event.
 */
#include "rozuz_ovezoz/plugins/gathering/tool/checks.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/latch.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"
#include "ruzad_ived/plugins/gathering/look.hpp"

namespace checks_test
{

namespace
{

namespace gt = rozuz_ovezoz::plugins::gathering::tool;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace tool_kinds = rozuz_ovezoz::plugins::gathering::tool::kinds;
namespace ps = rozuz_ovezoz::plugins::gathering::push_state;
using P = ps::Profession;

// The lumberjack's tools come from axes and the herbalist's from knives. With knives empty, a
// herbalist check has nothing to look for and is refused.
const ps::GatherToolConfig LUMBERJACK{.profession = P::Lumberjack, .axes = {"Мачете"}, .knives = {}};

// The latch with the lumberjack's axe switched on, a doll check whose reply
// the test sets, and tasks that wait until the test runs them.
struct Checks
{
    Checks()
    {
        records.set_cookie("Tor1");
        edit([](ps::GatherToolState& s) {
            s.config = LUMBERJACK;
            // A start other than zero makes the token easy to recognise: 7 now, 8 after one reset
            // or equip.
            s.generation = 7;
        });
    }

    // The slot stays locked until the change returns, so the change must work on the state it is
    // given and not call edit, state or begin.
    void edit(const std::function<void(ps::GatherToolState&)>& change)
    {
        change(*rozuz_ovezoz::locks::lock_named(push->gather_tool, ps::GATHER_TOOL_SLOT));
    }

    // Returns a copy, so the lock is gone when an expectation looks at it, and later changes do
    // not show in it.
    ps::GatherToolState state()
    {
        return *rozuz_ovezoz::locks::lock_named(push->gather_tool, ps::GATHER_TOOL_SLOT);
    }

    // The check expects a state that is already locked, unlike the reply below, which is handed
    // the slot itself.
    std::optional<std::uint64_t> begin(P profession = P::Lumberjack)
    {
        return gt::begin_tool_check(
            *rozuz_ovezoz::locks::lock_named(push->gather_tool, ps::GATHER_TOOL_SLOT),
            profession);
    }

    void reply(std::uint64_t token, const items_kinds::WornSlotsReply& got, P profession = P::Lumberjack)
    {
        gt::apply_doll_check(push->gather_tool, *records.sink, profession, token, got);
    }

    void run_tasks()
    {
        // Taking the list out first lets a task spawn another without disturbing the loop; the new
        // one waits for the next call. The clear puts the moved-from vector into a known empty
        // state.
        auto tasks = std::move(spawned);
        spawned.clear();
        for (auto& task : tasks)
        {
            task();
        }
    }

    test_support::RecordFixture records;
    // Must stay above ports, as must records: members are built in the order of declaration, and
    // the ports copy both pointers.
    std::shared_ptr<ps::PushState> push = std::make_shared<ps::PushState>();
    // Failure has two levels: the outer error means that the fetch did not go through, while a
    // reply that did arrive may carry an error of its own.
    std::expected<items_kinds::WornSlotsReply, std::string> doll =
        items_kinds::WornSlotsReply{std::vector<std::string>{"Мачете"}};
    int fetches = 0;
    std::vector<std::function<void()>> spawned;
    // Both functions capture this object, so a Checks must not be copied or moved once it is
    // built.
    gt::ToolCheckPorts ports{
        .push_state = push,
        .sink = records.sink,
        .fetch_slots =
            [this] {
                ++fetches;
                return doll;
            },
        .spawn = [this](std::function<void()> task) { spawned.push_back(std::move(task)); },
    };
};

// A doll that was read. With no names it means nothing is worn, which makes a tool owed; a default
// WornSlotsReply is an empty answer and changes nothing.
items_kinds::WornSlotsReply worn(std::vector<std::string> names)
{
    return items_kinds::WornSlotsReply{std::move(names)};
}

TEST(GatheringToolChecks, a_check_is_admitted_only_when_nothing_refuses_it)
{
    struct Case
    {
        const char* name;
        std::function<void(ps::GatherToolState&)> set;
        P profession;
        bool admitted;
    };

    const auto failures = [](std::uint32_t count) {
        return [count](ps::GatherToolState& s) {
            s.attempts = count;
            s.last_error = "нет места";
        };
    };
    // The limit lies between two failures and three. The missing latch and the check under way
    // block their own profession and leave the other free. An entry with token 3 blocks although
    // the generation is 7: a check counts as under way until its entry is removed, however old it
    // is.
    const std::vector<Case> cases = {
        {"the profession is latched missing", [](auto& s) { s.missing.insert(P::Lumberjack); }, P::Lumberjack, false},
        {"the other profession is missing", [](auto& s) { s.missing.insert(P::Herbalist); }, P::Lumberjack, true},
        {"three failed equips", failures(3), P::Lumberjack, false},
        {"two failed equips", failures(2), P::Lumberjack, true},
        {"no config held", [](auto& s) { s.config.reset(); }, P::Lumberjack, false},
        {"the profession's list is empty", [](auto&) {}, P::Herbalist, false},
        {"a check of it under way", [](auto& s) { s.checks_in_flight[P::Lumberjack] = 3; }, P::Lumberjack, false},
        {"a check of the other under way", [](auto& s) { s.checks_in_flight[P::Herbalist] = 3; }, P::Lumberjack, true},
        {"nothing in the way", [](auto&) {}, P::Lumberjack, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Checks t;
        t.edit([&](ps::GatherToolState& s) {
            // Set before the case's own change, so that every row shows whether the request was
            // used up by the check or left for a later one.
            s.recheck_on_look = true;
            c.set(s);
        });
        const auto before = t.state().checks_in_flight;
        const auto token = t.begin(c.profession);
        if (!c.admitted)
        {
            EXPECT_FALSE(token);
            EXPECT_TRUE(t.state().recheck_on_look) << "a refused check leaves the look's request standing";
            EXPECT_EQ(t.state().checks_in_flight, before);
            continue;
        }
        ASSERT_TRUE(token);
        EXPECT_EQ(*token, 7u) << "the token is the generation";
        EXPECT_FALSE(t.state().recheck_on_look);
        // The stored number is the same token that the caller got, which lets the reply be matched
        // with this check.
        EXPECT_EQ(t.state().checks_in_flight.at(c.profession), 7u);
    }
}

TEST(GatheringToolChecks, the_reply_of_a_current_check_moves_what_is_owed)
{
    struct Case
    {
        const char* name;
        bool owed_before;
        items_kinds::WornSlotsReply reply;
        bool owed_after;
        std::vector<std::string> log;
    };

    // The listed "Мачете" is found as "мачете", so case does not matter. An unreadable doll is
    // treated as if the tool were not worn and makes it owed, while an empty answer leaves the
    // flag as it was and logs nothing.
    const std::vector<Case> cases = {
        {"a listed tool worn, under another spelling", true, worn({"Кольцо", "мачете"}), false, {}},
        {"no listed tool worn",
         false,
         worn({"Кольцо"}),
         true,
         {"INFO rozuz_ovezoz::plugins::gathering_tool: gathering tool: no listed tool worn — lumberjack tool owed"}},
        {"already owed and still not worn", true, worn({}), true, {}},
        {"an unreadable doll",
         false,
         items_kinds::WornSlotsReply{
             std::unexpected(std::string("gathering tool: check: dispatcher dropped the reply"))},
         true,
         {"INFO rozuz_ovezoz::plugins::gathering_tool: gathering tool: doll check failed (gathering tool: check: "
          "dispatcher dropped the reply)",
          "INFO rozuz_ovezoz::plugins::gathering_tool: gathering tool: the doll could not be read — lumberjack tool "
          "owed"}},
        {"an empty answer", false, items_kinds::WornSlotsReply{}, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Checks t;
        if (c.owed_before)
        {
            t.edit([](ps::GatherToolState& s) { s.owed = P::Lumberjack; });
        }
        const auto token = t.begin();
        ASSERT_TRUE(token);
        // Starts after the check has begun, so the lines compared below come from the reply alone.
        common::log::ScopedCapture capture;
        t.reply(*token, c.reply);
        EXPECT_EQ(t.state().owed.has_value(), c.owed_after);
        // The entry goes whatever the reply says; if it stayed, the next check for this profession
        // would be refused.
        EXPECT_TRUE(t.state().checks_in_flight.empty());
        EXPECT_EQ(capture.lines(), c.log);
        const auto events = t.records.sink->texts();
        // An event is sent when the flag changes, not for each reply, so rows with the same value
        // before and after expect silence.
        if (c.owed_before == c.owed_after)
        {
            EXPECT_TRUE(events.empty()) << events.front();
        }
        else
        {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(
                events.front(),
                std::string(R"(gathering:tool {"error":null,"missing":false,"owed":)") +
                    (c.owed_after ? "true" : "false") + R"(,"profession":"lumberjack"})");
        }
    }
}

TEST(GatheringToolChecks, a_look_without_a_tool_in_hand_owes_the_active_professions_tool)
{
    namespace ga = ruzad_ived::plugins::gathering;
    const ga::LookResource bare{.res_id = 1, .name = "Дуб"};
    ga::LookResource held = bare;
    held.p = 1;
    const ps::GatherToolConfig herbalist{.profession = P::Herbalist, .axes = {}, .knives = {"Серп"}};

    struct Case
    {
        const char* name;
        std::function<void(ps::GatherToolState&)> setup;
        std::vector<ga::LookResource> look;
        std::optional<P> owed;
        // The "gathering:tool" event, empty for none.
        std::string event;
    };

    const std::string owed_herbalist =
        R"(gathering:tool {"error":null,"missing":false,"owed":true,"profession":"herbalist"})";
    // The override takes precedence over the set-up's profession and works without any set-up. One
    // resource in hand is enough to owe nothing, and a look without resources proves nothing. A
    // missing or already owed tool brings no second announcement.
    const std::vector<Case> cases = {
        {"herbalist set up",
         [&](ps::GatherToolState& s) { s.config = herbalist; },
         {bare, bare},
         P::Herbalist,
         owed_herbalist},
        {"no resources", [&](ps::GatherToolState& s) { s.config = herbalist; }, {}, std::nullopt, ""},
        {"one resource in hand", [&](ps::GatherToolState& s) { s.config = herbalist; }, {bare, held}, std::nullopt, ""},
        {"already owed",
         [&](ps::GatherToolState& s) {
             s.config = herbalist;
             s.owed = P::Herbalist;
         },
         {bare},
         P::Herbalist,
         ""},
        {"latched missing",
         [&](ps::GatherToolState& s) {
             s.config = herbalist;
             s.missing.insert(P::Herbalist);
         },
         {bare},
         std::nullopt,
         ""},
        {"no set-up, no override", [](ps::GatherToolState&) {}, {bare}, std::nullopt, ""},
        {"an override without a set-up",
         [](ps::GatherToolState& s) { s.override_profession = P::Herbalist; },
         {bare},
         P::Herbalist,
         owed_herbalist},
        {"an override over the set-up",
         [](ps::GatherToolState& s) {
             s.config = LUMBERJACK;
             s.override_profession = P::Herbalist;
         },
         {bare},
         P::Herbalist,
         owed_herbalist},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Checks t;
        t.edit([&](ps::GatherToolState& s) {
            // Removes the lumberjack set-up that the fixture brings along, so a row has just what
            // its own setup puts in.
            s.config.reset();
            c.setup(s);
        });
        common::log::ScopedCapture capture;
        gt::note_look_without_tool(t.push->gather_tool, *t.records.sink, c.look);
        EXPECT_EQ(t.state().owed, c.owed);
        const auto events = t.records.sink->texts();
        if (!c.event.empty())
        {
            // The whole list is compared: the first row's look has two bare resources and still
            // gives one event and one log line.
            EXPECT_EQ(events, std::vector<std::string>{c.event});
            EXPECT_EQ(
                capture.lines(),
                std::vector<std::string>{"INFO rozuz_ovezoz::plugins::gathering_tool: gathering tool: a look reports "
                                         "no tool in hand — herbalist tool owed"});
        }
        else
        {
            EXPECT_TRUE(events.empty()) << events.front();
            EXPECT_TRUE(capture.lines().empty()) << capture.lines().front();
        }
    }
}

TEST(GatheringToolChecks, a_reply_begun_before_a_reset_or_a_successful_equip_is_dropped)
{
    struct Case
    {
        const char* name;
        std::function<void(Checks&)> between;
    };

    const std::vector<Case> cases = {
        {"a reset, the config pushed again",
         [](Checks& t) {
             gt::reset_gather_tool_state(t.push->gather_tool, *t.records.sink);
             // The reset drops the config, and without one the fresh check further down would be
             // refused for that reason instead of being admitted.
             t.edit([](ps::GatherToolState& s) { s.config = LUMBERJACK; });
         }},
        {"a successful equip",
         [](Checks& t) {
             // Built on the same push state as the check, so its success raises the generation
             // that the waiting reply is measured against.
             gt::ToolLatch equip{gt::ToolLatchPorts{
                 .push_state = t.push,
                 .sink = t.records.sink,
                 .chat_line = {},
                 .records = t.records.ports,
                 .now_ms = [] { return std::uint64_t{1}; },
             }};
             equip.apply_tool_outcome(P::Lumberjack, tool_kinds::ToolEquipped{"Мачете"});
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Checks t;
        const auto stale = t.begin();
        ASSERT_TRUE(stale);
        c.between(t);
        // Both ways lead from 7 to 8, while the stale token still says 7.
        EXPECT_EQ(t.state().generation, 8u);
        common::log::ScopedCapture capture;
        t.reply(*stale, worn({}));
        EXPECT_FALSE(t.state().owed) << "the old doll said nothing about the new one";
        EXPECT_TRUE(capture.lines().empty());
        EXPECT_TRUE(t.state().checks_in_flight.empty());

        // A check begun now carries the new generation and counts.
        const auto fresh = t.begin();
        ASSERT_TRUE(fresh);
        EXPECT_EQ(*fresh, 8u);
        // The same empty doll now makes the tool owed, which shows that the token, and not the
        // contents, decided the outcome above.
        t.reply(*fresh, worn({}));
        EXPECT_EQ(t.state().owed, P::Lumberjack);
    }
}

TEST(GatheringToolChecks, a_reply_after_the_automatic_profession_changed_or_went_missing_is_dropped)
{
    // None of these changes touches the generation, so the token still matches. The reply has to
    // look at the profession and the missing latch once more when it arrives.
    const std::vector<std::pair<const char*, std::function<void(ps::GatherToolState&)>>> cases = {
        {"the herbalist is automatic now",
         [](auto& s) {
             s.config->profession = P::Herbalist;
         }},
        {"no automatic profession",
         [](auto& s) {
             s.config->profession.reset();
         }},
        {"the axe is latched missing",
         [](auto& s) {
             s.missing.insert(P::Lumberjack);
         }},
    };
    for (const auto& [name, change] : cases)
    {
        SCOPED_TRACE(name);
        Checks t;
        const auto token = t.begin();
        ASSERT_TRUE(token);
        t.edit(change);
        t.reply(*token, worn({}));
        EXPECT_FALSE(t.state().owed);
        EXPECT_TRUE(t.state().checks_in_flight.empty());
    }
}

TEST(GatheringToolChecks, a_started_check_runs_on_its_own_task_once_per_profession)
{
    Checks t;
    // This is the outer error: the request was not even queued, so there is no reply to read.
    t.doll = std::unexpected(std::string("gathering tool: check: failed to enqueue action: queue closed"));
    // The first call marks the check as in flight before its task runs, and that is why the second
    // finds the place taken and spawns nothing.
    gt::start_tool_check(t.ports, P::Lumberjack);
    gt::start_tool_check(t.ports, P::Lumberjack);
    ASSERT_EQ(t.spawned.size(), 1u) << "the second waits for the first";
    EXPECT_EQ(t.fetches, 0) << "the caller does not wait for the doll";
    EXPECT_EQ(t.state().checks_in_flight.at(P::Lumberjack), 7u);

    common::log::ScopedCapture capture;
    t.run_tasks();
    EXPECT_EQ(t.fetches, 1);
    EXPECT_TRUE(t.state().checks_in_flight.empty());
    EXPECT_EQ(t.state().owed, P::Lumberjack) << "a queue that does not answer is an unreadable doll";
    EXPECT_EQ(
        capture.lines().front(),
        "INFO rozuz_ovezoz::plugins::gathering_tool: gathering tool: doll check failed (gathering tool: check: failed "
        "to enqueue action: queue closed)");

    // The list was emptied by run_tasks, so the one task here is the new one. A tool already owed
    // does not stop another check.
    gt::start_tool_check(t.ports, P::Lumberjack);
    EXPECT_EQ(t.spawned.size(), 1u) << "the reply made room for the next";
}

TEST(GatheringToolChecks, a_cut_checks_the_doll_only_for_the_automatic_profession)
{
    Checks t;
    // The automatic profession is the lumberjack, so a herb cut while it is set starts no check.
    gt::check_tool_after_cut(t.ports, P::Herbalist);
    EXPECT_TRUE(t.spawned.empty());
    gt::check_tool_after_cut(t.ports, P::Lumberjack);
    ASSERT_EQ(t.spawned.size(), 1u);
    // Changed after the check was started but before its task runs: the doll is read by the task,
    // and finding the axe on it clears the flag set below.
    t.doll = worn({"Мачете"});
    t.edit([](ps::GatherToolState& s) { s.owed = P::Lumberjack; });
    t.run_tasks();
    EXPECT_FALSE(t.state().owed);

    // Without a config there is no automatic profession, so even a lumberjack's cut leaves the
    // doll alone.
    Checks none;
    none.edit([](ps::GatherToolState& s) { s.config.reset(); });
    gt::check_tool_after_cut(none.ports, P::Lumberjack);
    EXPECT_TRUE(none.spawned.empty());
}

TEST(GatheringToolChecks, a_reset_keeps_only_the_next_generation_and_shows_the_empty_status_once)
{
    Checks t;
    t.edit([](ps::GatherToolState& s) {
        s.owed = P::Lumberjack;
        s.checks_in_flight[P::Lumberjack] = 7;
        s.recheck_on_look = true;
    });
    // Each reset raises the generation, 7 to 9 over the two, even when there is nothing left to
    // clear. The event comes once, because the second reset leaves the shown status as it was. Its
    // profession is null since the config is gone.
    gt::reset_gather_tool_state(t.push->gather_tool, *t.records.sink);
    gt::reset_gather_tool_state(t.push->gather_tool, *t.records.sink);
    const auto s = t.state();
    EXPECT_EQ(s.generation, 9u);
    EXPECT_FALSE(s.config);
    EXPECT_FALSE(s.owed);
    EXPECT_TRUE(s.checks_in_flight.empty());
    EXPECT_FALSE(s.recheck_on_look);
    EXPECT_EQ(
        t.records.sink->texts(),
        std::vector<std::string>{R"(gathering:tool {"error":null,"missing":false,"owed":false,"profession":null})"});
}

TEST(GatheringToolChecks, entering_the_inventory_lifts_the_absence_latch_and_asks_the_next_look_to_check)
{
    Checks t;
    // With no latch set the call changes nothing and sends nothing; the single event expected at
    // the end covers both calls.
    gt::lift_tool_absence_latch(t.push->gather_tool, *t.records.sink);
    EXPECT_FALSE(t.state().recheck_on_look) << "nothing was latched";
    t.edit([](ps::GatherToolState& s) { s.missing.insert(P::Lumberjack); });
    common::log::ScopedCapture capture;
    gt::lift_tool_absence_latch(t.push->gather_tool, *t.records.sink);
    EXPECT_TRUE(t.state().missing.empty());
    // Lifting the latch does not itself say whether the tool is there, so the next look is asked
    // to start a check.
    EXPECT_TRUE(t.state().recheck_on_look);
    EXPECT_EQ(
        capture.lines(),
        std::vector<std::string>{
            "INFO rozuz_ovezoz::plugins::gathering_tool: gathering tool: absence latch lifted (inventory opened)"});
    EXPECT_EQ(
        t.records.sink->texts(),
        std::vector<std::string>{
            R"(gathering:tool {"error":null,"missing":false,"owed":false,"profession":"lumberjack"})"});
}

TEST(GatheringToolChecks, an_equip_is_due_only_while_owed_to_the_automatic_profession_and_its_permit_is_free)
{
    Checks t;
    // A config alone is not enough; something has to be owed.
    EXPECT_FALSE(gt::tool_equip_due(t.push->gather_tool));
    t.edit([](ps::GatherToolState& s) {
        s.owed = P::Lumberjack;
        s.equip_due_ms = 42;
    });
    const auto due = gt::tool_equip_due(t.push->gather_tool);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->first, P::Lumberjack);
    // The due time is handed out as stored. The function gets no clock, so having a value here
    // does not mean that the time has come.
    EXPECT_EQ(due->second, 42u);

    // The job holds the permit of the gate for as long as it lives, so the second take below fails
    // although the tool is still owed.
    auto job = gt::take_equip_job(t.push->gather_tool, t.push->tool_equip_gate, P::Lumberjack);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->tools, LUMBERJACK.axes);
    EXPECT_FALSE(gt::take_equip_job(t.push->gather_tool, t.push->tool_equip_gate, P::Lumberjack))
        << "one equip at a time";
    // Gives the permit back first, so the herbalist's refusal on the next line comes from nothing
    // being owed to that profession and not from a busy gate.
    job.reset();
    EXPECT_FALSE(gt::take_equip_job(t.push->gather_tool, t.push->tool_equip_gate, P::Herbalist));

    // The tool is still owed and the permit is free, so the three failures alone account for both
    // refusals.
    t.edit([](ps::GatherToolState& s) {
        s.attempts = 3;
        s.last_error = "x";
    });
    EXPECT_FALSE(gt::tool_equip_due(t.push->gather_tool)) << "stopped after three failures";
    EXPECT_FALSE(gt::take_equip_job(t.push->gather_tool, t.push->tool_equip_gate, P::Lumberjack));
}

} // namespace

} // namespace checks_test
