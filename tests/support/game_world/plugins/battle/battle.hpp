#pragma once

// Fights in the game world double. While a character stands in a fight,
// "main.php" shows its battle page: the turn page (the turn form "fight_pm"
// with a one-time code), then, once the turn is posted (POST "post_id=7"
// with the page's code; "giveup=1" gives up), the next round's turn page
// while rounds remain, then the end screen "fexp" of a finished fight. The end form's "main.php?get_id=61&act=7&…&vcode=" closes
// the fight and shows where the character is, unless the screen runs the
// «Защита от автобоя» countdown (the same screen again) or the fight is set
// to refuse some submits (the screen again with a fresh code). A fight that
// waits for the other side offers the timeout claim "act=6&mode=&gr=&vcode="
// (mode 1 a victory, 0 a draw); a fight being finalized "act=5&st=&vcode=";
// a kill's carve "get_id=17&type=&p=&uid=&s=&m=&vcode=" shows the map.
// Every battle page names the worn items ("slots_ow"); the end screen's log
// tells of the fight's carves, one line each.
// A stale code shows the battle page again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/game_world/game_world.hpp"

namespace test_support::game_world::battle
{

enum class Stage : std::uint8_t
{
    Turn,
    Finished,
    // The other side let the turn time out: the claim form is shown.
    Timeout,
    Finalize,
};

// What a carve of the fight yielded: the item's id and name.
struct Carved
{
    std::uint32_t id = 0;
    std::string name{};
};

struct Fight
{
    std::string fight_id = "77123";
    Stage stage = Stage::Turn;
    std::uint64_t enemy = 555;
    std::string enemy_name = "Волк";
    std::uint16_t enemy_level = 9;
    // The end screen's «Защита от автобоя» seconds and captcha (the game
    // shows the countdown with a captcha only).
    std::uint32_t protection_sec = 0;
    std::string captcha{};
    // End submits answered with the end screen and a fresh code instead.
    int end_refusals = 0;
    std::string gr = "2";
    std::uint8_t st = 5;
    // Turns the fight lasts: each posted turn but the last shows the next
    // round's turn page with a fresh code.
    int rounds = 1;
    // The end screen's experience ("fexp[0]"; empty: none shown) and the
    // own damage of its "list".
    std::string exp = "120";
    std::uint32_t damage = 0;
    // Names on the attacking side of the fight's opening log entry, which
    // then tells of an attack («нападение») on the character; empty: a
    // plain fight.
    std::vector<std::string> attackers{};
    // The end screen's trauma percent ("fight_ty[2]").
    std::uint32_t trauma = 0;
    // The carve offer of the end screen ("fight_ty[9]"); 0: none.
    std::uint64_t carve_uid = 0;
    // The carves the end screen's log tells of, in order.
    std::vector<Carved> carved{};
    // The last turn or give-up the world took, and every turn's code in
    // order; kept by the world.
    std::string last_post{};
    std::vector<std::string> turn_codes{};
    bool gave_up = false;
    // The codes of the shown forms; kept by the world.
    std::string turn_code{};
    std::string end_code{};
    std::string claim_code{};
};

// Puts the character into `fight`, replacing any other. The fight's log is
// kept under its id with both sides, begun at `started_at` (Unix seconds),
// unless the world has one under that id already.
void start_fight(WorldState& world, std::string_view nick, Fight fight, std::int64_t started_at = 0);
// Closes the character's fight, as the game does once it is over.
void end_fight(WorldState& world, std::string_view nick);
// The character's fight, or none once it closed.
[[nodiscard]] std::optional<Fight> fight_of(const WorldState& world, std::string_view nick);

// The UTF-8 answer of a "main.php" request while the character fights; none
// when it does not (the world answers as usual).
[[nodiscard]] std::optional<std::string> answer(
    const WorldRequest& request,
    WorldState& world,
    Character& character,
    std::uint64_t now_ms);

// "Thu, 17 Dec 2026 09:00:00 GMT" for a world time.
[[nodiscard]] std::string http_date(std::uint64_t now_ms);

} // namespace test_support::game_world::battle
