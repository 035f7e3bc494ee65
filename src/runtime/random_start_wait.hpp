#pragma once

// A wait on a driver's sources that starts from a random one each time, so
// that no ready source starves the others.
//
// Thread: the owning driver's task.

#include <algorithm>
#include <cstddef>
#include <random>
#include <span>
#include <vector>

#include "runtime/select.hpp"

namespace rt
{

class RandomStartWait
{
public:
    // Reorders `sources`; a ready outcome's index points into the new order.
    [[nodiscard]] WaitOutcome operator()(std::vector<Waitable*>& sources, Instant deadline, const StopToken& stop)
    {
        if (!sources.empty())
        {
            const std::size_t start = std::uniform_int_distribution<std::size_t>(0, sources.size() - 1)(random_);
            std::ranges::rotate(sources, sources.begin() + static_cast<std::ptrdiff_t>(start));
        }
        return wait_any(std::span<Waitable* const>(sources), deadline, stop);
    }

private:
    std::minstd_rand random_{std::random_device{}()};
};

} // namespace rt
