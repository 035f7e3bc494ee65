/*
 * Checks how recurring actions and the settings of a series are read from JSON and written back.
 * An action is one of four kinds and may come as an object or as an array, but it is written as an
 * object. Reading an action is strict and gives an exact error text. Reading the pacing is
 * lenient: a bad count or delay falls back to its default without touching the other. A stored
 * series is offered for resuming only when its action reads, its kind allows it and its progress
 * is unfinished.
 */
#include "ruzad_ived/plugins/recurring/settings/recurring.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace recurring_test
{

namespace
{

namespace rc = ruzad_ived::plugins::recurring::settings::recurring;
namespace ra = ruzad_ived::plugins::recurring::settings::recurring_action;
using nlohmann::json;
using ruzad_ived::plugins::inventory::page::inventory::BaitKind;

// One JSON text with the action it should give, or with the error text when read is empty.
struct ReadCase
{
    const char* value;
    std::optional<ra::RecurringAction> read;
    const char* error; // when not read
};

TEST(RecurringAction, reads_the_four_kinds_in_object_and_array_form)
{
    // Bait names match regardless of case and extra blanks, and unknown object keys such as
    // "target" are ignored. Optional fields take their defaults when absent, 30 seconds for
    // retrySecs and 0 for ownLevel. In the array form the kind comes first and the rest go by
    // position. Trailing optional ones may be left out, but the bait and attack arrays need their
    // full length. The lengths in the errors don't count the kind, so ["attack", "Nick"] has
    // length 1.
    const std::vector<ReadCase> cases = {
        {R"({"kind": "bait", "item": "Приманка Для Ботов"})", ra::Bait{BaitKind::Bait}, ""},
        {R"({"kind": "bait", "item": "  приманка  для БОТОВ "})", ra::Bait{BaitKind::Bait}, ""},
        {R"({"item": "Планарный Призыв", "kind": "bait"})", ra::Bait{BaitKind::Planar}, ""},
        {R"({"kind": "bait", "item": "Свиток Защиты"})", std::nullopt, "неизвестная приманка: Свиток Защиты"},
        {R"({"kind": "bait"})", std::nullopt, "missing field `item`"},
        {R"({"kind": "attack", "nick": "Nick", "actionId": "boevoe_napadenie", "target": "x"})",
         ra::Attack{.nick = "Nick", .action_id = "boevoe_napadenie"},
         ""},
        {R"({"kind": "attack", "nick": "", "actionId": ""})", ra::Attack{.nick = "", .action_id = ""}, ""},
        {R"({"kind": "attack", "nick": "Nick"})", std::nullopt, "missing field `actionId`"},
        {R"({"kind": "attack", "nick": 5, "actionId": "a"})",
         std::nullopt,
         "invalid type: integer `5`, expected a string"},
        {R"({"kind": "protect", "nick": "N"})",
         ra::Protect{.nick = "N", .last_fight = std::nullopt, .retry_secs = 30},
         ""},
        {R"({"kind": "protect", "nick": "N", "lastFight": null, "retrySecs": 65535})",
         ra::Protect{.nick = "N", .last_fight = std::nullopt, .retry_secs = 65535},
         ""},
        {R"({"kind": "protect", "nick": "N", "lastFight": "f1", "retrySecs": 5})",
         ra::Protect{.nick = "N", .last_fight = "f1", .retry_secs = 5},
         ""},
        {R"({"kind": "protect", "nick": "N", "retrySecs": 65536})",
         std::nullopt,
         "invalid value: integer `65536`, expected an integer from 0 to 65535"},
        {R"({"kind": "protect", "nick": "N", "retrySecs": 2.5})",
         std::nullopt,
         "invalid type: floating point `2.5`, expected an integer from 0 to 65535"},
        {R"({"kind": "totem", "nick": "N"})", ra::Totem{.nick = "N", .own_level = 0, .last_at_ms = std::nullopt}, ""},
        {R"({"kind": "totem", "nick": "N", "ownLevel": 12, "lastAtMs": 1748725200000})",
         ra::Totem{.nick = "N", .own_level = 12, .last_at_ms = 1748725200000ULL},
         ""},
        {R"({"kind": "totem", "nick": "N", "ownLevel": -1})",
         std::nullopt,
         "invalid value: integer `-1`, expected an integer from 0 to 4294967295"},
        {R"(["attack", "Nick", "yad"])", ra::Attack{.nick = "Nick", .action_id = "yad"}, ""},
        {R"(["protect", "N"])", ra::Protect{.nick = "N", .last_fight = std::nullopt, .retry_secs = 30}, ""},
        {R"(["bait", "Приманка Для Ботов", 1])",
         std::nullopt,
         "invalid length 2, expected struct variant RecurringAction::Bait with 1 element"},
        {R"(["bait"])", std::nullopt, "invalid length 0, expected struct variant RecurringAction::Bait with 1 element"},
        {R"(["attack", "Nick"])",
         std::nullopt,
         "invalid length 1, expected struct variant RecurringAction::Attack with 2 elements"},
        {R"(["attack", "Nick", "yad", "x"])",
         std::nullopt,
         "invalid length 3, expected struct variant RecurringAction::Attack with 2 elements"},
        {R"(["protect"])",
         std::nullopt,
         "invalid length 0, expected struct variant RecurringAction::Protect with 3 elements"},
        {R"(["protect", "N", null, 30, 1])",
         std::nullopt,
         "invalid length 4, expected struct variant RecurringAction::Protect with 3 elements"},
        {R"(["totem", "N", 1, 2, 3])",
         std::nullopt,
         "invalid length 4, expected struct variant RecurringAction::Totem with 3 elements"},
        {R"(["totem", "N", 4])", ra::Totem{.nick = "N", .own_level = 4, .last_at_ms = std::nullopt}, ""},
        {R"({"nick": "N"})", std::nullopt, "missing field `kind`"},
        {R"({"kind": "Bait", "item": "x"})",
         std::nullopt,
         "unknown variant `Bait`, expected one of `bait`, `attack`, `protect`, `totem`"},
        {R"(5)", std::nullopt, "invalid type: integer `5`, expected internally tagged enum RecurringAction"},
        {R"(null)", std::nullopt, "invalid type: null, expected internally tagged enum RecurringAction"},
    };
    for (const auto& c : cases)
    {
        // The texts must all be valid JSON, since parse throws on anything else; the cases test
        // the meaning, not the syntax.
        auto read = ra::read_recurring_action(json::parse(c.value));
        if (c.read)
        {
            // Stops before the dereference below, and prints the error so that a failing case
            // explains itself.
            ASSERT_TRUE(read.has_value()) << c.value << ": " << read.error().message;
            EXPECT_EQ(*read, *c.read) << c.value;
        }
        else
        {
            ASSERT_FALSE(read.has_value()) << c.value;
            // The whole message is compared, so rewording an error or changing a range in the
            // reader means changing the table too.
            EXPECT_EQ(read.error().message, c.error) << c.value;
        }
    }
}

TEST(RecurringAction, writes_the_object_form_that_reads_back)
{
    EXPECT_EQ(
        ra::write_recurring_action(ra::Bait{BaitKind::Bait}),
        json::parse(R"({"kind": "bait", "item": "Приманка Для Ботов"})"));
    // What is stored is the kind of bait, not the text that was read. Writing it back therefore
    // gives the catalog spelling and drops the unknown key.
    auto sloppy = ra::read_recurring_action(json::parse(R"({"kind": "bait", "item": " планарный   призыв", "x": 1})"));
    ASSERT_TRUE(sloppy.has_value());
    EXPECT_EQ(ra::write_recurring_action(*sloppy), json::parse(R"({"kind": "bait", "item": "Планарный Призыв"})"));
    EXPECT_EQ(
        ra::write_recurring_action(ra::Attack{.nick = "N", .action_id = "yad"}),
        json::parse(R"({"kind": "attack", "nick": "N", "actionId": "yad"})"));
    // An absent last fight leaves its key out and isn't written as null. retrySecs is written even
    // when it equals the default.
    EXPECT_EQ(
        ra::write_recurring_action(ra::Protect{.nick = "N", .last_fight = std::nullopt, .retry_secs = 30}),
        json::parse(R"({"kind": "protect", "nick": "N", "retrySecs": 30})"));
    EXPECT_EQ(
        ra::write_recurring_action(ra::Totem{.nick = "N", .own_level = 3, .last_at_ms = 9}),
        json::parse(R"({"kind": "totem", "nick": "N", "ownLevel": 3, "lastAtMs": 9})"));
    // Covers a set and an absent optional value. Both must come back equal, the absent one through
    // its missing key.
    for (const ra::RecurringAction& action : {
             ra::RecurringAction{ra::Protect{.nick = "N", .last_fight = "f", .retry_secs = 7}},
             ra::RecurringAction{ra::Totem{.nick = "N", .own_level = 0, .last_at_ms = std::nullopt}},
         })
    {
        EXPECT_EQ(ra::read_recurring_action(ra::write_recurring_action(action)), action);
    }
}

// A settings section and the pacing expected from it; 5000 ms and a count of 5 are the fallbacks.
struct PacingCase
{
    const char* section;
    rc::SeriesPacing pacing;
};

TEST(SeriesPacing, reads_count_and_delay_each_with_its_own_fallback)
{
    // A count must be a JSON integer, so 7.0 and "7" fall back to 5, while 12000 is lowered to
    // 9999. 2^64 - 1 is lowered as well, which needs the limit applied before any narrowing. The
    // delay is in seconds, rounded to tenths and held to 300: 2.345 becomes 23 tenths, so 2300 ms,
    // 0.05 rounds up to 100 ms and 0.04 down to 0. A negative delay falls back to 5000 and isn't
    // raised to 0.
    const std::vector<PacingCase> cases = {
        {"{}", {.delay_ms = 5000, .count = 5}},
        {"[]", {.delay_ms = 5000, .count = 5}},
        {R"({"count": 0})", {.delay_ms = 5000, .count = 0}},
        {R"({"count": 12000})", {.delay_ms = 5000, .count = 9999}},
        {R"({"count": 18446744073709551615})", {.delay_ms = 5000, .count = 9999}},
        {R"({"count": 9999})", {.delay_ms = 5000, .count = 9999}},
        {R"({"count": -3})", {.delay_ms = 5000, .count = 5}},
        {R"({"count": 2.5})", {.delay_ms = 5000, .count = 5}},
        {R"({"count": 7.0})", {.delay_ms = 5000, .count = 5}},
        {R"({"count": "7"})", {.delay_ms = 5000, .count = 5}},
        {R"({"delay": 2.345})", {.delay_ms = 2300, .count = 5}},
        {R"({"delay": 0.05})", {.delay_ms = 100, .count = 5}},
        {R"({"delay": 0.04})", {.delay_ms = 0, .count = 5}},
        {R"({"delay": 0})", {.delay_ms = 0, .count = 5}},
        {R"({"delay": 1000})", {.delay_ms = 300000, .count = 5}},
        {R"({"delay": 1e300})", {.delay_ms = 300000, .count = 5}},
        {R"({"delay": 300})", {.delay_ms = 300000, .count = 5}},
        {R"({"delay": -1})", {.delay_ms = 5000, .count = 5}},
        {R"({"delay": "2"})", {.delay_ms = 5000, .count = 5}},
        {R"({"delay": null})", {.delay_ms = 5000, .count = 5}},
        {R"({"count": "x", "delay": 1.5})", {.delay_ms = 1500, .count = 5}},
        {R"({"count": 3, "delay": -4})", {.delay_ms = 5000, .count = 3}},
    };
    for (const auto& c : cases)
    {
        auto section = json::parse(c.section);
        EXPECT_EQ(rc::parse_recurring_series(&section), c.pacing) << c.section;
    }
    // No section at all reads like an empty one.
    EXPECT_EQ(rc::parse_recurring_series(nullptr), (rc::SeriesPacing{.delay_ms = 5000, .count = 5}));
}

// Wraps the resume value in a section the way the settings hold it. The text is parsed first, so
// that it goes in as JSON and not as a string.
json section_with_resume(const char* resume)
{
    return json{{"count", 5}, {"resume", json::parse(resume)}};
}

TEST(SeriesResume, only_an_unfinished_bait_or_attack_series_resumes)
{
    const char* bait = R"({"kind": "bait", "item": "Приманка Для Ботов"})";
    // Builds the object form with a fixed label, so that the cases show only the action and the
    // progress.
    auto resume = [&](const char* action, int done, int total) {
        return json{{"action", json::parse(action)}, {"label", "L"}, {"done", done}, {"total", total}}.dump();
    };

    struct Case
    {
        std::string resume;
        bool resumable;
    };

    // The progress must satisfy 1 <= done < total <= 9999. So 1 of 2 and 9998 of 9999 resume,
    // while 0 of 2, 2 of 2 and 1 of 10000 don't. Protect and totem actions are valid but never
    // resume. The array form needs exactly four elements, and a missing total or a label that
    // isn't text refuses the whole entry.
    const std::vector<Case> cases = {
        {"{}", false},
        {resume(bait, 1, 2), true},
        {resume(bait, 0, 2), false},
        {resume(bait, 2, 2), false},
        {resume(bait, 3, 2), false},
        {resume(bait, 1, 10000), false},
        {resume(bait, 9998, 9999), true},
        {resume(R"({"kind": "attack", "nick": "N", "actionId": "yad"})", 1, 3), true},
        {resume(R"({"kind": "protect", "nick": "N"})", 1, 3), false},
        {resume(R"({"kind": "totem", "nick": "N"})", 1, 3), false},
        {resume(R"({"kind": "bait", "item": "Свиток Защиты"})", 1, 3), false},
        {resume(bait, 1, 65536), false},
        {R"({"action": {"kind": "bait", "item": "Приманка Для Ботов"}, "label": "L", "done": 1})", false},
        {R"({"action": {"kind": "bait", "item": "Приманка Для Ботов"}, "label": 5, "done": 1, "total": 3})", false},
        {R"([{"kind": "bait", "item": "Приманка Для Ботов"}, "L", 1, 3])", true},
        {R"([{"kind": "bait", "item": "Приманка Для Ботов"}, "L", 1, 3, 4])", false},
        {R"("resume")", false},
        {"null", false},
    };
    for (const auto& c : cases)
    {
        // Kept in a variable because the reader takes a pointer to the section.
        auto section = section_with_resume(c.resume.c_str());
        EXPECT_EQ(rc::read_series_resume(&section).has_value(), c.resumable) << c.resume;
    }
    auto no_resume = json::parse(R"({"count": 5})");
    // A missing key and a missing section both mean that there is nothing to resume; neither is an
    // error.
    EXPECT_FALSE(rc::read_series_resume(&no_resume).has_value());
    EXPECT_FALSE(rc::read_series_resume(nullptr).has_value());
}

} // namespace

} // namespace recurring_test
