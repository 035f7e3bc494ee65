#pragma once

// The battle page intake: the one place where a parsed battle page becomes
// shared state. It keeps the latest page in the battle record's page slot
// and tells the front end with "battle:page" when the page changed.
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

#include "rozuz_ovezoz/event_sink.hpp"
#include "rozuz_ovezoz/plugins/battle/battle.hpp"
#include "rozuz_ovezoz/plugins/boss_sightings/boss_sightings.hpp"
#include "rozuz_ovezoz/util.hpp"
#include "ruzad_ived/page/battle/parser.hpp"

namespace rozuz_ovezoz::plugins::battle_attack
{

inline constexpr std::string_view PAGE_EVENT = "battle:page";
inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::battle_attack";
inline constexpr std::string_view ATTACK_SLOT = "battle.attack";

// The attack check's state and what it tells the user through; the battle
// plugin's init owns it.
struct AttackRecord
{
    // The fight id of the last fight examined.
    util::Mutex<std::optional<std::string>> last_fight;
    // A client line of the system kind `attack`.
    std::function<void(std::string)> chat_line;
    // The Telegram message (title, body), when the user asked for attacks.
    std::function<void(std::string, std::string)> telegram;
};

struct LogParticipant
{
    std::string name;
    std::uint8_t side = 0;
    std::optional<std::uint16_t> x;
    bool operator==(const LogParticipant&) const = default;
};

struct Attacker
{
    std::string name;
    std::optional<std::uint16_t> x;
    std::uint32_t count = 1;
    bool operator==(const Attacker&) const = default;
};

// False when the slot holds exactly `key`; otherwise stores it, true.
bool replace_if_changed(std::optional<std::string>& slot, std::string_view key);

// The participant parts [1, side, name, x?] of one log entry, in order.
[[nodiscard]] std::vector<LogParticipant> log_participants(const nlohmann::json& entry);

[[nodiscard]] bool mentions_attack(std::string_view text);

// The attackers of a fight of kind «нападение» in which the character
// defends; none otherwise.
[[nodiscard]] std::optional<std::vector<Attacker>> detect_attackers(
    std::string_view kind,
    const std::vector<LogParticipant>& participants,
    std::string_view own_name,
    std::string_view enemy_name);

// "A, B [3] ×2", at most five names and " +N" for the rest.
[[nodiscard]] std::string format_attackers(const std::vector<Attacker>& attackers);
// "Нападение: …".
[[nodiscard]] std::string attack_notice_text(const std::vector<Attacker>& attackers);

// The kind of the fight from the opening entry's "…начался (…)" text; empty
// when no group qualifies.
[[nodiscard]] std::string fight_kind_text(std::string_view after_began);

// The check of one turn page: once per fight, the opening log entry read
// from the decoded page text.
void check_attack(
    AttackRecord& record,
    const ruzad_ived::page::battle::parser::InProgress& page,
    std::string_view text);

// The side features the intake feeds; the battle plugin's init owns them.
struct IntakeSides
{
    AttackRecord attack;
    boss_sightings::SightingsRecord sightings;
};

// `body` is the page as the game sent it (windows-1251). A page equal to the
// stored one changes nothing and emits nothing. With `sides`, a turn page of
// a new fight is checked for an attack and every page for bosses first.
void ingest_battle_page(
    battle::BattleRecord& battle,
    event_sink::EventSink& sink,
    ruzad_ived::page::battle::parser::BattlePage page,
    std::string_view body,
    IntakeSides* sides = nullptr);

} // namespace rozuz_ovezoz::plugins::battle_attack
