/*
 * Tests the delayed re-read of a fight's end screen and the checks that decide whether it still
 * makes sense when its moment comes. A task carries the fight's key and the deadline it was armed
 * with; it gives way if a later task has replaced that deadline. It then compares the key with the
 * page on screen and the page stored, and calls the reread port only if the same fight is still
 * there. The port here counts its calls and returns a status chosen by the test, and the reasons
 * for skipping are checked through captured log lines.
 */
#include "rozuz_ovezoz/plugins/battle/settle.hpp"

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/proxy_state/state_fixture.hpp"

namespace settle_test
{

namespace
{

namespace pb = rozuz_ovezoz::plugins::battle;
namespace settle = rozuz_ovezoz::plugins::battle::settle;
namespace parser = ruzad_ived::plugins::battle::page::parser;
using ruzad_ived::page::PageKind;
using namespace std::chrono_literals;

// Level and target that precede the module's debug messages in the capture; the expected texts
// below are appended to it.
constexpr std::string_view SETTLE = "DEBUG rozuz_ovezoz::plugins::battle::settle: ";

class EndScreenSettle : public test_support::ProxyStateTest
{
protected:
    void show(PageKind::Variant kind)
    {
        *rozuz_ovezoz::locks::lock_named(proxy->current_page, rozuz_ovezoz::proxy_state::slot::CURRENT_PAGE) =
            PageKind(kind);
    }

    // A task whose deadline is in the slot now, with a moment's delay.
    settle::SettleTask armed(std::optional<std::string> key, bool after_protection)
    {
        // The deadline is set first because the next line moves the key away. Arming again
        // overwrites the slot, which is how an earlier task becomes outdated.
        const auto deadline = pb::set_pending_deadline(battle->end_retry_deadline, key, 5ms);
        return {.key = std::move(key), .deadline = deadline, .after_protection = after_protection};
    }

    static parser::Settled finished(std::string fight, std::optional<std::uint32_t> protection)
    {
        parser::Settled page;
        page.kind.variant = parser::SettleKind::Variant::finished;
        page.fight_id = std::move(fight);
        // No value leaves the page without an end form, while 0 gives it an end form whose
        // countdown is over. The cases below depend on that difference.
        if (protection)
        {
            page.end = parser::FightEnd{};
            page.end->protection_sec = *protection;
        }
        return page;
    }

    common::log::ScopedCapture capture;
    rozuz_ovezoz::proxy_state::SharedProxyState proxy = build();
    std::shared_ptr<pb::BattleRecord> battle = std::make_shared<pb::BattleRecord>();
    int rereads = 0;
    int status = 200;
    // Members are initialised in the order they are declared, so battle and proxy must stay above
    // the ports that take them.
    settle::SettlePorts ports{
        .battle = battle,
        .proxy = proxy,
        .reread =
            [this] {
                ++rereads;
                return status;
            },
        .stop = {},
    };
};

TEST_F(EndScreenSettle, a_later_re_read_supersedes_the_earlier_one)
{
    show(PageKind::Variant::Battle);
    parser::InProgress running;
    running.fight_id = "77";
    (void)pb::page_slot::store_battle_page(battle->page, running, pb::page_slot::battle_page_epoch(battle->page));
    // Both tasks are armed for fight 77 before either runs, so the slot holds only the second
    // one's deadline when the first is settled.
    const auto first = armed("77", false);
    const auto second = armed("77", false);
    settle::settle_end_screen(ports, first);
    EXPECT_EQ(rereads, 0);
    EXPECT_TRUE(
        test_support::has_line(capture, std::string(SETTLE) + "battle: end-screen re-read superseded by a later one"));
    settle::settle_end_screen(ports, second);
    EXPECT_EQ(rereads, 1);
    // The task that did run has cleared its deadline, so nothing remains pending for the fight.
    EXPECT_FALSE(pb::pending_deadline_for(battle->end_retry_deadline, "77"));
}

// One row of the decision table. An absent stored page leaves the slot empty, and an absent key
// stands for a task armed without a fight id.
struct SettleCase
{
    const char* name;
    PageKind::Variant shown;
    std::optional<parser::BattlePage> stored;
    std::optional<std::string> key;
    bool after_protection;
    bool rereads;
    std::string line; // empty: none expected
};

TEST_F(EndScreenSettle, the_re_read_runs_only_while_the_same_fight_still_waits)
{
    parser::InProgress running;
    running.fight_id = "77";
    // A finished page with countdown 0 stops the re-read only when the task was armed to wait out
    // the protection. With 12 seconds left, without an end form, or with after_protection false,
    // the page is read again. A missing key matches only an empty slot; against stored fight 77 it
    // is skipped and logged as "?".
    const SettleCase cases[] = {
        {"the web view shows the map",
         PageKind::Variant::Map,
         running,
         "77",
         false,
         false,
         "battle: end-screen re-read skipped — the session left fight 77"},
        {"the same fight still in progress", PageKind::Variant::Battle, running, "77", false, true, ""},
        {"another fight",
         PageKind::Variant::Battle,
         running,
         "78",
         false,
         false,
         "battle: end-screen re-read skipped — the session left fight 78"},
        {"re-served after the countdown",
         PageKind::Variant::Battle,
         finished("77", 0),
         "77",
         true,
         false,
         "battle: end-screen re-read skipped — fight 77 was already re-served after «Защита от автобоя»"},
        {"the countdown still runs", PageKind::Variant::Battle, finished("77", 12), "77", true, true, ""},
        {"no end form after the countdown",
         PageKind::Variant::Battle,
         finished("77", std::nullopt),
         "77",
         true,
         true,
         ""},
        {"no countdown was reported", PageKind::Variant::Battle, finished("77", 0), "77", false, true, ""},
        {"no key and no stored page", PageKind::Variant::Battle, std::nullopt, std::nullopt, false, true, ""},
        {"no key but a stored page",
         PageKind::Variant::Battle,
         running,
         std::nullopt,
         false,
         false,
         "battle: end-screen re-read skipped — the session left fight ?"},
    };
    for (const auto& c : cases)
    {
        // Each case gets a new record so that no page or deadline remains from the previous one.
        // The ports have to be pointed at it as well, since replacing the fixture's member alone
        // would leave them on the old record.
        battle = std::make_shared<pb::BattleRecord>();
        ports.battle = battle;
        // Emptied so that a line logged by an earlier case cannot satisfy this one.
        capture.sink().clear();
        rereads = 0;
        show(c.shown);
        if (c.stored)
        {
            (void)pb::page_slot::store_battle_page(
                battle->page,
                *c.stored,
                pb::page_slot::battle_page_epoch(battle->page));
        }
        settle::settle_end_screen(ports, armed(c.key, c.after_protection));
        EXPECT_EQ(rereads, c.rereads ? 1 : 0) << c.name;
        if (!c.line.empty())
        {
            EXPECT_TRUE(test_support::has_line(capture, std::string(SETTLE) + c.line))
                << c.name << ::testing::PrintToString(capture.lines());
        }
    }
}

TEST_F(EndScreenSettle, an_error_status_is_one_warning)
{
    show(PageKind::Variant::Battle);
    status = 502;
    // No key and no stored page is the simplest combination that reaches the re-read, so the only
    // thing left to go wrong is the status.
    settle::settle_end_screen(ports, armed(std::nullopt, false));
    EXPECT_EQ(rereads, 1);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::plugins::battle::settle: battle: end-screen re-read returned 502 Bad Gateway"));
}

} // namespace

} // namespace settle_test
