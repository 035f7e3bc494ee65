// Inventory excursions of the real engine against the game world double:
// the dispatcher goes in by the map's go=inv button, works the tabs and
// comes back to the map through «Вернуться»; the worn items are read from
// the own info card, and a shovel goes on and comes back off.

#include <algorithm>
#include <chrono>
#include <expected>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/plugins/battle/battle.hpp"
#include "support/test_server.hpp"

namespace world_inventory_test
{

namespace
{

namespace gw = test_support::game_world;
namespace aq = rozuz_ovezoz::action_queue;
namespace loadout_kinds = rozuz_ovezoz::plugins::loadout::kinds;
namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
namespace inventory_kinds = rozuz_ovezoz::plugins::inventory::kinds;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace loadout_kinds = rozuz_ovezoz::plugins::loadout::kinds;
using Variant = ruzad_ived::page::PageKind::Variant;
using namespace std::chrono_literals;

constexpr std::string_view NICK = "Травник";
const std::string POTION = "Зелье Лечения";
const std::string SCROLL = "Свиток Телепорта";

// Joins the GoogleTest fixture with an engine that plays against the world double. Each test gets
// a fresh character with three healing potions and one mana potion on tab 27 and a scroll on tab
// 28; these tab numbers come back as wca=27 and wca=28 in the requests. Tests change the character
// through world.edit before they start an action.
class WorldInventory
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldInventory()
        : WorldEngine({
              .nick = std::string(NICK),
              .cell = {80, 50},
              .inventory =
                  {
                      {.uid = 701, .name = POTION, .count = 3, .tab = 27},
                      {.uid = 702, .name = "Зелье Маны", .count = 1, .tab = 27},
                      {.uid = 801, .name = SCROLL, .count = 1, .tab = 28},
                  },
          })
    {}

    std::vector<std::string> main_queries() const
    {
        return queries();
    }
};

// This is a plain substring search, so a short part also matches longer values: uid=91 would be
// found in uid=911. Pass the whole number when a query must be told apart.
bool any_contains(const std::vector<std::string>& queries, std::string_view part)
{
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
    ruzad_ived::plugins::loadout::settings::loadout::LoadoutSettings settings;
    settings.enabled = true;
    // Two of the three carried potions are asked for, so the third belt cell has to stay empty
    // although another copy is at hand.
    settings.potions = {{.name = POTION, .count = 2}};
    settings.scroll = {.names = {SCROLL}, .enabled = true};

    // The lambda builds the action around the sender that run hands it, and the value sent there
    // is what run returns.
    const auto reply = run<loadout_kinds::LoadoutReply>([&](auto sender) {
        return loadout_kinds::LoadoutEnsure{.settings = settings, .reply = std::move(sender), .settle_flag = 0};
    });

    // get_if gives null for any other alternative of the reply, and the printed index then tells
    // which one came instead.
    const auto* filled = std::get_if<loadout_kinds::LoadoutFilled>(&reply);
    ASSERT_NE(filled, nullptr) << reply.index();
    // There is one entry for each item put on, in the order of the work: the belt first, then the
    // pocket.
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
    ASSERT_FALSE(queries.empty());
    // The way back has to be the very last request. Any request after it would mean that the
    // excursion went on once the character had left the inventory.
    EXPECT_NE(queries.back().find("go=ret"), std::string::npos) << queries.back();
    // The world's in_inventory flag shows where the character is, and the session page kind shows
    // where the engine believes it is. Both must agree on the map, or the next action would start
    // from a wrong page.
    const auto session = rozuz_ovezoz::proxy_state::session_page_kind(*harness.context().proxy_state);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->variant, Variant::Map);

    // The busy period ends once the dispatcher is back from the excursion,
    // which may come just after the reply.
    EXPECT_TRUE(test_support::wait_for([&] {
        const auto events = harness.events_named("inventory:excursion-busy");
        // Two events are required so that both the opening true and the closing false have
        // arrived.
        return events.size() >= 2 && events.back().payload["active"] == false;
    }));
    const auto busy = harness.events_named("inventory:excursion-busy");
    ASSERT_GE(busy.size(), 2u);
    EXPECT_EQ(busy.front().payload["active"], true);
    EXPECT_EQ(busy.front().payload["title"], "Снаряжаем пояс и карман…");
    EXPECT_EQ(busy.back().payload["active"], false);
}

TEST_F(WorldInventory, a_scroll_equip_the_game_ignores_is_tried_three_times)
{
    ruzad_ived::plugins::loadout::settings::loadout::LoadoutSettings settings;
    settings.enabled = true;
    // No potions are set, so the scroll is the only item this run has to put on.
    settings.scroll = {.names = {SCROLL}, .enabled = true};
    // Each equip finds its one-time code gone, so the game shows the scroll still listed.
    world.observe([&](const gw::WorldRequest& request) {
        // The field is optional, so a request without a uid compares unequal and passes by
        // untouched.
        if (request.field("uid") == std::optional<std::string>("801"))
        {
            // The count of 1 spends the stale code on a single request. Each new equip of uid 801
            // arms it again, while the tab reads between the attempts are answered normally.
            world.script_fault({.kind = gw::FaultKind::StaleCode, .path = "/main.php", .count = 1});
        }
    });
    common::log::ScopedCapture capture;
    const auto reply = run<loadout_kinds::LoadoutReply>([&](auto sender) {
        return loadout_kinds::LoadoutEnsure{.settings = settings, .reply = std::move(sender), .settle_flag = 0};
    });
    // Takes the hook away once the run is over, so nothing later in the test can arm another stale
    // code.
    world.observe({});

    // A scroll that will not go on does not make the whole reply a failure. The reply is still
    // LoadoutFilled; scroll_tried and scroll_unconfirmed carry the news, and put_on stays empty
    // because nothing was seen to go on.
    const auto* filled = std::get_if<loadout_kinds::LoadoutFilled>(&reply);
    ASSERT_NE(filled, nullptr) << reply.index();
    EXPECT_TRUE(filled->scroll_tried);
    EXPECT_TRUE(filled->scroll_unconfirmed);
    EXPECT_TRUE(filled->put_on.empty());
    EXPECT_EQ(world.character(NICK)->pocket, "");
    const auto queries = main_queries();
    EXPECT_EQ(
        std::ranges::count_if(queries, [](const std::string& q) { return q.find("uid=801") != std::string::npos; }),
        3);
    const auto lines = capture.lines();
    // Both phrases must stand in the same log line, and each attempt number needs a line of its
    // own, so a single line repeated three times would not pass.
    for (const std::string attempt : {"(attempt 1/3)", "(attempt 2/3)", "(attempt 3/3)"})
    {
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find("ignored " + attempt) != std::string::npos &&
                   line.find("still listed") != std::string::npos;
        })) << attempt;
    }
}

TEST_F(WorldInventory, an_equip_complect_puts_the_set_on_and_the_refresh_reads_the_mass)
{
    world.edit([](gw::WorldState& state) {
        state.characters[0].complects = {{.uid = 501, .name = "Охота"}};
        // 61.5 is exact in binary, so it can be compared for equality after its trip through the
        // page text.
        state.characters[0].mass = 61.5;
    });
    const auto outcome = run<complects_kinds::ComplectOutcome>([](auto sender) {
        // The asked name has spaces around it and a small first letter, while the set is called
        // «Охота». The match must trim and ignore case, Cyrillic letters included.
        return complects_kinds::EquipComplect{.name = " охота ", .reload_after = true, .reply = std::move(sender)};
    });
    EXPECT_TRUE(std::holds_alternative<complects_kinds::ComplectEquipped>(outcome)) << outcome.index();
    EXPECT_EQ(world.character(NICK)->worn_complect, "Охота");
    EXPECT_FALSE(world.character(NICK)->in_inventory);

    const auto weight = run<inventory_kinds::WeightReply>(
        [](auto sender) { return inventory_kinds::RefreshWeight{.reply = std::move(sender)}; });
    ASSERT_TRUE(std::holds_alternative<inventory_kinds::InventoryMass>(weight)) << weight.index();
    // The maximum of 300 is not set by this test; it comes from the world's character and is read
    // from the page together with the mass.
    EXPECT_EQ(std::get<inventory_kinds::InventoryMass>(weight), (inventory_kinds::InventoryMass{61.5, 300}));
    // Besides answering the caller, the refresh has to write the shared weight slot and announce
    // it, so that other readers see the same mass.
    const auto stored = rozuz_ovezoz::plugins::inventory::read_weight_slot(*harness.context().inventory);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->current, 61.5);
    EXPECT_FALSE(harness.events_named("inventory:weight").empty());
}

namespace session = rozuz_ovezoz::action_queue::executors::session;
namespace gathering = rozuz_ovezoz::plugins::gathering::executor;

const std::string KNIFE = "Малый Разделочный Нож";
const std::string SHOVEL = "Лопата археолога";

TEST_F(WorldInventory, fetch_self_slots_reads_the_worn_items_from_the_info_card)
{
    world.edit([](gw::WorldState& state) {
        state.characters[0].inventory.push_back({.uid = 901, .name = KNIFE, .worn_slot = "Оружие"});
        state.characters[0].inventory.push_back({.uid = 902, .name = SHOVEL, .worn_slot = "Вторая рука"});
    });
    const auto reply = run<items_kinds::WornSlotsReply>(
        [](auto sender) { return items_kinds::FetchSelfSlots{.reply = std::move(sender)}; });
    ASSERT_TRUE(reply && reply->has_value());
    // The first star opens the optional, the second the expected inside it. The belt appears
    // although the test never put it on: it is a worn item in its own right and stands between the
    // two hands in the slot line. Its empty cells add no names.
    EXPECT_EQ(**reply, (std::vector<std::string>{KNIFE, "Пояс", SHOVEL}));
    std::vector<gw::WorldRequest> cards;
    for (const auto& request : world.requests())
    {
        // The login's own info refresh may land here too, without slots.
        if (request.path == "/modules/api/info.cgi" && request.field("slots") == "1")
        {
            cards.push_back(request);
        }
    }
    EXPECT_EQ(cards.size(), 1u);
}

TEST_F(WorldInventory, the_info_cards_slot_line_gives_the_belt_and_the_pocket)
{
    world.edit([](gw::WorldState& state) {
        state.characters[0].belt = {POTION, "", ""};
        state.characters[0].pocket = SCROLL;
    });
    const auto occupancy = run<std::optional<loadout_kinds::SlotOccupancy>>(
        [](auto sender) { return loadout_kinds::FetchSlotOccupancy{.reply = std::move(sender)}; });
    ASSERT_TRUE(occupancy);
    EXPECT_TRUE(occupancy->belt_worn);
    // The world keeps an empty cell as an empty string, and the reader turns it into an absent
    // value. A caller can therefore test a cell for presence without comparing text.
    EXPECT_EQ(occupancy->belt, (std::array<std::optional<std::string>, 3>{POTION, std::nullopt, std::nullopt}));
    EXPECT_EQ(occupancy->pocket, SCROLL);
}

TEST_F(WorldInventory, the_weight_for_the_overweight_checks_comes_back_to_the_map)
{
    world.edit([](gw::WorldState& state) { state.characters[0].mass = 77.25; });
    const auto weight = run<inventory_kinds::WeightReply>(
        [](auto sender) { return inventory_kinds::FetchInventoryWeight{.reply = std::move(sender)}; });
    EXPECT_EQ(weight, inventory_kinds::WeightReply(inventory_kinds::InventoryMass{77.25, 300}));
    // The mass stands on the inventory page, so the character has to go in for it. Leaving it
    // there would strand the checks that follow on the wrong page.
    EXPECT_FALSE(world.character(NICK)->in_inventory);
}

TEST_F(WorldInventory, equip_puts_the_knife_on_once_and_then_finds_it_worn)
{
    world.edit([](gw::WorldState& state) {
        state.characters[0].inventory.push_back({.uid = 903, .name = KNIFE, .tab = 4, .fits = "Оружие"});
    });
    // The same request is made twice on purpose, and only the character's state differs between
    // the calls. The name is in small letters, so the match has to ignore case.
    auto equip = [&] {
        return run<complects_kinds::EquipReply>([](auto sender) {
            return complects_kinds::Equip{.names = {"малый разделочный нож"}, .reply = std::move(sender)};
        });
    };
    // The reply carries the name as the game spells it, not as it was asked for, and the uid as
    // text.
    EXPECT_EQ(equip(), complects_kinds::EquipReply(complects_kinds::EquipPutOn{KNIFE, "903"}));
    // The knife was pushed last, so back() is the knife.
    EXPECT_EQ(world.character(NICK)->inventory.back().worn_slot, "Оружие");
    EXPECT_TRUE(any_contains(main_queries(), "wca=4"));
    EXPECT_TRUE(any_contains(main_queries(), "get_id=57&uid=903"));

    // Without this the put-on request of the first call would still be in the list and spoil the
    // check below.
    world.clear_requests();
    EXPECT_EQ(equip(), complects_kinds::EquipReply(complects_kinds::EquipWorn{KNIFE}));
    EXPECT_FALSE(any_contains(main_queries(), "get_id=57"));
    const auto reloads = harness.events_named("frame:reload");
    // Events are not cleared together with the requests, so this count covers both calls.
    ASSERT_GE(reloads.size(), 2u);
    EXPECT_EQ(reloads.back().payload["source"], "inventory-equip");
}

TEST_F(WorldInventory, a_shovel_goes_on_by_the_excursion_and_the_way_back_lands_on_the_map)
{
    // Both items fit the same slot, so putting the shovel on pushes the knife out. The shovel is
    // pushed last so that back() finds it below.
    world.edit([](gw::WorldState& state) {
        auto& inventory = state.characters[0].inventory;
        inventory.push_back({.uid = 905, .name = KNIFE, .worn_slot = "Оружие", .fits = "Оружие"});
        inventory.push_back({.uid = 904, .name = SHOVEL, .fits = "Оружие"});
    });
    auto& context = harness.context();
    const std::vector<std::string> shovel{SHOVEL};
    // The excursion ends inside the inventory and hands back the link that leads out; going back
    // is a separate step for the caller. held_before names the displaced knife, which is what the
    // caller needs to put it on again afterwards.
    const auto result = session::run_equip_excursion("auto-dig", shovel, std::nullopt, context);
    EXPECT_EQ(result.outcome, session::EquipOutcome(session::EquipOk{SHOVEL, "904"}));
    EXPECT_EQ(result.held_before, KNIFE);
    EXPECT_FALSE(result.unconfirmed);
    ASSERT_TRUE(result.return_link);
    EXPECT_EQ(world.character(NICK)->inventory.back().worn_slot, "Оружие");
    using Checked = std::expected<std::string, std::string>;
    // The check reads the page kept from the excursion. While a shovel is in hand it answers with
    // an error that quotes the given label and the shovel's name.
    EXPECT_EQ(
        session::check_shovel_removed(context, "переодевания"),
        Checked(std::unexpected("после «переодевания» лопата «" + SHOVEL + "» всё ещё надета")));

    {
        common::log::ScopedCapture capture;
        // The log shows прочность=? because the shovel was given no durability here.
        gathering::log_worn_weapon_slots(rozuz_ovezoz::engine::gathering_ports(context), "after the rod equip");
        EXPECT_TRUE(test_support::has_line(
            capture,
            "DEBUG rozuz_ovezoz::action_queue::executors::gathering: fishing-gear: worn after the rod equip: «" +
                SHOVEL + "» uid=904 прочность=?"));
    }

    // A link that lands on no map changes nothing.
    const auto tiles = harness.events_named("player:tile").size();
    // The info card answers this link but is no map. The step has to report that through the
    // NOT_MAP_PREFIX error, leave the character in the inventory and announce no tile, so that the
    // real link still works afterwards.
    const auto stale = gathering::excursion_return_to_map(
        rozuz_ovezoz::engine::return_ports(context),
        "auto-dig",
        "modules/api/info.cgi?playerid=0");
    ASSERT_FALSE(stale);
    EXPECT_TRUE(stale.error().starts_with(gathering::NOT_MAP_PREFIX)) << stale.error();
    EXPECT_TRUE(world.character(NICK)->in_inventory);
    EXPECT_EQ(harness.events_named("player:tile").size(), tiles);

    // The equip outcome is passed through unchanged when the way back succeeds. Landing on the map
    // announces the player's tile exactly once, hence tiles + 1.
    const auto back = gathering::finish_gear_excursion(
        rozuz_ovezoz::engine::gathering_ports(context),
        result.return_link,
        result.outcome);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, result.outcome);
    EXPECT_FALSE(world.character(NICK)->in_inventory);
    EXPECT_EQ(harness.events_named("player:tile").size(), tiles + 1);

    // The knife back on: the kept page no longer shows a shovel in hand.
    const std::vector<std::string> knife{KNIFE};
    const auto redress = session::run_equip_excursion("auto-dig", knife, std::nullopt, context);
    EXPECT_EQ(redress.outcome, session::EquipOutcome(session::EquipOk{KNIFE, "905"}));
    // On success the check gives back the label it was called with, where it gave an error while
    // the shovel was worn.
    EXPECT_EQ(session::check_shovel_removed(context, "переодевания"), "переодевания");
}

TEST_F(WorldInventory, the_gear_excursion_without_a_return_link_fails_unsent)
{
    // Without a link there is nowhere to go, so the error takes the place of the outcome that was
    // passed in, and no request is sent.
    const auto back = gathering::finish_gear_excursion(
        rozuz_ovezoz::engine::gathering_ports(harness.context()),
        std::nullopt,
        session::EquipNotFound{});
    using Back = std::expected<session::EquipOutcome, std::string>;
    EXPECT_EQ(back, Back(std::unexpected(std::string(gathering::NO_RETURN_LINK_TEXT))));
    EXPECT_TRUE(main_queries().empty());
}

// The equip routine picks the first usable copy of the first carried name and
// checks the paper doll of the game's answer.
TEST_F(WorldInventory, equip_by_names_picks_checks_and_reports_each_case)
{
    world.edit([](gw::WorldState& state) {
        auto& inventory = state.characters[0].inventory;
        inventory.push_back({.uid = 905, .name = KNIFE, .worn_slot = "Оружие", .fits = "Оружие"});
        // Worn out: listed as 0/50 and never taken.
        inventory.push_back({.uid = 910, .name = "Удочка", .tab = 4, .fits = "Оружие", .durability_max = 50});
        // Durability 5 is low but above zero, so this copy is still usable.
        inventory.push_back({.uid = 911, .name = "Сеть", .tab = 4, .fits = "Оружие", .durability = 5});
        inventory.push_back({.uid = 912, .name = "Сачок", .tab = 4, .fits = "Оружие"});
        // Two copies under one name let the excluded list be checked: with 912 ruled out, 913 must
        // be taken.
        inventory.push_back({.uid = 913, .name = "Сачок", .tab = 4, .fits = "Оружие"});
        // The game takes the click and puts nothing on.
        inventory.push_back({.uid = 914, .name = "Оберег", .tab = 4});
    });
    auto& context = harness.context();
    const std::optional<session::InventoryCategory> knives = session::InventoryCategory::wca(4);
    // The cases share one world and run in order, so each starts with whatever the one before left
    // in hand. check_worn is off, so an item already worn does not end the call early.
    auto equip = [&](std::vector<std::string> names, std::vector<std::string> excluded) {
        return session::equip_by_names(
            context,
            {.label = "fishing-gear", .names = names, .excluded = excluded, .category = knives, .check_worn = false});
    };

    {
        world.clear_requests();
        // The tab was opened, so there is a return link, but no put-on request went out.
        // held_before stays empty although the knife is in hand: it is filled only when something
        // is actually put on.
        const auto none = equip({"Топор"}, {});
        EXPECT_EQ(none.outcome, session::EquipOutcome(session::EquipNotFound{}));
        EXPECT_FALSE(none.requested);
        EXPECT_FALSE(none.unconfirmed);
        EXPECT_FALSE(none.held_before);
        EXPECT_TRUE(none.return_link);
        EXPECT_FALSE(any_contains(main_queries(), "get_id=57"));
    }
    {
        // The first name is carried only as a worn-out copy, so the search moves on to the second
        // name instead of giving up. The knife from the setup is what the net displaces.
        const auto second = equip({"Удочка", "Сеть"}, {});
        EXPECT_EQ(second.outcome, session::EquipOutcome(session::EquipOk{"Сеть", "911"}));
        EXPECT_EQ(second.held_before, KNIFE);
        EXPECT_TRUE(second.requested);
    }
    {
        world.clear_requests();
        const auto other = equip({"Сачок"}, {"912"});
        EXPECT_EQ(other.outcome, session::EquipOutcome(session::EquipOk{"Сачок", "913"}));
        EXPECT_TRUE(any_contains(main_queries(), "uid=913"));
        EXPECT_FALSE(any_contains(main_queries(), "uid=912"));
    }
    {
        common::log::ScopedCapture capture;
        const auto ignored = equip({"Оберег"}, {});
        // The outcome is still EquipOk, but without a uid, and unconfirmed is set. A caller that
        // looks only at the outcome would take the item for worn, so the flag has to be read as
        // well.
        EXPECT_EQ(ignored.outcome, session::EquipOutcome(session::EquipOk{"Оберег", std::nullopt}));
        EXPECT_TRUE(ignored.requested);
        EXPECT_TRUE(ignored.unconfirmed);
        EXPECT_TRUE(test_support::has_line(
            capture,
            "WARN rozuz_ovezoz::action_queue::executors::session: equip: «Оберег» (uid 914) was not on the paper "
            "doll after the equip GET — the server refused it"));
    }
}

TEST_F(WorldInventory, an_upgraded_shovel_in_the_second_hand_counts_as_worn)
{
    world.edit([](gw::WorldState& state) {
        // The name carries an upgrade suffix and the item sits in the second hand, while the
        // search asks for «лопата» in small letters. The match must see past the suffix, the case
        // and the hand.
        state.characters[0].inventory.push_back({.uid = 920, .name = "Лопата (+2)", .worn_slot = "Вторая рука"});
    });
    const std::vector<std::string> names{"лопата"};
    common::log::ScopedCapture capture;
    const auto worn = session::equip_by_names(
        harness.context(),
        {.label = "auto-dig", .names = names, .excluded = {}, .category = std::nullopt, .check_worn = true});
    // An item found already worn is reported as EquipOk without a uid, like an unconfirmed equip.
    // The two are told apart by requested and unconfirmed, which are both false here.
    EXPECT_EQ(worn.outcome, session::EquipOutcome(session::EquipOk{"Лопата (+2)", std::nullopt}));
    EXPECT_FALSE(worn.requested);
    EXPECT_FALSE(worn.unconfirmed);
    EXPECT_FALSE(worn.held_before);
    // The inventory had to be opened to see what is worn, so the caller still has a way back to
    // walk.
    EXPECT_TRUE(worn.return_link);
    EXPECT_FALSE(any_contains(main_queries(), "get_id=57"));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::action_queue::executors::session: auto-dig: «Лопата (+2)» already worn — skipping the "
        "equip"));
}

TEST_F(WorldInventory, a_fight_before_or_during_the_equip_stops_it)
{
    world.edit([](gw::WorldState& state) {
        state.characters[0].inventory.push_back({.uid = 930, .name = SHOVEL, .fits = "Оружие"});
    });
    auto& context = harness.context();
    const std::vector<std::string> names{SHOVEL};
    // The page is read before the fight begins. The equip then works from a listing that was right
    // when it was read, sends its request and gets the fight page as the answer.
    auto page = session::open_parsed_inventory_view("auto-dig", context, std::nullopt);
    ASSERT_TRUE(page);
    world.edit([](gw::WorldState& state) { gw::battle::start_fight(state, NICK, gw::battle::Fight{}); });
    {
        common::log::ScopedCapture capture;
        const auto during = session::equip_first_of(names, {}, *page, context);
        // Interrupted differs from failed: the request did go out, so requested is true, but the
        // fight page shows no doll to confirm the result.
        EXPECT_EQ(during.outcome, session::EquipOutcome(session::EquipInterrupted{}));
        EXPECT_TRUE(during.requested);
        EXPECT_FALSE(during.held_before);
        EXPECT_TRUE(test_support::has_line(
            capture,
            "DEBUG rozuz_ovezoz::action_queue::executors::session: inventory(equip_first_of): fight page — battle "
            "interrupted the equip"));
    }
    // The frame shows the fight: the light guard refuses before any request.
    namespace ps = rozuz_ovezoz::proxy_state;
    *rozuz_ovezoz::locks::lock_named(
        context.proxy_state->current_page_has_inventory,
        ps::slot::CURRENT_PAGE_HAS_INVENTORY) = false;
    *rozuz_ovezoz::locks::lock_named(context.proxy_state->current_page, ps::slot::CURRENT_PAGE) =
        ruzad_ived::page::PageKind(Variant::Battle);
    // Opening the page and the interrupted equip have left requests behind. Clearing them makes
    // the empty list at the end speak for the guard alone.
    world.clear_requests();
    const auto before = session::equip_by_names(
        context,
        {.label = "auto-dig", .names = names, .excluded = {}, .category = std::nullopt, .check_worn = true});
    // With nothing opened and nothing sent, there is no return link either, so a caller must not
    // count on one after a failure.
    EXPECT_FALSE(before.requested);
    EXPECT_FALSE(before.unconfirmed);
    EXPECT_FALSE(before.return_link);
    EXPECT_EQ(before.outcome, session::EquipOutcome(session::EquipFailed{"сейчас нельзя — идёт бой или блокировка"}));
    EXPECT_TRUE(main_queries().empty());
}

// The scrolls tab as the fill reads it: a name it does not list sends
// nothing, and the diagnostic of an ignored scroll equip is written only
// with debug logging on for the loadout executor.
TEST_F(WorldInventory, the_loadout_pieces_on_the_scrolls_tab)
{
    namespace lo = rozuz_ovezoz::plugins::loadout::executor;
    const auto context = rozuz_ovezoz::engine::session_ports(harness.context());
    std::optional<std::string> body;
    // The raw page text comes back through body, next to the parsed page that is returned.
    const auto page = lo::read_loadout_tab(context, lo::SCROLLS_TAB, body);
    ASSERT_TRUE(page) << page.error();
    ASSERT_TRUE(body);
    EXPECT_EQ(lo::listed_item_names(page->items), std::vector<std::string>{SCROLL});

    world.clear_requests();
    // The reply starts with a known text, so the test can see that a name missing from the listing
    // leaves it untouched.
    std::optional<std::string> reply = std::string("прежний ответ");
    const auto unlisted = lo::put_on_listed_item(context, *page, "Свиток Призыва", reply);
    // The result has two layers: the outer one is an error if the step failed, the inner one is
    // empty if the item is not listed. A missing item is therefore no error.
    ASSERT_TRUE(unlisted) << unlisted.error();
    EXPECT_FALSE(*unlisted);
    EXPECT_EQ(reply, "прежний ответ");
    EXPECT_TRUE(main_queries().empty());

    const auto put = lo::put_on_listed_item(context, *page, SCROLL, reply);
    ASSERT_TRUE(put && *put);
    EXPECT_TRUE(any_contains(main_queries(), "uid=801"));
    // The put-on answer is itself an inventory page, so the listing after the click is parsed from
    // the reply without another request.
    const auto after = ruzad_ived::plugins::inventory::page::inventory_page::parse_inventory_page(*reply);
    ASSERT_TRUE(after);
    // The same copy is looked for by its own identity, and the copies of its name are counted. One
    // scroll was listed and is now gone, so left_listing is true and the count goes from 1 to 0.
    const lo::ListingCheck check = lo::compare_listing(**put, page->items, after->items);
    EXPECT_TRUE(check.left_listing);
    EXPECT_EQ(check.before, 1u);
    EXPECT_EQ(check.after, 0u);

    {
        common::log::ScopedCapture capture;
        auto quiet = common::log::filters();
        // Raises the threshold for the loadout target alone and keeps the other filters as they
        // were. Nothing puts the old threshold back by hand: the next block opens a capture of its
        // own and counts on debug lines passing again.
        quiet.targets.emplace_back(std::string(lo::LOG_TARGET), common::log::LevelFilter::Info);
        common::log::set_filters(quiet);
        lo::log_ignored_scroll_equip(context, 1, 3, 0, check, *reply);
        EXPECT_TRUE(capture.lines().empty());
    }
    {
        common::log::ScopedCapture capture;
        // The mark is the current page load epoch, so no load lies between it and the call, and
        // the line says that no frame was rendered since the read.
        const std::uint64_t mark = context.game.state->page_load_epoch.load();
        lo::log_ignored_scroll_equip(context, 1, 3, mark, check, *reply);
        // The attempt numbers, the 1→0 and the copy's uid come from the arguments, while the doll
        // cells are read from the reply. The check belongs to an equip that worked, which is why
        // the pocket cell [9] shows the scroll.
        EXPECT_EQ(
            capture.lines(),
            std::vector<std::string>{
                "DEBUG rozuz_ovezoz::action_queue::executors::loadout: loadout: scroll equip «" + SCROLL +
                "» ignored (attempt 1/3) — no frame render since the «Свитки» read; the game turned it down; copy 801 "
                "left the listing, 1→0 of its name listed; doll [8] «sl_l:x» [9] «i.gif:" +
                SCROLL + ":1» of 13 cells"});
    }
}

} // namespace

} // namespace world_inventory_test
