/*
 * Checks two pieces of the scroll auto-use logic with tables of cases: how a use's outcome moves
 * the "no scroll" latch, and how the on/off setting is looked up. The latch cases build their own
 * atomic and log capture per row and compare the return value, the stored flag and the logged line
 * together. The setting cases build fresh stores per row, write the character's value and then the
 * global one, and read the result back. Rows therefore share no state and can be reordered or
 * extended freely.
 */
#include "rozuz_ovezoz/plugins/movement/reveal.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/settings/stores.hpp"

namespace reveal_test
{

namespace
{

namespace reveal = rozuz_ovezoz::plugins::movement::reveal;
namespace ms = ruzad_ived::plugins::movement::driver::state;
using Kind = ms::RevealOutcome::Kind;
using nlohmann::json;

// Both texts are compared for full equality with the record, so rewording the log line means
// changing them here too.
constexpr std::string_view LIFTED = "movement: RevealScroll absence latch lifted (a scroll was used)";
constexpr std::string_view LATCHED = "movement: RevealScroll confirmed missing — latched";

TEST(RevealLatch, each_outcome_moves_the_latch_and_only_the_flip_logs)
{
    struct Case
    {
        std::string name;
        bool before;
        Kind kind;
        bool newly;
        bool after;
        std::optional<std::string_view> line;
    };

    // The returned flag is not simply "the latch changed": it is true only for clear to set. A
    // used scroll on a set latch also flips it and logs, yet returns false.
    const std::vector<Case> cases = {
        {"a first missing scroll latches", false, Kind::NoScroll, true, true, LATCHED},
        {"a second one says nothing", true, Kind::NoScroll, false, true, std::nullopt},
        {"a used scroll lifts the latch", true, Kind::Used, false, false, LIFTED},
        {"a used scroll with the latch clear logs nothing", false, Kind::Used, false, false, std::nullopt},
        {"a failure leaves a set latch", true, Kind::Failed, false, true, std::nullopt},
        {"a failure leaves a clear latch", false, Kind::Failed, false, false, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Created inside the loop so that a line logged by an earlier row cannot count towards
        // this one.
        common::log::ScopedCapture capture;
        std::atomic<bool> latch{c.before};
        EXPECT_EQ(reveal::note_reveal_outcome(latch, {.kind = c.kind, .reason = "x"}), c.newly);
        EXPECT_EQ(latch.load(), c.after);
        const auto records = capture.sink().records_for("rozuz_ovezoz::plugins::movement");
        if (c.line)
        {
            // Must be an ASSERT, since the next checks index the first record. A mismatch ends the
            // whole test, so later rows do not run.
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].level, common::log::Level::Info);
            EXPECT_EQ(records[0].text, *c.line);
        }
        else
        {
            EXPECT_TRUE(records.empty());
        }
    }
}

TEST(RevealSetting, the_characters_boolean_wins_and_anything_else_falls_through_to_the_global_one)
{
    struct Case
    {
        std::string name;
        std::optional<json> own;
        std::optional<json> global;
        bool expected;
    };

    // The row with a text and a global true would pass even if "true" were parsed as a boolean.
    // The row after it settles the matter: with no global value the same text yields false.
    const std::vector<Case> cases = {
        {"neither set", std::nullopt, std::nullopt, false},
        {"the character's true", true, std::nullopt, true},
        {"the character's false over a global true", false, true, false},
        {"a text is no boolean", "true", true, true},
        {"a text with no global", "true", std::nullopt, false},
        {"a number is no boolean", 1, false, false},
        {"only the global true", std::nullopt, true, true},
        {"a global text", std::nullopt, "true", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test_support::Stores s;
        // Stays an empty object when the row has no own value, so the key is absent rather than
        // null.
        json own = json::object();
        if (c.own)
        {
            own["movement"] = {{"autoReveal", *c.own}};
        }
        s.activate("Ab12", own);
        if (c.global)
        {
            // The lock is a temporary that lasts until the end of this statement, so the write
            // happens while it is held.
            rozuz_ovezoz::locks::lock_named(s.global.data, rozuz_ovezoz::settings::DATA_SLOT)->plugins["movement"] =
                json{{"autoReveal", *c.global}};
        }
        EXPECT_EQ(reveal::read_auto_reveal_setting(s.player, s.global), c.expected);
    }
}

} // namespace

} // namespace reveal_test
