/*
 * Sorts local request paths by game host and paces repeated fetches. split_host_prefix gives the
 * host kind, which together with the method picks a RetrySchedule, and sleep_before_retry turns
 * one entry of that schedule into a logged wait. Nothing here keeps state between calls.
 */
#include "rozuz_ovezoz/proxy/routing.hpp"

#include <array>
#include <utility>

#include "common/log.hpp"

namespace rozuz_ovezoz::proxy::routing
{

namespace
{

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::proxy";

struct Prefix
{
    std::string_view text;
    HostKind kind;
};

constexpr std::array<Prefix, 3> PREFIXES = {{
    {"/__img", HostKind::Image},
    {"/__forum", HostKind::Forum},
    {"/__wiki", HostKind::Wiki},
}};

} // namespace

HostRoute split_host_prefix(std::string_view path)
{
    for (const Prefix& prefix : PREFIXES)
    {
        if (!path.starts_with(prefix.text))
        {
            continue;
        }
        const std::string_view rest = path.substr(prefix.text.size());
        // Without this boundary check "/__imgs/a" would match "/__img"; instead it falls through
        // to the main host with its path whole.
        if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
        {
            return HostRoute{prefix.kind, std::string(rest)};
        }
    }
    return HostRoute{HostKind::Main, std::string(path)};
}

bool is_auxiliary_main_path(std::string_view path)
{
    const std::string_view route = path.substr(0, path.find('?'));
    return route.ends_with("/pinfo.cgi") || route.ends_with("/logs.fcg") || route.ends_with("/pbots.cgi") ||
           route.ends_with("/services/service_stat.php");
}

RetrySchedule schedule_for(std::string_view method, HostKind kind, bool captcha_fetch)
{
    if (method != "GET" || captcha_fetch)
    {
        return {};
    }
    if (kind == HostKind::Image)
    {
        return RetrySchedule{{600, 2000}, true};
    }
    return RetrySchedule{{300, 600}, false};
}

std::uint64_t retry_delay_ms(const RetrySchedule& schedule, std::size_t attempt, std::uint64_t clock_nanos)
{
    // at() throws std::out_of_range for an attempt past the end, so an empty schedule throws for
    // every attempt.
    const std::uint64_t base = schedule.delays_ms.at(attempt);
    // The + 1 keeps the modulus above zero and lets the jitter reach half the base: 600 gives 0 to
    // 300, so a wait of 600 to 900 ms.
    const std::uint64_t jitter = schedule.jitter ? clock_nanos % (base / 2 + 1) : 0;
    return base + jitter;
}

std::uint64_t wall_clock_nanos()
{
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A negative count would leave a negative remainder below, which the unsigned cast would turn
    // into a huge number.
    if (since_epoch.count() < 0)
    {
        return 0;
    }
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return static_cast<std::uint64_t>(nanos % 1'000'000'000);
}

void sleep_before_retry(
    const RetrySchedule& schedule,
    std::size_t attempt,
    std::string_view label,
    const RetrySleep& sleep,
    const std::stop_token& stop)
{
    const std::uint64_t delay = retry_delay_ms(schedule, attempt, wall_clock_nanos());
    common::log::warn(LOG_TARGET, "{}; retry {} in {}ms", label, attempt + 1, delay);
    (void)rt::pause_for(sleep, std::chrono::milliseconds(delay), stop);
}

} // namespace rozuz_ovezoz::proxy::routing
