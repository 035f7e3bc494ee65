#pragma once

// The siege tower and the fort in the game world double. Once installed,
// the main page of a logged-in character shows the building `Siege::shown`
// names, and the event ajax answers its commands.
//
// The tower's page ("view_citydef()") lists its request queue in
// "objStatus" (the character's own request named by its nick, the others
// "0") and offers "addRequest" and "getStatus" in "objActions". A draw
// (`draw`) sends the highest requests to fight; the character drawn sees its
// battle page until the fight is closed (battle.hpp `end_fight`). The event
// ajax ("gameplay/ajax/event.php", type=citydef) answers "getStatus" (GET)
// and "requestAdd" / "requestUp" (POST) with {"s": the queue, "a":
// {"upRequest": a fresh code}}; each bid raises the character's request by
// 1000, and the queue moves: after the k-th bid the highest other request
// rises by `Tower::moves[k]`. A wrong code is refused in "m".
//
// The fort's page ("view_outpost()") gives "objStatus" (phase, points,
// owner, statue effect, requests), "objActions" ("addRequest",
// "applyEffect", "cancel_<id>" on the character's own requests,
// "confirm_<id>" on the others' that wait) and "objInfo". Its outpost ajax
// (type=outpost, POST) files an attack ("requestAdd": a request that waits
// for a defender at a clan-held fort, a fight at once at a fort held by
// bots, its fight 9000 above the request), confirms one ("requestConfirm")
// and applies the statue for 3600 seconds ("applyEffect"). An attack
// without a siege scroll left is refused with «У вас нет свитка осады».

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/game_world/game_world.hpp"

namespace test_support::game_world::siege
{

enum class Shown : std::uint8_t
{
    Tower,
    Fort,
};

struct TowerRequest
{
    // Empty for another player's request.
    std::string nick{};
    std::uint64_t money = 0;
};

struct Tower
{
    std::string name = "Сторожевая башня";
    std::vector<TowerRequest> requests{};
    std::vector<std::uint64_t> moves{};
    // The character's bids so far.
    std::size_t bids = 0;
    // The requests a draw sends to fight, highest bids first (the earlier
    // request first among equal bids).
    std::size_t fighters = 1;
    // The nicks each draw sent to fight, in order; kept by the world.
    std::vector<std::vector<std::string>> draws{};
};

struct FortRequest
{
    std::uint64_t id = 0;
    std::uint64_t fight = 0;
    // The character's own request.
    bool own = false;
};

struct Fort
{
    std::string name = "Северный форт";
    std::string owner = "Орлы";
    bool bots = false;
    bool owned = false;
    std::uint64_t phase = 1;
    std::uint64_t attack_wins = 0;
    std::uint64_t defence_wins = 0;
    std::int64_t effect = 0;
    std::uint32_t scrolls = 1;
    std::vector<FortRequest> requests{};
    std::uint64_t next_id = 500;
    // The game dropped the session: the outpost ajax answers
    // {"error":"session"} and changes nothing.
    bool session_gone = false;
    // The outpost ajax answers HTTP 502 and changes nothing.
    bool server_down = false;
};

struct Siege
{
    Shown shown = Shown::Tower;
    Tower tower{};
    Fort fort{};
};

// Serves "/main.php" and "/gameplay/ajax/event.php" from `siege`, which the
// handlers change under the world's lock (read it inside `GameWorld::edit`).
// While the character fights, "main.php" shows its battle page.
void install(GameWorld& world, std::shared_ptr<Siege> siege);

// The chat's system line announcing a siege of the catalog's kind (0 the
// outpost without artifacts, 1 with them, 2 Octal, 3 the watchtower), as
// the game writes it: "Внимание! Форпост атакован без артефактов! …".
[[nodiscard]] std::string announcement_text(std::uint8_t kind);
// Posts it to the world's chat; its chat id.
std::uint32_t announce(GameWorld& world, std::uint8_t kind, std::string_view time = "06:35:00");

// The tower's draw, under the world's lock: the `fighters` highest requests
// fight; the character `nick`, when among them, goes into a fight with the
// besiegers (its main page becomes the battle page). True when it was drawn.
bool draw(WorldState& world, Tower& tower, std::string_view nick);

} // namespace test_support::game_world::siege
