/*
 * Pins down the exact JSON text of battle journal events and win/loss tallies, and the named line
 * the emit functions hand to a sink. The first test turns event values straight into JSON; the
 * others pass an entry or a tally through its emit function and read the result back from a
 * recording sink. Comparisons are on whole strings, so a renamed key, a changed order or a null
 * that becomes a missing key fails a test.
 */
#include "rozuz_ovezoz/plugins/battle_log/records/journal_events.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/recording_sink.hpp"

namespace events_battle_journal_test
{

namespace
{

using namespace rozuz_ovezoz::plugins::battle_log::journal_events;
using test_support::RecordingSink;

TEST(BattleJournalEvent, every_kind_writes_its_tag_and_fields_in_key_order)
{
    struct Case
    {
        BattleJournalEvent event;
        const char* json;
    };

    // nlohmann::json keeps object keys sorted, so the expected text is alphabetical whatever the
    // member order: foes comes first although opponent is declared first. An empty level, minutes,
    // exp or damage is written as null, while an empty fid leaves its key out. The Draw row names
    // only the outcome and so also checks that the other members default to empty.
    const Case cases[] = {
        {FightStarted{.opponent = "Wolf", .level = 12, .is_bot = true, .foes = 3},
         R"({"foes":3,"is_bot":true,"kind":"fight_started","level":12,"opponent":"Wolf"})"},
        {FightStarted{.opponent = "Ghost", .level = std::nullopt, .is_bot = false, .foes = 1},
         R"({"foes":1,"is_bot":false,"kind":"fight_started","level":null,"opponent":"Ghost"})"},
        {OpponentChanged{.opponent = "Bear", .level = 65535, .is_bot = true},
         R"({"is_bot":true,"kind":"opponent_changed","level":65535,"opponent":"Bear"})"},
        {Captcha{}, R"({"kind":"captcha"})"},
        {Stopped{.reason = stop::Instant{}}, R"({"kind":"stopped","reason":{"kind":"instant"}})"},
        {Stopped{.reason = stop::AfterFirstStep{}}, R"({"kind":"stopped","reason":{"kind":"after_first_step"}})"},
        {Stopped{.reason = stop::AfterDamage{}}, R"({"kind":"stopped","reason":{"kind":"after_damage"}})"},
        {Stopped{.reason = stop::HpBelow{.threshold = 30, .current = 100, .max = 400}},
         R"({"kind":"stopped","reason":{"current":100,"kind":"hp_below","max":400,"threshold":30}})"},
        {Stopped{.reason = stop::MpBelow{.threshold = 255, .current = 0, .max = 4294967295u}},
         R"({"kind":"stopped","reason":{"current":0,"kind":"mp_below","max":4294967295,"threshold":255}})"},
        {Stopped{.reason = stop::BloodyAttack{.trauma = 7}},
         R"({"kind":"stopped","reason":{"kind":"bloody_attack","trauma":7}})"},
        {Stopped{.reason = stop::PvpAttack{}}, R"({"kind":"stopped","reason":{"kind":"pvp_attack"}})"},
        {Stopped{.reason = stop::GaveUp{}}, R"({"kind":"stopped","reason":{"kind":"gave_up"}})"},
        {Stopped{.reason = stop::GiveUpUnavailable{}}, R"({"kind":"stopped","reason":{"kind":"give_up_unavailable"}})"},
        {FirstStepPause{.minutes = 5, .source = PauseSource::FirstStep},
         R"({"kind":"first_step_pause","minutes":5,"source":"first_step"})"},
        {FirstStepPause{.minutes = std::nullopt, .source = PauseSource::StartDelay},
         R"({"kind":"first_step_pause","minutes":null,"source":"start_delay"})"},
        {PauseSkipped{.source = PauseSource::FirstDamage}, R"({"kind":"pause_skipped","source":"first_damage"})"},
        {PauseSkipped{.source = PauseSource::Ally}, R"({"kind":"pause_skipped","source":"ally"})"},
        {FightPaused{}, R"({"kind":"fight_paused"})"},
        {FightPauseLifted{.reason = PauseLiftReason::FightEnded},
         R"({"kind":"fight_pause_lifted","reason":"fight_ended"})"},
        {FightPauseLifted{.reason = PauseLiftReason::Resumed}, R"({"kind":"fight_pause_lifted","reason":"resumed"})"},
        {TimedResumeLanded{.error_secs = -42}, R"({"error_secs":-42,"kind":"timed_resume_landed"})"},
        {Halted{.reason = "no scenario"}, R"({"kind":"halted","reason":"no scenario"})"},
        {Finished{.outcome = Outcome::Victory, .exp = 120, .damage = 300, .fid = "987654"},
         R"({"damage":300,"exp":120,"fid":"987654","kind":"finished","outcome":"victory"})"},
        {Finished{.outcome = Outcome::Defeat, .exp = std::nullopt, .damage = std::nullopt, .fid = std::nullopt},
         R"({"damage":null,"exp":null,"kind":"finished","outcome":"defeat"})"},
        {Finished{.outcome = Outcome::Draw}, R"({"damage":null,"exp":null,"kind":"finished","outcome":"draw"})"},
        {ExpCapped{.fid = "55", .received = 9}, R"({"fid":"55","kind":"exp_capped","received":9})"},
    };
    for (const Case& c : cases)
    {
        // The whole event goes through its JSON conversion here, and dump() without an indent
        // gives text with no added spaces, which is the form the table holds.
        EXPECT_EQ(nlohmann::json(c.event).dump(), c.json);
    }
}

TEST(BattleJournalEvent, an_entry_is_announced_with_its_time_stamp)
{
    RecordingSink sink;
    // The stamp does not fit in 32 bits, so it comes out intact only if it stays 64-bit all the
    // way to the text.
    emit_battle_journal(sink, BattleJournalEntry{.ts_ms = 1700000000123ull, .event = Captcha{}});
    EXPECT_EQ(
        sink.texts(),
        std::vector<std::string>{R"(battle:journal {"event":{"kind":"captcha"},"ts_ms":1700000000123})"});
}

TEST(BattleJournalStats, a_fresh_tally_emits_zero_counts_in_key_order)
{
    RecordingSink sink;
    emit_battle_journal_stats(sink, BattleStats{});
    // The enemies count is the largest unsigned 64-bit value: passed through a signed type it
    // would print as -1, and through a double it would lose its last digits.
    emit_battle_journal_stats(
        sink,
        BattleStats{.wins = 3, .losses = 1, .draws = 2, .enemies = 18446744073709551615ull});
    // The extra parentheses keep the macro from splitting its argument at the commas between the
    // list items; braces do not protect commas from the preprocessor.
    EXPECT_EQ(
        sink.texts(),
        (std::vector<std::string>{
            R"(battle:journal-stats {"draws":0,"enemies":0,"losses":0,"wins":0})",
            R"(battle:journal-stats {"draws":2,"enemies":18446744073709551615,"losses":1,"wins":3})",
        }));
}

} // namespace

} // namespace events_battle_journal_test
