#pragma once

// The craft driver's public picture (`CraftStatePayload`): its run phase with
// the mode of the current run, the runs made, the retry and cooldown delays,
// the running sequence's plan and the building. Its JSON form is the
// "craft:state" event and the "state" of the craft state reply:
//   {"status", the phase's own keys, "runs", ["retryInSec"], ["nextInSec"],
//    ["sequence"], ["building"]}
// where an unset optional is left out, and inside "sequence" every key is
// written (null when empty).
//
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/craft/craft.hpp"

namespace ruzad_ived::plugins::craft::state
{

using craft::CraftBuilding;
using craft::ResAmount;
using craft::ResPair;

// ---- Run modes -------------------------------------------------------------

struct RepeatMode
{
    std::uint64_t recid = 0;
    std::vector<std::uint32_t> source_res_ids{};
    std::vector<ResPair> source_amounts{};
    std::optional<std::uint32_t> remaining{};
    friend bool operator==(const RepeatMode&, const RepeatMode&) = default;
};

struct AllMode
{
    std::vector<ResPair> selection{};
    friend bool operator==(const AllMode&, const AllMode&) = default;
};

struct RepeatDwarfMode
{
    std::uint32_t category = 0;
    std::uint64_t recipe_id = 0;
    std::optional<std::uint32_t> remaining{};
    friend bool operator==(const RepeatDwarfMode&, const RepeatDwarfMode&) = default;
};

using CraftRunMode = std::variant<RepeatMode, AllMode, RepeatDwarfMode>;

// {"kind":"repeat"|"all"|"repeat_dwarf", …}; "remaining" always written.
[[nodiscard]] nlohmann::ordered_json run_mode_json(const CraftRunMode& mode);
// All { selection: [(17, ResAmount(2500))] }
[[nodiscard]] std::string run_mode_debug(const CraftRunMode& mode);

// ---- Phases ----------------------------------------------------------------

enum class CraftStatus : std::uint8_t
{
    idle,
    processing,
    applying,
    cooldown,
    retrying,
    finishing,
};

enum class ParkReason : std::uint8_t
{
    Unavailable,
    Rejected,
    Unconfirmed,
    Captcha,
    OffPage,
    // The game ended the session; the run goes on once a login restores it.
    SessionEnded,
};

enum class CraftEndReason : std::uint8_t
{
    Done,
    Exhausted,
    Cancelled,
    NoProgress,
    NotOnCraftPage,
};

[[nodiscard]] std::string_view park_reason_text(ParkReason reason);    // "unavailable" …
[[nodiscard]] std::string_view end_reason_text(CraftEndReason reason); // "done" …

struct Idle
{
    friend bool operator==(const Idle&, const Idle&) = default;
};

struct Processing
{
    CraftRunMode mode{};
    friend bool operator==(const Processing&, const Processing&) = default;
};

struct Applying
{
    CraftRunMode mode{};
    std::string name{};
    ResAmount amount = 0;
    friend bool operator==(const Applying&, const Applying&) = default;
};

struct Cooldown
{
    CraftRunMode mode{};
    friend bool operator==(const Cooldown&, const Cooldown&) = default;
};

struct Retrying
{
    CraftRunMode mode{};
    ParkReason cause = ParkReason::Unavailable;
    std::uint8_t attempt = 0;
    friend bool operator==(const Retrying&, const Retrying&) = default;
};

struct Finishing
{
    CraftEndReason reason = CraftEndReason::Done;
    std::optional<CraftRunMode> mode{};
    friend bool operator==(const Finishing&, const Finishing&) = default;
};

using CraftRunPhase = std::variant<Idle, Processing, Applying, Cooldown, Retrying, Finishing>;

[[nodiscard]] CraftStatus phase_status(const CraftRunPhase& phase);

// ---- Sequence plans --------------------------------------------------------

enum class StepEnding : std::uint8_t
{
    Done,
    Short,
    Drained,
    Stopped,
    Failed,
};

enum class SequenceOutcome : std::uint8_t
{
    Finished,
    Stopped,
    Interrupted,
    Failed,
};

enum class SequencePause : std::uint8_t
{
    None,
    Requested,
    Paused,
};

struct CraftPlanStep
{
    std::string label{};
    std::optional<std::uint32_t> bound{};
    std::uint32_t made = 0;
    std::optional<StepEnding> ending{};
    // Run data, not in the payload.
    std::optional<craft::RecordedCraft> craft{};
    friend bool operator==(const CraftPlanStep&, const CraftPlanStep&) = default;
};

struct CraftPlan
{
    std::string id{};
    std::string name{};
    CraftBuilding building{};
    std::uint64_t step = 0;
    std::vector<CraftPlanStep> steps{};
    std::optional<SequenceOutcome> outcome{};
    SequencePause pause = SequencePause::None;
    friend bool operator==(const CraftPlan&, const CraftPlan&) = default;
};

// null, "requested" or "paused".
[[nodiscard]] nlohmann::ordered_json pause_json(SequencePause pause);
[[nodiscard]] nlohmann::ordered_json plan_json(const CraftPlan& plan);

// ---- The payload -----------------------------------------------------------

struct CraftStatePayload
{
    CraftRunPhase phase = Idle{};
    std::uint32_t runs = 0;
    std::optional<std::uint16_t> retry_in_sec{};
    std::optional<std::uint32_t> next_in_sec{};
    std::optional<CraftPlan> sequence{};
    std::optional<CraftBuilding> building{};

    [[nodiscard]] CraftStatus status() const
    {
        return phase_status(phase);
    }

    friend bool operator==(const CraftStatePayload&, const CraftStatePayload&) = default;
};

// Keys in the order of the reply; the event's value sorts them.
[[nodiscard]] nlohmann::ordered_json craft_state_to_json(const CraftStatePayload& payload);

// A running sequence that stands paused.
[[nodiscard]] const CraftPlan* paused_sequence(const CraftStatePayload& payload);

} // namespace ruzad_ived::plugins::craft::state
