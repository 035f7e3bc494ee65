/*
 * Looks up a recorded treasury set in the player's settings, takes its items through the action
 * queue, optionally equips a complect afterwards and reports the result to the timers. A lookup
 * ends in one of four states, which the label, the refusal text and the timer's answer each
 * interpret. fire_treasury_set_timer is the timer's way in: it answers at once when there is
 * nothing to run, and otherwise starts a task that takes the items and then sends the report. Each
 * request gets at most one report, and none once the stop has fired.
 */
#include "rozuz_ovezoz/plugins/clan_treasury/clan_treasury.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/submit.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/equip_when_idle.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/timers/timers.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/settings/treasury_sets.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::plugins::clan_treasury
{

namespace
{

namespace aq = action_queue;
namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
namespace post_office_kinds = rozuz_ovezoz::plugins::post_office::kinds;
namespace r = ruzad_ived::plugins::timers::result;

// Messages about timer runs are logged under the timers' target, not the treasury's.
constexpr std::string_view TIMERS_TARGET = "rozuz_ovezoz::plugins::timers";
constexpr std::string_view UNREADABLE_SET_TEXT = "набор не читается — запишите его заново и выберите в таймере";

// Reads one set strictly: `id`, `name` and `items` must be there and valid, and the first problem
// is returned as text. `complect` may be missing or null, but any other type than a string fails
// the whole set.
std::expected<TreasurySet, std::string> read_treasury_set(const nlohmann::json& value)
{
    const auto text_field = [&value](const char* key) -> std::expected<std::string, std::string> {
        const auto found = value.find(key);
        if (found == value.end())
        {
            return std::unexpected(fmt::format("missing field `{}`", key));
        }
        if (!found->is_string())
        {
            return std::unexpected(fmt::format("invalid type: {}, expected a string", found->type_name()));
        }
        return found->get<std::string>();
    };
    auto id = text_field("id");
    if (!id)
    {
        return std::unexpected(std::move(id.error()));
    }
    auto name = text_field("name");
    if (!name)
    {
        return std::unexpected(std::move(name.error()));
    }
    const auto items_at = value.find("items");
    if (items_at == value.end())
    {
        return std::unexpected(std::string("missing field `items`"));
    }
    auto items = ruzad_ived::plugins::clan_treasury::read_recorded_items(*items_at);
    if (!items)
    {
        return std::unexpected(std::move(items.error()));
    }
    TreasurySet set{.id = std::move(*id), .name = std::move(*name), .items = std::move(*items), .complect = {}};
    if (const auto complect = value.find("complect"); complect != value.end() && !complect->is_null())
    {
        if (!complect->is_string())
        {
            return std::unexpected(fmt::format("invalid type: {}, expected a string", complect->type_name()));
        }
        set.complect = complect->get<std::string>();
    }
    return set;
}

// An item "Щит" with suffix "5/10" reads "Щит (5/10)"; without a suffix the name stands alone.
std::string item_label(const RecordedItem& item)
{
    return item.suffix ? fmt::format("{} ({})", item.name, *item.suffix) : item.name;
}

} // namespace

// Walks the stored array and lets the first element with the id decide, even if that one can't be
// read. No value at all means no character, while a value that is not an array counts as a set not
// found.
TreasurySetLookup find_treasury_set_in(const std::optional<nlohmann::json>& sets, std::string_view id)
{
    if (!sets)
    {
        return lookup::NoCharacter{};
    }
    if (!sets->is_array())
    {
        return lookup::NotFound{};
    }
    for (const nlohmann::json& element : *sets)
    {
        if (!element.is_object())
        {
            continue;
        }
        const auto found = element.find("id");
        // Elements without a string id are passed over, so one damaged entry doesn't hide the sets
        // after it.
        if (found == element.end() || !found->is_string() || found->get_ref<const std::string&>() != id)
        {
            continue;
        }
        auto set = read_treasury_set(element);
        if (!set)
        {
            const auto name = element.find("name");
            // The name is read separately here, as the set as a whole failed; when it is missing
            // or no string, the id stands in, so that the label still has something to show.
            return lookup::Unreadable{
                .name = name != element.end() && name->is_string() ? name->get<std::string>() : std::string(id),
                .error = std::move(set.error())};
        }
        return lookup::Found{std::move(*set)};
    }
    return lookup::NotFound{};
}

TreasurySetLookup find_treasury_set(const TreasuryPorts& ports, std::string_view id)
{
    return find_treasury_set_in(
        settings::read_player_setting(*ports.player, settings::treasury_sets::SECTION, "sets"),
        id);
}

// Gives the reason a set can't run, or nothing when it can. Only a set that was found and has
// items passes; an empty one is refused by name.
std::optional<std::string> treasury_set_run_refusal(const TreasurySetLookup& lookup)
{
    if (const auto* found = std::get_if<lookup::Found>(&lookup))
    {
        return found->set.items.empty() ? std::optional<std::string>(fmt::format("набор «{}» пуст", found->set.name))
                                        : std::nullopt;
    }
    if (std::holds_alternative<lookup::Unreadable>(lookup))
    {
        return std::string(UNREADABLE_SET_TEXT);
    }
    if (std::holds_alternative<lookup::NoCharacter>(lookup))
    {
        return std::string("персонаж не загружен");
    }
    return std::string("набор удалён");
}

// An unreadable set still gets its name here, so the label looks like that of a readable one; the
// trouble shows only in treasury_set_run_refusal.
std::string treasury_set_label(const TreasurySetLookup& lookup)
{
    if (const auto* found = std::get_if<lookup::Found>(&lookup))
    {
        return fmt::format("Казна: {}", found->set.name);
    }
    if (const auto* unreadable = std::get_if<lookup::Unreadable>(&lookup))
    {
        return fmt::format("Казна: {}", unreadable->name);
    }
    if (std::holds_alternative<lookup::NoCharacter>(lookup))
    {
        return "Казна: (нет персонажа)";
    }
    return "Казна: (набор удалён)";
}

// A name of spaces alone counts as no complect, and " Бой " becomes "Бой". Both the taking and the
// report use this, so they agree on whether an equip was wanted.
std::optional<std::string> normalised_complect(const std::optional<std::string>& name)
{
    if (!name)
    {
        return std::nullopt;
    }
    std::string trimmed(ruzad_ived::page::text::trim(*name));
    if (trimmed.empty())
    {
        return std::nullopt;
    }
    return trimmed;
}

// Takes the items first and equips afterwards, so that the complect can use what was just taken.
// The error is kept for an action that brought no outcome; a run that was cut short, or an equip
// that failed, comes back inside the report.
std::expected<TreasuryTakeReport, std::string> take_treasury_set(
    const TreasuryPorts& ports,
    const std::vector<RecordedItem>& items,
    const std::optional<std::string>& complect)
{
    const auto name = normalised_complect(complect);
    // Nothing to take means nothing is queued, and the complect is not equipped either.
    if (items.empty())
    {
        return TreasuryTakeReport{};
    }
    auto outcome = aq::submit_action<post_office_kinds::TreasuryOutcome>(
        *ports.queue,
        ports.stop,
        APPLY_LABEL,
        [&items, &name](auto reply) {
            // An equip that follows needs the main page, not the treasury frame reloaded.
            return post_office_kinds::TreasuryApply{
                .items = items,
                .reply = std::move(reply),
                .skip_frame_reload = name.has_value()};
        });
    if (!outcome)
    {
        return std::unexpected(std::move(outcome.error()));
    }
    TreasuryTakeReport report{.complect = std::nullopt, .outcome = std::move(*outcome)};
    if (!name)
    {
        return report;
    }
    // A run that was cut short may lack items the complect needs, so no equip is tried and the
    // report says so.
    if (!report.outcome.reached)
    {
        report.complect =
            complects_kinds::ComplectUnavailable{fmt::format("Комплект «{}» не надет: выдача прервана.", *name)};
        return report;
    }
    // Runs as a step of its own through the deferred queue, with EQUIP_WAIT as its limit.
    report.complect = plugins::inventory::equip_complect_when_idle(
        action_queue::deferred::queue_of(*ports.deferred),
        *name,
        EQUIP_WAIT,
        ports.stop);
    return report;
}

// Turns a report into the timer's note. With a set of 3 items, 2 taken, "Щит" skipped and complect
// "Бой" equipped, it reads "взято 2 из 3 (пропущено: Щит). Комплект «Бой» надет."
timers::TimerRunResult treasury_set_run_result(const TreasurySet& set, const TreasuryTakeReport& report)
{
    const auto& outcome = report.outcome;
    // Cut short with nothing taken is no finished run, so no note is written. One item taken is
    // enough for a note, which then adds that the run was broken off.
    if (!outcome.reached && outcome.taken.empty())
    {
        return r::UnavailableNow{};
    }
    std::string line = fmt::format("взято {} из {}", outcome.taken.size(), set.items.size());
    if (!outcome.reached)
    {
        line += ", выдача прервана";
    }
    std::vector<std::string> labels;
    for (const std::uint64_t uid : outcome.skipped)
    {
        // Skipped items come as uids and get their labels from the set; a uid the set doesn't hold
        // is left out, and with no labels the whole bracket goes.
        const auto item = std::ranges::find(set.items, uid, &RecordedItem::uid);
        if (item != set.items.end())
        {
            labels.push_back(item_label(*item));
        }
    }
    if (!labels.empty())
    {
        line += fmt::format(" (пропущено: {})", fmt::join(labels, ", "));
    }
    line += ".";
    const auto name = normalised_complect(set.complect);
    if (name && report.complect)
    {
        std::string sentence;
        if (std::holds_alternative<complects_kinds::ComplectEquipped>(*report.complect))
        {
            sentence = fmt::format("Комплект «{}» надет.", *name);
        }
        else if (std::holds_alternative<complects_kinds::ComplectNotFound>(*report.complect))
        {
            sentence = fmt::format("Комплект «{}» не найден.", *name);
        }
        else if (const auto* closed = std::get_if<complects_kinds::ComplectUnavailable>(&*report.complect))
        {
            // After a broken run the reason from take_treasury_set would repeat "выдача прервана",
            // which the line already says, so the short sentence is used.
            sentence = outcome.reached ? closed->reason : fmt::format("Комплект «{}» не надет.", *name);
        }
        else
        {
            // The last alternative is taken without a check: a further kind added to the variant
            // needs its own branch above, or std::get throws here.
            sentence = fmt::format(
                "Комплект «{}» не надет: {}.",
                *name,
                std::get<complects_kinds::ComplectFailed>(*report.complect).reason);
        }
        line += " " + sentence;
    }
    return r::DoneWithNote{std::move(line)};
}

// Runs the set on a task of its own, because taking the items waits for the action queue. The task
// holds copies or moved values of everything it uses and so doesn't depend on the caller's
// references.
void run_treasury_set_timer(
    const TreasuryPorts& ports,
    TreasurySet set,
    timers::TimerRunRequest request,
    timers::ReportSender reports)
{
    ports.spawn(
        "timer-treasury",
        [ports, set = std::move(set), request = std::move(request), reports = std::move(reports)]() mutable {
            auto report = take_treasury_set(ports, set.items, set.complect);
            timers::TimerRunResult result;
            if (!report)
            {
                common::log::warn(TIMERS_TARGET, "timers: treasury set «{}» — {}", set.name, report.error());
                // An action without an outcome is treated as passing trouble: the timer tries
                // again after PASSING_RETRY.
                result = r::RetryAfter{ruzad_ived::plugins::timers::PASSING_RETRY};
            }
            else
            {
                result = treasury_set_run_result(set, *report);
            }
            // Checked after the work, as a stop during it also ends the waiting early and would
            // look like a failure to retry.
            if (ports.stop.stop_requested())
            {
                return;
            }
            // A scheduler that has gone drops the report.
            (void)reports.send(timers::TimerRunReport{std::move(request), std::move(result)});
        });
}

void fire_treasury_set_timer(
    const TreasuryPorts& ports,
    std::string_view set_id,
    timers::TimerRunRequest request,
    const timers::ReportSender& reports)
{
    auto found = find_treasury_set(ports, set_id);
    // An empty set falls through although it was found, and ends in the last branch below together
    // with a deleted one.
    if (auto* set = std::get_if<lookup::Found>(&found); set != nullptr && !set->set.items.empty())
    {
        run_treasury_set_timer(ports, std::move(set->set), std::move(request), reports);
        return;
    }
    timers::TimerRunResult result;
    if (std::holds_alternative<lookup::NoCharacter>(found))
    {
        common::log::info(TIMERS_TARGET, "timers: treasury set «{}» — no character, retrying", set_id);
        // The set may well exist once a character is loaded, so the timer retries and is not given
        // up.
        result = r::RetryAfter{ruzad_ived::plugins::timers::PASSING_RETRY};
    }
    else if (const auto* unreadable = std::get_if<lookup::Unreadable>(&found))
    {
        common::log::warn(TIMERS_TARGET, "timers: treasury set «{}» doesn't read — {}", set_id, unreadable->error);
        // Unlike a set that is gone, this one is still there, so the user gets the text that asks
        // to record it again.
        result = r::NotStarted{std::string(UNREADABLE_SET_TEXT)};
    }
    else
    {
        common::log::warn(TIMERS_TARGET, "timers: treasury set «{}» gone or empty — disarming", set_id);
        result = r::TargetGone{};
    }
    (void)reports.send(timers::TimerRunReport{std::move(request), std::move(result)});
}

} // namespace rozuz_ovezoz::plugins::clan_treasury
