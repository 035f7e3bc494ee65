#include "ruzad_ived/plugins/battle/page/summary.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace summary_test
{

namespace
{

namespace battle = ruzad_ived::plugins::battle::page;
using battle::parser::BattlePage;
using battle::parser::InProgress;
using battle::parser::Settled;
using battle::parser::SettleKind;
using battle::summary::BattleSummary;
using battle::summary::ExpShare;
using battle::summary::fight_tracker_step;
using battle::summary::FightTracker;
using battle::summary::TRACKER_UNCHANGED;
using State = FightTracker::State;

TEST(BattleSummaryText, joins_the_parts_that_apply)
{
    struct Case
    {
        BattleSummary summary;
        std::optional<ExpShare> exp;
        const char* text;
    };

    const Case cases[] = {
        {{150, 3, 1, 20},
         ExpShare{40, 60},
         "Бой проигран, противников 3, травматичность 20%, нанесено урона 150, получено опыта 40 из 60"},
        {{std::nullopt, 0, 0, 0}, ExpShare{60, 60}, "Бой завершен, травматичность 0%, получено опыта 60"},
        {{std::nullopt, 0, 7, 5}, std::nullopt, "Ничья, травматичность 5%"},
        {{0, 1, 2, 255},
         ExpShare{70, 60},
         "Ничья, противников 1, травматичность 255%, нанесено урона 0, получено опыта 70"},
        {{4294967295U, 4294967295U, 0, 0},
         ExpShare{0, 4294967295U},
         "Бой завершен, противников 4294967295, травматичность 0%, нанесено урона 4294967295, получено опыта 0 из "
         "4294967295"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(battle::summary::battle_summary_text(c.summary, c.exp), c.text);
    }
}

BattlePage live(const char* fight_id)
{
    InProgress page;
    page.fight_id = fight_id;
    return page;
}

BattlePage settled(const char* fight_id, SettleKind::Variant kind)
{
    Settled page;
    page.fight_id = fight_id;
    page.kind = {kind, 0};
    return page;
}

FightTracker tracking(const char* fight_id, bool closed = false)
{
    return {State::Tracking, fight_id, closed};
}

TEST(FightTrackerStep, follows_the_fight_by_its_id)
{
    using K = SettleKind::Variant;

    struct Case
    {
        const char* what;
        FightTracker before;
        std::optional<BattlePage> page;
        FightTracker after;
        std::uint8_t result;
    };

    const Case cases[] = {
        {"no page", tracking("123"), std::nullopt, tracking("123"), TRACKER_UNCHANGED},
        {"another fight settled", tracking("123"), settled("124", K::finished), tracking("123"), TRACKER_UNCHANGED},
        {"another fight in progress", tracking("123"), live("124"), {}, 0},
        {"another fight waiting", tracking("123"), settled("124", K::waiting_or_timeout), {}, 0},
        {"another fight, longer id", tracking("12"), live("123"), {}, 0},
        {"same fight waiting",
         tracking("123", true),
         settled("123", K::waiting_end),
         tracking("123"),
         TRACKER_UNCHANGED},
        {"same fight finalized",
         tracking("123"),
         settled("123", K::finalize),
         tracking("123", true),
         TRACKER_UNCHANGED},
        {"same fight finished", tracking("123"), settled("123", K::finished), tracking("123", true), TRACKER_UNCHANGED},
        {"same fight other", tracking("123"), settled("123", K::other), tracking("123", true), TRACKER_UNCHANGED},
        {"same fight in progress", tracking("123", true), live("123"), tracking("123"), TRACKER_UNCHANGED},
        {"armed, settled",
         {State::Armed, "", false},
         settled("9", K::finished),
         {State::Armed, "", false},
         TRACKER_UNCHANGED},
        {"armed, in progress", {State::Armed, "", false}, live("9"), tracking("9"), 2},
        {"armed, waiting", {State::Armed, "", false}, settled("9", K::waiting_end), tracking("9"), 2},
        {"armed, empty id", {State::Armed, "", false}, live(""), tracking(""), 2},
        {"idle", {}, live("9"), {}, TRACKER_UNCHANGED},
        {"idle, no page", {}, std::nullopt, {}, TRACKER_UNCHANGED},
    };
    for (const Case& c : cases)
    {
        FightTracker tracker = c.before;
        EXPECT_EQ(fight_tracker_step(tracker, c.page ? &*c.page : nullptr), c.result) << c.what;
        EXPECT_EQ(tracker, c.after) << c.what;
    }
}

} // namespace

} // namespace summary_test
