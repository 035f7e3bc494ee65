/*
 * Works out the pause between clicks in two ways, one fixed estimate and one random draw, from a
 * settings copy that callers take out of the shared slot.
 */
#include "rozuz_ovezoz/action_queue/click_pause.hpp"

#include <algorithm>
#include <random>

namespace rozuz_ovezoz::action_queue::click_pause
{

std::uint32_t planned_ms(const ClickPause& pause)
{
    return pause.fixed_ms.value_or(std::min(pause.low_ms, pause.high_ms));
}

std::chrono::milliseconds draw(const ClickPause& pause)
{
    if (pause.fixed_ms)
    {
        return std::chrono::milliseconds(*pause.fixed_ms);
    }
    thread_local std::mt19937 random{std::random_device{}()};
    // The distribution needs low <= high, so 350 and 150 draw from 150 to 350.
    const auto [low, high] = std::minmax(pause.low_ms, pause.high_ms);
    return std::chrono::milliseconds(std::uniform_int_distribution<std::uint32_t>(low, high)(random));
}

ClickPause current(ClickPauseSlot& slot)
{
    return *rozuz_ovezoz::locks::lock_named(slot, CLICK_PAUSE_SLOT);
}

} // namespace rozuz_ovezoz::action_queue::click_pause
