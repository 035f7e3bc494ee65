/*
 * Composes one battle turn by running the enabled steps of the configured sequence over a shared
 * PendingTurn, pass after pass, until a whole pass adds nothing. Strikes, block and actions draw
 * on the same running totals, od_used and mp_used, so what one step spends is gone for the steps
 * after it. The result is then turned into form fields and a summary and judged: a turn with too
 * little in it becomes a refusal that still carries the partial plan. The helpers in `detail` hold
 * the zone, cost and slot rules that the steps share.
 */
#include "ruzad_ived/plugins/battle/scenario/scenario.hpp"

#include <algorithm>

#include "ruzad_ived/plugins/battle/scenario/catalog.hpp"
#include "ruzad_ived/plugins/battle/scenario/scenario_internal.hpp"

namespace ruzad_ived::plugins::battle::scenario
{

using config::HitMode;
using config::SeqStepKind;
using namespace detail;

namespace
{

// Indexes into the four-zone arrays `strikes` and `singles`. zone_eligible keeps these two zones
// from being struck together.
constexpr std::uint8_t HEAD = 0;
constexpr std::uint8_t LEGS = 3;
// The total OD surcharge of k strikes.
constexpr std::array<std::uint32_t, 6> SURCHARGE_TOTALS = {0, 0, 25, 75, 150, 250};
// Costs before the surcharge. A plain strike has no constant here because its cost is the page's
// od_offset.
constexpr std::uint32_t MAGIC_STRIKE_OD = 50;
constexpr std::uint32_t AIMED_MAGIC_OD = 90;
constexpr std::uint32_t AIM_EXTRA_OD = 20;

std::size_t strike_count(const PendingTurn& turn)
{
    return static_cast<std::size_t>(
        std::count_if(turn.strikes.begin(), turn.strikes.end(), [](const ZoneStrike& s) { return s.present; }));
}

// Tells callers why a strike was not placed, and they act on the difference: step_basic_hit
// records a shortage on NoOd, step_multi_hit falls back to plain strikes on NoMp.
enum class Placed : std::uint8_t
{
    Yes,
    NoMp,
    NoZone,
    NoOd,
};

// A strike not yet tied to a zone. Its od leaves out the surcharge, which depends on how many
// strikes the turn holds at the moment of placing.
struct Template
{
    std::uint32_t kind = 0;
    std::uint32_t mana = 0;
    std::uint32_t od = 0;
};

Template plain_strike(const PlanInputs& in)
{
    return Template{.kind = 0, .mana = 0, .od = in.page.turn.od_offset};
}

// On `NoOd`, `tried` holds the cost that did not fit.
Placed place_strike(const PlanInputs& in, PendingTurn& turn, const Template& strike, std::uint32_t* tried = nullptr)
{
    // The tests run in the order MP, zone, OD, and the turn is written only after the last one, so
    // a failed call leaves it unchanged. A strike without mana skips the MP test.
    if (strike.mana > 0 && sat_add(turn.mp_used, strike.mana) > in.page.own.mp)
    {
        return Placed::NoMp;
    }
    const auto zone = first_eligible_zone(in, turn);
    if (!zone)
    {
        return Placed::NoZone;
    }
    // The surcharge is taken before the new strike is stored, so it prices one more strike: with
    // two already placed, a 50 OD magic strike costs 50 + 50 = 100.
    const std::uint32_t cost = sat_add(strike.od, surcharge(turn));
    if (sat_add(turn.od_used, cost) > in.page.turn.action_points)
    {
        if (tried != nullptr)
        {
            *tried = cost;
        }
        return Placed::NoOd;
    }
    turn.od_used = sat_add(turn.od_used, cost);
    turn.mp_used = sat_add(turn.mp_used, strike.mana);
    // The surcharge goes into od_used but not into the stored od. That lets step_multi_hit reuse
    // the strike as a template and step_aim charge just the difference to the aimed cost.
    turn.strikes[*zone] = ZoneStrike{.present = true, .kind = strike.kind, .mana = strike.mana, .od = strike.od};
    return Placed::Yes;
}

bool magical(const PlanInputs& in)
{
    return in.scenario.hits.mode == HitMode::Magical;
}

// Places the opening strike in the first eligible zone, at most once per turn. In magical mode
// with too little MP it drops to a plain strike if fill_zones is on, and otherwise gives up.
bool step_basic_hit(const PlanInputs& in, PendingTurn& turn)
{
    if (turn.basic_hit_tried)
    {
        return false;
    }
    // Set before the attempt, so a failed hit is not retried on later passes. block_reserve also
    // reads it to stop keeping OD for this step.
    turn.basic_hit_tried = true;
    Template strike = plain_strike(in);
    if (magical(in))
    {
        const std::uint32_t avail = strike_avail(in, turn);
        if (avail >= MIN_STRIKE_MANA)
        {
            const std::uint32_t wanted = in.scenario.hits.strike_mana;
            // Below the minimum, the configured mana is raised to it; otherwise it is cut to what
            // is available. With 30 MP available, a wish of 3 gives 5, 20 gives 20 and 50 gives
            // 30.
            const std::uint32_t mana = wanted < MIN_STRIKE_MANA ? MIN_STRIKE_MANA : std::min(wanted, avail);
            strike = Template{.kind = 2, .mana = mana, .od = MAGIC_STRIKE_OD};
        }
        else if (!in.scenario.hits.fill_zones)
        {
            // MP is noted as the missing thing only if a zone was open; without one, more MP would
            // not have helped.
            if (first_eligible_zone(in, turn))
            {
                turn.mp_shortage = avail;
            }
            return false;
        }
    }
    std::uint32_t tried = 0;
    const Placed placed = place_strike(in, turn, strike, &tried);
    if (placed == Placed::NoOd)
    {
        // `tried` includes the surcharge, and od_used is unchanged by the failed call, so both
        // numbers describe the same moment.
        turn.od_shortage = Shortage{.need = tried, .available = sat_sub(in.page.turn.action_points, turn.od_used)};
    }
    return placed == Placed::Yes;
}

// Copies a strike that is already in the turn, so it does nothing until another step has placed
// one. Without fill_zones it adds one copy per call, and the planner's repeated passes can add
// more; with fill_zones it goes on until a placement fails.
bool step_multi_hit(const PlanInputs& in, PendingTurn& turn)
{
    const bool fill = in.scenario.hits.fill_zones;
    const ZoneStrike* model = nullptr;
    if (fill)
    {
        for (const ZoneStrike& strike : turn.strikes)
        {
            // When filling, a strike spell (kind 4 and up) is preferred as the model over an
            // ordinary strike. Both searches go by zone index, not by zone_order.
            if (strike.present && strike.kind >= 4)
            {
                model = &strike;
                break;
            }
        }
    }
    if (model == nullptr)
    {
        for (const ZoneStrike& strike : turn.strikes)
        {
            if (strike.present)
            {
                model = &strike;
                break;
            }
        }
    }
    if (model == nullptr)
    {
        return false;
    }
    Template copy{.kind = model->kind, .mana = model->mana, .od = model->od};
    if (!fill)
    {
        return place_strike(in, turn, copy) == Placed::Yes;
    }
    bool placed_any = false;
    Placed last = Placed::Yes;
    // Ends by itself, since each success takes up one of the four zones.
    while ((last = place_strike(in, turn, copy)) == Placed::Yes)
    {
        placed_any = true;
    }
    // MP ran out before zones or OD did, so the rest is filled with plain strikes, which need no
    // mana. This applies only if the sequence has an enabled basic hit.
    if (last == Placed::NoMp && has_enabled(in.scenario, SeqStepKind::BasicHit))
    {
        copy = plain_strike(in);
        while (place_strike(in, turn, copy) == Placed::Yes)
        {
            placed_any = true;
        }
    }
    return placed_any;
}

// Upgrades one strike per call to its aimed form. The new kind no longer matches `base`, so later
// calls move on to the next strike and none is aimed twice.
bool step_aim(const PlanInputs& in, PendingTurn& turn)
{
    // The mode decides which kind can be aimed. In magical mode, plain strikes placed as a
    // fallback have kind 0 and are passed over.
    const std::uint32_t base = magical(in) ? 2 : 0;
    const std::uint32_t aimed_od = magical(in) ? AIMED_MAGIC_OD : sat_add(in.page.turn.od_offset, AIM_EXTRA_OD);
    for (ZoneStrike& strike : turn.strikes)
    {
        if (!strike.present || strike.kind != base)
        {
            continue;
        }
        // Only the difference is charged, because the strike's own cost and surcharge are already
        // in od_used: a magic strike going from 50 to 90 adds 40.
        const std::uint32_t next = sat_add(turn.od_used, sat_sub(aimed_od, strike.od));
        if (next > in.page.turn.action_points)
        {
            return false;
        }
        turn.od_used = next;
        strike.kind = base + 1;
        strike.od = aimed_od;
        return true;
    }
    return false;
}

// The OD to keep back for the cheapest first attack the sequence could still add.
std::uint32_t block_reserve(const PlanInputs& in, const PendingTurn& turn)
{
    // Once the turn has a strike or an action, the block may use all the OD that is left.
    if (strike_count(turn) > 0 || !turn.actions.empty())
    {
        return 0;
    }
    const std::uint32_t room = sat_sub(in.page.turn.action_points, turn.od_used);
    std::optional<std::uint32_t> least;
    const auto count = [&](std::uint32_t cost) {
        // A cost that does not fit in the room left is ignored; keeping OD for it would shrink the
        // block's budget for nothing.
        if (cost <= room && (!least || cost < *least))
        {
            least = cost;
        }
    };
    const std::uint32_t avail = strike_avail(in, turn);
    // Mirrors the choices of step_basic_hit, so a change there belongs here too. No surcharge is
    // added because the first strike has none.
    if (has_enabled(in.scenario, SeqStepKind::BasicHit) && !turn.basic_hit_tried && first_eligible_zone(in, turn))
    {
        if (!magical(in))
        {
            count(in.page.turn.od_offset);
        }
        else if (avail >= MIN_STRIKE_MANA)
        {
            count(MAGIC_STRIKE_OD);
        }
        else if (in.scenario.hits.fill_zones)
        {
            count(in.page.turn.od_offset);
        }
    }
    if (has_enabled(in.scenario, SeqStepKind::SpellTech))
    {
        for (const SpellCandidate& candidate : turn.spells)
        {
            if (candidate.tried)
            {
                continue;
            }
            const MagicSlot& slot = *candidate.slot;
            switch (slot.kind.variant)
            {
                // Block spells are not attacks, so they reserve nothing.
                case SlotKind::Variant::BSlot:
                    break;
                case SlotKind::Variant::USlot:
                    if (avail >= MIN_STRIKE_MANA)
                    {
                        count(slot.od_cost);
                    }
                    break;
                case SlotKind::Variant::MSlot:
                    if (sat_add(turn.mp_used, slot.mp_cost) <= in.page.own.mp)
                    {
                        count(slot.od_cost);
                    }
                    break;
            }
        }
    }
    if (has_enabled(in.scenario, SeqStepKind::Tech))
    {
        for (const TechCandidate& candidate : turn.techs)
        {
            if (!candidate.tried && sat_add(turn.mp_used, candidate.slot->mp_cost) <= in.page.own.mp)
            {
                count(candidate.slot->od_cost);
            }
        }
    }
    // With no affordable attack the reserve is 0, and the block gets the full budget.
    return least.value_or(0);
}

// Takes the first enabled pick, in configured order, that is on offer and fits. `budget` is a
// ceiling for the turn's total od_used, not for the block alone.
bool place_block_spell(const PlanInputs& in, PendingTurn& turn, std::uint32_t budget)
{
    for (const config::BlockMagicPick& pick : in.scenario.blocks.magic)
    {
        // A pick that is switched off and one the catalog does not know are skipped alike.
        const catalog::BlockSpellRow* row = pick.on ? catalog::find_block_spell(pick.id) : nullptr;
        if (row == nullptr)
        {
            continue;
        }
        std::uint32_t od = 0;
        std::uint32_t mp = 0;
        std::uint32_t id = 0;
        const auto& slots = in.page.magic;
        const auto slot = std::find_if(slots.begin(), slots.end(), [&](const MagicSlot& s) {
            return s.name == row->name && s.kind.variant == SlotKind::Variant::BSlot;
        });
        // A slot on the page gives its own costs and id. Failing that, a number listed in stand_in
        // is used with the catalog's costs.
        if (slot != slots.end())
        {
            od = slot->od_cost;
            mp = slot->mp_cost;
            id = slot->id;
        }
        else if (std::find(in.page.stand_in.begin(), in.page.stand_in.end(), row->number) != in.page.stand_in.end())
        {
            od = catalog::od_cost(row->number);
            mp = catalog::mp_cost(row->number);
            id = row->number;
        }
        else
        {
            continue;
        }
        const std::uint32_t free_mp = sat_sub(in.page.own.mp, turn.mp_used);
        if (sat_add(turn.od_used, od) > budget || free_mp < mp)
        {
            continue;
        }
        // max_mana can raise the mana above the slot's cost but not lower it, and the free MP caps
        // it. With a cost of 10 and 20 MP free, a setting of 30 gives 20 and a setting of 5 gives
        // 10.
        const std::uint32_t mana = pick.max_mana ? std::min(std::max<std::uint32_t>(mp, *pick.max_mana), free_mp) : mp;
        turn.od_used = sat_add(turn.od_used, od);
        turn.mp_used = sat_add(turn.mp_used, mana);
        turn.block = BlockChoice{.present = true, .id = id, .group = 0, .mana = mana};
        return true;
    }
    return false;
}

std::size_t zones_of(catalog::BlockShape shape)
{
    switch (shape)
    {
        case catalog::BlockShape::Single:
            return 1;
        case catalog::BlockShape::Double:
            return 2;
        case catalog::BlockShape::Triple:
            return 3;
    }
    return 0;
}

// An index beyond the configured set counts as not allowed, which keeps the lookup within bounds.
bool block_allowed(const config::BlockConfig& blocks, const catalog::BlockOption& option)
{
    switch (option.shape)
    {
        case catalog::BlockShape::Single:
            return option.index < blocks.zones.size() && blocks.zones[option.index];
        case catalog::BlockShape::Double:
            return option.index < blocks.doubles.size() && blocks.doubles[option.index];
        case catalog::BlockShape::Triple:
            return option.index < blocks.triples.size() && blocks.triples[option.index];
    }
    return false;
}

// Reads the option numbers out of the stance's pattern string and keeps the allowed, affordable
// one that covers the most zones. An unknown stance gives no block.
bool place_zone_block(const PlanInputs& in, PendingTurn& turn, std::uint32_t budget)
{
    if (in.page.block_stance >= catalog::BLOCK_PATTERN_COUNT)
    {
        return false;
    }
    const std::string_view pattern = catalog::BLOCK_PATTERNS[in.page.block_stance];
    std::optional<BlockChoice> kept;
    std::size_t kept_zones = 0;
    std::uint32_t kept_cost = 0;
    std::uint8_t group = 0;
    std::uint32_t number = 0;
    bool in_number = false;
    // Closes the number being read and weighs it. Calls between numbers do nothing, so consecutive
    // separators are harmless.
    const auto consider = [&] {
        if (!in_number)
        {
            return;
        }
        in_number = false;
        const auto option = catalog::block_option(number);
        const std::uint32_t cost = catalog::od_cost(number);
        if (!option || !block_allowed(in.scenario.blocks, *option) || sat_add(turn.od_used, cost) > budget)
        {
            return;
        }
        const std::size_t zones = zones_of(option->shape);
        // The strict comparison keeps the earlier option when two cover equally many zones; cost
        // does not break the tie.
        if (!kept || zones > kept_zones)
        {
            kept = BlockChoice{.present = true, .id = number, .group = group, .mana = 0};
            kept_zones = zones;
            kept_cost = cost;
        }
    };
    for (const char c : pattern)
    {
        if (c >= '0' && c <= '9')
        {
            number =
                in_number ? number * 10 + static_cast<std::uint32_t>(c - '0') : static_cast<std::uint32_t>(c - '0');
            in_number = true;
            continue;
        }
        // Any non-digit ends a number. It must be weighed before '@' raises the group: in "12@7",
        // 12 belongs to group 0 and 7 to group 1.
        consider();
        if (c == '@')
        {
            ++group;
        }
    }
    // A number at the very end of the pattern has no separator after it and would be lost without
    // this call.
    consider();
    if (!kept)
    {
        return false;
    }
    turn.od_used = sat_add(turn.od_used, kept_cost);
    turn.block = *kept;
    return true;
}

bool step_block(const PlanInputs& in, PendingTurn& turn)
{
    if (turn.block_tried || turn.block.present)
    {
        return false;
    }
    turn.block_tried = true;
    // With 100 action points and a cheapest attack of 45, the block may bring od_used to 55 at
    // most.
    const std::uint32_t budget = sat_sub(in.page.turn.action_points, block_reserve(in, turn));
    // A zone block is tried only when no block spell could be placed.
    return place_block_spell(in, turn, budget) || place_zone_block(in, turn, budget);
}

// Returns true only if the step added something; the planner's loop relies on that to end.
bool run_step(const PlanInputs& in, PendingTurn& turn, SeqStepKind kind)
{
    switch (kind)
    {
        case SeqStepKind::BasicHit:
            return step_basic_hit(in, turn);
        case SeqStepKind::MultiHit:
            return step_multi_hit(in, turn);
        case SeqStepKind::Aim:
            return step_aim(in, turn);
        case SeqStepKind::Block:
            return step_block(in, turn);
        case SeqStepKind::SpellTech:
            return step_spell_tech(in, turn);
        case SeqStepKind::Tech:
            return step_tech(in, turn);
        case SeqStepKind::HealHp:
            return step_heal_hp(in, turn);
        case SeqStepKind::HealMp:
            return step_heal_mp(in, turn);
        case SeqStepKind::UsePotion:
            return step_use_potion(in, turn);
        case SeqStepKind::UseScroll:
            return step_use_scroll(in, turn);
    }
    return false;
}

} // namespace

namespace detail
{

bool zone_eligible(const PlanInputs& in, const PendingTurn& turn, std::uint8_t zone)
{
    if (!in.scenario.hits.singles[zone] || turn.strikes[zone].present)
    {
        return false;
    }
    // The game does not take head and legs in one turn.
    if (zone == HEAD && turn.strikes[LEGS].present)
    {
        return false;
    }
    return !(zone == LEGS && turn.strikes[HEAD].present);
}

std::optional<std::uint8_t> first_eligible_zone(const PlanInputs& in, const PendingTurn& turn)
{
    for (const std::uint8_t zone : turn.zone_order)
    {
        if (zone_eligible(in, turn, zone))
        {
            return zone;
        }
    }
    return std::nullopt;
}

std::uint32_t surcharge(const PendingTurn& turn)
{
    const std::size_t k = strike_count(turn);
    // From the fifth strike on, the last increment repeats, which also keeps the index inside the
    // table. The increments are 0, 25, 50, 75 and 100.
    if (k + 1 >= SURCHARGE_TOTALS.size())
    {
        return sat_sub(SURCHARGE_TOTALS.back(), SURCHARGE_TOTALS[SURCHARGE_TOTALS.size() - 2]);
    }
    return sat_sub(SURCHARGE_TOTALS[k + 1], SURCHARGE_TOTALS[k]);
}

std::uint32_t strike_avail(const PlanInputs& in, const PendingTurn& turn)
{
    // The page's mana cap limits a single strike, while the subtraction gives what the whole turn
    // has left. Without a cap only the latter counts.
    return std::min(in.page.turn.mana_cap.value_or(U32_MAX), sat_sub(in.page.own.mp, turn.mp_used));
}

bool has_enabled(const config::TurnScenario& scenario, SeqStepKind kind)
{
    return std::any_of(scenario.seq.begin(), scenario.seq.end(), [kind](const config::SeqStep& step) {
        return step.enabled && step.kind == kind;
    });
}

bool slot_fits(const PlanInputs& in, const PendingTurn& turn, const MagicSlot& slot)
{
    return sat_add(turn.od_used, slot.od_cost) <= in.page.turn.action_points &&
           sat_add(turn.mp_used, slot.mp_cost) <= in.page.own.mp;
}

// Books the slot's costs without checking them, so slot_fits has to hold beforehand.
void add_action(PendingTurn& turn, const MagicSlot& slot)
{
    turn.od_used = sat_add(turn.od_used, slot.od_cost);
    turn.mp_used = sat_add(turn.mp_used, slot.mp_cost);
    turn.actions.push_back(TurnAction{.item = slot.alchemy, .id = slot.id, .pos_type = slot.pos_type});
}

bool usable_slot(const MagicSlot& slot)
{
    return slot.kind.variant == SlotKind::Variant::MSlot && (slot.pos_type == POS_ABILITY || slot.pos_type == POS_ITEM);
}

} // namespace detail

// Hashes the code with 64-bit FNV-1a and uses the result to seed an xorshift generator that
// shuffles the four zones. The same code gives the same order.
std::array<std::uint8_t, 4> zone_order(std::string_view vcode)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : vcode)
    {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    if (!vcode.empty())
    {
        // Xorshift never leaves a zero state, so the lowest bit is set to keep the seed nonzero.
        h |= 1;
    }
    std::array<std::uint8_t, 4> order = {0, 1, 2, 3};
    std::uint64_t x = h;
    // Fisher-Yates from the end, with j between 0 and i. Stopping at 1 also keeps the unsigned
    // index from wrapping below zero.
    for (std::size_t i = 3; i >= 1; --i)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const auto j = static_cast<std::size_t>(x % (i + 1));
        std::swap(order[i], order[j]);
    }
    return order;
}

TurnResult plan_battle_turn(const PlanInputs& in, bool two_mode)
{
    PendingTurn turn;
    turn.zone_order = zone_order(in.page.turn.vcode);
    turn.two_mode = two_mode;
    prepare_candidates(in, turn);
    bool progress = true;
    // Steps run again after any progress because one may depend on another: a MultiHit listed
    // before BasicHit finds no model on the first pass but does on the second.
    while (progress)
    {
        progress = false;
        for (const config::SeqStep& step : in.scenario.seq)
        {
            if (step.enabled && run_step(in, turn, step.kind))
            {
                progress = true;
            }
        }
    }

    const std::size_t strikes = strike_count(turn);
    const bool block = turn.block.present;
    const bool actions = !turn.actions.empty();
    // A plan needs two strikes, a strike with a block, or a strike or block together with an
    // action. One strike alone, a block alone or actions alone are refused.
    const bool plan = (strikes >= 1 && (block || strikes >= 2)) || ((strikes >= 1 || block) && actions);

    TurnFields fields = build_turn_fields(turn);
    TurnPlan out{
        .strikes_field = std::move(fields.strikes),
        .block_field = std::move(fields.block),
        .magic_field = std::move(fields.magic),
        .potion_codes = {},
        .scroll_codes = {},
        .summary = build_turn_summary(turn, in.page.turn.action_points),
    };
    if (!plan)
    {
        // The text is built first because it reads out.summary, which the next statement moves
        // away.
        std::string text = build_refusal_text(turn, in.scenario.hits.singles, out.summary);
        return std::unexpected(TurnRefusal{.text = std::move(text), .plan = std::move(out)});
    }
    // Moved only on success, so a refused plan carries no item codes for the driver to mark as
    // used.
    out.potion_codes = std::move(turn.potion_codes);
    out.scroll_codes = std::move(turn.scroll_codes);
    return out;
}

TurnResult plan_turn(const PlanInputs& inputs)
{
    if (inputs.scenario.select_two_spells)
    {
        // Each call starts from a fresh PendingTurn, so nothing from a refused two-spell attempt
        // reaches the plain one.
        if (auto two = plan_battle_turn(inputs, true))
        {
            return two;
        }
    }
    return plan_battle_turn(inputs, false);
}

} // namespace ruzad_ived::plugins::battle::scenario
