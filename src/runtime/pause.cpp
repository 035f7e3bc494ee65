/*
 * Runs one delay and returns the result of whichever wait ran, the supplied function or
 * sleep_for().
 */
#include "runtime/pause.hpp"

namespace rt
{

bool pause_for(const Pause& pause, std::chrono::milliseconds delay, const StopToken& stop)
{
    if (stop.stop_requested())
    {
        return false;
    }
    if (pause)
    {
        return pause(delay, stop);
    }
    return sleep_for(delay, stop);
}

} // namespace rt
