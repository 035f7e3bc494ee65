#pragma once

// The fair's quests: the catalog and the pure rules that pick which quests a
// run takes with what the character carries. No I/O.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/plugins/fair_quests/page/quest.hpp"

namespace ruzad_ived::plugins::fair_quests
{

// The stock name the honour badge is planned against.
inline constexpr std::string_view HONOUR_BADGE = "Знак Почёта";

struct FairQuest
{
    std::uint32_t id = 0;
    // Absent for the honour badge.
    std::optional<std::string_view> item;
    std::uint32_t count = 0;
    std::string_view reward;
    std::string_view description;
    std::uint32_t days = 0;
    bool seasonal = false;
};

struct StockEntry
{
    std::string name;
    std::uint64_t count = 0;
};

// The catalog in its stored order.
[[nodiscard]] std::span<const FairQuest> fair_quest_catalog();

// The catalog row of `id`; nothing for an id that is no fair quest.
[[nodiscard]] const FairQuest* find_fair_quest(std::uint32_t id);

// The ids of the quests to run, in the order of `selected`.
[[nodiscard]] std::vector<std::uint32_t> fair_quest_plan(
    std::span<const std::uint32_t> selected,
    std::span<const StockEntry> stock);

// The distinct items the selected quests ask for, in catalog order.
[[nodiscard]] std::vector<std::string_view> fair_quest_items(std::span<const std::uint32_t> selected);

[[nodiscard]] bool fair_quests_seasonal(std::span<const std::uint32_t> selected);

// The catalog ids, in catalog order, that are both wanted and offered.
[[nodiscard]] std::vector<std::uint32_t> fair_quests_on_offer(
    std::span<const std::uint32_t> wanted,
    std::span<const page::quest::QuestChoice> offered);

// The catalog quests, in catalog order, that are wanted and not offered.
[[nodiscard]] std::vector<const FairQuest*> quests_not_offered(
    std::span<const std::uint32_t> wanted,
    std::span<const std::uint32_t> offered);

// The catalog quests of `offered`, in its order, that ask for an item and are
// not in `plan`.
[[nodiscard]] std::vector<const FairQuest*> quests_lacking_items(
    std::span<const std::uint32_t> offered,
    std::span<const std::uint32_t> plan);

// The next selected catalog quest, in catalog order, that asks for an item
// and is not in `done`.
[[nodiscard]] const FairQuest* next_item_quest(
    std::span<const std::uint32_t> selected,
    std::span<const std::uint32_t> done);

// The first record whose id is in `in` and not in `not_in`.
[[nodiscard]] const page::quest::QuestChoice* next_quest_record(
    std::span<const page::quest::QuestChoice> records,
    std::span<const std::uint32_t> in,
    std::span<const std::uint32_t> not_in);

// The ASCII digits of `text` read as one number; nothing without digits or
// when the value does not fit in 64 bits.
[[nodiscard]] std::optional<std::uint64_t> digits_to_number(std::string_view text);

} // namespace ruzad_ived::plugins::fair_quests
