// Every page and reply the game world double serves, classified by the
// page classifier and read by its reader: one row per kind.

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "rozuz_ovezoz/proxy/after_load.hpp"
#include "ruzad_ived/login/flash.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/captcha.hpp"
#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/page/clock.hpp"
#include "ruzad_ived/page/map_json.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/chat/game_actions.hpp"
#include "ruzad_ived/plugins/player_info/page/self_info.hpp"
#include "support/game_world/game_world.hpp"

namespace world_pages_test
{

namespace
{

namespace gw = test_support::game_world;
namespace page = ruzad_ived::page;
using Variant = page::PageKind::Variant;

// What the reader made of the body: empty when it read it.
using Reader = std::function<std::string(const std::string& bytes)>;

// Boils each body down to a string that is empty when the reader accepted it and otherwise names
// what was wrong, so a failed comparison with "" prints the reason. Rows pair a request with the
// expected kind and such a reader, and the fixture sends them to the world under one prepared
// session. The single test is a walk through shared world state: the map gives the codes for a
// step and for the town, and the town comes before its building. Moving a request can therefore
// break the ones after it.
std::string expect(bool read, std::string_view what)
{
    return read ? std::string() : std::string(what);
}

std::string read_map(const std::string& bytes)
{
    const auto map = page::parse_map_page(bytes);
    if (!map)
    {
        return map.error().text();
    }
    // Parsing alone is not enough: a map with no neighbouring cells or no buttons would leave the
    // later steps without codes, so it is rejected here.
    return expect(map->hpmp.has_value() && !map->adjacents.empty() && !map->mapbt.empty(), "map without cells");
}

// Splits the reply at '@' into six fields: the word GO, x, y, and three JSON texts for
// neighbouring cells, buttons and objects. The checks go from the outside in, and each one makes
// the next safe to evaluate.
std::string read_go(const std::string& bytes)
{
    const std::string text = page::text::decode_cp1251(bytes);
    const auto fields = page::text::split(text, '@');
    // The count is tested first, so every index used below, up to fields[5], exists.
    if (fields.size() != 6 || fields[0] != "GO")
    {
        return "GO reply with " + std::to_string(fields.size()) + " fields";
    }
    // The limit of 65535 is the largest 16-bit value, so the casts below lose nothing.
    const auto x = page::text::parse_decimal(fields[1], 65535);
    const auto y = page::text::parse_decimal(fields[2], 65535);
    if (!x || !y || !page::map_cell_of(static_cast<std::uint16_t>(*x), static_cast<std::uint16_t>(*y)))
    {
        return "GO position off the map";
    }
    auto adjacents = page::parse_json_text(fields[3]);
    auto buttons = page::parse_json_text(fields[4]);
    auto objects = page::parse_json_text(fields[5]);
    if (!adjacents || !buttons || !objects)
    {
        return "GO JSON";
    }
    // An empty list fails as well as an unreadable one, since a position with no neighbours offers
    // no further step.
    if (auto cells = page::read_adjacent_cells(*adjacents); !cells || cells->empty())
    {
        return "GO adjacents";
    }
    // Buttons need only be readable and objects need only be an array; either may be empty.
    return expect(page::read_map_buttons(*buttons).has_value() && objects->is_array(), "GO mapbt or objmap");
}

std::string read_mess(const std::string& bytes)
{
    const std::string text = page::text::decode_cp1251(bytes);
    const auto fields = page::text::split(text, '@');
    if (fields.size() != 2 || fields[0] != "MESS")
    {
        return "no MESS reply";
    }
    const auto value = page::parse_json_text(fields[1]);
    // The third element must be a non-negative integer: [0,"a",5] passes, while [0,"a",-5] and the
    // two-element [0,"a"] do not. The size test comes before the index, so a short array is
    // reported and not read past its end.
    return expect(value && value->is_array() && value->size() > 2 && (*value)[2].is_number_unsigned(), "MESS field");
}

// One request with what is expected of its answer. The target serves twice, as the address to
// fetch and as the classifier's input.
struct PageCase
{
    std::string name;
    std::string target;
    std::string post; // a form body makes the request a POST
    Variant kind;
    Reader reader;
};

class WorldPages : public ::testing::Test
{
protected:
    WorldPages()
    {
        // Added first because the edit below gives the session to characters[0], and the later
        // move to the town gate uses the same index.
        world.add_character(
            {.nick = "Лесник", .password = "pw", .cell = {75, 45}, .effects = {{12, "Сила", "+5", 600}}});
        // Has a second, flash password, so that posting the right first password leads to the
        // flash page and not straight into the game.
        world.add_character({.nick = "Gate", .password = "pw", .flash_password = "f"});
        world.edit([](gw::WorldState& state) { state.characters[0].session = "live1"; });
    }

    httplib::Result fetch(const PageCase& c)
    {
        // The value matches the session set in the constructor; with a different one the requests
        // would not belong to the logged-in character.
        const httplib::Headers cookie = {{"Cookie", "ZadurAruv=live1"}};
        if (!c.post.empty())
        {
            return client.Post(c.target, c.post, "application/x-www-form-urlencoded");
        }
        // The row's name decides whether the cookie is sent. Renaming "session end" would send it,
        // and the same address would then answer with the map.
        return client.Get(c.target, c.name == "session end" ? httplib::Headers{} : cookie);
    }

    // Reads the code the world currently holds for the character. The page that hands it out must
    // have been fetched before, as at() throws for a missing key.
    std::string code(const std::string& key)
    {
        return world.character("Лесник")->codes.at(key);
    }

    gw::GameWorld world;
    // Declared after the world, because its initializer asks the world for its port and members
    // are built in declaration order.
    httplib::Client client{"127.0.0.1", world.port()};
};

TEST_F(WorldPages, every_page_is_classified_as_its_kind_and_read_by_its_reader)
{
    // The rows run in order: each page hands out the codes the next one uses.
    std::vector<PageCase> cases = {
        {"entry page",
         "/",
         "",
         Variant::Unknown,
         [](const std::string& bytes) {
             return expect(bytes.find("name=\"player_nick\"") != std::string::npos, "no login form");
         }},
        {"session end",
         "/main.php",
         "",
         Variant::Login,
         [](const std::string& bytes) {
             return expect(rozuz_ovezoz::proxy::after_load::shows_expired_session(bytes), "not an expired session");
         }},
        {"flash gate",
         "/game.php",
         "player_nick=Gate&player_password=pw",
         Variant::Unknown,
         [](const std::string& bytes) {
             return expect(ruzad_ived::login::flash::parse_flash_pass(bytes).has_value(), "no nid");
         }},
        {"world map", "/main.php", "", Variant::Map, read_map},
        {"own info card",
         "/modules/api/info.cgi?playerid=1000&info=1&hmu=1&effects=1&slots=1",
         "",
         Variant::Unknown,
         [](const std::string& bytes) {
             const auto info = ruzad_ived::plugins::player_info::page::self_info::parse_self_info(bytes);
             if (!info)
             {
                 return std::string(
                     ruzad_ived::plugins::player_info::page::self_info::info_reply_error_name(info.error()));
             }
             // The single effect is the one given to the character in the constructor.
             return expect(
                 info->hp == 100 && info->level == 1 && info->effects.size() == 1 && info->location == "Карта",
                 "info card values");
         }},
        {"chat buttons",
         "/ch/but.php",
         "",
         Variant::Unknown,
         [](const std::string& bytes) {
             const auto text = page::text::decode_cp1251(bytes);
             const auto actions = ruzad_ived::plugins::chat::game_actions::parse_chat_game_actions(text, "img.example");
             return expect(
                 page::clock::parse_server_clock(text).has_value() && !actions.actions.empty(),
                 "no server date or buttons");
         }},
    };
    for (const auto& c : cases)
    {
        const auto reply = fetch(c);
        // Stops the test here, since the lines below dereference the reply.
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(page::classify_page(c.target, reply->body).variant, c.kind) << c.name;
        EXPECT_EQ(c.reader(reply->body), "") << c.name << "\n" << page::text::decode_cp1251(reply->body);
    }

    // A captcha on the map page.
    world.script_fault({.kind = gw::FaultKind::Captcha, .path = "/main.php"});
    // Index 3 is the "world map" row, here and further down; a row inserted before it would shift
    // these requests to another page.
    const auto captcha = fetch(cases[3]);
    ASSERT_TRUE(captcha);
    const auto captcha_kind = page::classify_page("/main.php", captcha->body);
    // The captcha does not change the kind: the page is still a map, and the captcha is reported
    // as a modifier beside it. The comparison is with the whole set, so an extra modifier fails
    // too.
    EXPECT_EQ(captcha_kind.variant, Variant::Map);
    EXPECT_EQ(page::parse_captcha(captcha->body, captcha_kind), page::Modifiers{page::Modifier::Captcha});

    // A step to the north-east, and one back inside its cooldown.
    const auto map = page::parse_map_page(fetch(cases[3])->body);
    ASSERT_TRUE(map);
    // The gti and the cell's code both come from the map just read, which makes this request valid
    // for the current position only.
    const std::string step = fmt::format(
        "/gameplay/ajax/map_ajax.php?act=1&mx=998&my=998&gti={}&vcode={}&r=0.000000001",
        map->outbound_gti,
        [&] {
            for (const auto& cell : map->adjacents)
            {
                // The character stands at {75, 45}; north-east is one column more and one row
                // less, so 76 and 44.
                if (cell.col == 76 && cell.row == 44)
                {
                    return cell.vcode;
                }
            }
            return std::string();
        }());
    // The order matters: the GO step starts the cooldown that the second request then runs into
    // and gets MESS for.
    const std::vector<PageCase> replies = {
        {"GO reply", step, "", Variant::Unknown, read_go},
        {"MESS reply",
         "/gameplay/ajax/map_ajax.php?act=1&mx=997&my=999&gti=5&vcode=x",
         "",
         Variant::Unknown,
         read_mess},
    };
    for (const auto& c : replies)
    {
        const auto reply = fetch(c);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(c.reader(reply->body), "") << c.name << "\n" << page::text::decode_cp1251(reply->body);
    }

    // Into the town at the gate and its forge.
    world.edit([](gw::WorldState& state) { state.characters[0].cell = state.towns[0].gate; });
    (void)fetch(cases[3]);
    // The code is looked up while this row is being built, so the map has to be fetched from the
    // gate cell first; that reply's body is not needed.
    const PageCase town{
        "town",
        "/main.php?get_id=56&act=10&go=town&vcode=" + code("town"),
        "",
        Variant::City,
        [](const std::string& bytes) {
            const auto links = page::city::parse_city_links(page::text::decode_cp1251(bytes));
            return expect(
                links.build_links.size() == 3 && links.go_links.contains("gate") &&
                    page::vitals::read_page_vitals(page::text::decode_cp1251(bytes)),
                "town links or vitals");
        }};
    const auto town_reply = fetch(town);
    ASSERT_TRUE(town_reply);
    EXPECT_EQ(page::classify_page(town.target, town_reply->body).variant, Variant::City);
    EXPECT_EQ(town.reader(town_reply->body), "") << page::text::decode_cp1251(town_reply->body);

    // Built only after the town page has been fetched, for the same reason: "build:12" is looked
    // up on the spot.
    const PageCase building{
        "building",
        "/main.php?get_id=56&act=10&go=build&pl=12&vcode=" + code("build:12"),
        "",
        Variant::Unknown,
        [](const std::string& bytes) {
            // The classifier gives Unknown for a building, so it is the name read here that shows
            // the right page came back.
            const auto read = page::button::read_building_page(bytes);
            return expect(read && read->name == "Кузница", "building page");
        }};
    const auto building_reply = fetch(building);
    ASSERT_TRUE(building_reply);
    EXPECT_EQ(page::classify_page(building.target, building_reply->body).variant, Variant::Unknown);
    EXPECT_EQ(building.reader(building_reply->body), "") << page::text::decode_cp1251(building_reply->body);
}

} // namespace

} // namespace world_pages_test
