#pragma once

// The fixed catalog of the actions one player can take on another (attacks,
// scrolls, potions, chat silence) and the lookups on it. The rows are constant
// data: references into the catalog stay valid for the whole program.
//
// Thread: any; pure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace ruzad_ived::plugins::player_actions
{

enum class PlayerActionKind : std::uint8_t
{
    Attack = 0,
    Scroll = 1,
    Potion = 2,
    Silence = 3,
};

// "Нападения", "Свитки", "Зелья", "Молчание".
[[nodiscard]] std::string_view group_label(PlayerActionKind kind);

// One use.
struct Single
{
    bool operator==(const Single&) const = default;
};

// Several uses in a row.
struct Multi
{
    std::uint8_t count;

    bool operator==(const Multi&) const = default;
};

// An attack series: run by the action sequences as repeated single attacks.
struct Series
{
    bool operator==(const Series&) const = default;
};

using PlayerActionPack = std::variant<Single, Multi, Series>;

struct PlayerActionDef
{
    PlayerActionKind kind;
    // Attack and Scroll: the inventory item codes, tried in this order.
    std::span<const std::uint8_t> codes;
    // Potion and Silence: the item's name exactly as the game shows it.
    std::string_view item_name;
    // Attack and Scroll: the label of the game's confirm button ("agree").
    std::optional<std::string_view> button;
    // The stable key used in settings, sequences and commands.
    std::string_view id;
    std::string_view name;
    PlayerActionPack pack;
};

inline constexpr std::size_t PLAYER_ACTION_COUNT = 26;

// The catalog in its fixed order (the series lookup depends on it).
[[nodiscard]] std::span<const PlayerActionDef, PLAYER_ACTION_COUNT> player_actions();

// The row whose id equals `id` byte for byte.
[[nodiscard]] const PlayerActionDef* player_action_by_id(std::string_view id);

// For a Series row, the first Single row of the same kind with the same codes
// (and, for attacks and scrolls, the same button); none for other rows.
[[nodiscard]] const PlayerActionDef* player_action_series_base(const PlayerActionDef& def);

// "5/10", or "5" when `total` is 0.
[[nodiscard]] std::string progress_label(std::uint16_t done, std::uint16_t total);

inline constexpr std::size_t NICK_MAX_CHARS = 20;

// A checked target: the trimmed nick and its form encoding ("+" for a blank).
struct TargetNick
{
    std::string nick;
    std::string encoded;

    bool operator==(const TargetNick&) const = default;
};

// Refuses an empty nick, one longer than 20 characters, the own nick (case
// folded) and characters windows-1251 lacks; the Russian text of the refusal.
[[nodiscard]] std::expected<TargetNick, std::string> player_name_check(
    std::string_view nick,
    std::optional<std::string_view> own_nick);

} // namespace ruzad_ived::plugins::player_actions
