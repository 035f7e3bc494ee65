// Item use of the real engine against the game world double: the elixir
// checks, the consumable executor and the bliss drink go into the inventory
// by the map's go=inv button, use the item through its row's button and come
// back to the map.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/engine/ports_executors_calls.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/plugins/upkeep/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/text.hpp"
#include "support/fixtures.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/pages.hpp"
#include "support/test_server.hpp"

namespace world_items_test
{

namespace
{

namespace gw = test_support::game_world;
namespace bliss_kinds = rozuz_ovezoz::plugins::bliss::kinds;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace elixirs = rozuz_ovezoz::plugins::upkeep::executor;
using namespace std::chrono_literals;

constexpr std::string_view NICK = "Знахарь";
// These names are also lookup keys: carried() finds an item by its name, and the expected log
// lines quote it, so a changed name has to be changed in those texts too.
const std::string HEAL = "Эликсир Мгновенного Исцеления";
const std::string RESTORE = "Эликсир Восстановления";
const std::string CUP = "Чаша Айрис";
const std::string STEW = "Рыбная похлёбка";
// The ability's index: the veteran bonus is 0.
constexpr std::uint8_t BERSERKER = 3;

// The count is what the tests read as remaining charges. All items built here share im = 6, so a
// query with "im=6" marks one opening of their list, and count_with("im=6") tells how often it was
// opened.
gw::Item elixir(std::uint64_t uid, const std::string& name, std::uint32_t count)
{
    return {.uid = uid, .name = name, .count = count, .im = 6, .durability = 1, .usable = true};
}

// The WorldEngine base does the login and starts the dispatcher before any member of this class
// exists. A test body therefore begins on the map with an empty request list and only has to send
// its action through run().
class WorldItems
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    // The numbers are chosen against the tests' thresholds: 40 of 100 HP is below a limit of 50%,
    // tiredness 60 is above 50, and the two effects of code 4 are the light traumas the heal check
    // counts. The effect of code 20 is there to show that healing leaves other effects alone.
    WorldItems()
        : WorldEngine({
              .nick = std::string(NICK),
              .hp = 40,
              .hp_max = 100,
              .tiredness = 60,
              .cell = {80, 50},
              .inventory = {elixir(901, HEAL, 3), elixir(902, RESTORE, 3), elixir(903, CUP, 5), elixir(904, STEW, 3)},
              .effects =
                  {{.code = 4, .name = "Легкая травма", .size = "+1", .left_sec = 600},
                   {.code = 4, .name = "Легкая травма", .size = "+1", .left_sec = 700},
                   {.code = 20, .name = "Сила", .size = "+5", .left_sec = 600}},
          })
    {}

    // Answered once every action sent before it ran.
    std::size_t count_with(std::string_view part, std::string_view path = "/main.php") const
    {
        // Counts matching requests, not matches: a query that holds the part twice still adds one.
        const auto all = queries(path);
        return static_cast<std::size_t>(std::ranges::count_if(all, [&](const std::string& query) {
            return query.find(part) != std::string::npos;
        }));
    }

    bool logged(std::string_view text) const
    {
        // The search covers the whole captured line, including the level and target in front of
        // the message. A test that cares about them puts them in the text, as with "DEBUG
        // rozuz_ovezoz::elixir_watch: "; otherwise a line of any level matches.
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // Answers the count of the first item with that name; two stacks of one name are not added up.
    // Zero means either that the item is absent or that its count is zero, and the callers treat
    // both alike.
    std::uint32_t carried(const std::string& name) const
    {
        const auto character = world.character(NICK);
        for (const auto& item : character->inventory)
        {
            if (item.name == name)
            {
                return item.count;
            }
        }
        return 0;
    }

    // The stew alone is on, due at 50%, and the character is 60% tired.
    void make_stew_due()
    {
        auto& context = harness.context();
        rozuz_ovezoz::settings::activation::activate_player(context);
        // Switching the other bliss drinks off leaves the stew as the one choice, so the reply
        // number in the tests can be fixed.
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "bliss",
            nlohmann::json{{"enabled", false}, {"pohlebkaEnabled", true}, {"pohlebkaThreshold", 50}});
        // A failing ASSERT leaves this helper, not the test that called it; the test runs on and
        // is still reported as failed.
        ASSERT_TRUE(saved) << saved.error();
        // The settings alone don't make the drink due. The engine's own stored fatigue has to be
        // over the threshold as well, so it is set to the same 60 the world's character has.
        rozuz_ovezoz::stores::player_state::set_fatigue(context.proxy_state->player_state, *context.sink, 60);
    }

    // The chat view's message of that text, as the front end gets it.
    std::optional<nlohmann::json> chat_line(std::string_view text) const
    {
        // One event can carry several messages, hence the inner loop. The text must match exactly,
        // unlike in logged(), and a message without "msg" reads as an empty string instead of
        // throwing.
        for (const auto& event : harness.events_named("chat:message"))
        {
            for (const auto& message : event.payload["messages"])
            {
                if (message.value("msg", "") == text)
                {
                    return message;
                }
            }
        }
        return std::nullopt;
    }

    // As a member of the derived class it is built after the WorldEngine base, so the login's
    // lines come before the capture. It is also destroyed before the engine.
    common::log::ScopedCapture capture;
};

TEST_F(WorldItems, a_staged_heal_check_drinks_over_two_light_traumas_and_returns_to_the_map)
{
    // The test sets by hand what a staged check would have left behind. The count of 2 matches the
    // two light traumas and comes back at the end as the curable count of the last drink; the
    // staged flag must be cleared by the drink.
    harness.context().push_state->heal_staged.store(true);
    harness.context().push_state->heal_curable.store(2);
    // A light limit of 2 is met exactly by the two traumas in the fixture.
    ruzad_ived::plugins::doctor::settings::heal_elixir::HealElixirConfig
        config{.enabled = true, .hard = 0, .medium = 0, .light = 2, .complect_after = {}};

    const auto outcome = run<items_kinds::HealElixirOutcome>([&](auto sender) {
        return items_kinds::HealElixirCheck{config, std::move(sender)};
    });
    // The outcome is delivered before the refresh has run. Without this wait the count of two info
    // reads below would depend on timing.
    drain(); // the vitals refresh it enqueued

    ASSERT_TRUE(std::holds_alternative<items_kinds::HealDrank>(outcome)) << outcome.index();
    // Three carried, one drunk: the reported charges and the world's inventory must both say 2.
    EXPECT_EQ(std::get<items_kinds::HealDrank>(outcome).charges_left, 2u);
    EXPECT_EQ(carried(HEAL), 2u);
    const auto character = world.character(NICK);
    EXPECT_TRUE(std::ranges::none_of(character->effects, [](const gw::Effect& e) { return e.code == 4; }));
    EXPECT_EQ(character->effects.size(), 1u) << "the buff stays";
    EXPECT_FALSE(character->in_inventory);

    const auto info_reads = queries("/modules/api/info.cgi");
    EXPECT_EQ(info_reads.size(), 2u) << "the check's read and the refresh: " << testing::PrintToString(info_reads);
    // One opening of the list and one use. "get_id=43" is the part of the query that marks a use
    // of an item from this list.
    EXPECT_EQ(count_with("im=6"), 1u);
    EXPECT_EQ(count_with("get_id=43"), 1u);
    const auto main = queries();
    ASSERT_FALSE(main.empty());
    EXPECT_NE(main.back().find("go=ret"), std::string::npos) << main.back();
    EXPECT_TRUE(logged("chat: client line: Выпит «Эликсир Мгновенного Исцеления» [2] — исцеляем травмы…"));
    EXPECT_FALSE(harness.context().push_state->heal_staged.load());
    EXPECT_FALSE(harness.context().push_state->heal_out_of_stock.load());
    // The value is copied out within this one statement, so the lock is not held while the checks
    // below run.
    const auto last = *rozuz_ovezoz::locks::lock_named(
        harness.context().push_state->heal_last_drink,
        rozuz_ovezoz::settings::push_state::HEAL_LAST_DRINK_SLOT);
    // Stops the test when no drink was recorded, before the record is read.
    ASSERT_TRUE(last);
    EXPECT_EQ(last->curable, 2);
}

TEST_F(WorldItems, the_last_heal_elixir_latches_at_once_and_the_complect_follows)
{
    world.edit([](gw::WorldState& state) {
        // Index 0 is the heal elixir, the first item the fixture lists. With a single charge the
        // drink leaves 0, which is the case that has to set the out-of-stock latch.
        state.characters[0].inventory[0].count = 1;
        state.characters[0].complects = {{.uid = 501, .name = "Лечение"}};
    });
    ruzad_ived::plugins::doctor::settings::heal_elixir::HealElixirConfig
        config{.enabled = true, .hard = 0, .medium = 0, .light = 1, .complect_after = " Лечение "};
    const auto outcome = run<items_kinds::HealElixirOutcome>([&](auto sender) {
        return items_kinds::HealElixirCheck{config, std::move(sender)};
    });
    // Putting the set on is queued work that follows the drink, so the queue must run empty before
    // the worn set is checked.
    drain();
    ASSERT_TRUE(std::holds_alternative<items_kinds::HealDrank>(outcome)) << outcome.index();
    EXPECT_EQ(std::get<items_kinds::HealDrank>(outcome).charges_left, 0u);
    EXPECT_TRUE(logged("Выпит «Эликсир Мгновенного Исцеления» [0] — исцеляем травмы…"));
    // The latch is set by the drink that used the last charge, with no second check needed to find
    // the stock empty.
    EXPECT_TRUE(harness.context().push_state->heal_out_of_stock.load());
    EXPECT_TRUE(logged("heal-elixir: no elixir carried — trauma self-heal latched off"));
    EXPECT_EQ(world.character(NICK)->worn_complect, "Лечение");
    // The complect's reply reaches a log task of its own.
    EXPECT_TRUE(test_support::wait_for([&] {
        return logged("INFO rozuz_ovezoz::action_queue: heal-elixir: post-drink complect «Лечение» → Equipped");
    }));
}

TEST_F(WorldItems, a_restore_check_below_the_threshold_drinks_and_a_latched_one_sends_nothing)
{
    // Only the HP side is switched on. The character has 40% against a threshold of 50%, so the
    // check has to drink.
    const elixirs::RestoreElixirConfig config{.hp_enabled = true, .hp_threshold = 50};
    const auto outcome = run<items_kinds::RestoreElixirOutcome>([&](auto sender) {
        return items_kinds::RestoreElixirCheck{config, std::move(sender)};
    });
    ASSERT_TRUE(std::holds_alternative<items_kinds::ElixirDrank>(outcome)) << outcome.index();
    EXPECT_EQ(world.character(NICK)->hp, 100u);
    EXPECT_EQ(carried(RESTORE), 2u);
    EXPECT_TRUE(logged("restore-elixir: HP 40% MP 100% below thresholds — drinking"));
    EXPECT_TRUE(logged("chat: client line: Восстановление: использовано «Эликсир Восстановления» [2]."));
    EXPECT_FALSE(world.character(NICK)->in_inventory);

    // Latched: no request and no second notice.
    harness.context().push_state->elixir_out_of_stock.store(true);
    world.clear_requests();
    // The absence checks below mean something only if the lines and requests of the first drink
    // are gone.
    capture.sink().clear();
    const auto latched = run<items_kinds::RestoreElixirOutcome>([&](auto sender) {
        return items_kinds::RestoreElixirCheck{config, std::move(sender)};
    });
    EXPECT_TRUE(std::holds_alternative<items_kinds::ElixirNone>(latched)) << latched.index();
    EXPECT_TRUE(world.requests().empty());
    EXPECT_FALSE(logged("check latched off"));
}

TEST_F(WorldItems, the_restore_watch_gives_up_on_the_third_refusal_and_drops_a_stale_restage)
{
    auto& context = harness.context();
    const elixirs::RestoreElixirConfig config{.hp_enabled = true};
    // Two refusals are already counted, so the call below handles the third. It runs directly on
    // the test's thread, without the queue.
    context.push_state->elixir_attempts.store(2);
    elixirs::after_restore_check(context, config, items_kinds::ElixirRefused{"нет"});
    EXPECT_TRUE(logged(
        "restore-elixir: still refused after 3 attempt(s) (нет) — giving up; the next fight stages a fresh check"));
    // Giving up leaves the stored counter at 2, although the log line speaks of 3 attempts: the
    // third is counted for the message and not stored.
    EXPECT_EQ(context.push_state->elixir_attempts.load(), 2);

    // The wait of 0 ms lets the call get to its checks at once. The character named here is not
    // the active one, so the repeat is dropped for that reason.
    elixirs::restage_refused_restore(context, {.config = config, .character = "another", .wait = 0ms});
    EXPECT_TRUE(logged(
        "DEBUG rozuz_ovezoz::elixir_watch: restore-elixir: refused re-stage abandoned — character changed during the "
        "wait"));

    // A check staged after the refusal takes its place.
    const auto active = rozuz_ovezoz::plugins::upkeep::heal_watch::active_character(*context.player_settings);
    // Now the character matches the active one, so that reason is gone and the line logged must be
    // the one about a newer check.
    elixirs::restage_refused_restore(
        context,
        {.config = config, .character = active, .staged_at = rt::Clock::now(), .wait = 0ms});
    EXPECT_TRUE(logged(
        "DEBUG rozuz_ovezoz::elixir_watch: restore-elixir: refused re-stage superseded by a newer check — dropping"));
}

TEST_F(WorldItems, three_uses_share_one_inventory_opening)
{
    const auto outcome = run<items_kinds::ConsumableUseOutcome>([](auto sender) {
        return items_kinds::UseConsumable{.item_id = "chasha_ayris", .reply = std::move(sender), .count = 3};
    });
    EXPECT_EQ(outcome, items_kinds::ConsumableUseOutcome(items_kinds::ConsumableUsed{3}));
    // Five carried less three used leaves 2. The list is opened once and the use is sent three
    // times, so the batch does not go back to the map between uses.
    EXPECT_EQ(carried(CUP), 2u);
    EXPECT_EQ(count_with("im=6"), 1u);
    EXPECT_EQ(count_with("get_id=43"), 3u);
    EXPECT_TRUE(logged("timers: used «Чаша Айрис» ×3"));
    std::vector<std::uint64_t> used;
    // Collects the progress of the active events and passes over the closing one. Progress is
    // announced once before the first use and again after each, so three uses give 0, 1, 2, 3.
    for (const auto& event : harness.events_named("consumable:busy"))
    {
        if (event.payload["active"] == true)
        {
            used.push_back(event.payload["used"].get<std::uint64_t>());
            EXPECT_EQ(event.payload["count"], 3);
        }
    }
    EXPECT_EQ(used, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_FALSE(world.character(NICK)->in_inventory);
}

TEST_F(WorldItems, consumable_counts_unknown_ids_and_kept_last_charges)
{
    const auto once = run<items_kinds::ConsumableUseOutcome>([](auto sender) {
        // A count of 0 is raised to one use, which leaves 4 of the 5 charges for the next run.
        return items_kinds::UseConsumable{.item_id = "chasha_ayris", .reply = std::move(sender), .count = 0};
    });
    EXPECT_EQ(once, items_kinds::ConsumableUseOutcome(items_kinds::ConsumableUsed{1}));

    const auto many = run<items_kinds::ConsumableUseOutcome>([](auto sender) {
        // The request for 150 is cut to 99, as the busy event shows, and then ends early because
        // only 4 charges are left. Running out after some uses still answers as used, with the
        // number really made.
        return items_kinds::UseConsumable{.item_id = "chasha_ayris", .reply = std::move(sender), .count = 150};
    });
    EXPECT_EQ(many, items_kinds::ConsumableUseOutcome(items_kinds::ConsumableUsed{4})) << "the stock ran out";
    // The single use before takes the first indexes (0 used, 1 used, the end), so index 3 belongs
    // to the second run. Using at() makes a missing event throw.
    EXPECT_EQ(harness.events_named("consumable:busy").at(3).payload["count"], 99);

    // The events can't be told apart by run, so their number is noted and must be the same after
    // the unknown id: it is turned down before the busy state is announced and before a request is
    // sent.
    const auto before = harness.events_named("consumable:busy").size();
    world.clear_requests();
    const auto unknown = run<items_kinds::ConsumableUseOutcome>(
        [](auto sender) { return items_kinds::UseConsumable{.item_id = "x", .reply = std::move(sender), .count = 1}; });
    EXPECT_EQ(unknown, items_kinds::ConsumableUseOutcome(items_kinds::ConsumableFailed{"unknown consumable id: x"}));
    EXPECT_EQ(harness.events_named("consumable:busy").size(), before);
    EXPECT_TRUE(world.requests().empty());
}

TEST_F(WorldItems, the_automatic_bliss_drink_takes_the_stew_and_reports_the_tiredness)
{
    make_stew_due();

    const auto reply =
        run<bliss_kinds::BlissDrinkReply>([](auto sender) { return bliss_kinds::BlissDrink{std::move(sender)}; });
    // The reply is a number for what was drunk. In these tests 2 is the stew, 0 the potion, and 6
    // comes back when nothing is due.
    EXPECT_EQ(reply, 2) << "the stew";
    EXPECT_EQ(carried(STEW), 2u);
    EXPECT_EQ(world.character(NICK)->tiredness, 0);
    EXPECT_TRUE(logged("chat: client line: Усталость: использовано «Рыбная похлёбка» [2] — 60% → 0%."));
    EXPECT_FALSE(world.character(NICK)->in_inventory);

    // Nothing due at 0%: no request.
    world.clear_requests();
    const auto again =
        run<bliss_kinds::BlissDrinkReply>([](auto sender) { return bliss_kinds::BlissDrink{std::move(sender)}; });
    // The first drink brought the tiredness from 60% to 0%, below the threshold of 50, so the
    // second call ends without opening the inventory.
    EXPECT_EQ(again, 6);
    EXPECT_TRUE(world.requests().empty());
}

TEST_F(WorldItems, a_bliss_drunk_underground_counts_in_the_mine_statistics)
{
    // The setup is the same as for the plain stew drink; the underground flag set next is the one
    // difference, so it decides where the spend is counted.
    make_stew_due();
    *rozuz_ovezoz::locks::lock_named(
        harness.context().proxy_state->underground,
        rozuz_ovezoz::proxy_state::slot::UNDERGROUND) = true;

    const auto reply =
        run<bliss_kinds::BlissDrinkReply>([](auto sender) { return bliss_kinds::BlissDrink{std::move(sender)}; });
    ASSERT_EQ(reply, 2) << "the stew";
    EXPECT_EQ(harness.events_named("mine:totals").size(), 1u);
    const auto spent = harness.events_named("mine:spent");
    ASSERT_EQ(spent.size(), 1u);
    // The nested braces make a JSON object and not an array, because the pair begins with a
    // string: the stew's name is the key and 1 the number spent.
    EXPECT_EQ(spent[0].payload["bliss"], (nlohmann::json{{STEW, 1}}));
    EXPECT_TRUE(harness.events_named("fishing:stats").empty()) << "the mine takes the spend alone";
}

TEST_F(WorldItems, a_use_spoilt_by_a_page_render_is_made_once_more_and_every_spoilt_use_interrupts)
{
    // Each spoilt use: the web view loaded a page just before, so the
    // game no longer takes the code the executor read.
    std::atomic<int> spoil{1};
    // fetch_sub answers the value before the subtraction, so spoil = 1 hits the first use and the
    // second sees 0. The counter goes on below zero with later uses, which is why the second half
    // stores a new value. Atomic, because requests are served while the test's thread waits.
    world.observe([&](const gw::WorldRequest& request) {
        if (request.field("get_id") == std::optional<std::string>("43") && spoil.fetch_sub(1) > 0)
        {
            // The changed epoch is what lets the executor explain the refusal by a page load and
            // try again. The next test makes the same refusal without it, and no retry follows.
            harness.context().proxy_state->page_load_epoch.fetch_add(1);
            world.script_fault({.kind = gw::FaultKind::StaleCode, .path = "/main.php", .count = 1});
        }
    });
    const auto retried = run<items_kinds::ConsumableUseOutcome>([](auto sender) {
        return items_kinds::UseConsumable{.item_id = "chasha_ayris", .reply = std::move(sender), .count = 1};
    });
    EXPECT_EQ(retried, items_kinds::ConsumableUseOutcome(items_kinds::ConsumableUsed{1}));
    // The spoilt use and its retry are two requests, yet one charge is gone: 5 becomes 4.
    EXPECT_EQ(count_with("get_id=43"), 2u);
    EXPECT_EQ(carried(CUP), 4u);
    EXPECT_TRUE(logged("the use changed nothing (Долговечность не уменьшилась (5 ≥ 5)), retrying 1/2"));

    // Three spoilt uses cover the first attempt and both retries, so no attempt is left that could
    // succeed.
    spoil.store(3);
    world.clear_requests();
    const auto spoilt = run<items_kinds::ConsumableUseOutcome>([](auto sender) {
        return items_kinds::UseConsumable{.item_id = "chasha_ayris", .reply = std::move(sender), .count = 1};
    });
    // The 0 is the number of uses completed before the interruption, and the stock stays at 4.
    EXPECT_EQ(spoilt, items_kinds::ConsumableUseOutcome(items_kinds::ConsumableInterrupted{0}));
    EXPECT_EQ(count_with("get_id=43"), 3u) << "two retries, then no more";
    EXPECT_EQ(carried(CUP), 4u);
    EXPECT_TRUE(logged("vcode rotated out by an iframe render on every attempt after 0 use(s)"));
    // The observer refers to the local counter, while the world is a fixture member and outlives
    // this function. It has to be detached before the counter is gone.
    world.observe({});
}

TEST_F(WorldItems, a_refused_use_with_no_page_render_between_is_not_confirmed_and_not_sent_again)
{
    std::atomic<bool> refused{false};
    world.observe([&](const gw::WorldRequest& request) {
        // exchange answers the old value, so the condition holds for the first use alone; a second
        // use would go through normally and be visible in the counts.
        if (request.field("get_id") == std::optional<std::string>("43") && !refused.exchange(true))
        {
            world.script_fault({.kind = gw::FaultKind::StaleCode, .path = "/main.php", .count = 1});
        }
    });
    const auto outcome = run<items_kinds::ConsumableUseOutcome>([](auto sender) {
        // Asking for 2 shows that an unconfirmed use ends the whole batch: neither a retry nor the
        // second use is sent, so one request is counted and the stock stays at 5.
        return items_kinds::UseConsumable{.item_id = "chasha_ayris", .reply = std::move(sender), .count = 2};
    });
    world.observe({});
    EXPECT_EQ(outcome, items_kinds::ConsumableUseOutcome(items_kinds::ConsumableNotConfirmed{0}));
    EXPECT_EQ(count_with("get_id=43"), 1u) << "a refusal no render explains is not retried";
    EXPECT_EQ(carried(CUP), 5u);
    EXPECT_TRUE(logged("timers: «Чаша Айрис» use not confirmed after 0 use(s) — "));
    // Which of the two lines appears depends on whether the answer page holds a message that looks
    // like a refusal. Either one shows that the page was searched for it.
    EXPECT_TRUE(
        logged("timers: «Чаша Айрис» refusal hint: ") ||
        logged("timers: «Чаша Айрис» — no candidate refusal message on the use response"));
    EXPECT_FALSE(world.character(NICK)->in_inventory);
}

TEST_F(WorldItems, the_item_probe_reports_the_use_it_would_make_and_an_unknown_id_sends_nothing)
{
    // The reply is plain text, so the checks look for single parts of it, including spacing and
    // line ends. A changed layout of the report has to be followed here.
    const auto report = run<std::string>(
        [](auto sender) { return items_kinds::InspectItem{.item_id = "chasha_ayris", .reply = std::move(sender)}; });
    EXPECT_NE(report.find("item id:   chasha_ayris\nname:      «Чаша Айрис»\n"), std::string::npos) << report;
    EXPECT_NE(report.find("category:  ?im=6\n"), std::string::npos);
    EXPECT_NE(report.find("row titled with the name:          yes\n"), std::string::npos);
    // The uid 903 is the cup from the fixture. The code is expected in redacted form, so the real
    // one must not reach the report.
    EXPECT_NE(
        report.find("FOUND — DirectUrl GET: main.php?get_id=43&act=1&uid=903&vcode=<redacted>\n"),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("verdict:   would be USED\n"), std::string::npos);
    EXPECT_EQ(carried(CUP), 5u) << "nothing used";
    EXPECT_FALSE(world.character(NICK)->in_inventory);

    world.clear_requests();
    const auto unknown = run<std::string>(
        [](auto sender) { return items_kinds::InspectItem{.item_id = "x", .reply = std::move(sender)}; });
    // The number of known ids is part of the expected text, so adding or removing an id means
    // changing it here.
    EXPECT_TRUE(unknown.starts_with("unknown item id \"x\". Known ids (119):\n"));
    EXPECT_TRUE(world.requests().empty());
}

TEST_F(WorldItems, a_teleport_scroll_posts_its_destination_and_a_missing_reveal_scroll_posts_nothing)
{
    world.edit([](gw::WorldState& state) {
        // The scroll's w28 value of 22 is expected back as "wsubid" in the form, beside the
        // destination 7 that the action carries as "wtelid".
        state.characters[0].inventory.push_back(
            {.uid = 811, .name = "Свиток Телепорта", .count = 2, .tab = 28, .w28 = 22});
    });
    const auto applied = run<items_kinds::ScrollOutcome>(
        [](auto sender) { return items_kinds::UseTeleportScroll{.reply = std::move(sender), .wtelid = 7}; });
    EXPECT_EQ(applied, items_kinds::ScrollOutcome(items_kinds::ScrollApplied{}));
    EXPECT_EQ(carried("Свиток Телепорта"), 1u);
    const auto requests = world.requests();
    // Finds the first request whose method is POST by comparing that member. The list is kept in a
    // variable because the iterator found points into it.
    const auto post = std::ranges::find(requests, std::string("POST"), &gw::WorldRequest::method);
    ASSERT_NE(post, requests.end());
    EXPECT_EQ(post->field("wtelid"), "7");
    EXPECT_EQ(post->field("wsubid"), "22");
    EXPECT_EQ(post->field("agree"), "Применить");

    world.clear_requests();
    const auto missing =
        run<items_kinds::ScrollOutcome>([](auto sender) { return items_kinds::UseRevealScroll{std::move(sender)}; });
    // The scroll can only be known to be missing after its tab was read, so at least one "wca=28"
    // query is expected, but no POST.
    EXPECT_EQ(missing, items_kinds::ScrollOutcome(items_kinds::ScrollNotCarried{}));
    const auto after = world.requests();
    EXPECT_TRUE(std::ranges::none_of(after, [](const gw::WorldRequest& r) { return r.method == "POST"; }));
    EXPECT_GE(count_with("wca=28"), 1u);
}

TEST_F(WorldItems, a_staged_restore_check_is_awaited_on_a_task_of_its_own)
{
    const elixirs::RestoreElixirConfig config{.hp_enabled = true, .hp_threshold = 50};
    // Staging returns without an outcome, as the reply goes to a task of its own. The log line is
    // therefore the signal to wait for before the world is checked.
    elixirs::stage_restore_elixir_check(harness.context(), config, "test");
    ASSERT_TRUE(test_support::wait_for([&] { return logged("restore-elixir (test): staged drink → Drank"); }))
        << "the reply reaches its receiver";
    EXPECT_EQ(world.character(NICK)->hp, 100u);
    EXPECT_EQ(carried(RESTORE), 2u);

    // An empty outcome is what remains when the reply's sender was dropped; the function must then
    // write no line at all.
    elixirs::log_staged_restore_outcome("gone", std::nullopt);
    EXPECT_FALSE(logged("restore-elixir (gone)")) << "a dropped reply ends silently";
}

TEST_F(WorldItems, the_magicreform_bliss_potion_is_posted_and_reports_the_tiredness)
{
    world.edit([](gw::WorldState& state) {
        // The magicreform flag makes the difference to the elixirs: this potion is used through a
        // posted form, not through a link with "get_id=43".
        state.characters[0].inventory.push_back(
            {.uid = 905, .name = "Зелье Блаженства", .count = 3, .tab = 27, .durability = 1, .magicreform = true});
    });
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "bliss",
        nlohmann::json{{"enabled", true}, {"threshold", 50}, {"skipDuringHunt", false}});
    ASSERT_TRUE(saved) << saved.error();
    world.edit([](gw::WorldState& state) { state.characters[0].tiredness = 90; });
    // Both sides are raised to 90: the world's value is what the potion brings down, and the
    // engine's stored value is what makes the drink due against the threshold of 50.
    rozuz_ovezoz::stores::player_state::set_fatigue(context.proxy_state->player_state, *context.sink, 90);

    const auto reply =
        run<bliss_kinds::BlissDrinkReply>([](auto sender) { return bliss_kinds::BlissDrink{std::move(sender)}; });
    EXPECT_EQ(reply, 0) << "the potion";
    EXPECT_EQ(carried("Зелье Блаженства"), 2u);
    EXPECT_EQ(world.character(NICK)->tiredness, 0);
    EXPECT_TRUE(logged("chat: client line: Усталость: использовано «Зелье Блаженства» [2] — 90% → 0%."));
    // A line in the log doesn't prove that the front end received it, so the same text is looked
    // up in the chat events too.
    const auto line = chat_line("Усталость: использовано «Зелье Блаженства» [2] — 90% → 0%.");
    ASSERT_TRUE(line.has_value()) << "the line reaches the chat view";
    EXPECT_EQ(line->value("sys", ""), "bliss");
    EXPECT_FALSE(line->value("alert", false));
    const auto requests = world.requests();
    const auto post = std::ranges::find(requests, std::string("POST"), &gw::WorldRequest::method);
    ASSERT_NE(post, requests.end());
    EXPECT_EQ(post->field("post_id"), "46");
    // The form names the item by its uid, 905, as given to the potion above. For the nickname
    // field it is enough that the form carries it.
    EXPECT_EQ(post->field("magicreuid"), "905");
    EXPECT_TRUE(post->field("fornickname").has_value());
    EXPECT_FALSE(world.character(NICK)->in_inventory);
}

TEST_F(WorldItems, a_refused_bliss_potion_with_nothing_else_carried_is_an_alert_line)
{
    world.edit([](gw::WorldState& state) {
        state.characters[0].inventory.push_back(
            {.uid = 905, .name = "Зелье Блаженства", .count = 3, .tab = 27, .durability = 1, .magicreform = true});
        // With this notice set the world turns the potion down, and the same words must come back
        // in the outcome and in the chat line.
        state.bliss_refusal_notice = "Вы не чувствуете усталости";
    });
    rozuz_ovezoz::settings::activation::activate_player(harness.context());

    const auto outcome = run<bliss_kinds::BlissOutcome>([](auto sender) {
        return bliss_kinds::UseBliss{bliss_kinds::BlissChoice{}, std::move(sender)};
    });
    EXPECT_EQ(outcome, bliss_kinds::BlissOutcome(bliss_kinds::BlissRefused{"Вы не чувствуете усталости"}));
    EXPECT_EQ(carried("Зелье Блаженства"), 3u) << "nothing was spent";
    const auto line = chat_line("Усталость: Вы не чувствуете усталости");
    ASSERT_TRUE(line.has_value()) << "the refusal reaches the chat view";
    // The default is false, so this passes only if the message really carries the flag. The line
    // for a successful drink is checked for the opposite.
    EXPECT_TRUE(line->value("alert", false));
    EXPECT_FALSE(line->contains("sys")) << "a refusal carries no system kind";
}

TEST_F(WorldItems, a_carried_reveal_scroll_is_applied_through_its_popup_form)
{
    world.edit([](gw::WorldState& state) {
        // The w28 value must return as "wsubid" and the uid as "wuid". Here w28 happens to equal
        // the tab number; the teleport scroll, with 22 in tab 28, shows that they are separate
        // values.
        state.characters[0].inventory.push_back(
            {.uid = 812, .name = "Свиток Обнаружения", .count = 2, .tab = 28, .w28 = 28});
    });
    const auto applied =
        run<items_kinds::ScrollOutcome>([](auto sender) { return items_kinds::UseRevealScroll{std::move(sender)}; });
    EXPECT_EQ(applied, items_kinds::ScrollOutcome(items_kinds::ScrollApplied{}));
    EXPECT_EQ(carried("Свиток Обнаружения"), 1u);
    const auto requests = world.requests();
    const auto post = std::ranges::find(requests, std::string("POST"), &gw::WorldRequest::method);
    ASSERT_NE(post, requests.end());
    EXPECT_EQ(post->field("wsubid"), "28");
    EXPECT_EQ(post->field("wuid"), "812");
    EXPECT_TRUE(logged("auto-reveal: applying Свиток Обнаружения"));
    // Read from the map, the scroll leaves the character on the map, not in
    // the inventory its answer shows.
    EXPECT_FALSE(world.character(NICK)->in_inventory);
}

TEST_F(WorldItems, a_reveal_scroll_lists_again_who_drank_invisibility_where_it_is_read_and_no_one_elsewhere)
{
    world.edit([](gw::WorldState& state) {
        // The reader is invisible too, so the scroll has to reveal the one who reads it as well as
        // the others in the cell.
        gw::Character& reader = state.characters[0];
        reader.inventory.push_back({.uid = 812, .name = "Свиток Обнаружения", .count = 1, .tab = 28, .w28 = 28});
        reader.invisible = true;
    });
    const gw::Cell cell = world.character(NICK)->cell;
    // Adding 1 promotes the coordinate to int, and braces refuse a narrowing conversion, so the
    // sum is cast back to the member's type.
    const gw::Cell far{.x = cell.x, .y = static_cast<decltype(cell.y)>(cell.y + 1)};
    world.add_character({.nick = "Тень", .cell = cell, .invisible = true});
    world.add_character({.nick = "Дальний", .cell = far, .invisible = true});
    // Both online, as a login would leave them.
    world.edit([](gw::WorldState& state) {
        state.by_nick("Тень")->session = "s-shadow";
        state.by_nick("Дальний")->session = "s-far";
    });
    // Builds the page straight from the world's state, as the reader would see it, without sending
    // a request. The text leaves the callback through a captured variable.
    const auto list = [&] {
        std::string page;
        world.edit([&](gw::WorldState& state) { page = gw::pages::userlist_page(state, *state.by_nick(NICK)); });
        return page;
    };
    const std::string hidden = list();
    EXPECT_EQ(hidden.find(std::string(NICK) + ":"), std::string::npos) << hidden;
    EXPECT_EQ(hidden.find("Тень:"), std::string::npos) << hidden;
    // The 2 stands for the reader and the other character in the same cell; the one a cell away is
    // not counted.
    EXPECT_NE(hidden.find("[2]"), std::string::npos) << "counted, not listed: " << hidden;

    const auto applied =
        run<items_kinds::ScrollOutcome>([](auto sender) { return items_kinds::UseRevealScroll{std::move(sender)}; });
    EXPECT_EQ(applied, items_kinds::ScrollOutcome(items_kinds::ScrollApplied{}));
    const std::string shown = list();
    EXPECT_NE(shown.find(std::string(NICK) + ":"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Тень:"), std::string::npos) << shown;
    EXPECT_TRUE(world.character("Дальний")->invisible) << "another cell";
}

TEST_F(WorldItems, the_island_scroll_grants_an_hour_that_the_allowance_read_shows)
{
    world.edit([](gw::WorldState& state) {
        // Island 3 has an hour left, 3600 seconds, and island 4 has -1, the limitless case, which
        // the read leaves out of its answer.
        state.characters[0].island_allowances = {{3, 3600}, {4, -1}};
        state.characters[0].inventory.push_back(
            {.uid = 813, .name = "Телепорт (Остров Туротор)", .count = 1, .tab = 28, .island = 6});
    });
    // Without a map page the read has nothing to start from.
    const auto blind = run<items_kinds::IslandAllowanceOutcome>(
        [](auto sender) { return items_kinds::IslandAllowance{std::move(sender)}; });
    EXPECT_EQ(blind, items_kinds::IslandAllowanceOutcome(items_kinds::NoMapContext{}));
    EXPECT_TRUE(world.requests().empty());

    // Gives the read the map page it lacked a moment ago, and empties the request list so that the
    // single "go=inf" can be counted.
    show_map();
    const auto before = run<items_kinds::IslandAllowanceOutcome>(
        [](auto sender) { return items_kinds::IslandAllowance{std::move(sender)}; });
    EXPECT_EQ(before, items_kinds::IslandAllowanceOutcome(items_kinds::Allowances{{{.seconds = 3600, .island = 3}}}))
        << "a limitless entry is left out";
    EXPECT_EQ(count_with("go=inf"), 1u);
    ASSERT_FALSE(queries().empty());
    EXPECT_NE(queries().back().find("go=ret"), std::string::npos) << "left by «Вернуться»";

    world.clear_requests();
    const auto used = run<items_kinds::ScrollOutcome>(
        [](auto sender) { return items_kinds::UseIslandScroll{.reply = std::move(sender), .island = 6}; });
    EXPECT_EQ(used, items_kinds::ScrollOutcome(items_kinds::ScrollApplied{}));
    EXPECT_EQ(carried("Телепорт (Остров Туротор)"), 0u);
    // The subid is the island number and the uid the scroll's, so the query proves that this very
    // scroll was used for island 6.
    EXPECT_EQ(count_with("act=33&subid=6&uid=813"), 1u);
    EXPECT_FALSE(world.character(NICK)->in_inventory);

    // The one scroll was spent by the use before, so the same action now has to answer that none
    // is carried.
    const auto missing = run<items_kinds::ScrollOutcome>(
        [](auto sender) { return items_kinds::UseIslandScroll{.reply = std::move(sender), .island = 6}; });
    EXPECT_EQ(missing, items_kinds::ScrollOutcome(items_kinds::ScrollNotCarried{}));

    show_map();
    const auto after = run<items_kinds::IslandAllowanceOutcome>(
        [](auto sender) { return items_kinds::IslandAllowance{std::move(sender)}; });
    // The hour for island 6 joins the list, while the 3600 seconds of island 3 stay as they were.
    EXPECT_EQ(
        after,
        items_kinds::IslandAllowanceOutcome(
            items_kinds::Allowances{{{.seconds = 3600, .island = 3}, {.seconds = 3600, .island = 6}}}));
}

TEST_F(WorldItems, an_ability_is_cast_once_and_a_second_cast_is_already_applied)
{
    world.edit([](gw::WorldState& state) { state.characters[0].berserker = true; });
    const auto first = run<items_kinds::AbilityOutcome>([](auto sender) {
        return items_kinds::UseAbility{std::move(sender), BERSERKER};
    });
    // Comparing the index checks which alternative came back and leaves out whatever values it
    // holds.
    EXPECT_EQ(first.index(), items_kinds::AbilityOutcome(items_kinds::AbilityApplied{}).index());
    const auto character = world.character(NICK);
    // The effect of code 40 is the world's own proof of the cast, independent of the engine's
    // answer.
    EXPECT_TRUE(std::ranges::any_of(character->effects, [](const gw::Effect& e) { return e.code == 40; }));
    const auto requests = world.requests();
    const auto post = std::ranges::find(requests, std::string("POST"), &gw::WorldRequest::method);
    ASSERT_NE(post, requests.end());
    EXPECT_EQ(post->field("post_id"), "31");
    EXPECT_EQ(post->field("useaction"), "addon-action");
    EXPECT_TRUE(post->field("abiluser").has_value());

    world.clear_requests();
    const auto again = run<items_kinds::AbilityOutcome>([](auto sender) {
        return items_kinds::UseAbility{std::move(sender), BERSERKER};
    });
    EXPECT_EQ(again.index(), items_kinds::AbilityOutcome(items_kinds::AbilityAlreadyApplied{}).index());
    EXPECT_TRUE(logged("ability: «Берсеркер» — эффект уже наложен (повторное наложение невозможно)"));
    const auto after = world.requests();
    // Guards the back() calls below. A cast that is turned down must still end with a plain load
    // of the main page, which has no query.
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().method, "GET");
    EXPECT_EQ(after.back().path, "/main.php");
    EXPECT_EQ(after.back().query, "") << "the return step";

    world.edit([](gw::WorldState& state) { state.characters[0].berserker = false; });
    const auto gone = run<items_kinds::AbilityOutcome>([](auto sender) {
        return items_kinds::UseAbility{std::move(sender), BERSERKER};
    });
    // The effect of the first cast is still on, yet once the ability is taken away the answer is
    // unavailable and no longer already applied.
    EXPECT_EQ(gone.index(), items_kinds::AbilityOutcome(items_kinds::AbilityUnavailable{}).index());
}

} // namespace

} // namespace world_items_test
