/*
 * Turns a reading of the character's effects into trauma announcements and, when the carried
 * counts ask for it, a queued elixir drink. heal_watch_observe runs the ledger and the
 * announcements first, then takes the drink through the limits, the out-of-stock latch, the hold
 * after the last drink and the heal_staged flag. The flag stays set while stage_heal_elixir_check
 * and run_heal_elixir_check hand a refused drink back and forth, so a further observation cannot
 * start a second one. Where the task ends that chain itself, other than on a stop, it clears the
 * flag.
 */
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/doctor/auto_heal.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"
#include "ruzad_ived/plugins/player_info/page/player_info.hpp"

namespace rozuz_ovezoz::plugins::upkeep::heal_watch
{

namespace
{

namespace aq = action_queue;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace ledger = ruzad_ived::plugins::doctor::ledger;
namespace nt = ruzad_ived::plugins::notifications;

constexpr std::string_view DOCTOR_LABEL = "heal-watch";

std::int64_t unix_now_sec()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string kinds_text(const std::set<TraumaKind>& kinds)
{
    std::string out;
    for (const TraumaKind kind : kinds)
    {
        out += out.empty() ? "" : ", ";
        out += log_name(kind);
    }
    return out;
}

std::string_view kind_key(TraumaKind kind)
{
    return ruzad_ived::plugins::doctor::auto_heal::trauma_key(kind);
}

// Step 3 of an observation, under the ledger's lock; answers the received kinds.
std::set<TraumaKind> observe_ledger(
    const HealPorts& ports,
    std::span<const PlayerEffect> effects,
    std::string_view label)
{
    // Copied, since effects is only borrowed and the list is handed to the ledger to keep; the
    // filter leaves out effects whose code stands for no trauma, while observe_traumas still gets
    // the full set.
    std::vector<PlayerEffect> traumas;
    std::ranges::copy_if(effects, std::back_inserter(traumas), [](const PlayerEffect& effect) {
        return ledger::trauma_kind(effect.code).has_value();
    });
    // Held to the end of the function, so comparing, logging and remembering act on one state of
    // the ledger.
    auto book = locks::lock_named(ports.watch->edge, EDGE_SLOT);
    ledger::LedgerOutcome outcome = ledger::observe_traumas(*book, effects, unix_now_sec());
    // A first reading has nothing to be compared with: traumas already carried would look new, so
    // its outcome is emptied and nothing is announced.
    if (!outcome.primed_before)
    {
        outcome = {};
    }
    else if (!outcome.missing.empty())
    {
        const std::string last = book->last_set
                                     ? fmt::format("{} ({})", format_effects_for_log(*book->last_set), book->last_label)
                                     : std::string("—");
        common::log::debug(
            LOG_TARGET,
            "trauma ({}): a running {} seen before is missing — healed, or the feed omits it; this set: {}; the "
            "last set with a trauma: {}",
            label,
            kinds_text(outcome.missing),
            format_effects_for_log(effects),
            last);
    }
    // Comes after the log above, which must still show the set kept before this reading.
    ledger::remember_last_set(*book, std::move(traumas), label);
    return outcome.received;
}

void announce(
    const HealPorts& ports,
    const std::set<TraumaKind>& received,
    std::span<const PlayerEffect> effects,
    std::string_view label)
{
    common::log::info(
        LOG_TARGET,
        "trauma ({}): received {} — carrying {}",
        label,
        kinds_text(received),
        format_effects_for_log(effects));
    const bool in_chat = notify_in_chat(*ports.settings, *ports.player);
    nlohmann::json kinds = nlohmann::json::array();
    for (const TraumaKind kind : received)
    {
        // The notice goes out whatever in_chat says; the cast relies on InjuryGrade and TraumaKind
        // numbering their grades alike.
        rozuz_ovezoz::notices::notifications::dispatch_notification(
            ports.notices,
            nt::notice::Trauma{static_cast<nt::InjuryGrade>(kind)});
        if (in_chat)
        {
            rozuz_ovezoz::events::client_notices::post_client_chat_line(
                ports.chat_hooks,
                fmt::format("Получена травма: {}", notice_name(kind)));
        }
        kinds.push_back(kind_key(kind));
    }
    // A fresh curable trauma voids the hold of the last drink, early enough for the observation
    // under way. Staged for 2, left with 1, then hurt again makes 2: held_back_by_last_drink would
    // otherwise see 2 against 2 and wait out the 60 s.
    if (std::ranges::any_of(received, [](TraumaKind kind) { return kind != TraumaKind::Battle; }))
    {
        *locks::lock_named(ports.push->heal_last_drink, settings::push_state::HEAL_LAST_DRINK_SLOT) = std::nullopt;
    }
    // The doctor driver takes its own traumas as {"OwnTraumas": [kinds]}.
    rozuz_ovezoz::events::event_sender::send_event(
        ports.doctor->events.sender,
        DOCTOR_LABEL,
        rozuz_ovezoz::records::services::DriverMessage{{"OwnTraumas", std::move(kinds)}});
}

// The 60 s after a drink that left as many curable traumas as it was staged for.
bool held_back_by_last_drink(settings::push_state::PushState& push, std::uint8_t curable, std::string_view label)
{
    // Takes a copy, so the lock is gone before the logging below. Fewer curable traumas than the
    // drink was staged for means the next may follow at once: staged for 3, now 2 passes, while 3
    // again after 20 s is held for another 40.
    const auto last = *locks::lock_named(push.heal_last_drink, settings::push_state::HEAL_LAST_DRINK_SLOT);
    if (!last || curable < last->curable)
    {
        return false;
    }
    const auto since = rt::Clock::now() - last->at;
    if (since >= DRINK_HOLD)
    {
        return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(DRINK_HOLD - since);
    common::log::warn(
        LOG_TARGET,
        "heal-elixir ({}): last drink left {} curable trauma(s) (was {}) — not drinking for {}s; the next observation "
        "after that tries again",
        label,
        curable,
        last->curable,
        left.count());
    return true;
}

} // namespace

std::string_view notice_name(TraumaKind kind)
{
    return nt::injury_word(static_cast<nt::InjuryGrade>(kind));
}

std::string_view log_name(TraumaKind kind)
{
    switch (kind)
    {
        case TraumaKind::Light:
            return "лёгкая травма";
        case TraumaKind::Medium:
            return "средняя травма";
        case TraumaKind::Hard:
            return "тяжёлая травма";
        case TraumaKind::Battle:
            return "боевая травма";
    }
    return "боевая травма";
}

std::string format_effects_for_log(std::span<const PlayerEffect> effects)
{
    if (effects.empty())
    {
        return "—";
    }
    std::string out;
    for (const auto& effect : effects)
    {
        const unsigned stack = ruzad_ived::plugins::doctor::ledger::effect_stack_size(effect.size);
        out += out.empty() ? "" : ", ";
        // Minutes are not folded into hours: 3725 s reads 62м05с. The stack count shows from 2
        // upwards.
        out += fmt::format(
            "[{}] «{}» {}{}м{:02}с",
            effect.code,
            effect.name,
            stack > 1 ? fmt::format("×{} ", stack) : std::string(),
            effect.left_sec / 60,
            effect.left_sec % 60);
    }
    return out;
}

std::string outcome_debug(const items_kinds::HealElixirOutcome& outcome)
{
    return elixir_watch::check_outcome_debug(outcome);
}

bool notify_in_chat(settings::GlobalSettings& global_settings, settings::PlayerSettings& player)
{
    auto own = settings::read_player_setting(player, "doctor", "notifyInChat");
    if (own && own->is_boolean())
    {
        return own->get<bool>();
    }
    auto global = settings::read_global_setting(global_settings, "doctor", "notifyInChat");
    // Off needs a stored false; a missing or non-boolean global value leaves chat lines on.
    return !(global && global->is_boolean()) || global->get<bool>();
}

std::optional<std::string> active_character(settings::PlayerSettings& player)
{
    const auto active = settings::lock_player_settings(player);
    if (!active->has_value())
    {
        return std::nullopt;
    }
    return std::string((*active)->puid.text());
}

std::uint8_t curable_traumas(const ruzad_ived::plugins::player_info::page::player_info::KindTotals& totals)
{
    // Added up as unsigned and capped before narrowing: 200 + 100 + 0 gives 255, where a bare cast
    // would wrap to 44.
    return static_cast<std::uint8_t>(std::min(255U, unsigned{totals[0]} + totals[1] + totals[2]));
}

bool heal_due(
    const HealElixirConfig& config,
    const ruzad_ived::plugins::player_info::page::player_info::KindTotals& totals)
{
    const std::uint8_t curable = curable_traumas(totals);
    if (!config.enabled || curable == 0)
    {
        return false;
    }
    // A rule of 0 is switched off; without that test a count of 0 would reach it. With medium 2
    // and total 3, one trauma of each curable kind misses the medium rule but meets the total.
    auto reached = [](std::uint8_t rule, std::uint8_t count) {
        return rule > 0 && count >= rule;
    };
    return reached(config.hard, totals[2]) || reached(config.medium, totals[1]) || reached(config.light, totals[0]) ||
           reached(config.total, curable);
}

void heal_watch_observe(const HealPorts& ports, std::span<const PlayerEffect> effects, std::string_view label)
{
    settings::push_state::PushState& push = *ports.push;
    const auto totals = ruzad_ived::plugins::player_info::page::player_info::tally_by_kind(effects);
    const std::uint8_t curable = curable_traumas(totals);

    // Runs before the settings are read, so new traumas are announced even with self-heal off or
    // its limits not reached.
    const std::set<TraumaKind> received = observe_ledger(ports, effects, label);
    if (!received.empty())
    {
        announce(ports, received, effects, label);
    }

    const auto config = settings::readers::read_heal_elixir_settings(*ports.settings, *ports.player);
    if (!config || !heal_due(*config, totals))
    {
        return;
    }
    common::log::debug(
        LOG_TARGET,
        "heal-elixir ({}): {}л/{}с/{}т meet the thresholds — staging a drink; carrying {}",
        label,
        totals[0],
        totals[1],
        totals[2],
        format_effects_for_log(effects));
    if (push.heal_out_of_stock.load())
    {
        common::log::debug(LOG_TARGET, "heal-elixir ({}): out of stock — check latched off, not staging", label);
        return;
    }
    if (held_back_by_last_drink(push, curable, label))
    {
        return;
    }
    // Has to be the last gate: a return after it would leave the flag set with no task to clear
    // it. The exchange tests and sets in one step, so of two threads observing at once one goes
    // on.
    if (push.heal_staged.exchange(true))
    {
        common::log::debug(LOG_TARGET, "heal-elixir ({}): a drink is already staged — skipping", label);
        return;
    }
    // Stored by the winner of the flag and before the check is queued, so the count is in place
    // when the executor runs.
    push.heal_curable.store(curable);
    stage_heal_elixir_check(ports, *config, label, 0);
}

// Expects heal_staged to be set already. attempt counts from 0: an observation passes 0, a refused
// retry the number of tries behind it.
void stage_heal_elixir_check(
    const HealPorts& ports,
    const HealElixirConfig& config,
    std::string_view label,
    std::uint8_t attempt)
{
    // The two ends part here: reply travels with the check to the executor, answer goes to the
    // spawned task, which waits on it in place of the observing thread.
    auto [reply, answer] = rt::oneshot<items_kinds::HealElixirOutcome>();
    // A closed queue drops the check and its reply; the task sees that.
    (void)aq::enqueue_action(*ports.queue, items_kinds::HealElixirCheck{config, std::move(reply)});
    // The label is copied: the caller's text may be gone before the task runs.
    ports.spawn(
        "heal-elixir-check",
        [ports, answer = std::move(answer), label = std::string(label), attempt]() mutable {
            run_heal_elixir_check(std::move(ports), std::move(answer), label, attempt);
        });
}

void run_heal_elixir_check(
    HealPorts ports,
    rt::OneshotReceiver<items_kinds::HealElixirOutcome> reply,
    std::string_view label,
    std::uint8_t attempt,
    std::chrono::milliseconds wait)
{
    settings::push_state::PushState& push = *ports.push;
    const rt::StopToken stop = ports.stop;
    auto outcome = reply.recv(stop);
    if (!outcome)
    {
        // A reply dropped unanswered means no executor will clear the flag, so the task does; left
        // set, it would turn later observations away as already staged. A stop leaves it as it is.
        if (outcome.error() != rt::RecvError::Stopped)
        {
            common::log::debug(LOG_TARGET, "heal-elixir ({}): staged drink dropped un-run", label);
            push.heal_staged.store(false);
        }
        return;
    }
    const auto* refused = std::get_if<items_kinds::ElixirRefused>(&*outcome);
    if (refused == nullptr)
    {
        // The executor frees `staged` itself for these.
        common::log::info(LOG_TARGET, "heal-elixir ({}): staged drink → {}", label, outcome_debug(*outcome));
        return;
    }
    // With REFUSED_ATTEMPTS at 3, attempts 0 and 1 give next 1 and 2 and go on to the wait;
    // attempt 2 gives 3 and ends here, after three tries and two waits.
    const auto next = static_cast<std::uint8_t>(attempt + 1U);
    if (next >= REFUSED_ATTEMPTS)
    {
        push.heal_staged.store(false);
        common::log::info(
            LOG_TARGET,
            "heal-elixir: still refused after {} attempt(s) ({}) — giving up; the next observation tries again",
            next,
            refused->text);
        return;
    }
    common::log::info(
        LOG_TARGET,
        "heal-elixir: refused ({}) — re-staging in {}s, attempt {}",
        refused->text,
        std::chrono::duration_cast<std::chrono::seconds>(REFUSED_WAIT).count(),
        next);
    // Noted before the wait and compared after it, so a drink meant for one character is not
    // staged for another.
    const auto character = active_character(*ports.player);
    if (!rt::sleep_for(wait, stop))
    {
        return;
    }
    if (active_character(*ports.player) != character)
    {
        push.heal_staged.store(false);
        common::log::debug(LOG_TARGET, "heal-elixir: refused retry dropped — character changed during the wait");
        return;
    }
    // Read afresh, since the settings may have changed during the wait; the retry carries the new
    // values.
    const auto config = settings::readers::read_heal_elixir_settings(*ports.settings, *ports.player);
    if (!config)
    {
        push.heal_staged.store(false);
        common::log::debug(LOG_TARGET, "heal-elixir: refused retry dropped — self-heal switched off");
        return;
    }
    stage_heal_elixir_check(ports, *config, "refused-retry", next);
}

void latch_heal_out_of_stock(const HealPorts& ports)
{
    // The exchange returns the old value, so of repeated or simultaneous calls one tells the user;
    // after lift_heal_latch the next call tells again.
    if (ports.push->heal_out_of_stock.exchange(true))
    {
        return;
    }
    common::log::info(LOG_TARGET, "heal-elixir: no elixir carried — trauma self-heal latched off");
    rozuz_ovezoz::notices::notifications::dispatch_notification(ports.notices, nt::notice::HealElixirsOut{});
    rozuz_ovezoz::events::client_notices::post_client_chat_line(
        ports.chat_hooks,
        "Эликсиры Мгновенного Исцеления закончились — лечение травм приостановлено.");
}

void lift_heal_latch(settings::push_state::PushState& push, std::string_view reason)
{
    if (push.heal_out_of_stock.exchange(false))
    {
        common::log::info(LOG_TARGET, "heal-elixir: out-of-stock latch lifted ({})", reason);
    }
}

} // namespace rozuz_ovezoz::plugins::upkeep::heal_watch
