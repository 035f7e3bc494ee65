#include "platform/allocator.hpp"

#include <malloc.h>

#include "common/log.hpp"

namespace platform::allocator
{

void configure_allocator()
{
    if (mallopt(M_ARENA_MAX, ARENAS) != 1)
    {
        common::log::warn("platform::allocator", "allocator: could not limit its arenas");
    }
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(MAPPED_FROM)) != 1 ||
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(RETURNED_PAST)) != 1)
    {
        common::log::warn("platform::allocator", "allocator: could not keep its freed buffers");
    }
}

void release_start_memory()
{
    (void)malloc_trim(0);
}

} // namespace platform::allocator
