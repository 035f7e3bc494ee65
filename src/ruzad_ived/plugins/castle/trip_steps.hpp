#pragma once

// The options a trip applies around its departure and arrival, and the
// joining of a trip's step groups into one run of steps with random pauses
// between them.
//
// Thread: any; pure.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ruzad_ived/plugins/sequences/records.hpp"

namespace ruzad_ived::plugins::castle::trip_steps
{

using StepGroup = std::vector<sequences::records::ActionStep>;

struct TripArrivalOptions
{
    // "complectBefore": put on before leaving.
    std::optional<std::string> complect_before;
    // "teleport": leave by teleport.
    bool teleport = false;
    // "complectArrival": put on after arriving.
    std::optional<std::string> complect_arrival;
    // "blissArrival": drink bliss on arrival.
    bool bliss_arrival = false;

    bool operator==(const TripArrivalOptions&) const = default;
};

// The key's text trimmed at both ends; none unless it is a string that is not
// blank, or when `options` is absent or not an object.
[[nodiscard]] std::optional<std::string> read_text_option(const nlohmann::json* options, const char* key);

// A flag counts only as a JSON boolean; anything but an object gives the defaults.
[[nodiscard]] TripArrivalOptions read_trip_arrival_options(const nlohmann::json* options);

// The pause between two groups, and the one before a destination or a last
// return group.
inline constexpr sequences::records::RandomPause GROUP_PAUSE{.min_ms = 1000, .max_ms = 3000};
inline constexpr sequences::records::RandomPause ARRIVAL_PAUSE{.min_ms = 2000, .max_ms = 3000};

// Moves the group's steps to the end of `steps`, after a GROUP_PAUSE when
// `steps` already has some. False, and nothing changed, for an empty group.
bool append_step_group(StepGroup& steps, StepGroup group);

struct TripOutbound
{
    StepGroup departure;
    StepGroup travel;
    StepGroup middle;
};

struct TripDestination
{
    StepGroup first;
    StepGroup second;
    // Runs before the way back; dropped when there is none.
    StepGroup extra;
    // Stands in for the pause between the travel and the destination.
    std::optional<sequences::records::ActionStep> separator;
};

struct TripReturn
{
    // The way back counts as absent without it.
    std::optional<StepGroup> first;
    StepGroup second;
    StepGroup third;
};

struct TripSteps
{
    StepGroup steps;
    // Steps [first, second) bring the character back.
    std::optional<std::pair<std::size_t, std::size_t>> return_span;

    bool operator==(const TripSteps&) const = default;
};

[[nodiscard]] TripSteps assemble_trip_steps(
    TripOutbound outbound,
    TripDestination destination,
    std::optional<TripReturn> back);

} // namespace ruzad_ived::plugins::castle::trip_steps
