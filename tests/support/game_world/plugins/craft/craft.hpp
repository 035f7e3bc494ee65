#pragma once

// The world's crafting places. The workshop ("main.php" while the character
// stands in it): its resource form (id="FRES", one "use_<id>" row per
// resource carried, "var build" naming the building); the selection
// ("get_id=6&act=3&res_<id>=<id>&use_<id>=<units>") answers the recipe list
// of what those resources make, each a link
// "main.php?get_id=6&act=5&recid=N&rtype=R&vcode="; the apply takes one unit
// of each source and answers the form with the craft's timer. The dwarf shop:
// its page ("main.php" while the character stands in it: "objActions" with
// the list's code, "objStatus" with the cooldown left), its recipe list
// ("quest_ajax.php" or "event.php" with "type=dwarfshop&action=getRecipes&
// categoryId=N", a GET) and its order (a POST to "event.php" with
// "type=dwarfshop&action=craft&recipeId=N&vcode="), which starts the
// recipe's cooldown.

#include <cstdint>
#include <string>

#include "support/game_world/game_world.hpp"

namespace test_support::game_world::craft
{

[[nodiscard]] std::string workshop_request(
    const WorldRequest& request,
    WorldState& world,
    Character& character,
    std::uint64_t now_ms);

[[nodiscard]] std::string dwarf_shop_page(WorldState& world, Character& character, std::uint64_t now_ms);

// Empty when the request is no dwarf shop's.
[[nodiscard]] std::string dwarf_shop_ajax(
    const WorldRequest& request,
    WorldState& world,
    Character& character,
    std::uint64_t now_ms);

} // namespace test_support::game_world::craft
