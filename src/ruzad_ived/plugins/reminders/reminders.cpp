/*
 * Reads reminders from settings, keeps their list within a limit and decides which are due at a
 * given moment. sweep_reminders sorts the list into past, waiting and due entries, and
 * reminder_now supplies a moment adjusted to the server's time of day. The ids a sweep collects in
 * fired can be handed to prune_fired_reminders, which removes those entries from the stored JSON.
 * A sweep's result points into the list it was given, so that list must not change or go away
 * while the result is in use.
 */
#include "ruzad_ived/plugins/reminders/reminders.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/record_reader.hpp"

namespace ruzad_ived::plugins::reminders
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::json;

constexpr std::string_view FIELDS[] = {"id", "kind", "text", "at", "leadMinutes", "addedAt"};

// Used for both reading and writing, so a kind always has the same text in both directions.
constexpr rr::EnumName<ReminderKind> KINDS[] = {
    {"effect", ReminderKind::Effect},
    {"auction", ReminderKind::Auction},
    {"custom", ReminderKind::Custom},
    {"event", ReminderKind::Event},
};

rr::Result<ReminderKind> read_kind(const json& value)
{
    return rr::read_enum<ReminderKind>(value, KINDS);
}

std::string_view kind_text(ReminderKind kind)
{
    for (const auto& name : KINDS)
    {
        if (name.value == kind)
        {
            return name.text;
        }
    }
    return "custom";
}

// Missing leadMinutes and addedAt become 0. Both zeros have an effect later: without a lead the
// sweep allows a grace time, and the lowest added_at is the first to go when the list is full.
rr::Result<Reminder> read_reminder(const json& value)
{
    auto record = rr::Record::open(value, FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    Reminder reminder{
        .id = record->required("id", rr::read_text),
        .kind = record->required("kind", read_kind),
        .text = record->required("text", rr::read_text),
        .at = record->required("at", rr::read_integer<std::uint64_t>),
        .lead_minutes = record->or_default("leadMinutes", rr::read_integer<std::uint32_t>, 0u),
        .added_at = record->or_default("addedAt", rr::read_integer<std::uint64_t>, std::uint64_t{0}),
    };
    return record->finish(std::move(reminder));
}

std::uint32_t auction_lead(const json& section)
{
    auto member = section.find("auctionLeadMinutes");
    if (member == section.end() || !member->is_number())
    {
        return 10;
    }
    double value = member->get<double>();
    if (!std::isfinite(value) || value < 0.0)
    {
        return 10;
    }
    // Cuts the fraction first, then limits to 1 to 60: 15.9 gives 15 and 90 gives 60. A 0 gives 1,
    // not the fallback of 10.
    return static_cast<std::uint32_t>(std::clamp(std::trunc(value), 1.0, 60.0));
}

} // namespace

RemindersConfig parse_reminders(const nlohmann::json* section)
{
    RemindersConfig config;
    if (section == nullptr || !section->is_object())
    {
        return config;
    }
    if (auto items = section->find("items"); items != section->end() && items->is_array())
    {
        for (const auto& element : *items)
        {
            // An element that does not read is left out without affecting the others.
            if (auto reminder = read_reminder(element))
            {
                config.items.push_back(std::move(*reminder));
            }
        }
    }
    config.auction_lead_minutes = auction_lead(*section);
    return config;
}

// A reminder with a known id takes the place of the old one, so the list does not grow and nothing
// is dropped. Only a new id can push out older entries.
void add_reminder(std::vector<Reminder>& list, Reminder reminder)
{
    auto same_id = std::find_if(list.begin(), list.end(), [&](const Reminder& r) { return r.id == reminder.id; });
    if (same_id != list.end())
    {
        if (*same_id != reminder)
        {
            *same_id = std::move(reminder);
        }
        return;
    }
    // A loop, because parse_reminders sets no limit and the list may arrive well over it. Stopping
    // below MAX_REMINDERS leaves room for the new entry.
    while (list.size() >= MAX_REMINDERS)
    {
        // min_element gives the first of equal smallest values.
        auto oldest = std::min_element(list.begin(), list.end(), [](const Reminder& a, const Reminder& b) {
            return a.added_at < b.added_at;
        });
        list.erase(oldest);
    }
    list.push_back(std::move(reminder));
}

nlohmann::ordered_json reminder_to_json(const Reminder& reminder)
{
    // ordered_json keeps the order of insertion, so the keys come out in the order of FIELDS.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = reminder.id;
    out["kind"] = kind_text(reminder.kind);
    out["text"] = reminder.text;
    out["at"] = reminder.at;
    out["leadMinutes"] = reminder.lead_minutes;
    out["addedAt"] = reminder.added_at;
    return out;
}

namespace
{

constexpr std::int64_t DAY_MS = 86'400'000;
constexpr std::int64_t HALF_DAY_MS = DAY_MS / 2;
constexpr std::int64_t GAME_OFFSET_MS = 10'800'000;
constexpr std::int64_t MINUTE_MS = 60'000;
constexpr std::int64_t EFFECT_GRACE_MS = 30 * MINUTE_MS;
constexpr std::uint64_t MAX_WAKE_MS = 60'000;

// The % operator takes the sign of the dividend, so a negative result is moved up by b: -1 within
// a day gives 86'399'999. b must be positive.
std::int64_t floor_mod(std::int64_t a, std::int64_t b)
{
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

struct GameClock
{
    unsigned day;
    unsigned month;
    unsigned hour;
    unsigned minute;
    unsigned second;
};

// The moment on the game's clock (UTC+3), by the civil calendar.
GameClock game_clock(std::uint64_t at_ms)
{
    // Adding the offset before splitting into day and time makes the date change at midnight on
    // the game's clock. Moment 0 becomes 10800 s: day 0, 03:00:00.
    const std::int64_t secs = static_cast<std::int64_t>(at_ms / 1000) + GAME_OFFSET_MS / 1000;
    const std::int64_t days = secs / 86400;
    const std::int64_t of_day = secs % 86400;
    // Days to civil date (proleptic Gregorian).
    const std::int64_t z = days + 719468;
    // An era is 400 years of 146097 days. Years are counted from 1 March here, which puts the leap
    // day at the end of a year.
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0. For 1 January 1970, doe is 135080, yoe 369 and doy 306, so
    // mp is 10, the day 1 and the month 10 - 9 = 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return GameClock{
        day,
        month,
        static_cast<unsigned>(of_day / 3600),
        static_cast<unsigned>(of_day / 60 % 60),
        static_cast<unsigned>(of_day % 60)};
}

} // namespace

// The server gives only a time of day, so the shift is taken as the shorter way round the clock,
// from -12 hours up to just under +12. Without a server time the local clock is used unchanged.
std::uint64_t reminder_now(std::uint64_t local_ms, std::optional<std::uint32_t> server_ms_of_day)
{
    if (!server_ms_of_day)
    {
        return local_ms;
    }
    const std::int64_t local_of_day = floor_mod(static_cast<std::int64_t>(local_ms % DAY_MS) + GAME_OFFSET_MS, DAY_MS);
    // With 23:59 here and 00:01 on the server the plain difference is -86'280'000. Adding half a
    // day, wrapping and taking it off again gives 120'000, two minutes ahead instead of almost a
    // day back.
    const std::int64_t offset =
        floor_mod(std::int64_t{*server_ms_of_day} - local_of_day + HALF_DAY_MS, DAY_MS) - HALF_DAY_MS;
    if (offset < 0)
    {
        const auto back = static_cast<std::uint64_t>(-offset);
        // Stops at 0, as the branch below stops at the largest value, because unsigned arithmetic
        // would wrap round.
        return local_ms > back ? local_ms - back : 0;
    }
    const auto ahead = static_cast<std::uint64_t>(offset);
    return local_ms > std::numeric_limits<std::uint64_t>::max() - ahead ? std::numeric_limits<std::uint64_t>::max()
                                                                        : local_ms + ahead;
}

std::string reminder_body(const Reminder& reminder, std::uint32_t minutes_left, std::uint32_t minutes_late)
{
    const GameClock at = game_clock(reminder.at);
    switch (reminder.kind)
    {
        case ReminderKind::Auction:
            return fmt::format(
                "Лот «{}» закрывается {:02}.{:02} в {:02}:{:02}:{:02} (осталось {} мин).",
                reminder.text,
                at.day,
                at.month,
                at.hour,
                at.minute,
                at.second,
                minutes_left);
        case ReminderKind::Event:
        {
            const std::string first = fmt::format("{} в {:02}:{:02}", reminder.text, at.hour, at.minute);
            if (minutes_left > 0)
            {
                return fmt::format("{} (через {} мин)", first, minutes_left);
            }
            if (minutes_late > 0)
            {
                return fmt::format("{} (прошло {} мин)", first, minutes_late);
            }
            return first;
        }
        case ReminderKind::Effect:
            if (minutes_left > 0)
            {
                return fmt::format("{} (осталось {} мин)", reminder.text, minutes_left);
            }
            // An effect whose moment has come is worded like a custom reminder.
            [[fallthrough]];
        case ReminderKind::Custom:
        default:
            if (minutes_late > 0)
            {
                return fmt::format("{} (прошло {} мин)", reminder.text, minutes_late);
            }
            return reminder.text;
    }
}

// Each reminder ends in exactly one group: past, waiting or due. Past ones get no message, but
// their ids go into fired with those of the due ones, so pruning removes both.
ReminderSweep sweep_reminders(const std::vector<Reminder>& list, std::uint64_t now_ms)
{
    ReminderSweep out;
    std::optional<std::uint64_t> wake;
    for (const Reminder& reminder : list)
    {
        // Both within ±2^63 ms of each other for any stored moment.
        const std::int64_t diff = static_cast<std::int64_t>(reminder.at) - static_cast<std::int64_t>(now_ms);
        const std::int64_t lead = std::int64_t{reminder.lead_minutes} * MINUTE_MS;
        // A reminder with a lead that is not an effect is past as soon as its moment is over. All
        // others stay due for up to 30 minutes after it, so a sweep that comes 29 minutes late
        // still reports them.
        const std::int64_t threshold =
            reminder.kind != ReminderKind::Effect && reminder.lead_minutes != 0 ? 0 : -EFFECT_GRACE_MS;
        if (diff < threshold)
        {
            out.past.push_back(&reminder);
            out.fired.insert(reminder.id);
            continue;
        }
        if (diff > lead)
        {
            // With 25 minutes to go and a lead of 10 this is 900'000 ms. The smallest such delay
            // over the list sets the next wake.
            const auto delay = static_cast<std::uint64_t>(diff - lead);
            wake = wake ? std::min(*wake, delay) : delay;
            continue;
        }
        // Time left is rounded up and time late is rounded down: 61 s before gives 2 minutes, 61 s
        // after gives 1. At the exact moment both are 0, and at most one of them is ever above 0.
        const auto left = diff > 0 ? static_cast<std::uint32_t>((diff + MINUTE_MS - 1) / MINUTE_MS) : 0U;
        const auto late = diff <= 0 ? static_cast<std::uint32_t>(-diff / MINUTE_MS) : 0U;
        out.due.push_back(FiredReminder{&reminder, left, late, reminder_body(reminder, left, late)});
        out.fired.insert(reminder.id);
    }
    // 0 means that nothing is waiting; it cannot be a real delay, since a waiting reminder has at
    // least 1 ms to go. Longer waits are cut to a minute.
    out.next_wake_ms = wake ? std::min(*wake, MAX_WAKE_MS) : 0;
    return out;
}

// Works on the stored JSON itself, so the section's other keys are untouched. Elements that are
// not objects or have no text id stay, and every entry sharing a fired id is removed.
void prune_fired_reminders(nlohmann::json& section, const std::unordered_set<std::string>& fired)
{
    if (!section.is_object())
    {
        return;
    }
    auto items = section.find("items");
    if (items == section.end() || !items->is_array())
    {
        return;
    }
    auto& list = items->get_ref<nlohmann::json::array_t&>();
    std::erase_if(list, [&](const nlohmann::json& element) {
        if (!element.is_object())
        {
            return false;
        }
        auto id = element.find("id");
        return id != element.end() && id->is_string() && fired.contains(id->get<std::string>());
    });
}

} // namespace ruzad_ived::plugins::reminders
