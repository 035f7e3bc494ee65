/*
 * Reads, writes and updates the fishing statistics of one character. Reading goes from the size
 * limit through the JSON text to nested record readers, and the first failure is returned as text.
 * Writing builds the same members in a fixed order. The note functions each call
 * stamp_fishing_times, which settles the start times before the change is done, and their totals
 * stop at the largest value instead of wrapping round.
 */
#include "ruzad_ived/plugins/fishing/stats.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "common/record_maps.hpp"
#include "common/record_reader.hpp"

namespace ruzad_ived::plugins::fishing::stats
{

namespace
{

namespace rr = common::record_reader;

constexpr std::array<std::string_view, 4> RECORD_FIELDS = {"started_ts_ms", "species", "recent", "spent"};
constexpr std::array<std::string_view, 2> TALLY_FIELDS = {"bites", "catches"};
constexpr std::array<std::string_view, 5> CATCH_FIELDS = {"ts_ms", "species", "bite", "catch", "mass_kg"};
constexpr std::array<std::string_view, 4> SPENT_FIELDS = {"since_ts_ms", "bait", "rods", "bliss"};
// The members whose objects are name maps, not records.
constexpr std::array<std::string_view, 4> MAP_FIELDS = {"species", "bait", "rods", "bliss"};

// Reads an object whose keys are free names, handing each member to the given reader. The first
// member that fails ends the read with its error, so no partial map is returned.
template <class T, class F>
rr::Result<std::map<std::string, T>> read_map(const nlohmann::json& value, F read)
{
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "a map"));
    }
    std::map<std::string, T> out;
    for (const auto& [key, member] : value.items())
    {
        auto read_value = read(member);
        if (!read_value)
        {
            return std::unexpected(read_value.error());
        }
        out[key] = std::move(*read_value);
    }
    return out;
}

rr::Result<SpeciesTally> read_tally(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, TALLY_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // The field reads give plain values, so the tally counts as read only when finish hands it
    // back. The other record readers follow the same pattern.
    SpeciesTally tally{
        .bites = record->required("bites", rr::read_integer<std::uint64_t>),
        .catches = record->required("catches", rr::read_integer<std::uint64_t>),
    };
    return record->finish(tally);
}

rr::Result<CatchEntry> read_catch(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, CATCH_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    CatchEntry entry{
        .ts_ms = record->required("ts_ms", rr::read_integer<std::uint64_t>),
        .species = record->required("species", rr::read_text),
        .bite = record->required("bite", rr::read_integer<std::uint32_t>),
        .catch_count = record->required("catch", rr::read_integer<std::uint32_t>),
        .mass_kg = record->optional("mass_kg", rr::read_number),
    };
    return record->finish(std::move(entry));
}

// Wraps read_map so that it can be passed as the reader of a single member; bait, rods and bliss
// share it.
const auto read_counts = [](const nlohmann::json& value) {
    return read_map<std::uint64_t>(value, rr::read_integer<std::uint64_t>);
};

rr::Result<Spent> read_spent(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, SPENT_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    using Counts = std::map<std::string, std::uint64_t>;
    // Each count map may be absent and is then empty. since_pending is false because this reader
    // runs on a member that exists.
    Spent spent{
        .since_ts_ms = record->optional("since_ts_ms", rr::read_integer<std::uint64_t>),
        .bait = record->or_default("bait", read_counts, Counts{}),
        .rods = record->or_default("rods", read_counts, Counts{}),
        .bliss = record->or_default("bliss", read_counts, Counts{}),
        .since_pending = false,
    };
    return record->finish(std::move(spent));
}

nlohmann::ordered_json counts_json(const std::map<std::string, std::uint64_t>& counts)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [name, count] : counts)
    {
        out[name] = count;
    }
    return out;
}

// A name not seen before starts at zero through operator[].
void add_to(std::map<std::string, std::uint64_t>& counts, const std::string& name, std::uint64_t amount)
{
    auto& count = counts[name];
    // The room left is compared before adding, since the sum itself could wrap. With count at
    // UINT64_MAX - 1 and amount 3, 3 is more than the 1 left, so the count becomes UINT64_MAX.
    count = amount > UINT64_MAX - count ? UINT64_MAX : count + amount;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

} // namespace

std::expected<FishingStats, std::string> read_fishing_stats_record(std::string_view text)
{
    // The size is tested before parsing, so an oversized text costs no parse.
    if (text.size() > MAX_STATS_FILE_BYTES)
    {
        return std::unexpected(
            fmt::format("file of {} bytes exceeds the limit of {} bytes", text.size(), MAX_STATS_FILE_BYTES));
    }
    // Repeated record members are refused; inside the name maps the later wins.
    auto value = common::record_maps::parse_records_with_maps(text, MAP_FIELDS);
    if (!value)
    {
        return std::unexpected(value.error().message);
    }
    if (!value->is_object())
    {
        return std::unexpected(rr::invalid_type(*value, "struct FishingStats").message);
    }
    auto record = rr::Record::open(*value, RECORD_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error().message);
    }
    // species and recent must be present. A record without "spent" is accepted and marked
    // since_pending, which makes the next change date the spent counts from that moment.
    FishingStats stats{
        .started_ts_ms = record->optional("started_ts_ms", rr::read_integer<std::uint64_t>),
        .species = record->required(
            "species",
            [](const nlohmann::json& member) { return read_map<SpeciesTally>(member, read_tally); }),
        .recent = record->required("recent", rr::list_of(read_catch)),
        .spent = record->or_default("spent", read_spent, Spent{.since_pending = true}),
    };
    auto finished = record->finish(std::move(stats));
    if (!finished)
    {
        return std::unexpected(finished.error().message);
    }
    return std::move(*finished);
}

nlohmann::ordered_json fishing_stats_json(const FishingStats& stats)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (stats.started_ts_ms)
    {
        out["started_ts_ms"] = *stats.started_ts_ms;
    }
    nlohmann::ordered_json species = nlohmann::ordered_json::object();
    for (const auto& [name, tally] : stats.species)
    {
        species[name] = {{"bites", tally.bites}, {"catches", tally.catches}};
    }
    out["species"] = std::move(species);
    nlohmann::ordered_json recent = nlohmann::ordered_json::array();
    for (const auto& entry : stats.recent)
    {
        nlohmann::ordered_json item{
            {"ts_ms", entry.ts_ms},
            {"species", entry.species},
            {"bite", entry.bite},
            {"catch", entry.catch_count},
        };
        // An unknown mass leaves the key out. A value that is not finite is written as null,
        // because JSON has no number for it.
        if (entry.mass_kg)
        {
            item["mass_kg"] = std::isfinite(*entry.mass_kg) ? nlohmann::ordered_json(*entry.mass_kg) : nullptr;
        }
        recent.push_back(std::move(item));
    }
    out["recent"] = std::move(recent);
    nlohmann::ordered_json spent = nlohmann::ordered_json::object();
    if (stats.spent.since_ts_ms)
    {
        spent["since_ts_ms"] = *stats.spent.since_ts_ms;
    }
    spent["bait"] = counts_json(stats.spent.bait);
    spent["rods"] = counts_json(stats.spent.rods);
    spent["bliss"] = counts_json(stats.spent.bliss);
    out["spent"] = std::move(spent);
    return out;
}

void stamp_fishing_times(FishingStats& stats, std::uint64_t now_ms)
{
    // The mark is taken and cleared in one step, so it takes effect at most once.
    const bool pending = std::exchange(stats.spent.since_pending, false);
    if (stats.started_ts_ms)
    {
        if (pending)
        {
            // The record is older than its spent counts, so these get a start time of their own.
            stats.spent.since_ts_ms = now_ms;
        }
        // A clock that went back moves the start back too: started 2000 and now 1500 give 1500, so
        // the start is not later than this change.
        stats.started_ts_ms = std::min(*stats.started_ts_ms, now_ms);
        return;
    }
    // In a record without a start time the change itself becomes the start, and since_ts_ms is
    // left as it was.
    stats.started_ts_ms = now_ms;
}

void note_fishing_result(
    FishingStats& stats,
    const FishingCatch& result,
    const std::optional<std::string>& bait,
    std::uint64_t now_ms)
{
    // Bait is used up per bite, not per cast: 3 bites add 3 pieces. Without a bite or a known bait
    // no entry is made in the map.
    if (bait && result.bite != 0)
    {
        add_to(stats.spent.bait, *bait, result.bite);
    }
    stamp_fishing_times(stats, now_ms);
    // An empty catch weighs 0.0 whatever the species. Otherwise the weight of one fish is
    // multiplied, as 0.5 kg by 3 gives 1.5 kg, and a species that is not found leaves the mass
    // unset.
    std::optional<double> mass;
    if (result.catch_count == 0)
    {
        mass = 0.0;
    }
    else if (const auto kg = fish_species_by_name(result.species))
    {
        mass = *kg * static_cast<double>(result.catch_count);
    }
    // A species gets its entry even when the result has neither bites nor catches.
    auto& tally = stats.species[result.species];
    tally.bites = saturating_add(tally.bites, result.bite);
    tally.catches = saturating_add(tally.catches, result.catch_count);
    // The new entry goes to the front to keep the newest first, so the resize below drops the
    // oldest: 201 entries become 200.
    stats.recent.insert(
        stats.recent.begin(),
        CatchEntry{
            .ts_ms = now_ms,
            .species = result.species,
            .bite = result.bite,
            .catch_count = result.catch_count,
            .mass_kg = mass,
        });
    if (stats.recent.size() > MAX_RECENT)
    {
        stats.recent.resize(MAX_RECENT);
    }
}

void note_spent_rod(FishingStats& stats, const std::string& rod, std::uint64_t now_ms)
{
    stamp_fishing_times(stats, now_ms);
    add_to(stats.spent.rods, rod, 1);
}

void note_bliss_used(FishingStats& stats, const std::string& item, std::uint64_t now_ms)
{
    stamp_fishing_times(stats, now_ms);
    add_to(stats.spent.bliss, item, 1);
}

} // namespace ruzad_ived::plugins::fishing::stats
