/*
 * Runs the fishing loop: `run_fishing_driver` waits on pushed messages, modifier changes, action
 * replies and one deadline, and most wake-ups become an `Input` for `handle`. `handle` updates the
 * driver's records, asks `step::fishing_step` for the next phase and its effects, performs them
 * and publishes the state. Effects that need an answer from the game are enqueued with a one-shot
 * reply, whose receiver waits in a member slot until `poll_replies` turns it into the next input.
 * The members are used without a lock, so these calls must stay on one task.
 */
#include "rozuz_ovezoz/plugins/fishing/driver.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <span>
#include <type_traits>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::fishing
{

namespace
{

namespace aq = action_queue;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace movement_kinds = rozuz_ovezoz::plugins::movement::kinds;
namespace rules = ruzad_ived::plugins::fishing;
namespace upkeep = ruzad_ived::plugins::fishing::upkeep;
namespace ms = ruzad_ived::plugins::movement::driver::state;
using json = nlohmann::json;
using Input = step::FishingInput;
using Effect = step::FishingEffect;

// Error text for a dialog or cast whose reply channel closed without an answer.
constexpr std::string_view DROPPED_TEXT = "action dropped: dispatcher dropped the reply";
// Recheck interval for the idle and too-tired phases while no map cooldown is running.
constexpr std::uint64_t IDLE_RECHECK_MS = 30'000;
// Looked for in the text of a catch; a match calls `wake_bliss`.
constexpr std::string_view TOO_TIRED_MARK = "слишком устали";

// A value of another type reads the same as a missing key.
std::optional<std::string> text_at(const json& object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
    {
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::string phase_log(const step::FishingPhase& phase)
{
    return step::phase_debug(phase);
}

} // namespace

// Renames the pushed keys to those `read_fishing_settings` reads: `{"auto_fish": true, "x": 1}`
// becomes `{"autoFish": true}`. Absent keys stay absent, which leaves their defaults to that
// reader, and keys outside the table are dropped. A config that is not an object gives default
// settings.
step::FishingSettings read_config_message(const json& config)
{
    if (!config.is_object())
    {
        return {};
    }
    // The push writes the section's keys in its own spelling.
    json section = json::object();
    for (const auto& [from, to] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"auto_fish", "autoFish"},
             {"baits", "baits"},
             {"equip_net", "equipNet"},
             {"require_net", "requireNet"},
             {"rods", "rods"},
             {"show_results_in_chat", "showResultsInChat"},
             {"stop_on_overweight", "stopOnOverweight"},
         })
    {
        if (const auto it = config.find(from); it != config.end())
        {
            section[std::string(to)] = *it;
        }
    }
    return step::read_fishing_settings(section);
}

// Takes two shapes: a bare string for messages without data, and an object whose single key names
// the kind. `{"PickBait": {"bait_id": 7, "code": "12"}}` gives `PickBait` with id 7 and code "12".
// Whatever else arrives gives none, which the run loop logs and ignores.
std::optional<Input> read_fishing_message(const json& message)
{
    if (message.is_string())
    {
        const auto& name = message.get_ref<const std::string&>();
        if (name == "Poke")
        {
            return Input{Input::Poke{}};
        }
        if (name == "ManualCast")
        {
            return Input{Input::ManualCast{}};
        }
        if (name == "ClosePicker")
        {
            return Input{Input::ClosePicker{}};
        }
        if (name == "Deactivate")
        {
            return Input{Input::Deactivate{}};
        }
        return std::nullopt;
    }
    // With two keys it would be unclear which message is meant, so such an object is refused
    // whole.
    if (!message.is_object() || message.size() != 1)
    {
        return std::nullopt;
    }
    if (const auto it = message.find("Config"); it != message.end())
    {
        return Input{Input::Config{read_config_message(*it)}};
    }
    if (const auto it = message.find("PickBait"); it != message.end() && it->is_object())
    {
        const auto id = it->find("bait_id");
        // The range is checked before narrowing: 4294967295 passes, 4294967296 is refused instead
        // of wrapping to 0. Numbers the JSON value holds as signed are refused as well, so a
        // sender building the value in code needs an unsigned type.
        if (id == it->end() || !id->is_number_unsigned() || id->get<std::uint64_t>() > UINT32_MAX)
        {
            return std::nullopt;
        }
        return Input{Input::PickBait{.bait_id = id->get<std::uint32_t>(), .code = text_at(*it, "code")}};
    }
    return std::nullopt;
}

// Reduces a map action's outcome to the form that both the dialog and the cast readers take. The
// last branch catches every alternative not named before it and reads its `text`: a new
// alternative without that member stops the build, one with it becomes `Failed`.
replies::FishAjaxReply fish_ajax_reply(const movement_kinds::MapActionOutcome& outcome)
{
    using R = replies::FishAjaxReply;
    return std::visit(
        [](const auto& kind) -> R {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, movement_kinds::MapActionDone>)
            {
                return R{R::Answered{.lines = kind.messages, .payload = kind.tail, .cooldown_secs = kind.cooldown}};
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionRefused>)
            {
                return R{R::Refused{kind.detail}};
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionReload>)
            {
                return R{R::Reloaded{}};
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionUnreachable>)
            {
                return R{R::Unavailable{}};
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionDeferred>)
            {
                return R{R::Wait{.secs = kind.cooldown, .message = kind.message}};
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionUnrecognized>)
            {
                return R{R::Unrecognized{}};
            }
            else
            {
                return R{R::Failed{kind.text}};
            }
        },
        outcome);
}

// A battle and a plain failure both become `Failed`, so the step cannot tell them apart.
step::GearOutcome gear_outcome(const kinds::FishGearReply& reply)
{
    using G = step::GearOutcome;
    if (const auto* ready = std::get_if<kinds::FishGearReady>(&reply))
    {
        return G{G::Equipped{
            .rod = ready->rod,
            .rod_uid = ready->uid,
            .net_worn = ready->net_worn,
            .net_found = ready->net_available}};
    }
    if (std::holds_alternative<kinds::FishGearNoRod>(reply))
    {
        return G{G::NoRod{}};
    }
    return G{G::Failed{}};
}

FishingDriver::FishingDriver(FishingPorts ports)
    : ports_(std::move(ports))
{}

// Between 250 and 750 ms, both ends included.
std::chrono::milliseconds FishingDriver::jitter()
{
    return std::chrono::milliseconds(std::uniform_int_distribution<int>(250, 750)(random_));
}

// Creates the one-shot pair, has `make` wrap the sender in an action and enqueues it. None means
// that no answer will come, so the caller must feed a failure input itself or the phase would go
// on waiting.
template <class Reply, class Make>
std::optional<rt::OneshotReceiver<Reply>> FishingDriver::send(std::string_view label, Make make)
{
    auto [reply, answer] = rt::oneshot<Reply>();
    auto sent = ports_.enqueue(make(std::move(reply)));
    if (!sent)
    {
        common::log::error(aq::LOG_TARGET, "{}: enqueue failed: {}", label, sent.error());
        return std::nullopt;
    }
    return std::move(answer);
}

// Lists the slots that still await an answer. The pointers belong to the current receivers, so the
// list must be built anew after a slot is reset or filled; the run loop does so on each pass.
void FishingDriver::add_reply_sources(std::vector<rt::Waitable*>& out)
{
    for (rt::Waitable* source :
         {slots_ ? &slots_->waitable() : nullptr,
          gear_ ? &gear_->waitable() : nullptr,
          dialog_ ? &dialog_->waitable() : nullptr,
          drink_ ? &drink_->waitable() : nullptr,
          cast_ ? &cast_->waitable() : nullptr,
          drain_ ? &drain_->waitable() : nullptr})
    {
        if (source != nullptr)
        {
            out.push_back(source);
        }
    }
}

namespace
{

// The reply as its input, or its failure once the slot was dropped; none
// while it is still awaited.
template <class T, class Convert, class Dropped>
std::optional<Input> take_reply(std::optional<rt::OneshotReceiver<T>>& slot, Convert convert, Dropped dropped)
{
    if (!slot)
    {
        return std::nullopt;
    }
    auto got = slot->try_recv();
    if (got)
    {
        // Emptied before the input is handled, because handling it may put a new request into the
        // same slot, which a later reset would throw away.
        slot.reset();
        return convert(std::move(*got));
    }
    // An error other than `Closed` means the answer may still come, so the slot is kept.
    if (got.error() != rt::TryRecvError::Closed)
    {
        return std::nullopt;
    }
    slot.reset();
    // A sender that went away without answering is reported as a failure, so the waiting phase
    // gets an input to move on with.
    return dropped();
}

// Wraps a local failure as a stop reason in a cast reply, so that a cast without an answer takes
// the same path through the step as an answered one.
Input cast_failure(std::string text)
{
    return Input{Input::CastReply{replies::CastReply{
        rules::FishingStopReason{.kind = rules::FishingStopReason::Kind::Other, .text = std::move(text)}}}};
}

// The cooldown is passed on for a success only. For other kinds the enumerator's number itself
// becomes the input's `kind`, so the numbering is part of the agreement with the step.
Input drink_input(const ms::DrinkOutcome& outcome)
{
    if (outcome.kind == ms::DrinkOutcome::Kind::Ok)
    {
        return Input{Input::DrinkReply{.kind = step::DRINK_OK, .cooldown_secs = outcome.cooldown_secs}};
    }
    return Input{Input::DrinkReply{.kind = static_cast<std::uint16_t>(outcome.kind)}};
}

} // namespace

// Handles at most one answer per call: the slots are tried in a fixed order and the first that
// yields an input ends the search. Further answers stay in their slots for the next call.
void FishingDriver::poll_replies()
{
    if (drain_)
    {
        auto got = drain_->try_recv();
        // A finished drain and a dropped one count alike, so a lost drain cannot hold back the
        // timer input that `on_deadline` postponed.
        if (got || got.error() == rt::TryRecvError::Closed)
        {
            drain_.reset();
            handle(Input{Input::Timer{}});
            return;
        }
    }
    std::optional<Input> input = take_reply(
        slots_,
        [](items_kinds::WornSlotsReply reply) {
            Input::SlotsReply out;
            // The reply has two layers and both must hold a value. Otherwise `worn` keeps its
            // default, the same input as for a dropped reply.
            if (reply && *reply)
            {
                out.worn = std::move(**reply);
            }
            return Input{std::move(out)};
        },
        [] { return Input{Input::SlotsReply{}}; });
    if (!input)
    {
        input = take_reply(
            gear_,
            [](kinds::FishGearReply reply) { return Input{Input::GearReply{gear_outcome(reply)}}; },
            [] { return Input{Input::GearReply{step::GearOutcome{step::GearOutcome::Failed{}}}}; });
    }
    if (!input)
    {
        input = take_reply(
            dialog_,
            [](movement_kinds::MapActionOutcome outcome) {
                return Input{Input::DialogReply{replies::read_dialog_reply(fish_ajax_reply(outcome))}};
            },
            [] {
                return Input{
                    Input::DialogReply{replies::DialogReply{replies::DialogReply::Error{std::string(DROPPED_TEXT)}}}};
            });
    }
    if (!input)
    {
        input = take_reply(
            drink_,
            [](ms::DrinkOutcome outcome) { return drink_input(outcome); },
            [] {
                common::log::warn(LOG_TARGET, "fishing: {}", DRINK_DROPPED_TEXT);
                return Input{Input::DrinkReply{.kind = step::DRINK_FAILED}};
            });
    }
    if (!input)
    {
        input = take_reply(
            cast_,
            [](movement_kinds::MapActionOutcome outcome) {
                return Input{Input::CastReply{replies::read_cast_reply(fish_ajax_reply(outcome))}};
            },
            [] { return cast_failure(std::string(DROPPED_TEXT)); });
    }
    if (input)
    {
        handle(std::move(*input));
    }
}

void FishingDriver::on_deadline()
{
    // Spent before anything else, or the run loop would wake on the same past deadline again.
    deadline_.reset();
    if (phase_.is<step::FishingPhase::Cooldown>() && ports_.request_drain)
    {
        // The actions put off for the cooldown run first.
        if (auto done = ports_.request_drain())
        {
            common::log::debug(LOG_TARGET, "fishing: cooldown over — waiting for the deferred actions first");
            // The timer input is held back here; `poll_replies` gives it once the drain ends. When
            // no drain is started, it goes out at once below.
            drain_ = std::move(*done);
            return;
        }
    }
    handle(Input{Input::Timer{}});
}

// Updates what the driver remembers besides its phase. It runs before the snapshot and the step in
// `handle`, so the step sees the settings this input brought, and a gear request sees the rod copy
// it has just excluded.
void FishingDriver::bookkeeping(const Input& input)
{
    std::visit(
        [&](const auto& kind) {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, Input::Config>)
            {
                const step::FishingSettings& next = kind.settings;
                // A changed rod list starts the choice over: copies refused earlier may be tried
                // again and the worn rod is forgotten.
                if (next.rods != settings_.rods)
                {
                    excluded_.clear();
                    worn_uid_.reset();
                    equipped_rod_.reset();
                }
                if (next.auto_fish != settings_.auto_fish)
                {
                    common::log::info(LOG_TARGET, "fishing: adopted autoFish={} from settings", next.auto_fish);
                }
                if (next.auto_fish)
                {
                    // Auto-fishing is on again by setting, so the next catch need not switch it
                    // on.
                    captcha_stopped_ = false;
                }
                common::log::trace(
                    LOG_TARGET,
                    "fishing: settings — autoFish={} rods={} baits={} chat={}",
                    next.auto_fish,
                    next.rods.size(),
                    next.baits,
                    next.show_results_in_chat);
                // Assigned last, because the comparisons above need the old values.
                settings_ = next;
            }
            else if constexpr (std::is_same_v<T, Input::GearReply>)
            {
                if (const auto* equipped = std::get_if<step::GearOutcome::Equipped>(&kind.outcome.kind))
                {
                    // An empty name means no rod was seen and keeps the earlier name, while the
                    // uid is replaced in either case, even by none.
                    if (!equipped->rod.empty())
                    {
                        equipped_rod_ = equipped->rod;
                    }
                    worn_uid_ = equipped->rod_uid;
                }
            }
            else if constexpr (std::is_same_v<T, Input::DialogReply>)
            {
                if (const auto* dialog = std::get_if<replies::FishingDialog>(&kind.reply.kind))
                {
                    dialog_mass_ = std::pair{dialog->mass, dialog->mass_max};
                    // Compared before `update_weight` below takes over the dialog's figure, so
                    // that a drift in the known weight can be logged.
                    if (const auto known = ports_.known_weight())
                    {
                        if (auto line = upkeep::mass_miss_log_line(known->first, dialog->mass))
                        {
                            common::log::warn(LOG_TARGET, "{}", *line);
                        }
                    }
                    ports_.update_weight(dialog->mass, dialog->mass_max);
                }
            }
            else if constexpr (std::is_same_v<T, Input::CastReply>)
            {
                if (const auto* caught = std::get_if<replies::CastReply::Caught>(&kind.reply.kind))
                {
                    const auto result = rules::parse_fishing_stats(caught->text);
                    // Text that does not parse, a count of zero or an unknown species adds no
                    // weight, yet the catch is still recorded below. A 2 kg species caught 3 times
                    // adds 6.
                    if (result && result->catch_count > 0)
                    {
                        if (const auto kg = rules::fish_species_by_name(result->species))
                        {
                            ports_.add_catch_weight(*kg * result->catch_count);
                        }
                    }
                    ports_.record_catch(result, last_bait_, equipped_rod_);
                    // The rod's name counts for one catch; the next is recorded without a rod
                    // unless a new gear reply names one.
                    equipped_rod_.reset();
                    // A catch after a captcha stop shows that the captcha was solved, so
                    // auto-fishing is saved as on again. Clearing the flag first makes this happen
                    // once per stop. The driver's own setting stays off until a `Config` input
                    // brings the new value.
                    if (captcha_stopped_ && !settings_.auto_fish)
                    {
                        captcha_stopped_ = false;
                        common::log::info(LOG_TARGET, "fishing: the captcha is solved; persisting autoFish=true");
                        ports_.chat_line("Капча решена — авто-рыбалка продолжается.", false);
                        if (ports_.save_auto_fish_on)
                        {
                            ports_.save_auto_fish_on();
                        }
                    }
                    if (caught->text.find(TOO_TIRED_MARK) != std::string::npos)
                    {
                        ports_.wake_bliss();
                    }
                }
                else if (std::holds_alternative<replies::CastReply::RodRefused>(kind.reply.kind))
                {
                    equipped_rod_.reset();
                    // Without a known uid there is nothing to exclude, and the search keeps a uid
                    // from being listed twice. The list travels as `skip_uids` with the next gear
                    // action.
                    if (worn_uid_ && std::ranges::find(excluded_, *worn_uid_) == excluded_.end())
                    {
                        excluded_.push_back(*worn_uid_);
                        common::log::warn(
                            LOG_TARGET,
                            "fishing: the game refused the worn rod (uid {}) — excluding that copy and equipping "
                            "another",
                            *worn_uid_);
                    }
                }
            }
            else if constexpr (std::is_same_v<T, Input::Deactivate>)
            {
                // The next character's settings come with its first Config.
                settings_ = {};
                captcha_stopped_ = false;
                deadline_.reset();
                drain_.reset();
                counters_ = {};
                excluded_.clear();
                worn_uid_.reset();
                equipped_rod_.reset();
                dialog_mass_.reset();
                // Dropping the receivers cuts off the answers to actions already enqueued, so none
                // of them can reach the next character's loop.
                slots_.reset();
                gear_.reset();
                dialog_.reset();
                cast_.reset();
                drink_.reset();
            }
        },
        input.kind);
}

// Works through the input and those its effects feed back, in order of arrival, until none is
// left. The queue lets each step finish, with its deadline set and its state published, before the
// next one starts.
void FishingDriver::handle(Input input)
{
    std::deque<Input> inputs;
    inputs.push_back(std::move(input));
    while (!inputs.empty())
    {
        Input next = std::move(inputs.front());
        inputs.pop_front();
        // Counted against the settings in force before this input; `bookkeeping` may replace them
        // on the next line.
        step::count_fishing_input(counters_, next, settings_);
        bookkeeping(next);
        const std::uint64_t now = ports_.now_ms();
        step::FishingSnapshot snapshot = ports_.snapshot();
        refresh_.see_page(snapshot.page);
        // The flag is shared with the reload that `refresh_map` asked for. It is looked at here
        // and not waited on, so a finished reload is noticed with the next input.
        if (refresh_flag_ && refresh_flag_->load())
        {
            refresh_.completed(now);
            refresh_flag_.reset();
        }
        // The refresh may change what the snapshot shows, so a second one is taken after it. The
        // time is noted first, as the next due check measures from it.
        if (upkeep::tiredness_refresh_due(phase_, snapshot, settings_, last_tiredness_ms_, now))
        {
            last_tiredness_ms_ = now;
            ports_.refresh_tiredness();
            snapshot = ports_.snapshot();
        }
        // These fields come from the driver and not from the port, so they are filled in after the
        // last `snapshot()` call, which would overwrite them.
        snapshot.counters = counters_;
        snapshot.unreadable_grace_over = refresh_.grace_over(now);
        // Kept for `refresh_map` and `publish`, which need the page this step was decided on.
        snapshot_ = snapshot;
        step::StepResult result = step::fishing_step(phase_, next, snapshot, settings_);
        if (!(result.phase == phase_))
        {
            common::log::debug(
                LOG_TARGET,
                "fishing driver: state {} -> {}",
                phase_log(phase_),
                phase_log(result.phase));
            if (const auto* retry = std::get_if<step::FishingPhase::Retrying>(&result.phase.state))
            {
                common::log::info(LOG_TARGET, "{}", upkeep::retry_log_line(retry->cause, retry->attempt));
            }
        }
        // Moved only now, since the log lines above compare the old phase with the new one; the
        // calls further down read the new one.
        phase_ = std::move(result.phase);
        if (phase_.is<step::FishingPhase::Off>())
        {
            // A drain still awaited is given up, so that its end cannot send a timer input to a
            // loop that is off.
            drain_.reset();
            refresh_.reset_count();
        }
        // `perform` collects failures to start an action in `fed_`. They join the queue after all
        // effects of this step have run, so no effect is overtaken by its neighbour's failure.
        fed_.clear();
        for (Effect& effect : result.effects)
        {
            perform(std::move(effect));
        }
        for (Input& fed : fed_)
        {
            inputs.push_back(std::move(fed));
        }
        fed_.clear();
        // Comes after the effects, because `WaitCooldown` and `RetryAfter` set the deadline that
        // is kept or cleared here by the new phase.
        keep_deadline();
        publish();
        consider_return();
    }
}

// Counts from the moment of the call: 5 seconds end between 5.25 and 5.75 seconds from now.
void FishingDriver::arm_after(std::uint16_t secs)
{
    deadline_ = rt::Clock::now() + std::chrono::seconds(secs) + jitter();
}

// Fits the deadline to the phase after each step. Idle and too tired get one if none stands,
// cooldown and retrying keep what their effects set, and in the other phases it is cleared, so a
// leftover timer cannot disturb them.
void FishingDriver::keep_deadline()
{
    using P = step::FishingPhase;
    if (phase_.is<P::Idle>() || phase_.is<P::TooTired>())
    {
        // A standing deadline is left alone, otherwise frequent inputs would keep pushing the
        // recheck away.
        if (!deadline_)
        {
            const std::uint64_t now = ports_.now_ms();
            const auto end = ports_.map_cooldown_end_ms();
            // At 10 000 with a cooldown ending at 14 000 the wait is 4 000 ms plus jitter; with no
            // end, or one already past, it is 30 000 ms without jitter. Testing `*end > now` first
            // also keeps the unsigned difference from wrapping.
            const std::uint64_t wait = end && *end > now ? *end - now : IDLE_RECHECK_MS;
            deadline_ = rt::Clock::now() + std::chrono::milliseconds(wait) +
                        (end && *end > now ? jitter() : std::chrono::milliseconds(0));
        }
        return;
    }
    if (!phase_.is<P::Cooldown>() && !phase_.is<P::Retrying>())
    {
        deadline_.reset();
    }
}

// Lets `refresh_` decide whether a reload may be asked for now. A refusal only leaves a log line,
// so the phase must have another way to wake up.
void FishingDriver::refresh_map()
{
    const std::uint64_t now = ports_.now_ms();
    const auto page = snapshot_ ? snapshot_->page : std::nullopt;
    const auto asked = refresh_.request(page, now);
    if (const auto* skipped = std::get_if<upkeep::RefreshSkipped>(&asked))
    {
        common::log::debug(LOG_TARGET, "{}", skipped->log_line);
        return;
    }
    if (const auto count = std::get<upkeep::RefreshAsked>(asked).unreadable_count)
    {
        common::log::info(LOG_TARGET, "{}", upkeep::unreadable_log_line(*count));
    }
    common::log::info(LOG_TARGET, "fishing: refreshing the map page before deciding");
    // Each reload gets a flag of its own. Replacing the pointer lets go of an earlier reload's
    // flag, so a late finish of that one is not taken for this one's.
    refresh_flag_ = std::make_shared<std::atomic<bool>>(false);
    ports_.reload_then_poke("main.php", REFRESH_LABEL, refresh_flag_);
}

// Ends auto-fishing for a reason: saves it as off, then tells the chat and the notifier. The text
// is prepared from the same reason that the log names.
void FishingDriver::stop_auto(const rules::FishingStopReason& reason)
{
    common::log::warn(
        LOG_TARGET,
        "fishing: stopping the loop — {}; persisting autoFish=false",
        rules::fishing_stop_debug(reason));
    const std::string text = rules::fishing_auto_stop_text(reason);
    ports_.save_auto_fish_off();
    // The settings push follows; until then the driver holds the same value.
    settings_.auto_fish = false;
    // Only a captcha stop lets a later catch switch auto-fishing back on; any other reason clears
    // the flag.
    captcha_stopped_ = reason.kind == rules::FishingStopReason::Kind::Captcha;
    ports_.chat_line(text, true);
    ports_.notify_stop(reason);
}

// Carries out one effect. Those that enqueue an action fill the matching reply slot; when that
// fails, the failure goes into `fed_` as the input the reply would have been, so the step handles
// both in the same way.
void FishingDriver::perform(Effect effect)
{
    std::visit(
        [&](auto& kind) {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, Effect::FetchSelfSlots>)
            {
                slots_ = send<items_kinds::WornSlotsReply>("fishing: FetchSelfSlots", [](auto reply) {
                    return aq::ActionBox{items_kinds::FetchSelfSlots{std::move(reply)}};
                });
                if (!slots_)
                {
                    fed_.push_back(Input{Input::SlotsReply{}});
                }
            }
            else if constexpr (std::is_same_v<T, Effect::FishEnsureGear>)
            {
                gear_ = send<kinds::FishGearReply>("fishing: FishEnsureGear", [&](auto reply) {
                    return aq::ActionBox{kinds::FishEnsureGear{
                        .rods = kind.candidates,
                        .skip_uids = excluded_,
                        .reply = std::move(reply),
                        .with_net = kind.equip_net,
                        .replace_worn = kind.rod_refused}};
                });
                if (!gear_)
                {
                    fed_.push_back(Input{Input::GearReply{step::GearOutcome{step::GearOutcome::Failed{}}}});
                }
            }
            else if constexpr (std::is_same_v<T, Effect::OpenDialog>)
            {
                const auto code = ports_.fishing_button_code();
                // Without the button's code there is no `vcode` to send, so the dialog is answered
                // with an error and nothing is enqueued.
                if (!code)
                {
                    fed_.push_back(Input{Input::DialogReply{
                        replies::DialogReply{replies::DialogReply::Error{std::string(NO_FISHING_BUTTON_TEXT)}}}});
                    // Leaves the visitor for this effect only; the step's other effects still run.
                    return;
                }
                dialog_ = send<movement_kinds::MapActionOutcome>("fishing: MapAjax act=1", [&](auto reply) {
                    return aq::ActionBox{movement_kinds::MapAjax{
                        .script = "fish_ajax.php",
                        .params = {{"act", "1"}, {"vcode", *code}},
                        .reply = std::move(reply)}};
                });
                if (!dialog_)
                {
                    fed_.push_back(Input{Input::DialogReply{
                        replies::DialogReply{replies::DialogReply::Error{std::string(DIALOG_SEND_FAILED_TEXT)}}}});
                }
            }
            else if constexpr (std::is_same_v<T, Effect::Cast>)
            {
                // Remembered here because the catch is recorded later, in `bookkeeping`, from a
                // reply that is not asked for the bait.
                last_bait_ = kind.bait_name;
                movement_kinds::MapActionParams params{
                    {"act", "2"},
                    {"prim", std::to_string(kind.bait_id)},
                    {"vcode", kind.cast_code}};
                // The `code` parameter is left out altogether when the cast carries no captcha
                // answer.
                if (kind.captcha_code)
                {
                    params.emplace_back("code", *kind.captcha_code);
                }
                // `params` can be moved into the action because `send` calls the maker once.
                cast_ = send<movement_kinds::MapActionOutcome>("fishing: MapAjax act=2", [&](auto reply) {
                    return aq::ActionBox{movement_kinds::MapAjax{
                        .script = "fish_ajax.php",
                        .params = std::move(params),
                        .reply = std::move(reply)}};
                });
                if (!cast_)
                {
                    fed_.push_back(cast_failure(std::string(CAST_SEND_FAILED_TEXT)));
                }
            }
            else if constexpr (std::is_same_v<T, Effect::Drink>)
            {
                drink_ = send<ms::DrinkOutcome>("fishing: Drink", [&](auto reply) {
                    return aq::ActionBox{
                        movement_kinds::Drink{.vcode = kind.code, .reply = std::move(reply), .sm = kind.flag}};
                });
                if (!drink_)
                {
                    common::log::warn(LOG_TARGET, "fishing: {}", DRINK_SEND_FAILED_TEXT);
                    fed_.push_back(Input{Input::DrinkReply{.kind = step::DRINK_FAILED}});
                }
            }
            else if constexpr (std::is_same_v<T, Effect::ChatLine>)
            {
                ports_.chat_line(std::move(kind.text), kind.alert);
            }
            else if constexpr (std::is_same_v<T, Effect::WaitCooldown>)
            {
                const std::uint64_t now = ports_.now_ms();
                // The map's own cooldown end goes before the effect's seconds, which serve when no
                // end is known or it has passed. With 5 000 ms left on the map and `secs` at 10,
                // the wait is 5 seconds plus jitter.
                if (const auto end = ports_.map_cooldown_end_ms(); end && *end > now)
                {
                    deadline_ = rt::Clock::now() + std::chrono::milliseconds(*end - now) + jitter();
                }
                else
                {
                    arm_after(kind.secs);
                }
            }
            else if constexpr (std::is_same_v<T, Effect::RetryAfter>)
            {
                arm_after(kind.secs);
            }
            else if constexpr (std::is_same_v<T, Effect::RefreshMap>)
            {
                refresh_map();
            }
            else if constexpr (std::is_same_v<T, Effect::StopAuto>)
            {
                stop_auto(kind.reason);
            }
            else
            {
                // Effects not named above are treated as a manual cast that stopped: it is
                // reported to the log and the chat, and the auto-fishing setting stays as it is.
                common::log::info(
                    LOG_TARGET,
                    "fishing: manual cast did not go through — {}",
                    rules::fishing_stop_debug(kind.reason));
                ports_.chat_line(rules::fishing_manual_stop_text(kind.reason), true);
            }
        },
        effect.kind);
}

// Builds the whole payload and compares it with the last one sent, so steps that change nothing
// visible publish nothing.
void FishingDriver::publish()
{
    const bool side_page = snapshot_ && snapshot_->side_page();
    // `awaiting_map` needs all three at once: auto-fishing on, the idle phase and a side page in
    // the last snapshot.
    const step::PublishedExtras extras{
        .enabled = settings_.auto_fish,
        .mass = dialog_mass_,
        .awaiting_map = settings_.auto_fish && phase_.is<step::FishingPhase::Idle>() && side_page};
    nlohmann::ordered_json payload = step::fishing_state_json(phase_, extras);
    if (published_ && *published_ == payload)
    {
        return;
    }
    published_ = payload;
    // The status is the position of the phase's alternative in its variant, so the order of those
    // alternatives must match the values of `FishingStatus`. Changing one without the other would
    // publish wrong states, which `busy::fishing_is_busy` then reads.
    ports_.publish(stores::driver_states::FishingStatePayload{
        .status = static_cast<stores::driver_states::FishingStatus>(phase_.state.index()),
        .json = std::move(payload)});
}

// Runs after each step and reloads the map page when `return_to_map_due` says so. The port
// supplies the facts except the one about the URL, which is filled in here.
void FishingDriver::consider_return()
{
    upkeep::ReturnFacts facts = ports_.return_facts();
    const auto url = ports_.map_return_url();
    facts.return_url_known = url.has_value();
    const std::uint64_t now = ports_.now_ms();
    if (!upkeep::return_to_map_due(phase_, settings_, facts, last_return_ms_, now))
    {
        return;
    }
    // Noted before the reload, so the next check measures from this attempt whether or not it
    // succeeds.
    last_return_ms_ = now;
    common::log::info(
        LOG_TARGET,
        "fishing: auto-fish armed off-map ({}) — returning to the map",
        facts.page ? ruzad_ived::page::variant_name(*facts.page) : std::string_view("none"));
    // `*url` is read without another test, so `return_to_map_due` must answer false when
    // `return_url_known` is false. No flag is passed, which keeps this reload out of the
    // bookkeeping of `refresh_`.
    ports_.reload_then_poke(*url, RETURN_LABEL, nullptr);
}

// Owns the driver for its whole life. It ends on a stop request, or once both channels are closed
// and neither a reply nor a deadline is outstanding.
void run_fishing_driver(FishingPorts ports, rt::Receiver<json> events, rt::StopToken stop)
{
    // Taken out before `ports` moves into the driver, so that the loop holds the receiver and can
    // drop it when it closes.
    auto modifiers = std::exchange(ports.modifier_changes, std::nullopt);
    FishingDriver driver(std::move(ports));
    common::log::info(LOG_TARGET, "fishing driver started");
    std::minstd_rand random{std::random_device{}()};
    bool open = true;
    while (!stop.stop_requested())
    {
        std::vector<rt::Waitable*> sources;
        if (open)
        {
            sources.push_back(&events.waitable());
        }
        if (modifiers)
        {
            sources.push_back(&modifiers->waitable());
        }
        driver.add_reply_sources(sources);
        // With nothing to wait on and no deadline, only a stop could end the wait, so the loop
        // finishes here.
        if (sources.empty() && !driver.deadline())
        {
            break;
        }
        // A random first source each time, so no ready source starves.
        const std::size_t start =
            sources.empty() ? 0 : std::uniform_int_distribution<std::size_t>(0, sources.size() - 1)(random);
        // With three sources and a start of 1, the order a, b, c becomes b, c, a. An empty list
        // takes 0 above, because `size() - 1` would wrap round.
        std::ranges::rotate(sources, sources.begin() + static_cast<std::ptrdiff_t>(start));
        const rt::WaitOutcome outcome =
            rt::wait_any(std::span<rt::Waitable* const>(sources), driver.deadline().value_or(rt::never()), stop);
        if (outcome.kind == rt::WaitOutcome::Kind::Stopped)
        {
            return;
        }
        if (outcome.kind == rt::WaitOutcome::Kind::Deadline)
        {
            driver.on_deadline();
            continue;
        }
        // The rotation changes the positions on each pass, so a source is recognised by its
        // address and not by its index.
        if (open && sources[outcome.index] == &events.waitable())
        {
            auto got = events.try_recv();
            if (!got && got.error() == rt::TryRecvError::Closed)
            {
                // The channel is left out of later waits, while actions already under way can
                // still bring their replies and the deadline still counts.
                open = false;
                continue;
            }
            if (!got)
            {
                continue;
            }
            if (auto input = read_fishing_message(*got))
            {
                driver.handle(std::move(*input));
            }
            else
            {
                common::log::debug(LOG_TARGET, "fishing: ignored message {}", got->dump());
            }
            continue;
        }
        if (modifiers && sources[outcome.index] == &modifiers->waitable())
        {
            auto change = modifiers->try_recv();
            if (!change && change.error() == rt::TryRecvError::Closed)
            {
                modifiers.reset();
                continue;
            }
            // What changed is not looked at: a `Poke` makes the step decide again on a fresh
            // snapshot.
            if (change)
            {
                driver.handle(Input{Input::Poke{}});
            }
            continue;
        }
        // Neither channel was the ready source, so it is one of the driver's reply slots.
        driver.poll_replies();
    }
    common::log::info(LOG_TARGET, "fishing driver: channels closed, exiting");
}

// Tells the driver to drop its state and resets the published one without waiting for it. The
// message is handled later on the driver's task, while readers of the slot see the default payload
// as soon as this returns.
void deactivate_fishing(
    plugins::fishing::FishingRecord& fishing,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    std::string_view label)
{
    rozuz_ovezoz::events::event_sender::send_event(fishing.events.sender, label, nlohmann::json("Deactivate"));
    const stores::driver_states::FishingStatePayload reset{};
    *locks::write_named(fishing.state, plugins::fishing::FISHING_STATE_SLOT) = reset;
    // Sends the JSON of the same payload that went into the slot, so listeners and slot readers
    // get the same state.
    rozuz_ovezoz::events::event_sink::emit_event_owned(sink, STATE_EVENT, reset.json);
}

} // namespace rozuz_ovezoz::plugins::fishing
