/*
 * Works out how long a login must wait by running the same window rule over the recorded attempts
 * twice, once matching the character and once the egress, and reports the longer wait with the
 * rule that asked for it. It keeps no state: the caller hands in both the attempts and the clock.
 * The other functions turn milliseconds into short decimal texts.
 */
#include "ruzad_ived/page/login_throttle.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace ruzad_ived::page
{

namespace
{

// The wait one rule asks for: with two or more recent attempts, until the
// oldest of them leaves the window.
template <class Matches>
std::optional<std::uint64_t> rule_wait(std::span<const LoginAttempt> attempts, std::uint64_t now, Matches matches)
{
    std::size_t recent = 0;
    std::uint64_t oldest_age = 0;
    for (const LoginAttempt& attempt : attempts)
    {
        if (!matches(attempt))
        {
            continue;
        }
        // A stamp in the future counts as made now, so no wait outlasts
        // the window.
        const std::uint64_t age = attempt.at >= now ? 0 : now - attempt.at;
        // An attempt exactly 60 seconds old is already outside, so a counted age is at most 59 and
        // the wait returned below is 1 to 60, not 0.
        if (age >= LOGIN_WINDOW_SECS)
        {
            continue;
        }
        ++recent;
        oldest_age = std::max(oldest_age, age);
    }
    if (recent < 2)
    {
        return std::nullopt;
    }
    // Matching attempts aged 50 and 10 seconds give 60 - 50 = 10.
    return LOGIN_WINDOW_SECS - oldest_age;
}

} // namespace

std::string_view throttle_dimension_name(ThrottleDimension dimension)
{
    return dimension == ThrottleDimension::Character ? "character" : "egress";
}

std::optional<ThrottleWait> login_throttle_wait(
    std::span<const LoginAttempt> attempts,
    std::uint64_t now,
    const LoginKey& key)
{
    const auto character =
        rule_wait(attempts, now, [&](const LoginAttempt& a) { return a.character == key.character; });
    const auto egress = rule_wait(attempts, now, [&](const LoginAttempt& a) { return a.egress == key.egress; });
    // The egress must ask for a strictly longer wait; on a tie the character is reported.
    if (egress && (!character || *egress > *character))
    {
        return ThrottleWait{.retry_after_secs = *egress, .dimension = ThrottleDimension::Egress};
    }
    if (character)
    {
        return ThrottleWait{.retry_after_secs = *character, .dimension = ThrottleDimension::Character};
    }
    return std::nullopt;
}

std::string format_seconds(std::uint32_t millis)
{
    const std::uint32_t whole = millis / 1000;
    const std::uint32_t rest = millis % 1000;
    if (rest == 0)
    {
        return fmt::format("{}", whole);
    }
    // The padding keeps the place value: 1050 leaves 50, which becomes "050" and then "05", not
    // "5". The loop stops at a digit because `rest` is not 0 here.
    std::string fraction = fmt::format("{:03}", rest);
    while (fraction.ends_with('0'))
    {
        fraction.pop_back();
    }
    return fmt::format("{}.{}", whole, fraction);
}

std::string format_wait_pair(std::optional<std::uint32_t> first_millis, std::uint32_t second_millis)
{
    return fmt::format(
        "{} +{}",
        first_millis ? format_seconds(*first_millis) : std::string("?"),
        format_seconds(second_millis));
}

} // namespace ruzad_ived::page
