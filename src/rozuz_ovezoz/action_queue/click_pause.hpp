#pragma once

// The engine's pause between paced clicks (the late city defence bids, the
// fort's attack and statue): a fixed number of milliseconds, or, without
// one, a range from which each pause is drawn.
//
// Thread: any; the slot is a named mutex held for one read or write.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"

namespace rozuz_ovezoz::action_queue::click_pause
{

inline constexpr std::string_view CLICK_PAUSE_SLOT = "click_pause";

struct ClickPause
{
    std::optional<std::uint32_t> fixed_ms;
    std::uint32_t low_ms = 150;
    std::uint32_t high_ms = 350;
};

using ClickPauseSlot = rozuz_ovezoz::locks::Mutex<ClickPause>;

// The fixed value, else the range's lower end: what a time estimate counts.
[[nodiscard]] std::uint32_t planned_ms(const ClickPause& pause);

// The fixed value, else a whole number drawn uniformly from the range (the
// ends swapped when given the wrong way round).
[[nodiscard]] std::chrono::milliseconds draw(const ClickPause& pause);

[[nodiscard]] ClickPause current(ClickPauseSlot& slot);

} // namespace rozuz_ovezoz::action_queue::click_pause
