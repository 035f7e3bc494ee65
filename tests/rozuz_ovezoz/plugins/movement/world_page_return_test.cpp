// A parked player route back to the map against the game world double: only
// the page's own «Вернуться» is pressed; any other way out gives way to the
// link the inventory named as the way back, or the main page. The engine's
// own way back to a playable page goes by that link too, and leaves a
// building for the map or a known city when the link did not get there;
// island mode's nudge off the info card and the castle trip's locate take it.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports_pages.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/movement/init/init_island.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/pages.hpp"

namespace world_page_return_test
{

namespace
{

namespace gw = test_support::game_world;
namespace pages = rozuz_ovezoz::plugins::movement::pages;
namespace locks = rozuz_ovezoz::locks;

// Drives the button press alone, without the movement plugin being started. The two slots that
// decide where the press goes are written by hand, and the result is read from the requests the
// double received.
class WorldPageReturn
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldPageReturn()
        : WorldEngine({.nick = "Путник"})
    {}

    // The way out the page hook last recorded, and the inventory's way back.
    void set_ways(std::optional<rozuz_ovezoz::proxy_state::PageEscape> escape, std::optional<std::string> back)
    {
        auto& context = harness.context();
        *locks::lock_named(
            context.proxy_state->current_page_escape,
            rozuz_ovezoz::proxy_state::slot::CURRENT_PAGE_ESCAPE) = std::move(escape);
        *locks::write_named(context.proxy->map_return_url, rozuz_ovezoz::proxy::service::MAP_RETURN_URL_SLOT) =
            std::move(back);
    }

    // The queries of the main-page requests the press made.
    std::vector<std::string> press()
    {
        // Drops what was requested before, so the returned list holds only this press. An empty
        // string in it stands for a request to the main page without a query.
        world.clear_requests();
        pages::press_page_return(rozuz_ovezoz::engine::self_fetch_ports(harness.context()), "movement-return-to-map");
        std::vector<std::string> queries;
        for (const auto& request : world.requests())
        {
            if (request.path == "/main.php")
            {
                queries.push_back(request.query);
            }
        }
        return queries;
    }
};

TEST_F(WorldPageReturn, the_pages_own_return_button_is_followed_and_logged)
{
    common::log::ScopedCapture capture;
    // Both ways are set on purpose: the result go=ret shows that the page's own button wins over
    // the stored link.
    set_ways(rozuz_ovezoz::proxy_state::PageEscape{.link = "/main.php?go=ret", .via = "ret"}, "main.php?from=back");
    EXPECT_EQ(press(), std::vector<std::string>{"go=ret"});
    const auto lines = capture.lines();
    // Compares only the start of the line, up to the opening of the logged value, so what follows
    // it may vary.
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.starts_with("DEBUG rozuz_ovezoz::plugins::movement: movement-return-to-map: the page's own "
                                "«Вернуться» → Some(");
    }));
}

TEST_F(WorldPageReturn, another_way_out_or_none_gives_way_to_the_inventorys_way_back_or_the_main_page)
{
    struct Case
    {
        const char* name;
        std::optional<rozuz_ovezoz::proxy_state::PageEscape> escape;
        std::optional<std::string> back;
        std::string expected;
    };

    // The first two rows have a way out on the page, but its kind is not the return button, so the
    // stored link is used. With neither present, the expected empty query is the plain main page.
    const std::vector<Case> cases = {
        {"an inventory button",
         rozuz_ovezoz::proxy_state::PageEscape{"main.php?go=inv", "inv"},
         "main.php?from=back",
         "from=back"},
        {"a departure button",
         rozuz_ovezoz::proxy_state::PageEscape{"main.php?go=dep", "dep"},
         "main.php?from=back",
         "from=back"},
        {"no way out", std::nullopt, "main.php?from=back", "from=back"},
        {"no way out and no way back", std::nullopt, std::nullopt, ""},
    };
    // The rows share one engine. That works because both slots are overwritten and the request
    // list is cleared for each row.
    for (const auto& c : cases)
    {
        set_ways(c.escape, c.back);
        EXPECT_EQ(press(), std::vector<std::string>{c.expected}) << c.name;
    }
}

// The capital's gate cell and its gate quarter, with the bank standing in it.
constexpr gw::Cell CAPITAL_GATE{75, 44};
// Used both for the building placed in the town and for the one the character stands in. The two
// must agree for the character to be inside an existing building.
constexpr std::uint16_t BANK = 30;
// Matched as a prefix and then cut off, so the tests see only the outcome, such as " → Arrived".
constexpr std::string_view ESCAPE_LINE =
    "DEBUG rozuz_ovezoz::proxy: movement-return-to-map: escape after return-to-playable";

// Runs the engine's whole way back with the movement plugin started. Each test places the
// character, sets or clears the stored link, opens a log capture and then triggers the return. The
// requests sent, the escape lines logged and the final place together show which way was taken.
class WorldReturnToPlayable
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldReturnToPlayable()
        : WorldEngine({.nick = "Домосед", .cell = CAPITAL_GATE})
    {
        world.edit([](gw::WorldState& state) { state.towns.at(0).buildings = {gw::Building{BANK, "Банк"}}; });
        rozuz_ovezoz::plugins::movement_init(harness.context());
    }

    // Puts the character where `place` says, as a walk of its own would have.
    void stand(gw::Place place)
    {
        // Town, quarter and building are filled in whatever the place, so one helper serves all of
        // them and the place alone differs.
        world.edit([&](gw::WorldState& state) {
            for (auto& character : state.characters)
            {
                if (character.nick == nick())
                {
                    character.place = place;
                    character.town = 0;
                    character.quarter = 1;
                    character.building = BANK;
                }
            }
        });
    }

    void set_way_back(std::optional<std::string> back)
    {
        *locks::write_named(
            harness.context().proxy->map_return_url,
            rozuz_ovezoz::proxy::service::MAP_RETURN_URL_SLOT) = std::move(back);
    }

    // The caller must open the capture before this call. Lines stay in it, so a second return on
    // the same capture would report the first one's escapes again.
    std::vector<std::string> return_to_playable(common::log::ScopedCapture& capture)
    {
        world.clear_requests();
        rozuz_ovezoz::engine::return_to_map(harness.context(), "movement-return-to-map");
        std::vector<std::string> escapes;
        for (const auto& line : capture.lines())
        {
            if (line.starts_with(ESCAPE_LINE))
            {
                escapes.push_back(line.substr(ESCAPE_LINE.size()));
            }
        }
        return escapes;
    }

    gw::Place place()
    {
        const auto character = world.character(nick());
        EXPECT_TRUE(character);
        // The expectation above records a failure without stopping, so the fallback only avoids
        // reading an empty result.
        return character ? character->place : gw::Place::Map;
    }
};

// The stored link is tried first and leaves the character in the bank, which is no playable page.
// A second request, with go=up, then leads out to the town. One escape line is logged for the two
// requests.
TEST_F(WorldReturnToPlayable, a_building_is_left_for_the_town_after_the_way_back_landed_in_it)
{
    stand(gw::Place::Building);
    set_way_back("main.php?from=back");
    common::log::ScopedCapture capture;
    EXPECT_EQ(return_to_playable(capture), std::vector<std::string>{" → Arrived"});
    const auto sent = queries();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "from=back");
    EXPECT_TRUE(sent[1].find("go=up") != std::string::npos) << sent[1];
    EXPECT_EQ(place(), gw::Place::Town);
}

TEST_F(WorldReturnToPlayable, the_map_or_a_town_whose_quarter_is_known_needs_no_exit)
{
    struct Case
    {
        const char* name;
        gw::Place place;
    };

    const std::vector<Case> cases = {
        {"the map", gw::Place::Map},
        {"a known town", gw::Place::Town},
    };
    for (const auto& c : cases)
    {
        stand(c.place);
        // The town's quarter is known once a city page of it was read.
        (void)harness.get("/main.php");
        // Cleared after the page was read, so that nothing the read may have stored in the slot
        // takes part.
        set_way_back(std::nullopt);
        common::log::ScopedCapture capture;
        EXPECT_TRUE(return_to_playable(capture).empty()) << c.name;
        // The one empty query is the main page being loaded. It is playable already, so no exit
        // follows and no escape is logged.
        EXPECT_EQ(queries(), std::vector<std::string>{""}) << c.name;
        EXPECT_EQ(place(), c.place) << c.name;
    }
}

TEST_F(WorldReturnToPlayable, the_inventory_is_left_by_its_own_way_back_to_the_map)
{
    stand(gw::Place::Map);
    world.edit([&](gw::WorldState& state) {
        for (auto& character : state.characters)
        {
            // Assigned to every character in the world, so the others are taken out of the
            // inventory as well.
            character.in_inventory = character.nick == nick();
        }
    });
    // With no link stored, the way out has to come from the inventory page itself.
    set_way_back(std::nullopt);
    common::log::ScopedCapture capture;
    EXPECT_EQ(return_to_playable(capture), std::vector<std::string>{" → Arrived"});
    const auto character = world.character(nick());
    ASSERT_TRUE(character);
    EXPECT_FALSE(character->in_inventory);
    EXPECT_EQ(character->place, gw::Place::Map);
}

TEST_F(WorldReturnToPlayable, island_modes_nudge_leaves_the_info_card_by_the_way_back_to_the_map)
{
    stand(gw::Place::Map);
    (void)harness.get("/main.php");
    // Read after the map page was served, because the code for the info link is taken from this
    // copy of the character.
    const auto character = world.character(nick());
    ASSERT_TRUE(character);
    const auto info = character->codes.find(std::string(gw::pages::INFO_KEY));
    ASSERT_NE(info, character->codes.end());
    (void)harness.get("/main.php?get_id=56&act=10&go=inf&vcode=" + info->second);
    auto& context = harness.context();
    auto page = rozuz_ovezoz::proxy_state::current_page_kind(*context.proxy_state);
    // Guards the premise: if the info card were not the current page, the nudge below would prove
    // nothing.
    ASSERT_TRUE(page && page->variant == ruzad_ived::page::PageKind::Variant::Info);
    set_way_back("main.php?from=back");
    // The two page loads above must not count, as the check below expects exactly one request.
    world.clear_requests();

    rozuz_ovezoz::plugins::movement::init_island::island_ports(context).return_to_map("island-nudge");

    EXPECT_EQ(queries(), std::vector<std::string>{"from=back"}) << "not the card's own buttons";
    page = rozuz_ovezoz::proxy_state::current_page_kind(*context.proxy_state);
    EXPECT_TRUE(page && page->variant == ruzad_ived::page::PageKind::Variant::Map);
}

TEST_F(WorldReturnToPlayable, the_castle_trips_locate_leaves_a_building_without_a_way_back_for_the_map)
{
    // Stands on the cell where the fixture puts the character, which lets the character be inside
    // it without moving.
    world.edit([](gw::WorldState& state) {
        state.tile_buildings.push_back({.cell = CAPITAL_GATE, .kind = gw::TileBuildingKind::Castle, .name = "Замок"});
    });
    stand(gw::Place::TileBuilding);
    (void)harness.get("/main.php");
    auto& context = harness.context();
    // The castle's page names no way of its own back to the map.
    *locks::lock_named(context.proxy_state->current_page_escape, rozuz_ovezoz::proxy_state::slot::CURRENT_PAGE_ESCAPE) =
        std::nullopt;
    // Now neither the page nor the inventory offers a way back, so the return has to get out of
    // the building by its own escape.
    set_way_back(std::nullopt);
    common::log::ScopedCapture capture;
    world.clear_requests();

    // The label passed here becomes the start of the log line checked below.
    rozuz_ovezoz::engine::trip_ports(context).return_to_map("trip-locate-start");

    EXPECT_EQ(place(), gw::Place::Map);
    const auto lines = capture.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line == "DEBUG rozuz_ovezoz::proxy: trip-locate-start: escape after return-to-playable → Arrived";
    }));
}

} // namespace

} // namespace world_page_return_test
