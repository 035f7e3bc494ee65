#pragma once

// How the C library's allocator treats the client's buffers. A game page and
// its rewrite take a few hundred kilobytes each, made and freed on whichever
// of dozens of threads served the page. Left to itself the allocator gives
// each thread an arena of its own, and the freed buffers stay spread over all
// of them, so the resident size grows with the threads that ever held a page.
// One arena keeps it flat; the small blocks of each thread still come from its
// own cache, without the arena's lock. (A fixed mapping or trim threshold
// would keep it flat too, but maps and faults in every page buffer anew: the
// rewrite of a page then takes several times longer.)

namespace platform::allocator
{

inline constexpr int ARENAS = 1;

// Called once, early in the process, before the threads start.
void configure_allocator();

} // namespace platform::allocator
