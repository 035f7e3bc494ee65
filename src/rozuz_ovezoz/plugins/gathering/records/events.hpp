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

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "ruzad_ived/plugins/gathering/state.hpp"

namespace rozuz_ovezoz::plugins::gathering::events
{

inline constexpr std::string_view GATHERING_STATE_EVENT = "gathering:state";
inline constexpr std::string_view GATHERING_TOOL_EVENT = "gathering:tool";

using Profession = ruzad_ived::plugins::gathering::state::GatheringProfession;
using LogKind = ruzad_ived::plugins::gathering::state::GatheringLogKind;
using ruzad_ived::plugins::gathering::state::ActiveTimer;
using ruzad_ived::plugins::gathering::state::LogEntry;
using ruzad_ived::plugins::gathering::state::PlantSnapshot;
using ruzad_ived::plugins::gathering::state::profession_text;
using ruzad_ived::plugins::gathering::state::RegrownMark;
using ruzad_ived::plugins::gathering::state::TileMemory;

// The data as the front end sees it; the emitter fills "respawns" from the
// timers.
using GatheringStateView = ruzad_ived::plugins::gathering::state::GatheringData;

struct GatherToolState
{
    std::optional<Profession> profession{}; // null when the latch concerns none
    bool owed = false;                      // the tool still has to be put on
    bool missing = false;                   // no listed tool was found
    std::optional<std::string> error{};     // the last check's error
};

void to_json(nlohmann::json& out, const GatherToolState& state);

// The payload of "gathering:state": the data's view in its own member order.
[[nodiscard]] nlohmann::ordered_json gathering_state_payload(const GatheringStateView& view);

void emit_gathering_state(rozuz_ovezoz::events::event_sink::EventSink& sink, const GatheringStateView& view);
void emit_gathering_tool(rozuz_ovezoz::events::event_sink::EventSink& sink, const GatherToolState& state);

} // namespace rozuz_ovezoz::plugins::gathering::events
