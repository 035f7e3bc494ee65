#pragma once

// The gathering overlay's events: "gathering:state" (the memory of looked-at
// tiles, regrowth timers, regrown marks and the cut log) and "gathering:tool"
// (the tool latch). The stores and decisions live with the gathering feature.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/event_sink.hpp"

namespace rozuz_ovezoz::events::gathering
{

inline constexpr std::string_view GATHERING_STATE_EVENT = "gathering:state";
inline constexpr std::string_view GATHERING_TOOL_EVENT = "gathering:tool";

// Written "lumberjack", "herbalist".
enum class Profession
{
    Lumberjack,
    Herbalist,
};

[[nodiscard]] std::string_view profession_text(Profession profession);
void to_json(nlohmann::json& out, Profession profession);

// Time stamps are Unix milliseconds throughout.
struct PlantSnapshot
{
    std::string name{};
    std::uint32_t count = 0;
    std::uint32_t max = 0;
    bool available = false;
    Profession profession = Profession::Lumberjack;
    std::uint64_t seen_at = 0;
    std::uint64_t gone_since = 0;
    std::uint64_t probed_at = 0;
    std::uint64_t cut_at = 0;
};

struct TileMemory
{
    std::uint64_t last_seen = 0;
    std::map<std::uint32_t, PlantSnapshot> plants{}; // by plant id, written in decimal
    std::map<Profession, std::uint64_t> looked_by{};
};

struct ActiveTimer
{
    std::uint64_t id = 0;
    std::string tile_id{};
    std::uint32_t plant_id = 0;
    std::string plant{};
    Profession profession = Profession::Lumberjack;
    std::uint64_t expires_at = 0;
    std::uint64_t armed_at = 0;
};

struct RegrownMark
{
    std::string tile_id{};
    std::uint32_t plant_id = 0;
    std::uint64_t regrown_at = 0;
};

// Written "cut", "trash".
enum class LogKind
{
    Cut,
    Trash,
};

struct LogEntry
{
    std::uint64_t ts = 0;
    LogKind kind = LogKind::Cut;
    std::string tile_id{};
    std::optional<std::uint32_t> plant_id{};
    std::optional<std::string> plant{};
    Profession profession = Profession::Lumberjack;
};

// A snapshot of the gathering state; "respawns" is derived from the timers.
struct GatheringStateView
{
    std::uint32_t version = 0;
    std::map<std::string, TileMemory> memory{}; // by tile id
    std::vector<ActiveTimer> timers{};
    std::vector<RegrownMark> regrown{};
    std::vector<LogEntry> log{};
};

struct GatherToolState
{
    std::optional<Profession> profession{}; // null when the latch concerns none
    bool owed = false;                      // the tool still has to be put on
    bool missing = false;                   // no listed tool was found
    std::optional<std::string> error{};     // the last check's error
};

void to_json(nlohmann::json& out, LogKind kind);
void to_json(nlohmann::json& out, const PlantSnapshot& plant);
void to_json(nlohmann::json& out, const TileMemory& tile);
void to_json(nlohmann::json& out, const ActiveTimer& timer);
void to_json(nlohmann::json& out, const RegrownMark& mark);
void to_json(nlohmann::json& out, const LogEntry& entry);
void to_json(nlohmann::json& out, const GatheringStateView& view);
void to_json(nlohmann::json& out, const GatherToolState& state);

void emit_gathering_state(event_sink::EventSink& sink, GatheringStateView view);
void emit_gathering_tool(event_sink::EventSink& sink, const GatherToolState& state);

} // namespace rozuz_ovezoz::events::gathering
