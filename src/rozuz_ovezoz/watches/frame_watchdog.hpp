#pragma once

// The frame watchdog: when nothing stamped the session's last activity for
// longer than the idle gap and no long-running automation is busy, it loads
// the main page through the local proxy as a probe, asks the front end to
// reload the game frame, and after two failed probes in a row swaps the game
// session. The loop is a class over its ports, so tests run it inline with a
// fake clock.
//
// Thread: one service task; the ports are called from it only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/session/relogin_run.hpp"
#include "rozuz_ovezoz/stores/driver_states.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::watches::frame_watchdog
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::frame_watchdog";
inline constexpr std::chrono::seconds DEFAULT_IDLE_GAP{480};
inline constexpr std::chrono::seconds MAX_TICK{60};
inline constexpr std::uint32_t FAILED_PROBE_LIMIT = 2;
inline constexpr std::string_view RELOAD_SOURCE = "watchdog";

struct ProbeAnswer
{
    int status = 0;
    std::optional<ruzad_ived::page::PageKind> page;
};

struct WatchdogPorts
{
    // The settings' gap, none for the default.
    std::function<std::optional<std::chrono::seconds>()> keepalive;
    std::function<std::optional<rt::Instant>()> last_activity;
    std::function<void(rt::Instant)> stamp_activity;
    // Craft, fishing or the mine walker busy on its own page.
    std::function<bool()> automation_busy;
    std::function<ProbeAnswer()> probe;
    std::function<void(events::frame_reload::FrameReloadKind)> reload_frame;
    std::function<session::relogin_run::ReloginNowOutcome()> relogin_now;
    std::function<bool()> has_credentials;
    std::function<rt::Instant()> now;
    // False ends the loop (the engine stops).
    std::function<bool(std::chrono::nanoseconds)> sleep;
};

class FrameWatchdog
{
public:
    FrameWatchdog(WatchdogPorts ports, std::chrono::nanoseconds default_gap);

    // Sleeps one tick and checks once; false when the sleep was cut short.
    bool tick();
    // Ticks until the sleep is cut short.
    void run();

    [[nodiscard]] std::uint32_t failed_probes() const
    {
        return failed_;
    }

    [[nodiscard]] bool suppressed() const
    {
        return suppressed_;
    }

    [[nodiscard]] std::chrono::nanoseconds period() const
    {
        return period_;
    }

private:
    [[nodiscard]] std::chrono::nanoseconds threshold() const;
    void check();
    void escalate();

    WatchdogPorts ports_;
    std::chrono::nanoseconds default_gap_;
    std::chrono::nanoseconds period_;
    std::uint32_t failed_ = 0;
    bool suppressed_ = false;
};

// Whether a driver in this state is busy on its own page, so an idle session
// is expected.
[[nodiscard]] bool craft_busy(stores::driver_states::CraftStatus status);
[[nodiscard]] bool fishing_busy(stores::driver_states::FishingStatus status);
[[nodiscard]] bool mine_busy(stores::driver_states::MineState state);

// The task body plugin wiring spawns.
void frame_watchdog(WatchdogPorts ports, std::chrono::nanoseconds default_gap);

} // namespace rozuz_ovezoz::watches::frame_watchdog
