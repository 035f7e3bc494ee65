#pragma once

// How the C library's allocator treats the client's large buffers. A game page
// and its rewrite take a few hundred kilobytes each; left to itself the
// allocator raises its threshold for mapping such blocks after the first few
// are freed and then keeps every later one in the arena of the thread that
// made it, across dozens of threads, so the resident size grows with every
// page. A fixed threshold gives each large buffer back to the system when it
// is freed.

#include <cstddef>

namespace platform::allocator
{

// Blocks of at least this size are mapped on their own and unmapped when freed.
inline constexpr std::size_t LARGE_BLOCK_BYTES = 128 * 1024;

// Called once, early in the process, before the threads start.
void configure_allocator();

} // namespace platform::allocator
