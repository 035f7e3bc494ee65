/*
 * Follows a player's traumas through successive readings and checks which ones are reported as
 * received or missing. The ledger is changed by each observe_traumas call, so the order of the
 * readings and their rising clock are part of each test. A reading gives seconds left, and adding
 * the current time yields a deadline, which is what recognises the same trauma again later.
 * Entries are primaries or copies, the latter standing for the extra pieces of a stack.
 */
#include "ruzad_ived/plugins/doctor/ledger.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/player_info/page/player_info.hpp"

namespace ledger_test
{

namespace
{

namespace ledger = ruzad_ived::plugins::doctor::ledger;
using ledger::PlayerEffect;
using Kind = ledger::TraumaKind;
using Kinds = std::set<Kind>;

// In these tests code 4 is Light, 3 is Medium and 2 is Hard. The default empty size counts as a
// stack of one.
PlayerEffect trauma(std::uint16_t code, std::uint32_t left, std::string size = "")
{
    return PlayerEffect{.code = code, .name = "t", .size = std::move(size), .left_sec = left};
}

// A ledger that has seen one reading already, so that later ones report.
ledger::TraumaLedger primed(const std::vector<PlayerEffect>& first, std::int64_t now)
{
    // The outcome of this first reading is dropped on purpose. It sets primed, so the outcomes a
    // test looks at later have primed_before true.
    auto book = ledger::empty_ledger();
    (void)ledger::observe_traumas(book, first, now);
    return book;
}

// Code 20 is no trauma: it is neither reported nor stored, which leaves two entries from three
// effects. The received set is filled even on a first reading, so a caller needs primed_before to
// tell old traumas from fresh ones.
TEST(TraumaLedger, the_first_reading_reports_everything_it_sees_unprimed)
{
    auto book = ledger::empty_ledger();
    const auto got = ledger::observe_traumas(book, std::vector{trauma(4, 600), trauma(2, 900), trauma(20, 50)}, 1000);
    EXPECT_EQ(
        got,
        (ledger::LedgerOutcome{.received = {Kind::Light, Kind::Hard}, .missing = {}, .primed_before = false}));
    EXPECT_TRUE(book.primed);
    EXPECT_EQ(book.entries.size(), 2u);
}

TEST(TraumaLedger, one_trauma_read_twice_within_the_slack_is_one_entry)
{
    // The seconds left drop by 55 while the clock moves by 60, which puts the deadlines 5 seconds
    // apart. That is within the slack. Keeping the first deadline stops such small differences
    // from adding up over many readings.
    auto book = primed({trauma(4, 600)}, 1000);                                        // deadline 1600
    const auto got = ledger::observe_traumas(book, std::vector{trauma(4, 545)}, 1060); // deadline 1605
    EXPECT_EQ(got, (ledger::LedgerOutcome{.received = {}, .missing = {}, .primed_before = true}));
    ASSERT_EQ(book.entries.size(), 1u);
    EXPECT_EQ(book.entries[0].deadline, 1600) << "a primary keeps its deadline";
}

// The deadlines 1600 and 1661 are too far apart to match, so the same kind appears in both sets of
// one outcome.
TEST(TraumaLedger, a_deadline_61_s_away_is_a_new_trauma_and_the_old_one_goes_missing)
{
    auto book = primed({trauma(3, 600)}, 1000);                                        // 1600
    const auto got = ledger::observe_traumas(book, std::vector{trauma(3, 661)}, 1000); // 1661
    EXPECT_EQ(got.received, Kinds{Kind::Medium});
    EXPECT_EQ(got.missing, Kinds{Kind::Medium});
}

TEST(TraumaLedger, two_separate_traumas_of_one_kind_are_told_apart_by_deadline)
{
    auto book = primed({trauma(3, 300), trauma(3, 900)}, 1000);
    EXPECT_EQ(book.entries.size(), 2u);
    // The second reading lists the traumas in reverse order. Their deadlines are 1020 + 880 = 1900
    // and 1020 + 280 = 1300, the same as before, so matching must not depend on position.
    const auto got = ledger::observe_traumas(book, std::vector{trauma(3, 880), trauma(3, 280)}, 1020);
    EXPECT_TRUE(got.received.empty());
    EXPECT_TRUE(got.missing.empty());
    EXPECT_EQ(book.entries.size(), 2u);
}

TEST(TraumaLedger, stacked_copies_come_and_go_with_the_size)
{
    // A size of 3 makes one primary and two copies with the same kind.
    auto book = primed({trauma(3, 600, "3")}, 1000);
    ASSERT_EQ(book.entries.size(), 3u);
    EXPECT_EQ(book.entries[1].role, ledger::Role::Copy);

    auto got = ledger::observe_traumas(book, std::vector{trauma(3, 590, "2")}, 1010);
    EXPECT_TRUE(got.received.empty());
    EXPECT_TRUE(got.missing.empty()) << "a surplus copy leaves silently";
    EXPECT_EQ(book.entries.size(), 2u);

    // The stack grows from two entries to four. The outcome still names Medium once, because it
    // lists kinds and not pieces.
    got = ledger::observe_traumas(book, std::vector{trauma(3, 580, "4")}, 1020);
    EXPECT_EQ(got.received, Kinds{Kind::Medium});
    EXPECT_EQ(book.entries.size(), 4u);
}

// At 1050 the leader has 50 seconds left, and the new deadline 1450 is 350 seconds away from both
// entries. Plain matching would report one trauma received. Instead the copy becomes the primary
// and takes over the new deadline.
TEST(TraumaLedger, a_copy_takes_the_lead_when_the_first_of_a_stack_ran_out)
{
    auto book = primed({trauma(2, 100, "2")}, 1000); // both due 1100
    // The leader is about to run out; the second now shows its own deadline
    // minutes later.
    const auto got = ledger::observe_traumas(book, std::vector{trauma(2, 400)}, 1050); // 1450
    EXPECT_TRUE(got.received.empty());
    EXPECT_TRUE(got.missing.empty());
    // The entry is found by its matched flag, so the test does not depend on where the promoted
    // copy is stored.
    const auto lead = std::ranges::find_if(book.entries, [](const ledger::LedgerEntry& e) { return e.matched; });
    ASSERT_NE(lead, book.entries.end());
    EXPECT_EQ(lead->role, ledger::Role::Primary);
    EXPECT_EQ(lead->deadline, 1450);
}

TEST(TraumaLedger, a_cured_trauma_is_reported_missing_once_and_a_late_one_never)
{
    // The deadlines are 2200 for Light and 1030 for Hard. At 1010 Hard has 20 seconds left and may
    // simply have run out, so its absence is not reported. Light has 1190 seconds left and is.
    auto book = primed({trauma(4, 1200), trauma(2, 30)}, 1000);
    auto got = ledger::observe_traumas(book, std::vector<PlayerEffect>{}, 1010);
    EXPECT_EQ(got.missing, Kinds{Kind::Light}) << "the hard one was in its last minute";
    got = ledger::observe_traumas(book, std::vector<PlayerEffect>{}, 1020);
    EXPECT_TRUE(got.missing.empty());
    // Shown again near its deadline: matched again, not received.
    got = ledger::observe_traumas(book, std::vector{trauma(4, 1180)}, 1030);
    // The deadline is now 1030 + 1180 = 2210, 10 seconds from the old 2200. This works only if the
    // entry stays in the ledger after it was reported missing.
    EXPECT_TRUE(got.received.empty());
}

// An empty reading leaves last_set without a value and must not count as a remembered set. The
// label is stored together with the set.
TEST(TraumaLedger, remembers_only_a_reading_with_traumas)
{
    auto book = ledger::empty_ledger();
    ledger::remember_last_set(book, {}, "self-info");
    EXPECT_FALSE(book.last_set);
    ledger::remember_last_set(book, {trauma(4, 10)}, "page-effects");
    ASSERT_TRUE(book.last_set);
    EXPECT_EQ(book.last_label, "page-effects");
}

TEST(EffectStackSize, reads_the_size_texts)
{
    // Unreadable or negative text counts as 1, and so does 0, so a shown trauma has at least one
    // piece. 255 is the upper limit, and 256 falls back to 1 instead of being cut to 255.
    const std::vector<std::pair<std::string, unsigned>> cases = {
        {" 2 ", 2},
        {"+2", 2},
        {"02", 2},
        {"255", 255},
        {"-2", 1},
        {"x2", 1},
        {"256", 1},
        {"", 1},
        {"+", 1},
        {"-", 1},
        {"1", 1},
        {"0", 1},
    };
    for (const auto& [text, count] : cases)
    {
        EXPECT_EQ(ruzad_ived::plugins::doctor::ledger::effect_stack_size(text), count) << '"' << text << '"';
    }
}

} // namespace

} // namespace ledger_test
