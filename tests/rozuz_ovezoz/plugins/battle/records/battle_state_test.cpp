/*
 * Google Test cases pin down the battle state the plugin publishes: its JSON text, the deadlines
 * behind its remaining times, the reason to fetch the page again, the idle check and the events
 * sent to a sink. Each test starts from a fresh proxy state, battle record and recording sink. Two
 * helpers set what the functions under test read, the current page kind and the stored battle
 * page, and the results are read back from return values, the record or the sink.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/battle/attack/attack.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/proxy_state/state_fixture.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"

namespace battle_state_test
{

namespace
{

namespace pb = rozuz_ovezoz::plugins::battle;
namespace vocab = ruzad_ived::plugins::battle;
namespace parser = ruzad_ived::plugins::battle::page::parser;
using ruzad_ived::page::PageKind;
using namespace std::chrono_literals;

class BattleStateTest : public test_support::ProxyStateTest
{
protected:
    // The lock guard is a temporary that ends with the statement, so the lock is released before
    // the test calls code that reads the proxy state.
    void show(PageKind::Variant kind)
    {
        *rozuz_ovezoz::locks::lock_named(proxy->current_page, rozuz_ovezoz::proxy_state::slot::CURRENT_PAGE) =
            PageKind(kind);
    }

    // Stores a settled page with just a kind and a fight id. The epoch is read at the moment of
    // storing, so the page is offered under the record's current one.
    void store(parser::SettleKind::Variant kind, std::string fight)
    {
        parser::Settled page;
        page.kind.variant = kind;
        page.fight_id = std::move(fight);
        (void)pb::page_slot::store_battle_page(battle.page, page, pb::page_slot::battle_page_epoch(battle.page));
    }

    rozuz_ovezoz::proxy_state::SharedProxyState proxy = build();
    pb::BattleRecord battle;
    test_support::RecordingSink sink;
};

// Leaves every field but the phase at its default, which the shared JSON tail in the payload test
// relies on.
pb::BattleStatePayload in(vocab::BattlePhase phase)
{
    pb::BattleStatePayload out;
    out.phase = std::move(phase);
    return out;
}

// Gives the fields values that differ from their defaults, and the two times differ from each
// other (61000 and 5), so a dropped or swapped field changes the text.
pb::BattleStatePayload everything()
{
    pb::BattleStatePayload out = in(vocab::phase::EndingBattle{"e1"});
    out.active_group_id = "default";
    out.active_group_name = "Уровни 0–99";
    out.frame.cover = true;
    out.frame.reload = rozuz_ovezoz::events::frame_reload::FrameReloadKind::Soft;
    out.settling = true;
    out.fight_pause = vocab::FightPause::Bound;
    out.end_retry_eta_ms = 61000;
    out.settle_eta_ms = 5;
    return out;
}

struct JsonCase
{
    const char* name;
    pb::BattleStatePayload payload;
    std::string json;
};

TEST_F(BattleStateTest, the_payload_writes_the_phase_first_then_its_fields_in_order)
{
    // Tail shared by the payloads that set just a phase. It closes the object, so it must come
    // last, and it shows that empty values are written as null, not left out.
    const std::string rest =
        R"("activeGroupId":null,"activeGroupName":null,"frame":{"cover":false,"reload":null},"settling":false,)"
        R"("fightPause":"off","endRetryEtaMs":null,"settleEtaMs":null})";
    const JsonCase cases[] = {
        {"idle without a group", {}, R"({"kind":"idle",)" + rest},
        {"stopped below the mana threshold",
         in(vocab::phase::Stopped{vocab::stop::MpBelow{20, 5, 100}}),
         R"({"kind":"stopped","reason":{"kind":"mp_below","threshold":20,"current":5,"max":100},)" + rest},
        {"halted with the planner's text",
         in(vocab::phase::Halted{"нет ОД"}),
         R"({"kind":"halted","reason":"нет ОД",)" + rest},
        {"a pause without a known remaining time",
         in(vocab::phase::PausedAfterFirstStep{std::nullopt, vocab::PauseSource::StartDelay}),
         R"({"kind":"paused_after_first_step","eta_ms":null,"source":"start_delay",)" + rest},
        {"a captcha pause without a code",
         in(vocab::phase::PausedCaptcha{std::nullopt}),
         R"({"kind":"paused_captcha","vcode":null,)" + rest},
        {"a group, a covered frame, a bound pause and both times",
         everything(),
         R"({"kind":"ending_battle","vcode":"e1","activeGroupId":"default","activeGroupName":"Уровни 0–99",)"
         R"("frame":{"cover":true,"reload":"soft"},"settling":true,"fightPause":"bound","endRetryEtaMs":61000,)"
         R"("settleEtaMs":5})"},
    };
    for (const auto& c : cases)
    {
        // Comparing dumped text instead of parsed JSON makes the order of members count.
        EXPECT_EQ(pb::battle_state_json(c.payload).dump(), c.json) << c.name;
    }
}

TEST_F(BattleStateTest, a_deadline_is_cleared_only_by_the_one_who_set_it)
{
    // The second call replaces the first deadline for the same fight, and each call returns its
    // own token. Clearing with the old token fails and leaves the 20 s deadline in place, so a
    // wait that ends late can't cancel a newer one.
    const auto first = pb::set_pending_deadline(battle.settle_deadline, "77", 10s);
    const auto second = pb::set_pending_deadline(battle.settle_deadline, "77", 20s);
    EXPECT_FALSE(pb::clear_pending_deadline(battle.settle_deadline, first));
    EXPECT_EQ(pb::pending_deadline_for(battle.settle_deadline, "77"), second);
    EXPECT_FALSE(pb::pending_deadline_for(battle.settle_deadline, "78"));
    EXPECT_TRUE(pb::clear_pending_deadline(battle.settle_deadline, second));
    EXPECT_FALSE(pb::pending_deadline_for(battle.settle_deadline, "77"));
    // Without a stored page the key is absent, and no fight asks for it.
    (void)pb::set_pending_deadline(battle.settle_deadline, std::nullopt, 10s);
    // An absent key must not match an empty fight id, even with the deadline still 10 s ahead.
    EXPECT_FALSE(pb::pending_deadline_for(battle.settle_deadline, ""));
}

TEST_F(BattleStateTest, the_remaining_times_are_for_the_current_fight_only)
{
    store(parser::SettleKind::Variant::finished, "77");
    (void)pb::set_pending_deadline(battle.settle_deadline, "77", 30s);
    (void)pb::set_pending_deadline(battle.end_retry_deadline, "76", 30s);
    // Read after the deadline was set, so at most 30000 ms remain; the lower bound of 29000 leaves
    // up to a second for the lines between.
    const auto now = rt::Clock::now();
    show(PageKind::Variant::Map);
    // The deadline matches the stored fight 77, yet no time is given while the current page is not
    // the battle page.
    EXPECT_FALSE(pb::settle_eta_ms(battle, *proxy, now));
    show(PageKind::Variant::Battle);
    const auto eta = pb::settle_eta_ms(battle, *proxy, now);
    ASSERT_TRUE(eta);
    EXPECT_GT(*eta, 29000U);
    EXPECT_LE(*eta, 30000U);
    EXPECT_FALSE(pb::end_retry_eta_ms(battle, *proxy, now)) << "armed for another fight";
    // A deadline 1 s or so in the past gives no value, not zero or a negative number.
    EXPECT_FALSE(pb::settle_eta_ms(battle, *proxy, now + 31s)) << "passed";

    // The command's answer computes them again; the stored payload keeps its own.
    pb::publish_battle_state(battle, *proxy, sink, {}, now);
    // Same deadline, clock moved by exactly one second: if the first value was 29999, this one is
    // 28999.
    const auto later = pb::battle_state_now(battle, *proxy, now + 1s);
    EXPECT_EQ(*later.settle_eta_ms + 1000, *eta);
    // ASSERT stops the test here on a wrong count, before the indexing below could run past the
    // end.
    ASSERT_EQ(sink.events().size(), 1U);
    EXPECT_EQ(sink.events()[0].name, "battle:state");
    EXPECT_EQ(sink.events()[0].payload["settleEtaMs"], *eta);
    // The event carries the members in the order `get_battle_state` answers them.
    EXPECT_EQ(
        sink.wire_payloads("battle:state"),
        std::vector<std::string>{pb::battle_state_json(pb::battle_state_now(battle, *proxy, now)).dump()});
}

TEST_F(BattleStateTest, the_page_is_fetched_again_while_the_fight_waits_for_the_other_side)
{
    show(PageKind::Variant::Battle);
    store(parser::SettleKind::Variant::waiting_end, "77");
    EXPECT_EQ(pb::battle_refresh_reason(battle, *proxy, vocab::phase::Idle{}, true), "battle-waiting-turn");
    EXPECT_EQ(
        pb::battle_refresh_reason(
            battle,
            *proxy,
            vocab::phase::PausedAfterFirstStep{1000, vocab::PauseSource::FirstStep},
            true),
        "battle-waiting-turn");
    // Each of the three refusals changes one input of the first call: the final flag, the phase,
    // then the stored page kind.
    EXPECT_FALSE(pb::battle_refresh_reason(battle, *proxy, vocab::phase::Idle{}, false));
    EXPECT_FALSE(pb::battle_refresh_reason(battle, *proxy, vocab::phase::AwaitingRound{"t"}, true));
    store(parser::SettleKind::Variant::finished, "77");
    EXPECT_FALSE(pb::battle_refresh_reason(battle, *proxy, vocab::phase::Idle{}, true));
}

TEST_F(BattleStateTest, the_idle_check_reads_the_published_phase)
{
    EXPECT_TRUE(pb::battle_is_idle(battle));
    // The check takes just the record, so the new phase must be published into it first.
    pb::publish_battle_state(battle, *proxy, sink, in(vocab::phase::AwaitingRound{"t1"}), rt::Clock::now());
    EXPECT_FALSE(pb::battle_is_idle(battle));
}

TEST_F(BattleStateTest, a_page_fed_twice_is_stored_and_announced_once)
{
    parser::InProgress page;
    page.fight_id = "77";
    // Captures by reference, so a later change to the page is seen by the next feed, and the epoch
    // is read anew on each call.
    const auto feed = [&] {
        rozuz_ovezoz::plugins::battle::attack::ingest_battle_page(
            battle,
            sink,
            page,
            "",
            rozuz_ovezoz::plugins::battle::page_slot::battle_page_epoch(battle.page));
    };
    feed();
    feed();
    EXPECT_EQ(battle.page.battle_page_version.load(), 1U);
    ASSERT_EQ(sink.events().size(), 1U);
    EXPECT_EQ(sink.events()[0].name, "battle:page");
    EXPECT_EQ(sink.events()[0].payload["phase"], "in_progress");
    // The fight id stays the same; a change in damage alone makes it a new page and moves the
    // version from 1 to 2.
    page.damage_dealt = 4;
    feed();
    EXPECT_EQ(battle.page.battle_page_version.load(), 2U);
}

TEST_F(BattleStateTest, a_notice_carries_its_message)
{
    pb::emit_battle_notice(sink, "Бой остановлен");
    ASSERT_EQ(sink.events().size(), 1U);
    EXPECT_EQ(sink.events()[0].name, "battle:notice");
    // Compares the whole payload, so an extra member would fail too.
    EXPECT_EQ(sink.events()[0].payload, (nlohmann::json{{"message", "Бой остановлен"}}));
}

} // namespace

} // namespace battle_state_test
