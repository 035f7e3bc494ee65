#pragma once

// The battle journal's two events: "battle:journal" (one new entry) and
// "battle:journal-stats" (the tally's counts). The journal file and the tally
// store that decide what to announce live with the journals.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/event_sink.hpp"

namespace rozuz_ovezoz::events::battle_journal
{

inline constexpr std::string_view BATTLE_JOURNAL_EVENT = "battle:journal";
inline constexpr std::string_view BATTLE_JOURNAL_STATS_EVENT = "battle:journal-stats";

// What held the first step back; written "first_step", "first_damage",
// "start_delay", "ally".
enum class PauseSource
{
    FirstStep,
    FirstDamage,
    StartDelay,
    Ally,
};

// Why a fight pause ended; written "fight_ended", "resumed".
enum class PauseLiftReason
{
    FightEnded,
    Resumed,
};

// Written "victory", "defeat", "draw".
enum class Outcome
{
    Victory,
    Defeat,
    Draw,
};

void to_json(nlohmann::json& out, PauseSource source);
void to_json(nlohmann::json& out, PauseLiftReason reason);
void to_json(nlohmann::json& out, Outcome outcome);

// Why the battle automation stopped; an object tagged by "kind".
namespace stop
{

struct Instant
{};

struct AfterFirstStep
{};

struct AfterDamage
{};

struct HpBelow
{
    std::uint8_t threshold = 0; // percent
    std::uint32_t current = 0;
    std::uint32_t max = 0;
};

struct MpBelow
{
    std::uint8_t threshold = 0; // percent
    std::uint32_t current = 0;
    std::uint32_t max = 0;
};

struct BloodyAttack
{
    std::uint8_t trauma = 0;
};

struct PvpAttack
{};

struct GaveUp
{};

struct GiveUpUnavailable
{};

} // namespace stop

using StopReason = std::variant<
    stop::Instant,
    stop::AfterFirstStep,
    stop::AfterDamage,
    stop::HpBelow,
    stop::MpBelow,
    stop::BloodyAttack,
    stop::PvpAttack,
    stop::GaveUp,
    stop::GiveUpUnavailable>;

namespace stop
{
// Beside the variants, where lookup for the variant finds it.
void to_json(nlohmann::json& out, const StopReason& reason);
} // namespace stop

struct FightStarted
{
    std::string opponent{};
    std::optional<std::uint16_t> level{}; // null when unknown, never 0 for unknown
    bool is_bot = false;
    std::uint32_t foes = 0;
};

struct OpponentChanged
{
    std::string opponent{};
    std::optional<std::uint16_t> level{};
    bool is_bot = false;
};

struct Captcha
{};

struct Stopped
{
    StopReason reason{};
};

struct FirstStepPause
{
    std::optional<std::uint32_t> minutes{};
    PauseSource source = PauseSource::FirstStep;
};

struct PauseSkipped
{
    PauseSource source = PauseSource::FirstStep;
};

struct FightPaused
{};

struct FightPauseLifted
{
    PauseLiftReason reason = PauseLiftReason::FightEnded;
};

struct TimedResumeLanded
{
    std::int64_t error_secs = 0; // negative when the resume came early
};

struct Halted
{
    std::string reason{};
};

struct Finished
{
    Outcome outcome = Outcome::Victory;
    std::optional<std::uint32_t> exp{};
    std::optional<std::uint32_t> damage{};
    std::optional<std::string> fid{}; // the member is left out when absent
};

struct ExpCapped
{
    std::string fid{};
    std::uint32_t received = 0;
};

// One journal event; an object tagged by "kind".
using BattleJournalEvent = std::variant<
    FightStarted,
    OpponentChanged,
    Captcha,
    Stopped,
    FirstStepPause,
    PauseSkipped,
    FightPaused,
    FightPauseLifted,
    TimedResumeLanded,
    Halted,
    Finished,
    ExpCapped>;

void to_json(nlohmann::json& out, const BattleJournalEvent& event);

struct BattleJournalEntry
{
    std::uint64_t ts_ms = 0; // Unix milliseconds
    BattleJournalEvent event{};
};

void to_json(nlohmann::json& out, const BattleJournalEntry& entry);

// The tally's counts, all that reaches the front end of it.
struct BattleStats
{
    std::uint64_t wins = 0;
    std::uint64_t losses = 0;
    std::uint64_t draws = 0;
    std::uint64_t enemies = 0;
    bool operator==(const BattleStats&) const = default;
};

void to_json(nlohmann::json& out, const BattleStats& stats);

void emit_battle_journal(event_sink::EventSink& sink, const BattleJournalEntry& entry);
void emit_battle_journal_stats(event_sink::EventSink& sink, const BattleStats& stats);

} // namespace rozuz_ovezoz::events::battle_journal
