/*
 * Each tick sleeps for at most a minute, then compares the time since the last stamped activity
 * with a gap that is read afresh, so a changed setting needs no restart. A long enough silence
 * leads to one probe, whose answer picks the kind of frame reload and updates a count of failures
 * in a row. At the limit that count triggers a session swap, whose outcome clears it, leaves it
 * for another try, or suppresses further swaps until a healthy probe.
 */
#include "rozuz_ovezoz/watches/frame_watchdog.hpp"

#include <algorithm>
#include <utility>

#include "common/log.hpp"

namespace rozuz_ovezoz::watches::frame_watchdog
{

namespace
{

using ruzad_ived::page::PageKind;
using stores::driver_states::CraftStatus;
using stores::driver_states::FishingStatus;
using stores::driver_states::MineState;

bool ok_status(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

bool craft_busy(CraftStatus status)
{
    return status == CraftStatus::processing || status == CraftStatus::applying || status == CraftStatus::cooldown ||
           status == CraftStatus::finishing;
}

bool fishing_busy(FishingStatus status)
{
    switch (status)
    {
        case FishingStatus::verifying_rod:
        case FishingStatus::equipping:
        case FishingStatus::opening_dialog:
        case FishingStatus::awaiting_pick:
        case FishingStatus::drinking:
        case FishingStatus::casting:
        case FishingStatus::cooldown:
            return true;
        // A status not listed counts as not busy, so a new working status must be added above to
        // be reported as busy.
        default:
            return false;
    }
}

bool mine_busy(MineState state)
{
    switch (state)
    {
        case MineState::Idle:
        case MineState::Planned:
        case MineState::WaitingPage:
        case MineState::PausedCaptcha:
        case MineState::Error:
            return false;
        // The opposite default from fishing_busy: a new state counts as busy until it is listed
        // among the resting ones.
        default:
            return true;
    }
}

FrameWatchdog::FrameWatchdog(WatchdogPorts ports, std::chrono::nanoseconds default_gap)
    : ports_(std::move(ports))
    , default_gap_(default_gap)
{
    const auto gap = threshold();
    // A gap of 480 s gives 60 s ticks, one of 30 s gives 30 s ticks.
    period_ = gap == std::chrono::nanoseconds::zero() ? std::chrono::nanoseconds(MAX_TICK)
                                                      : std::min<std::chrono::nanoseconds>(gap, MAX_TICK);
}

std::chrono::nanoseconds FrameWatchdog::threshold() const
{
    const auto gap = ports_.keepalive();
    return gap ? std::chrono::nanoseconds(*gap) : default_gap_;
}

bool FrameWatchdog::tick()
{
    if (!ports_.sleep(period_))
    {
        return false;
    }
    check();
    return true;
}

void FrameWatchdog::run()
{
    while (tick())
    {}
}

void FrameWatchdog::check()
{
    const auto gap = threshold();
    if (gap == std::chrono::nanoseconds::zero())
    {
        // Zero turns probing off, but the ticks go on so that a later non-zero gap is noticed.
        period_ = MAX_TICK;
        return;
    }
    period_ = std::min<std::chrono::nanoseconds>(gap, MAX_TICK);
    const auto last = ports_.last_activity();
    if (!last)
    {
        return;
    }
    const rt::Instant now = ports_.now();
    // A stamp later than this reading counts as no idle time instead of a negative one.
    const auto idle = now > *last ? now - *last : rt::Clock::duration::zero();
    if (idle < gap || ports_.automation_busy())
    {
        return;
    }
    common::log::info(
        LOG_TARGET,
        "frame watchdog: {}s idle — probing main.php",
        std::chrono::duration_cast<std::chrono::seconds>(idle).count());
    // Stamped before the probe, so a failed probe also opens a new idle window: with a 480 s gap
    // the next one is at least 480 s away, not one tick.
    ports_.stamp_activity(now);
    const ProbeAnswer answer = ports_.probe();
    const bool healthy = ok_status(answer.status) && !(answer.page && answer.page->variant == PageKind::Variant::Login);
    // Stricter than healthy: a 2xx answer with no page, or with a chat or unknown one, is healthy
    // but gets only a Soft reload.
    const bool replay = ok_status(answer.status) && answer.page && answer.page->variant != PageKind::Variant::Login &&
                        answer.page->variant != PageKind::Variant::Chat &&
                        answer.page->variant != PageKind::Variant::Unknown;
    ports_.reload_frame(
        replay ? events::frame_reload::FrameReloadKind::Replay : events::frame_reload::FrameReloadKind::Soft);
    if (healthy)
    {
        if (failed_ > 0)
        {
            common::log::info(LOG_TARGET, "frame watchdog: probe healthy — session recovered");
        }
        failed_ = 0;
        // Nothing else lifts the suppression.
        suppressed_ = false;
        return;
    }
    ++failed_;
    common::log::warn(
        LOG_TARGET,
        "frame watchdog: probe failed ({}/{}) — status {}, page {}",
        failed_,
        FAILED_PROBE_LIMIT,
        answer.status,
        answer.page ? ruzad_ived::page::variant_name(answer.page->variant) : std::string_view("<none>"));
    if (failed_ >= FAILED_PROBE_LIMIT && !suppressed_)
    {
        escalate();
    }
}

// Runs only while not suppressed. Except after a restored session, failed_ stays at or above the
// limit, so the next failed probe comes straight back here unless suppression was set.
void FrameWatchdog::escalate()
{
    namespace outcome = session::relogin_run::outcome;
    common::log::warn(LOG_TARGET, "frame watchdog: {} consecutive failed probes — swapping session", failed_);
    const auto swapped = ports_.relogin_now();
    if (std::holds_alternative<outcome::Restored>(swapped))
    {
        common::log::info(LOG_TARGET, "frame watchdog: session swapped");
        failed_ = 0;
    }
    else if (std::holds_alternative<outcome::NoCredentials>(swapped))
    {
        common::log::warn(LOG_TARGET, "frame watchdog: no cached credentials — escalation suppressed");
        suppressed_ = true;
    }
    else if (const auto* failed = std::get_if<outcome::Failed>(&swapped))
    {
        // A failed swap is worth repeating only while credentials remain to log in with.
        if (!ports_.has_credentials())
        {
            common::log::warn(
                LOG_TARGET,
                "frame watchdog: session swap failed ({}) — escalation suppressed",
                failed->message);
            suppressed_ = true;
        }
        else
        {
            common::log::warn(
                LOG_TARGET,
                "frame watchdog: session swap failed ({}) — retrying next window",
                failed->message);
        }
    }
    else
    {
        common::log::info(
            LOG_TARGET,
            "frame watchdog: swap declined ({}) — retrying next window",
            session::relogin_run::debug_text(swapped));
    }
}

void frame_watchdog(WatchdogPorts ports, std::chrono::nanoseconds default_gap)
{
    FrameWatchdog watchdog(std::move(ports), default_gap);
    watchdog.run();
}

} // namespace rozuz_ovezoz::watches::frame_watchdog
