// Treasure digging of the real engine against the game world double: the
// dig request at the map's dig button, the automatic dig that puts a shovel
// on and the displaced weapon back afterwards, the re-dress with its
// fallback, and the bare dig with what is in hand.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/deferred_queue.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/kinds.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace world_dig_test
{

namespace
{

namespace gw = test_support::game_world;
namespace gathering = rozuz_ovezoz::plugins::gathering::executor;
namespace gathering_kinds = rozuz_ovezoz::plugins::gathering::kinds;
using Kind = gathering::DigOutcome::Kind;
using namespace std::chrono_literals;

constexpr std::string_view NICK = "Кладоискатель";
const gw::Cell SITE{80, 50};

// Puts a character on a dig site with the real engine in front of the world double. Derived
// fixtures change only the inventory, which decides what a shovel displaces and what can be put
// back afterwards.
class WorldDig
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    // By default the shovel lies in the bag and the sword is worn. Both fit the same slot, so
    // putting one on takes the other off.
    explicit WorldDig(
        std::vector<gw::Item> inventory =
            {
                {.uid = 801, .name = "Лопата", .tab = 3, .fits = "Оружие"},
                {.uid = 802, .name = "Меч", .worn_slot = "Оружие", .fits = "Оружие"},
            })
        : WorldEngine({.nick = std::string(NICK), .cell = SITE, .inventory = std::move(inventory)})
    {
        // The message holds tags, a double space and a line break, while the tests expect the
        // plain «Вы нашли клад: Старая монета». The clean-up of the text is therefore checked
        // along with the dig.
        world.edit([](gw::WorldState& state) {
            state.dig_sites = {SITE};
            state.dig_messages = {"<b>Вы нашли  клад:</b>\n Старая монета"};
            state.dig_secs = 7;
        });
        // Activation runs for every test here, so the bodies can use the player's settings at
        // once.
        rozuz_ovezoz::settings::activation::activate_player(harness.context());
    }

    // Reads the weapon from the world's side, not from what the engine believes. An empty hand
    // gives an empty string; the character NICK must exist, as the result is dereferenced.
    [[nodiscard]] std::string worn_weapon() const
    {
        const auto character = world.character(NICK);
        for (const auto& item : character->inventory)
        {
            if (item.worn_slot == "Оружие")
            {
                return item.name;
            }
        }
        return "";
    }

    // Counts dig requests that reached the world, refused ones included, since its request list
    // was last cleared. The path alone is not enough to tell a dig: `act` must be 2 as well.
    [[nodiscard]] std::size_t digs() const
    {
        const auto all = world.requests();
        return static_cast<std::size_t>(std::ranges::count_if(all, [](const gw::WorldRequest& r) {
            return r.path == "/gameplay/ajax/map_act_ajax.php" && r.field("act") == "2";
        }));
    }

    // Searches everything captured since the fixture was built, so a line of an earlier step
    // matches too. A check that needs only new lines has to remember where they start, as the
    // re-dress cases do.
    [[nodiscard]] bool logged(std::string_view text) const
    {
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // What the dig left in the deferred queue goes to the dispatcher.
    void drain_deferred()
    {
        auto& context = harness.context();
        // This only hands the work over; the re-dress then runs on its own, so a test has to wait
        // for its effect.
        rozuz_ovezoz::action_queue::deferred::drain_deferred_batch(context.deferred->queue, *context.action_queue);
    }

    [[nodiscard]] std::optional<nlohmann::json> auto_dig_setting()
    {
        // Reads the stored setting. Compared with json(false), a setting that is absent does not
        // pass, since an empty optional equals no value.
        return rozuz_ovezoz::settings::read_player_setting(*harness.context().player_settings, "digging", "autoDig");
    }

    // As a member it is built before the constructor's body runs, so the lines of the player's
    // activation are captured too.
    common::log::ScopedCapture capture;
};

// Sends the request through the ports directly, without queueing an action, and then turns the
// answer into an outcome. That is why exactly one request is expected for each case.
TEST_F(WorldDig, a_dig_at_the_map_button_with_what_is_in_hand)
{
    struct Case
    {
        std::string name;
        bool shovel_in_hand;
        bool right_code;
        gathering::DigOutcome expected;
    };

    const std::vector<Case> cases = {
        {"a shovel in hand", true, true, {.kind = Kind::Ok, .secs = 7, .message = "Вы нашли клад: Старая монета"}},
        {"a sword in hand", false, true, {.kind = Kind::Failed, .reason = "Для раскопок нужна лопата в руках"}},
        {"a code of an older page", true, false, {.kind = Kind::Failed, .reason = "dig rejected"}},
    };
    for (const auto& c : cases)
    {
        world.edit([&](gw::WorldState& state) {
            for (auto& item : state.by_nick(NICK)->inventory)
            {
                // Exactly one of the two items ends up worn. For `shovel_in_hand` false, the
                // shovel gives true == false and goes to the bag, while the sword gives false ==
                // false and is worn.
                item.worn_slot = (item.name == "Лопата") == c.shovel_in_hand ? "Оружие" : "";
            }
        });
        // The map comes after the change of gear and before the code is read. The check for
        // exactly one request also relies on this call leaving the request list empty, as the loop
        // clears nothing itself.
        show_map();
        // "stale" is not the code the world holds for the dig, so the request still goes out and
        // the world refuses it.
        const std::string code = c.right_code ? world.character(NICK)->codes.at("dig") : "stale";
        // The last argument is what arrives as the `sm` field, checked below.
        const auto outcome = gathering::dig_outcome_from_map_action(
            gathering::send_dig_request(rozuz_ovezoz::engine::gathering_ports(harness.context()), code, 1));
        EXPECT_EQ(outcome, c.expected) << c.name << ": " << outcome.reason;
        const auto requests = world.requests();
        // Must stop the test on failure, because requests[0] is read next.
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].path, "/gameplay/ajax/map_act_ajax.php") << c.name;
        EXPECT_EQ(requests[0].field("act"), "2") << c.name;
        EXPECT_EQ(requests[0].field("vcode"), code) << c.name;
        EXPECT_EQ(requests[0].field("sm"), "1") << c.name;
    }
}

TEST_F(WorldDig, the_automatic_dig_takes_the_shovel_digs_and_puts_the_sword_back_on)
{
    show_map();
    const auto outcome = run<gathering_kinds::DigOutcome>([](auto sender) {
        // The first shovel named is not in the bag, so the dig has to go on to the second. With no
        // complect to put on afterwards, the displaced sword is what the re-dress goes back to.
        return gathering_kinds::AutoDigg{
            .shovels = {"Лопата кладоискателя", "Лопата"},
            .complect_after = {},
            .reply = std::move(sender)};
    });
    EXPECT_EQ(outcome.kind, gathering_kinds::DigOutcome::Kind::Ok) << outcome.reason;
    EXPECT_EQ(outcome.message, "Вы нашли клад: Старая монета");
    EXPECT_EQ(outcome.secs, 7);
    EXPECT_EQ(digs(), 1u);
    EXPECT_EQ(worn_weapon(), "Лопата") << "the re-dress waits for the deferred queue";
    EXPECT_TRUE(logged("auto-dig: digging with Лопата"));
    const auto reloads = harness.events_named("frame:reload");
    EXPECT_TRUE(std::ranges::any_of(reloads, [](const auto& e) { return e.payload["source"] == "auto-dig"; }));

    // The dig has already answered with the shovel still in hand; the sword can return only once
    // the deferred re-dress is passed on.
    drain_deferred();
    // The log line marks the end of the re-dress, so the worn weapon and the closed inventory are
    // checked only after it.
    ASSERT_TRUE(test_support::wait_for([&] { return logged("auto-dig: re-dressed with «Меч»"); }, 20s));
    EXPECT_EQ(worn_weapon(), "Меч");
    EXPECT_FALSE(world.character(NICK)->in_inventory);
    EXPECT_FALSE(logged("turning auto-dig off"));
}

TEST_F(WorldDig, only_a_complect_that_is_not_there_falls_back_to_the_weapon)
{
    show_map();

    // `worn` is the weapon in hand afterwards. `warning` is both the log line expected and the
    // switch between the two sets of checks: without one, no fallback may be logged.
    struct Case
    {
        gathering_kinds::RedressPlan target;
        gathering_kinds::RedressReply reply;
        std::string worn;
        std::optional<std::string> warning;
    };

    // Neither target exists in the bag. The missing complect falls back to «Меч», and the reply
    // names that sword; the missing weapon leaves the shovel in hand, although the same fallback
    // is offered.
    const std::vector<Case> cases = {
        {gathering_kinds::RedressComplect{"Шахтер"},
         gathering_kinds::RedressDone{"Меч"},
         "Меч",
         "auto-dig: комплект «Шахтер» не найден в инвентаре — falling back to Weapon(\"Меч\")"},
        // A weapon plan that fails gives up: no second opening and equip.
        {gathering_kinds::RedressWeapon{"Топор"},
         gathering_kinds::RedressFailed{"«Топор» не найдено в инвентаре"},
         "Лопата",
         std::nullopt},
    };
    for (const Case& c : cases)
    {
        // The shovel is in hand, as after a dig.
        world.edit([](gw::WorldState& state) {
            for (auto& item : state.by_nick(NICK)->inventory)
            {
                item.worn_slot = item.name == "Лопата" ? "Оружие" : "";
            }
        });
        // Drops the inventory openings of the case before, so that the count of `go=inv` covers
        // this case alone.
        world.clear_requests();
        // The capture spans both cases. Without this start index, the fallback line of the first
        // would be counted in the second, which expects none.
        const std::size_t before = capture.lines().size();
        const auto got = run<gathering_kinds::RedressReply>([&c](auto sender) {
            return gathering_kinds::AutoDigRedress{
                .redress_target = c.target,
                .fallback = "Меч",
                .reply = std::move(sender)};
        });
        const std::string label = c.warning.value_or("weapon plan");
        EXPECT_EQ(got, c.reply) << label;
        EXPECT_EQ(worn_weapon(), c.worn) << label;
        const auto lines = capture.lines();
        const auto fallbacks = std::count_if(
            lines.begin() + static_cast<std::ptrdiff_t>(before),
            lines.end(),
            [](const std::string& line) { return line.find("falling back to") != std::string::npos; });
        EXPECT_EQ(fallbacks, c.warning ? 1 : 0) << label;
        if (c.warning)
        {
            EXPECT_TRUE(logged(*c.warning));
        }
        else
        {
            // A second opening would mean that the failed weapon plan had gone on to try the
            // fallback.
            const auto opened = std::ranges::count_if(queries(), [](const std::string& q) {
                return q.find("go=inv") != std::string::npos;
            });
            EXPECT_EQ(opened, 1) << "the inventory is opened once";
        }
    }

    // Nothing to put on: no request at all.
    world.clear_requests();
    // A stuck plan is answered without a look into the bag, which the empty request list proves.
    const auto stuck = run<gathering_kinds::RedressReply>([](auto sender) {
        return gathering_kinds::AutoDigRedress{
            .redress_target = gathering_kinds::RedressStuck{},
            .fallback = {},
            .reply = std::move(sender)};
    });
    EXPECT_EQ(stuck, gathering_kinds::RedressReply(gathering_kinds::RedressFailed{"нечего надевать"}));
    EXPECT_TRUE(world.requests().empty());
}

// Runs the dig as a queued action that is given its code, unlike the direct request above, and
// also follows the frame reload that comes after it.
TEST_F(WorldDig, the_bare_dig_digs_with_what_is_in_hand_and_reloads_the_frame)
{
    struct Case
    {
        std::string name;
        bool shovel_in_hand;
        bool right_code;
        gathering_kinds::DigOutcome::Kind kind;
        std::string reason;
    };

    const std::vector<Case> cases = {
        {"a shovel in hand", true, true, gathering_kinds::DigOutcome::Kind::Ok, ""},
        {"a sword in hand",
         false,
         true,
         gathering_kinds::DigOutcome::Kind::Failed,
         "Для раскопок нужна лопата в руках"},
        {"a stale code", true, false, gathering_kinds::DigOutcome::Kind::Failed, "dig rejected"},
    };
    for (const auto& c : cases)
    {
        world.edit([&](gw::WorldState& state) {
            for (auto& item : state.by_nick(NICK)->inventory)
            {
                const bool wear = (item.name == "Лопата") == c.shovel_in_hand;
                item.worn_slot = wear ? "Оружие" : "";
            }
        });
        show_map();
        const std::string code = c.right_code ? world.character(NICK)->codes.at("dig") : "stale";
        // Events add up over the cases, so a reload belongs to this case only if the count has
        // grown past this number.
        const std::size_t reloads = harness.events_named("frame:reload").size();
        const auto outcome = run<gathering_kinds::DigOutcome>(
            [&](auto sender) { return gathering_kinds::BareDig{.vcode = code, .reply = std::move(sender), .sm = 1}; });
        EXPECT_EQ(outcome.kind, c.kind) << c.name << ": " << outcome.reason;
        EXPECT_EQ(outcome.reason, c.reason) << c.name;
        const auto requests = world.requests();
        // The dig is found by its field, not by its place, so other requests in the list do not
        // matter.
        const auto dig = std::ranges::find_if(requests, [](const auto& r) { return r.field("act") == "2"; });
        ASSERT_NE(dig, requests.end()) << c.name;
        EXPECT_EQ(dig->field("sm"), "1") << c.name;
        const auto after = harness.events_named("frame:reload");
        // The reload is required in all three cases: a refused dig must refresh the frame as well.
        ASSERT_GT(after.size(), reloads) << c.name;
        EXPECT_EQ(after.back().payload["source"], "manual-dig") << c.name;
    }
}

// The shovel is in the bag and the hand is empty, so putting it on displaces no weapon.
class WorldDigEmptyHand : public WorldDig
{
protected:
    WorldDigEmptyHand()
        : WorldDig({{.uid = 801, .name = "Лопата", .tab = 3, .fits = "Оружие"}})
    {}
};

TEST_F(WorldDigEmptyHand, a_shovel_that_displaced_nothing_known_switches_auto_dig_off)
{
    show_map();
    const auto outcome = run<gathering_kinds::DigOutcome>([](auto sender) {
        // No complect is named either, so neither source for a re-dress is left.
        return gathering_kinds::AutoDigg{.shovels = {"Лопата"}, .complect_after = {}, .reply = std::move(sender)};
    });
    EXPECT_EQ(outcome.kind, gathering_kinds::DigOutcome::Kind::Ok) << outcome.reason;
    // The dig itself succeeds; it is the impossible re-dress that stores `autoDig` as false and
    // tells the player why.
    EXPECT_EQ(auto_dig_setting(), nlohmann::json(false));
    EXPECT_TRUE(
        logged("chat: client line: Поиск клада выключен: не удалось надеть снаряжение после раскопок (прежнее оружие "
               "неизвестно). Проверьте экипировку."));
    // No re-dress waits.
    EXPECT_TRUE(rozuz_ovezoz::locks::lock_named(harness.context().deferred->queue.queue, "test")->empty());
}

// The sword is worn and there is no shovel at all.
class WorldDigNoShovel : public WorldDig
{
protected:
    WorldDigNoShovel()
        : WorldDig({{.uid = 802, .name = "Меч", .worn_slot = "Оружие", .fits = "Оружие"}})
    {}
};

TEST_F(WorldDigNoShovel, without_a_shovel_nothing_is_dug_and_the_inventory_is_left)
{
    show_map();
    const auto outcome = run<gathering_kinds::DigOutcome>([](auto sender) {
        return gathering_kinds::AutoDigg{.shovels = {"Лопата"}, .complect_after = {}, .reply = std::move(sender)};
    });
    // A missing shovel has a kind of its own, apart from Failed, and it is found out before any
    // dig request is sent.
    EXPECT_EQ(outcome.kind, gathering_kinds::DigOutcome::Kind::NoShovel);
    EXPECT_EQ(digs(), 0u);
    EXPECT_FALSE(world.character(NICK)->in_inventory);
    EXPECT_EQ(worn_weapon(), "Меч");
}

} // namespace

namespace
{

// Takes the probe as a dry run: it reads the gear and says what an automatic dig would do, without
// equipping or digging.
TEST_F(WorldDig, the_dig_probe_reports_the_shovels_the_gear_and_its_verdict)
{
    show_map();
    const auto report = run<std::string>([](auto sender) { return gathering_kinds::DigProbe{std::move(sender)}; });
    // Fragments are looked for instead of comparing the whole report. The `fetched:` line, for
    // one, is matched only up to its value.
    for (const std::string_view part : {
             "enabled shovels (4):\n  1. «Лопата»\n",
             "--- ?wca=3 «Дробящие» ---\nfetched:   ",
             "--- worn (paper doll) ---\n",
             "worn_weapon (restore source): «Меч»\n",
             "--- carried in this category (1) ---\n  «Лопата»  is_shovel=yes\n",
             "--- verdict ---\npick_wearable -> «Лопата» — auto-dig WOULD equip it and dig, then restore the displaced "
             "weapon.\n",
         })
    {
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n---\n" << report;
    }
    EXPECT_FALSE(world.character(NICK)->in_inventory) << "the probe settles back to the map";
    EXPECT_EQ(digs(), 0u);
}

} // namespace

} // namespace world_dig_test
