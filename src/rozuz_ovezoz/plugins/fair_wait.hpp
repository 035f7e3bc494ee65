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

namespace rozuz_ovezoz::plugins
{

class FairWait
{
public:
    // Reorders `sources`; a ready outcome's index points into the new order.
    [[nodiscard]] rt::WaitOutcome operator()(
        std::vector<rt::Waitable*>& sources,
        rt::Instant deadline,
        const rt::StopToken& stop)
    {
        if (!sources.empty())
        {
            const std::size_t start = std::uniform_int_distribution<std::size_t>(0, sources.size() - 1)(random_);
            std::ranges::rotate(sources, sources.begin() + static_cast<std::ptrdiff_t>(start));
        }
        return rt::wait_any(std::span<rt::Waitable* const>(sources), deadline, stop);
    }

private:
    std::minstd_rand random_{std::random_device{}()};
};

} // namespace rozuz_ovezoz::plugins
