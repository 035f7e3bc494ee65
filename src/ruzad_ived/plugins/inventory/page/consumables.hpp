#pragma once

// The built-in catalog of the consumable items the client knows how to use
// (food, alcohol, elixirs, scrolls and potions) and its lookups. Settings,
// consumable sets, hotkeys and timers store a row's `id`.
//
// Thread: any; the catalog is constant.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "ruzad_ived/page/page.hpp"

namespace ruzad_ived::plugins::inventory::page::inventory_use
{
struct ResolvedItemUse;
}

namespace ruzad_ived::plugins::inventory::page::consumables
{

// The shape of the use request an item's inventory row offers.
struct ConsumableWire
{
    enum class Kind : std::uint8_t
    {
        SelfGet,     // a confirm('…') prompt with a location='…' link, fetched as a GET
        Magicreform, // a "magicreform('" call: a self-addressed form post
        AbilSvitok,  // an "abil_svitok('" call: a form post aimed at the player's own nick
        W28Form,     // a "w28_form(" popup, found by `code` as decimal text
    };

    Kind kind = Kind::SelfGet;
    std::uint8_t code = 0; // W28Form only

    friend bool operator==(const ConsumableWire&, const ConsumableWire&) = default;
};

enum class ConsumableCategory : std::uint8_t
{
    Food,
    Alcohol,
    Elixir,
    Scroll,
    Potion,
};

// "Еда", "Алкоголь", "Эликсиры", "Свитки", "Зелья".
[[nodiscard]] std::string_view category_label(ConsumableCategory category);

struct ConsumableDef
{
    std::string_view id;   // stable ASCII identifier, unique
    std::string_view name; // as the inventory page prints it, with its case and "ё"
    ConsumableWire wire;
    ConsumableCategory category;
    ruzad_ived::page::InventoryCategory view; // the inventory view that lists the item
};

inline constexpr std::size_t CONSUMABLE_COUNT = 119;

// The two elixirs the upkeep watches drink, as the table names them.
inline constexpr std::string_view RESTORE_ELIXIR = "Эликсир Восстановления";
inline constexpr std::string_view HEAL_ELIXIR = "Эликсир Мгновенного Исцеления";

// In listing order.
extern const std::array<ConsumableDef, CONSUMABLE_COUNT> CONSUMABLES;

// The row whose id equals `id` byte for byte.
[[nodiscard]] const ConsumableDef* find_consumable(std::string_view id);

// ---- The game's answer to a use ----

inline constexpr std::string_view USED_MARKER = "успешно использован";
inline constexpr std::string_view LIMIT_MARKER = "Достигнут предел";

struct ReplyUsed
{
    friend bool operator==(const ReplyUsed&, const ReplyUsed&) = default;
};

// The game's limit message, whole.
struct ReplyLimitReached
{
    std::string message;
    friend bool operator==(const ReplyLimitReached&, const ReplyLimitReached&) = default;
};

// Any other message of the game, or the durability check's own text.
struct ReplyRefused
{
    std::string text;
    friend bool operator==(const ReplyRefused&, const ReplyRefused&) = default;
};

// No message, and no durability to compare: callers count it as a use.
struct ReplyUnverified
{
    friend bool operator==(const ReplyUnverified&, const ReplyUnverified&) = default;
};

using ItemUseReply = std::variant<ReplyUsed, ReplyLimitReached, ReplyRefused, ReplyUnverified>;

// "Used", "LimitReached(…)", "Refused(…)", "Unverified".
[[nodiscard]] std::string item_use_reply_debug(const ItemUseReply& reply);

// Reads the decoded page after a use against the decoded inventory page
// before it: the self-post's message block first, then the item's charges
// on both pages. Never fails; what it cannot read is `Unverified`.
[[nodiscard]] ItemUseReply parse_item_use_reply(
    const page::inventory_use::ResolvedItemUse& use,
    std::string_view before,
    std::string_view after);

} // namespace ruzad_ived::plugins::inventory::page::consumables
