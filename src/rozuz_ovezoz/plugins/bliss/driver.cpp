/*
 * Decides when to drink with a small phase machine and runs the loop that feeds it. bliss_decide
 * turns a phase, the settings and one input into the next phase and perhaps a command; BlissDriver
 * stores the phase and carries the command out. Ticks and too-tired messages first have to get
 * past the switches, the hunt setting and the cooldown. A drink is only staged here: its reply
 * comes back through the loop, starts the cooldown and moves the phase on from Drinking.
 */
#include "rozuz_ovezoz/plugins/bliss/driver.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "runtime/random_start_wait.hpp"
#include "runtime/select.hpp"

namespace rozuz_ovezoz::plugins::bliss
{

namespace
{

namespace items = ruzad_ived::plugins::bliss::items;

BlissDecision stay(const BlissPhase& phase)
{
    return {phase, std::nullopt};
}

// The new phase gets the default item, so Drinking and OutOfStock, which need a real one, are
// built in full where they arise.
BlissDecision becomes(PhaseKind kind)
{
    return {BlissPhase{.kind = kind}, std::nullopt};
}

// Both the stew, or neither and the same item.
bool same_kind(BlissItem a, BlissItem b)
{
    const bool stew_a = a == BlissItem::Pohlebka;
    const bool stew_b = b == BlissItem::Pohlebka;
    return stew_a == stew_b && (stew_a || a == b);
}

BlissDecision on_tiredness(
    const BlissPhase& phase,
    const BlissSettings& settings,
    std::optional<std::uint8_t> percent,
    const std::function<bool()>& movement_not_resting)
{
    // Only the reply may end this phase; acting on a reading here could stage a second drink while
    // the first is still out.
    if (phase.kind == PhaseKind::Drinking)
    {
        return stay(phase);
    }
    if (!percent || settings.auto_hunt)
    {
        return becomes(PhaseKind::Ready);
    }
    const auto due = items::bliss_drink_due({.settings = settings, .fatigue_known = true, .fatigue = *percent});
    if (!due)
    {
        return becomes(PhaseKind::Ready);
    }
    const auto item = static_cast<BlissItem>(due->number());
    // The back-off holds for the same item only: after running out of Zelye, a due Zelye stays
    // put, while a due Pohlebka or Eliksir goes on to a drink.
    if (phase.kind == PhaseKind::OutOfStock && same_kind(phase.item, item))
    {
        return stay(phase);
    }
    // Waiting gets no special treatment on the next reading: the checks run again, and the drink
    // is staged once the movement rests.
    if (movement_not_resting())
    {
        return becomes(PhaseKind::Waiting);
    }
    // The item stays in the phase so that on_outcome can say what was missing.
    return {BlissPhase{.kind = PhaseKind::Drinking, .item = item}, command::Drink{item}};
}

BlissDecision on_outcome(const BlissPhase& phase, std::uint8_t outcome)
{
    if (phase.kind != PhaseKind::Drinking)
    {
        return becomes(PhaseKind::Ready);
    }
    // The item comes from the byte, not from the phase: the executor may have fallen back from one
    // potion to the other.
    if (outcome <= 2)
    {
        return {BlissPhase{.kind = PhaseKind::Ready}, command::Drank{static_cast<BlissItem>(outcome)}};
    }
    switch (outcome)
    {
        case OUTCOME_NONE_CARRIED:
            return {BlissPhase{.kind = PhaseKind::OutOfStock, .item = phase.item}, command::OutOfItems{phase.item}};
        case OUTCOME_REFUSED:
            return {BlissPhase{.kind = PhaseKind::Ready}, command::Ineffective{}};
        // Covers both a failed drink and a reply that was dropped unanswered. No notice goes out.
        case OUTCOME_DROPPED:
            return becomes(PhaseKind::Waiting);
        // Takes OUTCOME_NOT_DUE too: back to Ready without a word.
        default:
            return becomes(PhaseKind::Ready);
    }
}

// Keeps the state that bliss_decide does not: cached settings, current phase, cooldown and the
// receiver of a staged drink. The loop calls it from one task, so nothing is locked.
class BlissDriver
{
public:
    explicit BlissDriver(BlissPorts ports)
        : ports_(std::move(ports))
        , settings_(ports_.settings())
    {}

    void on_message(std::uint8_t message)
    {
        switch (message)
        {
            case SETTINGS_CHANGED:
                settings_ = ports_.settings();
                // Without this, new settings could wait up to 60 s to take effect. The step itself
                // does not drink; that is left to the next reading.
                cooldown_until_.reset();
                step(input::SettingsChanged{});
                return;
            case TOO_TIRED:
                // Asked before the refresh, which can block for up to 10 s, so that no wait is
                // spent when a drink is barred anyway. The tiredness is read after it to get the
                // new figure.
                if (may_drink())
                {
                    ports_.refresh_tiredness();
                    step(input::Tiredness{ports_.tiredness()});
                }
                return;
            case INVENTORY_OPENED:
                step(input::InventoryOpened{});
                return;
            case NONE_CARRIED:
                // Backs off as after its own drink that found none.
                phase_ = BlissPhase{.kind = PhaseKind::OutOfStock, .item = BlissItem::Zelye};
                // Run directly, since BlissInput has no input for this message.
                run(command::OutOfItems{BlissItem::Zelye});
                return;
            default:
                common::log::debug(LOG_TARGET, "bliss: ignored message {}", message);
        }
    }

    void on_tick()
    {
        if (may_drink())
        {
            step(input::Tiredness{ports_.tiredness()});
        }
    }

    // Call only while pending() is not null; the receiver is used unchecked.
    void on_reply()
    {
        auto got = pending_->try_recv();
        // Nothing has arrived yet, so the receiver is kept. Any other error means no answer will
        // come, and it counts as OUTCOME_DROPPED.
        if (!got && got.error() == rt::TryRecvError::Empty)
        {
            return;
        }
        const std::uint8_t outcome = got ? *got : OUTCOME_DROPPED;
        pending_.reset();
        // Starts at the reply, whatever the outcome, and before the step: a reply at second 100
        // bars readings until second 160.
        cooldown_until_ = rt::Clock::now() + COOLDOWN;
        step(input::DrinkOutcome{outcome});
    }

    [[nodiscard]] rt::OneshotReceiver<kinds::BlissDrinkReply>* pending()
    {
        // The pointer is good only until the reply is taken or another drink is staged, so the
        // loop asks for it anew each round.
        return pending_ ? &*pending_ : nullptr;
    }

private:
    // A threshold is on, no hunt blocks, and no cooldown runs.
    bool may_drink()
    {
        if (!settings_.enabled && !settings_.pohlebka_enabled)
        {
            return false;
        }
        if (settings_.auto_hunt)
        {
            return false;
        }
        // An expired cooldown is cleared here, on the first question after its end; no timer does
        // it.
        if (cooldown_until_ && rt::Clock::now() >= *cooldown_until_)
        {
            cooldown_until_.reset();
        }
        return !cooldown_until_;
    }

    void step(const BlissInput& input)
    {
        BlissDecision decision = bliss_decide(phase_, settings_, input, ports_.movement_not_resting);
        // Stored before the command runs, so the phase is already up to date while the ports are
        // called.
        phase_ = decision.phase;
        if (decision.command)
        {
            run(*decision.command);
        }
    }

    void run(const BlissCommand& command)
    {
        if (std::holds_alternative<command::Drink>(command))
        {
            // The request carries only the sender, not the item: the executor checks again what is
            // due when its turn comes. The receiver is kept for the loop to wait on.
            auto [reply, answer] = rt::oneshot<kinds::BlissDrinkReply>();
            ports_.stage(kinds::BlissDrink{.reply = std::move(reply)});
            pending_.emplace(std::move(answer));
            return;
        }
        if (const auto* drank = std::get_if<command::Drank>(&command))
        {
            const std::string_view name = items::bliss_item_display_name(drank->item);
            common::log::info(LOG_TARGET, "bliss: drank «{}»", name);
            ports_.emit(NOTICE_EVENT, nlohmann::json{{"kind", "drank"}, {"item", name}});
            return;
        }
        if (std::holds_alternative<command::Ineffective>(command))
        {
            common::log::info(LOG_TARGET, "bliss: the game refused the use — retrying in {}s", COOLDOWN.count());
            // The time given holds because on_reply has already started the cooldown.
            ports_.emit(NOTICE_EVENT, nlohmann::json{{"kind", "ineffective"}, {"retry_in_sec", COOLDOWN.count()}});
            return;
        }
        const auto& out = std::get<command::OutOfItems>(command);
        const bool stew = out.item == BlissItem::Pohlebka;
        const std::string_view target = stew ? "pohlebka" : "blazh";
        // The stew is left out of this notice; the event below goes out for both.
        if (!stew)
        {
            ports_.notify_out_of_stock();
        }
        common::log::info(LOG_TARGET, "bliss: no {} item carried — backing off", target);
        ports_.emit(
            NOTICE_EVENT,
            nlohmann::json{{"kind", "out_of_items"}, {"target", target}, {"note", out_of_stock_note(settings_)}});
    }

    BlissPorts ports_;
    BlissSettings settings_;
    BlissPhase phase_{};
    std::optional<rt::Instant> cooldown_until_;
    std::optional<rt::OneshotReceiver<kinds::BlissDrinkReply>> pending_;
};

} // namespace

BlissDecision bliss_decide(
    const BlissPhase& phase,
    const BlissSettings& settings,
    const BlissInput& input,
    const std::function<bool()>& movement_not_resting)
{
    // Drinking is exempt so that a drink already staged still has its outcome handled after both
    // switches go off.
    if (phase.kind != PhaseKind::Drinking && !settings.enabled && !settings.pohlebka_enabled)
    {
        return becomes(PhaseKind::Off);
    }
    if (const auto* tired = std::get_if<input::Tiredness>(&input))
    {
        return on_tiredness(phase, settings, tired->percent, movement_not_resting);
    }
    if (const auto* outcome = std::get_if<input::DrinkOutcome>(&input))
    {
        return on_outcome(phase, outcome->outcome);
    }
    // Left are SettingsChanged and InventoryOpened. They wake Off and OutOfStock to Ready and
    // leave Ready, Waiting and Drinking alone. No drink follows at once; the next reading decides.
    const bool rested = phase.kind == PhaseKind::Off || phase.kind == PhaseKind::OutOfStock;
    return rested ? becomes(PhaseKind::Ready) : stay(phase);
}

std::string_view out_of_stock_note(const BlissSettings& settings)
{
    return settings.keep_last_bliss_potion ? KEEP_LAST_NOTE : std::string_view();
}

void run_bliss_driver(BlissPorts ports, rt::Receiver<std::uint8_t> events, rt::StopToken stop)
{
    BlissDriver driver(std::move(ports));
    rt::Interval tick(TICK_PERIOD);
    rt::RandomStartWait wait;
    while (!stop.stop_requested())
    {
        // Built anew each round, because the reply is a source only while a drink is out.
        std::vector<rt::Waitable*> sources{&events.waitable()};
        if (auto* pending = driver.pending())
        {
            sources.push_back(&pending->waitable());
        }
        const rt::WaitOutcome outcome = wait(sources, tick.next_deadline(), stop);
        if (outcome.kind == rt::WaitOutcome::Kind::Stopped)
        {
            return;
        }
        if (outcome.kind == rt::WaitOutcome::Kind::Deadline)
        {
            // From the deadline, not from now: ticks missed while a refresh
            // held the driver come at once, one after another.
            tick.advance(tick.next_deadline());
            driver.on_tick();
            continue;
        }
        if (sources[outcome.index] == &events.waitable())
        {
            // A wake-up with nothing to read is passed over; a closed channel ends the driver,
            // even with a reply still pending.
            auto got = events.try_recv();
            if (!got && got.error() == rt::TryRecvError::Closed)
            {
                return;
            }
            if (got)
            {
                driver.on_message(*got);
            }
            continue;
        }
        // The only other source is the pending reply, so on_reply's precondition holds.
        driver.on_reply();
    }
}

} // namespace rozuz_ovezoz::plugins::bliss
