/*
 * Drives a repeat limiter with a clock moved by hand and compares what reaches a log capture. A
 * kind's first line goes out at once; its repeats are held and come out as one count, when a later
 * line of that kind arrives after the interval, when flush_due runs, or when the limiter is
 * destroyed. The capture and the clock are declared before the limiter in each test, so that both
 * still exist when its destructor writes.
 */
#include "common/log_repeats.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace common_log_repeats_test
{

namespace
{

using namespace std::chrono_literals;
namespace log = common::log;
namespace repeats = common::log_repeats;

constexpr std::string_view TARGET = "platform::webview";
constexpr std::string_view REFUSED = "bridge: message refused: no token";

struct Stepped
{
    std::chrono::steady_clock::time_point now{};

    // The lambda holds a pointer to this object, so the object must stay in place for as long as a
    // limiter uses the clock. Each call reads the present value of now.
    repeats::Clock clock()
    {
        return [this] {
            return now;
        };
    }
};

std::string line(std::string_view text)
{
    return fmt::format("WARN {}: {}", TARGET, text);
}

TEST(RepeatLimiter, a_flood_of_one_kind_is_one_line_and_a_count_per_interval)
{
    log::ScopedCapture capture;
    Stepped time;
    {
        repeats::RepeatLimiter limiter(10s, time.clock());
        // 5000 steps of 100 us make half a second, well inside the 10 s interval: one line is
        // written and 4999 are held.
        for (int n = 0; n < 5000; ++n)
        {
            limiter.write(log::Level::Warn, TARGET, std::string(REFUSED));
            time.now += 100us;
        }
        EXPECT_EQ(capture.lines(), std::vector<std::string>{line(REFUSED)}) << "the rest of the interval is counted";

        // The next line after the interval writes the count, then itself.
        time.now += 10s;
        limiter.write(log::Level::Warn, TARGET, std::string(REFUSED));
        EXPECT_EQ(
            capture.lines(),
            (std::vector<std::string>{
                line(REFUSED),
                line(fmt::format("{} (4999 more within 10 s)", REFUSED)),
                line(REFUSED)}));
        // Falls in the interval begun by the line just written, so it is held until the closing
        // brace destroys the limiter.
        limiter.write(log::Level::Warn, TARGET, std::string(REFUSED));
    }
    // The limiter's end writes what it still holds.
    EXPECT_EQ(capture.lines().back(), line(fmt::format("{} (1 more within 10 s)", REFUSED)));
}

TEST(RepeatLimiter, kinds_are_counted_apart_and_a_quiet_kind_writes_no_count)
{
    log::ScopedCapture capture;
    Stepped time;
    repeats::RepeatLimiter limiter(10s, time.clock());
    limiter.write(log::Level::Warn, TARGET, "bridge: message refused: no token");
    limiter.write(log::Level::Warn, TARGET, "bridge: message refused: wrong token");
    // The text equals that of the first write, but the other target makes it a kind of its own.
    limiter.write(log::Level::Warn, "other::target", "bridge: message refused: no token");
    limiter.write(log::Level::Warn, TARGET, "bridge: message refused: wrong token");
    EXPECT_EQ(capture.lines().size(), 3u) << "each kind's first line is written";

    time.now += 9s;
    limiter.flush_due();
    EXPECT_EQ(capture.lines().size(), 3u) << "the interval has not ended";
    // Exactly 10 s have now passed, and that already counts as due. Only the kind with a held line
    // writes a count.
    time.now += 1s;
    limiter.flush_due();
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            line("bridge: message refused: no token"),
            line("bridge: message refused: wrong token"),
            "WARN other::target: bridge: message refused: no token",
            line("bridge: message refused: wrong token (1 more within 10 s)")}));
}

// Lines that name a path each: one kind, its first line written whole, the
// count naming the kind.
TEST(RepeatLimiter, lines_of_a_kind_of_their_own_are_counted_whatever_they_name)
{
    constexpr std::string_view KIND = "loopback: no front-end path";
    log::ScopedCapture capture;
    Stepped time;
    {
        repeats::RepeatLimiter limiter(10s, time.clock());
        for (int n = 0; n < 5000; ++n)
        {
            // The third argument is what repeats are matched by, the fourth is what gets written.
            // So /missing/0 appears whole, while the 4999 paths after it only add to the count.
            limiter.write(log::Level::Debug, TARGET, std::string(KIND), fmt::format("{}: /missing/{}", KIND, n));
        }
        limiter.write(log::Level::Debug, TARGET, "loopback: other", "loopback: other: /a");
        EXPECT_EQ(
            capture.lines(),
            (std::vector<std::string>{
                fmt::format("DEBUG {}: {}: /missing/0", TARGET, KIND),
                fmt::format("DEBUG {}: loopback: other: /a", TARGET)}));
        time.now += 10s;
        // Brings out the count and is then written itself. Nothing is held after it, so the
        // limiter's end adds no line.
        limiter.write(log::Level::Debug, TARGET, std::string(KIND), fmt::format("{}: /missing/again", KIND));
    }
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            fmt::format("DEBUG {}: {}: /missing/0", TARGET, KIND),
            fmt::format("DEBUG {}: loopback: other: /a", TARGET),
            fmt::format("DEBUG {}: {} (4999 more within 10 s)", TARGET, KIND),
            fmt::format("DEBUG {}: {}: /missing/again", TARGET, KIND)}));
}

TEST(RepeatLimiter, lines_past_the_kinds_it_tells_apart_are_counted_together)
{
    log::ScopedCapture capture;
    Stepped time;
    {
        repeats::RepeatLimiter limiter(10s, time.clock());
        // The clock stands still, so all these kinds share one interval. The first MAX_KINDS are
        // written in full; the last 40 go into one shared count that the destructor writes.
        for (std::size_t n = 0; n < repeats::MAX_KINDS + 40; ++n)
        {
            // An error text that quotes a byte position, say: each one a kind.
            limiter.write(log::Level::Warn, TARGET, fmt::format("bridge: message refused: bad JSON at {}", n));
        }
        EXPECT_EQ(capture.lines().size(), repeats::MAX_KINDS);
    }
    EXPECT_EQ(capture.lines().back(), line("40 more lines of other kinds held back within 10 s"));
}

} // namespace

} // namespace common_log_repeats_test
