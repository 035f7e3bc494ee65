#pragma once

// The sequence runner's ports, built from the engine context, and the
// context forms of the readers that callers outside the runner use. Part of
// the composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/castle/trip.hpp"
#include "rozuz_ovezoz/sequences/ports.hpp"
#include "rozuz_ovezoz/sequences/readers.hpp"

namespace rozuz_ovezoz::engine
{

[[nodiscard]] sequences::ports::SequencePorts sequence_ports(const context::EngineContext& context);

// The features' steps for the sequences, over the context's handles; each is
// defined with its feature (`plugins/<feature>/init_steps.cpp`).
void add_bliss_steps(const context::EngineContext& context, sequences::ports::FeatureSteps& steps);
void add_castle_steps(const context::EngineContext& context, sequences::ports::FeatureSteps& steps);
void add_fair_quest_steps(const context::EngineContext& context, sequences::ports::FeatureSteps& steps);
void add_inventory_steps(const context::EngineContext& context, sequences::ports::FeatureSteps& steps);
void add_loadout_steps(const context::EngineContext& context, sequences::ports::FeatureSteps& steps);
void add_movement_steps(const context::EngineContext& context, sequences::ports::FeatureSteps& steps);
void add_player_action_steps(const context::EngineContext& context, sequences::ports::FeatureSteps& steps);
void add_recurring_steps(const context::EngineContext& context, sequences::ports::FeatureSteps& steps);

// The sequences' ports, the local proxy's and the free-to-act check.
[[nodiscard]] plugins::castle::trip::TripPorts trip_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine

namespace rozuz_ovezoz::sequences::readers
{

[[nodiscard]] CharacterWhereabouts locate_character(const engine::context::EngineContext& context);

[[nodiscard]] std::optional<std::string> map_page_tile(const engine::context::EngineContext& context);

[[nodiscard]] bool trip_start_blocked(const engine::context::EngineContext& context, std::string_view label);

} // namespace rozuz_ovezoz::sequences::readers

namespace rozuz_ovezoz::plugins::castle::trip
{

[[nodiscard]] bool planar_gates_allowed(const engine::context::EngineContext& context);

[[nodiscard]] CastleTripOutcome start_castle_trip(
    const engine::context::EngineContext& context,
    CastleTripRequest request);

} // namespace rozuz_ovezoz::plugins::castle::trip
