#pragma once

// The fair-quest steps of a sequence: the quest menu check, the shop's signs
// of honour, the count of carried quest items, taking the planned quests and
// handing them in. They speak to each other only through the engine's
// `FairQuestState`, which the feature's init hands them when it registers
// them with the sequences; the texts and verdicts are plain functions below.
//
// Thread: the runner's task; the text functions are pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/plugins/fair_quests/quest_state.hpp"
#include "rozuz_ovezoz/sequences/waits.hpp"
#include "ruzad_ived/plugins/fair_quests/fair_quests.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace rozuz_ovezoz::plugins::fair_quests::steps
{

inline constexpr std::string_view FAIR_LOG_TARGET = "rozuz_ovezoz::sequences::fair";
// The kind byte of the fair's own chat lines, whatever the run's.
inline constexpr std::uint8_t FAIR_LINE_KIND = 1;

using ruzad_ived::plugins::fair_quests::FairQuest;

using quest_state::FairQuestState;
using sequences::StepOutcome;
using sequences::waits::RunContext;

[[nodiscard]] StepOutcome check_fair_quests(
    RunContext& run,
    const ruzad_ived::plugins::sequences::records::CheckFairQuests& step,
    FairQuestState& state);
[[nodiscard]] StepOutcome fair_shop_buy(RunContext& run, FairQuestState& state);
[[nodiscard]] StepOutcome count_fair_items(RunContext& run, FairQuestState& state);
[[nodiscard]] StepOutcome take_fair_quests(RunContext& run, FairQuestState& state);
// Hands in the taken quests, checks that the game took them and empties
// `taken` whatever the end; the main page is loaded after a good end when
// `refresh_after` is set.
[[nodiscard]] StepOutcome hand_in_fair_quests(RunContext& run, bool refresh_after, FairQuestState& state);

// The index right after the first hand-in step from `from` on.
[[nodiscard]] std::optional<std::size_t> past_hand_in(
    std::span<const ruzad_ived::plugins::sequences::records::ActionStep> steps,
    std::size_t from);

// The chat line naming the wanted quests the menu did not offer.
[[nodiscard]] std::string not_offered_message(std::span<const FairQuest* const> missing, bool nothing_offered);

// The chat line naming the quests whose items are short, with what is carried.
[[nodiscard]] std::string lacking_items_message(
    std::span<const FairQuest* const> lacking,
    std::span<const std::pair<std::string, std::uint32_t>> counted);

// Done, or the bought-of-needed note.
[[nodiscard]] StepOutcome shop_outcome(
    std::uint32_t bought,
    std::uint32_t needed,
    std::uint32_t target,
    const std::optional<std::string>& note);

// Done, or the note naming the quests short of signs (the first `short_of_signs`
// of `declined`) and the ones the game did not give.
[[nodiscard]] StepOutcome take_outcome(std::span<const std::uint32_t> declined, std::size_t short_of_signs);

// The quests handed in with items, and the others (unknown ids too), each in
// the order of `taken`.
[[nodiscard]] std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> split_hand_in(
    std::span<const std::uint32_t> taken);

} // namespace rozuz_ovezoz::plugins::fair_quests::steps
