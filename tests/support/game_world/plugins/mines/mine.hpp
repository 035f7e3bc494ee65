#pragma once

// Mines in the game world double, over the levels of the built-in atlas.
// While the character's place is `Place::Mine`, "main.php" shows the mine
// page of its cell: "var mine" (the mine's name), "var pos" [y, x, level,
// cooldown], "var pg_id", "var actions" (the four move codes: up, down,
// left, right), "var buttons" [["inf"…], ["inv"…], ["elevup"…],
// ["elevdown"…], ["digg"…]] (a code only where the action is offered: the
// level's up-lift, its down-lift, any other walkable cell) and "var tunnels",
// the 3 × 3 view around the cell as [kind, up, right, down, left] (kind 10 a
// lift, 1 a tunnel, 0 rock).
//
// "gameplay/ajax/mine_ajax.php?action=…&pg_id=&vcode=" answers
// "buttons^^x@up@down@left@right^payload" with fresh codes: "move&dir="
// steps to the neighbour ("MOVE@tunnels@secs"), "elevup"/"elevdown" rides
// to the next level's lift ("SHOWMINE@tunnels@0"), "digg" digs with a worn
// pickaxe ("DIGG@message@secs"). A wrong page id or code, a blocked step, no
// lift, no pickaxe or nothing to dig answer "ERROR@reason".

#include <string>

#include "support/game_world/game_world.hpp"

namespace test_support::game_world::mine
{

inline constexpr std::string_view NOTHING_FOUND = "Вы не нашли ни одного ресурса.";
inline constexpr std::string_view NO_PICKAXE = "Для добычи нужна кирка в руках.";

// The page, with `heading` (HTML) at the top of its body; new codes and a new page id.
[[nodiscard]] std::string mine_page(WorldState& world, Character& character, std::string_view heading);

// The UTF-8 reply text of one mine_ajax.php request.
[[nodiscard]] std::string mine_ajax(const WorldRequest& request, WorldState& world, Character& character);

} // namespace test_support::game_world::mine
