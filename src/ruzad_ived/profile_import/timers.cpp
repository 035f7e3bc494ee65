/*
 * Turns the Timer elements of a profile tree into stored timers, with warnings for what was cut or
 * dropped. import_corvane_timers drives it: it picks an action for an element, has
 * build_timer_trigger turn the absolute time into a delay counted from now_ms, and joins the two
 * in imported_timer. The trigger builder and the count limit append their own warnings, while
 * find_consumable_key reports nothing and leaves that to its caller. The section is written once
 * after the loop, so its summary note comes after the notes on single timers. No state outlives a
 * call; results travel in the context passed in.
 */
#include "ruzad_ived/profile_import/timers.hpp"

#include <limits>
#include <map>

#include <fmt/format.h>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/timers/timers.hpp"

namespace ruzad_ived::profile_import::timers
{

namespace
{

namespace st = plugins::timers::settings::timers;
namespace ta = plugins::timers::settings::timer_action;

// Keeps the low 62 bits, so whatever a stored time carries in its top two bits, the sign included,
// is gone before the range check.
constexpr std::int64_t TICK_MASK = (std::int64_t{1} << 62) - 1;
// The accepted range, both ends included. Through moment_ms these bounds become 946684800000 and
// 4102444799999 ms, the first and last millisecond of the years 2000 to 2099 in Unix time.
constexpr std::int64_t FIRST_TICK = 630822816000000000;
constexpr std::int64_t LAST_TICK = 662380415999999999;
constexpr std::int64_t EPOCH_TICKS = 621355968000000000;

// Converts ticks to Unix milliseconds, 10000 ticks to one. A missing time and a stored 0 both end
// up below FIRST_TICK and give nothing. The range check also keeps the subtraction from
// overflowing.
std::optional<std::int64_t> moment_ms(std::optional<std::int64_t> time)
{
    const std::int64_t ticks = time.value_or(0) & TICK_MASK;
    if (!time.has_value() || ticks < FIRST_TICK || ticks > LAST_TICK)
    {
        return std::nullopt;
    }
    return (ticks - EPOCH_TICKS) / 10000;
}

// Whole seconds left, rounded down and clamped to 32 bits: 1500 ms gives 1, 999 ms gives 0, and a
// moment already past gives 0.
std::uint32_t seconds_until(std::int64_t moment, std::int64_t now_ms)
{
    std::int64_t delta = 0;
    if (__builtin_sub_overflow(moment, now_ms, &delta))
    {
        // The difference overflows upwards only when now_ms is negative, and downwards only when
        // it is not, so its sign alone tells which end to clamp to.
        delta = now_ms < 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    }
    if (delta <= 0)
    {
        return 0;
    }
    // 4294967295999 / 1000 is still 4294967295, the largest 32-bit value; one millisecond more
    // would no longer fit the cast below.
    if (delta > 4294967295999)
    {
        return 4294967295;
    }
    return static_cast<std::uint32_t>(delta / 1000);
}

} // namespace

std::optional<std::string> find_consumable_key(std::string_view name)
{
    const std::string wanted = trim(name);
    for (const auto& row : plugins::inventory::page::consumables::CONSUMABLES)
    {
        if (page::names::names_match(row.name, wanted))
        {
            return std::string(row.id);
        }
    }
    return std::nullopt;
}

std::uint8_t limit_use_count(
    std::optional<std::int64_t> count,
    std::string_view label,
    std::vector<std::string>& warnings)
{
    // A missing, zero or negative count becomes a single use without a warning; only a cut from
    // above is reported, so 250 gives 99 and a note.
    if (!count || *count <= 0)
    {
        return 1;
    }
    if (*count > 99)
    {
        warnings.push_back(
            fmt::format("Таймер «{}»: количество {} уменьшено до 99 — это предел Keldmark.", label, *count));
        return 99;
    }
    return static_cast<std::uint8_t>(*count);
}

std::optional<TimerTrigger> build_timer_trigger(
    std::optional<std::int64_t> time,
    std::optional<std::int64_t> interval,
    bool repeat,
    std::string_view label,
    std::int64_t now_ms,
    std::vector<std::string>& warnings)
{
    // Missing, out of range and 0 all count as no interval.
    const std::int64_t raw_interval = interval.value_or(0);
    // The interval is taken as seconds, unconverted. The range is checked before the cast, since
    // 4294967296 would otherwise wrap to 0.
    const std::uint32_t every =
        raw_interval > 0 && raw_interval <= 4294967295 ? static_cast<std::uint32_t>(raw_interval) : 0;
    const auto moment = moment_ms(time);
    if (repeat)
    {
        if (every == 0)
        {
            warnings.push_back(fmt::format("Таймер «{}» пропущен: повтор включён, но интервал не разобран.", label));
            return std::nullopt;
        }
        // A repeating timer can do without its moment, because the interval alone sets a schedule:
        // with 3600 it first fires in 3600 s and then each 3600 s. A one-shot timer has nothing to
        // fall back on and is refused below.
        if (!moment)
        {
            warnings.push_back(
                fmt::format("Таймер «{}»: время срабатывания не разобрано — отсчёт начнётся заново.", label));
            return TimerTrigger{.first_secs = every, .repeat_secs = every};
        }
        return TimerTrigger{.first_secs = seconds_until(*moment, now_ms), .repeat_secs = every};
    }
    if (!moment)
    {
        warnings.push_back(fmt::format("Таймер «{}» пропущен: не удалось разобрать время срабатывания.", label));
        return std::nullopt;
    }
    return TimerTrigger{.first_secs = seconds_until(*moment, now_ms), .repeat_secs = std::nullopt};
}

// The delay in the trigger was counted from now_ms, so the same now_ms has to be passed here:
// armed_at_ms plus first_secs then lands within a second of a future moment from the profile.
Timer imported_timer(std::string id, TimerAction action, const TimerTrigger& trigger, std::int64_t now_ms)
{
    Timer timer;
    timer.id = std::move(id);
    timer.enabled = false;
    timer.action = std::move(action);
    timer.trigger = st::After{.secs = trigger.first_secs};
    timer.repeat_secs = trigger.repeat_secs;
    timer.repeat_anchor = st::RepeatAnchor::Grid;
    // The field is unsigned, so a negative clock is stored as 0 and not as a huge number.
    timer.armed_at_ms = now_ms < 0 ? 0 : static_cast<std::uint64_t>(now_ms);
    timer.catchup = st::Within{.secs = 1800};
    timer.last_outcome = std::nullopt;
    return timer;
}

nlohmann::json timers_to_json(const std::vector<Timer>& timers)
{
    return plugins::timers::timers_json(timers);
}

void write_timers_section(const std::vector<Timer>& timers, ImportContext& context)
{
    if (timers.empty())
    {
        return;
    }
    // The note gives the number of timers kept, not the number found in the profile.
    context.warnings.push_back(
        fmt::format("Таймеры ({}) импортированы выключенными — включите нужные в «Таймерах».", timers.size()));
    // The section is an object with one member, so merging replaces an earlier "timers" list as a
    // whole and leaves other members of that section alone.
    merge_section(context, "timers", nlohmann::json{{"timers", timers_to_json(timers)}});
}

void import_corvane_timers(Elements root, std::int64_t now_ms, ImportContext& context)
{
    const XmlElement* list = find_element(root, "Timers");
    if (list == nullptr)
    {
        return;
    }
    // Each set name's first id, looked up once per timer.
    std::map<std::string, std::string, std::less<>> set_ids;
    if (const XmlElement* sets = find_element(root, "DrinkSets"))
    {
        for (const auto& [id, set] : drink_set_ids(*sets))
        {
            if (const auto name = attr_text(*set, "Name"))
            {
                // try_emplace keeps the entry already there, so of two sets with the same name the
                // first in the document wins. A set without a name is not entered, yet it still
                // uses up its number in drink_set_ids.
                set_ids.try_emplace(std::string(*name), id);
            }
        }
    }
    auto& warnings = context.warnings;
    std::vector<Timer> out;
    std::size_t number = 0;
    for (const XmlElement& element : list->children)
    {
        if (element.name != "Timer")
        {
            continue;
        }
        // Counted before any check, so a dropped timer leaves a gap: if the second of three is
        // skipped, the ids are cv1 and cv3.
        ++number;
        const bool castle = attr_bool(element, "IsCastleBuff").value_or(false);
        const auto consumable = attr_text(element, "ConsumableName");
        const auto set_name = attr_text(element, "DrinkSetName");
        const auto destination = attr_text(element, "MoveDestination");
        // The label is for warnings and has its own order: a castle timer that also names a
        // consumable is labelled with the consumable, though its action below is the castle one.
        std::string label = consumable    ? std::string(*consumable)
                            : set_name    ? std::string(*set_name)
                            : destination ? std::string(*destination)
                            : castle      ? std::string("Бафф замка")
                                          : std::string("без названия");
        // The first matching branch decides, so the order matters when an element has several of
        // these attributes. A branch that leaves the action empty has already added its warning,
        // which is why the check after the chain skips silently.
        std::optional<TimerAction> action;
        if (castle)
        {
            action = ta::CastleBuff{};
        }
        else if (attr_bool(element, "IsChristmasTree").value_or(false))
        {
            warnings.emplace_back("Таймер новогодней ёлки пропущен: такой функции в Keldmark нет.");
        }
        else if (consumable)
        {
            if (auto key = find_consumable_key(*consumable))
            {
                auto count = attr_int(element, "UsesCount");
                // A count outside 32 bits is treated as missing and becomes 1 without a note,
                // while 4294967295 still passes and is cut to 99 with one.
                if (count && (*count < 0 || *count > 4294967295))
                {
                    count.reset();
                }
                action = ta::UseItem{.item = std::move(*key), .count = limit_use_count(count, label, warnings)};
            }
            else
            {
                warnings.push_back(
                    fmt::format("Таймер «{}» пропущен: предмет не найден в справочнике Keldmark.", *consumable));
            }
        }
        else if (set_name)
        {
            // Set names are compared exactly, byte for byte, unlike consumable names, which go
            // through names_match.
            const auto found = set_ids.find(*set_name);
            std::optional<std::string> set_id = found != set_ids.end() ? std::optional(found->second) : std::nullopt;
            if (set_id)
            {
                action = ta::UseSet{.set_id = std::move(*set_id)};
            }
            else
            {
                warnings.push_back(fmt::format("Таймер набора «{}» пропущен: набор не найден в профиле.", *set_name));
            }
        }
        else if (destination)
        {
            if (auto tile = plugins::movement::map::graph::parse_tile_code(*destination))
            {
                action = ta::GoToTile{.tile = std::move(*tile)};
            }
            else
            {
                warnings.push_back(fmt::format("Таймер перехода пропущен: клетка «{}» не распознана.", *destination));
            }
        }
        else if (const auto plant = attr_text(element, "PlantNameCell"))
        {
            warnings.push_back(
                fmt::format("Таймер растения «{}» пропущен: в Keldmark за это отвечает «Сбор ресурсов».", *plant));
        }
        else
        {
            warnings.emplace_back("Таймер без действия пропущен.");
        }
        if (!action)
        {
            continue;
        }
        // Built only once an action exists, so a timer without one gets a single warning and none
        // about its time.
        const auto trigger = build_timer_trigger(
            attr_int(element, "TriggerTime"),
            attr_int(element, "CycleInverval"),
            attr_bool(element, "IsCycled").value_or(false),
            label,
            now_ms,
            warnings);
        if (!trigger)
        {
            continue;
        }
        out.push_back(imported_timer(fmt::format("cv{}", number), std::move(*action), *trigger, now_ms));
    }
    write_timers_section(out, context);
}

} // namespace ruzad_ived::profile_import::timers
