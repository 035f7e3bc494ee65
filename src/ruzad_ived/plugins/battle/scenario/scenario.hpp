#pragma once

// The turn planner: one battle turn composed from the turn page, the active
// group's turn scenario, recovery settings and scroll list, and the items
// already used in the fight. It chooses the strikes, the block and the spells,
// techniques, potions and scrolls that fit the turn's action points (ОД) and
// the character's MP, and answers the game's form strings with a one-line
// summary, or a Russian refusal that says what is missing.
//
// The planner uses the catalogs of `scenario::catalog` alone. Pure and
// deterministic: even the zone order derives from the turn's code. Thread: any.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/page/battle/parser.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"

namespace ruzad_ived::plugins::battle::scenario
{

struct TurnPlan
{
    // The turn form's "inu", "inb" and "ina".
    std::string strikes_field;
    std::string block_field;
    std::string magic_field;
    // Item codes chosen by the potion and scroll steps (at most one scroll);
    // the driver adds them to the fight's used items once the turn is sent.
    std::vector<std::uint32_t> potion_codes;
    std::vector<std::uint32_t> scroll_codes;
    std::string summary;

    friend bool operator==(const TurnPlan&, const TurnPlan&) = default;
};

struct TurnRefusal
{
    std::string text;
    // The turn as far as it was composed, without potion or scroll codes.
    TurnPlan plan;

    friend bool operator==(const TurnRefusal&, const TurnRefusal&) = default;
};

using TurnResult = std::expected<TurnPlan, TurnRefusal>;

struct PlanInputs
{
    const page::battle::parser::InProgress& page;
    const config::TurnScenario& scenario;
    const config::RecoveryConfig& recovery;
    std::span<const config::ScrollUse> scrolls;
    // Item codes used earlier in this fight.
    std::span<const std::uint32_t> used;
};

// One planning call. `two_mode`: the first spell or technique step that adds
// something adds a second one.
[[nodiscard]] TurnResult plan_battle_turn(const PlanInputs& inputs, bool two_mode);

// The calling rule every caller follows: with "select_two_spells" the
// two-spell plan when it is a plan, else (and without it) the plain call; the
// refusal of the two-spell call is dropped.
[[nodiscard]] TurnResult plan_turn(const PlanInputs& inputs);

// The order in which strikes look for a zone for this turn code.
[[nodiscard]] std::array<std::uint8_t, 4> zone_order(std::string_view vcode);

} // namespace ruzad_ived::plugins::battle::scenario
