#include "platform/system/allocator.hpp"

#include <condition_variable>
#include <mutex>

#include <malloc.h>
#include <pthread.h>

#include "common/log.hpp"

namespace platform::system::allocator
{

void configure_allocator()
{
    if (mallopt(M_ARENA_MAX, ARENAS) != 1)
    {
        common::log::warn("platform::system::allocator", "allocator: could not limit its arenas");
    }
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(MAPPED_FROM)) != 1 ||
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(RETURNED_PAST)) != 1)
    {
        common::log::warn("platform::system::allocator", "allocator: could not keep its freed buffers");
    }
}

FreeMemoryReturner::FreeMemoryReturner()
    : thread_([](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        bool free_before = false;
        pthread_setname_np(pthread_self(), "kd-free-memory");
        std::unique_lock lock(mutex);
        while (true)
        {
            (void)wake.wait_for(lock, stop, RELEASE_CHECK_EVERY, [] { return false; });
            if (stop.stop_requested())
            {
                return;
            }
            const bool free_now = mallinfo2().fordblks >= RELEASE_PAST;
            if (free_now && free_before)
            {
                (void)malloc_trim(0);
                free_before = false;
                continue;
            }
            free_before = free_now;
        }
    })
{}

FreeMemoryReturner::~FreeMemoryReturner() = default;

void release_start_memory()
{
    (void)malloc_trim(0);
}

} // namespace platform::system::allocator
