#pragma once

// The loot lines of the chat: what a searched bot held, and what a finished
// quest paid, as loot findings journal entries. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::loot::parser
{

enum class FindingKind : std::uint8_t
{
    Item,
    Resource,
    Money,
};

enum class LootCurrency : std::uint8_t
{
    Nv,
    Dollars,
};

struct Finding
{
    std::uint64_t ts_ms = 0;
    FindingKind kind = FindingKind::Item;
    std::string name; // empty for money
    std::optional<std::uint32_t> weight_g;
    std::optional<std::uint64_t> amount;
    LootCurrency currency = LootCurrency::Nv;

    bool operator==(const Finding&) const = default;
};

struct ExpFinding
{
    std::uint64_t ts_ms = 0;
    std::uint64_t exp = 0;
    std::optional<std::uint64_t> earned;

    bool operator==(const ExpFinding&) const = default;
};

struct QuestExp
{
    std::uint64_t ts_ms = 0;
    std::uint64_t quest_exp = 0;

    bool operator==(const QuestExp&) const = default;
};

using LootEntry = std::variant<Finding, ExpFinding, QuestExp>;

// The journal line's object, keys in their written order.
[[nodiscard]] nlohmann::ordered_json loot_entry_to_json(const LootEntry& entry);

inline constexpr std::string_view BOT_SEARCH_MARKER = "обыска бота:";
inline constexpr std::string_view QUEST_MARKER = "Квест выполнен. Вы получили:";

// The findings of the text after the bot-search marker, in line order: one
// segment per descriptor word ("Вещь", "Ресурс", "Денежные средства") that
// stands outside «…»; a segment that does not read yields nothing.
[[nodiscard]] std::vector<Finding> parse_loot_message(std::string_view body, std::uint64_t ts_ms);

// The findings of a whole bot-search line; empty without the marker.
[[nodiscard]] std::vector<Finding> parse_bot_search_line(std::string_view line, std::uint64_t ts_ms);

// One reward "Опыт (digits)", trailing periods and blanks allowed.
[[nodiscard]] std::optional<std::uint64_t> parse_quest_exp_reward(std::string_view part);

struct QuestRead
{
    std::optional<QuestExp> entry;
    // No reward counted though the list names "Опыт (": worth a debug line.
    bool unreadable = false;
};

[[nodiscard]] QuestRead parse_quest_line(std::string_view line, std::uint64_t ts_ms);

} // namespace ruzad_ived::plugins::loot::parser
