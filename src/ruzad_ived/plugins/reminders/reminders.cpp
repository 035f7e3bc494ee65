#include "ruzad_ived/plugins/reminders/reminders.hpp"

#include <algorithm>
#include <cmath>

#include "common/record_reader.hpp"

namespace ruzad_ived::plugins::reminders
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::json;

constexpr std::string_view FIELDS[] = {"id", "kind", "text", "at", "leadMinutes", "addedAt"};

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
            if (auto reminder = read_reminder(element))
            {
                config.items.push_back(std::move(*reminder));
            }
        }
    }
    config.auction_lead_minutes = auction_lead(*section);
    return config;
}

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
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = reminder.id;
    out["kind"] = kind_text(reminder.kind);
    out["text"] = reminder.text;
    out["at"] = reminder.at;
    out["leadMinutes"] = reminder.lead_minutes;
    out["addedAt"] = reminder.added_at;
    return out;
}

} // namespace ruzad_ived::plugins::reminders
