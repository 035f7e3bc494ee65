/*
 * Plays a mine visit: the page draws the spot and hands out codes, and each ajax request spends
 * them on a move, a lift ride or a dig. The position lives in `character.mine`, while walls, exits
 * and lifts are read from the mine atlas. The page has to be made first, because actions are
 * checked against its page id and the codes stored with it. After an action, done or refused, all
 * codes are renewed for the cell the character is now on, so a button's code also tells whether
 * its action is offered there.
 */
#include "support/game_world/plugins/mines/mine.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/mines/atlas.hpp"

namespace test_support::game_world::mine
{

namespace
{

using nlohmann::json;
namespace atlas = ruzad_ived::plugins::mines::atlas;

// The order must follow `atlas::MineDir`, since `step` casts the index to it: "left" is 2. Page
// and replies list the move codes in this order too.
constexpr std::array<std::string_view, 4> DIR_NAMES = {"up", "down", "left", "right"};
// The order is that of the codes in a reply, and `LABELS` is matched to it by index.
constexpr std::array<std::string_view, 5> BUTTONS = {"inf", "inv", "elevup", "elevdown", "digg"};
constexpr std::array<std::string_view, 5> LABELS =
    {"Персонаж", "Инвентарь", "Лифт вверх", "Лифт вниз", "Начать добычу"};

const atlas::MineLevel& level_of(const MineSpot& spot)
{
    const auto* level = atlas::find_mine_level(atlas::mine_atlas(), spot.mine_id, spot.level);
    // A position the atlas does not know is a mistake in the test's setup, so it throws instead of
    // giving a game error.
    if (level == nullptr)
    {
        throw std::runtime_error("the atlas has no such mine level");
    }
    return *level;
}

const atlas::MineCell& cell_of(const MineSpot& spot)
{
    return level_of(spot).cells[atlas::cell_index(spot.x, spot.y)];
}

bool at_lift(const MineSpot& spot, bool down)
{
    const auto lift = atlas::lift_cell(level_of(spot), down);
    // A level may have no lift in that direction, in which case no cell matches.
    return lift && lift->first == spot.x && lift->second == spot.y;
}

// Where the action is offered on the character's cell.
bool offered(std::string_view button, const WorldState& world, const MineSpot& spot)
{
    if (button == "elevup")
    {
        // Standing on the lift is not enough: there must also be a place to arrive, so the lift is
        // not offered where the atlas gives none.
        return at_lift(spot, false) &&
               atlas::arrival_lift(atlas::mine_atlas(), spot.mine_id, spot.level, false).has_value();
    }
    if (button == "elevdown")
    {
        return at_lift(spot, true) &&
               atlas::arrival_lift(atlas::mine_atlas(), spot.mine_id, spot.level, true).has_value();
    }
    if (button == "digg")
    {
        const auto& cell = cell_of(spot);
        // An empty `mine_dig_cells` allows digging on every walkable cell without a lift; a filled
        // one narrows that to the listed spots.
        return cell.walkable && !cell.elevator &&
               (world.mine_dig_cells.empty() ||
                std::ranges::find(world.mine_dig_cells, spot) != world.mine_dig_cells.end());
    }
    return true;
}

json tunnels(const MineSpot& spot, bool disagree)
{
    const auto& level = level_of(spot);
    json rows = json::array();
    // Covers the 3 by 3 cells around the spot, rows by y and columns by x. From (5,5), r 0 and c 2
    // give (6,4), and r 1 with c 1 is the spot itself.
    for (int r = 0; r < 3; ++r)
    {
        json row = json::array();
        for (int c = 0; c < 3; ++c)
        {
            const int ax = spot.x + c - 1;
            const int ay = spot.y + r - 1;
            // The sums are signed, so x 0 gives -1 for its left neighbour and is caught here; the
            // casts to `std::uint8_t` below rely on this test. Cells outside the grid look like
            // rock.
            if (ax < 0 || ay < 0 || ax >= atlas::MINE_GRID || ay >= atlas::MINE_GRID)
            {
                row.push_back(json::array({0, 0, 0, 0, 0}));
                continue;
            }
            const auto& cell =
                level.cells[atlas::cell_index(static_cast<std::uint8_t>(ax), static_cast<std::uint8_t>(ay))];
            // `disagree` blanks only the middle cell, so the reply denies the very cell the
            // character has moved to.
            if (!cell.walkable || (disagree && r == 1 && c == 1))
            {
                row.push_back(json::array({0, 0, 0, 0, 0}));
                continue;
            }
            const auto open = [&](std::uint8_t bit) {
                return (cell.exits & bit) != 0 ? 1 : 0;
            };
            // Exits go up, right, down, left, not in the order of `DIR_NAMES`. A plain cell open
            // upwards and to the left gives [1,1,0,0,1], a lift cell with the same exits
            // [10,1,0,0,1].
            row.push_back(json::array(
                {cell.elevator ? 10 : 1,
                 open(atlas::EXIT_UP),
                 open(atlas::EXIT_RIGHT),
                 open(atlas::EXIT_DOWN),
                 open(atlas::EXIT_LEFT)}));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string code_key(std::string_view action)
{
    return "mine-" + std::string(action);
}

// New codes for every button and move, and the reply's first and third segments.
std::string rotate_codes(WorldState& world, Character& character)
{
    std::string buttons;
    for (const auto button : BUTTONS)
    {
        // A button that is not offered keeps its place in the list with an empty code. Storing the
        // empty code also wipes the one from the previous cell.
        std::string code = offered(button, world, character.mine) ? world.new_code() : std::string();
        // The inventory's own entry link checks the map's key.
        if (button == "inv")
        {
            character.codes["inv"] = code;
        }
        character.codes[code_key(button)] = code;
        // Tells the first button from the rest, which works because "inf" leads and is always
        // offered. With a button that may lack a code in front, the separator after it would be
        // lost.
        if (!buttons.empty())
        {
            buttons += '@';
        }
        buttons += code;
    }
    // The leading "x" fills index 0, so after a split at '@' the codes of up, down, left and right
    // are at 1 to 4. Blocked directions get codes as well; `step` refuses them.
    std::string dirs = "x";
    for (const auto dir : DIR_NAMES)
    {
        std::string code = world.new_code();
        character.codes[code_key(dir)] = code;
        dirs += '@' + code;
    }
    // The doubled sign leaves the second segment empty, and `mine_ajax` appends its payload as the
    // fourth.
    return buttons + "^^" + dirs;
}

bool code_fits(const WorldRequest& request, const Character& character, std::string_view action)
{
    const auto code = request.field("vcode");
    const auto held = character.codes.find(code_key(action));
    // The stored code must not be empty, or an empty `vcode` would pass for a button that is not
    // offered. The page id ties the request to the page drawn last.
    return code && held != character.codes.end() && !held->second.empty() && held->second == *code &&
           request.field("pg_id") == std::to_string(character.mine_pg_id);
}

std::string step(const WorldRequest& request, WorldState& world, Character& character, std::string_view dir)
{
    if (!code_fits(request, character, dir))
    {
        return "ERROR@Устаревший код хода";
    }
    atlas::MineDir code = atlas::MineDir::Up;
    for (std::size_t i = 0; i < DIR_NAMES.size(); ++i)
    {
        if (DIR_NAMES[i] == dir)
        {
            code = static_cast<atlas::MineDir>(i);
        }
    }
    // No result means the way is closed, and the character stays where it is.
    const auto next = atlas::mine_step(level_of(character.mine).cells, character.mine.x, character.mine.y, code);
    if (!next)
    {
        return "ERROR@Туда не пройти";
    }
    character.mine.x = next->first;
    character.mine.y = next->second;
    bool disagree = false;
    // Searched after the move, so a listed spot is the one being entered. It is removed on use,
    // and the next visit is drawn truly.
    if (auto it = std::ranges::find(world.mine_mismatches, character.mine); it != world.mine_mismatches.end())
    {
        world.mine_mismatches.erase(it);
        disagree = true;
    }
    return fmt::format("MOVE@{}@{}", tunnels(character.mine, disagree).dump(), world.mine_step_secs);
}

std::string ride(const WorldRequest& request, Character& character, bool up)
{
    if (!code_fits(request, character, up ? "elevup" : "elevdown"))
    {
        return "ERROR@Лифт здесь не ходит";
    }
    // The current cell is not checked here: `rotate_codes` gives a lift code only on the lift's
    // cell. The arrival is asked for from the old level, so this must come before the level
    // changes.
    const auto arrival = atlas::arrival_lift(atlas::mine_atlas(), character.mine.mine_id, character.mine.level, !up);
    if (!arrival)
    {
        return "ERROR@Лифт здесь не ходит";
    }
    // Levels are numbered downwards: riding up from 3 leads to 2, riding down to 4.
    character.mine.level = static_cast<std::uint8_t>(up ? character.mine.level - 1 : character.mine.level + 1);
    character.mine.x = arrival->first;
    character.mine.y = arrival->second;
    return fmt::format("SHOWMINE@{}@0", tunnels(character.mine, false).dump());
}

bool holds_pickaxe(const Character& character)
{
    for (const Item& item : character.inventory)
    {
        // Leaves out the first letter, so "Кирка" and "кирка" both fit; the pickaxe must be worn,
        // not just carried.
        if (item.worn_slot == "Оружие" && item.name.find("ирка") != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

std::string dig(const WorldRequest& request, WorldState& world, Character& character)
{
    if (!code_fits(request, character, "digg"))
    {
        return "ERROR@Здесь нечего добывать";
    }
    if (!holds_pickaxe(character))
    {
        return "ERROR@" + std::string(NO_PICKAXE);
    }
    std::string message(NOTHING_FOUND);
    if (!world.mine_dig_messages.empty())
    {
        // Prepared messages are used up in order, one per successful dig, and after the last the
        // answer is that nothing was found. Refused digs return earlier and take none.
        message = world.mine_dig_messages.front();
        world.mine_dig_messages.erase(world.mine_dig_messages.begin());
    }
    return fmt::format("DIGG@{}@{}", message, world.mine_dig_secs);
}

} // namespace

std::string mine_page(WorldState& world, Character& character, std::string_view heading)
{
    // Gives 1000 for a remainder of 0 and 9999 for 8999. Ajax replies keep this id; only a newly
    // drawn page changes it.
    character.mine_pg_id = 1000 + world.random() % 9000;
    // Must run before the arrays below are filled, as they read the codes it stores. Its returned
    // text is in the ajax format and is not put on the page.
    const std::string codes = rotate_codes(world, character);
    json actions = json::array();
    for (const auto dir : DIR_NAMES)
    {
        actions.push_back(character.codes[code_key(dir)]);
    }
    json buttons = json::array();
    for (std::size_t i = 0; i < BUTTONS.size(); ++i)
    {
        buttons.push_back(json::array({BUTTONS[i], LABELS[i], character.codes[code_key(BUTTONS[i])]}));
    }
    (void)codes;
    const auto& level = level_of(character.mine);
    // `pos` holds y before x, then the level.
    return fmt::format(
        "<html><body>{}<script>\nvar mine = {};\nvar pos = [{},{},{},0];\nvar pg_id = {};\nvar actions = {};\n"
        "var buttons = {};\nvar tunnels = {};\n</script></body></html>",
        heading,
        json::array({level.mine_name}).dump(),
        character.mine.y,
        character.mine.x,
        character.mine.level,
        character.mine_pg_id,
        actions.dump(),
        buttons.dump(),
        tunnels(character.mine, false).dump());
}

std::string mine_ajax(const WorldRequest& request, WorldState& world, Character& character)
{
    // Outside the mine, or with the inventory open, the reply is this bare text, and the codes
    // stay as they were.
    if (character.place != Place::Mine || character.in_inventory)
    {
        return "F5";
    }
    const std::string action = request.field("action").value_or("");
    std::string payload;
    if (action == "move")
    {
        payload = step(request, world, character, request.field("dir").value_or(""));
    }
    else if (action == "elevup" || action == "elevdown")
    {
        payload = ride(request, character, action == "elevup");
    }
    else if (action == "digg")
    {
        payload = dig(request, world, character);
    }
    else
    {
        payload = "ERROR@Неизвестное действие";
    }
    // Runs after the action, so the buttons suit the new cell: stepping onto a lift makes its
    // button appear in the same reply. A refusal renews the codes too, so the next request must
    // use those of this reply.
    return rotate_codes(world, character) + "^" + payload;
}

} // namespace test_support::game_world::mine
