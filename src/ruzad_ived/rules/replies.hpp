#pragma once

// Small checks several features share: the game's fatigue message, whether
// battle automation treats an opponent as a boss, and how many belt slots hold
// an item.
//
// Pure; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruzad_ived::rules::replies
{

inline constexpr std::string_view FATIGUE_MESSAGE = "Вы слишком устали! Отдохните.";

inline constexpr std::array<std::string_view, 9> BUILTIN_BOSSES = {
    "Королева Змей",
    "Выползень",
    "Хранитель Леса",
    "Озлобленный Дух",
    "Громлех Синезубый",
    "Прислужник Локара",
    "Кхалганский налетчик",
    "Друид-отступник",
    "Дух Бездны",
};

// The battle section's "bosses": names added to the built-in list and names taken out.
struct BossesSettings
{
    std::vector<std::string> custom;
    std::vector<std::string> disabled;
};

// The three belt slots and the pocket, each with the item it holds.
struct SlotOccupancy
{
    std::array<std::optional<std::string>, 3> belt;
    std::optional<std::string> pocket;
};

// True when the message, trimmed, is exactly the game's fatigue message.
[[nodiscard]] bool is_fatigue_message(const std::optional<std::string>& message);

[[nodiscard]] bool is_boss_name(std::string_view name, const BossesSettings& bosses);

// Belt slots (0 to 3) whose item is the named one.
[[nodiscard]] std::uint8_t item_name_matches(const SlotOccupancy& slots, std::string_view name);

} // namespace ruzad_ived::rules::replies
