// The battle driver's task: the loop that feeds `BattleDriver` its events,
// modifier changes, action outcomes, preview requests and ticks.

#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/battle/driver.hpp"
#include "rozuz_ovezoz/tasks/loop.hpp"
#include "runtime/select.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::battle::driver
{

namespace
{

namespace ev = vocab::event;
using namespace std::chrono_literals;

// One message of an open source to `take`: true when one was taken; a
// closed source is marked so.
template <class T, class Take>
bool poll(rt::Receiver<T>& receiver, bool& open, Take take)
{
    // A source once marked closed is not touched again, so its flag and the wait list built from
    // it stay in step.
    if (!open)
    {
        return false;
    }
    auto got = receiver.try_recv();
    if (got)
    {
        // `take` runs before `true` is returned, so an exception from the handler leaves the
        // caller's `served` at false.
        take(std::move(*got));
        return true;
    }
    // An empty but open source also gets here; it keeps its flag and is waited on again next turn.
    if (got.error() == rt::TryRecvError::Closed)
    {
        open = false;
    }
    return false;
}

} // namespace

// Runs until the stop token fires or all three channels are closed with no action pending. Each
// turn waits for something to happen, then serves at most one item and starts over, so the driver
// sees one event at a time. Both exits call `shut_down` first.
void run_battle_driver(
    DriverPorts ports,
    rt::Receiver<vocab::BattleEvent> events,
    rt::Receiver<PreviewRequest> previews,
    rt::Receiver<rozuz_ovezoz::records::modifiers::ModifierChange> changes)
{
    // Taken before `ports` is moved into the driver on the next line; after that move its fields
    // may no longer hold their values.
    const rt::StopToken stop = ports.actions.stop;
    BattleDriver driver(std::move(ports));
    rt::Interval fast(5s);
    rt::Interval slow(10s);
    bool events_open = true;
    bool previews_open = true;
    bool modifiers_open = true;
    std::minstd_rand spin(static_cast<std::uint32_t>(rt::Clock::now().time_since_epoch().count()));
    while (true)
    {
        // At most four sources, on the stack: the loop turns several times a turn.
        std::array<rt::Waitable*, 4> sources{};
        // The wait gets just the first `count` entries, so the null tail of the array stays out of
        // it.
        std::size_t count = 0;
        if (events_open)
        {
            sources[count++] = &events.waitable();
        }
        if (modifiers_open)
        {
            sources[count++] = &changes.waitable();
        }
        // The reply belongs to the action in flight and changes with it, so its waitable is looked
        // up anew each turn.
        if (driver.pending())
        {
            sources[count++] = &driver.pending()->reply.waitable();
        }
        if (previews_open)
        {
            sources[count++] = &previews.waitable();
        }
        // A pending action keeps the loop alive after the channels close, so its outcome still
        // reaches the driver.
        if (!events_open && !modifiers_open && !previews_open && !driver.pending())
        {
            common::log::info(LOG_TARGET, "battle driver: channels closed, exiting");
            driver.shut_down();
            return;
        }
        // The nearer tick bounds the wait, so ticks come due even when no message arrives.
        const rt::Instant deadline = std::min(fast.next_deadline(), slow.next_deadline());
        const auto outcome = rt::wait_any(std::span<rt::Waitable* const>(sources.data(), count), deadline, stop);
        // The other outcomes need no telling apart: the pass below asks every source in turn.
        if (outcome.kind == rt::WaitOutcome::Kind::Stopped)
        {
            driver.shut_down();
            return;
        }
        const rt::Instant now = rt::Clock::now();
        // Each source in a rotating order from a random start, so none starves another.
        const std::size_t start = spin() % 6;
        for (std::size_t k = 0; k < 6; ++k)
        {
            const std::size_t source = (start + k) % 6;
            bool served = false;
            tasks::loop::guarded(LOG_TARGET, "battle driver", [&] {
                switch (source)
                {
                    case 0:
                        served = poll(events, events_open, [&](vocab::BattleEvent event) {
                            driver.handle(std::move(event));
                        });
                        break;
                    case 1:
                        // Changes of other modifiers are taken off the channel and count as
                        // served, but the driver is not told.
                        served = poll(changes, modifiers_open, [&](const records::modifiers::ModifierChange& change) {
                            if (change.modifier == ruzad_ived::page::Modifier::Captcha)
                            {
                                driver.handle(ev::ModifierChanged{
                                    .change = change.edge == records::modifiers::ModifierChange::Edge::On
                                                  ? vocab::ModifierChange::On
                                                  : vocab::ModifierChange::Off});
                            }
                        });
                        break;
                    case 2:
                        if (driver.pending())
                        {
                            auto got = driver.pending()->reply.try_recv();
                            // An empty reply leaves the action pending. A closed one becomes a
                            // failed outcome, without which the driver would wait for an answer
                            // that can't come.
                            if (got || got.error() == rt::TryRecvError::Closed)
                            {
                                const auto kind = driver.pending()->kind;
                                vocab::ActionOutcomeResult result =
                                    got ? std::move(*got) : std::unexpected(std::string(ACTION_DROPPED));
                                // Cleared before `handle`, since a reset afterwards would wipe an
                                // action that `handle` had just set.
                                driver.pending().reset();
                                driver.handle(ev::ActionOutcome{.kind = kind, .result = std::move(result)});
                                served = true;
                            }
                        }
                        break;
                    case 3:
                        served = poll(previews, previews_open, [&](PreviewRequest request) {
                            (void)request.send(driver.preview());
                        });
                        break;
                    case 4:
                        if (fast.next_deadline() <= now)
                        {
                            // The deadline moves on before the tick runs, so a tick that throws
                            // has still used up its turn.
                            fast.advance(now);
                            driver.fast_tick();
                            served = true;
                        }
                        break;
                    default:
                        if (slow.next_deadline() <= now)
                        {
                            slow.advance(now);
                            driver.slow_tick();
                            served = true;
                        }
                        break;
                }
            });
            if (served)
            {
                // One item a turn: the wait list has to be rebuilt, because the handler may have
                // changed the pending action or a source may have closed.
                break;
            }
        }
    }
}

} // namespace rozuz_ovezoz::plugins::battle::driver
