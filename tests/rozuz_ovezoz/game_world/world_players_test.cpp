// The real engine against the game world double: clearing the bag (a stack
// thrown out piece by piece, the junk of the quest items tab), a saved set of
// consumables, a scroll used on another character, the attack from the map,
// and the doctor's turbo heal with the kits tab kept between heals, whose
// answer the doctor reads for kits of the kinds it paused.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/doctor/driver.hpp"
#include "rozuz_ovezoz/plugins/doctor/status.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/plugins/battle/battle.hpp"

namespace world_players_test
{

namespace
{

namespace gw = test_support::game_world;
namespace aq = rozuz_ovezoz::action_queue;
namespace tool_kinds = rozuz_ovezoz::plugins::gathering::tool::kinds;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;
namespace post_office_kinds = rozuz_ovezoz::plugins::post_office::kinds;
namespace tool_kinds = rozuz_ovezoz::plugins::gathering::tool::kinds;
using ruzad_ived::plugins::doctor::settings::doctor_auto_heal::TraumaGrade;

// The hero's nick is a view and is copied into a string where one must be owned. The other names
// are strings, because the tests join them with + into expected texts, such as SCROLL + " успешно
// использован на " + SMITH.
constexpr std::string_view NICK = "Странник";
const std::string SMITH = "Кузнец";
const std::string PATIENT = "Пациент";
const std::string CUP = "Чаша Айрис";
const std::string STEW = "Рыбная похлёбка";
const std::string JUNK = "Бесполезный хлам";
const std::string SCROLL = "Свиток Защиты";
const std::string AXE = "Топор лесоруба";

// Stands in for the gathering feature's tool latch.
class FakeToolLatch : public tool_kinds::GatheringToolPort
{
public:
    // Answers from the set a test fills by hand. While the set is empty every profession counts as
    // available, and inserting one makes the next run stop at the latch.
    bool tool_missing(tool_kinds::Profession profession) override
    {
        return missing.contains(profession);
    }

    void record_spent(tool_kinds::Profession, std::string_view name, std::string_view uid) override
    {
        spent.push_back(std::string(name) + "#" + std::string(uid));
    }

    // Keeps the outcomes in the order they arrive. A test can therefore compare the whole history
    // at once, including outcomes that were settled without a single request.
    void apply_tool_outcome(tool_kinds::Profession, const tool_kinds::ToolEquipOutcome& outcome) override
    {
        applied.push_back(outcome);
    }

    std::set<tool_kinds::Profession> missing;
    std::vector<std::string> spent;
    std::vector<tool_kinds::ToolEquipOutcome> applied;
};

// Joins the engine and the world double with helpers that read the results back from the world,
// its request record, the log and the harness events. GoogleTest builds a new fixture for each
// test, so the stacks listed in the constructor are the starting counts in every one, and changing
// a count there changes the expected numbers below.
class WorldPlayers
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    // The counts, tabs and uids here are the basis of the checks: three stones answer a throw of
    // five, the junk lies in tab 60, the scroll's w28 of 27 comes back as the posted wsubid, and
    // the only medical kit has kit 0, which serves a light trauma but neither a medium nor a
    // battle one.
    WorldPlayers()
        : WorldEngine({
              .nick = std::string(NICK),
              .cell = {80, 50},
              .inventory =
                  {{.uid = 700, .name = "Камень", .count = 3},
                   {.uid = 710, .name = JUNK, .count = 2, .tab = 60},
                   {.uid = 720, .name = SCROLL, .count = 2, .tab = 28, .w28 = 27},
                   {.uid = 730, .name = CUP, .count = 5, .im = 6, .durability = 1, .usable = true},
                   {.uid = 740, .name = STEW, .count = 3, .im = 6, .durability = 1, .usable = true},
                   {.uid = 760, .name = AXE, .count = 1, .tab = 2, .fits = "Оружие", .durability = 30},
                   {.uid = 950, .name = "Полевая аптечка", .count = 3, .tab = 85, .durability = 7, .kit = 0}},
          })
    {
        world.add_character({.nick = SMITH, .password = "x"});
        // The patient stands one cell away from the hero's {80, 50}, so the map attack does not
        // find him, though a heal still reaches him. His single light trauma is what a successful
        // heal removes, leaving his effects empty.
        world.add_character(
            {.nick = PATIENT,
             .password = "x",
             .cell = {81, 50},
             .effects = {{.code = 4, .name = "Легкая травма", .size = "+1", .left_sec = 600}}});
    }

    // Adds up every stack of that name in the bag and leaves out worn items, so an axe in the hand
    // would not count. A name with no stack gives 0, which is how the tests see that a stack was
    // used up.
    std::uint32_t carried(const std::string& name) const
    {
        std::uint32_t total = 0;
        // Held in a named local so that the inventory stays alive for the whole loop.
        const auto character = world.character(NICK);
        for (const gw::Item& item : character->inventory)
        {
            total += item.name == name && item.worn_slot.empty() ? item.count : 0;
        }
        return total;
    }

    // Matches part anywhere in the query and counts each query once. A short part can match more
    // than it seems to: "wca=2" is also found in "wca=28". Clearing the world's requests starts
    // the count again from zero.
    std::size_t count_with(std::string_view part) const
    {
        const auto all = queries();
        return static_cast<std::size_t>(
            std::ranges::count_if(all, [&](const std::string& q) { return q.find(part) != std::string::npos; }));
    }

    // Copies out the POST requests in the order the world holds them, covering everything since
    // the last clear. The tests assert the size before they read the first element.
    std::vector<gw::WorldRequest> posts() const
    {
        std::vector<gw::WorldRequest> out;
        for (const auto& request : world.requests())
        {
            if (request.method == "POST")
            {
                out.push_back(request);
            }
        }
        return out;
    }

    bool logged(std::string_view part) const
    {
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    }

    // Sends one turbo heal at the fixture's patient and returns its full reply, both the outcome
    // and the follow-up. Only the grade varies between calls, so a difference between two replies
    // comes from the grade or from what happened to the kept tab in between.
    player_actions_kinds::TurboHealReply turbo(TraumaGrade grade)
    {
        return run<player_actions_kinds::TurboHealReply>([&](auto reply) {
            return player_actions_kinds::DoctorTurbo{
                .target_nick = PATIENT,
                .reply = std::move(reply),
                .trauma = grade};
        });
    }

    // The fight is looked up inside the edit callback, where the state is at hand, and stored in a
    // local of its own, so the caller gets a value that outlives the callback. An empty result
    // means the hero is not fighting.
    std::optional<gw::battle::Fight> fight()
    {
        std::optional<gw::battle::Fight> out;
        world.edit([&](gw::WorldState& state) { out = gw::battle::fight_of(state, NICK); });
        return out;
    }

    // The busy periods of the tab's opening: each begins with an active
    // state after an inactive one (or none).
    std::size_t kits_openings() const
    {
        std::size_t count = 0;
        bool active = false;
        for (const auto& event : harness.events_named(std::string(aq::util::EXCURSION_BUSY_EVENT)))
        {
            const bool now = event.payload.value("active", false);
            if (now && !active &&
                event.payload.value("title", "") == rozuz_ovezoz::plugins::player_actions::executor::TURBO_OPEN_TITLE)
            {
                ++count;
            }
            // Updated for every event, whatever its title, so the title matters only at the start
            // of a period. The states true, true, false, true hold two starts, and each counts
            // only if its own first event bears the opening title. An event without the active
            // field reads as inactive.
            active = now;
        }
        return count;
    }

    // As a member of the derived class it is built after the WorldEngine base and destroyed before
    // it, so log checks belong to the test body and not to the base's setup or teardown.
    common::log::ScopedCapture capture;
};

// Asking for more than the stack holds is not an error. Each piece is its own get_id=50 request,
// so the three stones give three deletes, the other two pieces are reported as skipped, and 3 + 2
// makes up the five requested.
TEST_F(WorldPlayers, a_throw_out_of_five_from_a_stack_of_three_deletes_three)
{
    // The throw is given an inventory page address to work from, so the hero is put into the
    // inventory first. The junk test starts from the map instead.
    world.edit([&](gw::WorldState& state) { state.by_nick(NICK)->in_inventory = true; });
    const auto outcome = run<post_office_kinds::ThrowOutcome>([&](auto reply) {
        return post_office_kinds::ThrowOut{
            .stacks = {{.uid = "700", .count = 5}},
            .page_url = "main.php?wfo=1",
            .reply = std::move(reply)};
    });
    EXPECT_EQ(outcome, (post_office_kinds::ThrowOutcome{.deleted = 3, .skipped = 2}));
    EXPECT_EQ(count_with("get_id=50"), 3u);
    EXPECT_EQ(carried("Камень"), 0u);
    EXPECT_TRUE(logged("throw_out: deleted 3 / skipped 2 of 5 requested"));
}

// Uses two stacks of one piece each, so the first delete is also the last one of its stack, and
// the gap after it is exactly the pause between stacks.
TEST_F(WorldPlayers, a_throw_out_pauses_after_a_stacks_last_delete_before_the_next_stack)
{
    world.edit([&](gw::WorldState& state) {
        auto* character = state.by_nick(NICK);
        character->in_inventory = true;
        character->inventory.push_back({.uid = 701, .name = "Ветка", .count = 1});
    });

    struct Seen
    {
        std::mutex mutex;
        std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> requests;
    };

    // The observer holds its own shared pointer to the record, so the record lives as long as
    // either side needs it. The mutex is there because requests may be observed on a different
    // thread from the one that reads the list.
    auto seen = std::make_shared<Seen>();
    world.observe([seen](const gw::WorldRequest& request) {
        std::lock_guard lock(seen->mutex);
        seen->requests.emplace_back(request.query, std::chrono::steady_clock::now());
    });
    const auto outcome = run<post_office_kinds::ThrowOutcome>([&](auto reply) {
        return post_office_kinds::ThrowOut{
            .stacks = {{.uid = "700", .count = 1}, {.uid = "701", .count = 1}},
            .page_url = "main.php?wfo=1",
            .reply = std::move(reply)};
    });
    // The observer is removed before the list is examined, so no later request is added to it.
    world.observe({});
    EXPECT_EQ(outcome, (post_office_kinds::ThrowOutcome{.deleted = 2, .skipped = 0}));
    std::lock_guard lock(seen->mutex);
    const auto& requests = seen->requests;
    const auto first_delete = std::ranges::find_if(requests, [](const auto& request) {
        return request.first.find("get_id=50") != std::string::npos;
    });
    // This must hold before the next check, since stepping past the end iterator is undefined. The
    // second check then makes sure there is a following request whose time can be read.
    ASSERT_NE(first_delete, requests.end());
    ASSERT_NE(std::next(first_delete), requests.end()) << "the second stack asks again";
    // Compares arrival times at the world, whatever the following request is. If the delete
    // arrives at 0 ms, the next request may come at 50 ms or later, but not at 49.
    EXPECT_GE(std::next(first_delete)->second - first_delete->second, std::chrono::milliseconds(50));
}

// The action is given no uid and has to find the junk by itself in tab 60. The stack of two takes
// two throws, the three stones in the bag must survive, and the trip must end back on the map.
TEST_F(WorldPlayers, the_junk_of_the_quest_items_tab_goes_piece_by_piece)
{
    const auto outcome = run<post_office_kinds::TrashOutcome>(
        [](auto reply) { return post_office_kinds::DiscardTrash{std::move(reply)}; });
    EXPECT_EQ(outcome.thrown, 2u);
    EXPECT_EQ(outcome.skipped, 0u);
    EXPECT_TRUE(outcome.weight_refreshed);
    EXPECT_EQ(carried(JUNK), 0u);
    EXPECT_EQ(carried("Камень"), 3u) << "nothing else is thrown out";
    EXPECT_GE(count_with("wca=60"), 1u);
    EXPECT_FALSE(world.character(NICK)->in_inventory) << "back on the map";
}

// The set names its items by key, while the bag and the log use the display names. Two cups and
// one stew take the stacks from 5 to 3 and from 3 to 2, and the single go=inv shows that the
// inventory is not reopened between the items.
TEST_F(WorldPlayers, a_saved_set_uses_its_consumables_in_one_trip)
{
    const auto outcome = run<player_actions_kinds::SetUseOutcome>([](auto reply) {
        return player_actions_kinds::UseConsumableSet{
            .items = {{.item = "chasha_ayris", .count = 2}, {.item = "rybnaya_pohlebka", .count = 1}},
            .reply = std::move(reply),
            .reload_after = false};
    });
    player_actions_kinds::SetDone expected;
    expected.used = {{.item = "chasha_ayris", .count = 2}, {.item = "rybnaya_pohlebka", .count = 1}};
    EXPECT_EQ(outcome, player_actions_kinds::SetUseOutcome(expected));
    EXPECT_EQ(carried(CUP), 3u);
    EXPECT_EQ(carried(STEW), 2u);
    EXPECT_EQ(count_with("go=inv"), 1u) << "one inventory opening for the whole set";
    EXPECT_TRUE(logged("Упивка: использовано «Чаша Айрис» ×2"));
    EXPECT_FALSE(world.character(NICK)->in_inventory);
}

TEST_F(WorldPlayers, a_cooldown_that_begins_mid_set_stops_the_set_and_leaves_the_rest_unused)
{
    // The first use of the cup starts the map cooldown, as a move would.
    std::atomic<bool> started{false};
    // Taken out of the context once, so the observer below reaches the same movement state that
    // the engine consults before a use.
    auto movement = harness.context().movement;
    world.observe([&](const gw::WorldRequest& request) {
        // The exchange comes last in the condition, so only a request that uses the cup can flip
        // the flag, and only the first such request plants the cooldown. The deadline lies 600,000
        // ms ahead, ten minutes, so it cannot run out during the test. The write lock is a
        // temporary and is released as soon as the assignment ends.
        if (request.field("get_id") == std::optional<std::string>("43") &&
            request.field("uid") == std::optional<std::string>("730") && !started.exchange(true))
        {
            *rozuz_ovezoz::locks::write_named(movement->map_cooldown, "test") = {
                .deadline_ms = rozuz_ovezoz::proxy_state::request_window::unix_now_ms() + 600'000,
                .active = true};
        }
    });
    const auto outcome = run<player_actions_kinds::SetUseOutcome>([](auto reply) {
        return player_actions_kinds::UseConsumableSet{
            .items = {{.item = "chasha_ayris", .count = 2}, {.item = "rybnaya_pohlebka", .count = 1}},
            .reply = std::move(reply),
            .reload_after = false};
    });
    // The observer refers to locals of this test, so it is dropped once the run is over.
    world.observe({});
    player_actions_kinds::SetDone expected;
    // The first cup was already on its way when the cooldown began, so it still counts as used and
    // the stack goes from 5 to 4. The second cup shows only as a count of 1 instead of 2, while
    // the stew, which was not begun, is listed as interrupted and keeps its 3.
    expected.used = {{.item = "chasha_ayris", .count = 1}};
    expected.interrupted = {"rybnaya_pohlebka"};
    EXPECT_EQ(outcome, player_actions_kinds::SetUseOutcome(expected));
    EXPECT_EQ(carried(CUP), 4u);
    EXPECT_EQ(carried(STEW), 3u);
    EXPECT_TRUE(
        logged("Упивка: прервано (сейчас нельзя — идёт откат или перемещение) — не использовано: «" + STEW + "»"));
    EXPECT_FALSE(world.character(NICK)->in_inventory);
}

// The plain "used" line of a set goes to the chat unmarked; every other
// line of the set carries the notice mark.
TEST_F(WorldPlayers, a_set_marks_all_but_its_used_lines_as_notices)
{
    const auto outcome = run<player_actions_kinds::SetUseOutcome>([](auto reply) {
        return player_actions_kinds::UseConsumableSet{
            .items = {{.item = "chasha_ayris", .count = 1}, {.item = "dar_ilany", .count = 1}},
            .reply = std::move(reply),
            .reload_after = false};
    });
    player_actions_kinds::SetDone expected;
    expected.used = {{.item = "chasha_ayris", .count = 1}};
    // An item that is not in the bag does not fail the set. It is listed apart from the used ones,
    // and the cup is still drunk.
    expected.out_of_stock = {"dar_ilany"};
    EXPECT_EQ(outcome, player_actions_kinds::SetUseOutcome(expected));
    // Searches every message of every chat event for an exact text and returns a copy, so the
    // result does not depend on the event list, which is gone once the loop ends. An empty result
    // means the line was not sent.
    auto chat_line = [&](std::string_view text) -> std::optional<nlohmann::json> {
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
    };
    const auto used = chat_line("Упивка: использовано «Чаша Айрис» ×1");
    ASSERT_TRUE(used.has_value());
    // A missing mark reads as false, so the used line passes whether the field is false or absent.
    // For the out-of-stock line the same default works the other way: there the mark must really
    // be present.
    EXPECT_FALSE(used->value("notice", false));
    const auto missing = chat_line("Упивка: «Дар Иланы» — нет в наличии");
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(missing->value("notice", false));
}

// Checks both ends of a use on someone else: the target receives the scroll, the hero's stack
// drops from 2 to 1, and exactly one form is posted. The second half aims at a nick that no
// character has and expects a failure that leaves the stack at 1.
TEST_F(WorldPlayers, a_scroll_reaches_another_character)
{
    const auto outcome = run<player_actions_kinds::PlayerActionOutcome>([&](auto reply) {
        return player_actions_kinds::PlayerAction{
            .target_nick = SMITH,
            .action_id = "svitok_zashchity",
            .reply = std::move(reply),
            .mode = 0};
    });
    EXPECT_EQ(
        outcome,
        player_actions_kinds::PlayerActionOutcome(
            player_actions_kinds::PlayerUsed{SCROLL + " успешно использован на " + SMITH}));
    EXPECT_EQ(world.character(SMITH)->received, std::vector<std::string>{SCROLL});
    EXPECT_EQ(carried(SCROLL), 1u);
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("post_id"), "25");
    // Equal to the w28 value the fixture gives the scroll, so the form was filled from the item
    // itself.
    EXPECT_EQ(sent[0].field("wsubid"), "27");
    EXPECT_EQ(sent[0].field("agree"), "Помочь");
    EXPECT_EQ(sent[0].field("pnick"), SMITH);
    const auto busy =
        harness.events_named(std::string(rozuz_ovezoz::plugins::player_actions::executor::PLAYER_ACTION_BUSY_EVENT));
    // The period opens before the item is looked for, then each pass names it.
    ASSERT_GE(busy.size(), 3u);
    EXPECT_EQ(busy[0].payload.at("active"), true);
    EXPECT_EQ(busy[0].payload.at("item"), "");
    EXPECT_EQ(busy[0].payload.at("used"), 0);
    EXPECT_EQ(busy[0].payload.at("count"), 1);
    EXPECT_EQ(busy[1].payload.at("item"), SCROLL);
    EXPECT_EQ(busy.back().payload.at("active"), false);

    const auto nobody = run<player_actions_kinds::PlayerActionOutcome>([&](auto reply) {
        return player_actions_kinds::PlayerAction{
            .target_nick = "Никто",
            .action_id = "svitok_zashchity",
            .reply = std::move(reply),
            .mode = 1};
    });
    EXPECT_EQ(
        nobody,
        player_actions_kinds::PlayerActionOutcome(player_actions_kinds::PlayerFailed{"Персонаж не найден"}));
    EXPECT_EQ(carried(SCROLL), 1u) << "a refused use costs nothing";
}

// First tries the patient on the neighbouring cell, then the smith. The map is shown again before
// each attempt, so both begin from the same page.
TEST_F(WorldPlayers, the_map_attack_starts_a_fight_with_a_character_on_the_cell)
{
    show_map();
    const auto far = run<player_actions_kinds::MapAttackOutcome>([&](auto reply) {
        return player_actions_kinds::MapAttack{.nick = PATIENT, .pnick = "ignored", .reply = std::move(reply)};
    });
    EXPECT_EQ(
        far,
        player_actions_kinds::MapAttackOutcome(player_actions_kinds::AttackRefused{"Персонаж не найден рядом"}));
    EXPECT_FALSE(fight());

    show_map();
    const auto near = run<player_actions_kinds::MapAttackOutcome>([&](auto reply) {
        return player_actions_kinds::MapAttack{.nick = SMITH, .pnick = "ignored", .reply = std::move(reply)};
    });
    EXPECT_EQ(near, player_actions_kinds::MapAttackOutcome(player_actions_kinds::AttackStarted{}));
    const auto started = fight();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->enemy_name, SMITH);
    // Covers both attempts, as the requests are not cleared in between. A single POST therefore
    // also proves that the refused attack sent none.
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("post_id"), "8");
    EXPECT_EQ(sent[0].field("pnick"), SMITH) << "the nick is encoded by the executor, not taken from pnick";
}

// Follows one kept tab through its life: the first heal opens it, the heal's answer replaces it,
// later heals read it without any request, and a change of the page load epoch makes it unusable.
TEST_F(WorldPlayers, the_turbo_heal_keeps_the_kits_tab_until_the_game_moves_on)
{
    const auto healed = turbo(TraumaGrade::Light);
    EXPECT_EQ(
        healed,
        (player_actions_kinds::TurboHealReply{
            .outcome = player_actions_kinds::HealRequestSent{},
            .follow_up = player_actions_kinds::TurboFollowUp::Nothing}));
    EXPECT_TRUE(world.character(PATIENT)->effects.empty());
    // One kit of the three is spent, and the dtype of 0 checked below is the kit value of that
    // same stack.
    EXPECT_EQ(carried("Полевая аптечка"), 2u);
    EXPECT_EQ(kits_openings(), 1u);
    const auto heal_posts = posts();
    ASSERT_EQ(heal_posts.size(), 1u);
    EXPECT_EQ(heal_posts[0].field("dtype"), "0");
    EXPECT_EQ(heal_posts[0].field("fprice"), "0");
    EXPECT_TRUE(rozuz_ovezoz::locks::lock_named(harness.context().doctor->station, "test")->has_value())
        << "the understood answer is kept";

    // No kit for a battle trauma: the kept page answers, twice, with no request.
    world.clear_requests();
    const player_actions_kinds::TurboHealReply none{
        .outcome = player_actions_kinds::HealOutOfStock{player_actions_kinds::OutOfStockReason::Missing},
        .follow_up = player_actions_kinds::TurboFollowUp::Nothing};
    EXPECT_EQ(turbo(TraumaGrade::Battle), none);
    EXPECT_EQ(turbo(TraumaGrade::Battle), none);
    EXPECT_TRUE(world.requests().empty());
    EXPECT_EQ(kits_openings(), 1u);

    // A page the frame loaded makes the kept tab stale: it is opened again.
    harness.context().proxy_state->page_load_epoch.fetch_add(1);
    EXPECT_EQ(turbo(TraumaGrade::Battle), none);
    // The answer is the same as before, since there is still no battle kit, so only the second
    // opening shows that the page was read anew. The requests were cleared earlier, so the wca=85
    // counted next belongs to this reopening.
    EXPECT_EQ(kits_openings(), 2u);
    EXPECT_GE(count_with("wca=85"), 1u);
}

// The reply has to tell a heal that failed because the page moved on from one the game turned
// down. The outcome stays unknown, but the follow-up reports the rotated code, so the caller knows
// that another try on a fresh tab makes sense.
TEST_F(WorldPlayers, a_heal_spoilt_by_a_frame_render_asks_for_a_fresh_tab)
{
    // The web view loads a page while the heal is posted, so the game no
    // longer takes the kit's code: the answer carries no message.
    std::atomic<int> spoil{1};
    world.observe([&](const gw::WorldRequest& request) {
        // fetch_sub returns the value before the subtraction: the first heal post sees 1 and is
        // spoilt, the second sees 0 and goes through. The epoch and the stale code are set
        // together, because the reply is judged by the page loads since the tab was read as well
        // as by the answer.
        if (request.field("post_id") == std::optional<std::string>("3") && spoil.fetch_sub(1) > 0)
        {
            harness.context().proxy_state->page_load_epoch.fetch_add(1);
            world.script_fault({.kind = gw::FaultKind::StaleCode, .path = "/main.php", .count = 1});
        }
    });
    EXPECT_EQ(
        turbo(TraumaGrade::Light),
        (player_actions_kinds::TurboHealReply{
            .outcome = player_actions_kinds::HealUnknown{},
            .follow_up = player_actions_kinds::TurboFollowUp::CodeRotated}));
    // The trauma is still there and the kept tab is gone. That is why the next heal has to open
    // the tab again, which brings the openings to two.
    EXPECT_FALSE(world.character(PATIENT)->effects.empty());
    EXPECT_FALSE(rozuz_ovezoz::locks::lock_named(harness.context().doctor->station, "test")->has_value());
    EXPECT_TRUE(logged("frame render(s) landed and 0 in flight since the «Аптечки» read; the vcode was rotated out"));

    // The test repeats the heal itself; the spoilt one ended with its reply and did not try again
    // on its own.
    EXPECT_EQ(
        turbo(TraumaGrade::Light),
        (player_actions_kinds::TurboHealReply{
            .outcome = player_actions_kinds::HealRequestSent{},
            .follow_up = player_actions_kinds::TurboFollowUp::Nothing}));
    EXPECT_EQ(kits_openings(), 2u) << "the tab was opened again";
}

// Joins two paths that share the doctor's context. A driver built here pauses medium traumas for
// want of a kit, then a turbo heal run by the engine gets a page with such a kit and sends an
// event, and the test carries that event to the driver by hand to end the pause.
TEST_F(WorldPlayers, a_turbo_heal_whose_answer_shows_kits_ends_a_stock_pause)
{
    namespace dd = rozuz_ovezoz::plugins::doctor;
    namespace ah = ruzad_ived::plugins::doctor::auto_heal;
    auto& context = harness.context();
    // The test takes the receiving end itself, so it decides when the driver sees an event and can
    // check the message before passing it on.
    auto events = rozuz_ovezoz::tasks::channels::take_receiver(context.doctor->events, "taken once");
    dd::DoctorPorts ports;
    // A fixed clock equal to the roster's at_ms below, so the roster is zero milliseconds old when
    // the timer runs.
    ports.now_ms = [] {
        return std::uint64_t{1'000'000};
    };
    ports.post_line = [](std::string, bool) {
    };
    ports.refresh_roster = []() -> std::expected<void, std::string> {
        return {};
    };
    ports.push_cadence = [](std::uint8_t, std::uint64_t) -> std::expected<void, std::string> {
        return {};
    };
    ports.apply_roster_mode = [](std::uint8_t, bool, bool) {
    };
    // The driver's heals go into the engine's own queue and are played against the world like any
    // other action. A queue that takes no more actions becomes an error the driver can handle.
    ports.enqueue = [&context](aq::ActionBox action) -> std::expected<void, std::string> {
        if (!aq::enqueue_action(*context.action_queue, std::move(action)))
        {
            return std::unexpected(std::string("queue closed"));
        }
        return {};
    };
    ports.scope_lists = [](const ah::DoctorAutoHeal&) {
        return dd::ScopeLists{};
    };
    ports.fixed_pace_ms = [] {
        return std::optional<std::uint32_t>(0);
    };
    ports.clear_station = [] {
    };
    // Writes into the same doctor context that read_auto_heal_status reads, so the checks see the
    // published status and not just the driver's inner state.
    ports.publish = [&context](const ah::AutoHealStatus& status) {
        dd::store_auto_heal_status(*context.doctor, status);
    };
    // The ports are moved into the driver, so all of them have to be set before this point.
    dd::DoctorDriver driver{std::move(ports)};
    rt::StopSource stop;

    // The doctor's own heal of a medium trauma finds no kit for it: medium pauses.
    ah::DoctorAutoHeal config;
    config.auto_grades = {ah::TraumaKind::Medium};
    driver.on_event(dd::event::Config{config});
    // The roster is fed by hand and says "medium", though the patient in the world has only a
    // light trauma. What counts is that the bag holds no medium kit, so the timer's attempt ends
    // in a pause.
    driver.on_event(dd::event::Roster{
        .players = {{.key = PATIENT, .nick = PATIENT, .level = 10, .traumas = "средняя травма"}},
        .at_ms = 1'000'000});
    driver.on_timer(stop.get_token());
    driver.publish_auto_heal_status();
    ASSERT_EQ(dd::read_auto_heal_status(*context.doctor).paused.size(), 1u);
    EXPECT_EQ(dd::read_auto_heal_status(*context.doctor).paused[0].trauma, ah::TraumaKind::Medium);

    // The kits tab is kept while a medium kit arrives; the light heal's
    // answer is the first page that shows it.
    EXPECT_EQ(
        turbo(TraumaGrade::Battle).outcome,
        player_actions_kinds::HealOutcome{
            player_actions_kinds::HealOutOfStock{player_actions_kinds::OutOfStockReason::Missing}});
    world.edit([](gw::WorldState& state) {
        for (gw::Character& character : state.characters)
        {
            if (character.nick == NICK)
            {
                character.inventory.push_back(
                    {.uid = 951, .name = "Аптечка хирурга", .count = 1, .tab = 85, .durability = 7, .kit = 1});
            }
        }
    });
    world.clear_requests();
    EXPECT_EQ(
        turbo(TraumaGrade::Light).outcome,
        player_actions_kinds::HealOutcome{player_actions_kinds::HealRequestSent{}});
    EXPECT_EQ(count_with("wca=85"), 0u) << "the kept tab served the heal";

    // Sent before the heal's reply, after the login's settings push.
    auto got = events.try_recv();
    // Skips events of other kinds that were queued earlier. When the queue runs empty the loop
    // ends as well, so a missing event fails the check below instead of hanging the test.
    while (got && !got->contains("MedkitsPage"))
    {
        got = events.try_recv();
    }
    ASSERT_TRUE(got.has_value()) << "the doctor never saw the heal's answer";
    // Names only the paused kind that the page can now serve. The light kits on the same page are
    // left out, because light was not paused.
    EXPECT_EQ(*got, (nlohmann::json{{"MedkitsPage", nlohmann::json::array({"medium"})}}));
    const auto event = dd::parse_event(*got);
    ASSERT_TRUE(event.has_value());
    driver.on_event(*event);
    // The status is a published copy, so it has to be published again after the event. Both the
    // tracker and the copy are then checked for an empty pause list.
    driver.publish_auto_heal_status();
    EXPECT_TRUE(driver.tracker().paused.empty());
    EXPECT_TRUE(dd::read_auto_heal_status(*context.doctor).paused.empty());
    EXPECT_TRUE(logged("doctor: «Аптечки» offers bags again — paused types resume"));
}

TEST_F(WorldPlayers, the_gathering_tool_goes_into_the_hand_once)
{
    show_map();
    // Picks a name by profession: the axe is in the fixture's bag, the sickle is not, so the
    // herbalist's request always ends with nothing to equip.
    auto equip = [&](tool_kinds::Profession profession) {
        const std::vector<std::string> names{profession == tool_kinds::Profession::Lumberjack ? AXE : "Серп"};
        return run<tool_kinds::ToolEquipOutcome>([&](auto reply) {
            return tool_kinds::EquipTool{.names = names, .reply = std::move(reply), .profession = profession};
        });
    };
    EXPECT_EQ(equip(tool_kinds::Profession::Lumberjack), tool_kinds::ToolEquipOutcome(tool_kinds::ToolEquipped{AXE}));
    EXPECT_EQ(count_with("wca=2"), 1u);
    EXPECT_EQ(count_with("get_id=57"), 1u);
    EXPECT_FALSE(world.character(NICK)->in_inventory) << "back on the map";

    world.clear_requests();
    // The outcome is the same as for a real equip, so the caller cannot tell the two apart by it.
    // Only the missing get_id=57 shows that the tool was already in the hand.
    EXPECT_EQ(equip(tool_kinds::Profession::Lumberjack), tool_kinds::ToolEquipOutcome(tool_kinds::ToolEquipped{AXE}));
    EXPECT_EQ(count_with("get_id=57"), 0u) << "already in the hand: no equip";

    world.clear_requests();
    EXPECT_EQ(equip(tool_kinds::Profession::Herbalist), tool_kinds::ToolEquipOutcome(tool_kinds::ToolNothingToEquip{}));
    EXPECT_GE(count_with("wca=4"), 1u);
    EXPECT_FALSE(world.character(NICK)->in_inventory);
}

// The latch is wired with the engine; a context of the test's own carries
// the fake, and the executor runs on it directly.
TEST_F(WorldPlayers, the_tool_latch_is_asked_first_and_told_the_outcome)
{
    show_map();
    // A copy of the context, so putting the fake latch into it leaves the harness's own context as
    // it was.
    auto context = harness.context();
    auto latch = std::make_shared<FakeToolLatch>();
    context.gathering_tool = latch;
    const std::vector<std::string> axes{AXE};
    const std::vector<std::string> sickles{"Серп"};
    EXPECT_EQ(
        rozuz_ovezoz::plugins::gathering::tool::executor::run_equip_tool(
            rozuz_ovezoz::engine::tool_equip_ports(context),
            axes,
            tool_kinds::Profession::Lumberjack),
        tool_kinds::ToolEquipOutcome(tool_kinds::ToolEquipped{AXE}));
    EXPECT_EQ(
        rozuz_ovezoz::plugins::gathering::tool::executor::run_equip_tool(
            rozuz_ovezoz::engine::tool_equip_ports(context),
            sickles,
            tool_kinds::Profession::Herbalist),
        tool_kinds::ToolEquipOutcome(tool_kinds::ToolNothingToEquip{}));

    world.clear_requests();
    // The previous run ended with the same outcome, but only after looking in the bag. With the
    // profession marked as missing, the latch alone settles it, and the world must see no request.
    latch->missing.insert(tool_kinds::Profession::Herbalist);
    EXPECT_EQ(
        rozuz_ovezoz::plugins::gathering::tool::executor::run_equip_tool(
            rozuz_ovezoz::engine::tool_equip_ports(context),
            sickles,
            tool_kinds::Profession::Herbalist),
        tool_kinds::ToolEquipOutcome(tool_kinds::ToolNothingToEquip{}));
    EXPECT_TRUE(world.requests().empty()) << "a tool known to be missing is not looked for";
    // Three runs, three outcomes: the axe, a sickle looked for in vain, and a sickle not looked
    // for at all. The last entry shows that the latch is told even when its own answer ended the
    // run.
    EXPECT_EQ(
        latch->applied,
        (std::vector<tool_kinds::ToolEquipOutcome>{
            tool_kinds::ToolEquipped{AXE},
            tool_kinds::ToolNothingToEquip{},
            tool_kinds::ToolNothingToEquip{}}));
}

TEST_F(WorldPlayers, a_main_page_kept_for_the_frame_is_prepared_like_a_served_one)
{
    // The body has no base tag and one relative link, so a base tag found afterwards must have
    // been added, and the link shows that the page's own content was kept.
    const std::string body = "<html><head></head><body><a href=\"main.php?go=inv\">x</a></body></html>";
    rozuz_ovezoz::plugins::player_actions::executor::keep_main_for_replay(
        body,
        ruzad_ived::page::PageKind::Variant::Map,
        harness.context());
    // Copies the kept page out under a lock that lasts only for this statement. The copy is
    // checked for being present before it is read.
    const auto kept = *rozuz_ovezoz::locks::lock_named(
        harness.context().proxy_state->replay_main,
        rozuz_ovezoz::proxy_state::slot::REPLAY_MAIN);
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->find("<base href="), std::string::npos) << *kept;
    EXPECT_NE(kept->find("main.php?go=inv"), std::string::npos);
    EXPECT_GT(kept->size(), body.size());
}

} // namespace

} // namespace world_players_test
