// The texts of a composed turn: the form strings, the summary and the
// refusal. The refusals name the front end's tabs and switches, never a
// settings key.

#include <fmt/format.h>

#include "ruzad_ived/plugins/battle/scenario/catalog.hpp"
#include "ruzad_ived/plugins/battle/scenario/scenario_internal.hpp"

namespace ruzad_ived::plugins::battle::scenario::detail
{

namespace
{

// Indexed by zone number, in the same order as turn.strikes and the zone set given to
// build_refusal_text; reordering one means reordering all.
constexpr std::array<std::string_view, 4> ZONE_NAMES = {"Голова", "Торс", "Живот", "Ноги"};

std::size_t strike_count(const PendingTurn& turn)
{
    std::size_t n = 0;
    for (const ZoneStrike& strike : turn.strikes)
    {
        n += strike.present ? 1 : 0;
    }
    return n;
}

// The separator goes in only between parts, so an empty start gets no leading dot.
void join(std::string& out, std::string_view part)
{
    if (!out.empty())
    {
        out += " · ";
    }
    out += part;
}

// The reason given for a turn without strikes.
std::string strikeless_reason(const PendingTurn& turn)
{
    // The order sets which cause is named: a shortage of action points hides a shortage of mana,
    // and either hides the general hints below.
    if (turn.od_shortage)
    {
        return fmt::format(
            "освободите ОД на удар (нужно {}, доступно {}: снимите −ОД эффекты или возьмите оружие легче)",
            turn.od_shortage->need,
            turn.od_shortage->available);
    }
    if (turn.mp_shortage)
    {
        return "переключитесь на физический тип удара (магическому не хватает MP)";
    }
    // Separates a hit step that ran without placing a strike, where zones and hit type are worth
    // checking, from one that never ran and may need switching on.
    if (turn.basic_hit_tried)
    {
        return "проверьте зоны и тип удара на «Удары и блоки»";
    }
    return "включите «Удар» в сценарии хода (физический тип удара не тратит ману)";
}

// Takes the advice and the bracketed summary separately, because the hint about lowering the
// threshold has to stand between them.
std::string skip_text(std::string_view reason, std::string_view quoted)
{
    return fmt::format(
        "ход не отправлен: заклинания пропущены по порогу MP (вкладка «Заклинания»), а без них ход не "
        "собирается; {} или снизьте порог {}",
        reason,
        quoted);
}

std::string general_text(std::string_view reason, std::string_view quoted)
{
    return fmt::format("ход не отправлен: {} {}", reason, quoted);
}

} // namespace

// Turns the plan into the three form strings. Strikes and actions each end in "@", while the
// single block has no terminator. Strikes in zones 0 and 2 of kind 1 without mana give
// "0_1_0@2_1_0@": empty zones are left out, but the others keep their index. Parts that were not
// planned leave their string empty.
TurnFields build_turn_fields(const PendingTurn& turn)
{
    TurnFields out;
    for (std::size_t zone = 0; zone < turn.strikes.size(); ++zone)
    {
        const ZoneStrike& strike = turn.strikes[zone];
        if (strike.present)
        {
            out.strikes += fmt::format("{}_{}_{}@", zone, strike.kind, strike.mana);
        }
    }
    if (turn.block.present)
    {
        out.block = fmt::format("{}_{}_{}", turn.block.group, turn.block.id, turn.block.mana);
    }
    for (const TurnAction& action : turn.actions)
    {
        // Items need the item number beside the slot id; the rest are sent by id alone. The order
        // of turn.actions is kept.
        out.magic +=
            action.pos_type == POS_ITEM ? fmt::format("{}_{}@", action.id, action.item) : fmt::format("{}@", action.id);
    }
    return out;
}

// Builds a line of parts joined by dots, starting with the points used out of those available. The
// strike costs shown are each strike's own, so they can add up to less than the total, which also
// contains the surcharge of a strike spell.
std::string build_turn_summary(const PendingTurn& turn, std::uint32_t action_points)
{
    std::string out = fmt::format("ОД {}/{}", turn.od_used, action_points);
    const std::size_t strikes = strike_count(turn);
    if (strikes > 0)
    {
        std::string part = strikes == 1 ? "удар: " : "удары: ";
        bool first = true;
        for (std::size_t zone = 0; zone < turn.strikes.size(); ++zone)
        {
            const ZoneStrike& strike = turn.strikes[zone];
            if (!strike.present)
            {
                continue;
            }
            part += fmt::format(
                "{}{} ({}) {}",
                first ? "" : ", ",
                ZONE_NAMES[zone],
                catalog::action_label(strike.kind),
                strike.od);
            first = false;
        }
        join(out, part);
    }
    if (turn.block.present)
    {
        std::string part =
            fmt::format("блок: «{}» {}", catalog::label_of_block(turn.block.id), catalog::od_cost(turn.block.id));
        // Mana is mentioned only for a block that costs some.
        if (turn.block.mana != 0)
        {
            part += fmt::format(" + {} маны", turn.block.mana);
        }
        join(out, part);
    }
    // Actions are split by position type to be listed under separate headings; whatever is not
    // POS_ITEM lands among the spells.
    std::vector<std::uint32_t> spells;
    std::vector<std::uint32_t> items;
    for (const TurnAction& action : turn.actions)
    {
        (action.pos_type == POS_ITEM ? items : spells).push_back(action.id);
    }
    if (!spells.empty())
    {
        join(out, fmt::format("{}: {}", spells.size() == 1 ? "заклинание" : "заклинания", catalog::cost_list(spells)));
    }
    if (!items.empty())
    {
        join(out, fmt::format("{}: {}", items.size() == 1 ? "предмет" : "предметы", catalog::cost_list(items)));
    }
    // Shown even when the turn is otherwise complete, so the absence of spells is explained in the
    // summary as well as in a refusal.
    if (turn.spells_skipped)
    {
        join(
            out,
            fmt::format(
                "заклинания пропущены: MP {}% < {}%",
                turn.spells_skipped->percent,
                turn.spells_skipped->threshold));
    }
    return out;
}

// Picks one explanation for a turn the caller has already decided not to send; it does not check
// that decision. The first match wins: skipped spells, a lone strike, missing action points,
// missing mana, only a block, only actions, nothing at all. The summary is appended in brackets so
// the reader sees what was planned.
std::string build_refusal_text(const PendingTurn& turn, const config::ZoneSet& singles, const std::string& summary)
{
    const std::string quoted = fmt::format("[{}]", summary);
    const std::size_t strikes = strike_count(turn);
    const bool skipped = turn.spells_skipped.has_value();
    // Legs are deliberately absent from this test: a set of head and legs still counts as
    // head_only, with legs telling the two cases apart. Since the game takes only one of those
    // zones per turn, such a set yields a single strike and needs different advice.
    const bool head_only = singles[0] && !singles[1] && !singles[2];
    const bool legs = singles[3];
    if (head_only)
    {
        // Comes before the other causes because the turn might have been complete with the spells
        // the threshold removed.
        if (skipped)
        {
            if (strikes == 0)
            {
                return skip_text(strikeless_reason(turn), quoted);
            }
            return skip_text(
                legs ? "добавьте блок или зону Торс/Живот (Голова и Ноги игра не принимает в один ход)"
                     : "добавьте блок",
                quoted);
        }
        // Any other count leaves this branch without a return and reaches the shared checks below.
        if (strikes == 1)
        {
            if (legs)
            {
                return fmt::format(
                    "ход не отправлен: Голова и Ноги нельзя бить в один ход — игра принимает только одну из них; "
                    "включите ещё зону (Торс или Живот), блок или заклинание {}",
                    quoted);
            }
            return general_text("только один удар — добавьте блок или заклинание", quoted);
        }
    }
    else
    {
        if (skipped)
        {
            return skip_text(strikes > 0 ? std::string("добавьте блок") : strikeless_reason(turn), quoted);
        }
        if (strikes == 1)
        {
            return general_text("только один удар — добавьте блок или заклинание", quoted);
        }
    }
    // From here on the spells were not skipped and the turn does not have exactly one strike.
    if (turn.od_shortage)
    {
        return fmt::format(
            "ход не отправлен: не хватает ОД на удар — нужно {}, доступно {} (ОД снижают усталость и эффекты вроде "
            "«мандарина»); снимите −ОД эффекты, возьмите оружие легче или включите «Заклинание» {}",
            turn.od_shortage->need,
            turn.od_shortage->available,
            quoted);
    }
    // The optional holds the mana that was available; the amount needed is the fixed minimum.
    if (turn.mp_shortage)
    {
        return fmt::format(
            "ход не отправлен: не хватает MP на магический удар — нужно минимум {}, доступно {}; восстановите MP, "
            "уменьшите «ману удара» или переключитесь на физический удар {}",
            MIN_STRIKE_MANA,
            *turn.mp_shortage,
            quoted);
    }
    if (turn.block.present)
    {
        return general_text(
            "выбран только блок — нужен ещё удар или заклинание (включите «Заклинание» в сценарии хода или удар на "
            "«Удары и блоки»)",
            quoted);
    }
    if (!turn.actions.empty())
    {
        return general_text("только заклинание — нужен удар или блок", quoted);
    }
    return general_text(
        "ничего не составлено — проверьте зоны и тип удара на «Удары и блоки», выбор заклинаний и их веса на "
        "«Заклинания», и хватает ли ОД/MP",
        quoted);
}

} // namespace ruzad_ived::plugins::battle::scenario::detail
