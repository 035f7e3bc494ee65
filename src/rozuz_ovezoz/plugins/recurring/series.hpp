#pragma once

// The recurring series step: one execution performs one repetition of a bait
// or attack series (wait until the character may act, the bots' break for a
// bait, the action on the deferred queue, its retries, the resume record and
// the fight it drew) and hands the runner the next repetition's step, or
// ends the series. Also the reply mapping and the verdicts on a repetition
// that did not connect, as plain functions.
//
// Thread: the runner's task; the verdicts are pure.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/sequences/waits.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace rozuz_ovezoz::plugins::recurring::series
{

using sequences::StepOutcome;

namespace repetition
{
// The action drew a fight.
struct Connected
{
    bool operator==(const Connected&) const = default;
};

// Nothing was used; `long_retry` asks for the minute's retry.
struct NotUsed
{
    std::string reason;
    bool long_retry = false;
    bool operator==(const NotUsed&) const = default;
};

struct Refused
{
    std::string reason;
    bool operator==(const Refused&) const = default;
};

struct ActionFailed
{
    std::string reason;
    bool operator==(const ActionFailed&) const = default;
};

struct OutOfItems
{
    bool operator==(const OutOfItems&) const = default;
};
} // namespace repetition

using RepetitionResult = std::variant<
    repetition::Connected,
    repetition::NotUsed,
    repetition::Refused,
    repetition::ActionFailed,
    repetition::OutOfItems>;

[[nodiscard]] RepetitionResult bait_result(
    const plugins::fishing::kinds::BaitOutcome& reply,
    ruzad_ived::plugins::inventory::page::inventory::BaitKind item);
// `on_battle_page`: the session's last page is a battle page.
[[nodiscard]] RepetitionResult attack_result(
    const plugins::player_actions::kinds::PlayerActionOutcome& reply,
    bool on_battle_page);

// Refusals and failures in a row within one repetition.
struct MissCounters
{
    std::uint32_t refusals = 0;
    std::uint32_t failures = 0;
    bool operator==(const MissCounters&) const = default;
};

// Try the repetition again after `delay`, showing `reason`.
struct Retry
{
    std::chrono::seconds delay{0};
    std::string reason;
    bool operator==(const Retry&) const = default;
};

using MissVerdict = std::variant<Retry, StepOutcome>;

// What follows a repetition of `step` that did not connect; counts the miss
// in `counters`.
[[nodiscard]] MissVerdict judge_miss(
    const ruzad_ived::plugins::sequences::records::SeriesAction& step,
    const RepetitionResult& result,
    MissCounters& counters);

// What follows the connected repetition `step.first`: the next repetition's
// step, or the end of the series with its progress.
[[nodiscard]] StepOutcome after_connected(const ruzad_ived::plugins::sequences::records::SeriesAction& step);

// One repetition's action through the deferred queue: the mapped reply, or
// the outcome that ends the step (a Stop, a dropped reply). A Stop that finds
// the action already with the game waits for its reply: `performed` is set
// when that reply drew a fight.
struct RepetitionAnswer
{
    std::optional<StepOutcome> outcome;
    std::optional<RepetitionResult> result;
    bool performed = false;
};

[[nodiscard]] RepetitionAnswer run_series_repetition(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::recurring::settings::recurring_action::RecurringAction& action);

[[nodiscard]] StepOutcome run_series_step(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::sequences::records::SeriesAction& step);

} // namespace rozuz_ovezoz::plugins::recurring::series
