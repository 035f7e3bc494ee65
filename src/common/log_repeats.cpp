/*
 * Writes the first line of each kind through at once and counts the rest of its interval under one
 * mutex. The interval opens with the first line after a flush, not on a fixed beat. Nothing here
 * runs on a timer: a later write, `flush_due` or the destructor notices the end and writes the
 * counts.
 */
#include "common/log_repeats.hpp"

#include <fmt/format.h>

namespace common::log_repeats
{

RepeatLimiter::RepeatLimiter(std::chrono::steady_clock::duration interval, Clock clock)
    : interval_(interval)
    , clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{}

RepeatLimiter::~RepeatLimiter()
{
    std::lock_guard lock(mutex_);
    flush_locked();
}

void RepeatLimiter::write(log::Level level, std::string_view target, std::string text)
{
    const std::string kind = text;
    // The text is moved into the kind, so the view passed beside it must look at the copy.
    write(level, target, std::move(text), kind);
}

void RepeatLimiter::write(log::Level level, std::string_view target, std::string kind, std::string_view text)
{
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    if (started_ && now - *started_ >= interval_)
    {
        // Flushing comes before the lookup, so this line opens the new interval and is written,
        // not counted into the old one.
        flush_locked();
    }
    if (!started_)
    {
        started_ = now;
    }
    auto key = std::make_pair(std::string(target), std::move(kind));
    if (const auto found = held_.find(key); found != held_.end())
    {
        ++found->second.count;
        return;
    }
    if (held_.size() >= MAX_KINDS)
    {
        if (!others_)
        {
            // The 33rd kind lends its target and level to the shared count. Its own line was never
            // written, so it counts too.
            others_.emplace(std::move(key.first), Held{.level = level, .count = 0});
        }
        ++others_->second.count;
        return;
    }
    log::write(level, key.first, std::string(text));
    held_.emplace(std::move(key), Held{.level = level, .count = 0});
}

void RepeatLimiter::flush_due()
{
    std::lock_guard lock(mutex_);
    if (started_ && clock_() - *started_ >= interval_)
    {
        flush_locked();
    }
}

void RepeatLimiter::flush_locked()
{
    // Whole seconds, rounded down: 1500 ms reads as 1 s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval_).count();
    for (const auto& [key, held] : held_)
    {
        if (held.count > 0)
        {
            log::write(held.level, key.first, fmt::format("{} ({} more within {} s)", key.second, held.count, seconds));
        }
    }
    if (others_)
    {
        log::write(
            others_->second.level,
            others_->first,
            fmt::format("{} more lines of other kinds held back within {} s", others_->second.count, seconds));
    }
    held_.clear();
    others_.reset();
    started_.reset();
}

} // namespace common::log_repeats
