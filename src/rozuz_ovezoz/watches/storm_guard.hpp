#pragma once

// Watches the window of recent game requests and reports floods in the log,
// naming the busiest request labels; a runaway is also told to the front end.
// It only reports: no request is delayed, dropped or refused because of it.

#include <cstdint>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::watches::storm_guard
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::storm_guard";
// Battle turns pace themselves; a flood of them is a burst, not a runaway.
inline constexpr std::string_view EXEMPT_LABEL = "battle turn";
// {count, labels}, at most once a minute while a runaway lasts.
inline constexpr std::string_view RUNAWAY_EVENT = "storm:runaway";

// The three busiest labels, "c ×9, a ×5, b ×5": by count, then by label.
[[nodiscard]] std::string busiest_labels(const proxy_state::request_window::RequestWindow& window);

// One look at the window at `now_ms`: prunes it and logs a burst or a runaway
// report when the window is over its limit and that kind's cooldown is over;
// a runaway report is also emitted on `sink`, when there is one.
void check_request_storm(
    locks::Mutex<proxy_state::request_window::RequestWindow>& slot,
    std::uint64_t now_ms,
    events::event_sink::EventSink* sink = nullptr);

// The service task: a look every second, the first at once, until `stop`.
void run_storm_guard(
    proxy_state::SharedProxyState state,
    events::event_sink::SharedEventSink sink,
    const rt::StopToken& stop = {});

} // namespace rozuz_ovezoz::watches::storm_guard
