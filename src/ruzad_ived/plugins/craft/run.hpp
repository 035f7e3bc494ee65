#pragma once

// The craft run machine: for one event at a time, the next phase of a craft
// run and the steps the driver performs for it, with the craft sequence layer
// on top; the wire form of the driver's channel; the sequence check and the
// run summary the commands and the driver word.
//
// A run loops Processing -> Applying -> Cooldown until its count is reached,
// the resources run out, it is cancelled or it stops making progress;
// failures park it in Retrying, from which the retry ladder brings it back.
// Finishing is the last (wide) look at the workshop before the run ends.
//
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/craft/craft.hpp"
#include "ruzad_ived/plugins/craft/state.hpp"

namespace ruzad_ived::plugins::craft::run
{

using craft::CraftBuilding;
using craft::RecordedCraft;
using craft::ResAmount;
using craft::ResPair;
using state::CraftEndReason;
using state::CraftPlan;
using state::CraftRunMode;
using state::CraftRunPhase;
using state::ParkReason;

// ---- Outcomes of the queued actions ----------------------------------------

struct RecipeOffer
{
    std::string name{};
    // The workshop's apply request (the recipe's link); empty at the dwarf shop.
    std::string apply{};
    std::vector<std::uint32_t> sources{};
    std::uint64_t recipe_id = 0;
    ResAmount amount = 0;
    bool craftable = false;
    friend bool operator==(const RecipeOffer&, const RecipeOffer&) = default;
};

namespace process
{
struct Recipes
{
    std::vector<RecipeOffer> offers{};
    friend bool operator==(const Recipes&, const Recipes&) = default;
};

struct Cooking
{
    std::uint32_t seconds = 0;
    friend bool operator==(const Cooking&, const Cooking&) = default;
};

struct Captcha
{
    friend bool operator==(const Captcha&, const Captcha&) = default;
};

struct Empty
{
    friend bool operator==(const Empty&, const Empty&) = default;
};

struct Failed
{
    std::string text{};
    // The game had ended the session: the run waits for the next login.
    bool session_ended = false;
    friend bool operator==(const Failed&, const Failed&) = default;
};
} // namespace process

using ProcessOutcome =
    std::variant<process::Recipes, process::Cooking, process::Captcha, process::Empty, process::Failed>;

namespace apply
{
struct Made
{
    std::string result{};
    std::uint32_t cooldown = 0;
    friend bool operator==(const Made&, const Made&) = default;
};

struct Captcha
{
    friend bool operator==(const Captcha&, const Captcha&) = default;
};

struct Failed
{
    std::string text{};
    // The game had ended the session: the run waits for the next login.
    bool session_ended = false;
    friend bool operator==(const Failed&, const Failed&) = default;
};

struct Rejected
{
    friend bool operator==(const Rejected&, const Rejected&) = default;
};

struct ConsumedNone
{
    friend bool operator==(const ConsumedNone&, const ConsumedNone&) = default;
};
} // namespace apply

using ApplyOutcome = std::variant<apply::Made, apply::Captcha, apply::Failed, apply::Rejected, apply::ConsumedNone>;

// The text of a reply whose sender went away.
inline constexpr std::string_view REPLY_LOST = "ответ мастерской потерян";

// ---- Events ----------------------------------------------------------------

namespace event
{
struct RepeatRecorded
{
    RecordedCraft craft{};
    std::optional<std::uint32_t> remaining{};
    friend bool operator==(const RepeatRecorded&, const RepeatRecorded&) = default;
};

struct CraftAll
{
    std::vector<ResPair> selection{};
    friend bool operator==(const CraftAll&, const CraftAll&) = default;
};

struct Cancel
{
    friend bool operator==(const Cancel&, const Cancel&) = default;
};

struct Processed
{
    ProcessOutcome outcome{};
    friend bool operator==(const Processed&, const Processed&) = default;
};

struct Applied
{
    ApplyOutcome outcome{};
    friend bool operator==(const Applied&, const Applied&) = default;
};

struct RetryDue
{
    friend bool operator==(const RetryDue&, const RetryDue&) = default;
};

struct PageSeen
{
    friend bool operator==(const PageSeen&, const PageSeen&) = default;
};

struct CaptchaChanged
{
    bool active = false;
    friend bool operator==(const CaptchaChanged&, const CaptchaChanged&) = default;
};

struct PauseSequence
{
    friend bool operator==(const PauseSequence&, const PauseSequence&) = default;
};

struct ResumeSequence
{
    friend bool operator==(const ResumeSequence&, const ResumeSequence&) = default;
};

struct RunSequence
{
    CraftPlan plan{};
    friend bool operator==(const RunSequence&, const RunSequence&) = default;
};
} // namespace event

using CraftEvent = std::variant<
    event::RepeatRecorded,
    event::CraftAll,
    event::Cancel,
    event::Processed,
    event::Applied,
    event::RetryDue,
    event::PageSeen,
    event::CaptchaChanged,
    event::PauseSequence,
    event::ResumeSequence,
    event::RunSequence>;

// The channel's wire form (JSON messages):
//   "Cancel" | "PageSeen" | "RetryDue" | "PauseSequence" | "ResumeSequence"
//   {"Repeat": RecordedCraft}                      a hand craft, no bound
//   {"RepeatRecorded": {"craft": RecordedCraft, "remaining": u32|null}}
//   {"CraftAll": [[id, amount], ...]}
//   {"RunSequence": plan_message_json(plan)}
//   {"ProcessOutcome": "Empty" | {"Failed": text}}
//   {"ApplyOutcome": {"Failed": text}}
// Anything else reads as none.
[[nodiscard]] std::optional<CraftEvent> read_craft_event(const nlohmann::json& message);
[[nodiscard]] nlohmann::json repeat_recorded_message(
    const RecordedCraft& craft,
    std::optional<std::uint32_t> remaining);
// The plan with every step's recorded craft: {"id", "name", "building",
// "steps": [{"label", "bound", "craft"}]}.
[[nodiscard]] nlohmann::json plan_message_json(const CraftPlan& plan);
[[nodiscard]] nlohmann::json run_sequence_message(const CraftPlan& plan);
[[nodiscard]] nlohmann::json failed_process_message(std::string_view text);
[[nodiscard]] nlohmann::json empty_process_message();
[[nodiscard]] nlohmann::json failed_apply_message(std::string_view text);

// ---- Steps -----------------------------------------------------------------

namespace step
{
struct WorkshopProcess
{
    std::vector<std::uint32_t> source_ids{};
    std::vector<ResPair> pairs{};
    friend bool operator==(const WorkshopProcess&, const WorkshopProcess&) = default;
};

struct Process
{
    // A dwarf shop category, or the workshop's submission.
    std::variant<std::uint32_t, WorkshopProcess> what{};
    friend bool operator==(const Process&, const Process&) = default;
};

struct WorkshopApply
{
    std::string request{};
    std::vector<std::uint32_t> source_ids{};
    friend bool operator==(const WorkshopApply&, const WorkshopApply&) = default;
};

struct Apply
{
    // A dwarf recipe id, or the workshop's apply request.
    std::variant<std::uint64_t, WorkshopApply> what{};
    friend bool operator==(const Apply&, const Apply&) = default;
};

struct LogCraft
{
    ResAmount amount = 0;
    std::string name{};
    std::optional<std::string> game_text{};
    friend bool operator==(const LogCraft&, const LogCraft&) = default;
};

struct ReloadFrame
{
    std::uint8_t kind = 0;
    friend bool operator==(const ReloadFrame&, const ReloadFrame&) = default;
};

struct WideLook
{
    std::vector<std::uint32_t> source_ids{};
    friend bool operator==(const WideLook&, const WideLook&) = default;
};

struct ArmRetry
{
    std::uint32_t seconds = 0;
    friend bool operator==(const ArmRetry&, const ArmRetry&) = default;
};

struct RunEnded
{
    CraftEndReason reason = CraftEndReason::Done;
    bool was_all = false;
    bool rest_selected = false;
    friend bool operator==(const RunEnded&, const RunEnded&) = default;
};

struct SequenceStepBegins
{
    std::uint64_t index = 0;
    std::optional<std::uint32_t> bound{};
    friend bool operator==(const SequenceStepBegins&, const SequenceStepBegins&) = default;
};

// The step that ended, with the plan's name and length: a step ends once a
// few turns, and the whole plan is as long as the sequence.
struct SequenceStepEnded
{
    std::string name{};
    std::uint64_t index = 0;
    std::uint64_t count = 0;
    state::CraftPlanStep ended{};
    friend bool operator==(const SequenceStepEnded&, const SequenceStepEnded&) = default;
};

struct SequenceEnded
{
    CraftPlan plan{};
    friend bool operator==(const SequenceEnded&, const SequenceEnded&) = default;
};

struct SequencePaused
{
    CraftPlan plan{};
    friend bool operator==(const SequencePaused&, const SequencePaused&) = default;
};

struct SequenceResumed
{
    CraftPlan plan{};
    friend bool operator==(const SequenceResumed&, const SequenceResumed&) = default;
};
} // namespace step

using CraftStep = std::variant<
    step::Process,
    step::Apply,
    step::LogCraft,
    step::ReloadFrame,
    step::WideLook,
    step::ArmRetry,
    step::RunEnded,
    step::SequenceStepBegins,
    step::SequenceStepEnded,
    step::SequenceEnded,
    step::SequencePaused,
    step::SequenceResumed>;

// ---- The machine -----------------------------------------------------------

// Where the player stands for a craft run.
enum class CraftPlace : std::uint8_t
{
    NotAtCraft,
    WorkshopWithRoom,
    WorkshopNoRoom,
    DwarfShop,
};

struct CraftObservation
{
    CraftPlace workshop = CraftPlace::NotAtCraft;
    // The room's rtype, with `WorkshopWithRoom`.
    std::uint32_t room = 0;
    std::uint32_t cooldown_left = 0;
    // The game shows the run's own workshop (the driver decides).
    bool on_workshop = false;
    // The game shows a workshop page.
    bool on_craft_page = false;
    std::uint8_t attempt = 0;
    std::uint8_t reject_streak = 0;
    std::uint8_t empty_streak = 0;
};

struct CraftRunRecord
{
    std::optional<CraftPlan> sequence{};
    CraftRunPhase phase = state::Idle{};
    std::optional<CraftBuilding> building{};
    // The mode of the run a sequence pause interrupted.
    std::optional<CraftRunMode> held_mode{};
    friend bool operator==(const CraftRunRecord&, const CraftRunRecord&) = default;
};

struct Turn
{
    CraftRunRecord record{};
    std::vector<CraftStep> steps{};
};

// Seconds by attempt: 0 and 1 -> 30, 2 -> 60, 3 -> 120, 4 -> 300, 5 -> 600,
// then 900.
[[nodiscard]] std::uint32_t retry_ladder(std::uint8_t attempt);

// Processing, Applying, Cooldown and Finishing.
[[nodiscard]] bool phase_busy(const CraftRunPhase& phase);
[[nodiscard]] const CraftRunMode* phase_mode(const CraftRunPhase& phase);
// "Idle", "Processing { mode: … }", "Retrying { mode: …, cause: Captcha, attempt: 1 }".
[[nodiscard]] std::string phase_debug(const CraftRunPhase& phase);
[[nodiscard]] std::string_view park_reason_debug(ParkReason reason);    // "Unavailable" …
[[nodiscard]] std::string_view end_reason_debug(CraftEndReason reason); // "Done" …

[[nodiscard]] CraftRunMode mode_from(const RecordedCraft& craft, std::optional<std::uint32_t> remaining);
// The game shows `building`: the dwarf shop, or a workshop page whose room
// is the building's rtype.
[[nodiscard]] bool shows_building(const CraftObservation& seen, const CraftBuilding& building);
// A sequence is running: a plan without an outcome.
[[nodiscard]] bool sequence_running(const CraftRunRecord& record);
[[nodiscard]] bool sequence_paused(const CraftRunRecord& record);

// One turn of the run machine, with the sequence layer. The record is taken
// by value so a caller that moves it in pays nothing for the plan's length.
[[nodiscard]] Turn step_run(CraftRunRecord record, const CraftEvent& event, const CraftObservation& seen);

// ---- Sequence checks and texts ---------------------------------------------

// The first failure as the player's text; none when the sequence may be
// saved or run.
[[nodiscard]] std::optional<std::string> validate_craft_sequence(
    std::span<const craft::SequenceStep> steps,
    const CraftBuilding& building,
    std::span<const craft::SavedCraft> library);

// "1 шаг, 21 крафт"; " (11 шагов не доделаны)" for steps that ended short.
[[nodiscard]] std::string sequence_run_summary(std::span<const state::CraftPlanStep> steps);

// "шаг" / "шага" / "шагов" by the number.
[[nodiscard]] std::string_view russian_plural(
    std::uint64_t n,
    std::string_view one,
    std::string_view few,
    std::string_view many);

} // namespace ruzad_ived::plugins::craft::run
