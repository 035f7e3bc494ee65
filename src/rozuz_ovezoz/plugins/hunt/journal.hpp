#pragma once

// The hunt journal ("hunt-journal/<key>.jsonl", never trimmed): what
// auto-hunt did, one JSON line per event, with running totals in memory
// ("hunt:totals": animals butchered and items obtained; "hunt:spent":
// potions drunk and knives put on). Every appended entry also goes out as
// "hunt:journal". One store for the whole process.
//
// Thread: any; see `totals_journal` for the locks. The file is read lossily:
// invalid UTF-8 becomes U+FFFD, so a damaged line costs only that line.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/records/totals_journal.hpp"

namespace rozuz_ovezoz::plugins::hunt::journal
{

inline constexpr std::string_view FOLDER = "hunt-journal";
inline constexpr std::string_view LABEL = "hunt journal";
inline constexpr std::string_view JOURNAL_EVENT = "hunt:journal";
inline constexpr std::string_view TOTALS_EVENT = "hunt:totals";
inline constexpr std::string_view SPENT_EVENT = "hunt:spent";

namespace event
{
struct Butchered
{
    std::string item;
    std::uint32_t item_id = 0;
    std::uint32_t qty = 0;
    std::string time;
    bool operator==(const Butchered&) const = default;
};

struct Enabled
{
    bool operator==(const Enabled&) const = default;
};

struct Disabled
{
    bool operator==(const Disabled&) const = default;
};

struct RefusedNoKnife
{
    bool operator==(const RefusedNoKnife&) const = default;
};

struct KnifeReplaced
{
    std::string knife;
    std::optional<std::string> uid;
    bool tracked = false;
    bool operator==(const KnifeReplaced&) const = default;
};

struct EquipFailed
{
    bool operator==(const EquipFailed&) const = default;
};

struct Drank
{
    std::string item;
    bool operator==(const Drank&) const = default;
};
} // namespace event

using HuntJournalEvent = std::variant<
    event::Butchered,
    event::Enabled,
    event::Disabled,
    event::RefusedNoKnife,
    event::KnifeReplaced,
    event::EquipFailed,
    event::Drank>;

struct HuntJournalEntry
{
    std::uint64_t ts_ms = 0;
    HuntJournalEvent event;
    bool operator==(const HuntJournalEntry&) const = default;
};

struct HuntTotals
{
    std::optional<std::uint64_t> started_ts_ms;
    std::uint64_t butchered = 0;
    std::map<std::string, std::uint64_t> items;
    std::map<std::string, std::uint64_t> bliss;
    std::map<std::string, std::uint64_t> knives;
    std::set<std::string> seen_knife_uids;
    bool operator==(const HuntTotals&) const = default;
};

// "butchered", "enabled", ... "drank".
[[nodiscard]] std::string_view kind_name(const HuntJournalEvent& event);

// {"ts_ms", "kind", then the variant's fields}; "uid" left out when none,
// "tracked" when false.
[[nodiscard]] nlohmann::ordered_json entry_json(const HuntJournalEntry& entry);

// One line back; none for a line that breaks the rules (a missing or
// repeated "ts_ms" or "kind", an unknown kind, a missing field, anything but
// blanks after the object).
[[nodiscard]] std::optional<HuntJournalEntry> parse_entry(std::string_view line);

void fold_hunt_entry(HuntTotals& totals, const HuntJournalEntry& entry);

// {"started_ts_ms" (when set), "butchered", "items"}
[[nodiscard]] nlohmann::ordered_json hunt_totals_json(const HuntTotals& totals);
// {"bliss", "knives"}
[[nodiscard]] nlohmann::ordered_json hunt_spent_json(const HuntTotals& totals);

struct HuntJournalStore : rozuz_ovezoz::records::totals_journal::TotalsJournal<HuntJournalEntry, HuntTotals>
{
    HuntJournalStore();
    HuntJournalStore(const HuntJournalStore&) = delete;
    HuntJournalStore& operator=(const HuntJournalStore&) = delete;
};

// The process-wide store.
[[nodiscard]] HuntJournalStore& hunt_journal();

// Writes the line and folds the entry (folded also when the write failed);
// emits "hunt:spent" when the spent record changed, "hunt:totals" after a
// butchered, knife-replaced or drank entry, and always "hunt:journal".
// Failures are logged, never passed back.
void append_hunt_journal(
    HuntJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const HuntJournalEntry& entry);

// The last `limit` entries, oldest first. Error: "read journal <path>: <error>".
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> read_hunt_journal(
    HuntJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::size_t limit);

// A copy of the character's totals; the empty ones without a key.
[[nodiscard]] std::expected<HuntTotals, std::string> read_hunt_totals_cached(
    HuntJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports);

// Removes the file and empties the totals; emits "hunt:spent" and then
// "hunt:totals". Error: "remove journal <path>: <error>", nothing changed.
[[nodiscard]] std::expected<void, std::string> clear_hunt_journal(
    HuntJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports);

} // namespace rozuz_ovezoz::plugins::hunt::journal
