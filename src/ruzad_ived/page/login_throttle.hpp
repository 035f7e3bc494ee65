#pragma once

// Whether a new login must wait, from the login guard's recorded attempts,
// and the short seconds texts of the gathering messages. Part of the page
// module; all pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ruzad_ived::page
{

// The login guard's record of one attempt ("login_attempts.json").
struct LoginAttempt
{
    // Unix time in whole seconds.
    std::uint64_t at = 0;
    std::string character;
    // The outgoing route; "direct" without a proxy.
    std::string egress;

    friend bool operator==(const LoginAttempt&, const LoginAttempt&) = default;
};

struct LoginKey
{
    std::string_view character;
    std::string_view egress;
};

enum class ThrottleDimension : std::uint8_t
{
    Character,
    Egress,
};

// "character" or "egress".
[[nodiscard]] std::string_view throttle_dimension_name(ThrottleDimension dimension);

struct ThrottleWait
{
    std::uint64_t retry_after_secs = 0;
    ThrottleDimension dimension = ThrottleDimension::Character;

    friend bool operator==(const ThrottleWait&, const ThrottleWait&) = default;
};

// Attempts count within this window.
inline constexpr std::uint64_t LOGIN_WINDOW_SECS = 60;

// A second attempt within the window, on the same character or the same
// egress, waits until the older one leaves it. `now` is Unix seconds.
[[nodiscard]] std::optional<ThrottleWait> login_throttle_wait(
    std::span<const LoginAttempt> attempts,
    std::uint64_t now,
    const LoginKey& key);

// Milliseconds as seconds: "2", "1.5", "1.05", "0.001".
[[nodiscard]] std::string format_seconds(std::uint32_t millis);

// "1.5 +4", or "? +1" without the first duration.
[[nodiscard]] std::string format_wait_pair(std::optional<std::uint32_t> first_millis, std::uint32_t second_millis);

} // namespace ruzad_ived::page
