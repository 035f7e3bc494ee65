/*
 * Ends the process after leaving the text in the log and on stderr.
 */
#include "rozuz_ovezoz/tasks/channels.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/log.hpp"

namespace rozuz_ovezoz::tasks::channels
{

void fatal_stop(std::string_view text)
{
    common::log::error(LOG_TARGET, "{}", text);
    // The precision bounds the print, since a string_view need not be null-terminated.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace rozuz_ovezoz::tasks::channels
