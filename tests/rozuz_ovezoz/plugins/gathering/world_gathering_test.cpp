// Gathering in the real engine against the game world double: with the
// axe switched on, the look puts the axe from the bag on first, the look
// lists the cell's trees, and a cut sends the look's 13 fields back, writes
// the tile memory and the character's own file, announces the timer in
// "gathering:state", and the timer's end brings "Растение готово".

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/notification_fixture.hpp"
#include "rozuz_ovezoz/plugins/gathering/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/gathering/map.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/store.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/plugins/gathering/gathering.hpp"
#include "support/test_server.hpp"

namespace world_gathering_test
{

namespace
{

namespace gw = test_support::game_world;
namespace gm = rozuz_ovezoz::plugins::gathering::map;
namespace gs = rozuz_ovezoz::plugins::gathering;
namespace ps = rozuz_ovezoz::plugins::gathering::push_state;
using namespace std::chrono_literals;

constexpr std::string_view NICK = "Лесник";
// A cut has to send this uid back as the tool in hand. The spare machete of a later test takes the
// next number.
constexpr std::uint64_t AXE_UID = 501;
const gw::Cell GROVE{80, 50};
// The longest wait for work that runs on other threads; a wait ends as soon as its condition
// holds.
constexpr auto SETTLE = test_support::WORLD_SETTLE;

// Puts a character with an unworn axe into a grove. Tests choose their own surroundings:
// switch_axe_on turns the automatic equip on, with or without the timer tick, and
// reload_frame_on_request answers the engine's reload events as a browser would.
class WorldGathering
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldGathering()
        : WorldEngine({
              .nick = std::string(NICK),
              .cell = GROVE,
              .inventory = {gw::gathering::tool(AXE_UID, gw::gathering::AXE)},
          })
    {
        world.edit([](gw::WorldState& state) {
            // The planting order shows in the look: resources[0] is «Липа», which can be cut, and
            // the second is «Осина», whose count of 0 leaves it listed but not cuttable.
            gw::gathering::plant(state, GROVE, {.res_id = 266, .name = "Липа", .count = 5, .max = 10});
            gw::gathering::plant(state, GROVE, {.res_id = 264, .name = "Осина", .count = 0, .max = 8});
        });
    }

    // A failure shows what the engine logged, the clearest account of a
    // request that went wrong.
    void TearDown() override
    {
        if (HasFailure())
        {
            for (const auto& line : engine_log_.lines())
            {
                std::cerr << "engine log: " << line << '\n';
            }
        }
    }

    ~WorldGathering() override
    {
        // The flag comes first, or the join would wait forever. The join is needed here because
        // the thread uses `harness`, which the base class destroys only after this body, and
        // because destroying a joinable std::thread ends the process. A test that never started
        // the thread has nothing to join.
        stop_frame_ = true;
        if (frame_.joinable())
        {
            frame_.join();
        }
    }

    // With `tick`, the gathering tasks run too (the timer tick equips).
    void switch_axe_on(bool tick = true)
    {
        auto& context = harness.context();
        // Set before the player is activated and the tasks start, so that the timer's notice
        // reaches the recorder.
        context.notifier = notifier;
        rozuz_ovezoz::settings::activation::activate_player(context);
        // Only the lumberjack equips automatically. The list names the machete before the axe, but
        // the default bag holds just the axe.
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "gathering",
            nlohmann::json{
                {"autoEquip", {{"lumberjack", true}, {"herbalist", false}}},
                {"axes", {std::string(gw::gathering::MACHETE), std::string(gw::gathering::AXE)}}});
        // A failed assertion returns from this helper only; the calling test goes on.
        ASSERT_TRUE(saved) << saved.error();
        if (tick)
        {
            // Left out with `tick` false, so that nothing but a look, or a later gathering_init of
            // the test's own, can put an owed axe on.
            rozuz_ovezoz::plugins::gathering_init(context);
        }
        // Passes the saved settings on to the latch. A profession that has just become automatic
        // starts a doll check, which decides whether the axe is owed.
        rozuz_ovezoz::settings::sync::sync_drivers(context);
        // The axe's switch reads the doll on a task of its own.
        ASSERT_TRUE(test_support::wait_for([&] { return !doll_check_under_way(); }, SETTLE));
    }

    // A check counts as under way while it has an entry in `checks_in_flight`, whatever its
    // profession. Until the list is empty, `owed` may still change.
    bool doll_check_under_way()
    {
        bool busy = false;
        with_tool_latch([&](ps::GatherToolState& tool) { busy = !tool.checks_in_flight.empty(); });
        return busy;
    }

    // A task that changes the latch shows the change once it has let go of
    // the latch, so a test that saw the latch change waits for the event.
    bool tool_shown(const std::string& field, bool value)
    {
        return test_support::wait_for(
            [&] {
                const auto shown = harness.events_named("gathering:tool");
                // Only the latest event counts. A payload without the field falls back to the
                // opposite of the wanted value, so a missing field is never taken for a match.
                return !shown.empty() && shown.back().payload.value(field, !value) == value;
            },
            SETTLE);
    }

    // Counts the doll requests since the world's list was last cleared, so a test either clears it
    // first or compares with an earlier count.
    std::size_t doll_reads() const
    {
        const auto requests = world.requests();
        return static_cast<std::size_t>(std::ranges::count_if(requests, [](const auto& r) {
            return r.path == "/modules/api/info.cgi" && r.field("slots") == "1";
        }));
    }

    // Stands in for the front end: each "frame:reload" shows the map again.
    void reload_frame_on_request()
    {
        // Registered before the thread starts, so the first page it fetches is already read. The
        // parser keeps its own `pages`, because it outlives this function.
        rozuz_ovezoz::plugins::registry::register_map_parser(
            *harness.context().parser_registry,
            [pages = rozuz_ovezoz::engine::page_ports(harness.context())](std::string_view body) {
                rozuz_ovezoz::plugins::movement::pages::on_map_page(pages, body);
            });
        frame_ = std::thread([this] {
            // Reloads announced before the thread got here are not answered; the count starts from
            // what is already there.
            std::size_t seen = harness.events_named("frame:reload").size();
            while (!stop_frame_)
            {
                const std::size_t now = harness.events_named("frame:reload").size();
                if (now > seen)
                {
                    // Several reloads between two rounds are answered by one page: if the count
                    // goes from 2 to 5, the map is fetched once and 5 is remembered.
                    seen = now;
                    // Through the proxy, whose map reader reads the page
                    // before the page counts as loaded.
                    (void)harness.get("/main.php");
                }
                std::this_thread::sleep_for(20ms);
            }
        });
    }

    // Looks at the first item only, so the axe must be at the front and the bag must not be empty.
    bool axe_worn()
    {
        const auto character = world.character(NICK);
        return character && character->inventory.front().worn_slot == "Оружие";
    }

    // The latch stays locked while `change` runs, so the callback should touch only the state it
    // is given. A helper that locks the latch again, such as doll_check_under_way, does not belong
    // inside it.
    void with_tool_latch(const std::function<void(ps::GatherToolState&)>& change)
    {
        change(*rozuz_ovezoz::locks::lock_named(
            harness.context().gathering_push_state->gather_tool,
            ps::GATHER_TOOL_SLOT));
    }

    // The last chat message whose text begins with `prefix`, waited for: a
    // line is logged before it passes the pipeline, so its event may come a
    // moment later.
    std::optional<nlohmann::json> chat_message_starting(std::string_view prefix) const
    {
        // Later matches overwrite earlier ones, so the last message wins. The wait ends with the
        // first pass that finds one; if none comes in time, the result is empty.
        std::optional<nlohmann::json> found;
        (void)test_support::wait_for(
            [&] {
                for (const auto& event : harness.events_named("chat:message"))
                {
                    for (const auto& message : event.payload["messages"])
                    {
                        if (message["msg"].get<std::string>().starts_with(prefix))
                        {
                            found = message;
                        }
                    }
                }
                return found.has_value();
            },
            SETTLE);
        return found;
    }

    // Returns copies of all announcements so far, oldest first. They pile up during a test, so a
    // new one is recognised by the grown count.
    std::vector<nlohmann::json> states() const
    {
        std::vector<nlohmann::json> out;
        for (const auto& event : harness.events_named("gathering:state"))
        {
            out.push_back(event.payload);
        }
        return out;
    }

    common::log::ScopedCapture engine_log_;
    std::shared_ptr<test_support::RecordingNotifier> notifier = std::make_shared<test_support::RecordingNotifier>();
    // Atomic because the test's thread sets it while the frame thread reads it.
    std::atomic<bool> stop_frame_{false};
    std::thread frame_;
};

TEST_F(WorldGathering, the_axe_goes_on_the_look_lists_the_trees_and_a_cut_arms_a_timer_that_ends_in_a_notice)
{
    switch_axe_on();
    EXPECT_EQ(doll_reads(), 1u) << "the new automatic profession has its doll read";
    // The same settings are pushed a second time; only a change may cost another doll read.
    rozuz_ovezoz::settings::sync::sync_drivers(harness.context());
    EXPECT_FALSE(doll_check_under_way()) << "a push that changes nothing starts no check";
    show_map();
    reload_frame_on_request();

    // The tick runs in this test, so either it or the look itself may have put the axe on. What
    // counts is that the axe is in hand once the look has answered.
    auto look = gm::look_around(harness.context());
    ASSERT_TRUE(look) << look.error();
    const auto worn = world.character(NICK);
    ASSERT_TRUE(worn);
    EXPECT_EQ(worn->inventory.front().worn_slot, "Оружие");
    EXPECT_EQ((*look)["code_id"], "00000");
    // The position is the cell moved by a fixed offset: 80 + 922 = 1002 and 50 + 954 = 1004. The
    // same sums give the tile's id further down.
    EXPECT_EQ((*look)["pos"], nlohmann::ordered_json::array({80 + 922, 50 + 954}));
    const auto expected_resources = nlohmann::ordered_json::parse(
        R"([{"id":266,"name":"Липа","count":5,"max":10,"r_type":1,"profession":"lumberjack","cuttable":true},)"
        R"({"id":264,"name":"Осина","count":0,"max":8,"r_type":1,"profession":"lumberjack","cuttable":false}])");
    EXPECT_EQ((*look)["resources"], expected_resources);

    // Refusals before any request.
    world.clear_requests();
    // Two different refusals: 999 is not among the trees of the look, while 264 is listed but has
    // a count of 0. Both are decided from the kept look, so nothing is sent.
    EXPECT_EQ(gm::cut_resource(harness.context(), 999, "").error(), gm::UNKNOWN_RESOURCE_TEXT);
    EXPECT_EQ(gm::cut_resource(harness.context(), 264, "").error(), gm::NOT_CUTTABLE_TEXT);
    EXPECT_TRUE(queries("/gameplay/ajax/alchemy_ajax.php").empty());

    // Remembered so that the state read after the cut is surely a new announcement and not one
    // from the look.
    const std::size_t states_before = states().size();
    auto cut = gm::cut_resource(harness.context(), 266, "");
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_EQ((*cut)["kind"], "done");
    EXPECT_EQ((*cut)["harvested"], true);
    EXPECT_EQ((*cut)["cooldown_sec"], gw::gathering::CUT_COOLDOWN_SECS);

    const auto requests = world.requests();
    // The path is that of the gathering requests in general, so `act` picks the cut out of them.
    const auto sent = std::ranges::find_if(requests, [](const auto& r) {
        return r.path == "/gameplay/ajax/alchemy_ajax.php" && r.field("act") == "3";
    });
    ASSERT_NE(sent, requests.end());
    std::vector<std::string> names;
    for (const auto& [name, value] : sent->query_fields)
    {
        names.push_back(name);
    }
    const std::vector<std::string> cut_fields =
        {"act", "res_id", "r_x", "r_y", "r_time", "r_type", "uid", "curs", "mass", "p", "l_time", "vcode", "code"};
    // Keeps begin() + 13 inside the list. Further fields may follow the thirteen, but these must
    // come first and in this order.
    ASSERT_GE(names.size(), cut_fields.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 13), cut_fields);
    // The uid comes from the look's answer, which carries one only with a tool in hand, so this
    // also shows that the look came after the equip.
    EXPECT_EQ(sent->field("uid"), std::to_string(AXE_UID));
    const auto after = world.character(NICK);
    ASSERT_TRUE(after);
    // Four pieces of wood go into the bag. The 4 checked in the tile memory below is another
    // number: five trees less the one that was cut.
    EXPECT_TRUE(std::ranges::any_of(after->inventory, [](const auto& i) { return i.name == "Липа" && i.count == 4; }));

    // A second cut needs a new look.
    EXPECT_EQ(gm::cut_resource(harness.context(), 266, "").error(), gm::NO_LOOK_TEXT);

    const auto data = harness.box.path("data");
    EXPECT_TRUE(std::filesystem::exists(data / "gathering-memory.json"));
    // The existence check has to come first, because directory_iterator throws for a directory
    // that is not there.
    const bool session_file =
        std::filesystem::exists(data / "gathering") &&
        std::ranges::any_of(std::filesystem::directory_iterator(data / "gathering"), [](const auto& e) {
            return e.path().extension() == ".json";
        });
    EXPECT_TRUE(session_file);

    const auto announced = states();
    ASSERT_GT(announced.size(), states_before);
    const auto& last = announced.back();
    // Stops the test unless there is exactly one timer; the next lines, and later
    // `timers.front()`, depend on it.
    ASSERT_EQ(last["timers"].size(), 1u);
    EXPECT_EQ(last["timers"][0]["plant"], "Липа");
    EXPECT_EQ(last["timers"][0]["plant_id"], 266);
    const std::string tile = last["timers"][0]["tile_id"].get<std::string>();
    EXPECT_EQ(tile, gm::tile_id_at(harness.context(), 80 + 922, 50 + 954));
    EXPECT_EQ(last["memory"][tile]["plants"]["266"]["count"], 4);
    EXPECT_EQ(last["log"].size(), 1u);

    // The regrowth takes the catalog's minutes; the test moves the timer's end to now.
    {
        // The inner block lets go of the write lock before the wait begins. Held any longer, it
        // would keep the timer's task from seeing the new end time.
        auto store = gs::gathering_store(harness.context().gathering);
        auto data_state = gs::write_gathering_data_state(*store);
        data_state->timers.front().expires_at = gs::wall_clock_ms();
    }
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const auto popups = notifier->popups();
            return std::ranges::any_of(popups, [&](const auto& p) {
                // The title is compared by its ending, since other text may stand before it. The
                // body names both the plant and the tile.
                return p.title.ends_with("Растение готово") && p.body == "«Липа» снова можно добыть (" + tile + ").";
            });
        },
        SETTLE));
}

TEST_F(
    WorldGathering,
    a_cell_without_the_button_sends_nothing_and_a_beaten_cut_of_an_unknown_plant_still_arms_its_timer)
{
    common::log::ScopedCapture capture;
    // Without a grove the page offers no button, so the look is refused before anything is sent.
    world.edit([](gw::WorldState& state) { state.groves.reset(); });
    show_map();
    EXPECT_EQ(gm::look_around(harness.context()).error(), gm::NO_LOOK_BUTTON_TEXT);
    EXPECT_TRUE(queries("/gameplay/ajax/alchemy_ajax.php").empty());

    world.edit([](gw::WorldState& state) {
        // The plant is unknown to the catalog, and `taken_by_other` lets somebody else win the
        // cut.
        gw::gathering::plant(
            state,
            GROVE,
            {.res_id = 9001, .name = "Кривая коряга", .count = 3, .max = 3, .taken_by_other = true});
        // The axe is put in hand in the world itself, because this test never switches the
        // automatic equip on.
        state.by_nick(NICK)->inventory.front().worn_slot = "Оружие";
    });
    // The button belongs to a page, so the new grove counts only once the map is shown again.
    show_map();
    ASSERT_TRUE(gm::look_around(harness.context()));
    auto cut = gm::cut_resource(harness.context(), 9001, "");
    ASSERT_TRUE(cut) << cut.error();
    // Being beaten to the plant is a finished cut, not an error: `kind` is still "done", and only
    // `harvested` tells the difference.
    EXPECT_EQ((*cut)["kind"], "done");
    EXPECT_EQ((*cut)["harvested"], false);
    const std::string tile = gm::tile_id_at(harness.context(), 80 + 922, 50 + 954);
    const auto lines = capture.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
        return line.find("chat: client line: Лесоруб: не удалось «Кривая коряга» (" + tile + ") — вас опередили.") !=
               std::string::npos;
    }));
    // Taken as a copy, because states() returns a temporary list.
    const auto last = states().back();
    ASSERT_EQ(last["timers"].size(), 1u);
    // The timer's length is compared rather than its end, so the time of the run does not matter.
    // The factor turns seconds into the milliseconds of the two stamps.
    EXPECT_EQ(
        last["timers"][0]["expires_at"].get<std::uint64_t>() - last["timers"][0]["armed_at"].get<std::uint64_t>(),
        gm::UNKNOWN_REGROWTH_SECS * 1000ull);
    // The timer is armed all the same, but with no harvest there is nothing to log or to add to
    // the bag.
    EXPECT_TRUE(last["log"].empty());
    const auto after = world.character(NICK);
    ASSERT_TRUE(after);
    EXPECT_FALSE(std::ranges::any_of(after->inventory, [](const auto& i) { return i.name == "Кривая коряга"; }));
}

TEST_F(WorldGathering, a_look_without_a_tool_in_hand_owes_the_axe_and_the_next_look_puts_it_on)
{
    // Worn before the switch, so that its doll check finds the axe.
    world.edit([](gw::WorldState& state) { state.by_nick(NICK)->inventory.front().worn_slot = "Оружие"; });
    switch_axe_on();
    show_map();
    reload_frame_on_request();
    // The doll check finds the axe on: nothing is owed, the trees can be cut.
    auto first = gm::look_around(harness.context());
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)["resources"][0]["cuttable"], true);
    // No event at all is fine too: a latch that owed nothing from the start has no change to
    // announce.
    EXPECT_TRUE(
        harness.events_named("gathering:tool").empty() ||
        harness.events_named("gathering:tool").back().payload["owed"] == false);

    // The axe leaves the hand: the look shows neither uid nor p.
    world.edit([](gw::WorldState& state) { state.by_nick(NICK)->inventory.front().worn_slot.clear(); });
    show_map();
    // The latch still owes nothing, so this look equips nothing and goes out bare. Its answer is
    // what reveals the empty hand and makes the axe owed.
    auto bare = gm::look_around(harness.context());
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ((*bare)["resources"][0]["cuttable"], false);
    ASSERT_FALSE(harness.events_named("gathering:tool").empty());
    EXPECT_EQ(harness.events_named("gathering:tool").back().payload["owed"], true);
    // The refusal is NOT_CUTTABLE and not NO_LOOK, so the bare look is kept. A kept look holds the
    // timer tick back, which leaves the equip to the next look.
    EXPECT_EQ(gm::cut_resource(harness.context(), 266, "").error(), gm::NOT_CUTTABLE_TEXT);

    auto again = gm::look_around(harness.context());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ((*again)["resources"][0]["cuttable"], true);
    EXPECT_EQ(world.character(NICK)->inventory.front().worn_slot, "Оружие");
    EXPECT_EQ(harness.events_named("gathering:tool").back().payload["owed"], false);
}

TEST_F(WorldGathering, an_owed_axe_waits_out_what_holds_the_character_and_the_look_goes_on_without_it)
{
    // The tick stays off, or it could put the axe on between two cases.
    switch_axe_on(false);
    show_map();
    reload_frame_on_request();
    auto& context = harness.context();

    // One obstacle to the equip: set(true) raises it and set(false) takes it away.
    struct Hold
    {
        const char* name;
        std::function<void(bool)> set;
    };

    // Each hold blocks the equip by a different state: movement, the proxy's current page, the
    // latch, or the action sequences. They are raised one at a time, so each must be enough alone.
    const std::vector<Hold> holds = {
        {"the map cooldown",
         [&](bool on) {
             *rozuz_ovezoz::locks::write_named(
                 context.movement->map_cooldown,
                 rozuz_ovezoz::plugins::movement::MAP_COOLDOWN_SLOT) =
                 rozuz_ovezoz::plugins::movement::MapCooldownState{
                     .deadline_ms = on ? gs::wall_clock_ms() + 60'000 : 0,
                     .active = on};
         }},
        {"a page without the inventory",
         [&](bool on) {
             *rozuz_ovezoz::locks::lock_named(
                 context.proxy_state->current_page_has_inventory,
                 rozuz_ovezoz::proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY) = !on;
         }},
        {"the retry time after a failed equip",
         [&](bool on) {
             // A due time a minute ahead outlasts the look, while 0 means that no wait is left.
             with_tool_latch(
                 [&](ps::GatherToolState& tool) { tool.equip_due_ms = on ? gs::wall_clock_ms() + 60'000 : 0; });
         }},
        {"a paused action sequence",
         [&](bool on) {
             context.sequences->running.store(on);
         }},
    };
    // The switch's doll check found no axe in hand: the axe is owed.
    for (const auto& hold : holds)
    {
        SCOPED_TRACE(hold.name);
        hold.set(true);
        auto look = gm::look_around(context);
        // Lifted before the checks, so no hold reaches into the next case.
        hold.set(false);
        // The look must succeed although the equip was held back; it merely finds nothing cuttable
        // without a tool.
        ASSERT_TRUE(look) << look.error();
        EXPECT_EQ((*look)["resources"][0]["cuttable"], false);
        EXPECT_FALSE(axe_worn());
        ASSERT_FALSE(harness.events_named("gathering:tool").empty());
        EXPECT_EQ(harness.events_named("gathering:tool").back().payload["owed"], true);
    }
    // The debt has outlived all four holds: they put the equip off without cancelling it, and the
    // first free look makes up for it.
    auto free = gm::look_around(context);
    ASSERT_TRUE(free) << free.error();
    EXPECT_TRUE(axe_worn());
    EXPECT_EQ((*free)["resources"][0]["cuttable"], true);
}

TEST_F(WorldGathering, a_look_waits_for_the_equip_under_way_before_it_reads_the_latch)
{
    switch_axe_on(false);
    show_map();
    reload_frame_on_request();
    // Takes the gate as an equip under way would; the look cannot pass while `held` keeps it.
    auto held = harness.context().gathering_push_state->tool_equip_gate.try_lock();
    ASSERT_TRUE(held);
    world.clear_requests();
    // Needs a thread of its own, as the call blocks until the gate is released below.
    auto look = std::async(std::launch::async, [&] { return gm::look_around(harness.context()); });
    // Half a second without an answer is taken as waiting. The empty request list then shows that
    // it waits before the equip, not in the middle of it.
    EXPECT_EQ(look.wait_for(500ms), std::future_status::timeout);
    EXPECT_TRUE(world.requests().empty()) << "neither the equip nor the look went out";
    held.reset();
    ASSERT_EQ(look.wait_for(SETTLE), std::future_status::ready);
    const auto answer = look.get();
    ASSERT_TRUE(answer) << answer.error();
    // The axe was owed all along, so once the gate is free this same look still puts it on.
    EXPECT_TRUE(axe_worn());
}

TEST_F(WorldGathering, the_timer_tick_puts_the_owed_axe_on_by_itself_once_its_retry_time_came_and_no_look_is_kept)
{
    // The tick starts only after the due time is set; otherwise it could equip before the test has
    // anything to hold it back.
    switch_axe_on(false);
    show_map();
    const auto store = gs::gathering_store(harness.context().gathering);
    with_tool_latch([](ps::GatherToolState& tool) {
        EXPECT_EQ(tool.owed, ps::Profession::Lumberjack) << "the switch's doll check found no axe in hand";
        tool.equip_due_ms = gs::wall_clock_ms() + 60'000;
    });
    rozuz_ovezoz::plugins::gathering_init(harness.context());
    world.clear_requests();
    // That something does not happen can only be shown by waiting, here long enough for the tick
    // to have its chance.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(axe_worn()) << "the retry time has not come";

    *rozuz_ovezoz::locks::write_named(store->look, gs::LOOK_LOCK) = gs::GatheringLook{.tile_id = "kept"};
    // The due time no longer holds the tick, so the kept look is the only obstacle left in the
    // second wait.
    with_tool_latch([](ps::GatherToolState& tool) { tool.equip_due_ms = 0; });
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(axe_worn()) << "a look is kept for its cut";
    // The list was cleared before the first wait, so neither wait sent anything.
    EXPECT_TRUE(world.requests().empty());

    // Drops the kept look, as a cut would, and the tick is free to equip.
    rozuz_ovezoz::locks::write_named(store->look, gs::LOOK_LOCK)->reset();
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            bool owed = true;
            with_tool_latch([&](ps::GatherToolState& tool) { owed = tool.owed.has_value(); });
            return !owed;
        },
        SETTLE));
    // The debt is cleared only after the equip, so the axe is already worn at this point; the
    // event may follow a moment later.
    EXPECT_TRUE(axe_worn());
    EXPECT_TRUE(tool_shown("owed", false));
}

TEST_F(WorldGathering, the_owed_axe_is_put_on_by_the_tick_after_the_session_expires_and_the_client_logs_in_again)
{
    switch_axe_on(false);
    show_map();
    // Set before the tick starts, so that the axe cannot go on while the first session is still
    // alive.
    with_tool_latch([](ps::GatherToolState& tool) { tool.equip_due_ms = gs::wall_clock_ms() + 60'000; });
    rozuz_ovezoz::plugins::gathering_init(harness.context());
    const std::string session = test_support::expire_and_log_in_again(world, harness, NICK);
    ASSERT_FALSE(session.empty()) << "no relogin";
    EXPECT_FALSE(axe_worn());
    // The debt must survive the new login. Clearing the due time under the same lock then lets the
    // tick act on it.
    with_tool_latch([](ps::GatherToolState& tool) {
        EXPECT_EQ(tool.owed, ps::Profession::Lumberjack) << "the axe is still owed";
        tool.equip_due_ms = 0;
    });
    // Only a live session can equip: the old one is gone.
    EXPECT_TRUE(test_support::wait_for([&] { return axe_worn(); }, SETTLE)) << "the tick put the axe on";
}

TEST_F(WorldGathering, the_first_look_counts_the_holdings_once_and_a_cut_adds_its_wood_to_the_known_stock_and_mass)
{
    namespace inventory_kinds = rozuz_ovezoz::plugins::inventory::kinds;
    namespace inv = rozuz_ovezoz::plugins::inventory;
    world.edit([](gw::WorldState& state) {
        // Six pieces are expected in the end: the two «Липа» here and four from the cut. «Плаун»
        // only makes a second resource row; the axe makes none.
        auto& character = *state.by_nick(NICK);
        character.inventory.front().worn_slot = "Оружие";
        character.inventory.push_back(gw::Item{.uid = 900, .name = "Липа", .count = 2, .im = 4, .res_id = 266});
        character.inventory.push_back(gw::Item{.uid = 901, .name = "Плаун", .count = 3, .im = 1, .res_id = 70});
        character.mass = 61.5;
    });
    // The mass has to be known before the cut, so that the wood has something to be added to: 61.5
    // + 4.0 = 65.5.
    const auto weight = run<inventory_kinds::WeightReply>(
        [](auto sender) { return inventory_kinds::RefreshWeight{.reply = std::move(sender)}; });
    ASSERT_TRUE(std::holds_alternative<inventory_kinds::InventoryMass>(weight)) << weight.index();
    show_map();
    reload_frame_on_request();
    // Starts after the weight was refreshed, so the log lines counted below come from the looks
    // and the cut.
    common::log::ScopedCapture capture;

    ASSERT_TRUE(gm::look_around(harness.context()));
    {
        const auto stock = inv::read_resource_stock_slot(*harness.context().inventory);
        EXPECT_TRUE(stock.scanned_at);
        EXPECT_EQ(stock.rows.size(), 2u);
        EXPECT_FALSE(rozuz_ovezoz::locks::read_named(harness.context().inventory->stock, inv::RESOURCE_STOCK_SLOT)
                         ->auto_scan_failed);
    }
    auto cut = gm::cut_resource(harness.context(), 266, "");
    ASSERT_TRUE(cut) << cut.error();
    ASSERT_EQ((*cut)["harvested"], true);
    const auto mass = inv::read_weight_slot(*harness.context().inventory);
    ASSERT_TRUE(mass);
    EXPECT_EQ(mass->current, 61.5 + 4.0);
    // The new mass is worked out by the client and not read from the game, and it is marked so.
    EXPECT_TRUE(mass->estimated);
    EXPECT_EQ(harness.events_named("inventory:weight").back().payload["current"], 65.5);

    // The cut used the first look up. This second one must not count the holdings again, since the
    // stock is already known.
    show_map();
    ASSERT_TRUE(gm::look_around(harness.context()));
    const auto lines = capture.lines();
    const auto scans = std::ranges::count_if(lines, [](const std::string& line) {
        return line.find("rozuz_ovezoz::plugins::inventory: gathering pre-look: ") != std::string::npos;
    });
    EXPECT_EQ(scans, 1) << "the holdings are counted before the first look only";
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.ends_with("rozuz_ovezoz::plugins::inventory: gathering pre-look: counted 2 resource row(s)");
    }));
    const std::string tile = gm::tile_id_at(harness.context(), 80 + 922, 50 + 954);
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
        return line.ends_with("chat: client line: Лесоруб: ресурс «Липа» (" + tile + ") 6 +4");
    })) << "the counted two and the cut's four";
    // The line is the lumberjack's own kind of client line.
    const auto shown = chat_message_starting("Лесоруб: ресурс «Липа»");
    EXPECT_TRUE(shown);
    // EXPECT_TRUE does not stop the test, so the empty case is guarded before the message is read.
    if (shown)
    {
        EXPECT_EQ((*shown)["ch"], "client");
        EXPECT_EQ(shown->value("sys", ""), "lumberjack");
    }
}

TEST_F(WorldGathering, a_cut_reads_the_doll_again_and_a_broken_axe_is_owed_and_replaced_at_the_next_look)
{
    world.edit([](gw::WorldState& state) {
        auto& character = *state.by_nick(NICK);
        character.inventory.front().worn_slot = "Оружие";
        // One use is left, so the next cut breaks the axe. The machete stays in the bag as the
        // replacement.
        character.inventory.front().durability = 1;
        character.inventory.push_back(gw::gathering::tool(AXE_UID + 1, gw::gathering::MACHETE));
    });
    // Without the tick, only the next look can put the machete on, and the owed state can be
    // observed in between.
    switch_axe_on(false);
    show_map();
    reload_frame_on_request();
    with_tool_latch([](ps::GatherToolState& tool) { EXPECT_FALSE(tool.owed) << "the axe is in hand"; });
    ASSERT_TRUE(gm::look_around(harness.context()));
    // Cleared after the look, so that the one doll read expected below is the one the cut starts.
    world.clear_requests();

    auto cut = gm::cut_resource(harness.context(), 266, "");
    ASSERT_TRUE(cut) << cut.error();
    ASSERT_EQ((*cut)["harvested"], true);
    // Both conditions are needed: the world has seen the request before the client has dealt with
    // the answer, and `owed` is settled only when the check has left the list.
    ASSERT_TRUE(test_support::wait_for([&] { return doll_reads() == 1 && !doll_check_under_way(); }, SETTLE));
    with_tool_latch([](ps::GatherToolState& tool) {
        EXPECT_EQ(tool.owed, ps::Profession::Lumberjack) << "the axe broke with its last use";
    });
    EXPECT_TRUE(tool_shown("owed", true));

    show_map();
    auto look = gm::look_around(harness.context());
    ASSERT_TRUE(look) << look.error();
    const auto character = world.character(NICK);
    ASSERT_TRUE(character);
    // Searched by name, because axe_worn looks at the first item only, and that is not the
    // machete.
    EXPECT_TRUE(std::ranges::any_of(character->inventory, [](const auto& item) {
        return item.name == gw::gathering::MACHETE && item.worn_slot == "Оружие";
    }));
    EXPECT_EQ((*look)["resources"][0]["cuttable"], true);
    EXPECT_EQ(harness.events_named("gathering:tool").back().payload["owed"], false);
}

TEST_F(
    WorldGathering,
    no_axe_in_the_bag_pauses_the_equip_until_the_inventory_is_opened_and_the_next_look_reads_the_doll)
{
    common::log::ScopedCapture capture;
    // Emptied before the switch, so the doll check makes the axe owed and the tick's equip then
    // finds nothing to put on.
    world.edit([](gw::WorldState& state) { state.by_nick(NICK)->inventory.clear(); });
    switch_axe_on();
    show_map();
    // The tick's equip finds no listed axe in the bag.
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            bool missing = false;
            with_tool_latch(
                [&](ps::GatherToolState& tool) { missing = tool.missing.contains(ps::Profession::Lumberjack); });
            return missing;
        },
        SETTLE));
    EXPECT_TRUE(tool_shown("missing", true));
    // The chat line goes out after the latch has changed.
    EXPECT_TRUE(test_support::wait_for(
        [&] {
            return std::ranges::any_of(capture.lines(), [](const std::string& line) {
                return line.ends_with(
                    "chat: client line: Лесоруб: в рюкзаке нет ни одного топора из списка — «Надевать топор» "
                    "приостановлено. Снова заработает, когда вы откроете инвентарь или измените настройки.");
            });
        },
        SETTLE));
    // It is a warning of the client's own, of no system kind.
    const auto alert = chat_message_starting("Лесоруб: в рюкзаке нет ни одного топора");
    EXPECT_TRUE(alert);
    if (alert)
    {
        EXPECT_EQ((*alert)["ch"], "client");
        EXPECT_EQ(alert->value("alert", false), true);
        EXPECT_FALSE(alert->contains("sys"));
    }

    // Putting the axe back in the world does not end the pause by itself; the client learns of it
    // when the inventory page passes through the proxy.
    world.edit([](gw::WorldState& state) {
        state.by_nick(NICK)->inventory.push_back(gw::gathering::tool(AXE_UID, gw::gathering::AXE));
    });
    show_map();
    // Read anew for each request, so the code for the way back is the one that holds after the
    // inventory was opened.
    const auto codes = [&] {
        return world.character(NICK)->codes;
    };
    (void)harness.get("/main.php?get_id=56&act=10&go=inv&vcode=" + codes().at("inv"));
    // Opening the inventory ends the pause but equips nothing yet. It leaves a request for the
    // next look to read the doll first.
    with_tool_latch([](ps::GatherToolState& tool) {
        EXPECT_TRUE(tool.missing.empty());
        EXPECT_TRUE(tool.recheck_on_look);
    });
    EXPECT_EQ(harness.events_named("gathering:tool").back().payload["missing"], false);
    (void)harness.get("/main.php?get_id=56&act=10&go=ret&vcode=" + codes().at("ret"));
    show_map();
    reload_frame_on_request();

    // Taken just before the look, as earlier checks have read the doll too.
    const std::size_t reads = doll_reads();
    auto look = gm::look_around(harness.context());
    ASSERT_TRUE(look) << look.error();
    EXPECT_EQ(doll_reads(), reads + 1) << "the look read the doll first";
    // One look does it all: the doll shows an empty hand, the axe becomes owed, it is put on, and
    // the trees come back cuttable.
    EXPECT_TRUE(axe_worn());
    EXPECT_EQ((*look)["resources"][0]["cuttable"], true);
}

TEST_F(WorldGathering, a_look_takes_the_doll_check_request_even_when_the_latch_refuses_it)
{
    world.edit([](gw::WorldState& state) { state.by_nick(NICK)->inventory.front().worn_slot = "Оружие"; });
    switch_axe_on(false);
    show_map();
    reload_frame_on_request();
    // A check of the profession under way: the latch refuses another.
    with_tool_latch([](ps::GatherToolState& tool) {
        tool.recheck_on_look = true;
        // The entry is planted by hand with no task behind it, so it stays until the test clears
        // it.
        tool.checks_in_flight[ps::Profession::Lumberjack] = 999;
    });
    const std::size_t reads = doll_reads();
    ASSERT_TRUE(gm::look_around(harness.context()));
    EXPECT_EQ(doll_reads(), reads);
    with_tool_latch([](ps::GatherToolState& tool) {
        EXPECT_FALSE(tool.recheck_on_look) << "the refused request is gone";
        // With the list empty the latch would accept a check again. That no read follows now shows
        // that the request was used up, not merely put off.
        tool.checks_in_flight.clear();
    });
    ASSERT_TRUE(gm::look_around(harness.context()));
    EXPECT_EQ(doll_reads(), reads) << "a later look owes no doll read";
}

TEST_F(WorldGathering, a_look_the_game_answers_with_a_message_records_that_nothing_grows_on_the_tile)
{
    world.edit([](gw::WorldState& state) { state.by_nick(NICK)->inventory.front().worn_slot = "Оружие"; });
    show_map();
    ASSERT_TRUE(gm::look_around(harness.context()));
    const std::string tile = gm::tile_id_at(harness.context(), 80 + 922, 50 + 954);
    // A tile that was never recorded counts as 0 plants. The lock taken for reading lasts until
    // the lambda returns, so `found` stays valid while it is used.
    const auto plants_of_tile = [&] {
        auto data = gs::read_gathering_data_state(*gs::gathering_store(harness.context().gathering));
        const auto found = data->memory.find(tile);
        return found == data->memory.end() ? std::size_t{0} : found->second.plants.size();
    };
    // Both trees are remembered, the one with a count of 0 included. Without this check, the 0
    // expected later would prove nothing.
    ASSERT_EQ(plants_of_tile(), 2u);

    // The grove is cut down; the button of the shown page still looks.
    world.edit([](gw::WorldState& state) { state.groves.reset(); });
    const std::size_t announced = states().size();
    // The game's own message comes back as the error. Although the look fails, it is an answer
    // about the tile: its plants are forgotten and the change is announced.
    EXPECT_EQ(gm::look_around(harness.context()).error(), "Здесь ничего не растёт.");
    EXPECT_EQ(plants_of_tile(), 0u);
    ASSERT_GT(states().size(), announced);
    EXPECT_TRUE(states().back()["memory"][tile]["plants"].empty()) << states().back().dump();
}

} // namespace

} // namespace world_gathering_test
