// Inventory excursions of the real engine against the game world double:
// the dispatcher goes in by the map's go=inv button, works the tabs and
// comes back to the map through «Вернуться».

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/dispatch_task.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "support/game_world/game_world.hpp"

namespace
{

namespace gw = test_support::game_world;
namespace aq = rozuz_ovezoz::action_queue;
using Variant = ruzad_ived::page::PageKind::Variant;
using namespace std::chrono_literals;

// The login, the world lookups and the fixture's character share this nick, so it has to stay one
// value.
constexpr std::string_view NICK = "Травник";
const std::string POTION = "Зелье Лечения";
const std::string SCROLL = "Свиток Телепорта";

// Each test gets a freshly built fixture, so potions worn or spent in one test are back in the
// next. The constructor's order matters: the character exists before the login, the map is shown
// before the dispatcher starts, and the request list is emptied last.
class WorldInventory : public ::testing::Test
{
protected:
    WorldInventory()
    {
        // The potions lie in tab 27 and the scroll in tab 28, which is why filling belt and pocket
        // has to visit both. The mana potion is carried but not asked for, so it must not turn up
        // in what was put on.
        world.add_character({
            .nick = std::string(NICK),
            .password = "pw",
            .cell = {80, 50},
            .inventory =
                {
                    {.uid = 701, .name = POTION, .count = 3, .tab = 27},
                    {.uid = 702, .name = "Зелье Маны", .count = 1, .tab = 27},
                    {.uid = 801, .name = SCROLL, .count = 1, .tab = 28},
                },
        });
        auto& context = harness.context();
        const auto result = test_support::login_on_world(context, std::string(NICK), "pw");
        EXPECT_TRUE(result) << result.error();
        // The web view shows the map, which offers the inventory.
        const auto map = harness.get("/main.php");
        EXPECT_TRUE(map.page && map.page->variant == Variant::Map);
        // The receiving end is moved out and its holder emptied, so the dispatcher task below
        // becomes the one owner of the queue's receiver.
        auto actions = std::move(*harness.engine->action_queue);
        harness.engine->action_queue.reset();
        // The context is captured by copy and the receiver by move. The lambda is mutable because
        // it moves both on into the dispatcher.
        context.runtime->spawn("action-queue", [context, rx = std::move(actions)]() mutable {
            aq::run_action_dispatcher(std::move(context), std::move(rx));
        });
        // Drops the requests of the login and the map load. Work still under way may add its own
        // later, so the tests search the queries instead of counting them.
        world.clear_requests();
    }

    // `make` builds the action around its reply sender.
    template <class Reply, class Make>
    Reply run(Make make)
    {
        // The reply type can't be deduced from the lambda, so callers name it. The checks here are
        // EXPECT, since a failing ASSERT returns void and this function must return a Reply.
        auto [reply, answer] = rt::oneshot<Reply>();
        EXPECT_TRUE(aq::enqueue_action(*harness.context().action_queue, make(std::move(reply))));
        auto got = answer.recv_until(rt::Clock::now() + 20s);
        EXPECT_TRUE(got.has_value());
        if (!got)
        {
            // With no reply within 20 seconds there is nothing to return; throwing ends the test
            // instead of dereferencing an empty result.
            throw std::runtime_error("no reply");
        }
        return std::move(*got);
    }

    std::vector<std::string> main_queries() const
    {
        std::vector<std::string> out;
        for (const auto& request : world.requests())
        {
            if (request.path == "/main.php")
            {
                out.push_back(request.query);
            }
        }
        return out;
    }

    // The world must be declared before the harness, which takes its base URL on construction.
    // Destruction runs the other way, so the harness goes first.
    gw::GameWorld world;
    test_support::ProxyHarness harness{world.base_url()};
};

bool any_contains(const std::vector<std::string>& queries, std::string_view part)
{
    // An empty list answers false.
    for (const auto& query : queries)
    {
        if (query.find(part) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

TEST_F(WorldInventory, loadout_ensure_fills_the_belt_and_the_pocket_and_returns_to_the_map)
{
    ruzad_ived::settings::loadout::LoadoutSettings settings;
    settings.enabled = true;
    settings.potions = {{.name = POTION, .count = 2}};
    settings.scroll = {.names = {SCROLL}, .enabled = true};

    const auto reply = run<aq::LoadoutReply>([&](auto sender) {
        return aq::LoadoutEnsure{.settings = settings, .reply = std::move(sender), .settle_flag = 0};
    });

    const auto* filled = std::get_if<aq::LoadoutFilled>(&reply);
    ASSERT_NE(filled, nullptr) << reply.index();
    // A potion is listed once for each slot it fills: count 2 gives the name twice, then the
    // scroll follows. The third belt slot stays empty.
    EXPECT_EQ(filled->put_on, (std::vector<std::string>{POTION, POTION, SCROLL}));
    EXPECT_FALSE(filled->scroll_unconfirmed);

    const auto character = world.character(NICK);
    ASSERT_TRUE(character);
    EXPECT_EQ(character->belt, (std::array<std::string, 3>{POTION, POTION, ""}));
    EXPECT_EQ(character->pocket, SCROLL);
    EXPECT_FALSE(character->in_inventory);

    const auto queries = main_queries();
    EXPECT_TRUE(any_contains(queries, "go=inv")) << queries.size();
    EXPECT_TRUE(any_contains(queries, "wca=27"));
    EXPECT_TRUE(any_contains(queries, "wca=28"));
    // Calling back() on an empty vector is undefined, so this stops the test first.
    ASSERT_FALSE(queries.empty());
    EXPECT_NE(queries.back().find("go=ret"), std::string::npos) << queries.back();
    // The world's flag and the engine's own record of the page must agree that the character is
    // back on the map.
    const auto session = rozuz_ovezoz::proxy_state::session_page_kind(*harness.context().proxy_state);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->variant, Variant::Map);

    const auto busy = harness.events_named("inventory:excursion-busy");
    // Two events at least, so that front and back are different ones: the start and the end of the
    // excursion.
    ASSERT_GE(busy.size(), 2u);
    EXPECT_EQ(busy.front().payload["active"], true);
    EXPECT_EQ(busy.front().payload["title"], "Снаряжаем пояс и карман…");
    EXPECT_EQ(busy.back().payload["active"], false);
}

TEST_F(WorldInventory, an_equip_complect_puts_the_set_on_and_the_refresh_reads_the_mass)
{
    world.edit([](gw::WorldState& state) {
        state.characters[0].complects = {{.uid = 501, .name = "Охота"}};
        state.characters[0].mass = 61.5;
    });
    // The name differs from the stored one in case and outer spaces, so the set is found only if
    // both are ignored.
    const auto outcome = run<aq::ComplectOutcome>([](auto sender) {
        return aq::EquipComplect{.name = " охота ", .reload_after = true, .reply = std::move(sender)};
    });
    EXPECT_TRUE(std::holds_alternative<aq::ComplectEquipped>(outcome)) << outcome.index();
    EXPECT_EQ(world.character(NICK)->worn_complect, "Охота");
    EXPECT_FALSE(world.character(NICK)->in_inventory);

    const auto weight = run<aq::WeightReply>([](auto sender) { return aq::RefreshWeight{.reply = std::move(sender)}; });
    ASSERT_TRUE(std::holds_alternative<aq::InventoryMass>(weight)) << weight.index();
    // 61.5 has an exact binary form, so comparing with equality is reliable here.
    EXPECT_EQ(std::get<aq::InventoryMass>(weight), (aq::InventoryMass{61.5, 300}));
    const auto stored = rozuz_ovezoz::plugins::inventory::read_weight_slot(*harness.context().inventory);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->current, 61.5);
    EXPECT_FALSE(harness.events_named("inventory:weight").empty());
}

} // namespace
