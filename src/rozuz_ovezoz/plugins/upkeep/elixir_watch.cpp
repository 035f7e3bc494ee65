/*
 * Decides from a page's hit points and mana whether a restore-elixir check is worth queueing, and
 * stages it without blocking the caller. An observation passes the out-of-stock latch, then the
 * thresholds, before it resets the attempt count, stamps the staging time and puts the action on
 * the queue. The reply is awaited on a spawned task that just logs it. A growth of either maximum
 * re-enters the same path with the last stored config. Latch, attempts, stamp, maxima and config
 * live in the shared push state, the last three of them behind named locks.
 */
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"

namespace rozuz_ovezoz::plugins::upkeep::elixir_watch
{

namespace
{

namespace aq = action_queue;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;

// Capped at 1, so 120 of 100 reads as full. A zero maximum reads as an empty bar, which callers
// must tell apart from a real zero.
float ratio(std::uint32_t value, std::uint32_t maximum)
{
    if (maximum == 0)
    {
        return 0.0F;
    }
    return std::min(1.0F, static_cast<float>(value) / static_cast<float>(maximum));
}

} // namespace

std::string outcome_debug(const items_kinds::RestoreElixirOutcome& outcome)
{
    return check_outcome_debug(outcome);
}

// Truncates rather than rounds: 2 of 3 gives 66.
std::uint32_t vitals_percent(std::uint32_t value, std::uint32_t maximum)
{
    return static_cast<std::uint32_t>(ratio(value, maximum) * 100.0F);
}

bool vitals_unreadable(const RestoreElixirConfig& config, const PageVitals& vitals)
{
    return (config.hp_enabled && vitals.hp_max == 0) || (config.mp_enabled && vitals.mp_max == 0);
}

// The comparison is strict: with a threshold of 50, 49/100 is due and 50/100 is not, and a
// threshold of 0 never fires. An enabled bar with a zero maximum counts as needed for any
// threshold above 0.
bool restore_needed(const RestoreElixirConfig& config, const PageVitals& vitals)
{
    const bool hp =
        config.hp_enabled && static_cast<float>(config.hp_threshold) / 100.0F > ratio(vitals.hp, vitals.hp_max);
    const bool mp =
        config.mp_enabled && static_cast<float>(config.mp_threshold) / 100.0F > ratio(vitals.mp, vitals.mp_max);
    return hp || mp;
}

std::string_view restore_outcome_name(const items_kinds::RestoreElixirOutcome& outcome)
{
    // Indexed by the variant's position, so the order here must follow the alternatives of the
    // outcome type.
    static constexpr std::array<std::string_view, std::variant_size_v<items_kinds::RestoreElixirOutcome>> NAMES =
        {"Drank", "NotNeeded", "None", "NoVitals", "Blocked", "Refused", "Failed"};
    return NAMES.at(outcome.index());
}

void log_staged_restore_outcome(
    std::string_view reason,
    const std::optional<items_kinds::RestoreElixirOutcome>& outcome)
{
    // A reply dropped unanswered ends the wait without a word.
    if (outcome)
    {
        common::log::info(LOG_TARGET, "restore-elixir ({}): staged drink → {}", reason, outcome_debug(*outcome));
    }
}

// Takes the config by value to switch off bars whose maximum is zero. With 0/0 hit points and mana
// at 80/100 against a threshold of 50, nothing is due, though `restore_needed` alone could say
// yes.
bool check_due(RestoreElixirConfig config, const PageVitals& vitals)
{
    config.hp_enabled = config.hp_enabled && vitals.hp_max > 0;
    config.mp_enabled = config.mp_enabled && vitals.mp_max > 0;
    return restore_needed(config, vitals);
}

void elixir_watch_observe(
    const WatchPorts& ports,
    const RestoreElixirConfig& config,
    const std::optional<PageVitals>& vitals,
    std::string_view reason)
{
    settings::push_state::PushState& push = *ports.push;
    if (push.elixir_out_of_stock.load())
    {
        common::log::debug(LOG_TARGET, "restore-elixir ({}): out of stock — check latched off, not staging", reason);
        return;
    }
    // Missing vitals do not stop the staging; just a reading that shows nothing due does.
    if (vitals && !check_due(config, *vitals))
    {
        common::log::debug(
            LOG_TARGET,
            "restore-elixir ({}): observed HP {}/{} MP {}/{} above thresholds — not staging",
            reason,
            vitals->hp,
            vitals->hp_max,
            vitals->mp,
            vitals->mp_max);
        return;
    }
    // Both writes come before the staging, so the queued check already finds a fresh attempt count
    // and its own stamp.
    push.elixir_attempts.store(0);
    *locks::lock_named(push.elixir_staged_at, settings::push_state::ELIXIR_STAGED_AT_SLOT) = rt::Clock::now();
    stage_restore_check(ports, config, reason);
}

void stage_restore_check(const WatchPorts& ports, const RestoreElixirConfig& config, std::string_view reason)
{
    common::log::debug(LOG_TARGET, "restore-elixir: staging a check ({})", reason);
    auto [reply, answer] = rt::oneshot<items_kinds::RestoreElixirOutcome>();
    if (auto sent = aq::enqueue_action(*ports.queue, items_kinds::RestoreElixirCheck{config, std::move(reply)}); !sent)
    {
        common::log::warn(LOG_TARGET, "restore-elixir: staging failed: {}", sent.error());
        return;
    }
    // The dispatcher's watch step has taken the outcome by the time it
    // answers; the task waits so that the reply has a receiver and its end
    // is in the log. The reason is copied: the caller's text may be gone.
    ports.spawn(
        "restore-elixir-staged",
        [answer = std::move(answer), why = std::string(reason), stop = ports.stop]() mutable {
            auto got = answer.recv(stop);
            log_staged_restore_outcome(
                why,
                got ? std::optional<items_kinds::RestoreElixirOutcome>(std::move(*got)) : std::nullopt);
        });
}

void note_vitals_max(const WatchPorts& ports, const PageVitals& vitals)
{
    if (vitals.hp_max == 0 && vitals.mp_max == 0)
    {
        return;
    }
    settings::push_state::PushState& push = *ports.push;
    bool grew = false;
    {
        // The inner scope frees this lock before the observation below runs. The first reading
        // only sets the baseline; after 100/50, a reading of 120/50 counts as growth. A drop is
        // stored too, so climbing back counts again.
        auto last = locks::lock_named(push.elixir_last_max, settings::push_state::ELIXIR_LAST_MAX_SLOT);
        grew = last->has_value() && (vitals.hp_max > (*last)->hp_max || vitals.mp_max > (*last)->mp_max);
        *last = MaxVitals{.hp_max = vitals.hp_max, .mp_max = vitals.mp_max};
    }
    if (!grew)
    {
        return;
    }
    const RestoreElixirConfig config =
        locks::lock_named(push.elixir_last_config, settings::push_state::ELIXIR_LAST_CONFIG_SLOT)
            ->value_or(RestoreElixirConfig{});
    if (!config.hp_enabled && !config.mp_enabled)
    {
        return;
    }
    elixir_watch_observe(ports, config, vitals, MAX_INCREASE_LABEL);
}

void lift_restore_latch(settings::push_state::PushState& push, std::string_view reason)
{
    // The exchange lets one caller alone see the set latch, so each lift is logged once.
    if (push.elixir_out_of_stock.exchange(false))
    {
        common::log::info(LOG_TARGET, "restore-elixir: out-of-stock latch lifted ({})", reason);
    }
}

} // namespace rozuz_ovezoz::plugins::upkeep::elixir_watch
