// The recurring series' verdicts: how a repetition's reply reads, what a
// repetition that did not connect leads to, and what follows a connected one.

#include "rozuz_ovezoz/plugins/recurring/series.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"

namespace series_test
{

namespace
{

namespace fishing_kinds = rozuz_ovezoz::plugins::fishing::kinds;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;
namespace sq = rozuz_ovezoz::sequences;
namespace series = rozuz_ovezoz::plugins::recurring::series;
namespace rep = rozuz_ovezoz::plugins::recurring::series::repetition;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace ra = ruzad_ived::plugins::recurring::settings::recurring_action;
using ruzad_ived::plugins::inventory::page::inventory::BaitKind;
using namespace std::chrono_literals;

// `first` is the number of the repetition about to run, counted from 1, so `first - 1` have
// already connected. A total of 0 stands for a series without a limit.
seq::SeriesAction bait(std::uint16_t repetition, std::uint16_t total)
{
    return seq::SeriesAction{.action = ra::Bait{}, .delay_ms = 0, .first = repetition, .total = total};
}

// The id itself turns up in the running-out text expected further down, so changing it here means
// changing that text too.
seq::SeriesAction attack(std::uint16_t repetition, std::uint16_t total)
{
    return seq::SeriesAction{
        .action = ra::Attack{.nick = "Nick", .action_id = "no-such-action"},
        .delay_ms = 0,
        .first = repetition,
        .total = total};
}

TEST(SeriesReplies, bait_replies_read_as_the_series_sees_them)
{
    // The item travels with the reply because some verdict texts name it, and the reply alone does
    // not carry it.
    struct Case
    {
        fishing_kinds::BaitOutcome reply;
        BaitKind item;
        series::RepetitionResult expected;
    };

    // The replies that carry a text keep it word for word. The ones without get a text built
    // around the item's name, as the Planar row and the refused Bait row show. Running out and
    // connecting carry no text at all.
    const std::vector<Case> cases{
        {fishing_kinds::BaitEngaged{}, BaitKind::Bait, rep::Connected{}},
        {fishing_kinds::BaitNotCarried{}, BaitKind::Planar, rep::OutOfItems{}},
        {fishing_kinds::BaitNotUsable{},
         BaitKind::Planar,
         rep::ActionFailed{"у «Планарный Призыв» нет кнопки «Использовать» — нужна природа"}},
        {fishing_kinds::BaitNotReached{"инвентарь не открылся"},
         BaitKind::Bait,
         rep::NotUsed{"инвентарь не открылся", false}},
        {fishing_kinds::BaitNotConsumed{},
         BaitKind::Bait,
         rep::Refused{"игра не приняла «Приманка Для Ботов», заряды не списаны"}},
        {fishing_kinds::BaitNotBattle{"ответ сервера — не страница боя (Map)"},
         BaitKind::Bait,
         rep::ActionFailed{"ответ сервера — не страница боя (Map)"}},
        {fishing_kinds::BaitFailed{"timeout"}, BaitKind::Bait, rep::ActionFailed{"timeout"}},
    };
    for (const Case& c : cases)
    {
        // The trace prints the variant's index, which tells a failing row apart by the alternative
        // its reply holds.
        SCOPED_TRACE(c.reply.index());
        EXPECT_EQ(series::bait_result(c.reply, c.item), c.expected);
    }
}

TEST(SeriesReplies, an_attack_counts_only_when_the_session_shows_a_fight)
{
    // The second argument says whether a fight is on screen. A used attack needs it to be true:
    // the next check passes false and gets a failure, even though that reply carries the message
    // "ok".
    EXPECT_EQ(
        series::attack_result(player_actions_kinds::PlayerUsed{}, true),
        series::RepetitionResult(rep::Connected{}));
    EXPECT_EQ(
        series::attack_result(player_actions_kinds::PlayerUsed{.message = "ok"}, false),
        series::RepetitionResult(rep::ActionFailed{"нападение не началось"}));
    EXPECT_EQ(
        series::attack_result(player_actions_kinds::PlayerOutOfStock{}, false),
        series::RepetitionResult(rep::OutOfItems{}));
    EXPECT_EQ(
        series::attack_result(player_actions_kinds::PlayerBlocked{"цель в бою"}, false),
        series::RepetitionResult(rep::NotUsed{"цель в бою", false}));
    // A fight on screen does not turn a failed reply into a connected one. The error text comes
    // through unchanged.
    EXPECT_EQ(
        series::attack_result(player_actions_kinds::PlayerFailed{"нет связи"}, true),
        series::RepetitionResult(rep::ActionFailed{"нет связи"}));
    // The page decides only a used attack; a refusal or an error reads the same on any page.
    EXPECT_EQ(
        series::attack_result(player_actions_kinds::PlayerBlocked{"нельзя"}, true),
        series::RepetitionResult(rep::NotUsed{"нельзя", false}));
    EXPECT_EQ(
        series::attack_result(player_actions_kinds::PlayerFailed{"сеть"}, false),
        series::RepetitionResult(rep::ActionFailed{"сеть"}));
}

TEST(SeriesVerdicts, refusals_are_retried_every_minute_and_the_sixteenth_fails)
{
    // One set of counters has to live through all sixteen calls, since the verdict depends on how
    // many refusals it has already seen.
    series::MissCounters counters;
    const auto step = bait(3, 5);
    const series::RepetitionResult refused = rep::Refused{"игра не приняла «Приманка Для Ботов», заряды не списаны"};
    for (int i = 1; i <= 15; ++i)
    {
        // Fifteen refusals in a row give the same one-minute wait, and the text of the refusal is
        // handed on as the reason. The assertion stops at the first wrong verdict and names its
        // number.
        const auto verdict = series::judge_miss(step, refused, counters);
        ASSERT_EQ(
            verdict,
            series::MissVerdict(series::Retry{60s, "игра не приняла «Приманка Для Ботов», заряды не списаны"}))
            << "refusal " << i;
    }
    // The sixteenth call has the same arguments as the fifteen before it, so the counters alone
    // change the verdict. Repetition 3 of 5 was being tried, hence 2/5 used in the text.
    EXPECT_EQ(
        series::judge_miss(step, refused, counters),
        series::MissVerdict(
            sq::StepOutcome(sq::outcome::Failed{"игра не принимает «Приманка Для Ботов» (использовано 2/5)"})));
}

TEST(SeriesVerdicts, a_bait_failure_ends_at_once_and_an_attack_failure_at_the_third)
{
    {
        // These counters belong to the bait alone, so its failure does not eat into the attack's
        // three tries below. Nothing had connected before repetition 1, so the text says 0/5.
        series::MissCounters counters;
        EXPECT_EQ(
            series::judge_miss(bait(1, 5), rep::ActionFailed{"нет ответа"}, counters),
            series::MissVerdict(sq::StepOutcome(sq::outcome::Failed{"нет ответа (использовано 0/5)"})));
    }
    // The three calls below share these counters: the first two failures ask for a wait of 5
    // seconds, the third ends the series.
    series::MissCounters counters;
    const auto step = attack(2, 0);
    const series::RepetitionResult failed = rep::ActionFailed{"нападение не началось"};
    EXPECT_EQ(
        series::judge_miss(step, failed, counters),
        series::MissVerdict(series::Retry{5s, "нападение не началось"}));
    EXPECT_EQ(
        series::judge_miss(step, failed, counters),
        series::MissVerdict(series::Retry{5s, "нападение не началось"}));
    // Repetition 2 was being tried, so one attack is counted. With a total of 0 the text gives the
    // bare count and no "of" part.
    EXPECT_EQ(
        series::judge_miss(step, failed, counters),
        series::MissVerdict(sq::StepOutcome(sq::outcome::Failed{"нападение не началось (атак 1)"})));
}

TEST(SeriesVerdicts, nothing_used_retries_after_five_or_sixty_seconds)
{
    series::MissCounters counters;
    // The flag beside the text picks the wait: false gives 5 seconds, true gives 60.
    EXPECT_EQ(
        series::judge_miss(bait(1, 3), rep::NotUsed{"занят", false}, counters),
        series::MissVerdict(series::Retry{5s, "занят"}));
    EXPECT_EQ(
        series::judge_miss(bait(1, 3), rep::NotUsed{"занят", true}, counters),
        series::MissVerdict(series::Retry{60s, "занят"}));
    // Both calls went through the same counters and left them at their starting values, so a wait
    // of this sort takes nothing from the budget of refusals or failures.
    EXPECT_EQ(counters, series::MissCounters{}) << "not counted";
}

TEST(SeriesVerdicts, running_out_fails_a_limited_or_first_repetition_and_finishes_an_unlimited_one)
{
    struct Case
    {
        seq::SeriesAction step;
        sq::StepOutcome expected;
    };

    // Repetition 3 of 5 fails because the promised total cannot be reached. Without a limit the
    // count decides: at repetition 1 nothing was used, which is a failure, while at repetition 7
    // six were used and the series finishes early.
    const std::vector<Case> cases{
        {bait(3, 5), sq::outcome::Failed{"нет «Приманка Для Ботов» в инвентаре (использовано 2/5)"}},
        {bait(1, 0), sq::outcome::Failed{"нет «Приманка Для Ботов» в инвентаре (использовано 0)"}},
        {bait(7, 0), sq::outcome::FinishEarly{"нет «Приманка Для Ботов» в инвентаре, использовано 6"}},
        {attack(4, 0), sq::outcome::FinishEarly{"закончились свитки «no-such-action», атак 3"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step.first);
        // Fresh counters for each row keep the rows independent of their order.
        series::MissCounters counters;
        EXPECT_EQ(series::judge_miss(c.step, rep::OutOfItems{}, counters), series::MissVerdict(c.expected));
    }
}

TEST(SeriesVerdicts, a_connected_repetition_hands_on_the_next_or_ends_the_series)
{
    // The next step is a copy with `first` raised by one and the total kept. At 5 of 5 there is no
    // next step, and the series finishes with its count.
    EXPECT_EQ(series::after_connected(bait(3, 5)), sq::StepOutcome(sq::outcome::ReplaceStep{bait(4, 5)}));
    EXPECT_EQ(series::after_connected(bait(5, 5)), sq::StepOutcome(sq::outcome::FinishEarly{"использовано 5/5"}));
    // A total of 0 never compares as reached, so 9 leads on to 10. At 65535, the largest
    // `uint16_t`, one more would wrap to 0, which is why the last check expects the same number
    // back.
    EXPECT_EQ(series::after_connected(attack(9, 0)), sq::StepOutcome(sq::outcome::ReplaceStep{attack(10, 0)}));
    // The counter of an unlimited series stays at its top.
    EXPECT_EQ(series::after_connected(bait(65535, 0)), sq::StepOutcome(sq::outcome::ReplaceStep{bait(65535, 0)}));
}

} // namespace

} // namespace series_test
