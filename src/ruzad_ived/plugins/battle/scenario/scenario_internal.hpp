/*
 * Holds the unfinished turn that the planning steps pass around by reference, and the arithmetic
 * and rules they share. A PendingTurn starts empty, has its candidates prepared once, is filled
 * step by step and is finally read by the text builders. OD and MP are unsigned, so sums and
 * differences go through saturating helpers that clamp instead of wrapping.
 */
#pragma once

// The turn under construction, shared by the planner's source files.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ruzad_ived/plugins/battle/scenario/scenario.hpp"

namespace ruzad_ived::plugins::battle::scenario::detail
{

using page::parser::InProgress;
using page::parser::MagicSlot;
using page::parser::SlotKind;

inline constexpr std::uint32_t U32_MAX = std::numeric_limits<std::uint32_t>::max();
// Position types of usable magic slots.
inline constexpr std::uint8_t POS_ABILITY = 3;
inline constexpr std::uint8_t POS_ITEM = 4;
// The least MP a magic strike carries.
inline constexpr std::uint32_t MIN_STRIKE_MANA = 5;

// Compares against the room above `a` before adding, so the test cannot overflow. An overflowing
// cost becomes U32_MAX and fails any smaller limit instead of wrapping to a small number that
// would pass.
[[nodiscard]] inline std::uint32_t sat_add(std::uint32_t a, std::uint32_t b) noexcept
{
    return b > U32_MAX - a ? U32_MAX : a + b;
}

// Stops at zero, so an overspent budget reads as nothing left: 5 - 8 gives 0, not a huge number.
[[nodiscard]] inline std::uint32_t sat_sub(std::uint32_t a, std::uint32_t b) noexcept
{
    return a > b ? a - b : 0;
}

// The other fields mean something only while `present` is true; an empty zone also has kind 0, the
// same as a plain strike.
struct ZoneStrike
{
    bool present = false;
    // 0 plain, 1 aimed, 2 magic, 3 aimed magic, or a strike spell's number.
    std::uint32_t kind = 0;
    std::uint32_t mana = 0;
    // Its own OD, without the surcharge.
    std::uint32_t od = 0;
};

// `id` is a page slot's id or a catalog number, depending on where the block was found. A zone
// block has mana 0 and the group it was listed under; a block spell has group 0.
struct BlockChoice
{
    bool present = false;
    std::uint32_t id = 0;
    std::uint8_t group = 0;
    std::uint32_t mana = 0;
};

struct TurnAction
{
    std::uint64_t item = 0;
    std::uint32_t id = 0;
    std::uint8_t pos_type = 0;
};

// Points at the pick and slot without owning them, so both must outlive the turn. `slot` must be
// set, since block_reserve dereferences it unchecked.
struct SpellCandidate
{
    const config::MagicPick* pick = nullptr;
    const MagicSlot* slot = nullptr;
    bool tried = false;
};

struct TechCandidate
{
    const MagicSlot* slot = nullptr;
    bool tried = false;
};

// The amount wanted against the amount left at the moment a step failed.
struct Shortage
{
    std::uint32_t need = 0;
    std::uint32_t available = 0;
};

struct SpellsSkipped
{
    std::uint32_t percent = 0;
    std::uint8_t threshold = 0;
};

// od_used includes strike surcharges and must change together with strikes, block and actions,
// because the budget checks trust the totals and do not recount them.
struct PendingTurn
{
    std::array<std::uint8_t, 4> zone_order = {0, 1, 2, 3};
    // Indexed by zone number, not by position in zone_order.
    std::array<ZoneStrike, 4> strikes;
    BlockChoice block;
    std::vector<TurnAction> actions;
    std::uint32_t od_used = 0;
    std::uint32_t mp_used = 0;
    std::vector<std::uint32_t> potion_codes;
    std::vector<std::uint32_t> scroll_codes;

    // The tried flags outlast a single pass, so a step that failed once is not attempted again
    // although the sequence is run repeatedly.
    bool basic_hit_tried = false;
    bool block_tried = false;
    bool strike_spell_placed = false;
    bool hp_step_tried = false;
    bool mp_step_tried = false;
    bool hp_restore_planned = false;
    bool limited_potion_chosen = false;
    bool two_mode = false;
    // These optionals stay empty unless a step was held back, and they keep the reason for after
    // the passes are over.
    std::optional<SpellsSkipped> spells_skipped;
    std::optional<Shortage> od_shortage;
    // The MP that was available to a magic strike.
    std::optional<std::uint32_t> mp_shortage;

    std::vector<SpellCandidate> spells;
    std::vector<TechCandidate> techs;
};

// ---- Shared rules (scenario.cpp) ---------------------------------------------

[[nodiscard]] bool zone_eligible(const PlanInputs& in, const PendingTurn& turn, std::uint8_t zone);
// The first eligible zone in the turn's zone order.
[[nodiscard]] std::optional<std::uint8_t> first_eligible_zone(const PlanInputs& in, const PendingTurn& turn);
// The extra OD of one more strike.
[[nodiscard]] std::uint32_t surcharge(const PendingTurn& turn);
// The MP one strike may carry now.
[[nodiscard]] std::uint32_t strike_avail(const PlanInputs& in, const PendingTurn& turn);
[[nodiscard]] bool has_enabled(const config::TurnScenario& scenario, config::SeqStepKind kind);
// Checks both OD and MP but changes nothing; add_action does the booking.
[[nodiscard]] bool slot_fits(const PlanInputs& in, const PendingTurn& turn, const MagicSlot& slot);
void add_action(PendingTurn& turn, const MagicSlot& slot);
// Accepts only MSlot entries in the ability or item position.
[[nodiscard]] bool usable_slot(const MagicSlot& slot);

// ---- Steps (scenario_steps.cpp) ------------------------------------------------

void prepare_candidates(const PlanInputs& in, PendingTurn& turn);
// The step functions share one contract: true means the turn gained something and the sequence
// will be run again, so returning true without a change could loop forever.
[[nodiscard]] bool step_spell_tech(const PlanInputs& in, PendingTurn& turn);
[[nodiscard]] bool step_tech(const PlanInputs& in, PendingTurn& turn);
[[nodiscard]] bool step_heal_hp(const PlanInputs& in, PendingTurn& turn);
[[nodiscard]] bool step_heal_mp(const PlanInputs& in, PendingTurn& turn);
[[nodiscard]] bool step_use_potion(const PlanInputs& in, PendingTurn& turn);
[[nodiscard]] bool step_use_scroll(const PlanInputs& in, PendingTurn& turn);

// ---- Texts (scenario_texts.cpp) ------------------------------------------------

struct TurnFields
{
    std::string strikes;
    std::string block;
    std::string magic;
};

// Called for refused turns as well, so it has to cope with a turn that has no strikes, block or
// actions.
[[nodiscard]] TurnFields build_turn_fields(const PendingTurn& turn);
[[nodiscard]] std::string build_turn_summary(const PendingTurn& turn, std::uint32_t action_points);
[[nodiscard]] std::string build_refusal_text(
    const PendingTurn& turn,
    const config::ZoneSet& singles,
    const std::string& summary);

} // namespace ruzad_ived::plugins::battle::scenario::detail
