// A parked player route back to the map against the game world double: only
// the page's own «Вернуться» is pressed; any other way out gives way to the
// link the inventory named as the way back, or the main page.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "support/game_world/game_world.hpp"

namespace world_page_return_test
{

namespace
{

namespace gw = test_support::game_world;
namespace pages = rozuz_ovezoz::plugins::movement::pages;
namespace locks = rozuz_ovezoz::locks;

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
    set_ways(rozuz_ovezoz::proxy_state::PageEscape{.link = "/main.php?go=ret", .via = "ret"}, "main.php?from=back");
    EXPECT_EQ(press(), std::vector<std::string>{"go=ret"});
    const auto lines = capture.lines();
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
    for (const auto& c : cases)
    {
        set_ways(c.escape, c.back);
        EXPECT_EQ(press(), std::vector<std::string>{c.expected}) << c.name;
    }
}

} // namespace

} // namespace world_page_return_test
