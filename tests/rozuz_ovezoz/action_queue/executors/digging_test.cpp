// What a map action's answer means for a treasure dig.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/action_queue/executors/gathering.hpp"

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace gathering = rozuz_ovezoz::action_queue::executors::gathering;
using Kind = gathering::DigOutcome::Kind;

// Runs each kind of map action answer through the conversion. Only a finished action counts as a
// dig that worked, and every other answer becomes a failure with some reason text, never an empty
// one.
TEST(DigOutcome, map_action_answers)
{
    struct Case
    {
        std::string name;
        aq::MapActionOutcome outcome;
        gathering::DigOutcome expected;
    };

    // Messages with nothing left after their tags are removed are skipped, so the second row takes
    // its text from the second message, with runs of blanks and the line break reduced to single
    // spaces. The cooldown is passed on as secs in both. A deferral's own words win over the
    // waiting time: the 30 seconds appear only when its text is empty.
    const std::vector<Case> cases = {
        {"all messages empty or tags only",
         aq::MapActionDone{.messages = {"", "<br>", " "}, .tail = "", .cooldown = 12},
         {.kind = Kind::Ok, .secs = 12}},
        {"the second message, without tags and with single blanks",
         aq::MapActionDone{.messages = {"", "<b>Вы  нашли\n клад</b>"}, .tail = "", .cooldown = 3},
         {.kind = Kind::Ok, .secs = 3, .message = "Вы нашли клад"}},
        {"a refusal without detail", aq::MapActionRefused{}, {.kind = Kind::Failed, .reason = "dig rejected"}},
        {"a refusal with detail",
         aq::MapActionRefused{"Здесь нельзя"},
         {.kind = Kind::Failed, .reason = "Здесь нельзя"}},
        {"a frame reload", aq::MapActionReload{}, {.kind = Kind::Failed, .reason = "dig forced a frame reload"}},
        {"an empty deferral", aq::MapActionDeferred{"", 30}, {.kind = Kind::Failed, .reason = "dig deferred for 30s"}},
        {"a worded deferral", aq::MapActionDeferred{"Вы устали", 30}, {.kind = Kind::Failed, .reason = "Вы устали"}},
        {"a request that failed", aq::MapActionUnreachable{"timeout"}, {.kind = Kind::Failed, .reason = "timeout"}},
        {"an unreadable reply", aq::MapActionUnrecognized{"no @"}, {.kind = Kind::Failed, .reason = "no @"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(gathering::dig_outcome_from_map_action(c.outcome), c.expected) << c.name;
    }
}

} // namespace
