#pragma once

// The buildings of map cells, the fair's quest giver and its shop, and the
// DNV exchange of the game world double (see `WorldState::tile_buildings`,
// `quest_giver` and `dnv_offers`). Texts in UTF-8; called under the world's
// lock.

#include <string>

#include "support/game_world/game_world.hpp"

namespace test_support::game_world::fair
{

inline constexpr std::string_view QUEST_KEY = "que";
inline constexpr std::string_view SHOP_LIST_KEY = "shop-list";
inline constexpr std::string_view MTOWER_OPEN_KEY = "mtower-open";
inline constexpr std::string_view MTOWER_BUY_KEY = "mtower-buy";

[[nodiscard]] TileBuildingSpot* tile_building_at(WorldState& world, Cell cell);

// The page of the building the character stands in, with fresh codes.
[[nodiscard]] std::string tile_building_page(WorldState& world, Character& character);

struct ExchangeAnswer
{
    std::string page{};
    // Set when the game sends the browser elsewhere instead.
    std::string redirect{};
};

// "main.php?mselect=12", with or without a bid.
[[nodiscard]] ExchangeAnswer exchange_request(const WorldRequest& request, WorldState& world, Character& character);

// "gameplay/ajax/quest_ajax.php": the reply text.
[[nodiscard]] std::string quest_ajax(const WorldRequest& request, WorldState& world, Character& character);

// "gameplay/ajax/castle_ajax.php": the mage tower's offer and purchases.
[[nodiscard]] std::string castle_ajax(const WorldRequest& request, WorldState& world, Character& character);

// "gameplay/ajax/shop_ajax.php": the reply text.
[[nodiscard]] std::string shop_ajax(const WorldRequest& request, WorldState& world, Character& character);

} // namespace test_support::game_world::fair
