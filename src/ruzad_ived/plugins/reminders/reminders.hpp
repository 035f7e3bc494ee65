#pragma once

// Reminders: a list of moments the user is told of some minutes ahead, kept in
// the character's "reminders" section under "items", beside the lead time of
// auction reminders ("auctionLeadMinutes").
//
// Thread: any; pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::reminders
{

// The most entries add_reminder leaves in a list.
inline constexpr std::size_t MAX_REMINDERS = 50;

// "effect", "auction", "custom", "event".
enum class ReminderKind : std::uint8_t
{
    Effect,
    Auction,
    Custom,
    Event,
};

struct Reminder
{
    std::string id; // unique in a list
    ReminderKind kind = ReminderKind::Custom;
    std::string text;
    std::uint64_t at = 0;           // ms since the Unix epoch (UTC)
    std::uint32_t lead_minutes = 0; // fires this long before `at`
    std::uint64_t added_at = 0;     // ms since the Unix epoch; the oldest goes first

    bool operator==(const Reminder&) const = default;
};

struct RemindersConfig
{
    std::vector<Reminder> items;
    std::uint32_t auction_lead_minutes = 10; // 1..60

    bool operator==(const RemindersConfig&) const = default;
};

// Never fails and never logs: entries that do not read are skipped.
[[nodiscard]] RemindersConfig parse_reminders(const nlohmann::json* section);

// Replaces the entry with the same id in place (an identical one is left as it
// is), or appends the new one after dropping the entries with the smallest
// "addedAt" (the first of equals) until fewer than MAX_REMINDERS remain.
void add_reminder(std::vector<Reminder>& list, Reminder reminder);

// The stored form: exactly the six keys, in their order.
[[nodiscard]] nlohmann::ordered_json reminder_to_json(const Reminder& reminder);

// ---- Firing ----

// "Now" for the reminders: the local clock moved to the game server's time
// of day when an anchored reading is at hand (the difference taken within
// half a day).
[[nodiscard]] std::uint64_t reminder_now(std::uint64_t local_ms, std::optional<std::uint32_t> server_ms_of_day);

struct FiredReminder
{
    const Reminder* reminder = nullptr;
    std::uint32_t minutes_left = 0;
    std::uint32_t minutes_late = 0;
    std::string body;
};

struct ReminderSweep
{
    // Due ones, in list order.
    std::vector<FiredReminder> due;
    // Past ones, dropped without a word.
    std::vector<const Reminder*> past;
    // Ids of both.
    std::unordered_set<std::string> fired;
    // Until the next lead window opens, capped at a minute; 0 when none.
    std::uint64_t next_wake_ms = 0;
};

[[nodiscard]] ReminderSweep sweep_reminders(const std::vector<Reminder>& list, std::uint64_t now_ms);

// The Russian line of a due reminder; times in the game's zone.
[[nodiscard]] std::string reminder_body(
    const Reminder& reminder,
    std::uint32_t minutes_left,
    std::uint32_t minutes_late);

// The stored "items" without the fired ids; other elements stay as they are.
void prune_fired_reminders(nlohmann::json& section, const std::unordered_set<std::string>& fired);

} // namespace ruzad_ived::plugins::reminders
