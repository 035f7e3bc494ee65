#pragma once

// The control surface of the action sequence runner: starting a sequence,
// the commands on "sequence command", the refusal of manual actions while a
// run goes on, the published state, and the clean-up of queued starts when
// a paused run stops.
//
// Thread: any; each call holds "sequences.pause" or the state lock only for
// its read or write.

#include <cstdint>
#include <optional>
#include <string>

#include "rozuz_ovezoz/sequences/ports.hpp"
#include "rozuz_ovezoz/sequences/sequences.hpp"

namespace rozuz_ovezoz::sequences::control
{

inline constexpr std::string_view REFUSAL_TEXT =
    "Выполняется последовательность команд — ручные действия заблокированы. Нажмите «Стоп», чтобы прервать её.";

[[nodiscard]] locks::MutexGuard<PauseState> lock_sequences_pause(rozuz_ovezoz::sequences::SequencesRecord& sequences);

// Puts the command on the channel; "sequence command send: channel closed"
// once the runner is gone.
[[nodiscard]] std::expected<void, std::string> send_sequence_command(
    rozuz_ovezoz::sequences::SequencesRecord& sequences,
    SequenceCommand command);

// Hands the sequence to the runner, or refuses it: "последовательность
// пуста", "последовательность уже выполняется", "«…» на паузе — продолжите
// или остановите её"; a refused `done` closes without a value.
[[nodiscard]] std::expected<void, std::string> start_sequence(
    rozuz_ovezoz::sequences::SequencesRecord& sequences,
    ActionSequence sequence,
    std::optional<DoneReply> done);

// The refusal text while a run goes on and is not paused.
[[nodiscard]] std::optional<std::string> refuse_while_sequence_runs(
    rozuz_ovezoz::sequences::SequencesRecord& sequences);

// A copy of the published {"run": …}.
[[nodiscard]] nlohmann::json read_sequences_state(rozuz_ovezoz::sequences::SequencesRecord& sequences);

// Stores the record and emits "sequences:state".
void publish_sequences_state(const ports::SequencePorts& ports, const SequenceRun& run);

// The log and chat lines of one refused queued start.
void reject_queued_sequence(const ports::SequencePorts& ports, const ActionSequence& sequence);

// Under "sequences.pause": refuses every queued Run, drops the other
// commands and sets the pause byte to 0.
void drain_sequence_commands(const ports::SequencePorts& ports, rt::Receiver<SequenceCommand>& commands);

// Posts a client chat line of a run with its kind byte: the sequence's
// `chat_kind`, or the fixed byte a step's own lines carry.
void post_line(const ports::SequencePorts& ports, std::string_view text, std::uint8_t kind);
// A warning line of a run: the alert mark and a kind byte.
void post_alert_line(const ports::SequencePorts& ports, std::string_view text, std::uint8_t kind);

} // namespace rozuz_ovezoz::sequences::control
