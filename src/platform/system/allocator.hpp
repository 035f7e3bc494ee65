#pragma once

// How the C library's allocator treats the client's buffers. A game page and
// its rewrite take a few hundred kilobytes each, made and freed on whichever
// of dozens of threads served the page. Left to itself the allocator gives
// each thread an arena of its own, and the freed buffers stay spread over all
// of them, so the resident size grows with the threads that ever held a page.
// One arena keeps it flat; the small blocks of each thread still come from its
// own cache, without the arena's lock.
//
// Left to itself the allocator also hands the freed top of its heap back to
// the system as soon as a few megabytes lie free there, which a page's
// buffers do every time they are freed together, and it maps each buffer past
// a threshold of its own for itself: the next page then faults its buffers in
// afresh, and the rewrite of a large page spends half its time in the kernel.
// So buffers up to `MAPPED_FROM` (as large as the largest game answer) come
// from the heap, and its top goes back only past `RETURNED_PAST` free; the
// resident size still stays flat, at most that much above what the work in
// flight needs.

#include <chrono>
#include <cstddef>
#include <thread>

namespace platform::system::allocator
{

inline constexpr int ARENAS = 1;
inline constexpr std::size_t MAPPED_FROM = std::size_t{32} << 20;
inline constexpr std::size_t RETURNED_PAST = std::size_t{64} << 20;

// Called once, early in the process, before the threads start.
void configure_allocator();

// The heap's free memory is looked at every `RELEASE_CHECK_EVERY`; found at
// `RELEASE_PAST` or more at two looks running, it goes back to the system. A
// page's buffers are still reused while pages come; a client that waits
// between them does not keep the tens of megabytes they freed, a share that
// dozens of clients on one machine would each hold.
inline constexpr std::chrono::seconds RELEASE_CHECK_EVERY{10};
inline constexpr std::size_t RELEASE_PAST = std::size_t{8} << 20;

// The looks, on a thread of its own from construction to destruction.
class FreeMemoryReturner
{
public:
    FreeMemoryReturner();
    ~FreeMemoryReturner();
    FreeMemoryReturner(const FreeMemoryReturner&) = delete;
    FreeMemoryReturner& operator=(const FreeMemoryReturner&) = delete;

private:
    std::jthread thread_;
};

// Gives the system back what the start freed (the map's decode, the data
// files' parse): with the top kept as above, it would stay resident for good.
// Called once, when the engine is up.
void release_start_memory();

} // namespace platform::system::allocator
