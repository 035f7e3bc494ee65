// The siege kinds and the classifier of their chat announcements.

#include "ruzad_ived/plugins/auto_siege/catalog.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"

namespace auto_siege_catalog_test
{

namespace
{

namespace siege = ruzad_ived::plugins::auto_siege::catalog;

// One switch per siege kind, in the order of SIEGE_KINDS.
constexpr siege::SiegeSwitches ALL{true, true, true, true};

TEST(SiegeCatalog, rows_in_index_order)
{
    ASSERT_EQ(siege::SIEGE_KINDS.size(), 4u);
    // A row's position has to equal its stored index, because siege_announcement_kind answers with
    // a bare index and the labels sit in a parallel array.
    for (std::size_t i = 0; i < siege::SIEGE_KINDS.size(); ++i)
    {
        EXPECT_EQ(siege::SIEGE_KINDS[i].label, siege::SIEGE_LABELS[i]);
        EXPECT_EQ(siege::SIEGE_KINDS[i].numbers.index, i);
    }
    // The place is a variant: the row at 2 must hold a TownBuilding and the row at 3 a MapTile,
    // otherwise std::get throws and the test fails.
    EXPECT_EQ(
        std::get<siege::TownBuilding>(siege::SIEGE_KINDS[2].place),
        (siege::TownBuilding{.town = "city2", .building = "citydef2"}));
    EXPECT_EQ(std::get<siege::MapTile>(siege::SIEGE_KINDS[3].place).tile, "13-349");
    const auto& oktal = siege::SIEGE_KINDS[2].times;
    ASSERT_EQ(oktal.size(), 6u);
    EXPECT_EQ(oktal.front(), (siege::TimeOfDay{0, 30}));
    EXPECT_EQ(oktal.back(), (siege::TimeOfDay{20, 30}));
    EXPECT_EQ(siege::SIEGE_KINDS[1].times[0], (siege::TimeOfDay{2, 40}));
    EXPECT_EQ(siege::SIEGE_KINDS[3].numbers, (siege::SiegeNumbers{3, 0, 1, 27, 255, 0}));
    EXPECT_EQ(siege::SIEGE_KINDS[0].numbers, (siege::SiegeNumbers{0, 0, 1, 18, 25, 1}));
}

// The mixed-case and upper-case Cyrillic rows need lower-casing that works beyond ASCII. A bare
// «Октал» gives no kind, so the name without the attack wording is not enough.
TEST(SiegeAnnouncementKind, the_tests_run_in_order_on_the_lower_cased_text)
{
    struct Case
    {
        std::string text;
        std::optional<std::size_t> kind;
    };

    const std::vector<Case> cases{
        {"Внимание! ФОРПОСТ АТАКОВАН без артефактов", 0},
        {"Форпост атакован С АРТЕФАКТАМИ", 1},
        // Both the Octal and the outpost: the Octal's test comes first.
        {"Форпост атакован без артефактов, Октал атакован", 2},
        {"Защитникам Дозорной Башни: сбор", 3},
        {"Октал", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(siege::siege_announcement_kind(c.text), c.kind) << c.text;
    }
}

TEST(SiegeAnnouncementKind, an_outpost_line_without_an_artifact_clause_warns_once)
{
    // The capture has to exist before the call, since it collects the warning logged while the
    // text is being classified.
    common::log::ScopedCapture capture;
    EXPECT_TRUE(siege::classify_siege_announcement({"Внимание! Форпост атакован"}, ALL).empty());
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{"WARN ruzad_ived::plugins::auto_siege::catalog: siege announcement: «Форпост "
                                  "атакован» with no artifact clause — it names no siege type: Внимание! Форпост "
                                  "атакован"}));
}

TEST(ClassifySiegeAnnouncement, two_texts_two_hits_in_order_and_switches_gate_them)
{
    // The doubled space after the prefix and the trailing space are deliberate: the hit must hold
    // the text with «Внимание!» cut off and both ends trimmed.
    const std::vector<std::string> texts{"Внимание!  Октал атакован ", "Внимание! Форпост атакован с артефактами"};
    EXPECT_EQ(
        siege::classify_siege_announcement(texts, ALL),
        (std::vector<siege::SiegeAnnouncement>{
            {"Октал", "Октал атакован"},
            {"Форпост с артефактами", "Форпост атакован с артефактами"}}));
    // The switch at position 1 lets kind 1 through, while the Octal text is still recognised but
    // dropped because its switch at position 2 is off.
    EXPECT_EQ(
        siege::classify_siege_announcement(texts, {false, true, false, false}),
        (std::vector<siege::SiegeAnnouncement>{{"Форпост с артефактами", "Форпост атакован с артефактами"}}));
    EXPECT_TRUE(siege::classify_siege_announcement(texts, {false, false, false, false}).empty());
}

} // namespace

} // namespace auto_siege_catalog_test
