/*
 * Checks how auto-healing picks patients, reacts to heal results and reports its state, using
 * rosters and millisecond clocks built by hand. An AutoHealTracker is the state shared between the
 * calls: judging an outcome writes pauses, attempts, the failure count and the fuse, planning
 * reads them and prunes attempts, and the status calls read them out. Several tests carry one
 * tracker through consecutive steps, so their statements cannot be reordered. A heal attempt is
 * filed under a pair of player key and trauma kind, and the type of its record decides when the
 * pair may be tried again.
 */
#include "ruzad_ived/plugins/doctor/auto_heal.hpp"

#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace auto_heal_test
{

namespace
{

namespace ah = ruzad_ived::plugins::doctor::auto_heal;
using Kind = ah::TraumaKind;
using Outcome = ah::HealOutcomeKind;
using ruzad_ived::plugins::doctor::settings::doctor_auto_heal::AutoHealScope;

// The defaults are the widest setting, with everyone in scope and low levels included, so a test
// passes just the restriction it is about.
ah::DoctorAutoHeal config(std::set<Kind> kinds, AutoHealScope scope = AutoHealScope::All, bool skip_low = false)
{
    ah::DoctorAutoHeal out;
    out.auto_grades = std::move(kinds);
    out.scope = scope;
    out.skip_low_levels = skip_low;
    return out;
}

// Iterating this set follows the enum's order, not the order written here.
const std::set<Kind> ALL_KINDS{Kind::Light, Kind::Medium, Kind::Hard, Kind::Battle};

// A nullopt trauma text stands for a player without one, which differs from an empty string. The
// designated initializers must stay in the order in which RosterPlayer declares its fields.
ah::RosterPlayer player(std::string key, std::string nick, std::uint32_t level, std::optional<std::string> traumas)
{
    return {.key = std::move(key), .nick = std::move(nick), .level = level, .traumas = std::move(traumas)};
}

// The key is copied into both fields rather than moved, because it is needed twice. Tests that
// look up attempts afterwards use this key together with the kind.
ah::HealCandidate candidate(std::string key, Kind kind)
{
    return {.key = key, .nick = key, .kind = kind};
}

// The result is a set, so a kind named twice in one text counts once.
TEST(AutoHealPlan, trauma_texts_name_their_kinds)
{
    struct Case
    {
        const char* text;
        std::set<Kind> kinds;
    };

    // The texts vary letter case, ё against е, doubled blanks and missing blanks after a comma.
    // The last one shows that the adjective alone is enough: "легкая и средняя" gives Light and
    // Medium without the word for trauma. Text that names no kind gives an empty set, not an
    // error.
    const std::vector<Case> cases = {
        {"Лёгкая травма, Тяжёлая травма", {Kind::Light, Kind::Hard}},
        {"боевая травма,Боевая травма", {Kind::Battle}},
        {"Средняя  ТРАВМА", {Kind::Medium}},
        {"усталость", {}},
        {"", {}},
        {"легкая и средняя", {Kind::Light, Kind::Medium}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ah::trauma_kinds(c.text), c.kinds) << c.text;
    }
}

// Players keep their roster position, so "b" comes before "a". Within a player the kinds ascend,
// whatever the text says: "b" lists the hard trauma first, yet Light is proposed before Hard.
TEST(AutoHealPlan, candidates_in_roster_order_and_ascending_kind)
{
    ah::AutoHealTracker tracker;
    const std::vector<ah::RosterPlayer> roster = {
        player("b", "Бета", 10, "тяжелая травма, легкая травма"),
        player("a", "Альфа", 4, "средняя травма"),
        player("c", "Гамма", 5, std::nullopt),
    };
    const auto all = ah::plan_auto_heal(tracker, roster, config(ALL_KINDS), {}, {});
    EXPECT_EQ(
        all,
        (std::vector<ah::HealCandidate>{
            {"b", "Бета", Kind::Light},
            {"b", "Бета", Kind::Hard},
            {"a", "Альфа", Kind::Medium}}));

    // The two that remain are Light and Hard of "b". Player "c" at level 5 has no trauma text and
    // adds nothing in either mode, so this check does not show on which side of the limit level 5
    // falls.
    const auto grown = ah::plan_auto_heal(tracker, roster, config(ALL_KINDS, AutoHealScope::All, true), {}, {});
    EXPECT_EQ(grown.size(), 2u) << "level 4 is skipped with low levels off";

    // The grades filter works per kind, not per player: "b" stays with Light while the Hard trauma
    // of the same player is dropped. An empty grade set therefore proposes nothing.
    const auto light = ah::plan_auto_heal(tracker, roster, config({Kind::Light}), {}, {});
    EXPECT_EQ(light, (std::vector<ah::HealCandidate>{{"b", "Бета", Kind::Light}}));
    EXPECT_TRUE(ah::plan_auto_heal(tracker, roster, config({}), {}, {}).empty());
}

// The lists hold nicks, not keys, and they are compared without regard to letter case, Cyrillic
// included.
TEST(AutoHealPlan, the_scope_lists_decide_for_favourites_only)
{
    ah::AutoHealTracker tracker;
    const std::vector<ah::RosterPlayer> roster = {
        player("a", "Альфа", 10, "легкая"),
        player("b", " Бета ", 10, "легкая"),
    };
    const std::vector<std::string> allowed{"альфа", "БЕТА"};
    const std::vector<std::string> blocked{"бета"};
    EXPECT_TRUE(ah::plan_auto_heal(tracker, roster, config(ALL_KINDS, AutoHealScope::Favorites), {}, {}).empty())
        << "an empty allowed list keeps nobody";
    // "Бета" is in both lists and does not come out, while "Альфа" matches the allowed "альфа".
    // Being blocked outweighs being allowed.
    EXPECT_EQ(
        ah::plan_auto_heal(tracker, roster, config(ALL_KINDS, AutoHealScope::Favorites), allowed, blocked),
        (std::vector<ah::HealCandidate>{{"a", "Альфа", Kind::Light}}));
    // The same blocked list has no effect under the All scope, so both players are proposed.
    EXPECT_EQ(ah::plan_auto_heal(tracker, roster, config(ALL_KINDS), {}, blocked).size(), 2u)
        << "the blocked list is for the favourites scope";
}

// Nick matching is stricter than trauma matching. The trauma texts treat ё and е alike and accept
// doubled blanks, but in a nick both differences separate two players, and folding them would heal
// somebody who is not on the list.
TEST(AutoHealPlan, a_scope_nick_differing_by_yo_or_inner_blanks_is_another_player)
{
    ah::AutoHealTracker tracker;
    const std::vector<ah::RosterPlayer> roster = {
        player("a", "Алена", 10, "легкая"),
        player("b", "Ким  Ли", 10, "легкая"),
        player("c", "Алёна", 10, "легкая"),
    };
    // "алёна" selects "c" and not "a", which is spelled with е. "ким ли" has one inner blank where
    // the roster nick has two, so "b" is left out.
    const std::vector<std::string> allowed{"алёна", "ким ли"};
    EXPECT_EQ(
        ah::plan_auto_heal(tracker, roster, config(ALL_KINDS, AutoHealScope::Favorites), allowed, {}),
        (std::vector<ah::HealCandidate>{{"c", "Алёна", Kind::Light}}));
}

// Takes one player with two traumas through the separate reasons for holding a pair back. A pause
// belongs to a kind and covers whoever has it, while an attempt record belongs to one player and
// kind.
TEST(AutoHealPlan, pauses_settled_pairs_pruning_and_the_fuse)
{
    ah::AutoHealTracker tracker;
    std::vector<ah::RosterPlayer> roster = {player("a", "Альфа", 10, "легкая, средняя")};
    // The two traumas are held back by different means: Light by a stock pause on the kind, Medium
    // by a settled attempt of this player. Together they leave nothing to propose.
    tracker.paused[Kind::Light] = ah::StockReason::Missing;
    tracker.attempts[{"a", Kind::Medium}] = ah::Settled{};
    EXPECT_TRUE(ah::plan_auto_heal(tracker, roster, config(ALL_KINDS), {}, {}).empty());

    // RecheckOnce replaces the stock reason in the same map slot. The kind still has an entry in
    // paused, but planning lets it through, so the presence of an entry alone does not mean that
    // the kind is blocked.
    tracker.paused[Kind::Light] = ah::RecheckOnce{};
    EXPECT_EQ(
        ah::plan_auto_heal(tracker, roster, config(ALL_KINDS), {}, {}),
        (std::vector<ah::HealCandidate>{{"a", "Альфа", Kind::Light}}));

    // The medium trauma leaves the roster: its settled record goes; when it
    // shows again, the pair is proposed again.
    roster[0].traumas = "легкая";
    (void)ah::plan_auto_heal(tracker, roster, config(ALL_KINDS), {}, {});
    // The pruning is a side effect of the planning call above, which is why that call is made
    // although its result is dropped. Without it the old Settled record would still suppress the
    // Medium trauma in the next step.
    EXPECT_FALSE(tracker.attempts.contains({"a", Kind::Medium}));
    roster[0].traumas = "средняя";
    EXPECT_EQ(ah::plan_auto_heal(tracker, roster, config(ALL_KINDS), {}, {}).size(), 1u);

    // With the fuse tripped, planning returns before it prunes. The record of "gone", a key that
    // is not on the roster, would otherwise be removed by this call.
    tracker.fuse_tripped = true;
    tracker.attempts[{"gone", Kind::Light}] = ah::Settled{};
    EXPECT_TRUE(ah::plan_auto_heal(tracker, roster, config(ALL_KINDS), {}, {}).empty());
    EXPECT_TRUE(tracker.attempts.contains({"gone", Kind::Light})) << "a tripped fuse changes nothing";
}

// Cooldown is measured against the current time and HealedAt against the time of the roster. A
// roster no newer than the heal may still show the old trauma, so it must not lead to a second
// attempt. A turbo record follows one rule or the other, depending on its healed flag.
TEST(AutoHealAttempts, each_record_decides_by_its_own_rule)
{
    const auto pair = candidate("a", Kind::Light);

    struct Case
    {
        const char* what;
        std::optional<ah::HealAttempt> record;
        std::uint64_t roster_ms, now_ms;
        ah::AttemptCheck check;
    };

    // As healed is set, the roster time is compared with healed_at_ms: a roster of 800 is skipped
    // and one of 901 is allowed. The due time of 0 does not open the pair early.
    const ah::TurboRecord healed_before{
        .battle_since_ms = std::nullopt,
        .healed = true,
        .healed_at_ms = 900,
        .last_try_ms = 900,
        .due_ms = 0,
        .unknown_once = false};
    // As healed is not set, due_ms is compared with the current time: 1499 is skipped and 1500 is
    // allowed. The allowed result carries 700, the last_try_ms of this record.
    const ah::TurboRecord waiting{
        .battle_since_ms = 100,
        .healed = false,
        .healed_at_ms = 0,
        .last_try_ms = 700,
        .due_ms = 1500,
        .unknown_once = false};
    // The boundaries differ. A cooldown until 2000 blocks at 1999 and is over at exactly 2000,
    // while a heal at 1000 still blocks a roster of 1000 and needs a strictly newer one.
    const std::vector<Case> cases = {
        {"none", std::nullopt, 1000, 1000, ah::AttemptAllowed{}},
        {"settled", ah::Settled{}, 1000, 99999, ah::AttemptSkip{}},
        {"cooling", ah::Cooldown{.until_ms = 2000, .count = 1}, 1000, 1999, ah::AttemptSkip{}},
        {"cooled", ah::Cooldown{.until_ms = 2000, .count = 1}, 1000, 2000, ah::AttemptAllowed{}},
        {"healed, same roster", ah::HealedAt{1000}, 1000, 5000, ah::AttemptSkip{}},
        {"healed, newer roster", ah::HealedAt{999}, 1000, 5000, ah::AttemptAllowed{}},
        {"turbo healed, older roster", healed_before, 800, 5000, ah::AttemptSkip{}},
        {"turbo healed, newer roster", healed_before, 901, 5000, ah::AttemptAllowed{900}},
        {"turbo not due", waiting, 1000, 1499, ah::AttemptSkip{}},
        {"turbo due", waiting, 1000, 1500, ah::AttemptAllowed{700}},
    };
    for (const Case& c : cases)
    {
        ah::Attempts attempts;
        // A case without a record leaves the map empty, which tests the path where the pair has no
        // entry at all.
        if (c.record)
        {
            attempts[{"a", Kind::Light}] = *c.record;
        }
        EXPECT_EQ(ah::check_heal_attempt(attempts, c.roster_ms, c.now_ms, pair), c.check) << c.what;
    }
    // The lookup returns a default TurboRecord both when the pair has no entry and when its entry
    // is of another type, such as Settled. A caller cannot tell these two apart from the result.
    ah::Attempts attempts{{{"a", Kind::Light}, waiting}, {{"a", Kind::Hard}, ah::Settled{}}};
    EXPECT_EQ(ah::find_turbo_record(attempts, pair), waiting);
    EXPECT_EQ(ah::find_turbo_record(attempts, candidate("a", Kind::Hard)), ah::TurboRecord{});
    EXPECT_EQ(ah::find_turbo_record(attempts, candidate("b", Kind::Light)), ah::TurboRecord{});
}

// The count runs across patients, not per pair, so three different players can trip the fuse
// together.
TEST(AutoHealJudge, refusals_in_a_row_trip_the_fuse_once)
{
    ah::AutoHealTracker tracker;
    const auto a = candidate("a", Kind::Light);
    const auto b = candidate("b", Kind::Light);
    const auto c = candidate("c", Kind::Light);
    EXPECT_FALSE(ah::judge_heal_outcome(tracker, a, Outcome::RequestSent, {}, 10).pause);
    EXPECT_FALSE(ah::judge_heal_outcome(tracker, b, Outcome::RequestSent, {}, 20).pause);
    // The success resets the count that the two sent requests had raised, so the next run starts
    // from zero. The time passed in, 30, is stored in HealedAt for later comparison with the
    // roster time.
    const auto healed = ah::judge_heal_outcome(tracker, c, Outcome::Healed, {}, 30);
    EXPECT_EQ(healed, (ah::HealVerdict{.say = true, .refresh = true, .pause = std::nullopt}));
    EXPECT_EQ(tracker.failures, 0u);
    EXPECT_EQ(tracker.attempts.at({"c", Kind::Light}), ah::HealAttempt(ah::HealedAt{30}));

    (void)ah::judge_heal_outcome(tracker, a, Outcome::Failed, {}, 40);
    (void)ah::judge_heal_outcome(tracker, b, Outcome::RequestSent, {}, 50);
    // Failed at 40, RequestSent at 50 and Failed at 60 form the run that trips the fuse. A sent
    // request in between does not break the run.
    const auto third = ah::judge_heal_outcome(tracker, c, Outcome::Failed, {}, 60);
    EXPECT_EQ(third.pause, ah::HealPause(ah::FusePause{}));
    EXPECT_TRUE(tracker.fuse_tripped);
    // Further failures still settle their pair but return no second pause, so the user gets a
    // single notice per trip.
    EXPECT_FALSE(ah::judge_heal_outcome(tracker, a, Outcome::Failed, {}, 70).pause) << "one fuse notice";
    EXPECT_EQ(tracker.attempts.at({"a", Kind::Light}), ah::HealAttempt(ah::Settled{}));

    // Lifting resets the fuse and the count but keeps the attempt records. A settled pair becomes
    // free again when planning sees that the trauma has left the roster.
    ah::lift_auto_heal_pauses(tracker);
    EXPECT_FALSE(tracker.fuse_tripped);
    EXPECT_EQ(tracker.failures, 0u);
    EXPECT_EQ(tracker.attempts.at({"a", Kind::Light}), ah::HealAttempt(ah::Settled{})) << "settled pairs stay";
}

// The clock stays at 1000 for every round, so subtracting 1000 from until_ms gives the bare
// waiting step.
TEST(AutoHealJudge, a_patient_in_battle_backs_off)
{
    ah::AutoHealTracker tracker;
    const auto a = candidate("a", Kind::Battle);
    std::vector<std::uint64_t> gaps;
    std::vector<bool> said;
    for (int i = 0; i < 9; ++i)
    {
        const auto verdict = ah::judge_heal_outcome(tracker, a, Outcome::InBattle, {}, 1000);
        said.push_back(verdict.say);
        EXPECT_FALSE(verdict.refresh);
        gaps.push_back(std::get<ah::Cooldown>(tracker.attempts.at({"a", Kind::Battle})).until_ms - 1000);
    }
    // The wait grows from 2 seconds to 60 seconds over eight rounds and then stays there, as the
    // repeated last value shows. The user is told in the first round and not in the eight that
    // follow.
    EXPECT_EQ(gaps, (std::vector<std::uint64_t>{2000, 4000, 6000, 8000, 12000, 20000, 30000, 60000, 60000}));
    EXPECT_EQ(said, (std::vector<bool>{true, false, false, false, false, false, false, false, false}));

    (void)ah::judge_heal_outcome(tracker, a, Outcome::InBattle, {}, std::numeric_limits<std::uint64_t>::max() - 5);
    // The clock is 5 below the maximum, so adding 60000 would wrap around to a small number. Such
    // a deadline would already be past and the cooldown would end at once.
    EXPECT_EQ(
        std::get<ah::Cooldown>(tracker.attempts.at({"a", Kind::Battle})).until_ms,
        std::numeric_limits<std::uint64_t>::max())
        << "the deadline saturates";
}

TEST(AutoHealJudge, stock_pauses_are_noticed_once_and_blocked_changes_nothing)
{
    ah::AutoHealTracker tracker;
    const auto a = candidate("a", Kind::Medium);
    // The verdict leaves say false and reports through pause, which carries the reason given by
    // the caller and the kind of the candidate.
    const auto first = ah::judge_heal_outcome(tracker, a, Outcome::OutOfStock, ah::StockReason::Unusable, 5);
    EXPECT_EQ(
        first,
        (ah::HealVerdict{
            .say = false,
            .refresh = true,
            .pause = ah::StockPause{.reason = ah::StockReason::Unusable, .kind = Kind::Medium}}));
    // The stored reason is replaced, Unusable by Missing, but no pause is returned because the
    // kind was paused already.
    const auto again = ah::judge_heal_outcome(tracker, a, Outcome::OutOfStock, ah::StockReason::Missing, 6);
    EXPECT_FALSE(again.pause);
    EXPECT_EQ(tracker.paused.at(Kind::Medium), ah::PauseMark(ah::StockReason::Missing));

    // Comparing with a full copy also covers the attempts and the failure count, not just the
    // pauses.
    const ah::AutoHealTracker before = tracker;
    EXPECT_EQ(ah::judge_heal_outcome(tracker, a, Outcome::Blocked, {}, 7), ah::HealVerdict{});
    EXPECT_EQ(tracker, before);

    (void)ah::judge_heal_outcome(tracker, a, Outcome::Failed, {}, 8);
    EXPECT_TRUE(tracker.paused.contains(Kind::Medium)) << "a failure leaves the pause";
    (void)ah::judge_heal_outcome(tracker, a, Outcome::NoTrauma, {}, 9);
    // NoTrauma takes away the pause of its kind and clears the failure counted one step earlier.
    EXPECT_FALSE(tracker.paused.contains(Kind::Medium));
    EXPECT_EQ(tracker.failures, 0u);
}

// The kinds are entered as Battle, Light, Hard and come out as hard, battle. Light is left out
// because it holds a RecheckOnce mark.
TEST(AutoHealStatus, stock_pauses_only_in_kind_order_with_their_reasons)
{
    ah::AutoHealTracker tracker;
    tracker.paused[Kind::Battle] = ah::StockReason::OnlyCrafted;
    tracker.paused[Kind::Light] = ah::RecheckOnce{};
    tracker.paused[Kind::Hard] = ah::StockReason::Missing;
    tracker.fuse_tripped = true;
    const auto status = ah::auto_heal_status(tracker);
    // The dump is compared as text, so the order of the JSON keys is part of what is checked.
    EXPECT_EQ(
        ah::auto_heal_status_json(status).dump(),
        R"({"paused":[{"trauma":"hard","reason":"нет аптечки для этой травмы"},)"
        R"({"trauma":"battle","reason":"остались только крафтовые сумки — они пропускаются настройкой"}],)"
        R"("fuseTripped":true})")
        << "a one-more-try mark is no pause";

    // The fuse is reported independently of the stock pauses, and an empty list is written as []
    // rather than left out.
    tracker.paused.clear();
    EXPECT_EQ(ah::auto_heal_status_json(ah::auto_heal_status(tracker)).dump(), R"({"paused":[],"fuseTripped":true})");
}

TEST(AutoHealStatus, the_in_battle_cadence_follows_the_nearest_cooldown)
{
    struct Case
    {
        std::string name;
        std::vector<ah::HealAttempt> records;
        std::uint64_t cadence;
    };

    // A base well above zero lets a case place a cooldown exactly at the roster time or past it.
    const std::uint64_t roster = 100000;
    // Gaps of 1500, 4000 and 9000 give 2000, 4000 and 7000, so a short gap is raised and a long
    // one is cut. Without a cooldown that ends after the roster the result is 10000. HealedAt lies
    // 3000 ahead in the last case and is still ignored.
    const std::vector<Case> cases = {
        {"no attempts", {}, 10000},
        {"1500 ms past the roster", {ah::Cooldown{roster + 1500, 1}}, 2000},
        {"9000 ms past the roster", {ah::Cooldown{roster + 9000, 1}}, 7000},
        {"the nearest of two", {ah::Cooldown{roster + 9000, 1}, ah::Cooldown{roster + 4000, 2}}, 4000},
        {"ended at the roster", {ah::Cooldown{roster, 1}}, 10000},
        {"other records only", {ah::Settled{}, ah::HealedAt{roster + 3000}}, 10000},
    };
    for (const Case& c : cases)
    {
        ah::AutoHealTracker tracker;
        tracker.roster_ms = roster;
        int n = 0;
        for (const auto& record : c.records)
        {
            // The running number gives each record its own key. With equal keys the second
            // cooldown would overwrite the first, and the case with two would test one.
            tracker.attempts[{std::to_string(n++), Kind::Light}] = record;
        }
        EXPECT_EQ(ah::in_battle_cadence_ms(tracker), c.cadence) << c.name;
    }
}

TEST(AutoHealStatus, pause_notices_name_the_kind_and_the_reason)
{
    EXPECT_EQ(
        ah::pause_notice_text(ah::FusePause{}),
        "Автолечение приостановлено после нескольких ошибок подряд (проверьте лицензию доктора). Нажмите «Возобновить» "
        "в настройках доктора.");
    EXPECT_EQ(
        ah::pause_notice_text(ah::StockPause{.reason = ah::StockReason::Unusable, .kind = Kind::Medium}),
        "Автолечение (средняя травма) приостановлено: аптечки есть, но использовать их сейчас нельзя — проверьте "
        "снаряжение доктора. Оно возобновится, когда вы выйдете из инвентаря, или нажмите «Возобновить» в настройках "
        "доктора.");
    // The keys must convert back to the kind they came from. Lookup is case-sensitive, so "Light"
    // gives no kind.
    for (const Kind kind : ALL_KINDS)
    {
        EXPECT_EQ(ah::trauma_of_key(ah::trauma_key(kind)), kind);
    }
    EXPECT_FALSE(ah::trauma_of_key("Light"));
}

} // namespace

} // namespace auto_heal_test
