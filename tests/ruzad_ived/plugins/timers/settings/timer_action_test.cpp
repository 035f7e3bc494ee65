/*
 * Checks two separate parts of a timer's action. read_timer_action turns stored JSON into a
 * TimerAction or an error and judges only names, types and number ranges; trimming, clamping and
 * rules about content belong to the timer loader. assemble_trip_plan sorts the steps of a trip
 * into lead, route and tail, adding the ones asked for by TripEnds.
 */
#include "ruzad_ived/plugins/timers/settings/timer_action.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace timer_action_test
{

namespace
{

namespace ta = ruzad_ived::plugins::timers::settings::timer_action;
namespace seq = ruzad_ived::plugins::sequences::records;
using nlohmann::json;
using ruzad_ived::page::city::BuildingTarget;

struct ActionCase
{
    const char* action;
    std::optional<ta::TimerAction> read; // none: unreadable
};

// Kinds, targets and member names match by exact case, so `Fishing` and `AutoGladiator` fail.
// Texts come back as stored, with their blanks and even when empty. A member the kind doesn't know
// is ignored, as `note` is in castleBuff.
TEST(TimerAction, reads_each_kind_by_its_types_only)
{
    using A = ta::TimerAction;
    using hk = ruzad_ived::plugins::hotkeys::AutoTarget;
    // `count` has to fit into eight bits: 255 reads, 256 doesn't. A record may also be an array
    // with the kind first and its members after it in order. Its length then has to match, so
    // `["setAuto", "hunt"]` is one short and `["autoFort", true, 1]` one too long. `enter` is an
    // object with exactly one member, Code or Build, which holds a text.
    const std::vector<ActionCase> cases = {
        {R"({"kind": "useItem", "item": "Зелье", "count": 3})", A{ta::UseItem{.item = "Зелье", .count = 3}}},
        // Bounds are the timer loader's, not the reader's.
        {R"({"kind": "useItem", "item": "Зелье", "count": 0})", A{ta::UseItem{.item = "Зелье", .count = 0}}},
        {R"({"kind": "useItem", "item": "Зелье", "count": 255})", A{ta::UseItem{.item = "Зелье", .count = 255}}},
        {R"({"kind": "useItem", "item": "Зелье"})", std::nullopt},
        {R"({"kind": "useItem", "item": "Зелье", "count": 256})", std::nullopt},
        {R"({"kind": "useItem", "item": "Зелье", "count": 1.5})", std::nullopt},
        {R"({"kind": "useSet", "setId": " "})", A{ta::UseSet{.set_id = " "}}},
        {R"({"kind": "useAbility", "ability": "berserker"})", A{ta::UseAbility{.ability = ta::AbilityKind::Berserker}}},
        {R"({"kind": "equipComplect", "name": " a "})", A{ta::EquipComplect{.name = " a "}}},
        {R"({"kind": "sendTelegram", "message": ""})", A{ta::SendTelegram{.message = ""}}},
        {R"({"kind": "sendTelegram", "message": null})", std::nullopt},
        {R"({"kind": "setAuto", "target": "fishing", "on": false})",
         A{ta::SetAuto{.target = hk::Fishing, .on = false}}},
        {R"({"kind": "setAuto", "target": "Fishing", "on": false})", std::nullopt},
        {R"({"kind": "setAuto", "target": "fishing", "on": 1})", std::nullopt},
        {R"({"kind": "setAuto", "target": "fishing"})", std::nullopt},
        {R"({"kind": "mining"})", std::nullopt},
        {R"({"kind": "doctorTurbo"})", std::nullopt},
        {R"({"kind": "setIslandTarget", "tile": "11-397"})", std::nullopt},
        {R"({"kind": "setBattleGroup", "group": "default", "on": true})",
         A{ta::SetBattleGroup{.group = "default", .on = true}}},
        {R"({"kind": "castleBuff", "note": 1})", A{ta::CastleBuff{}}},
        {R"({"kind": "goToTile", "tile": " 12-168 "})", A{ta::GoToTile{.tile = " 12-168 "}}},
        {R"({"kind": "goToBuilding", "town": "T", "enter": {"Code": "x"}})",
         A{ta::GoToBuilding{.town = "T", .enter = BuildingTarget{.target = BuildingTarget::Code{.code = "x"}}}}},
        {R"({"kind": "goToBuilding", "town": "T", "enter": {"Build": "12"}})",
         A{ta::GoToBuilding{.town = "T", .enter = BuildingTarget{.target = BuildingTarget::Build{.number = "12"}}}}},
        {R"({"kind": "goToBuilding", "town": "T", "enter": "Code"})", std::nullopt},
        {R"({"kind": "goToBuilding", "town": "T", "enter": {"Code": 5}})", std::nullopt},
        {R"({"kind": "goToBuilding", "town": "T", "enter": {"Code": "x", "Build": "1"}})", std::nullopt},
        {R"({"kind": "goToBuilding", "town": "T", "enter": {}})", std::nullopt},
        {R"({"kind": "goToBuilding", "town": "T", "enter": {"code": "x"}})", std::nullopt},
        {R"({"kind": "takeTreasurySet", "setId": "s1"})", A{ta::TakeTreasurySet{.set_id = "s1"}}},
        {R"({"kind": "fairQuests"})", A{ta::FairQuests{}}},
        {R"({"kind": "autoSell"})", A{ta::AutoSell{}}},
        {R"({"kind": "autoPier"})", A{ta::AutoPier{}}},
        {R"({"kind": "autoPierBuy"})", A{ta::AutoPierBuy{}}},
        {R"({"kind": "autoLab", "on": true})", A{ta::AutoLab{}}},
        {R"({"kind": "autoFort"})", std::nullopt},
        {R"({"kind": "autoFort", "on": true})", A{ta::AutoFort{.on = true}}},
        {R"({"kind": "autoLumberjack", "on": false})", A{ta::AutoLumberjack{.on = false}}},
        {R"({"kind": "autoHerbalist", "on": true})", A{ta::AutoHerbalist{.on = true}}},
        {R"({"kind": "autoGladiator", "on": true})", A{ta::AutoGladiator{.on = true}}},
        {R"({"kind": "AutoGladiator", "on": true})", std::nullopt},
        {R"({"kind": 7})", std::nullopt},
        {R"({"on": true})", std::nullopt},
        {R"(["setAuto", "hunt", true])", A{ta::SetAuto{.target = hk::Hunt, .on = true}}},
        {R"(["setAuto", "hunt"])", std::nullopt},
        {R"(["autoFort", true, 1])", std::nullopt},
        {R"(["castleBuff"])", A{ta::CastleBuff{}}},
        {R"("castleBuff")", std::nullopt},
    };
    for (const auto& c : cases)
    {
        auto read = ta::read_timer_action(json::parse(c.action));
        if (c.read)
        {
            // A failed ASSERT leaves the whole test, so `*read` is reached only with a value. The
            // streamed text is evaluated only on failure, which keeps error() from being called on
            // a result that holds a value.
            ASSERT_TRUE(read.has_value()) << c.action << ": " << read.error().message;
            EXPECT_EQ(*read, *c.read) << c.action;
        }
        else
        {
            EXPECT_FALSE(read.has_value()) << c.action;
        }
    }
}

TEST(TimerAction, errors_are_worded_by_the_record_reader)
{
    auto missing = ta::read_timer_action(json::parse(R"({"kind": "useItem", "item": "x"})"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "missing field `count`");
    auto unknown = ta::read_timer_action(json::parse(R"({"kind": "mining"})"));
    ASSERT_FALSE(unknown.has_value());
    // Only the start is compared, so the kinds listed after the first two can change without
    // touching this test.
    EXPECT_TRUE(unknown.error().message.starts_with("unknown variant `mining`, expected one of `useItem`, `useSet`"))
        << unknown.error().message;
}

// Complects added at either end of a trip are expected to be optional steps, so the flag has to be
// set here for the comparisons to hold.
seq::ActionStep complect(const char* name)
{
    return seq::EquipComplect{.name = name, .optional = true};
}

TEST(TripPlan, puts_the_leading_complect_before_and_the_trailing_complect_and_bliss_after_the_route)
{
    // No ends and no route give an entirely empty plan, without placeholder steps.
    auto empty = ta::assemble_trip_plan(ta::TripEnds{}, {});
    EXPECT_EQ(empty, ta::TripPlan{});

    // The route brings a DrinkBliss of its own, with default flags. It has to stay where it is,
    // unchanged, and is not merged with the one that `closing` puts into the tail.
    std::vector<seq::ActionStep> route = {seq::WalkToTile{.tile = "r1"}, seq::DrinkBliss{}};
    auto full = ta::assemble_trip_plan(ta::TripEnds{.leading = "castle", .trailing = "home", .closing = true}, route);
    EXPECT_EQ(full.lead, std::vector<seq::ActionStep>{complect("castle")});
    EXPECT_EQ(full.route, route);
    // Order counts: first the complect, then the bliss. The parentheses around the vector keep the
    // preprocessor from splitting the braced list at its commas into extra macro arguments.
    EXPECT_EQ(
        full.tail,
        (std::vector<seq::ActionStep>{complect("home"), seq::DrinkBliss{.optional = true, .check_tiredness = true}}));

    // `closing` doesn't depend on a trailing complect, and an end without a name adds no step.
    auto closing_only =
        ta::assemble_trip_plan(ta::TripEnds{.leading = std::nullopt, .trailing = std::nullopt, .closing = true}, {});
    EXPECT_TRUE(closing_only.lead.empty());
    EXPECT_EQ(
        closing_only.tail,
        (std::vector<seq::ActionStep>{seq::DrinkBliss{.optional = true, .check_tiredness = true}}));
}

} // namespace

} // namespace timer_action_test
