#pragma once

// What the mine walker publishes beside its phase: its position, wait,
// journey and goal. The mine record of the engine context holds it, so it
// lies with the drivers' other published states while the type keeps the
// walker's name.
//
// Thread: any; the record sits behind the engine's named locks.

#include <cstdint>
#include <optional>
#include <vector>

#include "ruzad_ived/plugins/mines/driver.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"
#include "ruzad_ived/plugins/mines/path.hpp"

namespace rozuz_ovezoz::plugins::mines::view
{

struct MineGoal
{
    bool active = false;
    ruzad_ived::plugins::mines::path::MinePlace target{};
    friend bool operator==(const MineGoal&, const MineGoal&) = default;
};

// A snapshot of the walker with the remaining wait and the planned journey.
struct MineStateView
{
    std::vector<ruzad_ived::plugins::mines::path::MineLeg> journey{};
    ruzad_ived::plugins::mines::driver::MinePhase state{};
    std::optional<std::uint16_t> cooldown_secs{};
    std::optional<ruzad_ived::plugins::mines::path::MinePlace> pos{};
    bool out_of_torches = false;
    std::optional<MineGoal> goal{};
    // The seconds the walker waits after a step; none before a step answered.
    std::optional<std::uint32_t> step_secs{};
    friend bool operator==(const MineStateView&, const MineStateView&) = default;
};

} // namespace rozuz_ovezoz::plugins::mines::view
