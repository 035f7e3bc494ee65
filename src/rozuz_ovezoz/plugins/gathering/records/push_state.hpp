#pragma once

// The gathering tool's state the settings push keeps: the configured
// profession and tool lists, the absence latch, the doll checks under way and
// the gate of an equip. Built empty with the engine; lives as long as it does.
//
// Thread: any; each slot is taken for one read or compare-and-store.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "runtime/sync.hpp"

namespace rozuz_ovezoz::plugins::gathering::push_state
{

inline constexpr std::string_view GATHER_TOOL_SLOT = "GatherToolState";

enum class Profession : std::uint8_t
{
    Lumberjack,
    Herbalist,
};

[[nodiscard]] std::string_view profession_name(Profession profession); // "lumberjack", "herbalist"

struct GatherToolConfig
{
    std::optional<Profession> profession;
    std::vector<std::string> axes;
    std::vector<std::string> knives;

    bool operator==(const GatherToolConfig&) const = default;
};

struct GatherToolState
{
    std::optional<GatherToolConfig> config;
    std::optional<Profession> override_profession;
    std::optional<Profession> owed;
    std::set<Profession> missing;
    std::uint32_t attempts = 0;
    std::optional<std::string> last_error;
    // The absence latch was emptied: the next look checks the doll first.
    bool recheck_on_look = false;
    // No automatic equip starts before this wall-clock time (Unix ms); 0 is at once.
    std::uint64_t equip_due_ms = 0;
    // The token of the doll check under way, per profession: one at a time each.
    std::map<Profession, std::uint64_t> checks_in_flight;
    // The token source: a reset and a successful equip raise it, so a doll
    // check begun before either finds another value and its reply is dropped.
    std::uint64_t generation = 0;
};

// What "gathering:tool" shows.
struct VisibleToolState
{
    std::optional<Profession> profession;
    bool owed = false;
    bool missing = false;
    std::optional<std::string> error;

    bool operator==(const VisibleToolState&) const = default;
};

[[nodiscard]] std::optional<Profession> effective_profession(const GatherToolState& state);
[[nodiscard]] VisibleToolState visible_tool_state(const GatherToolState& state);
void to_json(nlohmann::json& out, const VisibleToolState& state);

struct PushState
{
    rozuz_ovezoz::locks::Mutex<GatherToolState> gather_tool;
    // Held by the one tool equip under way from its start until its reply;
    // a look waits for it, the timer tick never does.
    rt::OnePermitLock tool_equip_gate;
};

} // namespace rozuz_ovezoz::plugins::gathering::push_state
