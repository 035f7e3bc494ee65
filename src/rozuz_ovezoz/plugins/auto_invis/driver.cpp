/*
 * Keeps the character invisible by using items from a configured list whenever the player roster
 * shows the character as visible. JSON messages are parsed into events, a step function updates
 * the state and returns commands, and the driver carries them out. A staged use is awaited in a
 * spawned task, which never touches the state but sends a UseFinished message back. The usual path
 * runs from Ready through AwaitingUse to Verifying and back to Ready, with Cooldown after a
 * refusal or failure and Off while disabled.
 */
#include "rozuz_ovezoz/plugins/auto_invis/driver.hpp"

#include <memory>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/auto_invis/items.hpp"

namespace rozuz_ovezoz::plugins::auto_invis
{

namespace
{

using nlohmann::json;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace invis_items = ruzad_ived::plugins::auto_invis::items;

// Merges several lambdas into one visitor by inheriting their call operators. std::visit needs a
// match for each alternative, so a new event, command or notice without a handler does not
// compile.
template <class... F>
struct overloaded : F...
{
    using F::operator()...;
};

// mark_ms has a meaning per phase: here it is the time the wait ends, while in Verifying it is the
// time the check began. Setting phase and mark together keeps them from being mixed up.
void cooldown(AutoInvisState& state, std::uint64_t deadline)
{
    state.phase = Phase::Cooldown;
    state.mark_ms = deadline;
}

void verifying(AutoInvisState& state, std::uint64_t now_ms)
{
    state.phase = Phase::Verifying;
    state.mark_ms = now_ms;
}

// The last charge-spending use still keeps the character invisible.
bool early_flag(const AutoInvisState& state, std::uint64_t now_ms)
{
    if (!state.last_used)
    {
        return false;
    }
    // A clock that went backwards counts as no time passed instead of wrapping around to a huge
    // number. With a use at 1000 and a duration of 5000, a time of 4000 gives 3000 and is early,
    // while 6000 gives 5000 and is not.
    const std::uint64_t since = now_ms > state.last_used->at_ms ? now_ms - state.last_used->at_ms : 0;
    return since < state.last_used->item.duration_ms;
}

std::vector<AutoInvisCommand> on_config(AutoInvisState& state, const event::Config& config)
{
    const bool switched_on = !state.enabled && config.enabled;
    // The marks for missing items are dropped only when the list changes or the feature is
    // switched on. Receiving the same configuration again keeps them, so items known to be absent
    // are not tried anew.
    if (switched_on || config.items != state.items)
    {
        state.missing.clear();
    }
    state.items = config.items;
    state.enabled = config.enabled;
    // A use in flight is not interrupted by a configuration change. The phase stays as it is, and
    // on_finished reads the new enabled flag when the reply arrives.
    if (state.phase != Phase::AwaitingUse)
    {
        if (!state.enabled)
        {
            state.phase = Phase::Off;
        }
        else if (switched_on)
        {
            state.phase = Phase::Ready;
        }
    }
    return {};
}

// Only a roster report can start a first use, and it is also what ends Verifying and Cooldown. No
// timer is involved: an expired wait is noticed at the next report.
std::vector<AutoInvisCommand> on_roster(AutoInvisState& state, const event::RosterStatus& status, std::uint64_t now_ms)
{
    switch (state.phase)
    {
        case Phase::Off:
        case Phase::AwaitingUse:
            return {};
        case Phase::Verifying:
            // A report observed before the check began may still show the state from before the
            // use, so it is skipped. One observed at exactly mark_ms counts.
            if (status.observed_at_ms < state.mark_ms)
            {
                return {};
            }
            if (status.state == STATE_INVISIBLE)
            {
                state.phase = Phase::Ready;
            }
            else if (status.state == STATE_VISIBLE)
            {
                // The item was spent but the roster still shows the character, so the next try
                // waits instead of using up another item at once. A state that is neither visible
                // nor invisible leaves the check open.
                cooldown(state, now_ms + REFUSED_WAIT_MS);
                return {command::Notice{notice::StillVisible{state.subject}}};
            }
            return {};
        case Phase::Cooldown:
            if (now_ms < state.mark_ms)
            {
                return {};
            }
            break;
        case Phase::Ready:
            break;
    }
    // Reached from Ready, or from Cooldown once now_ms is at or past the deadline.
    state.phase = Phase::Ready;
    if (status.state != STATE_VISIBLE)
    {
        return {};
    }
    return next_invis_item(state, early_flag(state, now_ms));
}

// For the four kinds listed the consumed flag decides; for the rest the answer is no, whatever the
// flag says. A refusal that came after a spent charge therefore counts as a use and leads to a
// roster check, not to a refusal notice.
bool spent_a_charge(const UseResult& result)
{
    switch (result.kind)
    {
        case UseKind::Used:
        case UseKind::Interrupted:
        case UseKind::NotConfirmed:
        case UseKind::Refused:
            return result.consumed;
        default:
            return false;
    }
}

std::vector<AutoInvisCommand> on_finished(
    AutoInvisState& state,
    const event::UseFinished& finished,
    std::uint64_t now_ms)
{
    // Drops replies that nobody waits for any more. If the character switches while request 7 is
    // out, the phase is no longer AwaitingUse, and the next use gets number 8, so a late reply to
    // 7 matches neither way.
    if (state.phase != Phase::AwaitingUse || finished.request_id != state.awaited_id)
    {
        return {};
    }
    // No outcome means the use was withdrawn, dropped before it ran, or reported in a form
    // parse_result rejects. Nothing is recorded as spent, and a new try is allowed after RETRY_MS.
    if (!finished.outcome)
    {
        if (state.enabled)
        {
            cooldown(state, now_ms + RETRY_MS);
        }
        else
        {
            state.phase = Phase::Off;
        }
        return {};
    }
    const UseResult& result = *finished.outcome;
    if (spent_a_charge(result))
    {
        // Recorded even if the feature was switched off meanwhile, since the charge is gone either
        // way. The time is that of the report's handling, and early_flag measures from it.
        state.last_used = LastUse{state.subject, now_ms};
        std::vector<AutoInvisCommand> out{command::Notice{notice::Used{state.subject, state.early}}};
        if (state.enabled)
        {
            out.emplace_back(command::RefreshRoster{});
            verifying(state, now_ms);
        }
        else
        {
            state.phase = Phase::Off;
        }
        return out;
    }
    if (!state.enabled)
    {
        state.phase = Phase::Off;
        return {};
    }
    switch (result.kind)
    {
        // Only an unconfirmed use without a spent charge gets here. Whether it worked is left to
        // the roster, so a refresh is requested and no notice is shown.
        case UseKind::NotConfirmed:
            verifying(state, now_ms);
            return {command::RefreshRoster{}};
        case UseKind::Refused:
            cooldown(state, now_ms + REFUSED_WAIT_MS);
            return {command::Notice{notice::Refused{state.subject, result.text}}};
        case UseKind::OutOfStock:
        {
            // The item is skipped from now on and the next one is tried at once, keeping the early
            // flag of the first try. With items A and B and A out of stock, B is staged in the
            // same step; if B is missing too, the notice says that none are left.
            state.missing.insert(state.subject.id);
            auto next = next_invis_item(state, state.early);
            if (next.empty())
            {
                return {command::Notice{notice::NoItems{}}};
            }
            return next;
        }
        // Takes NotUsableNow and Failed, and also Used or Interrupted when they report no spent
        // charge.
        default:
            cooldown(state, now_ms + RETRY_MS);
            return {};
    }
}

// Starts over for the new character, so the missing marks, the last use and any wait of the old
// one are gone. The item list and the enabled flag are kept. next_id is carried on so that request
// numbers are not repeated.
std::vector<AutoInvisCommand> on_switch(AutoInvisState& state)
{
    AutoInvisState fresh;
    fresh.items = std::move(state.items);
    fresh.enabled = state.enabled;
    fresh.next_id = state.next_id;
    fresh.phase = fresh.enabled ? Phase::Ready : Phase::Off;
    state = std::move(fresh);
    return {};
}

std::optional<UseResult> parse_result(const json& value)
{
    if (!value.is_object())
    {
        return std::nullopt;
    }
    // The default 255 lies outside the enum, so a result without a kind is rejected. The range
    // check relies on Failed being the last enumerator; a kind added behind it would be refused
    // here.
    const auto kind = value.value("kind", 255);
    if (kind < 0 || kind > static_cast<int>(UseKind::Failed))
    {
        return std::nullopt;
    }
    return UseResult{
        .kind = static_cast<UseKind>(kind),
        .consumed = value.value("consumed", false),
        .text = value.value("text", std::string()),
    };
}

std::optional<InvisItem> parse_item(const json& value)
{
    // Only the invisibility table's rows are items here.
    if (!value.is_object() || !value.contains("id") || !value["id"].is_string() ||
        invis_items::find_invis_item(value["id"].get_ref<const std::string&>()) == nullptr)
    {
        return std::nullopt;
    }
    // A missing duration becomes 0, and with that early_flag never reports the item's effect as
    // ended early.
    return InvisItem{value["id"].get<std::string>(), value.value("duration_ms", std::uint64_t{0})};
}

// The short task of one use: waits for its reply, withdraws it after 30 s
// while still queued, and reports back.
void await_use(
    AutoInvisPorts& ports,
    const InvisItem& item,
    std::uint32_t request_id,
    std::uint64_t entry,
    rt::OneshotReceiver<items_kinds::ConsumableUseOutcome> reply)
{
    // Writes the form that parse_event and parse_result read back: the kind as a number, and null
    // for a use without a result. Each path below calls it exactly once, because the state stays
    // in AwaitingUse until the message arrives.
    const auto finish = [&](std::optional<UseResult> result) {
        json done{{"request_id", request_id}, {"outcome", nullptr}};
        if (result)
        {
            done["outcome"] =
                json{{"kind", static_cast<int>(result->kind)}, {"consumed", result->consumed}, {"text", result->text}};
        }
        ports.send_self(json{{"UseFinished", std::move(done)}});
    };
    auto got = reply.recv_until(rt::Clock::now() + USE_WAIT);
    if (!got && got.error() == rt::RecvError::Timeout)
    {
        // Cancelling works only while the entry is still queued. If it fails, the action is
        // already under way and may spend a charge, so its reply is then awaited without a time
        // limit.
        if (ports.cancel(entry))
        {
            common::log::info(LOG_TARGET, "auto-invis: «{}» withdrawn unrun — no safe slot", display_name(item));
            finish(std::nullopt);
            return;
        }
        got = reply.recv();
    }
    if (!got)
    {
        common::log::info(LOG_TARGET, "auto-invis: {}: staged action dropped un-run", USE_LABEL);
        finish(std::nullopt);
        return;
    }
    finish(use_result_of(*got));
}

// Owns the state and carries out the commands of each step. The ports are shared with the spawned
// tasks, so a task that outlasts the driver can still use them.
class AutoInvisDriver
{
public:
    explicit AutoInvisDriver(AutoInvisPorts ports)
        : ports_(std::make_shared<AutoInvisPorts>(std::move(ports)))
    {}

    void handle(const AutoInvisEvent& event)
    {
        if (std::holds_alternative<event::CharacterSwitch>(event) && staged_)
        {
            // The waiting use belongs to the character left behind.
            if (ports_->cancel(*staged_))
            {
                common::log::info(LOG_TARGET, "auto-invis: character switch — the waiting use withdrawn");
            }
            // Cleared even when the cancel fails. The use is then already running, and its reply
            // will be ignored because the step below resets the state.
            staged_.reset();
        }
        if (std::holds_alternative<event::UseFinished>(event))
        {
            const auto& done = std::get<event::UseFinished>(event);
            // Compared before the step runs, because the step may stage the next item and change
            // awaited_id. The forgotten entry must be that of the finished use, not of the new
            // one.
            if (done.request_id == state_.awaited_id)
            {
                staged_.reset();
            }
        }
        for (const AutoInvisCommand& command : auto_invis_step(state_, event, ports_->now_ms()))
        {
            run(command);
        }
    }

private:
    void run(const AutoInvisCommand& command)
    {
        std::visit(
            overloaded{
                [&](const command::Notice& notice) {
                    ports_->post_line(notice_text(notice.notice), !std::holds_alternative<notice::Used>(notice.notice));
                },
                [&](const command::RefreshRoster&) {
                    // A failed refresh leaves the phase at Verifying; a later roster report can
                    // still settle it.
                    if (auto sent = ports_->refresh_roster(); !sent)
                    {
                        common::log::warn(LOG_TARGET, "auto-invis: roster refresh failed: {}", sent.error());
                    }
                },
                [&](const command::UseItem& use) { use_item(use); },
            },
            command);
    }

    void use_item(const command::UseItem& use)
    {
        common::log::info(LOG_TARGET, "auto-invis: using «{}»", display_name(use.item));
        auto [reply, answer] = rt::oneshot<items_kinds::ConsumableUseOutcome>();
        const std::uint64_t entry =
            ports_->stage(items_kinds::UseConsumable{.item_id = use.item.id, .reply = std::move(reply), .count = 1});
        staged_ = entry;
        // The closure holds only a pointer, so copying it does not copy the receiver. The task
        // moves the receiver out, which means the closure may run only once.
        auto shared = std::make_shared<rt::OneshotReceiver<items_kinds::ConsumableUseOutcome>>(std::move(answer));
        ports_->spawn([ports = ports_, item = use.item, id = use.request_id, entry, shared]() {
            await_use(*ports, item, id, entry, std::move(*shared));
        });
    }

    std::shared_ptr<AutoInvisPorts> ports_;
    AutoInvisState state_{};
    // The deferred entry of the use in flight.
    std::optional<std::uint64_t> staged_;
};

} // namespace

// Reduces the queue's outcome to what the state machine needs. The number of uses shrinks to a yes
// or no: 0 gives false, 1 or more gives true. Only a refusal and a failure carry a text along.
UseResult use_result_of(const items_kinds::ConsumableUseOutcome& outcome)
{
    return std::visit(
        overloaded{
            [](const items_kinds::ConsumableUsed& used) {
                return UseResult{UseKind::Used, used.uses > 0};
            },
            [](const items_kinds::ConsumableInterrupted& used) {
                return UseResult{UseKind::Interrupted, used.uses > 0};
            },
            [](const items_kinds::ConsumableNotConfirmed& used) {
                return UseResult{UseKind::NotConfirmed, used.uses > 0};
            },
            [](const items_kinds::ConsumableOutOfStock&) { return UseResult{UseKind::OutOfStock}; },
            [](const items_kinds::ConsumableNotUsableNow&) { return UseResult{UseKind::NotUsableNow}; },
            [](const items_kinds::ConsumableRefused& refused) {
                return UseResult{UseKind::Refused, refused.uses > 0, refused.message};
            },
            [](const items_kinds::ConsumableFailed& failed) {
                return UseResult{UseKind::Failed, false, failed.text};
            },
        },
        outcome);
}

// Accepts a bare string for events without data, and an object with exactly one member for the
// others, such as {"UseFinished": {"request_id": 7, "outcome": null}}. Anything else yields none,
// and the receive loop logs and skips it.
std::optional<AutoInvisEvent> parse_event(const json& message)
{
    if (message.is_string())
    {
        const auto& name = message.get_ref<const std::string&>();
        if (name == "InventoryOpened")
        {
            return event::InventoryOpened{};
        }
        if (name == "CharacterSwitch")
        {
            return event::CharacterSwitch{};
        }
        return std::nullopt;
    }
    if (!message.is_object() || message.size() != 1)
    {
        return std::nullopt;
    }
    // The member through the object's own iterator: a binding to
    // `*items().begin()` would refer into a temporary that is gone by the
    // next statement.
    const auto member = message.begin();
    const std::string& name = member.key();
    const json& body = member.value();
    if (!body.is_object())
    {
        return std::nullopt;
    }
    if (name == "Config")
    {
        event::Config config{.items = {}, .enabled = body.value("enabled", false)};
        // Entries that parse_item rejects are left out without failing the whole message, so the
        // list may end up shorter than sent, or empty. The order of the rest is kept, as it sets
        // which item is tried first.
        if (body.contains("items") && body["items"].is_array())
        {
            for (const json& entry : body["items"])
            {
                if (auto item = parse_item(entry))
                {
                    config.items.push_back(std::move(*item));
                }
            }
        }
        return config;
    }
    if (name == "RosterStatus")
    {
        return event::RosterStatus{
            .observed_at_ms = body.value("observed_at_ms", std::uint64_t{0}),
            .state = body.value("state", std::uint8_t{2}),
        };
    }
    if (name == "UseFinished")
    {
        // An outcome that is absent, null or of an unknown kind becomes none, which on_finished
        // treats as a use that did not run.
        return event::UseFinished{
            .request_id = body.value("request_id", std::uint32_t{0}),
            .outcome = body.contains("outcome") ? parse_result(body["outcome"]) : std::nullopt,
        };
    }
    return std::nullopt;
}

std::string_view display_name(const InvisItem& item)
{
    auto name = invis_items::invis_item_name(item.id);
    if (!name)
    {
        // The table test keeps this from a build; an item is never shown by its id.
        common::log::error(LOG_TARGET, "{}", name.error());
        return "?";
    }
    return *name;
}

// Two of the texts name a wait of 5 minutes in words, while the wait itself comes from
// REFUSED_WAIT_MS. Whoever changes one has to change the other.
std::string notice_text(const AutoInvisNotice& notice)
{
    return std::visit(
        overloaded{
            [](const notice::Used& used) {
                return used.early
                           ? fmt::format(
                                 "Невидимость снята раньше срока — авто-невидимость использовала «{}», вы снова "
                                 "невидимы.",
                                 display_name(used.item))
                           : fmt::format("Авто-невидимость: использован «{}» — вы невидимы.", display_name(used.item));
            },
            [](const notice::NoItems&) {
                return std::string(
                    "Авто-невидимость: в инвентаре нет предметов невидимости из списка. Продолжу, когда вы откроете "
                    "инвентарь или измените список в настройках.");
            },
            [](const notice::StillVisible& still) {
                return fmt::format(
                    "Авто-невидимость: после «{}» список игроков всё ещё показывает вас видимым — следующая попытка "
                    "через 5 минут.",
                    display_name(still.item));
            },
            [](const notice::Refused& refused) {
                return fmt::format(
                    "Авто-невидимость: игра не дала использовать «{}»: {} — следующая попытка через 5 минут.",
                    display_name(refused.item),
                    refused.reason);
            },
        },
        notice);
}

// Picks the first item in list order that is not marked missing and moves the state to
// AwaitingUse. With A marked and B not, B is used. An empty result means nothing is left:
// on_finished turns that into a notice, while on_roster stays silent, so the notice is not
// repeated at each report.
std::vector<AutoInvisCommand> next_invis_item(AutoInvisState& state, bool early)
{
    for (const InvisItem& item : state.items)
    {
        if (state.missing.contains(item.id))
        {
            continue;
        }
        // The number is raised before use, and awaited_id and the command must carry the same
        // value, or the reply would be dropped as foreign.
        ++state.next_id;
        state.phase = Phase::AwaitingUse;
        state.early = early;
        state.awaited_id = state.next_id;
        state.subject = item;
        return {command::UseItem{item, state.next_id}};
    }
    state.phase = Phase::Ready;
    return {};
}

// Does no input or output and takes the time as an argument, so the same state, event and time
// give the same result. The effects are left to the returned commands.
std::vector<AutoInvisCommand> auto_invis_step(AutoInvisState& state, const AutoInvisEvent& event, std::uint64_t now_ms)
{
    return std::visit(
        overloaded{
            [&](const event::Config& config) { return on_config(state, config); },
            [&](const event::RosterStatus& status) { return on_roster(state, status, now_ms); },
            [&](const event::UseFinished& finished) { return on_finished(state, finished, now_ms); },
            [&](const event::InventoryOpened&) {
                // The stock may have changed, so every item may be tried again. The phase is left
                // alone; the next use still waits for a roster report that shows the character as
                // visible.
                state.missing.clear();
                return std::vector<AutoInvisCommand>{};
            },
            [&](const event::CharacterSwitch&) { return on_switch(state); },
        },
        event);
}

// Handles one message at a time, and the spawned tasks report back by message, so the state needs
// no lock. The loop ends when receiving fails, either because the channel closed, which is logged,
// or for another reason such as a stop, which is not.
void run_auto_invis_driver(AutoInvisPorts ports, rt::Receiver<json> events, rt::StopToken stop)
{
    common::log::trace(LOG_TARGET, "auto-invis driver started");
    AutoInvisDriver driver(std::move(ports));
    for (;;)
    {
        auto message = events.recv(stop);
        if (!message)
        {
            if (message.error() == rt::RecvError::Closed)
            {
                common::log::trace(LOG_TARGET, "auto-invis driver: channel closed, exiting");
            }
            return;
        }
        if (auto event = parse_event(*message))
        {
            driver.handle(*event);
        }
        else
        {
            common::log::debug(LOG_TARGET, "auto-invis: ignored message {}", message->dump());
        }
    }
}

} // namespace rozuz_ovezoz::plugins::auto_invis
