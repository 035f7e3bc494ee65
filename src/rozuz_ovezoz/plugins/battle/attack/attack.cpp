/*
 * Turns a parsed battle page into side-feature input, a stored page and a front-end event.
 * ingest_battle_page is the entry point: it logs the page, reads the page's fight log once, hands
 * the result to the battle log feed and to the attack check, then lets the boss sightings see the
 * page. Only after that does it try to store the page, and a page the slot does not take ends the
 * intake without an event. The attack check remembers the last fight id under its own lock, so
 * repeated pages of one fight get past that check once.
 */
#include "rozuz_ovezoz/plugins/battle/attack/attack.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/battle/driver.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/names.hpp"

namespace rozuz_ovezoz::plugins::battle::attack
{

namespace
{

namespace parser = ruzad_ived::plugins::battle::page::parser;

void log_page(const parser::BattlePage& page)
{
    // The level is tested first so that a disabled debug log costs neither the variant lookup nor
    // the temporary damage string.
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
    // BattlePage is read here as having two alternatives; std::get would throw on a third, so a
    // new page kind needs a branch of its own before this line.
    const auto& settled = std::get<parser::Settled>(page);
    common::log::debug(
        battle::LOG_TARGET,
        "battle: settled ({}), {} log line(s), end-tokens: {}",
        ruzad_ived::plugins::battle::settled_kind_log_form(settled.kind),
        settled.log.size(),
        settled.end.has_value());
}

using nlohmann::json;

constexpr std::size_t SHOWN_ATTACKERS = 5;

} // namespace

// An empty slot counts as different from any key, so the first call stores its key and answers
// true even when that key is an empty string.
bool replace_if_changed(std::optional<std::string>& slot, std::string_view key)
{
    if (slot && *slot == key)
    {
        return false;
    }
    slot = std::string(key);
    return true;
}

// The tail sums the counts of the hidden entries, not the entries themselves. Seven attackers
// whose last two have counts 2 and 1 show five names and then " +3".
std::string format_attackers(const std::vector<Attacker>& attackers)
{
    std::string out;
    for (std::size_t i = 0; i < attackers.size() && i < SHOWN_ATTACKERS; ++i)
    {
        const auto& a = attackers[i];
        if (i > 0)
        {
            out += ", ";
        }
        out += battle::driver_pieces::clean_name(a.name);
        if (a.x)
        {
            out += fmt::format(" [{}]", *a.x);
        }
        if (a.count > 1)
        {
            out += fmt::format(" ×{}", a.count);
        }
    }
    if (attackers.size() > SHOWN_ATTACKERS)
    {
        std::uint64_t rest = 0;
        for (std::size_t i = SHOWN_ATTACKERS; i < attackers.size(); ++i)
        {
            rest += attackers[i].count;
        }
        // Hidden entries whose counts add up to zero leave no tail, so the text never ends in "
        // +0".
        if (rest > 0)
        {
            out += fmt::format(" +{}", rest);
        }
    }
    return out;
}

std::string attack_notice_text(const std::vector<Attacker>& attackers)
{
    return fmt::format("{}: {}", "Нападение", format_attackers(attackers));
}

// The fight id is recorded before the opening entry is looked for. A fight whose first entry is
// out of view, or which is no attack on us, is therefore not examined again on its next page.
void check_attack(AttackRecord& record, const parser::InProgress& page, const std::optional<PageLog>& log)
{
    {
        // The lock lives only in this inner block, so the log reading and the chat and Telegram
        // callbacks below run without holding it.
        auto last = locks::lock_named(record.last_fight, ATTACK_SLOT);
        if (!replace_if_changed(*last, page.fight_id))
        {
            return;
        }
    }
    const auto opening = read_opening_entry(log);
    if (!opening)
    {
        common::log::debug(LOG_TARGET, "battle attack: fight {} — its first log entry isn't in view", page.fight_id);
        return;
    }
    const std::string& kind = opening->kind;
    const auto attackers = detect_attackers(kind, opening->participants, page.own.name, page.enemy.name);
    if (!attackers)
    {
        // Having no attackers has two causes that are logged apart: an attack in which we are not
        // the defending side, at info level, and a fight of another kind, at debug level.
        if (mentions_attack(kind))
        {
            common::log::info(
                LOG_TARGET,
                "battle attack: fight {} «{}» — we aren't the defending side, not announced",
                page.fight_id,
                kind);
        }
        else
        {
            common::log::debug(LOG_TARGET, "battle attack: fight {} «{}» — not an attack", page.fight_id, kind);
        }
        return;
    }
    const std::string notice = attack_notice_text(*attackers);
    common::log::info(LOG_TARGET, "battle attack: fight {} — {}", page.fight_id, notice);
    if (record.chat_line)
    {
        record.chat_line(notice);
    }
    if (record.telegram)
    {
        // The title travels separately here, so the body is the bare list and not the notice,
        // which already starts with that word.
        record.telegram("Нападение", format_attackers(*attackers));
    }
}

namespace
{

// The vitals are tied to a position in the fight log: the log's declared value, or 0 when the
// page's log could not be read.
battle_log::FightLogVitals log_vitals(const parser::Combatant& own, const std::optional<PageLog>& log)
{
    return battle_log::FightLogVitals{
        .after = log ? log->declared : 0,
        .hp = own.hp,
        .hp_max = own.hp_max,
        .mp = own.mp,
        .mp_max = own.mp_max};
}

// The page's global `name` when it is an array; none when missing or unreadable.
std::optional<json::array_t> array_global(std::string_view text, std::string_view name)
{
    const auto literal = ruzad_ived::page::jsglobals::find_js_global(text, name, '[', ']');
    if (!literal)
    {
        return std::nullopt;
    }
    auto value = ruzad_ived::page::jsglobals::parse_js_value(*literal);
    if (!value || !value->is_array())
    {
        return std::nullopt;
    }
    return std::move(value->get_ref<json::array_t&>());
}

} // namespace

battle_log::BattleLogPage battle_log_page(
    const parser::BattlePage& page,
    const std::optional<PageLog>& log,
    std::string_view text)
{
    battle_log::BattleLogPage out;
    out.fid = parser::fight_id(page);
    // The two sides, as the fight's log pages name them too.
    if (auto g1 = array_global(text, "lives_g1"))
    {
        out.g1 = json(std::move(*g1));
        // The second side is looked up only when the first was found, so g2 is never filled
        // without g1.
        if (auto g2 = array_global(text, "lives_g2"))
        {
            out.g2 = json(std::move(*g2));
        }
    }
    if (log)
    {
        out.entries = battle_log::PageEntries{.entries = log->entries, .newest = log->declared};
    }
    if (const auto* fight = std::get_if<parser::InProgress>(&page))
    {
        // A turn page is complete at this point; the table, experience, ended flag and outcome
        // below are filled from settled pages only.
        out.vitals = log_vitals(fight->own, log);
        return out;
    }
    const auto& settled = std::get<parser::Settled>(page);
    if (settled.own)
    {
        out.vitals = log_vitals(*settled.own, log);
    }
    out.stat_rows = array_global(text, "list").value_or(json::array_t{});
    out.exp = settled.end ? battle::driver_pieces::parse_u32_text(settled.end->fexp) : std::nullopt;
    // A settled page does not by itself mean the fight is over: the two waiting variants leave
    // this flag false.
    out.ended = settled.kind.variant != parser::SettleKind::Variant::waiting_or_timeout &&
                settled.kind.variant != parser::SettleKind::Variant::waiting_end;
    out.outcome = battle::driver_pieces::fight_outcome(settled.log, settled.own);
    return out;
}

void ingest_battle_page(
    battle::BattleRecord& battle,
    events::event_sink::EventSink& sink,
    parser::BattlePage page,
    std::string_view text,
    std::uint64_t read_in)
{
    log_page(page);
    // The shared pointer is copied and the lock released within this statement. The copy keeps the
    // side features alive for the whole intake, even if the record's pointer is replaced
    // meanwhile.
    const std::shared_ptr<IntakeSides> sides = *locks::lock_named(battle.intake_sides, battle::INTAKE_SIDES_SLOT);
    if (sides)
    {
        const std::string& fight_id = parser::fight_id(page);
        const auto* fight = std::get_if<parser::InProgress>(&page);
        // An empty std::function throws when called, so both callbacks are tested before use. A
        // page without a fight id goes neither to the feed nor to the attack check.
        const bool feed = !fight_id.empty() && sides->log.enabled && sides->log.enabled() && sides->log.send;
        const bool attack = fight != nullptr && !fight_id.empty();
        if (feed || attack)
        {
            // Read once for both.
            const auto log = ruzad_ived::plugins::battle::page::log::read_battle_page_log_text(text);
            if (feed)
            {
                sides->log.send(battle_log_page(page, log, text));
            }
            if (attack)
            {
                check_attack(sides->attack, *fight, log);
            }
        }
        (void)boss_sightings::sightings_step(sides->sightings, page);
    }
    // Storing comes after the side features, so they also see a page that is refused here. The
    // page is passed on without a move because the event below still needs it.
    if (!battle::page_slot::store_battle_page(battle.page, page, read_in))
    {
        return;
    }
    sink.emit(PAGE_EVENT, parser::battle_page_json(page));
}

} // namespace rozuz_ovezoz::plugins::battle::attack
