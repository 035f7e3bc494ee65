#pragma once

// The window of recent game requests that the storm guard reads: every game
// request is noted with its label, and entries older than the window go.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/locks/locks.hpp"

namespace rozuz_ovezoz::proxy_state::request_window
{

inline constexpr std::string_view SLOT = "proxy_state.request_storm";

struct RequestWindow
{
    std::optional<std::uint64_t> storm_warn_until;             // Unix ms
    std::optional<std::uint64_t> battle_storm_warn_until;      // Unix ms
    std::deque<std::pair<std::uint64_t, std::string>> entries; // (Unix ms, label), oldest first; grows as needed
    std::uint64_t window_ms = 10000;
    std::size_t threshold = 150;
    std::uint64_t hold_ms = 60000;
};

// Drops entries older than the window; all of them when the newest lies more
// than a window ahead of `now` (the clock went back).
void prune_rate_window(RequestWindow& window, std::uint64_t now_ms);

// Prunes at `now_ms` and appends (now, label).
void note_request(RequestWindow& window, std::uint64_t now_ms, std::string_view label);

// The wall clock in Unix milliseconds, 0 before 1970.
[[nodiscard]] std::uint64_t unix_now_ms();

// Records one outgoing game request under the slot's lock.
void note_upstream_request(locks::Mutex<RequestWindow>& slot, std::string_view label);

} // namespace rozuz_ovezoz::proxy_state::request_window
