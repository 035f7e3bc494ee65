#pragma once

// The plain records that features build for the action sequence runner: a
// command sequence and the kinds of step it may hold. Only the kinds that the
// settings features create are here; the runner gives the step flags their
// meaning.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ruzad_ived/settings/recurring_action.hpp"

namespace ruzad_ived::sequence
{

// A step that carries one travel target.
struct TravelStep
{
    std::string target;
    bool flag = false;

    bool operator==(const TravelStep&) const = default;
};

// The step that closes a trip.
struct ClosingStep
{
    bool first_flag = false;
    bool second_flag = false;

    bool operator==(const ClosingStep&) const = default;
};

// Repeats one recurring action with a pause between runs.
struct RecurringSeriesStep
{
    settings::recurring_action::RecurringAction action;
    std::uint32_t delay_ms = 0;
    // The number of the first run to make, counting from 1.
    std::uint16_t first = 1;
    // The total number of runs; 0 for no set end.
    std::uint16_t total = 0;

    bool operator==(const RecurringSeriesStep&) const = default;
};

using CommandStep = std::variant<TravelStep, ClosingStep, RecurringSeriesStep>;

struct CommandSequence
{
    std::string name;
    // Shown to the user.
    std::string label;
    std::vector<CommandStep> steps;

    bool operator==(const CommandSequence&) const = default;
};

} // namespace ruzad_ived::sequence
