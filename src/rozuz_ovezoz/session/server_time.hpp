#pragma once

// The session side of the server clock: the game's time of day read from the
// chat frame's button page ("/ch/but.php"), corrected by half the round trip
// (at most 500 ms) plus the half second the page's whole seconds lose, and
// anchored; readings that find no fresh anchor fetch one. The same page's
// chat buttons go to the chat buttons store.
//
// Thread: the calling task; blocks for the request. No lock is held across it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/chat/game_actions.hpp"

namespace rozuz_ovezoz::session::server_time
{

inline constexpr std::string_view BUTTONS_PATH = "ch/but.php";
inline constexpr std::uint64_t MAX_CORRECTION_MS = 500;

struct ServerClockSample
{
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::chrono::nanoseconds round_trip{0};
};

struct TimeOfDay
{
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;

    bool operator==(const TimeOfDay&) const = default;
};

// The server's time of day in ms that a sample anchors.
[[nodiscard]] std::uint32_t anchor_value(const ServerClockSample& sample);
[[nodiscard]] TimeOfDay time_of_day(std::uint32_t ms_of_day);

// The chat buttons store the same page feeds, which the chat fills: a
// reading takes the login's epoch before it asks, and the page's buttons are
// kept unless a login came since.
struct ButtonsStore
{
    std::function<std::uint64_t()> epoch;
    std::function<void(std::uint64_t epoch, ruzad_ived::plugins::chat::game_actions::ChatButtons buttons)> apply;
    // A new login: the epoch goes up and the buttons empty.
    std::function<void()> reset;
};

// What a clock reading uses: the session's client and hosts, the chat
// buttons store, the clock it anchors and the stop.
struct ClockPorts
{
    ButtonsStore chat_buttons;
    proxy_state::SharedProxyState state;
    std::shared_ptr<upstream::hosts::UpstreamHosts> hosts;
    std::shared_ptr<rozuz_ovezoz::session::server_clock::ServerClock> clock;
    rt::StopToken stop;
    // Told each reading's round trip; may be unset.
    std::function<void(std::chrono::nanoseconds)> request_timed;
};

[[nodiscard]] std::expected<ServerClockSample, std::string> fetch_server_clock(const ClockPorts& ports);

[[nodiscard]] std::expected<std::chrono::nanoseconds, std::string> resync_server_clock(const ClockPorts& ports);

[[nodiscard]] std::expected<std::uint32_t, std::string> server_clock_now(const ClockPorts& ports);
[[nodiscard]] std::expected<TimeOfDay, std::string> server_time_of_day(const ClockPorts& ports);

} // namespace rozuz_ovezoz::session::server_time
