#pragma once

// Lines that outside input can repeat at will (a page's script refused in a
// loop) written once per interval with a count, so a flood cannot push every
// other line out of the rotated log. A line's kind is its target and text,
// or a text of its own for lines that differ in what they name (a path): the
// first of a kind in an interval is written at once, the others of that
// interval are counted, and the count is written (with the kind's text) by
// the first line of any kind after the interval, by `flush_due`, or when the
// limiter goes.
//
// Thread: any; calls are serialised.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/log.hpp"

namespace common::log_repeats
{

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// Kinds told apart within one interval; lines of further kinds are counted
// together until it ends.
inline constexpr std::size_t MAX_KINDS = 32;

class RepeatLimiter
{
public:
    // `clock` defaults to the steady clock.
    explicit RepeatLimiter(std::chrono::steady_clock::duration interval, Clock clock = {});
    ~RepeatLimiter();
    RepeatLimiter(const RepeatLimiter&) = delete;
    RepeatLimiter& operator=(const RepeatLimiter&) = delete;

    void write(log::Level level, std::string_view target, std::string text);
    // Of the kind `kind`: `text` is written when it is the kind's first line
    // in the interval, and the count names `kind`.
    void write(log::Level level, std::string_view target, std::string kind, std::string_view text);

    // Writes the counts of an interval that has ended.
    void flush_due();

private:
    struct Held
    {
        log::Level level = log::Level::Warn;
        std::uint64_t count = 0;
    };

    void flush_locked();

    std::chrono::steady_clock::duration interval_;
    Clock clock_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> started_;
    // Keyed by target, then text.
    std::map<std::pair<std::string, std::string>, Held> held_;
    std::optional<std::pair<std::string, Held>> others_;
};

} // namespace common::log_repeats
