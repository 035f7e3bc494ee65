// The planner's steps that add spells, techniques, restores, potions and
// scrolls, and the preparation of their candidates.

#include <algorithm>
#include <cmath>

#include "ruzad_ived/plugins/battle/scenario/catalog.hpp"
#include "ruzad_ived/plugins/battle/scenario/scenario_internal.hpp"

namespace ruzad_ived::plugins::battle::scenario::detail
{

using config::SeqStepKind;
using config::UseTrigger;

namespace
{

// The heal steps use this to tell how far a placed restore reaches: Dual makes one step mark the
// other pool's step as tried, so a potion for both pools is not followed by a second restore.
enum class Restored : std::uint8_t
{
    None,
    Same,
    Dual,
};

// One restore to look for, filled by a heal step and used up by pick_restore_item. Its views point
// into the recovery configuration and the catalog, so it must not outlive them.
struct RestoreRequest
{
    std::uint8_t kind = catalog::POTION_HP;
    std::optional<std::string_view> preferred;
    // Tried in the order they stand here, so the step that fills the list sets the priority.
    // potion_names is a plain filter whose order has no effect.
    std::vector<std::string_view> spell_names;
    std::span<const std::string> potion_names;
};

// 100 × (part ÷ whole) in single precision, the quotient first; 100 for a whole of 0.
float percent_of(std::uint32_t part, std::uint32_t whole)
{
    // The early return avoids a division by zero and reads an unknown maximum as a full pool, so a
    // threshold of 100 or less does not trigger on it.
    if (whole == 0)
    {
        return 100.0F;
    }
    return 100.0F * (static_cast<float>(part) / static_cast<float>(whole));
}

// Keeps searching past a slot of the right name that is unusable or does not fit, so a second slot
// of the same name still gets its chance. The pointer refers into in.page.magic and is null when
// no slot passes.
const MagicSlot* usable_fitting_slot(const PlanInputs& in, const PendingTurn& turn, std::string_view name)
{
    for (const MagicSlot& slot : in.page.magic)
    {
        if (slot.name == name && usable_slot(slot) && slot_fits(in, turn, slot))
        {
            return &slot;
        }
    }
    return nullptr;
}

bool contains(std::span<const std::uint32_t> codes, std::uint32_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool contains_name(std::span<const std::string> names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A potion for both pools satisfies a request for either one.
bool qualifies(const catalog::PotionRow& row, std::uint8_t kind)
{
    return row.kind == kind || row.kind == catalog::POTION_BOTH;
}

Restored restored_by(const catalog::PotionRow& row)
{
    return row.kind == catalog::POTION_BOTH ? Restored::Dual : Restored::Same;
}

// Adds at most one action, trying three tiers in turn: the preferred potion, the listed spells,
// the permitted potions. A tier that finds no usable, fitting slot falls through to the next, so a
// preferred potion that is absent from the page does not end the search.
Restored pick_restore_item(const PlanInputs& in, PendingTurn& turn, const RestoreRequest& request)
{
    if (request.preferred)
    {
        const catalog::PotionRow* row = catalog::find_potion_by_name(*request.preferred);
        if (row != nullptr && qualifies(*row, request.kind))
        {
            if (const MagicSlot* slot = usable_fitting_slot(in, turn, row->name))
            {
                add_action(turn, *slot);
                return restored_by(*row);
            }
        }
    }
    // A spell counts as Same, so it never suppresses the other pool's step.
    for (const std::string_view name : request.spell_names)
    {
        if (const MagicSlot* slot = usable_fitting_slot(in, turn, name))
        {
            add_action(turn, *slot);
            return Restored::Same;
        }
    }
    // Walking the catalog rather than the configured names makes the catalog's order decide which
    // permitted potion goes first.
    for (const catalog::PotionRow& row : catalog::POTIONS)
    {
        if (!qualifies(row, request.kind) || !contains_name(request.potion_names, row.name))
        {
            continue;
        }
        if (const MagicSlot* slot = usable_fitting_slot(in, turn, row.name))
        {
            add_action(turn, *slot);
            return restored_by(row);
        }
    }
    return Restored::None;
}

// The preferred potion, when it is on, named, and the percent is below its own.
std::optional<std::string_view> preferred_potion(
    bool potion_first,
    const std::optional<std::string>& item,
    float percent,
    std::uint8_t potion_first_pct)
{
    // The comparison is strict: with a usable percent of 30, a pool at 29.5 prefers the potion and
    // a pool at exactly 30 does not.
    if (!potion_first || !item || !(percent < static_cast<float>(config::usable_percent(potion_first_pct))))
    {
        return std::nullopt;
    }
    // A view into the configured string, not a copy; the configuration has to stay alive while the
    // request is used.
    return std::string_view(*item);
}

// The first untried candidate that fits, all examined ones marked tried.
bool add_next_technique(const PlanInputs& in, PendingTurn& turn)
{
    for (TechCandidate& candidate : turn.techs)
    {
        if (candidate.tried)
        {
            continue;
        }
        // Marked before the fit check, so a technique that does not fit now is not offered again
        // by a later step of the same turn.
        candidate.tried = true;
        if (slot_fits(in, turn, *candidate.slot))
        {
            add_action(turn, *candidate.slot);
            return true;
        }
    }
    return false;
}

// Walks the candidates in the weight order set by prepare_candidates and places the first that
// works. An MSlot becomes an action, a USlot becomes a strike in a free zone, and a BSlot is
// passed over. Each break leaves only the switch, so the loop goes on to the next candidate, while
// the rejected one stays marked as tried.
bool choose_spell(const PlanInputs& in, PendingTurn& turn)
{
    for (SpellCandidate& candidate : turn.spells)
    {
        if (candidate.tried)
        {
            continue;
        }
        candidate.tried = true;
        const MagicSlot& slot = *candidate.slot;
        switch (slot.kind.variant)
        {
            case SlotKind::Variant::BSlot:
                break;
            case SlotKind::Variant::MSlot:
                if ((slot.pos_type == POS_ABILITY || slot.pos_type == POS_ITEM) && slot_fits(in, turn, slot))
                {
                    add_action(turn, slot);
                    return true;
                }
                break;
            case SlotKind::Variant::USlot:
            {
                const std::uint32_t avail = strike_avail(in, turn);
                // At most one strike spell goes into a turn. Checking the available mana against
                // the minimum here also lets the clamp below raise a small amount to that minimum
                // without exceeding what is available.
                if (turn.strike_spell_placed || avail < MIN_STRIKE_MANA)
                {
                    break;
                }
                const auto zone = first_eligible_zone(in, turn);
                if (!zone)
                {
                    break;
                }
                // The surcharge counts towards the turn's total but is not stored in the strike,
                // whose od keeps the slot's own cost. The saturating sums keep an overflow from
                // wrapping round to a small number that would pass the limit.
                const std::uint32_t cost = sat_add(slot.od_cost, surcharge(turn));
                if (sat_add(turn.od_used, cost) > in.page.turn.action_points)
                {
                    break;
                }
                // The pick's own maximum wins over the slot's cost, then is fitted between the
                // minimum and the available mana: a maximum of 50 with 30 available gives 30, and
                // a maximum below the minimum is raised to it.
                std::uint32_t mana = candidate.pick->max_mana.value_or(slot.mp_cost);
                mana = mana < MIN_STRIKE_MANA ? MIN_STRIKE_MANA : std::min(mana, avail);
                turn.od_used = sat_add(turn.od_used, cost);
                turn.mp_used = sat_add(turn.mp_used, mana);
                turn.strikes[*zone] = ZoneStrike{.present = true, .kind = slot.id, .mana = mana, .od = slot.od_cost};
                turn.strike_spell_placed = true;
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Fills turn.spells and turn.techs, which the spell and technique steps consume, so it has to run
// before them. It appends without clearing, hence once per turn. The candidates hold pointers into
// in.scenario and in.page.magic, and neither container may change or go away while the turn is
// being planned.
void prepare_candidates(const PlanInputs& in, PendingTurn& turn)
{
    const auto& slots = in.page.magic;
    if (!in.scenario.magic.empty() && !slots.empty())
    {
        for (const config::MagicPick& pick : in.scenario.magic)
        {
            const catalog::SpellRow* row = pick.on ? catalog::find_spell(pick.id) : nullptr;
            if (row == nullptr)
            {
                continue;
            }
            // Only the name is matched here, and the first slot bearing it is taken. Whether it
            // fits is left to choose_spell, because that depends on what the turn already holds by
            // then.
            const auto slot =
                std::find_if(slots.begin(), slots.end(), [&](const MagicSlot& s) { return s.name == row->name; });
            if (slot != slots.end())
            {
                turn.spells.push_back(SpellCandidate{.pick = &pick, .slot = &*slot});
            }
        }
        // Highest weight first; the stable sort keeps the configured order among equals, so
        // weights 5, 9, 5 become 9, the first 5, the second 5.
        std::stable_sort(turn.spells.begin(), turn.spells.end(), [](const SpellCandidate& a, const SpellCandidate& b) {
            return a.pick->weight > b.pick->weight;
        });
        const std::uint8_t threshold = in.scenario.spells_min_mp_pct;
        // A threshold of 0 turns the check off. The skip is recorded only if there were spells to
        // lose and the SpellTech step is enabled, since the refusal text later blames the
        // threshold whenever the record is present.
        if (!turn.spells.empty() && threshold > 0 && has_enabled(in.scenario, SeqStepKind::SpellTech))
        {
            const float percent = percent_of(in.page.own.mp, in.page.own.mp_max);
            // With 45 of 200 mana the percent is 22.5: a threshold of 23 drops the spells and
            // reports 22, a threshold of 22 keeps them. Techniques are gathered afterwards and are
            // not affected.
            if (percent < static_cast<float>(threshold))
            {
                turn.spells.clear();
                turn.spells_skipped = SpellsSkipped{
                    .percent = static_cast<std::uint32_t>(std::clamp(std::trunc(percent), 0.0F, 255.0F)),
                    .threshold = threshold,
                };
            }
        }
    }
    for (const config::TechPick& pick : in.scenario.techs)
    {
        const catalog::TechniqueRow* row = pick.on ? catalog::find_technique(pick.id) : nullptr;
        if (row == nullptr)
        {
            continue;
        }
        const MagicSlot* chosen = nullptr;
        // The number is the stronger evidence, so the name is consulted only when no slot carries
        // the technique's number.
        const auto by_number =
            std::find_if(slots.begin(), slots.end(), [&](const MagicSlot& s) { return s.id == row->number; });
        if (by_number != slots.end())
        {
            chosen = &*by_number;
        }
        else
        {
            // A slot carrying another technique's number is that technique, whatever its name.
            const auto by_name = std::find_if(slots.begin(), slots.end(), [&](const MagicSlot& s) {
                return s.name == row->name && !catalog::is_technique_number(s.id);
            });
            if (by_name != slots.end())
            {
                chosen = &*by_name;
            }
        }
        if (chosen == nullptr || (chosen->pos_type != POS_ABILITY && chosen->pos_type != POS_ITEM))
        {
            continue;
        }
        // Two picks can resolve to the same slot. Comparing slot addresses keeps it in the list
        // once, so a turn that places two techniques does not place one slot twice.
        const bool held =
            std::any_of(turn.techs.begin(), turn.techs.end(), [&](const TechCandidate& c) { return c.slot == chosen; });
        if (!held)
        {
            turn.techs.push_back(TechCandidate{.slot = chosen});
        }
    }
}

// The first placement alone decides the result. The extra one under two_mode is a bonus: the flag
// is cleared before the attempt, so it is spent even if nothing more fits.
bool step_spell_tech(const PlanInputs& in, PendingTurn& turn)
{
    if (!choose_spell(in, turn))
    {
        return false;
    }
    if (turn.two_mode)
    {
        turn.two_mode = false;
        (void)choose_spell(in, turn);
    }
    return true;
}

// Shares two_mode with step_spell_tech, so whichever of them places something first uses up the
// double placement. A failed first attempt leaves the flag for a later step.
bool step_tech(const PlanInputs& in, PendingTurn& turn)
{
    if (turn.techs.empty() || !add_next_technique(in, turn))
    {
        return false;
    }
    if (turn.two_mode)
    {
        turn.two_mode = false;
        (void)add_next_technique(in, turn);
    }
    return true;
}

// Runs once per turn: the flag is set before the checks, so a refusal by threshold or a lack of
// slots is final too. It may also be set beforehand by step_heal_mp after a potion for both pools.
bool step_heal_hp(const PlanInputs& in, PendingTurn& turn)
{
    if (turn.hp_step_tried)
    {
        return false;
    }
    turn.hp_step_tried = true;
    const config::HpRecoveryConfig& hp = in.recovery.hp;
    const float percent = percent_of(in.page.own.hp, in.page.own.hp_max);
    // Only Threshold mode looks at the percent here, and it must be strictly below the limit; in
    // other modes the step goes straight to picking.
    if (hp.mode == config::HpRecoveryMode::Threshold &&
        !(percent < static_cast<float>(config::usable_percent(hp.threshold))))
    {
        return false;
    }
    RestoreRequest request{
        .kind = catalog::POTION_HP,
        .preferred = preferred_potion(hp.potion_first, hp.potion_first_item, percent, hp.potion_first_pct),
        .spell_names = {},
        .potion_names = hp.heal_potions,
    };
    // The catalog's order ranks the spells; the configuration merely says which of them may be
    // used.
    for (const std::string_view name : catalog::HEAL_SPELLS)
    {
        if (contains_name(hp.heal_spells, name))
        {
            request.spell_names.push_back(name);
        }
    }
    const Restored restored = pick_restore_item(in, turn, request);
    if (restored == Restored::None)
    {
        return false;
    }
    // Read by step_heal_mp in AlwaysWhenHp mode.
    turn.hp_restore_planned = true;
    if (restored == Restored::Dual)
    {
        // The potion restores mana as well, so the mana step is closed for this turn.
        turn.mp_step_tried = true;
    }
    return true;
}

bool step_heal_mp(const PlanInputs& in, PendingTurn& turn)
{
    if (turn.mp_step_tried)
    {
        return false;
    }
    turn.mp_step_tried = true;
    const config::MpRecoveryConfig& mp = in.recovery.mp;
    const float percent = percent_of(in.page.own.mp, in.page.own.mp_max);
    switch (mp.mode)
    {
        case config::MpRecoveryMode::Always:
            break;
        case config::MpRecoveryMode::AlwaysWhenHp:
            // This mode depends on step order: the HP step must already have placed a restore. If
            // the mana step comes first it gives up here, and as it is already marked tried, it
            // will not run again after the HP step.
            if (!turn.hp_restore_planned)
            {
                return false;
            }
            break;
        case config::MpRecoveryMode::Threshold:
            if (!(percent < static_cast<float>(config::usable_percent(mp.threshold))))
            {
                return false;
            }
            break;
    }
    RestoreRequest request{
        .kind = catalog::POTION_MP,
        .preferred = preferred_potion(mp.potion_first, mp.potion_first_item, percent, mp.potion_first_pct),
        .spell_names = {},
        .potion_names = mp.mana_potions,
    };
    // The spring is pushed before the breather and is therefore tried first when both are on.
    if (mp.use_spell)
    {
        request.spell_names.push_back(catalog::MP_SPRING);
    }
    if (mp.use_rest)
    {
        request.spell_names.push_back(catalog::MP_BREATHER);
    }
    const Restored restored = pick_restore_item(in, turn, request);
    if (restored == Restored::None)
    {
        return false;
    }
    if (restored == Restored::Dual)
    {
        turn.hp_step_tried = true;
    }
    return true;
}

// Places one potion per call, the first in configured order that passes; further potions need
// further calls. potion_codes carries the memory between them.
bool step_use_potion(const PlanInputs& in, PendingTurn& turn)
{
    if (in.page.magic.empty())
    {
        return false;
    }
    for (const config::PotionUse& use : in.recovery.potions.items)
    {
        const catalog::PotionRow* row = catalog::find_potion(use.id);
        // Three separate limits: no item code twice in a turn through this step, no OncePerBattle
        // code found in in.used, and no second potion marked limited once one has been chosen
        // here.
        if (row == nullptr || contains(turn.potion_codes, row->item_code) ||
            (use.trigger == UseTrigger::OncePerBattle && contains(in.used, row->item_code)) ||
            (row->limited && turn.limited_potion_chosen))
        {
            continue;
        }
        const MagicSlot* slot = usable_fitting_slot(in, turn, row->name);
        if (slot == nullptr)
        {
            continue;
        }
        add_action(turn, *slot);
        turn.potion_codes.push_back(row->item_code);
        // Once true it stays true, so a later unlimited potion does not reopen the limit.
        turn.limited_potion_chosen = turn.limited_potion_chosen || row->limited;
        return true;
    }
    return false;
}

// A filled scroll_codes ends the step at once, which holds it to one scroll per turn, whereas
// step_use_potion can add several over repeated calls.
bool step_use_scroll(const PlanInputs& in, PendingTurn& turn)
{
    if (!turn.scroll_codes.empty() || in.scrolls.empty() || in.page.magic.empty())
    {
        return false;
    }
    for (const config::ScrollUse& use : in.scrolls)
    {
        const catalog::ScrollRow* row = catalog::find_scroll(use.id);
        // A row with battle code 0 is passed over, so 0 never enters scroll_codes.
        if (row == nullptr || row->battle_code == 0 ||
            (use.trigger == UseTrigger::OncePerBattle && contains(in.used, row->battle_code)))
        {
            continue;
        }
        const MagicSlot* slot = usable_fitting_slot(in, turn, row->name);
        if (slot == nullptr)
        {
            continue;
        }
        add_action(turn, *slot);
        turn.scroll_codes = {row->battle_code};
        return true;
    }
    return false;
}

} // namespace ruzad_ived::plugins::battle::scenario::detail
