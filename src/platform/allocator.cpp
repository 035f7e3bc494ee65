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
}

} // namespace platform::allocator
