/*
 * Pairs the traumas of one effect reading with the entries remembered from earlier ones and tells
 * which kinds appeared and which vanished. observe_traumas drops expired primaries, clears the
 * matched marks, pairs each item with an entry or adds a new one, and then handles the entries
 * left unmatched. The matched mark keeps two items of one reading from claiming the same entry, so
 * it must be cleared before the pairing and set at once on each hit.
 */
#include "ruzad_ived/plugins/doctor/ledger.hpp"

#include <algorithm>
#include <utility>

#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::doctor::ledger
{

namespace
{

// One trauma of the current reading, its seconds left already turned into an absolute deadline so
// that it compares with entries of earlier readings.
struct Item
{
    Role role = Role::Primary;
    std::int64_t deadline = 0;
    TraumaKind kind = TraumaKind::Light;
};

std::int64_t distance(std::int64_t a, std::int64_t b)
{
    return a > b ? a - b : b - a;
}

// Lists the primaries of all effects before any copy. match_copy may also take a primary entry, so
// a copy handled too early could claim the entry that belongs to a primary of the same reading.
std::vector<Item> reading_items(std::span<const PlayerEffect> effects, std::int64_t now)
{
    std::vector<Item> items;
    for (const auto& effect : effects)
    {
        if (const auto kind = trauma_kind(effect.code))
        {
            items.push_back({Role::Primary, now + effect.left_sec, *kind});
        }
    }
    for (const auto& effect : effects)
    {
        if (const auto kind = trauma_kind(effect.code))
        {
            // The stack size is at least 1, so the subtraction can't wrap; size "3" gives one
            // primary and two copies.
            const unsigned copies = effect_stack_size(effect.size) - 1U;
            for (unsigned i = 0; i < copies; ++i)
            {
                items.push_back({Role::Copy, now + effect.left_sec, *kind});
            }
        }
    }
    return items;
}

// Takes the nearest primary within the slack, the earlier entry on a tie: for an item at 1000,
// entries at 950 and 1030 have gaps of 50 and 30, so the second wins. The pointer goes into the
// vector and holds only until the next push_back.
LedgerEntry* match_primary(std::vector<LedgerEntry>& entries, const Item& item)
{
    LedgerEntry* best = nullptr;
    for (auto& entry : entries)
    {
        if (entry.matched || entry.kind != item.kind || entry.role != Role::Primary)
        {
            continue;
        }
        const std::int64_t gap = distance(entry.deadline, item.deadline);
        if (gap <= DEADLINE_SLACK_SEC && (best == nullptr || gap < distance(best->deadline, item.deadline)))
        {
            best = &entry;
        }
    }
    if (best != nullptr)
    {
        return best;
    }
    // With no primary near enough, a copy of the same kind may step up. Its deadline can be any
    // amount earlier than the item's, but at most 60 seconds later.
    const auto copy = std::ranges::find_if(entries, [&](const LedgerEntry& entry) {
        return !entry.matched && entry.kind == item.kind && entry.role == Role::Copy &&
               entry.deadline <= item.deadline + DEADLINE_SLACK_SEC;
    });
    return copy != entries.end() ? &*copy : nullptr;
}

LedgerEntry* match_copy(std::vector<LedgerEntry>& entries, const Item& item)
{
    const auto found = std::ranges::find_if(entries, [&](const LedgerEntry& entry) {
        if (entry.matched || entry.kind != item.kind)
        {
            return false;
        }
        // A copy fits whatever its deadline; a primary fits only if it isn't missing and ends no
        // more than 60 seconds before the item. The first fit in entry order wins, not the
        // nearest.
        return entry.role == Role::Copy || (!entry.missing && entry.deadline + DEADLINE_SLACK_SEC >= item.deadline);
    });
    return found != entries.end() ? &*found : nullptr;
}

} // namespace

std::optional<TraumaKind> trauma_kind(std::uint16_t code)
{
    switch (code)
    {
        case 1:
            return TraumaKind::Battle;
        case 2:
            return TraumaKind::Hard;
        case 3:
            return TraumaKind::Medium;
        case 4:
            return TraumaKind::Light;
        default:
            return std::nullopt;
    }
}

unsigned effect_stack_size(std::string_view size)
{
    const auto read = ruzad_ived::page::json_fields::parse_plus_decimal(ruzad_ived::page::text::trim(size), 255);
    return read && *read >= 2 ? static_cast<unsigned>(*read) : 1U;
}

TraumaLedger empty_ledger()
{
    return {};
}

LedgerOutcome observe_traumas(TraumaLedger& ledger, std::span<const PlayerEffect> effects, std::int64_t now)
{
    LedgerOutcome outcome;
    // Primed is set even by a reading without traumas. On the first observation the traumas
    // already running are listed as received too, and primed_before being false is how a caller
    // can tell.
    outcome.primed_before = std::exchange(ledger.primed, true);

    // Only primaries run out by time. At now 1000 a deadline of 939 is dropped and 940 is kept.
    std::erase_if(ledger.entries, [&](const LedgerEntry& entry) {
        return entry.role == Role::Primary && entry.deadline + DEADLINE_SLACK_SEC < now;
    });
    for (auto& entry : ledger.entries)
    {
        entry.matched = false;
    }

    for (const Item& item : reading_items(effects, now))
    {
        LedgerEntry* entry =
            item.role == Role::Primary ? match_primary(ledger.entries, item) : match_copy(ledger.entries, item);
        if (entry == nullptr)
        {
            ledger.entries.push_back(LedgerEntry{
                .role = item.role,
                .deadline = item.deadline,
                .matched = true,
                .kind = item.kind,
            });
            outcome.received.insert(item.kind);
            continue;
        }
        entry->matched = true;
        if (item.role == Role::Primary)
        {
            // A primary that shows up again is no longer missing, but missing_reported stays set,
            // so it isn't reported a second time. It also keeps its stored deadline; only a copy
            // that steps up takes the item's.
            entry->missing = false;
            if (entry->role == Role::Copy)
            {
                entry->role = Role::Primary;
                entry->deadline = item.deadline;
            }
        }
        else if (entry->role == Role::Copy)
        {
            entry->deadline = std::max(entry->deadline, item.deadline);
        }
    }

    // Unmatched copies leave silently; only primaries can be reported missing.
    std::erase_if(ledger.entries, [](const LedgerEntry& entry) { return !entry.matched && entry.role == Role::Copy; });
    for (auto& entry : ledger.entries)
    {
        if (entry.matched)
        {
            continue;
        }
        entry.missing = true;
        // A trauma about to end anyway isn't reported: at now 1000 a deadline of 1060 stays quiet
        // and 1061 is reported. The entry remains until its deadline passes, so a later reading
        // can match it again.
        if (entry.deadline > now + DEADLINE_SLACK_SEC && !entry.missing_reported)
        {
            entry.missing_reported = true;
            outcome.missing.insert(entry.kind);
        }
    }
    return outcome;
}

void remember_last_set(TraumaLedger& ledger, std::vector<PlayerEffect> traumas, std::string_view label)
{
    if (traumas.empty())
    {
        return;
    }
    ledger.last_set = std::move(traumas);
    // The ledger holds a view, so the text behind label must outlive its use there.
    ledger.last_label = label;
}

} // namespace ruzad_ived::plugins::doctor::ledger
