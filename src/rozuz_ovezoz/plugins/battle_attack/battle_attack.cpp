#include "rozuz_ovezoz/plugins/battle_attack/battle_attack.hpp"

#include <utility>
#include <variant>

#include "common/debug_text.hpp"
#include "common/log.hpp"

namespace rozuz_ovezoz::plugins::battle_attack
{

namespace
{

namespace parser = ruzad_ived::page::battle::parser;

void log_page(const parser::BattlePage& page)
{
    if (!common::log::enabled(common::log::Level::Debug, battle::LOG_TARGET))
    {
        return;
    }
    if (const auto* fight = std::get_if<parser::InProgress>(&page))
    {
        common::log::debug(
            battle::LOG_TARGET,
            "battle: in-progress vs {} L{} — own {}/{} HP {}/{} MP, enemy {}/{} HP, урон {}, {} magic slot(s), {} "
            "action point(s)",
            fight->enemy.name,
            fight->enemy.level,
            fight->own.hp,
            fight->own.hp_max,
            fight->own.mp,
            fight->own.mp_max,
            fight->enemy.hp,
            fight->enemy.hp_max,
            fight->damage_dealt ? std::to_string(*fight->damage_dealt) : std::string("?"),
            fight->magic.size(),
            fight->turn.action_points);
        return;
    }
    const auto& settled = std::get<parser::Settled>(page);
    common::log::debug(
        battle::LOG_TARGET,
        "battle: settled ({}), {} log line(s), end-tokens: {}",
        ruzad_ived::plugins::battle::settled_kind_log_form(settled.kind),
        settled.log.size(),
        settled.end.has_value());
}

} // namespace

void ingest_battle_page(
    battle::BattleRecord& battle,
    event_sink::EventSink& sink,
    parser::BattlePage page,
    std::string_view body)
{
    (void)body; // the side features read the page's globals from it
    log_page(page);
    if (!battle::page_slot::store_battle_page(battle.page, page))
    {
        return;
    }
    sink.emit(PAGE_EVENT, nlohmann::json(parser::battle_page_json(page)));
}

} // namespace rozuz_ovezoz::plugins::battle_attack
