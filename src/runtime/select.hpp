#pragma once

// Waiting on several receivers, a notify, a deadline and a stop token at once:
// the shape of every driver loop.
//
//     rt::Select select;
//     auto events = select.add(receiver.waitable());
//     auto poke = select.add(notify);
//     auto outcome = select.wait_until(deadline, stop);
//     if (outcome.kind == rt::WaitOutcome::Kind::Ready && outcome.index == events) ...

#include <cstddef>
#include <vector>

#include "runtime/wait.hpp"

namespace rt
{

class Select
{
public:
    // Adds a source and returns its index; earlier sources win when several are ready.
    std::size_t add(Waitable& source)
    {
        sources_.push_back(&source);
        return sources_.size() - 1;
    }

    [[nodiscard]] WaitOutcome wait_until(Instant deadline, const StopToken& stop = {}) const
    {
        return wait_any(sources_, deadline, stop);
    }

    [[nodiscard]] WaitOutcome wait(const StopToken& stop = {}) const
    {
        return wait_any(sources_, never(), stop);
    }

private:
    std::vector<Waitable*> sources_;
};

// Ticks every period. The first tick is at once; ticks missed while the owner
// was busy are skipped, not caught up in a burst.
class Interval
{
public:
    explicit Interval(Clock::duration period, Instant start = Clock::now())
        : period_(period)
        , next_(start)
    {}

    // Sleeps until the next tick; false when stopped first.
    bool tick(const StopToken& stop = {})
    {
        if (!sleep_until(next_, stop))
        {
            return false;
        }
        advance(Clock::now());
        return true;
    }

    // The moment of the next tick, for use as a `Select` deadline.
    [[nodiscard]] Instant next_deadline() const
    {
        return next_;
    }

    // After a `Select` ended on the deadline: moves to the following tick.
    void advance(Instant now)
    {
        next_ += period_;
        if (next_ <= now)
        {
            auto behind = (now - next_) / period_ + 1;
            next_ += behind * period_;
        }
    }

    void reset(Instant now = Clock::now())
    {
        next_ = now + period_;
    }

private:
    Clock::duration period_;
    Instant next_;
};

} // namespace rt
