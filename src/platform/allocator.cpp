#include "platform/allocator.hpp"

#include <malloc.h>

#include "common/log.hpp"

namespace platform::allocator
{

void configure_allocator()
{
    // A set threshold also turns off the allocator's own raising of it.
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(LARGE_BLOCK_BYTES)) != 1)
    {
        common::log::warn("platform::allocator", "allocator: could not fix the mapping threshold");
    }
}

} // namespace platform::allocator
