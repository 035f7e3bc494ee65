/*
 * Pins the pure helpers behind the fair-quest steps: the player-facing lines, the verdicts of the
 * shop and take steps, the split of the hand-in list and the search for the step after a hand-in.
 * Nothing here runs a game or a queue; ids and counts go in, and texts, outcomes or indexes are
 * compared exactly. Texts are checked with their order and grammar, so a changed catalogue title
 * or a reordered list fails here too.
 */
#include "rozuz_ovezoz/plugins/fair_quests/steps.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace fair_steps_test
{

namespace
{

namespace fair = rozuz_ovezoz::plugins::fair_quests::steps;
namespace fq = ruzad_ived::plugins::fair_quests;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace sq = rozuz_ovezoz::sequences;
using Ids = std::vector<std::uint32_t>;
using Counted = std::vector<std::pair<std::string, std::uint32_t>>;

// Keeps the order and any repeats of the ids, because the expected texts list the titles in the
// order given.
std::vector<const fq::FairQuest*> quests(const Ids& ids)
{
    std::vector<const fq::FairQuest*> out;
    for (const std::uint32_t id : ids)
    {
        out.push_back(fq::find_fair_quest(id));
    }
    return out;
}

TEST(FairTexts, the_not_offered_line_by_count_holiday_and_whether_anything_was_offered)
{
    struct Case
    {
        const char* name;
        Ids missing;
        bool nothing_offered;
        std::string line;
    };

    // One holiday quest is enough to put the holiday in the heading, as the mixed pair 630 and 637
    // shows. The closing words about not buying signs appear only for plain quests with nothing
    // offered, and verb and pronoun follow the number of missing quests.
    const std::vector<Case> cases = {
        {"one holiday quest, nothing offered",
         {629},
         true,
         "Квесты ярмарки (Хэллоуин): «Малое магическое усиление (хэллоуин)» сейчас не предлагается — видимо, "
         "праздник закончился или эффект ещё действует."},
        {"two plain quests, nothing offered",
         {637, 638},
         true,
         "Квесты ярмарки: «Бесценный опыт», «Быстрые ноги» сейчас не предлагаются — видимо, их эффекты ещё "
         "действуют. Знаки не покупаю."},
        {"one plain quest, others offered",
         {639},
         false,
         "Квесты ярмарки: «Сильная спина» сейчас не предлагается — видимо, его эффект ещё действует."},
        {"holiday quest first, others offered",
         {630, 637},
         false,
         "Квесты ярмарки (Хэллоуин): «Магическое усиление (хеллоуин)», «Бесценный опыт» сейчас не предлагаются — "
         "видимо, их эффекты ещё действуют."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(fair::not_offered_message(quests(c.missing), c.nothing_offered), c.line) << c.name;
    }
}

TEST(FairTexts, the_lacking_items_line_names_each_item_once_with_its_count)
{
    // Both quests need the same pumpkin, so the item is printed once with 6, while both titles
    // stay in the order 631, 630.
    EXPECT_EQ(
        fair::lacking_items_message(quests({631, 630}), Counted{{"Странная тыква", 6}}),
        "Квесты ярмарки (Хэллоуин): не хватает предметов (с собой «Странная тыква» — 6) — пропускаю квесты "
        "«Великое магическое усиление (хэллоуин)», «Магическое усиление (хеллоуин)».");
    EXPECT_EQ(
        fair::lacking_items_message(quests({632}), Counted{{"Странная тыква", 6}}),
        "Квесты ярмарки (Хэллоуин): не хватает предметов (с собой «Знак ведьмы» — 0) — пропускаю квест "
        "«Крепкая спина (хэллоуин)».")
        << "an item missing from the count reads 0";
}

TEST(FairVerdicts, the_shop_outcome_by_what_was_bought)
{
    struct Case
    {
        std::uint32_t bought;
        std::uint32_t needed;
        std::uint32_t target;
        std::optional<std::string> note;
        sq::StepOutcome outcome;
    };

    // A target below the need means the money covers no more: 3 bought of 5 with target 3 blames
    // NV. With target 5 the same 3 of 5 gets no reason. A note from the shop replaces the money
    // reason, as in the last row, where target 3 is also below 5.
    const std::vector<Case> cases = {
        {0, 0, 0, std::nullopt, sq::outcome::Done{}},
        {5, 5, 5, std::nullopt, sq::outcome::Done{}},
        {3, 5, 3, std::nullopt, sq::outcome::Incomplete{"куплено 3 из 5 «Знак Почёта»: не хватает NV"}},
        {3, 5, 5, std::nullopt, sq::outcome::Incomplete{"куплено 3 из 5 «Знак Почёта»"}},
        {2, 5, 3, "Товар закончился", sq::outcome::Incomplete{"куплено 2 из 5 «Знак Почёта»: Товар закончился"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(fair::shop_outcome(c.bought, c.needed, c.target, c.note), c.outcome)
            << c.bought << "/" << c.needed << " target " << c.target;
    }
}

TEST(FairVerdicts, the_take_outcome_splits_the_short_of_signs_from_the_refused)
{
    EXPECT_EQ(fair::take_outcome(Ids{}, 0), sq::StepOutcome(sq::outcome::Done{}));
    EXPECT_EQ(
        fair::take_outcome(Ids{637, 638}, 2),
        sq::StepOutcome(sq::outcome::Incomplete{"не хватило знаков на квесты: 637, 638"}));
    EXPECT_EQ(
        fair::take_outcome(Ids{631, 630}, 0),
        sq::StepOutcome(sq::outcome::Incomplete{"не взяты квесты: 631, 630"}));
    // The second argument counts the leading ids that were short of signs: with 1, 637 goes to the
    // signs part and 631 to the refused part.
    EXPECT_EQ(
        fair::take_outcome(Ids{637, 631}, 1),
        sq::StepOutcome(sq::outcome::Incomplete{"не хватило знаков на квесты: 637; не взяты квесты: 631"}));
}

TEST(FairVerdicts, hand_in_lists_and_the_step_past_the_hand_in)
{
    // Both halves keep the order of the input, so 631 stays ahead of 629.
    const auto [with_items, others] = fair::split_hand_in(Ids{637, 631, 700, 629, 638});
    EXPECT_EQ(with_items, (Ids{631, 629}));
    EXPECT_EQ(others, (Ids{637, 700, 638})) << "an unknown id is confirmed through the menu";

    const std::vector<seq::ActionStep> steps = {
        seq::CheckFairQuests{.quest_ids = {637}},
        seq::FairShopBuy{},
        seq::TakeFairQuests{},
        seq::HandInFairQuests{},
        seq::PauseSeconds{.seconds = 1},
        seq::HandInFairQuests{}};
    // The result is the index just after the first hand-in at or after the start. Hand-ins sit at
    // 3 and 5, so a start of 0 gives 4 and a start of 4 gives 6, which equals the size: callers
    // must expect an index past the last step. The first three steps hold no hand-in and give
    // nothing.
    EXPECT_EQ(fair::past_hand_in(steps, 0), std::optional<std::size_t>(4));
    EXPECT_EQ(fair::past_hand_in(steps, 3), std::optional<std::size_t>(4)) << "the current step counts";
    EXPECT_EQ(fair::past_hand_in(steps, 4), std::optional<std::size_t>(6));
    EXPECT_EQ(fair::past_hand_in(std::span(steps).first(3), 0), std::nullopt);
}

} // namespace

} // namespace fair_steps_test
