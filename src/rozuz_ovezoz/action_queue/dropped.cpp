/*
 * Gives callers their own string of the shared dropped-action text.
 */
#include "rozuz_ovezoz/action_queue/dropped.hpp"

namespace rozuz_ovezoz::action_queue::dropped
{

std::string action_dropped_error()
{
    return std::string(DROPPED_TEXT);
}

} // namespace rozuz_ovezoz::action_queue::dropped
