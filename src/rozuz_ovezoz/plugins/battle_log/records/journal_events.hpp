#pragma once

// The battle journal's two events: "battle:journal" (one new entry) and
// "battle:journal-stats" (the tally's counts), and the journal's line form.
// The journal file and the tally store that decide what to announce live with
// the journals.
//
// Two forms of one entry: the event payload (a JSON value, keys in byte
// order) and the journal line (`encode_battle_journal_entry`: compact, keys in
// declaration order, "kind" first). The line reader is strict: a repeated or
// missing required key, a wrong type or a number out of its width fails the
// line; keys it does not know are ignored.
//
// Thread: any; pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "ruzad_ived/plugins/battle/battle.hpp"

namespace rozuz_ovezoz::plugins::battle_log::journal_events
{

inline constexpr std::string_view BATTLE_JOURNAL_EVENT = "battle:journal";
inline constexpr std::string_view BATTLE_JOURNAL_STATS_EVENT = "battle:journal-stats";

// What held the first step back, and why the battle automation stopped: the
// battle vocabulary's own, written as it writes them.
using ruzad_ived::plugins::battle::PauseSource;
using ruzad_ived::plugins::battle::stop_reason_log_form;
using ruzad_ived::plugins::battle::StopReason;
namespace stop = ruzad_ived::plugins::battle::stop;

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

void to_json(nlohmann::json& out, PauseLiftReason reason);
void to_json(nlohmann::json& out, Outcome outcome);

struct FightStarted
{
    std::string opponent{};
    std::optional<std::uint16_t> level{}; // null when unknown, never 0 for unknown
    bool is_bot = false;
    std::uint32_t foes = 0;
    bool operator==(const FightStarted&) const = default;
};

struct OpponentChanged
{
    std::string opponent{};
    std::optional<std::uint16_t> level{};
    bool is_bot = false;
    bool operator==(const OpponentChanged&) const = default;
};

struct Captcha
{
    bool operator==(const Captcha&) const = default;
};

struct Stopped
{
    StopReason reason{};
    bool operator==(const Stopped&) const = default;
};

struct FirstStepPause
{
    std::optional<std::uint32_t> minutes{};
    PauseSource source = PauseSource::FirstStep;
    bool operator==(const FirstStepPause&) const = default;
};

struct PauseSkipped
{
    PauseSource source = PauseSource::FirstStep;
    bool operator==(const PauseSkipped&) const = default;
};

struct FightPaused
{
    bool operator==(const FightPaused&) const = default;
};

struct FightPauseLifted
{
    PauseLiftReason reason = PauseLiftReason::FightEnded;
    bool operator==(const FightPauseLifted&) const = default;
};

struct TimedResumeLanded
{
    std::int64_t error_secs = 0; // negative when the resume came early
    bool operator==(const TimedResumeLanded&) const = default;
};

struct Halted
{
    std::string reason{};
    bool operator==(const Halted&) const = default;
};

struct Finished
{
    Outcome outcome = Outcome::Victory;
    std::optional<std::uint32_t> exp{};
    std::optional<std::uint32_t> damage{};
    std::optional<std::string> fid{}; // the member is left out when absent
    bool operator==(const Finished&) const = default;
};

struct ExpCapped
{
    std::string fid{};
    std::uint32_t received = 0;
    bool operator==(const ExpCapped&) const = default;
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
    bool operator==(const BattleJournalEntry&) const = default;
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

// ---- The journal line ----

// The entry with its keys in declaration order ("ts_ms", "event"; "kind"
// first inside), as the journal commands answer it.
[[nodiscard]] nlohmann::ordered_json battle_journal_entry_json(const BattleJournalEntry& entry);

// Compact JSON of the entry, keys in declaration order, no line terminator.
// Fails only for a text that is not valid UTF-8 (the writer's error).
[[nodiscard]] std::expected<std::string, std::string> encode_battle_journal_entry(const BattleJournalEntry& entry);

// One line: exactly one JSON object (white space around it allowed).
[[nodiscard]] common::record_reader::Result<BattleJournalEntry> parse_battle_journal_line(std::string_view line);

// The entries of the lines that read, in order; the others are passed over.
[[nodiscard]] std::vector<BattleJournalEntry> parse_battle_journal_lines(std::span<const std::string> lines);

// ---- The verdicts ----

// Exact, case-sensitive names; a stop reason is an object tagged by "kind"
// whose members may come in any order (a repeat needs the strict parse).
[[nodiscard]] common::record_reader::Result<StopReason> read_stop_reason(const nlohmann::json& value);
[[nodiscard]] common::record_reader::Result<PauseSource> read_pause_source(const nlohmann::json& value);
[[nodiscard]] common::record_reader::Result<PauseLiftReason> read_pause_lift_reason(const nlohmann::json& value);
[[nodiscard]] common::record_reader::Result<Outcome> read_outcome(const nlohmann::json& value);

void emit_battle_journal(events::event_sink::EventSink& sink, const BattleJournalEntry& entry);
void emit_battle_journal_stats(events::event_sink::EventSink& sink, const BattleStats& stats);

} // namespace rozuz_ovezoz::plugins::battle_log::journal_events
