#include "ruzad_ived/page/login_throttle.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace login_throttle_test
{

namespace
{

namespace page = ruzad_ived::page;
using page::LoginAttempt;
using page::ThrottleDimension;
using page::ThrottleWait;

constexpr std::uint64_t NOW = 1'700'000'000;

LoginAttempt attempt(std::uint64_t at, std::string character, std::string egress = "direct")
{
    return {.at = at, .character = std::move(character), .egress = std::move(egress)};
}

std::optional<ThrottleWait> wait(const std::vector<LoginAttempt>& attempts, std::uint64_t now = NOW)
{
    return page::login_throttle_wait(attempts, now, page::LoginKey{.character = "Герой", .egress = "direct"});
}

TEST(LoginThrottleWait, waits_after_a_second_attempt_within_a_minute)
{
    using W = ThrottleWait;
    constexpr auto C = ThrottleDimension::Character;
    constexpr auto E = ThrottleDimension::Egress;

    struct Case
    {
        const char* what;
        std::vector<LoginAttempt> attempts;
        std::optional<ThrottleWait> wait;
    };

    const std::vector<Case> cases = {
        {"none", {}, std::nullopt},
        {"one recent", {attempt(NOW - 1, "Герой")}, std::nullopt},
        {"59 and 10 s ago", {attempt(NOW - 59, "Герой", "a"), attempt(NOW - 10, "Герой", "b")}, W{1, C}},
        {"60 and 10 s ago", {attempt(NOW - 60, "Герой", "a"), attempt(NOW - 10, "Герой", "b")}, std::nullopt},
        {"two characters, one egress", {attempt(NOW - 30, "Другой"), attempt(NOW - 20, "Третий")}, W{30, E}},
        {"other egress and character",
         {attempt(NOW - 30, "Другой", "p"), attempt(NOW - 20, "Третий", "p")},
         std::nullopt},
        {"equal waits name the character", {attempt(NOW - 30, "Герой"), attempt(NOW - 5, "Герой")}, W{30, C}},
        {"character wait 40 over egress wait 10",
         {attempt(NOW - 50, "Другой"), attempt(NOW - 20, "Герой", "x"), attempt(NOW - 10, "Герой")},
         W{40, C}},
        {"egress wait 40 over character wait 10",
         {attempt(NOW - 50, "Герой", "x"),
          attempt(NOW - 5, "Герой", "y"),
          attempt(NOW - 20, "Другой"),
          attempt(NOW - 10, "Третий")},
         W{40, E}},
        {"the oldest of three",
         {attempt(NOW - 5, "Герой"), attempt(NOW - 45, "Герой"), attempt(NOW - 30, "Герой")},
         W{15, C}},
        {"names compare byte for byte", {attempt(NOW - 5, "герой", "a"), attempt(NOW - 6, "Герой", "b")}, std::nullopt},
        {"at now", {attempt(NOW, "Герой", "a"), attempt(NOW, "Герой", "b")}, W{60, C}},
        // A future stamp counts as made now: never more than the window.
        {"in the future", {attempt(NOW + 1000, "Герой", "a"), attempt(NOW - 10, "Герой", "b")}, W{50, C}},
        {"far future", {attempt(UINT64_MAX, "Герой", "a"), attempt(UINT64_MAX, "Герой", "b")}, W{60, C}},
    };
    for (const auto& c : cases)
    {
        const auto got = wait(c.attempts);
        EXPECT_EQ(got.has_value(), c.wait.has_value()) << c.what;
        if (got && c.wait)
        {
            EXPECT_EQ(got->retry_after_secs, c.wait->retry_after_secs) << c.what;
            EXPECT_EQ(got->dimension, c.wait->dimension) << c.what;
        }
    }
}

TEST(LoginThrottleWait, copes_with_a_clock_near_the_epoch)
{
    EXPECT_EQ(
        wait({attempt(0, "Герой", "a"), attempt(5, "Герой", "b")}, 10),
        (ThrottleWait{50, ThrottleDimension::Character}));
    EXPECT_EQ(
        wait({attempt(3, "Герой", "a"), attempt(5, "Герой", "b")}, 0),
        (ThrottleWait{60, ThrottleDimension::Character}));
    EXPECT_EQ(page::throttle_dimension_name(ThrottleDimension::Character), "character");
    EXPECT_EQ(page::throttle_dimension_name(ThrottleDimension::Egress), "egress");
}

TEST(FormatSeconds, writes_milliseconds_as_short_seconds)
{
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {2000, "2"},
        {1500, "1.5"},
        {1050, "1.05"},
        {1, "0.001"},
        {0, "0"},
        {999, "0.999"},
        {4294967295u, "4294967.295"},
        {10, "0.01"},
    };
    for (const auto& [millis, text] : cases)
    {
        EXPECT_EQ(page::format_seconds(millis), text) << millis;
    }
    EXPECT_EQ(page::format_wait_pair(std::nullopt, 4000), "? +4");
    EXPECT_EQ(page::format_wait_pair(1500, 1000), "1.5 +1");
    EXPECT_EQ(page::format_wait_pair(std::nullopt, 1), "? +0.001");
}

} // namespace

} // namespace login_throttle_test
