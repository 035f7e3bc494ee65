/*
 * Turns the sequence values into text and JSON: an outcome into its debug form, a phase into its
 * published word, a run record into the object sent out. state_json wraps run_json, which takes
 * its phase word from phase_text. No state is kept; a call works from its argument alone.
 */
#include "rozuz_ovezoz/sequences/sequences.hpp"

#include <array>

#include <fmt/format.h>

namespace rozuz_ovezoz::sequences
{

std::string outcome_debug(const StepOutcome& outcome)
{
    return std::visit(
        []<class O>(const O& o) -> std::string {
            if constexpr (std::is_same_v<O, outcome::Done>)
            {
                return "Done";
            }
            else if constexpr (std::is_same_v<O, outcome::Stopped>)
            {
                return "Stopped";
            }
            else if constexpr (std::is_same_v<O, outcome::Failed>)
            {
                // {:?} quotes and escapes the text, so a line break inside it does not split the
                // log line.
                return fmt::format("Failed({:?})", o.text);
            }
            else if constexpr (std::is_same_v<O, outcome::Incomplete>)
            {
                return fmt::format("Incomplete({:?})", o.text);
            }
            else if constexpr (std::is_same_v<O, outcome::Interrupted>)
            {
                return "Interrupted";
            }
            else if constexpr (std::is_same_v<O, outcome::SkipTo>)
            {
                return fmt::format("SkipTo({})", o.index);
            }
            else if constexpr (std::is_same_v<O, outcome::FinishEarly>)
            {
                return fmt::format("FinishEarly({:?})", o.note);
            }
            else
            {
                // Gives only the position of the new step's kind in its variant, not its fields.
                return fmt::format("ReplaceStep({})", o.step.index());
            }
        },
        outcome);
}

std::string_view phase_text(SequencePhase phase)
{
    // The order must match SequencePhase, whose value is the index: Paused is 2 and gives
    // "paused". at() throws for a value above 5.
    constexpr std::array<std::string_view, 6> TEXTS{"running", "waitingManual", "paused", "done", "failed", "stopped"};
    return TEXTS.at(static_cast<std::size_t>(phase));
}

nlohmann::ordered_json run_json(const SequenceRun& run)
{
    nlohmann::ordered_json out;
    out["sequenceId"] = run.sequence_id;
    out["name"] = run.name;
    out["stepIndex"] = run.step_index;
    out["steps"] = run.steps;
    out["phase"] = phase_text(run.phase);
    out["detail"] = run.detail;
    out["quiet"] = run.quiet;
    out["pauseRequested"] = run.pause_requested;
    return out;
}

nlohmann::ordered_json state_json(const std::optional<SequenceRun>& run)
{
    nlohmann::ordered_json out;
    // The key is written even without a run, as an explicit null.
    out["run"] = run ? run_json(*run) : nlohmann::ordered_json(nullptr);
    return out;
}

} // namespace rozuz_ovezoz::sequences
