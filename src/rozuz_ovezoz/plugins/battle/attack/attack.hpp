#pragma once

// The battle page intake: the one place where a parsed battle page becomes
// shared state. It keeps the latest page in the battle record's page slot
// and tells the front end with "battle:page" when the page changed. On the
// way it feeds the side features the battle record carries: the battle log,
// the attack check and the boss sightings.
//
// Thread: the caller's (the page hook's or the dispatcher's); two intakes may
// run at once, each taking the slot's lock once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/battle_log.hpp"
#include "rozuz_ovezoz/plugins/boss_sightings/boss_sightings.hpp"
#include "ruzad_ived/plugins/battle/page/log.hpp"
#include "ruzad_ived/plugins/battle/page/opening.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"

namespace rozuz_ovezoz::plugins::battle::attack
{

inline constexpr std::string_view PAGE_EVENT = "battle:page";
inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::battle_attack";
inline constexpr std::string_view ATTACK_SLOT = "battle.attack";

// The attack check's state and what it tells the user through; the battle
// plugin's init owns it.
struct AttackRecord
{
    // The fight id of the last fight examined.
    locks::Mutex<std::optional<std::string>> last_fight;
    // A client line of the system kind `attack`.
    std::function<void(std::string)> chat_line;
    // The Telegram message (title, body), when the user asked for attacks.
    std::function<void(std::string, std::string)> telegram;
};

using ruzad_ived::plugins::battle::page::log::PageLog;
using ruzad_ived::plugins::battle::page::opening::Attacker;
using ruzad_ived::plugins::battle::page::opening::detect_attackers;
using ruzad_ived::plugins::battle::page::opening::fight_kind_text;
using ruzad_ived::plugins::battle::page::opening::log_participants;
using ruzad_ived::plugins::battle::page::opening::LogParticipant;
using ruzad_ived::plugins::battle::page::opening::mentions_attack;
using ruzad_ived::plugins::battle::page::opening::OpeningEntry;
using ruzad_ived::plugins::battle::page::opening::read_opening_entry;

// False when the slot holds exactly `key`; otherwise stores it, true.
bool replace_if_changed(std::optional<std::string>& slot, std::string_view key);

// "A, B [3] ×2", at most five names and " +N" for the rest.
[[nodiscard]] std::string format_attackers(const std::vector<Attacker>& attackers);
// "Нападение: …".
[[nodiscard]] std::string attack_notice_text(const std::vector<Attacker>& attackers);

// The check of one turn page: once per fight, the opening entry of the
// page's log (`read_battle_page_log_text` of the decoded page).
void check_attack(
    AttackRecord& record,
    const ruzad_ived::plugins::battle::page::parser::InProgress& page,
    const std::optional<PageLog>& log);

// ---- The battle log feed ----

// The battle log's side: its on flag and its channel.
struct LogFeed
{
    std::function<bool()> enabled;
    std::function<void(battle_log::BattleLogPage)> send;
};

// What one battle page shows the battle log; `text` is the page decoded from
// windows-1251. A settled page carries its "list" table (empty when unreadable),
// its experience, whether the fight is over and its outcome.
[[nodiscard]] battle_log::BattleLogPage battle_log_page(
    const ruzad_ived::plugins::battle::page::parser::BattlePage& page,
    const std::optional<PageLog>& log,
    std::string_view text);

// ---- The intake ----

// The side features every intake feeds; the battle plugin's init sets them
// in the battle record.
struct IntakeSides
{
    AttackRecord attack;
    boss_sightings::SightingsRecord sightings;
    LogFeed log;
};

// `text` is the page decoded from windows-1251 (decoded once by the caller,
// whose parse read it too). A page equal to the
// stored one changes nothing and emits nothing. With the record's sides set,
// the battle log is fed, a turn page of a new fight is checked for an attack
// and every page for bosses first. `read_in` is the slot's character epoch
// taken before the page was asked for or read; a page of a character that a
// switch or a logout has since left is not stored (`store_battle_page`).
void ingest_battle_page(
    battle::BattleRecord& battle,
    events::event_sink::EventSink& sink,
    ruzad_ived::plugins::battle::page::parser::BattlePage page,
    std::string_view text,
    std::uint64_t read_in);

} // namespace rozuz_ovezoz::plugins::battle::attack
