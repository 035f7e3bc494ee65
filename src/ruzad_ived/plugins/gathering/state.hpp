#pragma once

// The gathering knowledge as records: what is known of each map tile (shared
// by every character), the regrowth timers, regrown marks and cut log of one
// character, their JSON forms, the strict readers of the two files and the
// older combined file, and the rules that change the knowledge on a cut, on a
// loaded session and for a view.
//
// Written forms are compact JSON, keys in declaration order, every key always
// (an absent optional as null). Map keys are texts: the tile id as it is, the
// plant id in decimal, the profession by name. The writers are templates over
// the JSON type: an ordered JSON keeps the declared order (files, command
// answers); a plain one sorts the keys (event payloads).
//
// Reading: members in any order, unknown members skipped, a record's own
// member given twice is an error while a map key given twice keeps the later
// entry; a record may also be an array of its values in the written order.
// Integers are exact: negative, fractional or too wide values reject the
// whole document.
//
// Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::gathering::state
{

// A file larger than this is not read (the memory of every tile of the map
// stays far below).
inline constexpr std::size_t MAX_GATHERING_FILE_BYTES = 16 * 1024 * 1024;
// Appending to the log keeps this many newest entries.
inline constexpr std::size_t MAX_LOG_ENTRIES = 200;
inline constexpr std::uint32_t FORMAT_VERSION = 1;

// Ordered by declaration: the lumberjack sorts first.
enum class GatheringProfession : std::uint8_t
{
    Lumberjack,
    Herbalist,
};

[[nodiscard]] std::string_view profession_text(GatheringProfession profession); // "lumberjack", "herbalist"
// The text form, or the object form {"herbalist":null}; other forms are
// refused in the words of `read_unit_variant_name`.
[[nodiscard]] std::expected<GatheringProfession, std::string> read_profession(const nlohmann::json& value);

enum class GatheringLogKind : std::uint8_t
{
    Cut,
    Trash, // an older kind, dropped whenever a file is loaded
};

[[nodiscard]] std::string_view log_kind_text(GatheringLogKind kind); // "cut", "trash"

// Times are Unix milliseconds from the local clock; 0 is "not set".
struct PlantSnapshot
{
    std::string name{};
    std::uint32_t count = 0;
    std::uint32_t max = 0;
    bool available = false;
    GatheringProfession profession = GatheringProfession::Lumberjack;
    std::uint64_t seen_at = 0;
    std::uint64_t gone_since = 0;
    std::uint64_t probed_at = 0;
    std::uint64_t cut_at = 0;
    friend bool operator==(const PlantSnapshot&, const PlantSnapshot&) = default;
};

struct TileMemory
{
    std::uint64_t last_seen = 0;
    std::map<std::uint32_t, PlantSnapshot> plants{};
    std::map<GatheringProfession, std::uint64_t> looked_by{};
    friend bool operator==(const TileMemory&, const TileMemory&) = default;
};

using Memory = std::map<std::string, TileMemory>; // by tile id

struct ActiveTimer
{
    std::uint64_t id = 0;
    std::string tile_id{};
    std::uint32_t plant_id = 0;
    std::string plant{};
    GatheringProfession profession = GatheringProfession::Lumberjack;
    std::uint64_t expires_at = 0;
    std::uint64_t armed_at = 0;
    friend bool operator==(const ActiveTimer&, const ActiveTimer&) = default;
};

struct RegrownMark
{
    std::string tile_id{};
    std::uint32_t plant_id = 0;
    std::uint64_t regrown_at = 0;
    friend bool operator==(const RegrownMark&, const RegrownMark&) = default;
};

struct LogEntry
{
    std::uint64_t ts = 0;
    GatheringLogKind kind = GatheringLogKind::Cut;
    std::string tile_id{};
    std::optional<std::uint32_t> plant_id{};
    std::optional<std::string> plant{};
    GatheringProfession profession = GatheringProfession::Lumberjack;
    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// Only in views: one per timer.
struct RespawnEntry
{
    std::string tile_id{};
    std::uint32_t plant_id = 0;
    std::uint64_t expires_at = 0;
    friend bool operator==(const RespawnEntry&, const RespawnEntry&) = default;
};

struct GatheringData
{
    std::uint32_t version = FORMAT_VERSION;
    Memory memory{};
    std::vector<ActiveTimer> timers{}; // in the order they were armed
    std::vector<RegrownMark> regrown{};
    std::vector<RespawnEntry> respawns{}; // empty in the live data
    std::vector<LogEntry> log{};          // oldest first
    std::uint64_t next_timer_id = 0;      // never stored
    friend bool operator==(const GatheringData&, const GatheringData&) = default;
};

// "gathering-memory.json".
struct GatheringMemoryFile
{
    std::uint32_t version = FORMAT_VERSION;
    Memory memory{};
};

// The character's own file.
struct GatheringSessionFile
{
    std::uint32_t version = FORMAT_VERSION;
    std::vector<ActiveTimer> timers{};
    std::vector<RegrownMark> regrown{};
    std::vector<LogEntry> log{};
};

// The older combined file, only read.
struct LegacyGatheringFile
{
    Memory memory{};
    std::vector<ActiveTimer> timers{};
    std::vector<RegrownMark> regrown{};
    std::vector<LogEntry> log{};
};

// ---- Writers -------------------------------------------------------------

template <class Json>
void write_profession_field(Json& object, GatheringProfession profession)
{
    object["profession"] = profession_text(profession);
}

template <class Json>
Json plant_json(const PlantSnapshot& plant)
{
    Json out = Json::object();
    out["name"] = plant.name;
    out["count"] = plant.count;
    out["max"] = plant.max;
    out["available"] = plant.available;
    write_profession_field(out, plant.profession);
    out["seen_at"] = plant.seen_at;
    out["gone_since"] = plant.gone_since;
    out["probed_at"] = plant.probed_at;
    out["cut_at"] = plant.cut_at;
    return out;
}

template <class Json>
Json tile_json(const TileMemory& tile)
{
    Json plants = Json::object();
    for (const auto& [plant_id, plant] : tile.plants)
    {
        plants[std::to_string(plant_id)] = plant_json<Json>(plant);
    }
    Json looked_by = Json::object();
    for (const auto& [profession, at] : tile.looked_by)
    {
        looked_by[std::string(profession_text(profession))] = at;
    }
    Json out = Json::object();
    out["last_seen"] = tile.last_seen;
    out["plants"] = std::move(plants);
    out["looked_by"] = std::move(looked_by);
    return out;
}

template <class Json>
Json memory_json(const Memory& memory)
{
    Json out = Json::object();
    for (const auto& [tile_id, tile] : memory)
    {
        out[tile_id] = tile_json<Json>(tile);
    }
    return out;
}

template <class Json>
Json timer_json(const ActiveTimer& timer)
{
    Json out = Json::object();
    out["id"] = timer.id;
    out["tile_id"] = timer.tile_id;
    out["plant_id"] = timer.plant_id;
    out["plant"] = timer.plant;
    write_profession_field(out, timer.profession);
    out["expires_at"] = timer.expires_at;
    out["armed_at"] = timer.armed_at;
    return out;
}

template <class Json>
Json regrown_json(const RegrownMark& mark)
{
    Json out = Json::object();
    out["tile_id"] = mark.tile_id;
    out["plant_id"] = mark.plant_id;
    out["regrown_at"] = mark.regrown_at;
    return out;
}

template <class Json>
Json respawn_json(const RespawnEntry& entry)
{
    Json out = Json::object();
    out["tile_id"] = entry.tile_id;
    out["plant_id"] = entry.plant_id;
    out["expires_at"] = entry.expires_at;
    return out;
}

template <class Json>
Json log_entry_json(const LogEntry& entry)
{
    Json out = Json::object();
    out["ts"] = entry.ts;
    out["kind"] = log_kind_text(entry.kind);
    out["tile_id"] = entry.tile_id;
    out["plant_id"] = entry.plant_id ? Json(*entry.plant_id) : Json(nullptr);
    out["plant"] = entry.plant ? Json(*entry.plant) : Json(nullptr);
    write_profession_field(out, entry.profession);
    return out;
}

template <class Json, class T, class F>
Json list_json(const std::vector<T>& items, F write)
{
    Json out = Json::array();
    for (const T& item : items)
    {
        out.push_back(write(item));
    }
    return out;
}

// The view of `convert_gathering_data`: version, memory, timers, regrown,
// respawns, log.
template <class Json>
Json gathering_data_json(const GatheringData& data)
{
    Json out = Json::object();
    out["version"] = data.version;
    out["memory"] = memory_json<Json>(data.memory);
    out["timers"] = list_json<Json>(data.timers, timer_json<Json>);
    out["regrown"] = list_json<Json>(data.regrown, regrown_json<Json>);
    out["respawns"] = list_json<Json>(data.respawns, respawn_json<Json>);
    out["log"] = list_json<Json>(data.log, log_entry_json<Json>);
    return out;
}

// The bytes of "gathering-memory.json", "version" always 1; fails only on
// text that is not UTF-8.
[[nodiscard]] std::expected<std::string, std::string> serialize_gathering_memory(const GatheringMemoryFile& file);
// The bytes of a character's file: version (always 1), timers, regrown, log.
[[nodiscard]] std::expected<std::string, std::string> serialize_gathering_session(const GatheringSessionFile& file);

// ---- Readers -------------------------------------------------------------

// The error names the fault ("missing field `max`", "duplicate field `count`",
// "plant id key is not a decimal number", ...). The memory and the older
// file refuse a leading byte-order mark.
[[nodiscard]] std::expected<GatheringMemoryFile, std::string> parse_gathering_memory_file(std::string_view text);
[[nodiscard]] std::expected<GatheringSessionFile, std::string> parse_gathering_session_file(std::string_view text);
[[nodiscard]] std::expected<LegacyGatheringFile, std::string> parse_legacy_gathering_file(std::string_view text);

// ---- Rules ---------------------------------------------------------------

// One unit of a plant cut at `now`.
struct GatheringCut
{
    std::string tile_id{};
    std::string plant{};
    std::uint32_t plant_id = 0;
    std::uint32_t respawn_secs = 0;
    std::uint32_t cap = 0; // most timers kept for one tile and plant; 0: no cap
    GatheringProfession profession = GatheringProfession::Lumberjack;
};

// Arms the timer (capped per tile and plant, the soonest other ones going
// first), lowers the plant's count in the memory and prunes the marks.
void record_gathering_cut(GatheringData& data, const GatheringCut& cut, std::uint64_t now);

// Appends a cut line to the log, keeping the newest `MAX_LOG_ENTRIES`.
void append_gathering_log(GatheringData& data, LogEntry entry);

// Keeps a mark only while its tile and plant are remembered and both were
// last seen before it regrew.
void prune_regrown_marks(GatheringData& data);

// Puts a loaded file's lists in place: trash lines dropped, timers numbered
// 0..n-1 with `next_timer_id` n, marks pruned.
void replace_gathering_session(
    GatheringData& data,
    std::vector<ActiveTimer> timers,
    std::vector<RegrownMark> regrown,
    std::vector<LogEntry> log);

// The data with one respawn entry per timer, in timer order.
[[nodiscard]] GatheringData convert_gathering_data(const GatheringData& data);

// A look-around recorded at `now`: the tile's `last_seen` and the looking
// profession's entry; listed plants replace that profession's plants (none
// listed leaves the plants alone).
void record_gathering_look(
    GatheringData& data,
    const std::string& tile_id,
    GatheringProfession profession,
    const std::map<std::uint32_t, PlantSnapshot>& plants,
    std::uint64_t now);

} // namespace ruzad_ived::plugins::gathering::state
