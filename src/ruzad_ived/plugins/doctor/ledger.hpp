#pragma once

// The trauma ledger: the own character's traumas seen in the effect feed,
// told apart across readings by kind and deadline (the reading's time plus
// the seconds left, within 60 s), so that each reading tells which kinds
// were newly received and which running ones went missing. Pure.
//
// Thread: the caller's; the heal watch keeps one under its own lock.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "ruzad_ived/plugins/doctor/settings/doctor_auto_heal.hpp"
#include "ruzad_ived/plugins/player_info/page/self_info.hpp"

namespace ruzad_ived::plugins::doctor::ledger
{

using PlayerEffect = player_info::page::self_info::ActiveEffect;
using TraumaKind = settings::doctor_auto_heal::TraumaGrade;

// Two readings of one trauma differ by at most this many seconds.
inline constexpr std::int64_t DEADLINE_SLACK_SEC = 60;

enum class Role : std::uint8_t
{
    // The first trauma of an effect: the one whose seconds the effect shows.
    Primary,
    // A further trauma of a stacked effect.
    Copy,
};

struct LedgerEntry
{
    Role role = Role::Primary;
    // Unix seconds.
    std::int64_t deadline = 0;
    bool matched = false;
    bool missing = false;
    // Reported missing once; never cleared.
    bool missing_reported = false;
    TraumaKind kind = TraumaKind::Light;

    friend bool operator==(const LedgerEntry&, const LedgerEntry&) = default;
};

struct TraumaLedger
{
    // In the order they were added.
    std::vector<LedgerEntry> entries;
    bool primed = false;
    // The source of the observation that last carried a trauma.
    std::string_view last_label;
    // The trauma effects of the latest observation that had any.
    std::optional<std::vector<PlayerEffect>> last_set;
};

struct LedgerOutcome
{
    std::set<TraumaKind> received;
    std::set<TraumaKind> missing;
    bool primed_before = false;

    friend bool operator==(const LedgerOutcome&, const LedgerOutcome&) = default;
};

// The kind of a trauma effect (codes 1 battle, 2 hard, 3 medium, 4 light);
// none for every other code.
[[nodiscard]] std::optional<TraumaKind> trauma_kind(std::uint16_t code);

// The traumas a stacked effect stands for: its size text trimmed, one
// leading "+" skipped, decimal digits from 2 to 255; anything else is 1.
[[nodiscard]] unsigned effect_stack_size(std::string_view size);

[[nodiscard]] TraumaLedger empty_ledger();

// One reading at `now` (Unix seconds) of all the character's effects.
[[nodiscard]] LedgerOutcome observe_traumas(
    TraumaLedger& ledger,
    std::span<const PlayerEffect> effects,
    std::int64_t now);

// Keeps a non-empty list of the reading's trauma effects as the last set.
void remember_last_set(TraumaLedger& ledger, std::vector<PlayerEffect> traumas, std::string_view label);

} // namespace ruzad_ived::plugins::doctor::ledger
