/*
 * Takes in a parsed battle page: logs it, runs the side checks, stores it and emits an event if
 * the store accepted it. The attack check finds the fight's opening entry in the page's log,
 * derives the fight kind and the participants from it, and sends a notice through the record's
 * callbacks. The side checks come before the store, so they also see pages that the store then
 * turns down.
 */
#include "rozuz_ovezoz/plugins/battle_attack/battle_attack.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/battle/driver.hpp"
#include "ruzad_ived/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::plugins::battle_attack
{

namespace
{

namespace parser = ruzad_ived::page::battle::parser;

void log_page(const parser::BattlePage& page)
{
    // Leaves early so that no arguments are built for a line that would not be written.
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
    // std::get throws on any other alternative, so a further page type would need its own branch
    // before this.
    const auto& settled = std::get<parser::Settled>(page);
    common::log::debug(
        battle::LOG_TARGET,
        "battle: settled ({}), {} log line(s), end-tokens: {}",
        ruzad_ived::plugins::battle::settled_kind_log_form(settled.kind),
        settled.log.size(),
        settled.end.has_value());
}

using nlohmann::json;

constexpr std::size_t SHORT_NAME = 18;
constexpr std::size_t SHOWN_ATTACKERS = 5;

// A listed name may be a cut form of the full one, so a prefix counts once it is longer than 18
// bytes. Sizes are in bytes: ten Cyrillic letters in UTF-8 make 20 and may match as a prefix,
// while nine make 18 and must match in full.
bool names(std::string_view listed, std::string_view full)
{
    return listed == full || (listed.size() > SHORT_NAME && full.starts_with(listed));
}

std::string trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
    {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Reads a non-negative integer given as a JSON number or as a string of digits: 7 and "007" both
// give 7. Negative numbers, fractions, signs and blanks give none.
std::optional<std::uint64_t> small_number(const json& value)
{
    if (value.is_number_unsigned())
    {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer())
    {
        const auto v = value.get<std::int64_t>();
        return v < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(v));
    }
    if (value.is_string())
    {
        const auto& text = value.get_ref<const std::string&>();
        // Nineteen digits are at most 9999999999999999999, which fits 64 unsigned bits, so stoull
        // cannot overflow; the digit check keeps it from throwing on other text.
        if (text.empty() || text.size() > 19 || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        {
            return std::nullopt;
        }
        return std::stoull(text);
    }
    return std::nullopt;
}

} // namespace

bool replace_if_changed(std::optional<std::string>& slot, std::string_view key)
{
    if (slot && *slot == key)
    {
        return false;
    }
    slot = std::string(key);
    return true;
}

std::vector<LogParticipant> log_participants(const json& entry)
{
    std::vector<LogParticipant> out;
    if (!entry.is_array())
    {
        return out;
    }
    for (const json& part : entry)
    {
        // The size is tested before indexing and each type before its get, which would throw on a
        // mismatch. A part of another shape is skipped without giving up the rest of the entry.
        if (!part.is_array() || part.size() < 3 || !part[0].is_number_integer() || part[0].get<std::int64_t>() != 1 ||
            !part[1].is_number_integer() || !part[2].is_string())
        {
            continue;
        }
        const auto side = part[1].get<std::int64_t>();
        // Checked before the narrowing cast, which would turn side 256 into 0.
        if (side < 0 || side > 255)
        {
            continue;
        }
        LogParticipant p{
            .name = part[2].get<std::string>(),
            .side = static_cast<std::uint8_t>(side),
            .x = std::nullopt};
        if (part.size() > 3)
        {
            // An x of "12" is kept as 12. Null or a number above 65535, such as 70000, keeps the
            // participant without x, while unreadable text such as "abc" drops the participant.
            const auto x = small_number(part[3]);
            if (!x && !part[3].is_null())
            {
                continue;
            }
            if (x && *x < 65536)
            {
                p.x = static_cast<std::uint16_t>(*x);
            }
        }
        out.push_back(std::move(p));
    }
    return out;
}

bool mentions_attack(std::string_view text)
{
    return ruzad_ived::names::lower_case(text).find("нападение") != std::string::npos;
}

std::optional<std::vector<Attacker>> detect_attackers(
    std::string_view kind,
    const std::vector<LogParticipant>& participants,
    std::string_view own_name,
    std::string_view enemy_name)
{
    if (!mentions_attack(kind))
    {
        return std::nullopt;
    }
    // Side 1 is the attacking side here, so the character defends when its name is listed under
    // another side.
    const bool defending = std::ranges::any_of(participants, [&](const LogParticipant& p) {
        return p.side != 1 && names(p.name, own_name);
    });
    if (!defending)
    {
        return std::nullopt;
    }
    std::vector<Attacker> out;
    for (const auto& p : participants)
    {
        if (p.side != 1)
        {
            continue;
        }
        // A cut enemy name is replaced by the page's full one before the search below, so both
        // spellings fall into one entry.
        const std::string name = names(p.name, enemy_name) ? std::string(enemy_name) : p.name;
        // Name and x together identify an attacker. Two "A" with x 3 and one "A" with x 4 give A/3
        // with count 2 and A/4 with count 1, in order of first appearance.
        const auto earlier = std::ranges::find_if(out, [&](const Attacker& a) { return a.name == name && a.x == p.x; });
        if (earlier != out.end())
        {
            ++earlier->count;
        }
        else
        {
            out.push_back(Attacker{.name = name, .x = p.x, .count = 1});
        }
    }
    if (out.empty())
    {
        return std::nullopt;
    }
    return out;
}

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
        out += battle::driver::clean_name(a.name);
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
        // Adds up attackers, not entries: with seven entries whose last two have counts 2 and 1,
        // the text ends in " +3".
        std::uint64_t rest = 0;
        for (std::size_t i = SHOWN_ATTACKERS; i < attackers.size(); ++i)
        {
            rest += attackers[i].count;
        }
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

// Returns the first innermost bracket group that is neither empty nor begins with a digit. For "
// (30) (Нападение)" the group "30" is passed over and "Нападение" is returned.
std::string fight_kind_text(std::string_view after)
{
    std::size_t pos = 0;
    while (true)
    {
        const auto open = after.find('(', pos);
        if (open == std::string_view::npos)
        {
            return {};
        }
        const auto close = after.find(')', open + 1);
        if (close == std::string_view::npos)
        {
            return {};
        }
        const auto next_open = after.find('(', open + 1);
        // Another bracket opens before this one closes, so the search restarts at the inner one:
        // "(a (b))" gives "b".
        if (next_open != std::string_view::npos && next_open < close)
        {
            pos = next_open;
            continue;
        }
        const std::string content = trim(after.substr(open + 1, close - open - 1));
        if (!content.empty() && !(content[0] >= '0' && content[0] <= '9'))
        {
            return content;
        }
        pos = close + 1;
    }
}

void check_attack(AttackRecord& record, const parser::InProgress& page, std::string_view text)
{
    {
        // The block ends the lock before the parsing and the callbacks. The id is stored before
        // the page is examined, so of two intakes with the same new fight one goes on, and a fight
        // whose opening entry is missing is not tried again on its next page. Only the last id is
        // kept: after A, B, A the first fight is examined again.
        auto last = util::lock_named(record.last_fight, ATTACK_SLOT);
        if (!replace_if_changed(*last, page.fight_id))
        {
            return;
        }
    }
    const auto not_in_view = [&] {
        common::log::debug(LOG_TARGET, "battle attack: fight {} — its first log entry isn't in view", page.fight_id);
    };
    const auto logs = parser::read_logs_global(text);
    if (!logs || logs->empty())
    {
        return not_in_view();
    }
    // Element 0 holds the entry count n and the entries follow it, the opening one at index n.
    // With n = 3 and three entries shown it is element 3; with n = 12 and three shown it is out of
    // view.
    const auto n = small_number((*logs)[0]);
    const std::size_t shown = logs->size() - 1;
    if (!n || *n == 0 || *n > shown)
    {
        return not_in_view();
    }
    const json& entry = (*logs)[static_cast<std::size_t>(*n)];
    if (!entry.is_array() || entry.empty())
    {
        return not_in_view();
    }
    std::optional<std::size_t> first_text;
    std::optional<std::string> kind_part;
    for (std::size_t i = 0; i < entry.size(); ++i)
    {
        if (!entry[i].is_string())
        {
            continue;
        }
        const auto& part = entry[i].get_ref<const std::string&>();
        if (!first_text)
        {
            first_text = i;
            // The first string of the entry must look like an opening line, otherwise element n is
            // not the start of a fight. The word that leads to the kind is looked for in later
            // strings only.
            if (part.size() < 6 || !part.starts_with("Бой") || part.find("между") == std::string::npos)
            {
                return not_in_view();
            }
            continue;
        }
        if (const auto at = part.find("начался"); at != std::string::npos)
        {
            kind_part = part.substr(at + std::string_view("начался").size());
            break;
        }
    }
    const auto participants = log_participants(entry);
    if (!first_text || !kind_part || participants.empty())
    {
        return not_in_view();
    }
    const std::string kind = fight_kind_text(*kind_part);
    const auto attackers = detect_attackers(kind, participants, page.own.name, page.enemy.name);
    if (!attackers)
    {
        // None from detect_attackers covers both another fight kind and an attack without the
        // character on the defending side; asking again picks the log level and wording.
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
    // Calling an empty std::function throws, so a callback that was not set is passed over.
    if (record.chat_line)
    {
        record.chat_line(notice);
    }
    if (record.telegram)
    {
        record.telegram("Нападение", format_attackers(*attackers));
    }
}

void ingest_battle_page(
    battle::BattleRecord& battle,
    event_sink::EventSink& sink,
    parser::BattlePage page,
    std::string_view body,
    IntakeSides* sides)
{
    log_page(page);
    if (sides != nullptr)
    {
        // An empty id would replace the remembered one and cause the same fight to be examined
        // twice.
        if (const auto* fight = std::get_if<parser::InProgress>(&page); fight != nullptr && !fight->fight_id.empty())
        {
            check_attack(sides->attack, *fight, ruzad_ived::page::text::decode_cp1251(body));
        }
        (void)boss_sightings::sightings_step(sides->sightings, page);
    }
    if (!battle::page_slot::store_battle_page(battle.page, page))
    {
        return;
    }
    // Emitted after the store, so a listener that turns to the slot does not find the page from
    // before this one.
    sink.emit(PAGE_EVENT, nlohmann::json(parser::battle_page_json(page)));
}

} // namespace rozuz_ovezoz::plugins::battle_attack
