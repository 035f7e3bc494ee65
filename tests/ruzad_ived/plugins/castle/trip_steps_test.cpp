/*
 * Checks how the step groups of a castle trip are joined into one list, with pauses between them,
 * and how the options for the arrival are read from JSON. Steps are built as numbered marks, so an
 * expected list shows at a glance which group each step came from and where a pause was put.
 * Pauses depend on the groups around them being non-empty, and this is what most of the table rows
 * vary.
 */
#include "ruzad_ived/plugins/castle/trip_steps.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace trip_steps_test
{

namespace
{

namespace ts = ruzad_ived::plugins::castle::trip_steps;
namespace sq = ruzad_ived::plugins::sequences::records;

// A pause of n seconds serves as a recognisable step; the number just identifies it in the
// expected lists.
sq::ActionStep mark(std::uint32_t n)
{
    return sq::PauseSeconds{n};
}

ts::StepGroup group(std::initializer_list<std::uint32_t> marks)
{
    ts::StepGroup out;
    for (const auto n : marks)
    {
        out.push_back(mark(n));
    }
    return out;
}

// Gives the constant the type ActionStep, so that it can stand beside marks in a braced list.
sq::ActionStep group_pause()
{
    return ts::GROUP_PAUSE;
}

sq::ActionStep arrival_pause()
{
    return ts::ARRIVAL_PAUSE;
}

TEST(AppendStepGroup, an_empty_group_changes_nothing_and_only_a_later_group_gets_a_pause)
{
    ts::StepGroup steps;
    // The result tells whether anything was added. The pause goes in front of a new group when
    // steps already holds something, so neither the first group nor an empty one brings a pause.
    EXPECT_FALSE(ts::append_step_group(steps, {}));
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(ts::append_step_group(steps, group({1, 2})));
    EXPECT_EQ(steps, group({1, 2}));
    EXPECT_TRUE(ts::append_step_group(steps, group({3})));
    EXPECT_EQ(steps, (ts::StepGroup{mark(1), mark(2), group_pause(), mark(3)}));
}

// The order is outbound one and two, then destination one, outbound three, destination two.
// Destination three (mark 7) is used just when a usable return follows.
TEST(AssembleTripSteps, joins_the_groups_by_the_rules_of_each_shape)
{
    struct Case
    {
        const char* name;
        ts::TripOutbound outbound;
        ts::TripDestination destination;
        std::optional<ts::TripReturn> back;
        // Holds the joined steps and, for some returns, a pair of indexes with the end exclusive.
        ts::TripSteps expected;
    };

    // In the row with return groups two and three, the steps are 1, 4, 7, 10, pause, 11, pause,
    // 12. The pair {3, 6} thus covers 10, the group pause and 11, and stops at the arrival pause
    // at index 6. Without group three the end equals the list size, 4. A separator replaces the
    // arrival pause, but is dropped like the pause when the destination is empty.
    const Case cases[] = {
        {"travel empty: no pause before the destination",
         {group({1}), {}, group({5})},
         {group({4}), group({6}), group({7}), std::nullopt},
         std::nullopt,
         {{mark(1), mark(4), mark(5), mark(6)}, std::nullopt}},
        {"travel then destination in order: first, middle, second",
         {group({1}), group({2}), group({5})},
         {group({4}), group({6}), {}, std::nullopt},
         std::nullopt,
         {{mark(1), group_pause(), mark(2), arrival_pause(), mark(4), mark(5), mark(6)}, std::nullopt}},
        {"a separator stands in for the arrival pause",
         {{}, group({2}), {}},
         {group({4}), {}, {}, mark(99)},
         std::nullopt,
         {{mark(2), mark(99), mark(4)}, std::nullopt}},
        {"travel with an empty destination: no pause",
         {group({1}), group({2}), {}},
         {{}, {}, {}, mark(99)},
         std::nullopt,
         {{mark(1), group_pause(), mark(2)}, std::nullopt}},
        {"return groups two and three: the range ends at the pause before three",
         {group({1}), {}, {}},
         {group({4}), {}, group({7}), std::nullopt},
         ts::TripReturn{group({10}), group({11}), group({12})},
         {{mark(1), mark(4), mark(7), mark(10), group_pause(), mark(11), arrival_pause(), mark(12)},
          std::pair<std::size_t, std::size_t>{3, 6}}},
        {"return without group three: the range runs to the end",
         {group({1}), {}, {}},
         {{}, {}, {}, std::nullopt},
         ts::TripReturn{group({10}), group({11}), {}},
         {{mark(1), mark(10), group_pause(), mark(11)}, std::pair<std::size_t, std::size_t>{1, 4}}},
        {"return group two empty: extra and group one dropped, three appended directly, no range",
         {group({1}), {}, {}},
         {group({4}), {}, group({7}), std::nullopt},
         ts::TripReturn{group({10}), {}, group({12})},
         {{mark(1), mark(4), mark(12)}, std::nullopt}},
        {"a return record without its first group counts as absent",
         {group({1}), {}, {}},
         {{}, {}, group({7}), std::nullopt},
         ts::TripReturn{std::nullopt, group({11}), group({12})},
         {{mark(1)}, std::nullopt}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ts::assemble_trip_steps(c.outbound, c.destination, c.back), c.expected) << c.name;
    }
}

// Texts are trimmed, and a blank one counts as absent. Flags need a real JSON boolean, so "true"
// and 1 read as false, and the number 7 is not taken as a text.
TEST(TripArrivalOptions, reads_trimmed_texts_and_boolean_flags_only)
{
    struct Case
    {
        const char* json;
        ts::TripArrivalOptions expected;
    };

    const Case cases[] = {
        {R"({"complectBefore":" Бой ","teleport":true,"complectArrival":"Мир","blissArrival":true})",
         {"Бой", true, "Мир", true}},
        {R"({"complectBefore":"   ","teleport":"true","complectArrival":7,"blissArrival":1})", {}},
        {R"({"teleport":false,"blissArrival":true})", {std::nullopt, false, std::nullopt, true}},
        {R"(["complectBefore","x"])", {}},
        {R"("teleport")", {}},
        {"null", {}},
    };
    for (const auto& c : cases)
    {
        const auto value = nlohmann::json::parse(c.json);
        EXPECT_EQ(ts::read_trip_arrival_options(&value), c.expected) << c.json;
    }
    // A null pointer is allowed and reads like a value that is not an object: every option keeps
    // its default.
    EXPECT_EQ(ts::read_trip_arrival_options(nullptr), ts::TripArrivalOptions{});
    EXPECT_EQ(ts::read_text_option(nullptr, "complectBefore"), std::nullopt);
}

} // namespace

} // namespace trip_steps_test
