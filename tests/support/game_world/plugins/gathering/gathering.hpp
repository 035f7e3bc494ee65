#pragma once

// Gathering in the game world double: trees and herbs on map cells, the map
// button "look" («Оглядеться») where something grows, and
// "gameplay/ajax/alchemy_ajax.php".
//
// act=1 with the button's code looks around: a RESO reply whose tail is the
// look payload [0, code id, x, y, tuple...], each tuple [res_id, name,
// l_time, r_time, uid, curs, mass, p, count, vcode, r_type, max] in game
// coordinates. A plant is cut only with the profession's tool in the
// «Оружие» slot (an axe for a tree, a sickle for a herb, r_type 4): with it
// the tuple carries the tool's uid, p 1 and the cut's own code; without it
// uid and p are 0 and the code is empty.
//
// act=3 with the 13 fields of the look's tuple (res_id, r_x, r_y, r_time,
// r_type, uid, curs, mass, p, l_time, vcode, code) cuts one unit: the count
// goes down, four pieces of a tree (on the «Дерево» tab) or one of a herb
// (on «Алхимия») land in the bag, a tool with counted uses spends one and
// breaks with its last, and the reply's message says so, with
// `CUT_COOLDOWN_SECS` in dis_map. A field that
// differs from the look gets "ERR@", an empty plant "ERR@Здесь больше нечего
// добыть", a cell another gatherer beat the character to the message
// "…вас опередили." and nothing.
//
//   gathering::plant(state, {80, 50}, {.res_id = 266, .name = "Липа", .count = 5, .max = 10});

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/game_world/game_world.hpp"

namespace test_support::game_world::gathering
{

inline constexpr std::string_view LOOK_KEY = "look";
inline constexpr std::uint16_t CUT_COOLDOWN_SECS = 10;
inline constexpr std::uint32_t HERB_TYPE = 4;

// Tools the double takes for a profession's, in hand in the «Оружие» slot.
inline constexpr std::string_view AXE = "Топор дровосека";
inline constexpr std::string_view MACHETE = "Мачете";
inline constexpr std::string_view SICKLE = "Серп собирателя";

struct Plant
{
    std::uint32_t res_id = 0;
    std::string name{};
    std::uint32_t count = 1;
    std::uint32_t max = 1;
    std::uint32_t r_type = 1;
    // The next cut of it is beaten by another gatherer.
    bool taken_by_other = false;
};

struct Grove
{
    Cell cell{};
    std::vector<Plant> plants{};
    // The look's code id: "00000" asks for no captcha.
    std::string code_id = "00000";
};

struct Groves
{
    std::vector<Grove> groves{};
};

// Adds a plant to the cell's grove (made on first use).
void plant(WorldState& world, Cell cell, Plant plant);

[[nodiscard]] const Grove* grove_at(const WorldState& world, Cell cell);

// The picture of a plant kind the game serves as "resources/<id>.gif": a
// labelled stand-in (an SVG with the plant's name, or its id when no grove
// grows it), since the double carries no game art. Empty for an id that does
// not read.
[[nodiscard]] std::string plant_picture(const WorldState& world, std::string_view id);

// A tool in the bag, put on into the «Оружие» slot from the weapons tab of
// its profession (2 the axes, 4 the sickles).
[[nodiscard]] Item tool(std::uint64_t uid, std::string_view name);

// The UTF-8 reply text of one alchemy_ajax.php request.
[[nodiscard]] std::string alchemy_ajax(const WorldRequest& request, WorldState& world, Character& character);

} // namespace test_support::game_world::gathering
