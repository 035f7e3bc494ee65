#pragma once

// Notices that the computer slept: every 30 s it compares how far the wall
// clock moved with how far the process's monotonic clock moved, and a wall
// clock a minute or more ahead is logged and published on `sleep_signal`.
// A wall clock set forward looks the same and is reported the same way.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "runtime/wait.hpp"
#include "runtime/watch.hpp"

namespace rozuz_ovezoz::watches::sleep_watch
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::sleep_watch";
inline constexpr std::chrono::seconds CHECK_PERIOD{30};

// The last gap found, in whole seconds; none until the first.
using SleepSignal = rt::WatchSender<std::optional<std::uint64_t>>;

// The clocks the watch reads and the pause between checks; tests put their
// own in. `pause` answers false to end the watch.
struct Clocks
{
    std::function<rt::Instant()> monotonic = [] {
        return rt::Clock::now();
    };
    std::function<std::uint64_t()> wall_ms;
    std::function<bool(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds d) {
        return rt::sleep_for(d);
    };
};

// The readings of the previous check.
class SleepWatch
{
public:
    SleepWatch(rt::Instant monotonic, std::uint64_t wall_ms)
        : monotonic_(monotonic)
        , wall_ms_(wall_ms)
    {}

    // Takes new readings; logs and answers the gap in seconds when the wall
    // clock ran at least 60000 ms ahead of the process since the last check.
    std::optional<std::uint64_t> check(rt::Instant monotonic, std::uint64_t wall_ms);

private:
    rt::Instant monotonic_;
    std::uint64_t wall_ms_;
};

// The service task: checks every 30 s and publishes each gap.
void run_sleep_watch(SleepSignal& signal, Clocks clocks = {});

} // namespace rozuz_ovezoz::watches::sleep_watch
