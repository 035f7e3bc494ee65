/*
 * Puts a named complect on by sending a request and waiting for its reply, round after round,
 * until the step can end. Equipped, not found and stopped end it at once. A blocked reply is
 * retried with no time limit of its own, while a failed one is retried after growing pauses until
 * a deadline set at the start.
 */
#include "rozuz_ovezoz/plugins/inventory/steps.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/sequences/steps.hpp"

namespace rozuz_ovezoz::plugins::inventory::steps
{

namespace
{

namespace outcome = sequences::outcome;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace waits = sequences::waits;
using sequences::LOG_TARGET;
using sequences::StepOutcome;
using sequences::steps::failure;
using sequences::steps::retry_pause_stopped;
using sequences::steps::settle_after;
using waits::RunContext;
using waits::WaitAnswer;

constexpr std::chrono::seconds COMPLECT_GIVE_UP{120};

} // namespace

StepOutcome equip_complect(RunContext& run, const seq::EquipComplect& step)
{
    const bool settle = settle_after(run);
    // Set once, before the first round, so time spent on blocked replies uses it up too, though it
    // is checked after a failed reply alone.
    const rt::Instant give_up_at = rt::Clock::now() + waits::scaled(run.ports, COMPLECT_GIVE_UP);
    std::uint32_t failures = 0;
    for (;;)
    {
        // The request is built anew each round because its one-shot reply sender is moved into it.
        auto answer = waits::deferred_action_wait<kinds_complects::ComplectOutcome>(run, [&](auto reply) {
            return kinds_complects::EquipComplect{.name = step.name, .reload_after = settle, .reply = std::move(reply)};
        });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        auto& reply = std::get<kinds_complects::ComplectOutcome>(answer);
        if (std::holds_alternative<kinds_complects::ComplectEquipped>(reply))
        {
            return outcome::Done{};
        }
        if (std::holds_alternative<kinds_complects::ComplectNotFound>(reply))
        {
            return failure(step.optional, fmt::format("комплект «{}» не найден в инвентаре", step.name));
        }
        if (const auto* blocked = std::get_if<kinds_complects::ComplectUnavailable>(&reply))
        {
            common::log::debug(
                LOG_TARGET,
                "sequence: complect «{}» blocked ({}) — retrying",
                step.name,
                blocked->reason);
            if (auto stopped = retry_pause_stopped(run))
            {
                return *stopped;
            }
            continue;
        }
        const std::string& reason = std::get<kinds_complects::ComplectFailed>(reply).reason;
        const rt::Instant now = rt::Clock::now();
        if (now >= give_up_at)
        {
            return failure(step.optional, fmt::format("комплект «{}»: {}", step.name, reason));
        }
        // Failures wait 2 s, 5 s, then 10 s each, before scaling. The cut to the time left puts a
        // last try at the deadline: with 4 s left, a 10 s pause becomes 4 s.
        const std::chrono::seconds wanted{failures == 0 ? 2 : failures == 1 ? 5 : 10};
        const rt::Clock::duration pause = std::min(waits::scaled(run.ports, wanted), give_up_at - now);
        ++failures;
        // The pause is multiplied by the time divisor for the log: 1 s under a divisor of 5 is
        // logged as 5 s. A divisor of 0 counts as 1.
        common::log::info(
            LOG_TARGET,
            "sequence: complect «{}» failed ({}) — retrying in {} s",
            step.name,
            reason,
            std::chrono::duration_cast<std::chrono::seconds>(
                pause * std::max<std::uint32_t>(1, run.ports.sequences->time_divisor.load()))
                .count());
        if (waits::sleep_until_watched(run, now + pause) == WaitAnswer::Stopped)
        {
            return outcome::Stopped{};
        }
    }
}

} // namespace rozuz_ovezoz::plugins::inventory::steps
