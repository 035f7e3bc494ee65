// Fishing against the game world double: the gear excursion and the bait
// through the real dispatcher, and the real fishing driver casting on a
// water tile, catching, recording the catch and casting again after the
// cooldown, and woken by a solved captcha.

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/plugins/battle/battle.hpp"
#include "support/test_server.hpp"

namespace world_fishing_test
{

namespace
{

namespace gw = test_support::game_world;
namespace fishing_kinds = rozuz_ovezoz::plugins::fishing::kinds;
using namespace std::chrono_literals;

const std::string ROD = "Ивовая Удочка";
const std::string NET = "Сачок";
const std::string BAIT = "Червь";
// Every angler stands on this cell, and the driver tests cast from it without moving first.
constexpr gw::Cell SHORE{79, 44};

// An empty worn slot means the rod is only carried; passing "Оружие" makes it start in the hand.
gw::Item rod(std::uint64_t uid, std::string worn = {})
{
    return {.uid = uid, .name = ROD, .worn_slot = std::move(worn), .tab = 4, .fits = "Оружие", .durability = 10};
}

// Fits the second hand, so it can be worn together with the rod. One test changes that slot to
// force a conflict.
gw::Item net()
{
    return {.uid = 602, .name = NET, .tab = 4, .fits = "Вторая рука", .durability = 10};
}

// The nick has to stay the one that worn_slot and the tests look up in the world.
gw::Character angler(std::vector<gw::Item> inventory)
{
    return {.nick = "Рыбак", .cell = SHORE, .inventory = std::move(inventory)};
}

// Runs the gear action through the engine and returns its reply. The first rod name on the list is
// carried by no angler here, so a reply naming ROD also shows that the search moves on to the
// second name.
fishing_kinds::FishGearReply ensure_gear(test_support::WorldEngine& engine, bool with_net)
{
    return engine.run<fishing_kinds::FishGearReply>([&](auto reply) {
        return fishing_kinds::FishEnsureGear{
            .rods = {"Бамбуковая Удочка", ROD},
            .skip_uids = {},
            .reply = std::move(reply),
            .with_net = with_net,
            .replace_worn = false};
    });
}

// Returns an empty string for an item that is carried but not worn and "missing" for one that is
// gone, so a lost item cannot pass for one taken off. The world must hold the angler.
std::string worn_slot(const test_support::WorldEngine& engine, std::uint64_t uid)
{
    const auto character = engine.world.character("Рыбак");
    for (const auto& item : character->inventory)
    {
        if (item.uid == uid)
        {
            return item.worn_slot;
        }
    }
    return "missing";
}

TEST(WorldFishingGear, puts_the_first_carried_rod_on_and_returns_to_the_map)
{
    test_support::WorldEngine engine(angler({rod(601)}));
    const auto reply = ensure_gear(engine, false);
    // The numeric uid 601 comes back as text. The net members are left at their defaults, since no
    // net was asked for.
    EXPECT_EQ(
        reply,
        (fishing_kinds::FishGearReply{fishing_kinds::FishGearReady{.rod = ROD, .uid = "601", .put_on = true}}));
    EXPECT_EQ(worn_slot(engine, 601), "Оружие");
    EXPECT_FALSE(engine.world.character("Рыбак")->in_inventory) << "back on the map";
}

TEST(WorldFishingGear, with_the_net_puts_rod_and_net_on_one_pass_each)
{
    // Both pieces start unworn and go to different slots, so neither put-on undoes the other and
    // the gear can settle.
    test_support::WorldEngine engine(angler({rod(601), net()}));
    const auto reply = ensure_gear(engine, true);
    EXPECT_EQ(
        reply,
        (fishing_kinds::FishGearReply{fishing_kinds::FishGearReady{
            .rod = ROD,
            .uid = "601",
            .put_on = true,
            .net_worn = true,
            .net_available = true}}));
    EXPECT_EQ(worn_slot(engine, 601), "Оружие");
    EXPECT_EQ(worn_slot(engine, 602), "Вторая рука");
    EXPECT_FALSE(engine.world.character("Рыбак")->in_inventory);
}

TEST(WorldFishingGear, takes_off_what_fills_both_hands_before_the_rod_goes_on)
{
    // The rod and the sword compete for "Оружие", while the shield holds the slot a net would
    // need. A net is requested but none is carried, so the reply must say net_available is false.
    test_support::WorldEngine engine(angler({
        rod(601),
        {.uid = 610, .name = "Меч", .worn_slot = "Оружие", .tab = 4, .fits = "Оружие", .durability = 10},
        {.uid = 611, .name = "Щит", .worn_slot = "Вторая рука", .tab = 4, .fits = "Вторая рука", .durability = 10},
    }));
    const auto reply = ensure_gear(engine, true);
    ASSERT_TRUE(std::holds_alternative<fishing_kinds::FishGearReady>(reply));
    EXPECT_EQ(std::get<fishing_kinds::FishGearReady>(reply).rod, ROD);
    EXPECT_FALSE(std::get<fishing_kinds::FishGearReady>(reply).net_available);
    EXPECT_EQ(worn_slot(engine, 610), "") << "slot 1 went off first";
    EXPECT_EQ(worn_slot(engine, 601), "Оружие");
    bool took_off = false;
    // The final slots alone cannot tell a take-off from a plain swap, so the requests are searched
    // for the one that takes item 610 off.
    for (const auto& query : engine.queries())
    {
        took_off = took_off || query.find("uid=610&s=0") != std::string::npos;
    }
    EXPECT_TRUE(took_off);
}

TEST(WorldFishingGear, gear_that_never_settles_is_told_so_after_six_passes_even_when_the_way_back_fails)
{
    // The net goes into the rod's own hand, so each put-on undoes the last.
    gw::Item same_hand_net = net();
    // With both pieces fitting one slot, the passes alternate: the rod displaces the net, then the
    // net displaces the rod, so a state with both worn is never reached.
    same_hand_net.fits = "Оружие";
    test_support::WorldEngine engine(angler({rod(601), same_hand_net}));
    int puts = 0;
    int returns = 0;
    // The observer counts the put-on requests and the ways back. The fault is set only once a way
    // back is requested, so all the put-ons before it are answered normally.
    engine.world.observe([&](const gw::WorldRequest& request) {
        if (request.field("get_id") == "57" && request.field("s") == "1")
        {
            ++puts;
        }
        if (request.query.find("go=ret") != std::string::npos)
        {
            ++returns;
            engine.world.script_fault({.kind = gw::FaultKind::Unavailable, .path = "/main.php", .count = 10});
        }
    });
    // The reply still names the unsettled gear, although the page fetch failed after it: the later
    // failure must not replace the first reason.
    EXPECT_EQ(
        ensure_gear(engine, true),
        (fishing_kinds::FishGearReply{fishing_kinds::FishGearFailed{"снаряжение не удалось стабилизировать"}}));
    // The observer holds references to the two counters, which are destroyed before the engine
    // because they are declared after it. It is removed while they still exist.
    engine.world.observe({});
    EXPECT_EQ(puts, 6);
    EXPECT_GE(returns, 1) << "the way back is taken all the same";
}

TEST(WorldFishingGear, without_a_rod_answers_no_rod_and_leaves_the_frame_in_the_inventory)
{
    // Both settings are tried, because a carried net must not make up for the absent rod in either
    // case.
    for (const bool with_net : {false, true})
    {
        test_support::WorldEngine engine(angler({net()}));
        EXPECT_EQ(ensure_gear(engine, with_net), (fishing_kinds::FishGearReply{fishing_kinds::FishGearNoRod{}}))
            << with_net;
        EXPECT_TRUE(engine.world.character("Рыбак")->in_inventory) << with_net;
        // The inventory flag shows only where the frame ended; the queries also show that no
        // return was tried on the way.
        for (const auto& query : engine.queries())
        {
            EXPECT_EQ(query.find("go=ret"), std::string::npos) << with_net << " " << query;
        }
    }
}

TEST(WorldFishingGear, the_vitals_of_the_inventory_page_it_opened_reach_the_restore_watch_maxima)
{
    test_support::WorldEngine engine(angler({net()}));
    // The maxima rise as the inventory opens, so only the inventory page
    // shows them; without a rod the frame stays there, no map page after.
    engine.world.observe([&](const gw::WorldRequest& request) {
        // The edit takes effect while the inventory request is being handled, so the page built
        // for it already carries the new maxima.
        if (request.query.find("go=inv") != std::string::npos)
        {
            engine.world.edit([](gw::WorldState& state) {
                for (auto& character : state.characters)
                {
                    character.hp_max = 321;
                    character.mp_max = 77;
                }
            });
        }
    });
    // With the net: the executor's own passes read the page.
    EXPECT_EQ(ensure_gear(engine, true), (fishing_kinds::FishGearReply{fishing_kinds::FishGearNoRod{}}));
    engine.world.observe({});
    auto& push = *engine.harness.context().push_state;
    // The value is copied out within this one statement, so the checks below work on the copy and
    // do not need the lock.
    const auto stored = *rozuz_ovezoz::locks::lock_named(push.elixir_last_max, "test");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->hp_max, 321u);
    EXPECT_EQ(stored->mp_max, 77u);
}

TEST(WorldBait, uses_the_bait_or_says_it_is_not_carried)
{
    using ruzad_ived::plugins::inventory::page::inventory::BaitKind;

    // One row gives what is carried, what is asked for and what must remain: the pieces left under
    // uid 901 and the fights the double started.
    struct Case
    {
        std::vector<gw::Item> inventory;
        BaitKind kind;
        fishing_kinds::BaitOutcome expected;
        std::uint32_t left;
        std::uint32_t fights;
    };

    // The two items differ in name alone, so a different outcome cannot come from the uid, the
    // count or the picture number.
    const gw::Item bait{.uid = 901, .name = "Приманка Для Ботов", .count = 3, .im = 6, .durability = 1, .usable = true};
    const gw::Item planar{.uid = 901, .name = "Планарный Призыв", .count = 3, .im = 6, .durability = 1, .usable = true};
    // Both used items go from 3 to 2: the planar summons cost a piece even though no fight
    // follows. Without the item nothing is left to count and no fight starts.
    const std::vector<Case> cases{
        // The double's bot bait draws a fight at once.
        {{bait}, BaitKind::Bait, fishing_kinds::BaitEngaged{}, 2, 1},
        // Its planar summons answer with the inventory page: no fight came.
        {{planar}, BaitKind::Planar, fishing_kinds::BaitNotBattle{"ответ сервера — не страница боя (Inventory)"}, 2, 0},
        {{}, BaitKind::Bait, fishing_kinds::BaitNotCarried{}, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The last row has an empty inventory, where front() would be undefined, so it gets a
        // fixed label.
        SCOPED_TRACE(c.inventory.empty() ? "none" : c.inventory.front().name);
        test_support::WorldEngine engine(angler(c.inventory));
        const auto outcome = engine.run<fishing_kinds::BaitOutcome>(
            [&](auto reply) { return fishing_kinds::UseBait{.reply = std::move(reply), .kind = c.kind}; });
        EXPECT_EQ(outcome, c.expected);
        std::uint32_t left = 0;
        const auto character = engine.world.character("Рыбак");
        for (const auto& item : character->inventory)
        {
            // Summing over the list gives 0 when the item is absent, which is what the row without
            // bait expects.
            left += item.uid == 901 ? item.count : 0;
        }
        EXPECT_EQ(left, c.left);
        EXPECT_FALSE(engine.world.character("Рыбак")->in_inventory) << "settled";
        // The edit changes nothing here; it gives access to the world state that fight_of needs. A
        // zero in the fights column also means that no fight is open.
        engine.world.edit([&](gw::WorldState& state) {
            EXPECT_EQ(state.bait_fights, c.fights);
            EXPECT_EQ(gw::battle::fight_of(state, "Рыбак").has_value(), c.fights != 0);
        });
    }
}

// Deriving from the engine puts world, harness and nick() within direct reach of the tests, and
// each test gets a new world.
class WorldFishingDriver
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    // The character has to be complete before the engine base is built, so a lambda called on the
    // spot prepares it. The rod starts in the hand, and the bait is the second item, a position
    // the casting test relies on.
    WorldFishingDriver()
        : WorldEngine([] {
            gw::Character character = angler({
                rod(601, "Оружие"),
                {.uid = 501, .name = BAIT, .count = 10, .bait = true},
            });
            // A cooldown of one second lets a second cast follow within the time limits of the
            // tests.
            character.fish_cooldown_secs = 1;
            return character;
        }())
    {
        auto& context = harness.context();
        rozuz_ovezoz::plugins::movement_init(context);
        rozuz_ovezoz::plugins::fishing_init(context);
        // The game frame shows the map again, now with the page callbacks in place.
        EXPECT_EQ(harness.get("/main.php").status, 200);
    }

    // Auto-fishing with the rod and the bait, its results in the chat.
    void switch_auto_fishing_on()
    {
        // The net and the overweight stop are switched off, so neither can hold up a cast. Chat
        // results are on because the casting test reads the bait count from them.
        const nlohmann::json config{
            {"rods", {ROD}},
            {"baits", {BAIT}},
            {"auto_fish", true},
            {"stop_on_overweight", false},
            {"show_results_in_chat", true},
            {"equip_net", false},
            {"require_net", false},
        };
        ASSERT_TRUE(harness.context().fishing->events.sender.sender.send(nlohmann::json{{"Config", config}}));
    }

    // Picks the fishing requests with the given act, in the order the world received them, so
    // index 0 is the first. The tests use "1" for the dialog and "2" for the cast itself.
    std::vector<gw::WorldRequest> casts(std::string_view act) const
    {
        std::vector<gw::WorldRequest> out;
        for (const auto& request : world.requests())
        {
            if (request.path == "/gameplay/ajax/fish_ajax.php" && request.field("act") == std::string(act))
            {
                out.push_back(request);
            }
        }
        return out;
    }

    // Searches the dumped JSON of the chat events. Cyrillic text is kept as it is by dump(), but a
    // part with quotes or backslashes would have to be given in its escaped form.
    bool chat_has(std::string_view part) const
    {
        for (const auto& event : harness.events_named("chat:message"))
        {
            if (event.payload.dump().find(part) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }
};

TEST_F(WorldFishingDriver, auto_fishing_casts_catches_records_and_casts_again_after_the_cooldown)
{
    switch_auto_fishing_on();

    ASSERT_TRUE(test_support::wait_for([&] { return !casts("2").empty(); }, 20s));
    // The double's fish bite again once its own clock has passed the cast's cooldown.
    world.advance(2s);
    ASSERT_TRUE(test_support::wait_for([&] { return casts("2").size() >= 2; }, 20s));
    const auto first = casts("2").front();
    // The cast names the bait by its uid, 501 from the constructor.
    EXPECT_EQ(first.field("prim"), "501");
    EXPECT_TRUE(first.field("vcode").has_value());
    EXPECT_FALSE(casts("1").empty());
    EXPECT_TRUE(casts("1").front().field("vcode").has_value());
    // The one-second cooldown is 1000 in the milliseconds of at_ms, so the second cast may not
    // come earlier than that after the first.
    EXPECT_GE(casts("2")[1].at_ms, first.at_ms + 1000) << "after the cooldown";

    // The first cast takes one of the 10 pieces, so the chat shows 9 left. It is waited for
    // because the message may come after the cast request.
    ASSERT_TRUE(test_support::wait_for([&] { return chat_has("Червь [9]"); }));
    EXPECT_TRUE(chat_has("Рыбалка: "));
    const auto stats = harness.events_named("fishing:stats");
    ASSERT_FALSE(stats.empty());
    // The first event is used, since later casts may already have raised the totals by now.
    EXPECT_EQ(stats.front().payload["species"]["Окунь"]["catches"], 1);
    EXPECT_EQ(stats.front().payload["spent"]["bait"][BAIT], 1);

    // Repeats in a row are folded into one entry, so the list holds the changes of status and not
    // each event.
    std::vector<std::string> statuses;
    for (const auto& event : harness.events_named("fishing:state"))
    {
        const std::string status = event.payload.value("status", "");
        if (statuses.empty() || statuses.back() != status)
        {
            statuses.push_back(status);
        }
    }
    // Gives the position of the first occurrence, or the size of the list when the status never
    // came.
    const auto at = [&](std::string_view status) {
        return std::ranges::find(statuses, status) - statuses.begin();
    };
    EXPECT_LT(at("verifying_rod"), at("opening_dialog"));
    EXPECT_LT(at("opening_dialog"), at("casting"));
    EXPECT_LT(at("casting"), at("cooldown"));
    // This closes the chain: cooldown must lie inside the list, and since each earlier status lies
    // strictly before the next, none of them can be absent either.
    EXPECT_LT(at("cooldown"), static_cast<long>(statuses.size()));
    bool read_slots = false;
    for (const auto& request : world.requests())
    {
        read_slots = read_slots || request.path.find("info.cgi") != std::string::npos;
    }
    EXPECT_TRUE(read_slots) << "the worn slots were read";
    // Two casts leave 10 - 2 = 8 pieces. The driver keeps running and may have cast again, so
    // fewer are accepted too.
    EXPECT_LE(world.character("Рыбак")->inventory[1].count, 8u) << "two pieces cast at least";
}

TEST_F(WorldFishingDriver, a_return_to_the_map_answered_by_no_game_page_asks_the_frame_for_a_live_reload)
{
    rozuz_ovezoz::plugins::inventory_init(harness.context());
    // The decoded page needs a name of its own, because the match below points into this string.
    const std::string map = common::cp1251::decode(harness.get("/main.php").body);
    std::smatch found;
    // Captures the third element of the "inv" entry on the map page, the code the inventory link
    // must carry. The test stops here without it, as the next request is built from it.
    ASSERT_TRUE(std::regex_search(map, found, std::regex(R"re(\["inv",\s*"[^"]*",\s*"([^"]+)"\])re")));
    // Opening the inventory first forces the driver to take the way back before it can fish.
    ASSERT_EQ(harness.get("/main.php?get_id=56&act=10&go=inv&vcode=" + found[1].str()).status, 200);
    ASSERT_TRUE(world.character("Рыбак")->in_inventory);

    // The way back is answered by bytes that read as no game page.
    bool answered = false;
    // The flag limits the fault to the first return, and a count of 1 spoils one answer only, so
    // later page loads are served normally.
    world.observe([&](const gw::WorldRequest& request) {
        if (!answered && request.query.find("go=ret") != std::string::npos)
        {
            answered = true;
            world.script_fault({.kind = gw::FaultKind::Garbage, .path = "/main.php", .count = 1});
        }
    });
    switch_auto_fishing_on();
    // Counts the reloads of one kind that came from the fishing return; those from other sources
    // are left out.
    const auto reloads = [&](std::string_view kind) {
        std::size_t n = 0;
        for (const auto& event : harness.events_named("frame:reload"))
        {
            n += event.payload.value("source", "") == "fishing-return-to-map" &&
                 event.payload.value("kind", "") == std::string(kind);
        }
        return n;
    };
    // Waiting for either kind means that a wrong replay ends the wait at once and shows up in the
    // counts below instead of as a timeout.
    ASSERT_TRUE(test_support::wait_for([&] { return reloads("fresh") + reloads("replay") > 0; }, 20s));
    // The observer refers to a local of this test, while the world lives in the fixture and
    // outlasts it.
    world.observe({});
    EXPECT_TRUE(answered);
    EXPECT_EQ(reloads("fresh"), 1u) << "the frame loads the live page itself";
    EXPECT_EQ(reloads("replay"), 0u) << "the unreadable answer is not replayed into the frame";
}

TEST_F(WorldFishingDriver, a_solved_captcha_wakes_the_waiting_driver_at_once)
{
    namespace mods = rozuz_ovezoz::records::modifiers;
    auto& modifiers = harness.context().modifiers;
    // Set before fishing is switched on, so the driver meets the captcha at its very first look.
    mods::set_active_modifiers(modifiers, mods::Modifiers{mods::Modifier::Captcha});
    switch_auto_fishing_on();
    // The last state must be idle, which shows that the driver has taken the config and is
    // waiting, not that it has yet to start.
    ASSERT_TRUE(test_support::wait_for([&] {
        const auto states = harness.events_named("fishing:state");
        return !states.empty() && states.back().payload.value("status", "") == "idle";
    }));
    // The absence of a request cannot be waited for, so the driver is given a second in which it
    // could wrongly open the dialog.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(casts("1").empty()) << "no dialog while the captcha waits";

    // The idle re-check is half a minute away: only the modifier change can start the cast this soon.
    mods::set_active_modifiers(modifiers, mods::Modifiers{});
    // The limit of 10 seconds stays well below the half-minute re-check, so that timer cannot make
    // the test pass.
    EXPECT_TRUE(test_support::wait_for([&] { return !casts("2").empty(); }, 10s));
}

TEST_F(WorldFishingDriver, auto_fishing_goes_on_after_the_session_expires_and_the_client_logs_in_again)
{
    switch_auto_fishing_on();
    ASSERT_TRUE(test_support::wait_for([&] { return !casts("2").empty(); }, 20s));
    // Moves the world's clock past the cooldown, so that it is not what holds back the next cast.
    world.advance(2s);
    // Returns the new session, or an empty string when no login followed, in which case there is
    // nothing to search for below.
    const std::string session = test_support::expire_and_log_in_again(world, harness, nick());
    ASSERT_FALSE(session.empty()) << "no relogin";
    world.advance(2s);
    // Only requests made on the new session count; the cast from before the expiry would otherwise
    // satisfy the check at once.
    EXPECT_TRUE(test_support::wait_for(
        [&] { return test_support::requested_on_session(world, "/gameplay/ajax/fish_ajax.php", session); },
        20s))
        << "no cast on the new session";
}

} // namespace

} // namespace world_fishing_test
