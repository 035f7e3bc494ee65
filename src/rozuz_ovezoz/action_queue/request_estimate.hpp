#pragma once

// The engine's estimate of how long one game request takes: the last
// measured round trip of the server clock's button page, a plain game
// request the engine makes on its own, else a default until one is measured.
// Time estimates that count requests made (the auto-siege's clicks) read it.
//
// Thread: any; one atomic value.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace rozuz_ovezoz::action_queue::request_estimate
{

inline constexpr std::uint32_t DEFAULT_MS = 300;

class RequestEstimate
{
public:
    // Whole milliseconds, saturating at the 32-bit limit.
    void measured(std::chrono::nanoseconds took);

    [[nodiscard]] std::uint32_t current_ms() const;

private:
    std::atomic<std::uint32_t> ms_{DEFAULT_MS};
};

} // namespace rozuz_ovezoz::action_queue::request_estimate
