// The login guard over fake ports: attempts held in memory and a fixed
// clock; no folder and no engine.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/session/login_guard.hpp"

namespace login_guard_ports_test
{

namespace
{

namespace lg = rozuz_ovezoz::session::login_guard;
using lg::LoginAttempt;
using lg::ThrottleDimension;
using lg::ThrottleWait;

constexpr std::uint64_t NOW = 1'000'000;

struct FakeStore
{
    std::vector<LoginAttempt> attempts;
    std::optional<std::string> write_error;
    std::vector<std::uint64_t> asked;

    lg::GuardPorts ports()
    {
        return lg::GuardPorts{
            .recent =
                [this](std::uint64_t now) {
                    asked.push_back(now);
                    return attempts;
                },
            .record = [this](const LoginAttempt& attempt) -> std::expected<void, std::string> {
                if (write_error)
                {
                    return std::unexpected(*write_error);
                }
                attempts.push_back(attempt);
                return {};
            },
            .now = [] { return NOW; },
        };
    }
};

LoginAttempt at(std::uint64_t ago, std::string character, std::string egress)
{
    return LoginAttempt{.at = NOW - ago, .character = std::move(character), .egress = std::move(egress)};
}

TEST(LoginGuardPorts, a_third_login_within_the_window_is_refused_until_the_oldest_leaves_it)
{
    struct Case
    {
        const char* name;
        std::vector<LoginAttempt> attempts;
        lg::LoginRateKey key;
        std::optional<ThrottleWait> wait;
    };

    const lg::LoginRateKey hero{"hero", "direct"};
    const Case cases[] = {
        {"nothing recorded", {}, hero, std::nullopt},
        {"one attempt is allowed a second", {at(5, "hero", "direct")}, hero, std::nullopt},
        {"two of the character",
         {at(10, "hero", "a"), at(3, "hero", "b")},
         hero,
         ThrottleWait{.retry_after_secs = 50, .dimension = ThrottleDimension::Character}},
        {"two through the egress",
         {at(20, "x", "direct"), at(1, "y", "direct")},
         hero,
         ThrottleWait{.retry_after_secs = 40, .dimension = ThrottleDimension::Egress}},
        {"the longer wait wins",
         {at(30, "hero", "a"), at(2, "hero", "b"), at(5, "x", "direct"), at(4, "y", "direct")},
         hero,
         ThrottleWait{.retry_after_secs = 55, .dimension = ThrottleDimension::Egress}},
        {"older than the window", {at(60, "hero", "direct"), at(70, "hero", "direct")}, hero, std::nullopt},
        {"other characters elsewhere", {at(1, "x", "a"), at(2, "x", "a")}, hero, std::nullopt},
        {"stamped in the future counts as now",
         {LoginAttempt{.at = NOW + 500, .character = "hero", .egress = "a"}, at(0, "hero", "b")},
         hero,
         ThrottleWait{.retry_after_secs = 60, .dimension = ThrottleDimension::Character}},
    };
    for (const Case& c : cases)
    {
        FakeStore store{.attempts = c.attempts, .write_error = {}, .asked = {}};
        EXPECT_EQ(lg::check_login_throttle(store.ports(), c.key), c.wait) << c.name;
        EXPECT_EQ(store.asked, (std::vector<std::uint64_t>{NOW})) << c.name;
    }
}

TEST(LoginGuardPorts, a_claim_records_the_attempt_now_or_answers_the_write_error)
{
    FakeStore store;
    ASSERT_TRUE(lg::claim_login_attempt(store.ports(), lg::login_rate_key("hero", std::nullopt)));
    ASSERT_TRUE(lg::claim_login_attempt(store.ports(), lg::login_rate_key("hero", "socks5h://p:1")));
    EXPECT_EQ(
        store.attempts,
        (std::vector<LoginAttempt>{
            {.at = NOW, .character = "hero", .egress = "direct"},
            {.at = NOW, .character = "hero", .egress = "socks5h://p:1"}}));
    EXPECT_EQ(
        lg::check_login_throttle(store.ports(), lg::login_rate_key("hero", std::nullopt)),
        (ThrottleWait{.retry_after_secs = 60, .dimension = ThrottleDimension::Character}));

    store.write_error = "disk full";
    const auto failed = lg::claim_login_attempt(store.ports(), lg::login_rate_key("hero", std::nullopt));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "disk full");
    EXPECT_EQ(store.attempts.size(), 2u);
}

TEST(LoginGuardPorts, the_throttle_answer)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> character;
        std::vector<LoginAttempt> attempts;
        const char* answer;
    };

    const Case cases[] = {
        {"no character", std::nullopt, {at(1, "x", "direct"), at(2, "y", "direct")}, R"({"retry_after_secs":0})"},
        {"an empty character", std::string(), {}, R"({"retry_after_secs":0})"},
        {"free", std::string("hero"), {at(5, "hero", "direct")}, R"({"retry_after_secs":0})"},
        // The character's latest egress is the proxy's, not the session's direct road.
        {"the latest egress",
         std::string("hero"),
         {at(10, "hero", "http://p:1"), at(5, "other", "http://p:1")},
         R"({"retry_after_secs":50,"dimension":"egress"})"},
        {"the character",
         std::string("hero"),
         {at(30, "hero", "a"), at(20, "hero", "b")},
         R"({"retry_after_secs":30,"dimension":"character"})"},
    };
    for (const Case& c : cases)
    {
        FakeStore store{.attempts = c.attempts, .write_error = {}, .asked = {}};
        EXPECT_EQ(lg::login_throttle_answer(store.ports(), c.character, std::nullopt).dump(), c.answer) << c.name;
    }
}

} // namespace

} // namespace login_guard_ports_test
