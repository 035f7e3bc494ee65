/*
 * Turns the outcome of a timer run into bookkeeping, saved JSON and Russian text. An outcome is
 * written both into the Timer and into TimerRunMemory, so that restore_recorded_outcomes can put
 * it back into a freshly read list; armed_at_ms ties a record to one arming of the timer. The
 * retry functions work on a map that holds one occurrence per timer id. The notice texts take a
 * ready label, and one of them takes it apart again. The tables and switches depend on the order
 * of the alternatives in TimerAction and of the values in the enums.
 */
#include "ruzad_ived/plugins/timers/timers.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "ruzad_ived/plugins/sequences/texts.hpp"

namespace ruzad_ived::plugins::timers
{

namespace
{

namespace ta = settings::timer_action;
namespace st = settings::timers;
using nlohmann::json;

// Indexed by the variant index of TimerAction, so the order must be that of its alternatives: 0 is
// useItem, 10 takeTreasurySet, 19 autoGladiator. The strings go into the saved JSON, so renaming
// one changes the saved form.
constexpr std::array<std::string_view, 20> ACTION_KINDS = {
    "useItem",     "useSet",   "useAbility",   "equipComplect",   "sendTelegram",  "setAuto",       "setBattleGroup",
    "castleBuff",  "goToTile", "goToBuilding", "takeTreasurySet", "fairQuests",    "autoSell",      "autoPier",
    "autoPierBuy", "autoLab",  "autoFort",     "autoLumberjack",  "autoHerbalist", "autoGladiator",
};
// Indexed by the value of AbilityKind. action_json caps the index at 4, the last position here, so
// a longer table needs that bound raised as well.
constexpr std::array<std::string_view, 5> ABILITY_TAGS =
    {"veteran", "angelBlessing", "darkCurse", "berserker", "distortingFog"};
// The saved tags of the targets. This array and the three below run in parallel by AutoTarget
// value, and target_index takes its bound from this one, so all four must keep the same length and
// order.
constexpr std::array<std::string_view, 6> TARGET_TAGS =
    {"battle", "island", "hunt", "fishing", "mining", "doctorTurbo"};
constexpr std::array<std::string_view, 6> TARGET_NAMES =
    {"Автобой", "Режим островов", "Авто-охота", "Авто-рыбалка", "Авто-добыча", "Турбо-лечение"};
// Each word agrees in gender with the name at the same position in TARGET_NAMES: "Автобой
// включён", "Авто-охота включена", "Турбо-лечение включено".
constexpr std::array<std::string_view, 6> TARGET_ON =
    {"включён", "включён", "включена", "включена", "включена", "включено"};
constexpr std::array<std::string_view, 6> TARGET_OFF =
    {"выключен", "выключен", "выключена", "выключена", "выключена", "выключено"};
// Indexed by the outcome code, 0 to 7. is_disarming names three of these positions by number: 2
// outofstock, 3 notfound and 7 configerror.
constexpr std::array<std::string_view, 8> OUTCOME_TAGS =
    {"fired", "missed", "outofstock", "notfound", "procfailed", "unavailable", "skipped", "configerror"};

// The verb that opens the label of a switching action. strip_switch_word searches for the same
// word, so labels and notices have to take it from here.
std::string_view switch_word(bool on)
{
    return on ? "Включить" : "Выключить";
}

// Caps the index at the last entry so that a value outside the enum cannot read past the arrays: 9
// would give 5, the doctorTurbo position.
std::size_t target_index(ta::AutoTarget target)
{
    return std::min<std::size_t>(static_cast<std::size_t>(target), TARGET_TAGS.size() - 1);
}

std::string_view target_word(ta::AutoTarget target, bool on)
{
    return on ? TARGET_ON[target_index(target)] : TARGET_OFF[target_index(target)];
}

// Codes that switch a timer off even if it repeats. The other codes leave a repeating timer
// enabled.
bool is_disarming(std::uint8_t code)
{
    return code == 2 || code == 3 || code == 7;
}

// The kind is written for each action, further keys only for those that carry data. CastleBuff
// matches no branch below, so it is saved with "kind" alone.
json action_json(const TimerAction& action)
{
    json out = json::object();
    out["kind"] = ACTION_KINDS[action.index()];
    // The branches must be if constexpr: the lambda is instantiated once per alternative, and a
    // plain if would have to compile value.item for types without that member.
    std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, ta::UseItem>)
            {
                out["item"] = value.item;
                out["count"] = value.count;
            }
            else if constexpr (std::is_same_v<Value, ta::UseSet> || std::is_same_v<Value, ta::TakeTreasurySet>)
            {
                out["setId"] = value.set_id;
            }
            else if constexpr (std::is_same_v<Value, ta::UseAbility>)
            {
                // The literal 4 is the last index of ABILITY_TAGS; a larger value is saved as that
                // last tag.
                out["ability"] = ABILITY_TAGS[std::min<std::size_t>(static_cast<std::size_t>(value.ability), 4)];
            }
            else if constexpr (std::is_same_v<Value, ta::EquipComplect>)
            {
                out["name"] = value.name;
            }
            else if constexpr (std::is_same_v<Value, ta::SendTelegram>)
            {
                out["message"] = value.message;
            }
            else if constexpr (std::is_same_v<Value, ta::SetAuto>)
            {
                out["target"] = TARGET_TAGS[target_index(value.target)];
                out["on"] = value.on;
            }
            else if constexpr (std::is_same_v<Value, ta::SetBattleGroup>)
            {
                out["group"] = value.group;
                out["on"] = value.on;
            }
            else if constexpr (std::is_same_v<Value, ta::GoToTile>)
            {
                out["tile"] = value.tile;
            }
            else if constexpr (std::is_same_v<Value, ta::GoToBuilding>)
            {
                out["town"] = value.town;
                using Target = page::city::BuildingTarget;
                if (const auto* build = std::get_if<Target::Build>(&value.enter.target))
                {
                    // The single key tells which form of reference follows, so a reader can choose
                    // between a building number and a code without another field.
                    out["enter"] = json{{"Build", build->number}};
                }
                else
                {
                    // Whatever is not Build is read as Code. std::get throws
                    // std::bad_variant_access if the target ever holds a third alternative.
                    out["enter"] = json{{"Code", std::get<Target::Code>(value.enter.target).code}};
                }
            }
            else if constexpr (
                std::is_same_v<Value, ta::AutoFort> || std::is_same_v<Value, ta::AutoLumberjack> ||
                std::is_same_v<Value, ta::AutoHerbalist> || std::is_same_v<Value, ta::AutoGladiator>)
            {
                out["on"] = value.on;
            }
        },
        action);
    return out;
}

// Gives the on/off state of the four kinds at indexes 16 to 19 and none for the rest.
// plain_action_label dereferences the answer unchecked for those indexes, so the type list here
// and its cases must change together.
std::optional<bool> absent_switch(const TimerAction& action)
{
    return std::visit(
        [](const auto& value) -> std::optional<bool> {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (
                std::is_same_v<Value, ta::AutoFort> || std::is_same_v<Value, ta::AutoLumberjack> ||
                std::is_same_v<Value, ta::AutoHerbalist> || std::is_same_v<Value, ta::AutoGladiator>)
            {
                return value.on;
            }
            else
            {
                return std::nullopt;
            }
        },
        action);
}

// Takes the verb off a label so that a state can follow the bare name: "Включить: X" with on =
// true becomes "X", which done_text completes to "X — включена.". A label that does not start with
// the verb for this state is returned whole.
std::string strip_switch_word(std::string_view label, bool on)
{
    const std::string lead = fmt::format("{}: ", switch_word(on));
    if (label.starts_with(lead))
    {
        return std::string(label.substr(lead.size()));
    }
    return std::string(label);
}

std::optional<std::string> done_text(const TimerAction& action, std::string_view label)
{
    // The case numbers are variant indexes, the same positions as in ACTION_KINDS. If an
    // alternative is inserted before the end, they all shift, and the std::get calls below throw
    // because they name another type.
    switch (action.index())
    {
        case 0:
        {
            const auto count = std::get<ta::UseItem>(action).count;
            // The multiplier appears from two units on: 3 gives "использовано ×3", 1 just
            // "использовано".
            if (count > 1)
            {
                return fmt::format("«{}» — использовано ×{}.", label, count);
            }
            return fmt::format("«{}» — использовано.", label);
        }
        case 1:
            return fmt::format("«{}» — использовано.", label);
        case 2:
            return fmt::format("абилити «{}» — успех.", label);
        case 3:
            return fmt::format("комплект «{}» надет.", std::get<ta::EquipComplect>(action).name);
        case 4:
            return fmt::format("«{}» — отправлено в Telegram.", label);
        case 5:
        {
            const auto& set = std::get<ta::SetAuto>(action);
            return fmt::format("{} {}.", TARGET_NAMES[target_index(set.target)], target_word(set.target, set.on));
        }
        case 6:
        {
            const auto& group = std::get<ta::SetBattleGroup>(action);
            return fmt::format("{} — {}.", strip_switch_word(label, group.on), group.on ? "включена" : "выключена");
        }
        case 7:
            return std::string("идём в замок за бафом.");
        case 8:
            return fmt::format("идём на локацию — {}.", label);
        case 9:
            return fmt::format("идём в здание — {}.", label);
        case 10:
            return fmt::format("«{}».", label);
        default:
            // Indexes 11 to 19 land here. Those from 16 on have a switch and report its state; 11
            // to 15 have none and get the text after the if.
            if (const auto on = absent_switch(action))
            {
                return fmt::format("{} — {}.", ABSENT_TARGET, *on ? "включён" : "выключен");
            }
            return fmt::format("«{}» — выходим.", label);
    }
}

} // namespace

// Settles one occurrence of a timer: it stamps the outcome, decides whether the timer stays
// enabled, and then hands the same facts to remember_timer_outcome, which also drops the counters
// of that occurrence.
void record_timer_outcome(
    Timer& timer,
    TimerRunMemory& memory,
    bool& dirty,
    std::uint64_t occurrence_ms,
    std::uint8_t code,
    std::uint64_t now_ms)
{
    // The anchor matters only together with a repeat period; a timer without one is stamped with
    // its occurrence time.
    const bool after_execute = timer.repeat_anchor == st::RepeatAnchor::AfterExecute && timer.repeat_secs.has_value();
    // For an occurrence due at 1000 whose outcome is recorded at 4000, AfterExecute stores 4000
    // and the grid anchor 1000. restore_recorded_outcomes later compares these stamps to find the
    // newer outcome.
    const std::uint64_t at_ms = after_execute ? now_ms : occurrence_ms;
    // A code above 7 is shown as 7, which keeps the enum inside OUTCOME_TAGS. The memory record
    // below keeps the code as it came, and the restore applies the same cap.
    timer.last_outcome = st::TimerOutcome{static_cast<TimerOutcomeKind>(std::min<std::uint8_t>(code, 7)), at_ms};
    // A timer without a repeat period has nothing left to wait for, so any code disarms it, 0
    // (fired) included.
    const bool disarmed = is_disarming(code) || !timer.repeat_secs.has_value();
    if (disarmed)
    {
        timer.enabled = false;
    }
    // armed_at_ms is stored with the outcome so that the record stops applying once the timer is
    // armed anew.
    remember_timer_outcome(
        memory,
        timer.id,
        RecordedOutcome{
            .at_ms = at_ms,
            .kind = code,
            .occurrence_ms = occurrence_ms,
            .armed_at_ms = timer.armed_at_ms,
            .disarmed = disarmed,
        });
    // The flag is only raised here, never cleared, so one flag can gather the changes of several
    // calls.
    dirty = true;
}

// Keeps one outcome per id, the latest call winning whatever its time. The used units, retries and
// held notice belong to the occurrence now settled and are dropped; in_flight is left untouched.
void remember_timer_outcome(TimerRunMemory& memory, const std::string& id, RecordedOutcome outcome)
{
    memory.outcomes[id] = outcome;
    memory.used_so_far.erase(id);
    memory.retries.erase(id);
    memory.held_notified.erase(id);
}

// A count applies to one occurrence only. An unknown id and an entry left from another occurrence
// both read as 0, so stale entries need no clearing before the next occurrence.
std::uint8_t retry_count_for(const OccurrenceCounts& map, const std::string& id, std::uint64_t occurrence_ms)
{
    auto found = map.find(id);
    return found != map.end() && found->second.occurrence_ms == occurrence_ms ? found->second.count : 0;
}

std::uint8_t bump_retry_count(OccurrenceCounts& map, const std::string& id, std::uint64_t occurrence_ms)
{
    auto found = map.find(id);
    // The first retry of a new occurrence starts at 1, even if the entry held a high count for an
    // earlier one. Within the same occurrence the count stops at 255 and does not wrap to 0.
    const std::uint8_t count = found != map.end() && found->second.occurrence_ms == occurrence_ms
                                   ? saturating_add(found->second.count, 1)
                                   : std::uint8_t{1};
    put_occurrence_count(map, id, occurrence_ms, count);
    return count;
}

// Replaces the entry of this id, whichever occurrence it held; the map never keeps two occurrences
// of one timer.
void put_occurrence_count(OccurrenceCounts& map, const std::string& id, std::uint64_t occurrence_ms, std::uint8_t count)
{
    map[id] = OccurrenceCount{occurrence_ms, count};
}

// Repeating the call on the same list changes nothing and answers 0, because the stamps are equal
// after the first pass.
std::size_t restore_recorded_outcomes(std::vector<Timer>& timers, const TimerRunMemory& memory)
{
    std::size_t changed = 0;
    for (Timer& timer : timers)
    {
        auto found = memory.outcomes.find(timer.id);
        // A different armed_at_ms means the record belongs to another arming. Applying it could
        // switch off a timer that has just been enabled again.
        if (found == memory.outcomes.end() || found->second.armed_at_ms != timer.armed_at_ms)
        {
            continue;
        }
        // The saved outcome wins a tie. With 5000 in the list, a record at 5000 is skipped and one
        // at 5001 is copied.
        if (timer.last_outcome && found->second.at_ms <= timer.last_outcome->at_ms)
        {
            continue;
        }
        timer.last_outcome = st::TimerOutcome{
            static_cast<TimerOutcomeKind>(std::min<std::uint8_t>(found->second.kind, 7)),
            found->second.at_ms};
        // A record can only switch a timer off. One that did not disarm leaves the enabled flag as
        // the list has it.
        if (found->second.disarmed)
        {
            timer.enabled = false;
        }
        ++changed;
    }
    return changed;
}

json timer_json(const Timer& timer)
{
    json out = json::object();
    out["id"] = timer.id;
    out["enabled"] = timer.enabled;
    out["action"] = action_json(timer.action);
    // A trigger that is not At is read as After, so a third alternative in the variant needs its
    // own branch here, or std::get throws.
    if (const auto* at = std::get_if<st::At>(&timer.trigger))
    {
        json trigger{{"kind", "at"}, {"hour", at->hour}, {"minute", at->minute}, {"second", at->second}};
        // Zero days is expressed by leaving the key out, so a reader has to take a missing "days"
        // as 0.
        if (at->days != 0)
        {
            trigger["days"] = at->days;
        }
        out["trigger"] = std::move(trigger);
    }
    else
    {
        out["trigger"] = json{{"kind", "after"}, {"secs", std::get<st::After>(timer.trigger).secs}};
    }
    // Without a repeat period the key stays, with null as its value, unlike "days" above;
    // "lastOutcome" is treated the same way.
    out["repeatSecs"] = timer.repeat_secs ? json(*timer.repeat_secs) : json(nullptr);
    out["repeatAnchor"] = timer.repeat_anchor == st::RepeatAnchor::AfterExecute ? "afterExecute" : "grid";
    out["armedAtMs"] = timer.armed_at_ms;
    // The last branch takes every rule that is neither Within nor Never, so a new rule type would
    // be saved as "unlimited" unless it gets a branch.
    out["catchup"] = std::visit(
        [](const auto& rule) {
            using Rule = std::decay_t<decltype(rule)>;
            if constexpr (std::is_same_v<Rule, st::Within>)
            {
                return json{{"kind", "within"}, {"secs", rule.secs}};
            }
            else if constexpr (std::is_same_v<Rule, st::Never>)
            {
                return json{{"kind", "never"}};
            }
            else
            {
                return json{{"kind", "unlimited"}};
            }
        },
        timer.catchup);
    out["lastOutcome"] = timer.last_outcome
                             ? json{{"kind", OUTCOME_TAGS[std::min<std::size_t>(static_cast<std::size_t>(timer.last_outcome->kind), 7)]},
                                    {"atMs", timer.last_outcome->at_ms}}
                             : json(nullptr);
    return out;
}

json timers_json(const std::vector<Timer>& timers)
{
    json list = json::array();
    for (const Timer& timer : timers)
    {
        list.push_back(timer_json(timer));
    }
    return list;
}

// Whatever the section held before is lost if it is not an object. An existing "timers" list is
// replaced as a whole, not merged.
void store_timers_in_section(json& section, json list)
{
    if (!section.is_object())
    {
        section = json::object();
    }
    section["timers"] = std::move(list);
}

// Shows at most two units and rounds down: 59 gives "59 с", 90 gives "1 мин", 5400 gives "1 ч 30
// мин".
std::string short_duration_text(std::uint32_t secs)
{
    if (secs < 60)
    {
        return fmt::format("{} с", secs);
    }
    if (secs < 3600)
    {
        return fmt::format("{} мин", secs / 60);
    }
    const std::uint32_t rest = secs % 3600;
    // Less than a full minute over the hour is dropped, which avoids "1 ч 0 мин": 3630 leaves a
    // rest of 30 and gives "1 ч".
    if (rest < 60)
    {
        return fmt::format("{} ч", secs / 3600);
    }
    return fmt::format("{} ч {} мин", secs / 3600, rest / 60);
}

// Counts UTF-8 characters by their lead byte, so the cut never splits one: 40 Cyrillic letters
// take 80 bytes and all stay. A message of exactly 40 characters gets no ellipsis, since the
// offset has reached its end.
std::string telegram_label(std::string_view message)
{
    std::size_t offset = 0;
    std::size_t characters = 0;
    while (offset < message.size() && characters < 40)
    {
        const auto lead = static_cast<unsigned char>(message[offset]);
        std::size_t width = 1;
        if (lead >= 0xF0)
        {
            width = 4;
        }
        else if (lead >= 0xE0)
        {
            width = 3;
        }
        else if (lead >= 0xC0)
        {
            width = 2;
        }
        // A sequence broken off at the end of the message would carry the offset past it; the
        // bound keeps substr and the comparison below correct.
        offset = std::min(message.size(), offset + width);
        ++characters;
    }
    std::string out(message.substr(0, offset));
    if (offset < message.size())
    {
        out += "…";
    }
    return out;
}

std::string_view ability_display_name(ta::AbilityKind ability)
{
    return sequences::texts::ability_name(static_cast<std::uint8_t>(ability));
}

std::string set_label(const std::optional<std::string>& name)
{
    return name ? fmt::format("Сет: {}", *name) : std::string("Сет: (удалён)");
}

// None is the answer for indexes 0, 1, 6, 8, 9 and 10: items, sets, battle groups, tiles,
// buildings and treasury sets. The caller has to build those labels itself, for example with
// set_label, tile_label or building_label.
std::optional<std::string> plain_action_label(const TimerAction& action)
{
    switch (action.index())
    {
        case 2:
            return std::string(ability_display_name(std::get<ta::UseAbility>(action).ability));
        case 3:
            return fmt::format("Комплект: {}", std::get<ta::EquipComplect>(action).name);
        case 4:
            return telegram_label(std::get<ta::SendTelegram>(action).message);
        case 5:
        {
            const auto& set = std::get<ta::SetAuto>(action);
            return fmt::format("{}: {}", switch_word(set.on), TARGET_NAMES[target_index(set.target)]);
        }
        case 7:
            return std::string("Бафф замка");
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return std::string(ABSENT_TARGET);
        case 16:
        case 17:
        case 18:
        case 19:
            // The dereference relies on absent_switch having a value for exactly these four
            // indexes.
            return fmt::format("{}: {}", switch_word(*absent_switch(action)), ABSENT_TARGET);
        default:
            return std::nullopt;
    }
}

std::string tile_label(const movement::map::graph::TileGraph* graph, std::string_view tile)
{
    const auto* found = graph != nullptr ? movement::map::graph::tile_graph_index_of(*graph, tile) : nullptr;
    // A tile with an empty label counts as unnamed; otherwise the text would begin with a blank
    // before the bracket.
    if (found == nullptr || found->label.empty())
    {
        return std::string(tile);
    }
    return fmt::format("{} ({})", found->label, tile);
}

std::string building_label(
    const std::vector<movement::town::TownBuildingRow>& rows,
    const settings::timer_action::GoToBuilding& action)
{
    using Target = page::city::BuildingTarget;
    using Enter = movement::town::BuildingEnter;
    const auto* build = std::get_if<Target::Build>(&action.enter.target);
    // The action's target is rewritten as the reference type of the catalog rows, so that form and
    // text are compared in one step: a Build and a Code with equal text do not match.
    const Enter enter =
        build != nullptr ? Enter{.kind = Enter::Kind::Build, .text = build->number}
                         : Enter{.kind = Enter::Kind::Code, .text = std::get<Target::Code>(action.enter.target).code};
    for (const auto& row : rows)
    {
        if (row.town == action.town && row.enter == enter)
        {
            return fmt::format("{} ({})", row.name, row.town_name);
        }
    }
    // No row matched, so the raw reference is shown; the text still tells which town and target
    // the timer points to.
    return fmt::format(
        "{}/{}({})",
        action.town,
        build != nullptr ? "Build" : "Code",
        common::debug_text::quoted(enter.text));
}

// Chooses the text by the type of the result and, where one result fits several actions, by the
// action. None means that no notice is due; the caller has to handle that case.
std::optional<std::string> timer_notice_text(
    const TimerAction& action,
    std::string_view label,
    std::uint8_t used_before,
    const TimerRunResult& outcome)
{
    using namespace timers::result;
    return std::visit(
        [&](const auto& value) -> std::optional<std::string> {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, Done>)
            {
                return done_text(action, label);
            }
            else if constexpr (std::is_same_v<Value, PartlyUsed>)
            {
                // The earlier units are added on both sides, because used and total cover this run
                // alone. With 2 used before, 3 now and a total of 5, the text says ×5 из 7.
                return fmt::format(
                    "«{}» — использовано ×{} из {}.",
                    label,
                    saturating_add(used_before, value.used),
                    saturating_add(used_before, value.total));
            }
            else if constexpr (std::is_same_v<Value, OutOfStock>)
            {
                if (value.last_charge_kept)
                {
                    return fmt::format("«{}» — остался только последний заряд — не тратится — таймер отключён.", label);
                }
                return fmt::format("нет предмета «{}» — таймер отключён.", label);
            }
            else if constexpr (std::is_same_v<Value, ComplectNotFound>)
            {
                return fmt::format("комплект «{}» не найден — таймер отключён.", value.name);
            }
            else if constexpr (std::is_same_v<Value, TargetGone>)
            {
                if (std::holds_alternative<ta::TakeTreasurySet>(action))
                {
                    return std::string("набор из казны удалён или пуст — таймер отключён.");
                }
                return std::string("группа противников удалена — таймер отключён.");
            }
            else if constexpr (std::is_same_v<Value, DoneWithNote>)
            {
                return fmt::format("«{}» — {}", label, value.note);
            }
            else if constexpr (std::is_same_v<Value, Unconfirmed>)
            {
                // Units from an interrupted earlier run count too, so the short text appears only
                // if neither run used anything.
                const std::uint8_t n = saturating_add(used_before, value.used);
                if (n == 0)
                {
                    return fmt::format("«{}» — использование не подтверждено.", label);
                }
                return fmt::format("«{}» — использовано ×{}, остаток не подтверждён.", label, n);
            }
            else if constexpr (std::is_same_v<Value, Refused>)
            {
                const std::uint8_t n = saturating_add(used_before, value.used);
                if (n == 0)
                {
                    return fmt::format("«{}» не использован — предел одновременного использования.", label);
                }
                return fmt::format(
                    "«{}» — использовано ×{}, остальное — предел одновременного использования.",
                    label,
                    n);
            }
            else if constexpr (std::is_same_v<Value, AbilityFailed>)
            {
                return fmt::format("абилити «{}» — неудачная попытка.", label);
            }
            else if constexpr (std::is_same_v<Value, AbilityAlreadyActive>)
            {
                return fmt::format("абилити «{}» — эффект уже наложен.", label);
            }
            else if constexpr (std::is_same_v<Value, NotAvailable>)
            {
                // Two kinds of action share this result: a Telegram message that could not go out,
                // and otherwise an ability, which the last text names.
                if (std::holds_alternative<ta::SendTelegram>(action))
                {
                    return fmt::format("«{}» — Telegram не настроен, не отправлено.", label);
                }
                return fmt::format("абилити «{}» — недоступна.", label);
            }
            else if constexpr (std::is_same_v<Value, NotStarted>)
            {
                // The target's state word gives the text of a failed switch, such as "Автобой не
                // включён — ..."; other actions are named by their label.
                if (const auto* set = std::get_if<ta::SetAuto>(&action))
                {
                    return fmt::format(
                        "{} не {} — {}.",
                        TARGET_NAMES[target_index(set->target)],
                        target_word(set->target, set->on),
                        value.reason);
                }
                return fmt::format("«{}» не запущен — {}.", label, value.reason);
            }
            else
            {
                // UnavailableNow, Interrupted, RetryAfter, Held, Skipped, ConfigError and Late end
                // here. A new result type also lands here silently until it gets a branch.
                return std::nullopt;
            }
        },
        outcome);
}

// The castle buff has a fixed wording and ignores the label; other actions are named by it.
std::string timer_stopped_text(const TimerAction& action, std::string_view label, std::string_view reason)
{
    if (std::holds_alternative<ta::CastleBuff>(action))
    {
        return fmt::format("Авто-баф по таймеру остановлен: {}", reason);
    }
    return fmt::format("Таймер «{}» остановлен: {}", label, reason);
}

} // namespace ruzad_ived::plugins::timers
