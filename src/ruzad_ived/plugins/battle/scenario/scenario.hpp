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
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/battle/battle.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"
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
    const page::parser::InProgress& page;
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

// ---- The decision step ------------------------------------------------------

// The end page the driver acted on last: its fight, its kind and its
// finalize token, each when known.
struct SettledFight
{
    std::optional<std::string> fight_id;
    std::optional<page::parser::SettleKind> kind;
    std::optional<std::string> finalize_vcode;
};

// What the driver gathered for one step. The pointed-to values outlive the
// call; times in milliseconds.
struct DecisionInput
{
    std::optional<std::uint32_t> pause_remaining_ms; // the armed first-step pause
    std::optional<std::uint32_t> start_remaining_ms; // the start delay of this fight
    std::optional<std::uint32_t> end_screen_ms;      // since the end screen was first seen
    std::span<const config::BattleGroup> groups;
    std::uint8_t hp_wait = 0; // percent
    std::uint8_t mp_wait = 0; // percent
    std::span<const std::uint32_t> used_items;
    const page::parser::BattlePage* page = nullptr;
    const config::BattleGroup* active_group = nullptr;
    // Only `int_hp` and `int_mp` are read.
    std::optional<ruzad_ived::page::vitals::PageVitals> vitals;
    SettledFight settled_fight;
    std::uint32_t auto_turns = 0;
    bool automation_active = false;
    bool captcha_active = false;
    bool hunting = false;
    bool surrender_sent = false;
};

// The next phase and at most one command.
struct Decision
{
    BattlePhase phase;
    std::vector<BattleCommand> commands;

    friend bool operator==(const Decision&, const Decision&) = default;
};

struct PendingPause
{
    std::optional<std::uint32_t> remaining_ms;
    PauseSource source = PauseSource::FirstStep;

    friend bool operator==(const PendingPause&, const PendingPause&) = default;
};

// The rule book of one driver step: reads its inputs only, never fails, and
// gives the same result for the same input.
[[nodiscard]] Decision decide_battle_step(const BattlePhase& phase, const DecisionInput& input);

struct FightInputs
{
    const page::parser::InProgress& page;
    const config::BattleGroup& group;
    std::uint32_t auto_turns = 0;
    // The vcode of the current phase.
    const std::optional<std::string>& current_vcode;
    std::span<const std::uint32_t> used_items;
    std::optional<PendingPause> pause;
    bool surrender_sent = false;
};

// The step on a turn page: give-up, stop conditions, the turn already sent,
// the pause, then the planner.
[[nodiscard]] Decision decide_in_fight(const FightInputs& inputs);

// The group whose id is exactly "default"; none without one.
[[nodiscard]] const config::BattleGroup* find_default_group(std::span<const config::BattleGroup> groups);

} // namespace ruzad_ived::plugins::battle::scenario
