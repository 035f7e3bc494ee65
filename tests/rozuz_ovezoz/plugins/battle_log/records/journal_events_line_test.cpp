/*
 * Checks the text form of journal entries in both directions: encoding must give the exact line,
 * and parsing that line must give an equal entry back. Reading is looser than writing, as it
 * accepts keys in another order, unknown keys and some absent fields, but it refuses wrong types,
 * repeated keys and values out of range. A refused line costs only itself when a list of lines is
 * read. The log form of stop reasons and the readers for single values are covered at the end.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/battle_log/records/journal_events.hpp"

namespace battle_journal_line_test
{

namespace
{

using namespace rozuz_ovezoz::plugins::battle_log::journal_events;

// Uses `EXPECT_TRUE` because the fatal `ASSERT` macros return without a value and don't compile in
// a function that returns a string. After a failure the empty text makes the caller's comparison
// fail as well.
std::string encoded(const BattleJournalEntry& entry)
{
    auto text = encode_battle_journal_entry(entry);
    EXPECT_TRUE(text) << text.error();
    return text.value_or("");
}

TEST(BattleJournalLine, every_variant_is_written_in_declaration_order_and_reads_back_equal)
{
    struct Case
    {
        BattleJournalEvent event;
        const char* line;
    };

    // Lines are compared byte for byte, so key order counts. An absent level, minutes, exp or
    // damage is written as null, whereas an absent fid leaves its key out. Cyrillic letters stay
    // as they are, while quotes, the newline and the control character are escaped. 4294967295 is
    // the largest 32-bit unsigned value and must come through whole.
    const Case cases[] = {
        {FightStarted{.opponent = "Wolf \"x\"\n", .level = 12, .is_bot = true, .foes = 3},
         R"({"ts_ms":7,"event":{"kind":"fight_started","opponent":"Wolf \"x\"\n","level":12,"is_bot":true,"foes":3}})"},
        {OpponentChanged{.opponent = "Медведь", .level = std::nullopt, .is_bot = false},
         R"({"ts_ms":7,"event":{"kind":"opponent_changed","opponent":"Медведь","level":null,"is_bot":false}})"},
        {Captcha{}, R"({"ts_ms":7,"event":{"kind":"captcha"}})"},
        {Stopped{.reason = stop::HpBelow{.threshold = 30, .current = 299, .max = 1000}},
         R"({"ts_ms":7,"event":{"kind":"stopped","reason":{"kind":"hp_below","threshold":30,"current":299,"max":1000}}})"},
        {FirstStepPause{.minutes = std::nullopt, .source = PauseSource::StartDelay},
         R"({"ts_ms":7,"event":{"kind":"first_step_pause","minutes":null,"source":"start_delay"}})"},
        {PauseSkipped{.source = PauseSource::Ally}, R"({"ts_ms":7,"event":{"kind":"pause_skipped","source":"ally"}})"},
        {FightPaused{}, R"({"ts_ms":7,"event":{"kind":"fight_paused"}})"},
        {FightPauseLifted{.reason = PauseLiftReason::Resumed},
         R"({"ts_ms":7,"event":{"kind":"fight_pause_lifted","reason":"resumed"}})"},
        {TimedResumeLanded{.error_secs = -3}, R"({"ts_ms":7,"event":{"kind":"timed_resume_landed","error_secs":-3}})"},
        {Halted{.reason = "\x01 no way"}, R"({"ts_ms":7,"event":{"kind":"halted","reason":"\u0001 no way"}})"},
        {Finished{.outcome = Outcome::Draw, .exp = 5, .damage = std::nullopt, .fid = std::nullopt},
         R"({"ts_ms":7,"event":{"kind":"finished","outcome":"draw","exp":5,"damage":null}})"},
        {Finished{.outcome = Outcome::Victory, .exp = std::nullopt, .damage = 40, .fid = "F1"},
         R"({"ts_ms":7,"event":{"kind":"finished","outcome":"victory","exp":null,"damage":40,"fid":"F1"}})"},
        {ExpCapped{.fid = "F1", .received = 4294967295u},
         R"({"ts_ms":7,"event":{"kind":"exp_capped","fid":"F1","received":4294967295}})"},
    };
    for (const Case& c : cases)
    {
        const BattleJournalEntry entry{.ts_ms = 7, .event = c.event};
        EXPECT_EQ(encoded(entry), c.line);
        auto back = parse_battle_journal_line(c.line);
        ASSERT_TRUE(back) << c.line << ": " << back.error().message;
        // Compares the whole entry, so the timestamp must survive as well as the event.
        EXPECT_EQ(*back, entry) << c.line;
    }
    // The remaining stop reasons, through the same line.
    const StopReason reasons[] = {
        stop::Instant{},
        stop::AfterFirstStep{},
        stop::AfterDamage{},
        stop::MpBelow{.threshold = 255, .current = 0, .max = 4294967295u},
        stop::BloodyAttack{.trauma = 80},
        stop::PvpAttack{},
        stop::GaveUp{},
        stop::GiveUpUnavailable{},
    };
    // These are checked only by encoding and reading back, so a wrong name used alike by writer
    // and reader would pass here. The extremes 255, 0 and 4294967295 must come back unchanged.
    for (const StopReason& reason : reasons)
    {
        const BattleJournalEntry entry{.ts_ms = 0, .event = Stopped{.reason = reason}};
        auto back = parse_battle_journal_line(encoded(entry));
        ASSERT_TRUE(back) << encoded(entry);
        EXPECT_EQ(*back, entry) << encoded(entry);
    }
}

TEST(BattleJournalLine, readers_take_defaults_and_nulls_by_field)
{
    struct Case
    {
        const char* line;
        BattleJournalEvent event;
    };

    // A missing level reads as none, missing foes as 0 and a missing pause source as the first
    // step; a fid of null equals one left out. `kind` may come after the fields it governs, and
    // keys that the variant doesn't have are ignored, as with `threshold` in a captcha. Blanks
    // around the object do no harm.
    const Case cases[] = {
        {R"({"event":{"opponent":"A","is_bot":true,"kind":"fight_started"},"ts_ms":1})",
         FightStarted{.opponent = "A", .level = std::nullopt, .is_bot = true, .foes = 0}},
        {R"({"ts_ms":1,"event":{"kind":"first_step_pause","minutes":4}})",
         FirstStepPause{.minutes = 4, .source = PauseSource::FirstStep}},
        {R"({"ts_ms":1,"event":{"kind":"finished","outcome":"defeat","exp":null,"damage":null,"fid":null}})",
         Finished{.outcome = Outcome::Defeat, .exp = std::nullopt, .damage = std::nullopt, .fid = std::nullopt}},
        {R"({"ts_ms":1,"x":[1],"event":{"kind":"captcha","threshold":3}})", Captcha{}},
        {R"({"ts_ms":1,"event":{"kind":"stopped","reason":{"threshold":0,"max":0,"current":0,"kind":"hp_below"}}})",
         Stopped{.reason = stop::HpBelow{.threshold = 0, .current = 0, .max = 0}}},
        {R"({"ts_ms":1,"event":{"kind":"stopped","reason":{"kind":"instant","threshold":5}}})",
         Stopped{.reason = stop::Instant{}}},
        {" {\"ts_ms\":1,\"event\":{\"kind\":\"fight_paused\"}}\t\r", FightPaused{}},
    };
    for (const Case& c : cases)
    {
        auto entry = parse_battle_journal_line(c.line);
        ASSERT_TRUE(entry) << c.line << ": " << entry.error().message;
        EXPECT_EQ(entry->event, c.event) << c.line;
    }
}

TEST(BattleJournalLine, a_line_that_breaks_a_rule_is_skipped_and_the_next_still_reads)
{
    const std::string good = R"({"ts_ms":9,"event":{"kind":"captcha"}})";
    // Each line breaks one thing. Numbers must be plain integers within their field: 4294967296
    // and the threshold 256 are each one too large, and 1e3 is refused although it equals 1000.
    // Repeated keys are refused at the top, in the event and for ordinary fields. Names match by
    // exact case, so "Captcha" isn't "captcha". Text after the object, a cut-off line and a blank
    // one fail too.
    const char* bad[] = {
        R"({"ts_ms":1,"event":{"kind":"fight_started","opponent":"A","level":70000,"is_bot":true}})",
        R"({"ts_ms":1,"ts_ms":2,"event":{"kind":"captcha"}})",
        R"({"ts_ms":1,"event":{"kind":"captcha","kind":"captcha"}})",
        R"({"ts_ms":1,"event":{"kind":"opponent_changed","opponent":"A","opponent":"B","is_bot":true}})",
        R"({"ts_ms":1,"event":{"kind":"pause_skipped"}})",
        R"({"ts_ms":1,"event":{"kind":"Captcha"}})",
        R"({"ts_ms":1,"event":{"kind":"nothing"}})",
        R"({"ts_ms":1,"event":{"kind":3}})",
        R"({"ts_ms":-1,"event":{"kind":"captcha"}})",
        R"({"ts_ms":1.5,"event":{"kind":"captcha"}})",
        R"({"ts_ms":1e3,"event":{"kind":"captcha"}})",
        R"({"ts_ms":1,"event":{"kind":"fight_started","opponent":"A","is_bot":true,"foes":-1}})",
        R"({"ts_ms":1,"event":{"kind":"exp_capped","fid":"F","received":4294967296}})",
        R"({"ts_ms":1,"event":{"kind":"opponent_changed","opponent":"A","is_bot":null}})",
        R"({"ts_ms":1,"event":{"kind":"stopped","reason":{"kind":"hp_below","threshold":256,"current":1,"max":2}}})",
        R"({"ts_ms":1,"event":{"kind":"stopped","reason":{"kind":"hp_below","threshold":1,"current":1}}})",
        R"({"ts_ms":1,"event":{"kind":"stopped","reason":{"kind":"bloody_attack"}}})",
        R"({"ts_ms":1,"event":{"kind":"stopped","reason":{"kind":"Instant"}}})",
        R"({"ts_ms":1,"event":{"kind":"finished","outcome":"Victory"}})",
        R"({"ts_ms":1,"event":{"kind":"captcha"}} x)",
        R"({"ts_ms":1,"event":{"kind":"capt)",
        "",
        "   ",
    };
    for (const char* line : bad)
    {
        // The bad line comes first, so a reader that stopped at the first error would return
        // nothing. Timestamp 9 occurs only in the good line and shows which of the two was kept.
        const std::vector<std::string> lines{line, good};
        const auto entries = parse_battle_journal_lines(lines);
        ASSERT_EQ(entries.size(), 1u) << line;
        EXPECT_EQ(entries[0].ts_ms, 9u) << line;
    }
}

TEST(BattleJournalLine, an_error_secs_of_minus_three_reads_and_writes_back_unchanged)
{
    const std::string line = R"({"ts_ms":3,"event":{"kind":"timed_resume_landed","error_secs":-3}})";
    // Begins from the text, so a sign lost in reading would show up when the entry is written
    // again.
    auto entry = parse_battle_journal_line(line);
    ASSERT_TRUE(entry);
    EXPECT_EQ(encoded(*entry), line);
}

TEST(StopReasonLogForm, names_the_variant_and_its_fields_in_braces)
{
    // A reason without fields is its bare name. The others list their fields in braces in
    // declaration order, with names in a different style from the journal's snake_case `kind`.
    EXPECT_EQ(stop_reason_log_form(stop::Instant{}), "Instant");
    EXPECT_EQ(stop_reason_log_form(stop::GiveUpUnavailable{}), "GiveUpUnavailable");
    EXPECT_EQ(
        stop_reason_log_form(stop::HpBelow{.threshold = 30, .current = 299, .max = 1000}),
        "HpBelow { threshold: 30, current: 299, max: 1000 }");
    EXPECT_EQ(
        stop_reason_log_form(stop::MpBelow{.threshold = 5, .current = 1, .max = 2}),
        "MpBelow { threshold: 5, current: 1, max: 2 }");
    EXPECT_EQ(stop_reason_log_form(stop::BloodyAttack{.trauma = 80}), "BloodyAttack { trauma: 80 }");
}

TEST(VerdictReaders, the_plain_values_read_their_exact_names_only)
{
    EXPECT_EQ(read_pause_source("first_damage"), PauseSource::FirstDamage);
    // The journal's snake_case spelling is the only one accepted; the name of the enumerator
    // itself gives no value.
    EXPECT_FALSE(read_pause_source("FirstStep"));
    EXPECT_EQ(read_pause_lift_reason("fight_ended"), PauseLiftReason::FightEnded);
    // A JSON value that isn't a string gives no value rather than an exception.
    EXPECT_FALSE(read_pause_lift_reason(1));
    EXPECT_EQ(read_outcome("draw"), Outcome::Draw);
    EXPECT_FALSE(read_outcome("Victory"));
    // A stop reason needs a `kind` that is a string: an object without one and an object with a
    // number there are both refused.
    EXPECT_FALSE(read_stop_reason(nlohmann::json::object()));
    EXPECT_FALSE(read_stop_reason(nlohmann::json{{"kind", 0}}));
}

} // namespace

} // namespace battle_journal_line_test
