#pragma once

// How often a feature wants the location's user list: a feature that
// switches on asks the chat driver for its own fast interval and for a list
// at once; switching off gives the interval back.
//
// Thread: any.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/chat/records/command.hpp"

namespace rozuz_ovezoz::plugins::chat::roster_mode
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::chat";
inline constexpr std::uint64_t IDLE_INTERVAL_MS = 10000;

// "location_monitor" for key 0, "doctor" for the others.
[[nodiscard]] std::string_view requester_name(std::uint8_t key);
// The interval of a switched-on requester: 10000 ms for the location
// monitor; 7000, 7000 and 1000 ms for the doctor's keys 1 to 3.
[[nodiscard]] std::uint64_t fast_interval(std::uint8_t key);

// Puts the user-list reload on the chat driver's channel without waiting;
// fails only on a closed channel: "chat refresh command: channel closed".
[[nodiscard]] std::expected<void, std::string> send_refresh(
    const events::event_sender::EventSender<ChatCommand>& chat,
    bool coalesce);

// Puts the position-changed command with `now_ms` on the chat driver's
// channel without waiting; fails only on a closed channel.
[[nodiscard]] std::expected<void, std::string> send_position_changed(
    const events::event_sender::EventSender<ChatCommand>& chat,
    std::uint64_t now_ms);

// Puts the interval request of requester `key` on the chat driver's channel
// without waiting; fails only on a closed channel:
// "chat userlist-interval command: channel closed".
[[nodiscard]] std::expected<void, std::string> push_userlist_interval(
    const events::event_sender::EventSender<ChatCommand>& chat,
    std::uint8_t key,
    std::uint64_t interval_ms);

// Nothing when `was_on` equals `now_on`; failures are logged.
void apply_chat_roster_mode(
    const events::event_sender::EventSender<ChatCommand>& chat,
    std::uint8_t key,
    bool was_on,
    bool now_on);

} // namespace rozuz_ovezoz::plugins::chat::roster_mode
