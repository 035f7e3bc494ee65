/*
 * Carries out the steps of a craft run: execute_craft_step hands each step to its handler, which
 * queues a game action, writes to chat and log, or sets a retry time. A queued action takes the
 * sending half of a one-shot channel, while the receiving half waits in CraftDriverSlots;
 * process_outcome and apply_outcome turn the replies into run outcomes. When a request can't be
 * made, the handler feeds a failure or empty message back through the craft's own event sender, so
 * the run still gets an answer. The handlers share those slots and the record behind ports.craft.
 */
#include "rozuz_ovezoz/plugins/craft/driver.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/craft/pages.hpp"
#include "rozuz_ovezoz/plugins/craft/records/stores.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "runtime/select.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/craft/page/craft.hpp"
#include "ruzad_ived/plugins/craft/page/craft_request.hpp"

namespace rozuz_ovezoz::plugins::craft
{

namespace
{

namespace rc = ruzad_ived::plugins::craft;
namespace cs = ruzad_ived::plugins::craft::state;
namespace run = ruzad_ived::plugins::craft::run;
namespace notice = ruzad_ived::plugins::notifications::notice;
namespace slots_ns = slots;
using nlohmann::json;
using ruzad_ived::page::PageKind;
using Variant = ruzad_ived::page::PageKind::Variant;

// Stock amounts are rounded to this step, and it is also the amount put in every dwarf recipe
// offer.
constexpr std::uint32_t UNIT = 1000;

// Rounds down to a full UNIT, but leaves an amount below one UNIT as it is instead of turning it
// into zero: 2700 gives 2000, 1000 stays 1000 and 999 stays 999.
std::uint32_t whole_units(std::uint32_t amount)
{
    return amount >= UNIT ? amount / UNIT * UNIT : amount;
}

// Gives log lines one form for both cases: 5 becomes Some(5), an empty optional becomes None.
std::string optional_debug(const std::optional<std::uint32_t>& value)
{
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

// Chat is optional: with no chat_line set, the text is dropped without a log line.
void post(const CraftDriverPorts& ports, std::string text, bool alert)
{
    if (ports.chat_line)
    {
        ports.chat_line(std::move(text), alert);
    }
}

// Separate from post, so a caller that wants both a chat line and a notification has to call both.
void notify(const CraftDriverPorts& ports, ruzad_ived::plugins::notifications::UserNotice user_notice)
{
    if (ports.notify)
    {
        ports.notify(std::move(user_notice));
    }
}

// Wraps a free text as a stop of the Craft loop, for ends that send no CraftDone or
// CraftSequenceDone notice.
notice::AutomationStopped stopped_notice(std::string text)
{
    return notice::AutomationStopped{
        .stop = ruzad_ived::plugins::notifications::automation_stop::Other{
            .text = std::move(text),
            .automation = ruzad_ived::plugins::notifications::AutomationLoop::Craft}};
}

// ---- Queueing --------------------------------------------------------------

bool queue(const CraftDriverPorts& ports, std::string_view label, action_queue::ActionBox action)
{
    // enqueue is called unchecked, so it must be set, unlike the chat and notify callbacks. The
    // action is moved away together with the reply sender inside it, so after a failure the caller
    // has to answer the run itself.
    auto sent = ports.enqueue(std::move(action));
    if (!sent)
    {
        common::log::error(QUEUE_TARGET, "{}: enqueue failed: {}", label, sent.error());
        return false;
    }
    return true;
}

// Ends in one of two ways: the receiver of a queued request sits in slots.process, or a
// failed-process message has been fed back to the run.
void process_step(const CraftDriverPorts& ports, const run::step::Process& step, CraftDriverSlots& slots)
{
    CraftRecord& craft = *ports.craft;
    if (const auto* category = std::get_if<std::uint32_t>(&step.what))
    {
        auto [sender, receiver] = rt::oneshot<kinds::CraftPageReply>();
        // Drops the receiver of an earlier request first, so a failed enqueue can't leave the run
        // waiting for an old reply.
        slots.process.reset();
        if (!queue(
                ports,
                "craft: DwarfGetRecipes",
                kinds::DwarfGetRecipes{.reply = std::move(sender), .category = *category}))
        {
            self_feed(craft, run::failed_process_message(QUEUE_CLOSED));
            return;
        }
        // No snapshot is stored, because process_outcome uses one only for the rows of a workshop
        // page.
        slots.process = PendingProcess{.reply = std::move(receiver)};
        return;
    }
    // std::get throws if step.what holds neither a category nor a workshop request, so a further
    // alternative would need its own branch before this.
    const auto& workshop = std::get<run::step::WorkshopProcess>(step.what);
    auto page = slots_ns::read_craft_page_slot(craft.page_slot);
    if (!page)
    {
        self_feed(craft, run::failed_process_message(NO_CRAFT_PAGE));
        return;
    }
    std::string url =
        ruzad_ived::plugins::craft::page::craft::build_craft_start_url(page->form, workshop.source_ids, workshop.pairs);
    auto [sender, receiver] = rt::oneshot<kinds::CraftPageReply>();
    slots.process.reset();
    if (!queue(
            ports,
            "craft: CraftProcess",
            kinds::CraftProcess{.url = std::move(url), .reply = std::move(sender), .show_result = false}))
    {
        self_feed(craft, run::failed_process_message(QUEUE_CLOSED));
        return;
    }
    // The page that shaped the URL travels with the request. The offers are then measured against
    // the stock listed when the request was built, even if the page slot has been filled anew by
    // the time the reply arrives.
    slots.process = PendingProcess{.reply = std::move(receiver), .snapshot = std::move(page)};
}

// A recipe id takes the dwarf path and anything else the workshop path. The one sender is moved
// into whichever action is queued, and its receiver is stored only once the queue has accepted
// that action.
void apply_step(const CraftDriverPorts& ports, const run::step::Apply& step, CraftDriverSlots& slots)
{
    CraftRecord& craft = *ports.craft;
    auto [sender, receiver] = rt::oneshot<kinds::CraftStepReply>();
    slots.apply.reset();
    bool queued = false;
    if (const auto* recipe = std::get_if<std::uint64_t>(&step.what))
    {
        queued = queue(ports, "craft: DwarfCraft", kinds::DwarfCraft{.recipe_id = *recipe, .reply = std::move(sender)});
    }
    else
    {
        const auto& workshop = std::get<run::step::WorkshopApply>(step.what);
        // Checked before anything is stamped or queued, so a refused link leaves only an empty
        // apply slot and the fed-back failure behind.
        if (!is_game_path(workshop.request))
        {
            common::log::warn(
                LOG_TARGET,
                "craft: refusing the recipe link {:?} — not a path on the game's host",
                workshop.request);
            self_feed(craft, run::failed_apply_message(NOT_A_GAME_PATH));
            return;
        }
        const auto recid = ruzad_ived::plugins::craft::page::craft_request::craft_request_recipe_id(workshop.request);
        // The type in the link wins; the stored page's form is asked only when the link carries
        // none.
        std::optional<std::uint32_t> rtype =
            ruzad_ived::plugins::craft::page::craft_request::craft_request_rtype(workshop.request);
        if (!rtype)
        {
            if (const auto page = slots_ns::read_craft_page_slot(craft.page_slot))
            {
                rtype = page->form.rtype;
            }
        }
        // Without a recipe id or a type, or with type 0, the library is left alone and the request
        // is still queued.
        if (recid && rtype && *rtype != 0)
        {
            stamp_craft_library_room(craft, *ports.sink, *recid, *rtype);
        }
        queued = queue(
            ports,
            "craft: CraftApply",
            kinds::CraftApply{.url = workshop.request, .sources = workshop.source_ids, .reply = std::move(sender)});
    }
    if (!queued)
    {
        self_feed(craft, run::failed_apply_message(QUEUE_CLOSED));
        return;
    }
    slots.apply = std::move(receiver);
}

// ---- Chat texts ------------------------------------------------------------

bool multiplier_word(std::string_view word)
{
    // At least one character must follow the x, which also makes front() below valid.
    if (word.size() < 2 || word[0] != 'x')
    {
        return false;
    }
    std::string_view digits = word.substr(1);
    if (digits.front() == '+')
    {
        digits.remove_prefix(1);
    }
    // Catches x+ with nothing after the sign, and words such as x5! or x2a that hold more than
    // digits.
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    {
        return false;
    }
    std::uint64_t value = 0;
    for (char c : digits)
    {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so value can't come near a 64-bit overflow however long the
        // word is: x4294967295 passes and x4294967296 does not.
        if (value > std::numeric_limits<std::uint32_t>::max())
        {
            return false;
        }
    }
    return true;
}

} // namespace

// A word "x5" (or "x+5") marks a game text as an alert.
bool has_multiplier_word(std::string_view text)
{
    // start is the first byte of the current word, and at is where the character just read begins.
    // In "a x5 b" the second space is met with start 2 and at 4, which cuts out x5. Moving start
    // to pos skips the whole white-space character, even one of several bytes.
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const std::size_t at = pos;
        if (common::utf8::is_white_space(common::utf8::next(text, pos)))
        {
            if (multiplier_word(text.substr(start, at - start)))
            {
                return true;
            }
            start = pos;
        }
    }
    // The last word has no white space after it, so it is tested here. An empty text or a trailing
    // space leaves an empty word, which doesn't match.
    return multiplier_word(text.substr(start));
}

namespace
{

// The case for running short comes first, since the plain bounded case would also accept it: 3
// made of 5 with ending Short names the lack of resources, while any other ending gives just the
// two numbers. A step without a bound shows what it made, or that there was nothing to craft when
// that is 0.
std::string step_summary(const cs::CraftPlanStep& step)
{
    if (step.ending == cs::StepEnding::Short && step.bound)
    {
        return fmt::format("{} из {}, кончились ресурсы", step.made, *step.bound);
    }
    if (step.bound)
    {
        return fmt::format("{} из {}", step.made, *step.bound);
    }
    if (step.made != 0)
    {
        return fmt::format("{}, до конца", step.made);
    }
    return "нечего крафтить";
}

std::string_view ending_debug(const std::optional<cs::StepEnding>& ending)
{
    // Indexed by the enum's numeric value: the names must keep the order of StepEnding, and a new
    // ending needs a name here or the lookup runs past the array.
    static constexpr std::string_view NAMES[] =
        {"Some(Done)", "Some(Short)", "Some(Drained)", "Some(Stopped)", "Some(Failed)"};
    return ending ? NAMES[static_cast<std::size_t>(*ending)] : std::string_view("None");
}

// The history entry is written before the chat switch is looked at, so hiding crafts from chat
// doesn't stop them being recorded.
void log_step(const CraftDriverPorts& ports, const run::step::LogCraft& step, const CraftDriverSlots& slots)
{
    // Without a clock the entry is stamped 0.
    const std::uint64_t ts = ports.unix_now_ms ? ports.unix_now_ms() : 0;
    log_craft_entry(*ports.craft, *ports.sink, rc::CraftLogEntry{.ts = ts, .name = step.name, .amount = step.amount});
    const CraftSwitches switches = ports.switches ? ports.switches() : CraftSwitches{};
    if (!switches.show_in_chat)
    {
        return;
    }
    if (step.game_text)
    {
        // Converted before the multiplier test, because a word with its tags still attached
        // wouldn't start with x and would be missed.
        const std::string text = ruzad_ived::page::text::html_to_text(*step.game_text);
        post(ports, fmt::format("Крафт: {}", text), has_multiplier_word(text));
        return;
    }
    // With 3 runs and a bound of 10 the line ends in "3 из 10"; without a bound only the run
    // number is shown.
    if (slots.counter.bound)
    {
        post(
            ports,
            fmt::format("Крафт: {} — крафт {} из {}", step.name, slots.counter.runs, *slots.counter.bound),
            false);
    }
    else
    {
        post(ports, fmt::format("Крафт: {} — крафт {}", step.name, slots.counter.runs), false);
    }
}

// Turns the end of a run into one log line, one chat line and, unless it was cancelled, one
// notification. The order of the branches matters: a selection of the remaining resources wins
// over everything else, and waiting under an automatic switch wins over the texts for a run that
// made nothing.
void run_ended_step(const CraftDriverPorts& ports, const run::step::RunEnded& step, const CraftDriverSlots& slots)
{
    using Reason = cs::CraftEndReason;
    const std::uint32_t runs = slots.counter.runs;
    // Decides only the log level and the verb in the log line; the chat text is chosen separately
    // below.
    const bool calm =
        step.reason == Reason::Done || step.reason == Reason::Exhausted || step.reason == Reason::Cancelled;
    const std::string line = fmt::format(
        "craft: run {} — {} (runs={}, was_all={})",
        calm ? "ended" : "stopped",
        run::end_reason_debug(step.reason),
        runs,
        step.was_all);
    if (calm)
    {
        common::log::info(LOG_TARGET, "{}", line);
    }
    else
    {
        common::log::warn(LOG_TARGET, "{}", line);
    }
    const CraftSwitches switches = ports.switches ? ports.switches() : CraftSwitches{};
    // Each kind of run has its own switch: a run over everything looks at auto_craft_all, any
    // other at auto_repeat.
    const bool automatic = step.was_all ? switches.auto_craft_all : switches.auto_repeat;
    const bool ran_out = step.reason == Reason::Done || step.reason == Reason::Exhausted;
    using ruzad_ived::plugins::notifications::CraftExhaustion;
    if (ran_out && step.rest_selected)
    {
        post(ports, "Крафт: ресурсы закончились — выбрал остальные, можно крафтить", false);
        notify(ports, notice::CraftDone{.count = runs, .exhausted = CraftExhaustion::PickedOthers});
    }
    else if (step.reason == Reason::Exhausted && automatic)
    {
        post(
            ports,
            step.was_all ? "Крафт: ресурсы закончились — жду следующую обработку"
                         : "Крафт: ресурсы закончились — жду следующий крафт",
            false);
        notify(
            ports,
            notice::CraftDone{
                .count = runs,
                .exhausted = step.was_all ? CraftExhaustion::WaitNextProcessing : CraftExhaustion::WaitNextCraft});
    }
    else if (step.reason == Reason::Exhausted && runs == 0)
    {
        // Reached only with the matching automatic switch off; with it on, a run that made nothing
        // was already announced above as waiting, with a count of 0.
        post(ports, "Крафт: нечего крафтить", true);
        notify(ports, stopped_notice("Крафт: нечего крафтить"));
    }
    else if (ran_out && runs == 0)
    {
        // Only Done gets here, since Exhausted without runs was taken by the branch before.
        post(ports, "Крафт завершён", true);
        notify(ports, stopped_notice("Крафт завершён"));
    }
    else if (ran_out)
    {
        post(ports, "Крафт завершён", false);
        notify(ports, notice::CraftDone{.count = runs, .exhausted = std::nullopt});
    }
    else if (step.reason == Reason::Cancelled)
    {
        // The one ending that writes to chat but sends no notification.
        post(ports, "Крафт остановлен", true);
    }
    else
    {
        // NoProgress has its own text; every other reason not tested above shares the one about
        // the workshop.
        const std::string text = step.reason == Reason::NoProgress
                                     ? "Крафт не выполнен: ничего не израсходовано, проверьте инструментарий"
                                     : "Крафт недоступен: зайдите в мастерскую";
        post(ports, text, true);
        notify(ports, stopped_notice(text));
    }
}

// Turns a zero-based index into a place counted from one: index 2 of 5 gives 3/5.
std::string position(std::uint64_t index, std::uint64_t count)
{
    return fmt::format("{}/{}", index + 1, count);
}

std::string position(const cs::CraftPlan& plan)
{
    return position(plan.step, plan.steps.size());
}

void sequence_ended_step(const CraftDriverPorts& ports, const cs::CraftPlan& plan)
{
    // The check for steps also protects size() - 1 below, which would wrap around to a huge index
    // on an empty plan.
    if (!plan.outcome || plan.steps.empty())
    {
        return;
    }
    // A plan whose step lies past the end falls back to its last entry: step 3 of 3 steps reads
    // index 2, where at(3) would throw.
    const cs::CraftPlanStep& current = plan.steps.at(std::min<std::size_t>(plan.step, plan.steps.size() - 1));
    // Finished and Failed also send a notification, while Stopped and Interrupted only write to
    // log and chat. The chat line is an alert for Stopped and Failed.
    switch (*plan.outcome)
    {
        case cs::SequenceOutcome::Finished:
        {
            const std::string summary = run::sequence_run_summary(plan.steps);
            const std::string text = fmt::format("Последовательность «{}» завершена: {}", plan.name, summary);
            common::log::info(LOG_TARGET, "craft: {}", text);
            post(ports, text, false);
            notify(ports, notice::CraftSequenceDone{.name = plan.name, .summary = summary});
            return;
        }
        case cs::SequenceOutcome::Stopped:
        {
            const std::string text =
                fmt::format("Последовательность «{}» остановлена на шаге {}", plan.name, position(plan));
            common::log::info(LOG_TARGET, "craft: {}", text);
            post(ports, text, true);
            return;
        }
        case cs::SequenceOutcome::Interrupted:
        {
            const std::string text =
                fmt::format("Последовательность «{}» прервана ручным крафтом на шаге {}", plan.name, position(plan));
            common::log::info(LOG_TARGET, "craft: {}", text);
            post(ports, text, false);
            return;
        }
        case cs::SequenceOutcome::Failed:
        {
            const std::string text = fmt::format(
                "Последовательность «{}» остановлена: шаг {} «{}» ничего не израсходовал, проверьте инструментарий",
                plan.name,
                position(plan),
                current.label);
            common::log::warn(LOG_TARGET, "craft: {}", text);
            post(ports, text, true);
            notify(ports, stopped_notice(text));
            return;
        }
    }
}

// Receives the steps execute_craft_step doesn't test for itself. A step type named in neither
// place is passed over without a log line.
void sequence_step(const CraftDriverPorts& ports, const run::CraftStep& step, CraftDriverSlots& slots)
{
    if (const auto* begins = std::get_if<run::step::SequenceStepBegins>(&step))
    {
        common::log::info(
            LOG_TARGET,
            "craft: sequence step {} begins (count {})",
            begins->index + 1,
            optional_debug(begins->bound));
        return;
    }
    if (const auto* ended = std::get_if<run::step::SequenceStepEnded>(&step))
    {
        const cs::CraftPlanStep& current = ended->ended;
        common::log::info(
            LOG_TARGET,
            "craft: sequence step {} ended {} — {} made",
            ended->index + 1,
            ending_debug(current.ending),
            current.made);
        post(
            ports,
            fmt::format(
                "Посл. «{}»: шаг {} «{}» — {}",
                ended->name,
                position(ended->index, ended->count),
                current.label,
                step_summary(current)),
            false);
        return;
    }
    if (const auto* ended = std::get_if<run::step::SequenceEnded>(&step))
    {
        sequence_ended_step(ports, ended->plan);
        return;
    }
    if (const auto* paused = std::get_if<run::step::SequencePaused>(&step))
    {
        const cs::CraftPlan& plan = paused->plan;
        // The index is used as it stands here, so a paused plan must point at one of its steps or
        // at() throws.
        const cs::CraftPlanStep& current = plan.steps.at(plan.step);
        const std::string progress = current.bound ? fmt::format("{} из {}", current.made, *current.bound)
                                                   : fmt::format("{}, до конца", current.made);
        const std::string text =
            fmt::format("Посл. «{}»: пауза на шаге {} «{}» ({})", plan.name, position(plan), current.label, progress);
        common::log::info(LOG_TARGET, "craft: {}", text);
        // Clears a retry set by an earlier ArmRetry, so no deadline stays in the slots during the
        // pause.
        slots.retry_deadline.reset();
        post(ports, text, false);
        return;
    }
    if (const auto* resumed = std::get_if<run::step::SequenceResumed>(&step))
    {
        const std::string text =
            fmt::format("Посл. «{}»: продолжена с шага {}", resumed->plan.name, position(resumed->plan));
        common::log::info(LOG_TARGET, "craft: {}", text);
        post(ports, text, false);
    }
}

// Adds 250 to 400 ms to the given seconds. The spread is used only when unix_now_ms is set;
// without it the addition is a fixed 250 ms.
rt::Instant retry_at(const CraftDriverPorts& ports, std::uint32_t seconds)
{
    std::uint64_t jitter = 250;
    if (ports.unix_now_ms)
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // Keeps the remainder below from being negative, which the unsigned cast would turn into
        // an enormous delay.
        if (now.count() > 0)
        {
            const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1'000'000'000;
            // The remainder runs from 0 to 150: nanos of 300 leaves 149, so a wait of 5 seconds
            // becomes 5399 ms.
            jitter = 250 + static_cast<std::uint64_t>(nanos % 151);
        }
    }
    // seconds is widened before the multiplication; in 32 bits anything above 4294967 seconds
    // would wrap around.
    return rt::Clock::now() + std::chrono::milliseconds(std::uint64_t{seconds} * 1000 + jitter);
}

// ---- The wide look ---------------------------------------------------------

std::vector<rc::ResPair> hand_selection(CraftRecord& craft)
{
    // Returns a copy, because the guard is a temporary and the recorder is unlocked again once
    // this statement ends.
    return locks::lock_named(craft.recorder, CRAFT_RECORDER_SLOT)->selection;
}

bool page_lists(const slots_ns::StoredCraftPage& page, std::uint32_t id)
{
    return std::ranges::any_of(page.form.resources, [id](const auto& resource) { return resource.id == id; });
}

// Looks for more to craft in one of two ways. The recorded hand selection is sent again if it
// covers each source of this run and some of it is still on the page; otherwise everything the
// page has stock of is submitted. If no request gets queued, the run is fed an empty-process
// message, as if the reply had listed no recipes.
void wide_look_step(const CraftDriverPorts& ports, const run::step::WideLook& step, CraftDriverSlots& slots)
{
    CraftRecord& craft = *ports.craft;
    const std::vector<rc::ResPair> selection = hand_selection(craft);
    bool queued = false;
    bool try_page_wide = true;
    if (selection.empty())
    {
        common::log::debug(LOG_TARGET, "craft: no hand selection recorded — nothing wider to ask");
    }
    else if (std::ranges::any_of(step.source_ids, [&](std::uint32_t id) {
                 return std::ranges::none_of(selection, [id](const rc::ResPair& pair) { return pair.first == id; });
             }))
    {
        // One uncovered source is enough: sources 4 and 9 against a selection of 4 and 7 end up
        // here, and the page-wide try follows.
        common::log::debug(
            LOG_TARGET,
            "craft: the recorded selection doesn't cover this run's sources ([{}]) — it belongs to another craft, so "
            "it can't confirm this one",
            fmt::join(step.source_ids, ", "));
    }
    else if (const auto page = slots_ns::read_craft_page_slot(craft.page_slot))
    {
        // Resources no longer listed on the page are left out; the rest keep the amounts recorded
        // in the selection.
        std::vector<rc::ResPair> kept;
        for (const rc::ResPair& pair : selection)
        {
            if (page_lists(*page, pair.first))
            {
                kept.push_back(pair);
            }
        }
        if (kept.empty())
        {
            common::log::debug(
                LOG_TARGET,
                "craft: none of the {} selected resources are left — nothing wider to ask",
                selection.size());
        }
        else
        {
            common::log::debug(
                LOG_TARGET,
                "craft: wide look — re-submitting {}/{} selected resources",
                kept.size(),
                selection.size());
            queued = submit_wide_process(ports, build_wide_request(*page, kept), 0, slots.process);
            // Set whether or not the enqueue worked, so a queue that has just refused this request
            // isn't offered the page-wide one as well.
            try_page_wide = false;
        }
    }
    if (!queued && try_page_wide)
    {
        // Also reached when no page is stored, in which case page_wide_look returns nothing and
        // the empty message follows.
        if (auto request = page_wide_look(craft.page_slot))
        {
            queued = submit_wide_process(ports, std::move(*request), 1, slots.process);
        }
    }
    if (!queued)
    {
        self_feed(craft, run::empty_process_message());
    }
}

} // namespace

// ---- Public pieces ---------------------------------------------------------

bool is_game_path(std::string_view path)
{
    // Two leading slashes start a host name in a URL, and browsers read a backslash as a slash, so
    // both forms are refused along with an empty link.
    if (path.empty() || path.starts_with("//") || path.find('\\') != std::string_view::npos)
    {
        return false;
    }
    // The cast is needed where char is signed: the bytes of non-ASCII UTF-8 text would be negative
    // there and count as control characters.
    if (std::ranges::any_of(path, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    {
        return false;
    }
    // A scheme: letters, digits, '+', '-', '.' up to a ':' before any '/', '?' or '#'.
    const auto colon = path.find(':');
    const auto stop = path.find_first_of("/?#");
    // A colon may appear only after the first slash, question mark or hash. In a?t=1:2 the
    // question mark at 1 comes before the colon at 5 and the link passes; in a:b/c the colon at 1
    // comes before the slash at 3 and it is refused.
    return colon == std::string_view::npos || (stop != std::string_view::npos && stop < colon);
}

// Uses the same sender through which deactivate_craft sends its Cancel. A failed send is only
// logged and the caller isn't told, so nothing here may count on the message having arrived.
void self_feed(CraftRecord& craft, const json& message)
{
    auto sent = rozuz_ovezoz::events::event_sender::try_send_event(craft.events.sender, message);
    if (!sent)
    {
        common::log::error(LOG_TARGET, "craft: self-feed failed: {}", sent.error());
    }
}

// The ids keep the order of the selection. The pairs are copied out of the span, so the request
// doesn't depend on the caller's vector after this returns.
WideRequest build_wide_request(const slots_ns::StoredCraftPage& page, std::span<const rc::ResPair> selection)
{
    std::vector<std::uint32_t> ids;
    ids.reserve(selection.size());
    for (const rc::ResPair& pair : selection)
    {
        ids.push_back(pair.first);
    }
    return WideRequest{
        .request = ruzad_ived::plugins::craft::page::craft::build_craft_start_url(page.form, ids, selection),
        .page = page,
        .selection = std::vector<rc::ResPair>(selection.begin(), selection.end())};
}

// Needs no recorded selection, only a stored page, and returns nothing when there is no page or no
// stock left on it.
std::optional<WideRequest> page_wide_look(const slots_ns::CraftPageSlot& slot)
{
    const auto page = slots_ns::read_craft_page_slot(slot);
    if (!page)
    {
        return std::nullopt;
    }
    std::vector<rc::ResPair> selection;
    for (const auto& resource : page->form.resources)
    {
        // Resources with no stock are skipped; 3400 in stock is asked for as 3000, and 600 as 600.
        if (resource.amount > 0)
        {
            selection.emplace_back(resource.id, whole_units(resource.amount));
        }
    }
    if (selection.empty())
    {
        common::log::debug(LOG_TARGET, "craft: nothing on the page has stock left — no page-wide look to take either");
        return std::nullopt;
    }
    common::log::debug(
        LOG_TARGET,
        "craft: page-wide look — re-submitting all {} resource(s) the page still has stock for",
        selection.size());
    return build_wide_request(*page, selection);
}

// Returns false with the slot empty when the queue refuses. It feeds nothing back itself, so the
// caller must answer the run. The kind is only stored with the pending request: wide_look_step
// passes 0 for the hand selection and 1 for the page-wide look.
bool submit_wide_process(
    const CraftDriverPorts& ports,
    WideRequest request,
    std::uint8_t kind,
    std::optional<PendingProcess>& slot)
{
    auto [sender, receiver] = rt::oneshot<kinds::CraftPageReply>();
    slot.reset();
    if (!queue(
            ports,
            "craft: CraftProcess (wide)",
            kinds::CraftProcess{.url = std::move(request.request), .reply = std::move(sender), .show_result = false}))
    {
        common::log::warn(LOG_TARGET, "craft: wide look skipped — {}", QUEUE_CLOSED);
        return false;
    }
    // Only the URL was moved out of request above; its selection and page are separate members and
    // still hold their values here.
    slot = PendingProcess{
        .reply = std::move(receiver),
        .wide = true,
        .wide_kind = kind,
        .selection = std::move(request.selection),
        .snapshot = std::move(request.page)};
    return true;
}

// The snapshot and the phase matter only for workshop rows, where they supply the stock and the
// amounts asked for. The snapshot may be empty.
run::ProcessOutcome process_outcome(
    const kinds::CraftPageReply& reply,
    const std::optional<slots_ns::StoredCraftPage>& snapshot,
    const cs::CraftRunPhase& phase)
{
    if (const auto* processed = std::get_if<kinds::CraftProcessed>(&reply))
    {
        if (processed->rows.empty())
        {
            return run::process::Empty{};
        }
        const cs::CraftRunMode* mode = run::phase_mode(phase);
        // Finds how much of a resource the run asked for, in the repeat amounts or in the
        // selection of an all-run. Gives nothing when the phase has no mode or the id isn't
        // listed; for a duplicate id the first pair counts. It holds a pointer into phase, so it
        // must not outlive this call.
        auto requested = [mode](std::uint32_t id) -> std::optional<std::uint32_t> {
            std::span<const rc::ResPair> pairs;
            if (mode == nullptr)
            {
                return std::nullopt;
            }
            if (const auto* repeat = std::get_if<cs::RepeatMode>(mode))
            {
                pairs = repeat->source_amounts;
            }
            else if (const auto* all = std::get_if<cs::AllMode>(mode))
            {
                pairs = all->selection;
            }
            for (const rc::ResPair& pair : pairs)
            {
                if (pair.first == id)
                {
                    return pair.second;
                }
            }
            return std::nullopt;
        };
        run::process::Recipes recipes;
        for (const auto& row : processed->rows)
        {
            run::RecipeOffer offer{
                .name = row.name,
                .apply = row.link,
                .sources = row.resource_ids,
                .recipe_id = row.recid,
                .amount = 0,
                .craftable = true};
            // Only the row's first resource is measured. Without a snapshot, or when that resource
            // isn't on it, the amount stays 0.
            if (snapshot && !row.resource_ids.empty())
            {
                const std::uint32_t first = row.resource_ids.front();
                const auto stock = std::ranges::find_if(snapshot->form.resources, [first](const auto& resource) {
                    return resource.id == first;
                });
                if (stock != snapshot->form.resources.end())
                {
                    const auto asked = requested(first);
                    // Never more than the stock: with 2500 in stock, 3000 asked gives 2500 and
                    // 2000 asked gives 2000. When the run named no amount, the stock is rounded
                    // down and 2500 gives 2000.
                    offer.amount = asked ? std::min(stock->amount, *asked) : whole_units(stock->amount);
                }
            }
            recipes.offers.push_back(std::move(offer));
        }
        return recipes;
    }
    if (const auto* dwarf = std::get_if<kinds::CraftRecipes>(&reply))
    {
        run::process::Recipes recipes;
        for (const auto& recipe : dwarf->recipes)
        {
            // These recipes come without a page to measure stock on, so the amount is a fixed
            // UNIT, and the reply itself says whether each can be crafted. The link and the
            // sources are left at their defaults.
            recipes.offers.push_back(run::RecipeOffer{
                .name = recipe.name,
                .recipe_id = recipe.id,
                .amount = UNIT,
                .craftable = recipe.can_craft});
        }
        return recipes;
    }
    if (const auto* waiting = std::get_if<kinds::CraftWaiting>(&reply))
    {
        return run::process::Cooking{.seconds = waiting->seconds};
    }
    if (std::holds_alternative<kinds::CraftCaptcha>(reply))
    {
        return run::process::Captcha{};
    }
    if (std::holds_alternative<kinds::CraftUnconfirmed>(reply))
    {
        // The form came back every time: the rack may be empty; the run checks again.
        return run::process::Empty{};
    }
    // Must stay last: every other alternative has returned by now, and a new reply type without a
    // branch above would make std::get throw here.
    const auto& failed = std::get<kinds::CraftFailed>(reply);
    return run::process::Failed{.text = failed.text, .session_ended = failed.session_ended};
}

run::ApplyOutcome apply_outcome(const kinds::CraftStepReply& reply)
{
    return std::visit(
        [](const auto& r) -> run::ApplyOutcome {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, kinds::CraftCrafted>)
            {
                return run::apply::Made{.result = r.message, .cooldown = r.cooldown};
            }
            else if constexpr (std::is_same_v<R, kinds::CraftCaptcha>)
            {
                return run::apply::Captcha{};
            }
            else if constexpr (std::is_same_v<R, kinds::CraftFailed>)
            {
                return run::apply::Failed{.text = r.text, .session_ended = r.session_ended};
            }
            else if constexpr (std::is_same_v<R, kinds::CraftRejected>)
            {
                return run::apply::Rejected{};
            }
            else if constexpr (std::is_same_v<R, kinds::CraftNothingConsumed>)
            {
                return run::apply::ConsumedNone{};
            }
            else
            {
                // Replies not named above count as made, with no text or cooldown passed on. A new
                // reply type would land here without a compile error.
                return run::apply::Made{};
            }
        },
        reply);
}

namespace
{

// The appended history under the store's lock, and the save lock taken
// before that lock is let go, so saves reach the disk in the order of the
// changes.
struct HistoryCopy
{
    // Declared first, so it is destroyed last: the save lock is held for as long as the copy
    // lives.
    locks::MutexGuard<std::monostate> saving;
    StoreFile file;
    std::vector<rc::CraftLogEntry> entries;
};

HistoryCopy append_history(CraftStore<rc::CraftLogEntry>& store, const rc::CraftLogEntry& entry)
{
    // Held until the return, and so still held while the save lock is taken below. Code that needs
    // both locks has to take them in this order, or two threads could block each other.
    auto state = locks::write_named(store.state, store.label);
    state->entries.push_back(entry);
    if (state->entries.size() > rc::HISTORY_LIMIT)
    {
        // Drops the oldest entries from the front: one over the limit removes one, and a longer
        // list is cut to the limit in one go.
        state->entries.erase(
            state->entries.begin(),
            state->entries.begin() + static_cast<std::ptrdiff_t>(state->entries.size() - rc::HISTORY_LIMIT));
    }
    HistoryCopy copy{
        .saving = locks::lock_named(store.save, store.label),
        .file = store_file_of(*state),
        .entries = {}};
    // The list is copied only when there is a file to write it to.
    if (copy.file.path)
    {
        copy.entries = state->entries;
    }
    return copy;
}

} // namespace

void log_craft_entry(
    CraftRecord& craft,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    const rc::CraftLogEntry& entry)
{
    {
        // The block ends the copy's life, which frees the save lock before the event goes out.
        HistoryCopy copy = append_history(craft.history, entry);
        // With no file or no health port the entry stays in memory only, and the event below is
        // still sent.
        if (copy.file.path && craft.health)
        {
            save_craft_history(copy.file, *craft.health, copy.entries, craft.history.label);
        }
    }
    rozuz_ovezoz::events::event_sink::emit_event_owned(
        sink,
        LOGGED_EVENT,
        json{{"entry", json(rc::entry_json(entry))}});
}

// A step holds exactly one alternative, so the order of these tests doesn't matter.
void execute_craft_step(const CraftDriverPorts& ports, const run::CraftStep& step, CraftDriverSlots& slots)
{
    if (const auto* process = std::get_if<run::step::Process>(&step))
    {
        process_step(ports, *process, slots);
    }
    else if (const auto* apply = std::get_if<run::step::Apply>(&step))
    {
        apply_step(ports, *apply, slots);
    }
    else if (const auto* logged = std::get_if<run::step::LogCraft>(&step))
    {
        log_step(ports, *logged, slots);
    }
    else if (const auto* reload = std::get_if<run::step::ReloadFrame>(&step))
    {
        if (ports.reload_frame)
        {
            ports.reload_frame(reload->kind);
        }
    }
    else if (const auto* wide = std::get_if<run::step::WideLook>(&step))
    {
        wide_look_step(ports, *wide, slots);
    }
    else if (const auto* arm = std::get_if<run::step::ArmRetry>(&step))
    {
        // Replaces any earlier deadline, so at most one retry is set at a time.
        slots.retry_deadline = retry_at(ports, arm->seconds);
    }
    else if (const auto* ended = std::get_if<run::step::RunEnded>(&step))
    {
        run_ended_step(ports, *ended, slots);
    }
    else
    {
        sequence_step(ports, step, slots);
    }
}

} // namespace rozuz_ovezoz::plugins::craft
