/*
 * Answers questions about the action catalog: costs, labels, block shapes, and rows by id or name.
 * Numbers below ACTION_COUNT index ACTIONS directly, while block options and techniques are
 * searched from the front by their stored number. An unknown key gives a harmless answer instead
 * of an error: cost 0, a made-up label, a null pointer or an empty optional. No function here
 * changes any state.
 */
#include "ruzad_ived/plugins/battle/scenario/catalog.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace ruzad_ived::plugins::battle::scenario::catalog
{

namespace
{

constexpr std::array<std::string_view, 4> SINGLE_NAMES = {"Голова", "Торс", "Живот", "Ноги"};
// The order must agree with the index stored in a block option, since label_of_block uses that
// index as the position. Index 3 gives "Торс + Живот".
constexpr std::array<std::string_view, 6> DOUBLE_NAMES = {
    "Голова + Торс",
    "Голова + Живот",
    "Голова + Ноги",
    "Торс + Живот",
    "Торс + Ноги",
    "Живот + Ноги",
};
constexpr std::array<std::string_view, 4> TRIPLE_NAMES = {
    "Голова + Торс + Живот",
    "Голова + Торс + Ноги",
    "Голова + Живот + Ноги",
    "Торс + Живот + Ноги",
};

// Compares the member that `field` points to, so one search serves ids and names alike. The first
// match wins, and the pointer refers into `rows` itself, which must therefore outlive it.
template <class Row, std::size_t N>
const Row* find_by(const std::array<Row, N>& rows, std::string_view Row::*field, std::string_view key) noexcept
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.*field == key; });
    return found == rows.end() ? nullptr : &*found;
}

} // namespace

std::uint16_t mp_cost(std::uint32_t number) noexcept
{
    // An unknown number costs 0, so callers can't tell it from a free action by cost alone.
    return number < ACTION_COUNT ? ACTIONS[number].mp_cost : 0;
}

std::uint32_t od_cost(std::uint32_t number) noexcept
{
    return number < ACTION_COUNT ? ACTIONS[number].od_cost : 0;
}

std::string action_label(std::uint32_t number)
{
    if (number < ACTION_COUNT && ACTIONS[number].has_label)
    {
        return std::string(ACTIONS[number].label);
    }
    return fmt::format("#{}", number);
}

std::string label_of_block(std::uint32_t number)
{
    // Block options come first; a number that is no block option still gets its action label, and
    // one without either reads "block#N".
    if (const auto option = block_option(number))
    {
        switch (option->shape)
        {
            case BlockShape::Single:
                return std::string(SINGLE_NAMES.at(option->index));
            case BlockShape::Double:
                return std::string(DOUBLE_NAMES.at(option->index));
            case BlockShape::Triple:
                return std::string(TRIPLE_NAMES.at(option->index));
        }
    }
    if (number < ACTION_COUNT && ACTIONS[number].has_label)
    {
        return std::string(ACTIONS[number].label);
    }
    return fmt::format("block#{}", number);
}

std::string cost_list(std::span<const std::uint32_t> numbers)
{
    std::string out;
    for (std::size_t i = 0; i < numbers.size(); ++i)
    {
        // Joins pairs of label and od cost with commas; an unlabelled number 7 costing 30 would
        // add "#7 30". An empty span gives an empty string.
        out += fmt::format("{}{} {}", i == 0 ? "" : ", ", action_label(numbers[i]), od_cost(numbers[i]));
    }
    return out;
}

std::optional<BlockOption> block_option(std::uint32_t number) noexcept
{
    for (const BlockOption& option : BLOCK_OPTIONS)
    {
        if (option.number == number)
        {
            return option;
        }
    }
    return std::nullopt;
}

const SpellRow* find_spell(std::string_view id) noexcept
{
    return find_by(SPELLS, &SpellRow::id, id);
}

const TechniqueRow* find_technique(std::string_view id) noexcept
{
    return find_by(TECHNIQUES, &TechniqueRow::id, id);
}

const BlockSpellRow* find_block_spell(std::string_view id) noexcept
{
    return find_by(BLOCK_SPELLS, &BlockSpellRow::id, id);
}

const PotionRow* find_potion(std::string_view id) noexcept
{
    return find_by(POTIONS, &PotionRow::id, id);
}

const PotionRow* find_potion_by_name(std::string_view name) noexcept
{
    // The match is exact, so case and spaces in the name count.
    return find_by(POTIONS, &PotionRow::name, name);
}

const ScrollRow* find_scroll(std::string_view id) noexcept
{
    return find_by(SCROLLS, &ScrollRow::id, id);
}

bool is_technique_number(std::uint32_t number) noexcept
{
    return std::any_of(TECHNIQUES.begin(), TECHNIQUES.end(), [&](const TechniqueRow& row) {
        return row.number == number;
    });
}

} // namespace ruzad_ived::plugins::battle::scenario::catalog
