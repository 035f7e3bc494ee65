#pragma once

// The values that cross the border of the action sequence runner: what a
// step answers, how a run ends, the runner's commands, the run record with
// its published form, and the pause state. The runner and its control live
// in `sequences::runner` and `sequences::control`.
//
// Thread: any; plain values.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace rozuz_ovezoz::sequences
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::sequences";
inline constexpr std::string_view PAUSE_SLOT = "sequences.pause";
inline constexpr std::string_view NOT_IN_BUILD = "функция недоступна в этой сборке";
inline constexpr std::string_view DROPPED_TEXT = "действие сброшено (смена персонажа или выход)";

using ruzad_ived::plugins::sequences::records::ActionSequence;
using ruzad_ived::plugins::sequences::records::ActionStep;

namespace outcome
{
struct Done
{
    bool operator==(const Done&) const = default;
};

struct Stopped
{
    bool operator==(const Stopped&) const = default;
};

struct Failed
{
    std::string text;
    bool operator==(const Failed&) const = default;
};

// Remembered, and the run goes on.
struct Incomplete
{
    std::string text;
    bool operator==(const Incomplete&) const = default;
};

// The same step again, after a pending pause.
struct Interrupted
{
    bool operator==(const Interrupted&) const = default;
};

struct SkipTo
{
    std::size_t index = 0;
    bool operator==(const SkipTo&) const = default;
};

struct FinishEarly
{
    std::string note;
    bool operator==(const FinishEarly&) const = default;
};

struct ReplaceStep
{
    ActionStep step;
    bool operator==(const ReplaceStep&) const = default;
};
} // namespace outcome

using StepOutcome = std::variant<
    outcome::Done,
    outcome::Stopped,
    outcome::Failed,
    outcome::Incomplete,
    outcome::Interrupted,
    outcome::SkipTo,
    outcome::FinishEarly,
    outcome::ReplaceStep>;

// "Done", "Failed(…)" and so on, for log lines and test messages.
[[nodiscard]] std::string outcome_debug(const StepOutcome& outcome);

namespace result
{
struct Completed
{
    bool operator==(const Completed&) const = default;
};

// (step index, text) of each step that answered `Incomplete`, in order.
struct CompletedWithFailures
{
    std::vector<std::pair<std::size_t, std::string>> incomplete;
    bool operator==(const CompletedWithFailures&) const = default;
};

struct Stopped
{
    bool operator==(const Stopped&) const = default;
};

struct Failed
{
    std::string text;
    bool operator==(const Failed&) const = default;
};
} // namespace result

using RunResult = std::variant<result::Completed, result::CompletedWithFailures, result::Stopped, result::Failed>;
using DoneReply = rt::OneshotSender<RunResult>;

namespace command
{
struct Run
{
    ActionSequence sequence;
    std::optional<DoneReply> done;
};

struct Stop
{};

struct Pause
{};

struct Resume
{};
} // namespace command

// The message of "sequence command".
using SequenceCommand = std::variant<command::Run, command::Stop, command::Pause, command::Resume>;

enum class SequencePhase : std::uint8_t
{
    Running,
    WaitingManual,
    Paused,
    Done,
    Failed,
    Stopped,
};

// "running", "waitingManual", "paused", "done", "failed", "stopped".
[[nodiscard]] std::string_view phase_text(SequencePhase phase);

// The run record the runner keeps and publishes.
struct SequenceRun
{
    std::string sequence_id;
    std::string name;
    std::vector<std::string> steps;
    std::string detail;
    // Named by the stop line when present; not published.
    std::optional<std::string> stop_reason;
    // A series' progress ("использовано 2/5"); not published, the runner
    // names it in its step lines.
    std::optional<std::string> repetition_text;
    std::size_t step_index = 0;
    bool quiet = false;
    bool pause_requested = false;
    SequencePhase phase = SequencePhase::Running;
};

// {"sequenceId", "name", "stepIndex", "steps", "phase", "detail", "quiet",
// "pauseRequested"}.
[[nodiscard]] nlohmann::ordered_json run_json(const SequenceRun& run);
// {"run": null} or {"run": run_json}.
[[nodiscard]] nlohmann::ordered_json state_json(const std::optional<SequenceRun>& run);

// The byte behind "sequences.pause": 0 not paused, 1 a run is paused, 2 a
// quiet sequence runs inside the paused one.
enum class PauseState : std::uint8_t
{
    NotPaused = 0,
    Paused = 1,
    NestedRun = 2,
};

// The pacing delay before a step: drawn between the bounds (ms), or fixed.
struct Pacing
{
    std::uint32_t min_ms = 1000;
    std::uint32_t max_ms = 1500;
    std::optional<std::uint32_t> fixed_ms;
};

// "trip.locate": the last return to the map a castle trip started to learn
// where the character stands before planning its way back.
inline constexpr std::string_view TRIP_LOCATE_SLOT = "trip.locate";

struct TripLocate
{
    std::optional<rt::Instant> started;
    // Set while the locate task runs.
    std::shared_ptr<std::atomic<bool>> running;
};

} // namespace rozuz_ovezoz::sequences
