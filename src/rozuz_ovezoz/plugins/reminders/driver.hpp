#pragma once

// The reminders driver: keeps the active character's reminders, wakes when
// one comes due, tells the player and prunes what fired from the stored list.
//
// Thread: one task; owns its list.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "runtime/channel.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::reminders
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::reminders";

struct RemindersPorts
{
    std::function<std::uint64_t()> local_now_ms;
    // The anchored server time of day (ms), none while the anchor is cold.
    std::function<std::optional<std::uint32_t>()> server_ms_of_day;
    std::function<void(std::string text)> chat_line;
    std::function<void(std::string text)> notify;
    // Removes the fired ids from the stored section and pushes the settings.
    std::function<std::expected<void, std::string>(const std::unordered_set<std::string>& fired)> prune;
    rt::StopToken stop;
};

// Ends when the channel closes or on the stop.
void run_reminders_driver(RemindersPorts ports, rt::Receiver<nlohmann::json> events);

} // namespace rozuz_ovezoz::plugins::reminders
