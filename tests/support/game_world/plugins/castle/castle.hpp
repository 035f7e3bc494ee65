#pragma once

// The storage of the clan castle in the game world double
// (`WorldState::castle_storage`): the castle page's «Хранилище» link and the
// game's scripts that draw the storage into the page's "building" element
// after every request ("gameplay/ajax/castle_ajax.php"), rows taken out by
// storageItemGet and put in from the bag by storageItemPut. Texts in UTF-8;
// called under the world's lock.

#include <optional>
#include <string>
#include <string_view>

#include "support/game_world/game_world.hpp"

namespace test_support::game_world::castle
{

// The storage's tabs by number: 1 «Снаряжение», 2 «Разное», 3 «Эликсиры»;
// 4 is the taxes tab («Налоги») and 5 the character's bag («Сдать вещи»).
inline constexpr std::uint8_t TAXES_TAB = 4;
inline constexpr std::uint8_t BAG_TAB = 5;
inline constexpr std::string_view STORAGE_OPEN_KEY = "storage-open";

// The part of a castle's page that opens the storage: its link, the
// "building" element and the game's scripts, with a fresh opening code.
[[nodiscard]] std::string storage_page_part(WorldState& world, Character& character);

// A storage request of "castle_ajax.php" ("action=building&building=storage",
// "action=storageGet" or "action=storagePut", each with "tab"): the reply
// {"html", "vcode"} or {"error"}; none when the request is no storage request.
[[nodiscard]] std::optional<std::string> storage_ajax(
    const WorldRequest& request,
    WorldState& world,
    Character& character);

} // namespace test_support::game_world::castle
