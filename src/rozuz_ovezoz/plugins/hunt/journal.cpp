/*
 * Turns hunt events into JSON lines and back, and keeps running totals of carves, items, knives
 * and drinks. A new entry takes one path: under the totals lock the cache is warmed, the line
 * appended and the entry folded in, then events tell listeners what changed. Reading stored lines
 * goes through the same parser and fold that the store's constructor hands to the shared journal
 * code. Clearing removes the file and resets the cache under that same lock, so the two are
 * changed together.
 */
#include "rozuz_ovezoz/plugins/hunt/journal.hpp"

#include <array>
#include <mutex>
#include <utility>

#include "common/log.hpp"
#include "common/record_reader.hpp"

namespace rozuz_ovezoz::plugins::hunt::journal
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::json;
using nlohmann::ordered_json;

// Indexed by the event variant's `index()`, so the order here must follow the order of its
// alternatives. The same spellings are stored in the journal and compared in `read_event`;
// renaming one makes lines already written with it unreadable.
constexpr std::array<std::string_view, 7> KIND_NAMES = {
    "butchered",
    "enabled",
    "disabled",
    "refused-no-knife",
    "knife-replaced",
    "equip-failed",
    "drank",
};

// Null means the member is absent. A member that holds JSON null still gives a pointer, which lets
// `read_event` treat the two differently.
const json* member(const json& object, std::string_view name)
{
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

template <class T>
std::optional<T> required_integer(const json& object, std::string_view name)
{
    const json* value = member(object, name);
    if (value == nullptr)
    {
        return std::nullopt;
    }
    auto read = rr::read_integer<T>(*value);
    return read ? std::optional<T>(*read) : std::nullopt;
}

std::optional<std::string> required_text(const json& object, std::string_view name)
{
    const json* value = member(object, name);
    if (value == nullptr || !value->is_string())
    {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// Gives nothing for an unknown kind or for a required member that is missing or of the wrong type,
// and `parse_entry` then rejects the whole line. A kind added to the variant needs a branch here
// too, or its stored lines will not be read back.
std::optional<HuntJournalEvent> read_event(const json& object, std::string_view kind)
{
    if (kind == "butchered")
    {
        auto item = required_text(object, "item");
        auto item_id = required_integer<std::uint32_t>(object, "item_id");
        auto qty = required_integer<std::uint32_t>(object, "qty");
        auto time = required_text(object, "time");
        if (!item || !item_id || !qty || !time)
        {
            return std::nullopt;
        }
        return event::Butchered{.item = std::move(*item), .item_id = *item_id, .qty = *qty, .time = std::move(*time)};
    }
    if (kind == "knife-replaced")
    {
        auto knife = required_text(object, "knife");
        if (!knife)
        {
            return std::nullopt;
        }
        event::KnifeReplaced out{.knife = std::move(*knife), .uid = std::nullopt, .tracked = false};
        // An absent uid and a null one both mean "unknown"; a value of another type rejects the
        // entry.
        if (const json* uid = member(object, "uid"); uid != nullptr && !uid->is_null())
        {
            if (!uid->is_string())
            {
                return std::nullopt;
            }
            out.uid = uid->get<std::string>();
        }
        // Absent means false, matching `entry_json`, which writes the member only when it is true.
        // Unlike the uid, an explicit null is refused, as it is not a boolean.
        if (const json* tracked = member(object, "tracked"); tracked != nullptr)
        {
            if (!tracked->is_boolean())
            {
                return std::nullopt;
            }
            out.tracked = tracked->get<bool>();
        }
        return out;
    }
    if (kind == "drank")
    {
        auto item = required_text(object, "item");
        if (!item)
        {
            return std::nullopt;
        }
        return event::Drank{std::move(*item)};
    }
    if (kind == "enabled")
    {
        return event::Enabled{};
    }
    if (kind == "disabled")
    {
        return event::Disabled{};
    }
    if (kind == "refused-no-knife")
    {
        return event::RefusedNoKnife{};
    }
    if (kind == "equip-failed")
    {
        return event::EquipFailed{};
    }
    return std::nullopt;
}

// Saturates instead of wrapping. The room left is compared before adding: with a count of
// UINT64_MAX - 1 and `by` 3, the room is 1, so the count becomes UINT64_MAX. A new name starts at
// zero.
void add_count(std::map<std::string, std::uint64_t>& counts, const std::string& name, std::uint64_t by)
{
    std::uint64_t& slot = counts[name];
    slot = by > UINT64_MAX - slot ? UINT64_MAX : slot + by;
}

// Names come out in the map's sorted order, whatever order the events had. Starting from an object
// makes empty counts appear as {} and not as null.
ordered_json counts_json(const std::map<std::string, std::uint64_t>& counts)
{
    ordered_json out = ordered_json::object();
    for (const auto& [name, count] : counts)
    {
        out[name] = count;
    }
    return out;
}

// The payload with any invalid UTF-8 in its texts replaced, members kept in order.
ordered_json sanitized(const ordered_json& value)
{
    return ordered_json::parse(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

void emit(const rozuz_ovezoz::records::journal::RecordPorts& ports, std::string_view name, const ordered_json& payload)
{
    if (ports.sink)
    {
        ports.sink->emit(name, sanitized(payload));
    }
}

// Goes by kind alone, so a knife whose uid was seen before still causes a totals event. Knives and
// drinks belong here although `hunt_totals_json` lists neither: they can set the start time it
// shows.
bool counts_in_totals(const HuntJournalEvent& event)
{
    return std::holds_alternative<event::Butchered>(event) || std::holds_alternative<event::KnifeReplaced>(event) ||
           std::holds_alternative<event::Drank>(event);
}

} // namespace

std::string_view kind_name(const HuntJournalEvent& event)
{
    return KIND_NAMES[event.index()];
}

// Optional members are left out when unset, and `read_event` accepts their absence, so a written
// entry can be read back.
ordered_json entry_json(const HuntJournalEntry& entry)
{
    ordered_json out;
    out["ts_ms"] = entry.ts_ms;
    out["kind"] = kind_name(entry.event);
    if (const auto* butchered = std::get_if<event::Butchered>(&entry.event))
    {
        out["item"] = butchered->item;
        out["item_id"] = butchered->item_id;
        out["qty"] = butchered->qty;
        out["time"] = butchered->time;
    }
    else if (const auto* knife = std::get_if<event::KnifeReplaced>(&entry.event))
    {
        out["knife"] = knife->knife;
        if (knife->uid)
        {
            out["uid"] = *knife->uid;
        }
        if (knife->tracked)
        {
            out["tracked"] = true;
        }
    }
    else if (const auto* drank = std::get_if<event::Drank>(&entry.event))
    {
        out["item"] = drank->item;
    }
    return out;
}

std::optional<HuntJournalEntry> parse_entry(std::string_view line)
{
    auto value = rr::parse_strict_members(line);
    if (!value || !value->is_object())
    {
        return std::nullopt;
    }
    auto ts_ms = required_integer<std::uint64_t>(*value, "ts_ms");
    const json* kind = member(*value, "kind");
    if (!ts_ms || kind == nullptr || !kind->is_string())
    {
        return std::nullopt;
    }
    auto event = read_event(*value, kind->get_ref<const std::string&>());
    if (!event)
    {
        return std::nullopt;
    }
    return HuntJournalEntry{.ts_ms = *ts_ms, .event = std::move(*event)};
}

// `counted` records whether the entry changed a tally; only such an entry may set the start time.
void fold_hunt_entry(HuntTotals& totals, const HuntJournalEntry& entry)
{
    bool counted = false;
    if (const auto* butchered = std::get_if<event::Butchered>(&entry.event))
    {
        totals.butchered = totals.butchered == UINT64_MAX ? UINT64_MAX : totals.butchered + 1;
        // A carve with quantity 0 still adds one item. A quantity of 3 adds 3 to the item's count,
        // but the carve total above grows by 1.
        add_count(totals.items, butchered->item, butchered->qty == 0 ? 1 : butchered->qty);
        counted = true;
    }
    else if (const auto* knife = std::get_if<event::KnifeReplaced>(&entry.event))
    {
        if (knife->uid)
        {
            // Each uid counts once: uids a, b, a make two knives, because the second insert of a
            // reports nothing new. Without a uid the knife counts unless it is marked tracked.
            counted = totals.seen_knife_uids.insert(*knife->uid).second;
        }
        else
        {
            counted = !knife->tracked;
        }
        if (counted)
        {
            add_count(totals.knives, knife->knife, 1);
        }
    }
    else if (const auto* drank = std::get_if<event::Drank>(&entry.event))
    {
        add_count(totals.bliss, drank->item, 1);
        counted = true;
    }
    // Keeps the earliest time and not the first one folded: entries at 500 and then 300 leave 300.
    if (counted && (!totals.started_ts_ms || *totals.started_ts_ms > entry.ts_ms))
    {
        totals.started_ts_ms = entry.ts_ms;
    }
}

ordered_json hunt_totals_json(const HuntTotals& totals)
{
    ordered_json out;
    // Left out until something has been counted, so listeners must accept its absence.
    if (totals.started_ts_ms)
    {
        out["started_ts_ms"] = *totals.started_ts_ms;
    }
    out["butchered"] = totals.butchered;
    out["items"] = counts_json(totals.items);
    return out;
}

ordered_json hunt_spent_json(const HuntTotals& totals)
{
    ordered_json out;
    out["bliss"] = counts_json(totals.bliss);
    out["knives"] = counts_json(totals.knives);
    return out;
}

HuntJournalStore::HuntJournalStore()
{
    journal.folder = FOLDER;
    journal.label = LABEL;
    journal.kind = rozuz_ovezoz::records::storage_health::StoreKind::CharacterRecords;
    event = TOTALS_EVENT;
    parse = [](std::string_view line) {
        return parse_entry(line);
    };
    fold = [](HuntTotals& totals, const HuntJournalEntry& entry) {
        fold_hunt_entry(totals, entry);
    };
    encode = [](const HuntJournalEntry& entry) -> std::expected<std::string, std::string> {
        // Replacing invalid UTF-8 keeps a badly encoded item name from making the dump throw, so
        // the entry can still be written.
        return entry_json(entry).dump(-1, ' ', false, json::error_handler_t::replace);
    };
    view = [](const HuntTotals& totals) {
        return sanitized(hunt_totals_json(totals));
    };
}

HuntJournalStore& hunt_journal()
{
    // One store for the process, built on first use. The driver's ports and the page ports both
    // append through it and therefore share its lock and cached totals.
    static HuntJournalStore store;
    return store;
}

// Without a journal path, or when the totals cannot be warmed, nothing is appended or counted, and
// just the journal event goes out.
void append_hunt_journal(
    HuntJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const HuntJournalEntry& entry)
{
    if (const auto path = rozuz_ovezoz::records::totals_journal::journal_path(store, ports))
    {
        std::optional<HuntTotals> after;
        {
            auto cache = rozuz_ovezoz::records::totals_journal::lock_totals(store);
            // Warming has to precede the append. If the new line were already in the file when the
            // totals are built from it, the fold below would count it twice.
            if (auto warmed = rozuz_ovezoz::records::totals_journal::warm_totals(store, *cache, ports, *path); !warmed)
            {
                common::log::warn(
                    rozuz_ovezoz::records::journal::LOG_TARGET,
                    "{}: totals fold failed: {}",
                    LABEL,
                    warmed.error());
            }
            else
            {
                // Taken before the fold so that the spent event goes out only on a change: a carve
                // leaves both snapshots equal, while a drink raises a count from, say, 0 to 1.
                const ordered_json before = hunt_spent_json(cache->totals);
                auto appended = rozuz_ovezoz::records::journal::append_journal_entry(store.journal, ports, [&] {
                    return store.encode(entry);
                });
                if (!appended)
                {
                    common::log::warn(
                        rozuz_ovezoz::records::journal::LOG_TARGET,
                        "{}: append failed: {}",
                        LABEL,
                        appended.error());
                }
                // The entry counts even when the line did not reach the file.
                fold_hunt_entry(cache->totals, entry);
                const ordered_json spent = hunt_spent_json(cache->totals);
                if (spent != before)
                {
                    emit(ports, SPENT_EVENT, spent);
                }
                // A copy, so the totals event can be sent after the lock is released. It stays
                // empty when warming failed.
                after = cache->totals;
            }
        }
        if (after && counts_in_totals(entry.event))
        {
            emit(ports, TOTALS_EVENT, hunt_totals_json(*after));
        }
    }
    emit(ports, JOURNAL_EVENT, entry_json(entry));
}

std::expected<ordered_json, std::string> read_hunt_journal(
    HuntJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::size_t limit)
{
    auto entries = rozuz_ovezoz::records::totals_journal::read_entries(store, ports);
    if (!entries)
    {
        return std::unexpected(std::move(entries.error()));
    }
    // Keeps the last `limit` entries: with 10 entries and a limit of 3, 7 are skipped. Comparing
    // first avoids unsigned wrap-around when there are fewer entries than the limit; a limit of 0
    // gives an empty array.
    const std::size_t skip = entries->size() > limit ? entries->size() - limit : 0;
    ordered_json out = ordered_json::array();
    for (std::size_t i = skip; i < entries->size(); ++i)
    {
        out.push_back(entry_json((*entries)[i]));
    }
    return out;
}

std::expected<HuntTotals, std::string> read_hunt_totals_cached(
    HuntJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    return rozuz_ovezoz::records::totals_journal::read_totals(store, ports);
}

// With no journal path there is no file to remove, but the cache is still reset and both events
// are sent.
std::expected<void, std::string> clear_hunt_journal(
    HuntJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    const auto path = rozuz_ovezoz::records::totals_journal::journal_path(store, ports);
    {
        auto cache = rozuz_ovezoz::records::totals_journal::lock_totals(store);
        if (path)
        {
            std::lock_guard file(store.journal.file_mutex);
            std::error_code error;
            std::filesystem::remove(*path, error);
            // A file that does not exist is no error for `remove`. On a real failure the function
            // returns before touching the cache or sending events, so the totals still match the
            // file that remains.
            if (error)
            {
                return std::unexpected(rozuz_ovezoz::records::journal::step_error("remove journal", *path, error));
            }
        }
        cache->path = path;
        cache->totals = HuntTotals{};
        // The spent record goes out under the lock, the totals after it.
        emit(ports, SPENT_EVENT, hunt_spent_json(HuntTotals{}));
    }
    emit(ports, TOTALS_EVENT, hunt_totals_json(HuntTotals{}));
    return {};
}

} // namespace rozuz_ovezoz::plugins::hunt::journal
