/*
 * Reads, writes and updates what is known about gathering: remembered tiles, running timers,
 * regrown marks and a log. Parsing goes from text to JSON to typed records, and the first error
 * ends it and comes back as text. The update functions change one GatheringData in place and take
 * no lock, so calls on the same object must not overlap. Those that touch the memory or replace
 * the marks finish with prune_regrown_marks, which keeps the marks in step with the last
 * sightings. Timer ids come from next_timer_id, which has to stay above each id in use.
 */
#include "ruzad_ived/plugins/gathering/state.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "common/record_maps.hpp"

namespace ruzad_ived::plugins::gathering::state
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::json;

// profession_text returns these same names; change both together, or a written profession can't be
// read back.
constexpr rr::EnumName<GatheringProfession> PROFESSIONS[] = {
    {"lumberjack", GatheringProfession::Lumberjack},
    {"herbalist", GatheringProfession::Herbalist},
};
constexpr rr::EnumName<GatheringLogKind> LOG_KINDS[] = {
    {"cut", GatheringLogKind::Cut},
    {"trash", GatheringLogKind::Trash},
};

// A variant by name, or as {"name":null}.
template <class E, std::size_t N>
rr::Result<E> read_variant(const json& value, const rr::EnumName<E> (&names)[N])
{
    // {"cut":null} is read as "cut"; an object of another shape goes to read_enum as it is. The
    // size test has to precede begin(), which must not be dereferenced on an empty object.
    if (value.is_object() && value.size() == 1 && value.begin().value().is_null())
    {
        return rr::read_enum<E>(json(value.begin().key()), names);
    }
    return rr::read_enum<E>(value, names);
}

rr::Result<GatheringProfession> read_profession_value(const json& value)
{
    return read_variant(value, PROFESSIONS);
}

rr::Result<GatheringLogKind> read_log_kind(const json& value)
{
    return read_variant(value, LOG_KINDS);
}

rr::Result<std::uint32_t> read_u32(const json& value)
{
    return rr::read_integer<std::uint32_t>(value);
}

rr::Result<std::uint64_t> read_u64(const json& value)
{
    return rr::read_integer<std::uint64_t>(value);
}

rr::Error fault(std::string text)
{
    return rr::Error{std::move(text)};
}

// The decimal digits of an unsigned 32-bit number and nothing else.
std::optional<std::uint32_t> plant_id_key(std::string_view key)
{
    // The digit test refuses a sign or a space, as in "-1" or " 7". all_of is true for an empty
    // text, hence the separate test for that.
    if (key.empty() || !std::ranges::all_of(key, [](char c) { return c >= '0' && c <= '9'; }))
    {
        return std::nullopt;
    }
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
    // from_chars reports a number that does not fit, so "4294967296" gives none instead of
    // wrapping to 0.
    if (error != std::errc() || end != key.data() + key.size())
    {
        return std::nullopt;
    }
    return id;
}

// A new field belongs here, in read_plant, and in both file lists further down, which name the
// fields that may not repeat.
constexpr std::string_view PLANT_FIELDS[] =
    {"name", "count", "max", "available", "profession", "seen_at", "gone_since", "probed_at", "cut_at"};

rr::Result<PlantSnapshot> read_plant(const json& value)
{
    auto record = rr::Record::open(value, PLANT_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // The four times may be missing and then read as 0, the value record_gathering_cut also stores
    // in gone_since and cut_at while units are left.
    PlantSnapshot plant{
        .name = record->required("name", rr::read_text),
        .count = record->required("count", read_u32),
        .max = record->required("max", read_u32),
        .available = record->required("available", rr::read_bool),
        .profession = record->required("profession", read_profession_value),
        .seen_at = record->or_default("seen_at", read_u64, std::uint64_t{0}),
        .gone_since = record->or_default("gone_since", read_u64, std::uint64_t{0}),
        .probed_at = record->or_default("probed_at", read_u64, std::uint64_t{0}),
        .cut_at = record->or_default("cut_at", read_u64, std::uint64_t{0}),
    };
    return record->finish(std::move(plant));
}

// One bad key or plant fails the whole map, so a partly read tile is never returned. The keys "07"
// and "7" both give id 7, and the one visited last is kept.
rr::Result<std::map<std::uint32_t, PlantSnapshot>> read_plants(const json& value)
{
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "a map"));
    }
    std::map<std::uint32_t, PlantSnapshot> out;
    for (const auto& [key, member] : value.items())
    {
        auto id = plant_id_key(key);
        if (!id)
        {
            return std::unexpected(fault("plant id key is not a decimal number"));
        }
        auto plant = read_plant(member);
        if (!plant)
        {
            return std::unexpected(plant.error());
        }
        out[*id] = std::move(*plant);
    }
    return out;
}

rr::Result<std::map<GatheringProfession, std::uint64_t>> read_looked_by(const json& value)
{
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "a map"));
    }
    std::map<GatheringProfession, std::uint64_t> out;
    for (const auto& [key, member] : value.items())
    {
        // An object key is a plain string, so the {"name":null} form can't occur here and
        // read_enum is used without read_variant.
        auto profession = rr::read_enum<GatheringProfession>(json(key), PROFESSIONS);
        if (!profession)
        {
            return std::unexpected(profession.error());
        }
        auto at = read_u64(member);
        if (!at)
        {
            return std::unexpected(at.error());
        }
        out[*profession] = *at;
    }
    return out;
}

constexpr std::string_view TILE_FIELDS[] = {"last_seen", "plants", "looked_by"};

rr::Result<TileMemory> read_tile(const json& value)
{
    auto record = rr::Record::open(value, TILE_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // A tile without looked_by still loads, with an empty map; last_seen and plants have to be
    // there.
    TileMemory tile{
        .last_seen = record->required("last_seen", read_u64),
        .plants = record->required("plants", read_plants),
        .looked_by = record->or_default("looked_by", read_looked_by, {}),
    };
    return record->finish(std::move(tile));
}

// Tile ids are kept as the text they are, with no check of their form, unlike the plant ids inside
// a tile.
rr::Result<Memory> read_memory(const json& value)
{
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "a map"));
    }
    Memory out;
    for (const auto& [key, member] : value.items())
    {
        auto tile = read_tile(member);
        if (!tile)
        {
            return std::unexpected(tile.error());
        }
        out[key] = std::move(*tile);
    }
    return out;
}

constexpr std::string_view TIMER_FIELDS[] =
    {"id", "tile_id", "plant_id", "plant", "profession", "expires_at", "armed_at"};

rr::Result<ActiveTimer> read_timer(const json& value)
{
    auto record = rr::Record::open(value, TIMER_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // Timers stored without an id all read as 0. That does no harm to later lookups by id, because
    // replace_gathering_session numbers the timers afresh.
    ActiveTimer timer{
        .id = record->or_default("id", read_u64, std::uint64_t{0}),
        .tile_id = record->required("tile_id", rr::read_text),
        .plant_id = record->required("plant_id", read_u32),
        .plant = record->required("plant", rr::read_text),
        .profession = record->required("profession", read_profession_value),
        .expires_at = record->required("expires_at", read_u64),
        .armed_at = record->or_default("armed_at", read_u64, std::uint64_t{0}),
    };
    return record->finish(std::move(timer));
}

constexpr std::string_view REGROWN_FIELDS[] = {"tile_id", "plant_id", "regrown_at"};

rr::Result<RegrownMark> read_regrown(const json& value)
{
    auto record = rr::Record::open(value, REGROWN_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    RegrownMark mark{
        .tile_id = record->required("tile_id", rr::read_text),
        .plant_id = record->required("plant_id", read_u32),
        .regrown_at = record->required("regrown_at", read_u64),
    };
    return record->finish(std::move(mark));
}

constexpr std::string_view LOG_FIELDS[] = {"ts", "kind", "tile_id", "plant_id", "plant", "profession"};

rr::Result<LogEntry> read_log_entry(const json& value)
{
    auto record = rr::Record::open(value, LOG_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // plant_id and plant are optional independently of each other, so an entry may carry one
    // without the other.
    LogEntry entry{
        .ts = record->required("ts", read_u64),
        .kind = record->required("kind", read_log_kind),
        .tile_id = record->required("tile_id", rr::read_text),
        .plant_id = record->optional("plant_id", read_u32),
        .plant = record->optional("plant", rr::read_text),
        .profession = record->required("profession", read_profession_value),
    };
    return record->finish(std::move(entry));
}

// The named record's error, as the loaders log it.
std::string in_record(std::string_view record, const rr::Error& error)
{
    return error.message + " in struct " + std::string(record);
}

// Passes a good value through and adds the record's name to an error. Only the file parsers use
// it, so an error from a nested tile or timer carries the name of the outermost record.
template <class T>
std::expected<T, std::string> named(std::string_view record, rr::Result<T> result)
{
    if (!result)
    {
        return std::unexpected(in_record(record, result.error()));
    }
    return std::move(*result);
}

std::expected<std::string, std::string> dump(const nlohmann::ordered_json& value)
{
    try
    {
        // The strict handler makes dump throw on text that is not UTF-8; the catch below turns
        // that into an error value for both serializers.
        return value.dump(-1, ' ', false, json::error_handler_t::strict);
    }
    catch (const json::exception&)
    {
        return std::unexpected(std::string("a text is not valid UTF-8"));
    }
}

// The field names of every record of the memory file, and of the older
// combined file: only these may not repeat within a record.
constexpr std::string_view MEMORY_FILE_FIELDS[] = {
    "version",
    "memory",
    "last_seen",
    "plants",
    "looked_by",
    "name",
    "count",
    "max",
    "available",
    "profession",
    "seen_at",
    "gone_since",
    "probed_at",
    "cut_at"};
// One list serves the records at all levels of the combined file, so it joins the names used by
// tiles, plants, timers, marks and log entries.
constexpr std::string_view LEGACY_FILE_FIELDS[] = {
    "version", "memory",   "timers",    "regrown",    "log",      "last_seen",  "plants",    "looked_by", "name",
    "count",   "max",      "available", "profession", "seen_at",  "gone_since", "probed_at", "cut_at",    "id",
    "tile_id", "plant_id", "plant",     "expires_at", "armed_at", "regrown_at", "ts",        "kind"};

// The reader would skip a byte-order mark; these files never start with one.
rr::Result<json> parse_file_text(std::string_view text, std::span<const std::string_view> fields)
{
    if (text.starts_with("\xEF\xBB\xBF"))
    {
        return std::unexpected(fault("a byte-order mark precedes the document"));
    }
    return common::record_maps::parse_records_and_maps(text, fields);
}

// Tile id and plant id together identify a plant here; the plant's name and profession are not
// compared.
bool same_plant(const ActiveTimer& timer, const GatheringCut& cut)
{
    return timer.tile_id == cut.tile_id && timer.plant_id == cut.plant_id;
}

} // namespace

std::string_view profession_text(GatheringProfession profession)
{
    return profession == GatheringProfession::Herbalist ? "herbalist" : "lumberjack";
}

// Takes the variant's name out first, then looks it up in PROFESSIONS. Either step can fail, and
// the caller gets just the message, without the reader's error type.
std::expected<GatheringProfession, std::string> read_profession(const nlohmann::json& value)
{
    auto name = rr::read_unit_variant_name(value);
    if (!name)
    {
        return std::unexpected(std::move(name.error().message));
    }
    auto profession = rr::read_enum<GatheringProfession>(json(*name), PROFESSIONS);
    if (!profession)
    {
        return std::unexpected(profession.error().message);
    }
    return *profession;
}

std::string_view log_kind_text(GatheringLogKind kind)
{
    return kind == GatheringLogKind::Trash ? "trash" : "cut";
}

std::expected<std::string, std::string> serialize_gathering_memory(const GatheringMemoryFile& file)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // The constant is written, not file.version, so a file loaded with another version number is
    // saved under the current one.
    out["version"] = FORMAT_VERSION;
    out["memory"] = memory_json<nlohmann::ordered_json>(file.memory);
    return dump(out);
}

std::expected<std::string, std::string> serialize_gathering_session(const GatheringSessionFile& file)
{
    using OJ = nlohmann::ordered_json;
    OJ out = OJ::object();
    out["version"] = FORMAT_VERSION;
    out["timers"] = list_json<OJ>(file.timers, timer_json<OJ>);
    out["regrown"] = list_json<OJ>(file.regrown, regrown_json<OJ>);
    out["log"] = list_json<OJ>(file.log, log_entry_json<OJ>);
    return dump(out);
}

std::expected<GatheringMemoryFile, std::string> parse_gathering_memory_file(std::string_view text)
{
    auto value = parse_file_text(text, MEMORY_FILE_FIELDS);
    if (!value)
    {
        return std::unexpected(value.error().message);
    }
    constexpr std::string_view FIELDS[] = {"version", "memory"};
    auto record = rr::Record::open(*value, FIELDS);
    if (!record)
    {
        return std::unexpected(in_record("GatheringMemoryFile", record.error()));
    }
    // The version must be present and fit 32 bits, but it is not compared with FORMAT_VERSION; the
    // caller finds it in the result.
    GatheringMemoryFile file{
        .version = record->required("version", read_u32),
        .memory = record->required("memory", read_memory),
    };
    return named("GatheringMemoryFile", record->finish(std::move(file)));
}

std::expected<GatheringSessionFile, std::string> parse_gathering_session_file(std::string_view text)
{
    // A session holds lists of records and no map keyed by ids, so it is parsed without a list of
    // field names.
    auto value = rr::parse_strict(text);
    if (!value)
    {
        return std::unexpected(value.error().message);
    }
    constexpr std::string_view FIELDS[] = {"version", "timers", "regrown", "log"};
    auto record = rr::Record::open(*value, FIELDS);
    if (!record)
    {
        return std::unexpected(in_record("GatheringSessionFile", record.error()));
    }
    // regrown may be missing here and then reads as empty, while the combined file below must have
    // it.
    GatheringSessionFile file{
        .version = record->required("version", read_u32),
        .timers = record->required("timers", rr::list_of(read_timer)),
        .regrown = record->or_default("regrown", rr::list_of(read_regrown), {}),
        .log = record->required("log", rr::list_of(read_log_entry)),
    };
    return named("GatheringSessionFile", record->finish(std::move(file)));
}

std::expected<LegacyGatheringFile, std::string> parse_legacy_gathering_file(std::string_view text)
{
    auto value = parse_file_text(text, LEGACY_FILE_FIELDS);
    if (!value)
    {
        return std::unexpected(value.error().message);
    }
    constexpr std::string_view FIELDS[] = {"version", "memory", "timers", "regrown", "log"};
    auto record = rr::Record::open(*value, FIELDS);
    if (!record)
    {
        return std::unexpected(in_record("GatheringData", record.error()));
    }
    (void)record->required("version", read_u32);
    // The version read just above has to be valid but is not kept. Errors call this record
    // GatheringData, not by its C++ type name.
    LegacyGatheringFile file{
        .memory = record->required("memory", read_memory),
        .timers = record->required("timers", rr::list_of(read_timer)),
        .regrown = record->required("regrown", rr::list_of(read_regrown)),
        .log = record->required("log", rr::list_of(read_log_entry)),
    };
    return named("GatheringData", record->finish(std::move(file)));
}

// Arms a timer for the cut, drops surplus timers of the same plant, then lowers the remembered
// count. A plant that is not in the memory still gets its timer. now is in milliseconds,
// respawn_secs in seconds.
void record_gathering_cut(GatheringData& data, const GatheringCut& cut, std::uint64_t now)
{
    // Kept in a local because the cap loop below needs it to tell the new timer from the older
    // ones.
    const std::uint64_t id = data.next_timer_id++;
    // With now at 5000, a respawn of 1800 seconds expires at 1805000. Widening before the
    // multiplication matters for long times: 5000000 seconds are 5000000000 ms, more than 32 bits
    // hold.
    data.timers.push_back(ActiveTimer{
        .id = id,
        .tile_id = cut.tile_id,
        .plant_id = cut.plant_id,
        .plant = cut.plant,
        .profession = cut.profession,
        .expires_at = now + std::uint64_t{cut.respawn_secs} * 1000,
        .armed_at = now,
    });
    // A cap of 0 means no limit. With a cap of 2, older timers expiring at 100 and 300 and a new
    // one at 200, three exceed two, so the one at 100 goes and 300 and 200 stay.
    if (cut.cap != 0)
    {
        while (std::ranges::count_if(data.timers, [&](const ActiveTimer& t) { return same_plant(t, cut); }) >
               static_cast<std::ptrdiff_t>(cut.cap))
        {
            auto soonest = data.timers.end();
            for (auto it = data.timers.begin(); it != data.timers.end(); ++it)
            {
                // The new timer is never picked, even if it expires first. The end() test must
                // come before soonest is dereferenced, and the strict comparison keeps the earlier
                // list entry on a tie.
                if (it->id != id && same_plant(*it, cut) &&
                    (soonest == data.timers.end() || it->expires_at < soonest->expires_at))
                {
                    soonest = it;
                }
            }
            // erase must not be given end(), so the loop stops when there is no older timer to
            // drop.
            if (soonest == data.timers.end())
            {
                break;
            }
            data.timers.erase(soonest);
        }
    }
    // find is used instead of [], which would add an empty tile for a place that has never been
    // looked at.
    if (auto tile = data.memory.find(cut.tile_id); tile != data.memory.end())
    {
        if (auto plant = tile->second.plants.find(cut.plant_id); plant != tile->second.plants.end())
        {
            PlantSnapshot& snapshot = plant->second;
            // The old count decides all that follows. From 3 it goes to 2, still available, with
            // gone_since and cut_at at 0. From 1 it goes to 0, unavailable, with both set to now.
            // From 0 it stays 0, since subtracting would wrap around, and both times are set as
            // well.
            const std::uint32_t before = snapshot.count;
            snapshot.count = before == 0 ? 0 : before - 1;
            snapshot.available = before >= 2;
            snapshot.seen_at = now;
            snapshot.gone_since = before <= 1 ? now : 0;
            snapshot.cut_at = before <= 1 ? now : 0;
        }
    }
    // seen_at has just moved to now, so a mark for this plant that is not later than now has to
    // go.
    prune_regrown_marks(data);
}

void append_gathering_log(GatheringData& data, LogEntry entry)
{
    data.log.push_back(std::move(entry));
    // Entries run from oldest to newest, so the surplus is cut from the front. The size test also
    // keeps the end() subtraction inside the vector.
    if (data.log.size() > MAX_LOG_ENTRIES)
    {
        data.log.erase(data.log.begin(), data.log.end() - static_cast<std::ptrdiff_t>(MAX_LOG_ENTRIES));
    }
}

// A mark survives only while its tile and plant are both remembered and both were last seen before
// it regrew. A mark at 500 stays with last_seen 400 and seen_at 300, and goes once either reaches
// 500, because an equal time counts as seen.
void prune_regrown_marks(GatheringData& data)
{
    std::erase_if(data.regrown, [&](const RegrownMark& mark) {
        auto tile = data.memory.find(mark.tile_id);
        if (tile == data.memory.end() || tile->second.last_seen >= mark.regrown_at)
        {
            return true;
        }
        auto plant = tile->second.plants.find(mark.plant_id);
        return plant == tile->second.plants.end() || plant->second.seen_at >= mark.regrown_at;
    });
}

// Swaps in the timers, marks and log and leaves the memory alone. The marks are checked against
// that memory at the end, so it must be filled before this call: with an empty memory each mark
// would be dropped.
void replace_gathering_session(
    GatheringData& data,
    std::vector<ActiveTimer> timers,
    std::vector<RegrownMark> regrown,
    std::vector<LogEntry> log)
{
    data.timers = std::move(timers);
    data.regrown = std::move(regrown);
    data.log = std::move(log);
    // Trash entries are not carried over; the remaining entries keep their order.
    std::erase_if(data.log, [](const LogEntry& entry) { return entry.kind == GatheringLogKind::Trash; });
    for (std::size_t i = 0; i < data.timers.size(); ++i)
    {
        // Stored ids may be missing or repeated, so position replaces them: three timers get 0, 1
        // and 2, and next_timer_id becomes 3. record_gathering_cut relies on unique ids to spare
        // its new timer.
        data.timers[i].id = i;
    }
    data.next_timer_id = data.timers.size();
    prune_regrown_marks(data);
}

// Works on a copy, so the caller's data stays as it was. respawns is rebuilt with one entry per
// timer, in timer order, and is cleared first so that entries copied from data do not appear
// beside the new ones.
GatheringData convert_gathering_data(const GatheringData& data)
{
    GatheringData view = data;
    view.respawns.clear();
    for (const ActiveTimer& timer : data.timers)
    {
        view.respawns.push_back(
            RespawnEntry{.tile_id = timer.tile_id, .plant_id = timer.plant_id, .expires_at = timer.expires_at});
    }
    return view;
}

// Notes the look itself first, then replaces the plants of the given profession. An empty plants
// map changes only the times, so the plants remembered earlier stay.
void record_gathering_look(
    GatheringData& data,
    const std::string& tile_id,
    GatheringProfession profession,
    const std::map<std::uint32_t, PlantSnapshot>& plants,
    std::uint64_t now)
{
    // The first look at a tile creates its entry here.
    TileMemory& tile = data.memory[tile_id];
    tile.last_seen = now;
    tile.looked_by[profession] = now;
    if (!plants.empty())
    {
        // Plants of this profession that are absent from the new look are forgotten, while those
        // of the other profession stay unless the new look has the same id.
        std::erase_if(tile.plants, [&](const auto& entry) { return entry.second.profession == profession; });
        for (const auto& [id, plant] : plants)
        {
            tile.plants[id] = plant;
        }
    }
    // last_seen is now, so this drops each mark on the tile up to that time, even when the look
    // brought no plants.
    prune_regrown_marks(data);
}

} // namespace ruzad_ived::plugins::gathering::state
