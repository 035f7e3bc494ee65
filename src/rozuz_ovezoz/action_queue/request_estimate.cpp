/*
 * Keeps the latest measured duration in one relaxed atomic; each measurement replaces the one
 * before, with no averaging.
 */
#include "rozuz_ovezoz/action_queue/request_estimate.hpp"

#include <algorithm>
#include <limits>

namespace rozuz_ovezoz::action_queue::request_estimate
{

void RequestEstimate::measured(std::chrono::nanoseconds took)
{
    // The cast drops fractions, so 1.9 ms becomes 1; clamping then keeps negative or huge values
    // from wrapping in 32 bits.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    const auto clamped = std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::uint32_t>::max());
    ms_.store(static_cast<std::uint32_t>(clamped), std::memory_order_relaxed);
}

std::uint32_t RequestEstimate::current_ms() const
{
    return ms_.load(std::memory_order_relaxed);
}

} // namespace rozuz_ovezoz::action_queue::request_estimate
