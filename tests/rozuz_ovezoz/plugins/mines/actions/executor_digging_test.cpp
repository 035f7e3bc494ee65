// What a map action's answer means for a treasure dig, the re-dress plan's
// log form, and the follow-up that retries a deferred re-dress.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"

namespace digging_test
{

namespace
{

namespace gathering_kinds = rozuz_ovezoz::plugins::gathering::kinds;
namespace movement_kinds = rozuz_ovezoz::plugins::movement::kinds;
namespace gathering = rozuz_ovezoz::plugins::gathering::executor;
using Kind = gathering::DigOutcome::Kind;

TEST(DigOutcome, map_action_answers)
{
    struct Case
    {
        std::string name;
        movement_kinds::MapActionOutcome outcome;
        gathering::DigOutcome expected;
    };

    const std::vector<Case> cases = {
        {"all messages empty or tags only",
         movement_kinds::MapActionDone{.messages = {"", "<br>", " "}, .tail = "", .cooldown = 12},
         {.kind = Kind::Ok, .secs = 12}},
        {"the second message, without tags and with single blanks",
         movement_kinds::MapActionDone{.messages = {"", "<b>Вы  нашли\n клад</b>"}, .tail = "", .cooldown = 3},
         {.kind = Kind::Ok, .secs = 3, .message = "Вы нашли клад"}},
        {"a refusal without detail",
         movement_kinds::MapActionRefused{},
         {.kind = Kind::Failed, .reason = "dig rejected"}},
        {"a refusal with detail",
         movement_kinds::MapActionRefused{"Здесь нельзя"},
         {.kind = Kind::Failed, .reason = "Здесь нельзя"}},
        {"a frame reload",
         movement_kinds::MapActionReload{},
         {.kind = Kind::Failed, .reason = "dig forced a frame reload"}},
        {"an empty deferral",
         movement_kinds::MapActionDeferred{"", 30},
         {.kind = Kind::Failed, .reason = "dig deferred for 30s"}},
        {"a worded deferral",
         movement_kinds::MapActionDeferred{"Вы устали", 30},
         {.kind = Kind::Failed, .reason = "Вы устали"}},
        {"a request that failed",
         movement_kinds::MapActionUnreachable{"timeout"},
         {.kind = Kind::Failed, .reason = "timeout"}},
        {"an unreadable reply",
         movement_kinds::MapActionUnrecognized{"no @"},
         {.kind = Kind::Failed, .reason = "no @"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(gathering::dig_outcome_from_map_action(c.outcome), c.expected) << c.name;
    }
}

TEST(DigOutcome, plan_debug_forms)
{
    EXPECT_EQ(gathering::redress_plan_debug(gathering_kinds::RedressNotNeeded{}), "NotNeeded");
    EXPECT_EQ(gathering::redress_plan_debug(gathering_kinds::RedressStuck{}), "Stuck");
    EXPECT_EQ(gathering::redress_plan_debug(gathering_kinds::RedressComplect{"Шахтер"}), "Complect(\"Шахтер\")");
    EXPECT_EQ(gathering::redress_plan_debug(gathering_kinds::RedressWeapon{"Меч"}), "Weapon(\"Меч\")");
}

// The follow-up over fakes: the answers come from a script, each queued
// re-dress takes the next one.
struct Retries
{
    std::deque<std::optional<gathering_kinds::RedressReply>> script{};
    std::vector<std::string> queued{};
    std::vector<std::string> abandoned{};
    std::optional<std::string> character = "hero";
    int sleeps = 0;

    rt::OneshotReceiver<gathering_kinds::RedressReply> next()
    {
        auto [reply, answer] = rt::oneshot<gathering_kinds::RedressReply>();
        auto value = std::move(script.front());
        script.pop_front();
        if (value)
        {
            (void)reply.send(std::move(*value));
        }
        return std::move(answer);
    }

    void run(std::optional<std::string> after_wait = "hero")
    {
        gathering::RedressRetryPorts ports{
            .queue = [this](const gathering_kinds::RedressPlan& plan)
                -> std::optional<rt::OneshotReceiver<gathering_kinds::RedressReply>> {
                queued.push_back(gathering::redress_plan_debug(plan));
                return next();
            },
            .sleep =
                [this](std::chrono::milliseconds pause) {
                    EXPECT_EQ(pause, std::chrono::seconds(5));
                    ++sleeps;
                    return true;
                },
            .active_character = [after_wait] { return after_wait; },
            .abandon = [this](std::string_view reason) { abandoned.emplace_back(reason); },
            .stop = {},
        };
        gathering::run_redress_retries(ports, character, next());
    }
};

std::size_t lines_with(const common::log::ScopedCapture& capture, std::string_view text)
{
    std::size_t count = 0;
    for (const auto& line : capture.lines())
    {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

TEST(RedressRetries, answers_and_their_ends)
{
    const gathering_kinds::RedressPlan weapon = gathering_kinds::RedressWeapon{"Меч"};
    const auto deferred = [&](std::string reason) {
        return std::optional<gathering_kinds::RedressReply>(
            gathering_kinds::RedressDeferred{weapon, std::move(reason)});
    };

    struct Case
    {
        std::string name;
        std::deque<std::optional<gathering_kinds::RedressReply>> script;
        std::optional<std::string> after_wait;
        std::size_t queued;
        std::vector<std::string> abandoned;
        std::size_t warnings;
        std::string debug_line;
    };

    const std::vector<Case> cases = {
        {"deferred, deferred, re-dressed",
         {deferred("бой"), deferred("бой"), gathering_kinds::RedressReply(gathering_kinds::RedressDone{"Меч"})},
         "hero",
         2,
         {},
         2,
         "auto-dig: re-dressed with «Меч»"},
        {"three deferred answers", {deferred("раз"), deferred("два"), deferred("три")}, "hero", 2, {"три"}, 3, ""},
        {"a failure at once",
         {gathering_kinds::RedressReply(gathering_kinds::RedressFailed{"нет меча"})},
         "hero",
         0,
         {"нет меча"},
         0,
         ""},
        {"dropped unanswered",
         {std::nullopt},
         "hero",
         0,
         {},
         0,
         "auto-dig: re-dress dropped (logout / character switch)"},
        {"another character during the wait",
         {deferred("бой")},
         "other",
         0,
         {},
         1,
         "auto-dig: re-dress abandoned — character changed during the retry wait"},
    };
    for (const auto& c : cases)
    {
        common::log::ScopedCapture capture;
        Retries retries{.script = c.script};
        retries.run(c.after_wait);
        EXPECT_EQ(retries.queued.size(), c.queued) << c.name;
        EXPECT_EQ(retries.abandoned, c.abandoned) << c.name;
        EXPECT_EQ(lines_with(capture, "deferred: "), c.warnings) << c.name;
        if (!c.debug_line.empty())
        {
            EXPECT_EQ(lines_with(capture, c.debug_line), 1u) << c.name;
        }
        for (const auto& plan : retries.queued)
        {
            EXPECT_EQ(plan, "Weapon(\"Меч\")") << c.name;
        }
    }
    common::log::ScopedCapture capture;
    Retries three{.script = {deferred("a"), deferred("b"), deferred("c")}};
    three.run();
    EXPECT_EQ(lines_with(capture, "auto-dig: re-dress attempt 3/3 deferred: c"), 1u);
}

} // namespace

} // namespace digging_test
