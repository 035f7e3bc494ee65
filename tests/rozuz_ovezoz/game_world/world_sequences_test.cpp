// Action sequences: the real runner and its steps on the real engine against
// the game world double, from the start to the world's end state, the chat
// lines and the published run state.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/deferred_queue.hpp"
#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/quest_state.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/sequences/readers.hpp"
#include "rozuz_ovezoz/sequences/record.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/stores/driver_states.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"
#include "ruzad_ived/plugins/recurring/settings/recurring.hpp"
#include "ruzad_ived/plugins/sequences/series.hpp"
#include "support/fixtures.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/plugins/battle/battle.hpp"

namespace world_sequences_test
{

namespace
{

namespace gw = test_support::game_world;
namespace sq = rozuz_ovezoz::sequences;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace control = rozuz_ovezoz::sequences::control;
namespace readers = rozuz_ovezoz::sequences::readers;
using namespace std::chrono_literals;

// Tests look the character up in the double by this nick through world.character(NICK), and the
// fight helpers use it too. It must stay the same name that the fixture's constructor registers.
constexpr std::string_view NICK = "Походник";
// The stack is found by this display name, while the step that uses it names the item by its key
// "chasha_ayris". The run's step label shows the display name again, so a change here also changes
// the label the castle trip expects.
const std::string CUP = "Чаша Айрис";

using Started = std::expected<void, std::string>;

// Each test gets a fresh engine and world, because gtest builds a new fixture object per test. A
// test builds a sequence, hands it to start, steers it with commands sent to the runner and takes
// the outcome from finish. After that it compares three views: the world's state, the captured log
// and the events in the harness sink.
class WorldSequences
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    // The starting figures carry through the later expectations: 500 NV, five cups and the cell
    // 80,50. The inventory holds just the cups here, and derived fixtures append their own stacks
    // behind them.
    WorldSequences()
        : WorldEngine(
              {.nick = std::string(NICK),
               .money = 500,
               .cell = {80, 50},
               .inventory = {{.uid = 903, .name = CUP, .count = 5, .im = 6, .durability = 1, .usable = true}}})
    {
        // Zero pacing and a divisor of 100 take the waiting out of the runs. The divisor scales
        // the runner's seconds only; limits passed to finish, wait_phase and eventually are real
        // seconds.
        auto& sequences = *harness.context().sequences;
        *rozuz_ovezoz::locks::lock_named(sequences.pacing, "test") =
            sq::Pacing{.min_ms = 0, .max_ms = 0, .fixed_ms = 0};
        // A second of the runner's clock lasts 10 ms here.
        sequences.time_divisor.store(100);
        // The castle stands on the character's own cell, so a trip needs no walking. Its tower
        // sells effect 3 for 40 and effect 7 for 50, together 90, which is where the 410 NV left
        // of 500 in the tests comes from.
        world.edit([](gw::WorldState& state) {
            state.tile_buildings.push_back(
                {.cell = {80, 50},
                 .kind = gw::TileBuildingKind::Castle,
                 .name = "Замок",
                 .mage_tower = {{.id = 3, .price = 40}, {.id = 7, .price = 50}}});
            // This is the one set the character owns. A step that names another set, such as «Нет
            // такого», therefore fails as not found in the inventory.
            state.characters[0].complects = {{.uid = 501, .name = "Замковый"}};
        });
    }

    // Answers a reference into the engine's context, so it is valid only as long as the harness.
    // Tests read the atomics through it directly and take the named locks for the other shared
    // fields.
    rozuz_ovezoz::sequences::SequencesRecord& sequences()
    {
        return *harness.context().sequences;
    }

    // Starts the sequence and answers the receiver of its result.
    rt::OneshotReceiver<sq::RunResult> start(seq::ActionSequence sequence)
    {
        // The sender goes to the runner with the sequence and the receiver stays with the test. A
        // refused start is recorded as a failure but does not end the test, which still gets a
        // receiver to hand to finish.
        auto [done, result] = rt::oneshot<sq::RunResult>();
        // The sequence was taken by value, so moving it on leaves the caller's own object usable.
        // Tests rely on that when they change the steps and start the same variable again.
        auto started = control::start_sequence(sequences(), std::move(sequence), std::move(done));
        EXPECT_TRUE(started) << (started ? "" : started.error());
        // The explicit move is needed because `result` is a structured binding, and the language
        // does not move those implicitly on return.
        return std::move(result);
    }

    // `limit` only guards against a run that never ends: a series of fights
    // on a loaded two-core machine under a sanitizer takes over half a minute.
    static sq::RunResult finish(rt::OneshotReceiver<sq::RunResult>& result, std::chrono::seconds limit = 120s)
    {
        // The deadline is on the runtime's clock and is not scaled by time_divisor. Tests whose
        // run lasts long by design pass their own limit, for example 40 s for a wait of 9 s.
        auto got = result.recv_until(rt::Clock::now() + limit);
        EXPECT_TRUE(got.has_value()) << "no run result";
        // A missing result becomes a Failed with its own text, so callers can compare or inspect
        // the value without a check. The comparison then fails readably next to the failure
        // already recorded above.
        return got ? *got : sq::RunResult(sq::result::Failed{"no result"});
    }

    [[nodiscard]] nlohmann::json run_state()
    {
        // The state document is a temporary that dies with this statement, so the "run" part has
        // to be returned by value. It is null until a first run has been published, and it keeps
        // the last run's end state afterwards.
        return control::read_sequences_state(sequences())["run"];
    }

    // Waits until the published run shows `phase`.
    bool wait_phase(std::string_view phase, std::chrono::seconds limit = 20s)
    {
        // The deadline is tested before each look, so a zero limit would answer false without
        // looking. A phase that comes and goes between two looks is missed, so callers wait for
        // phases that last until the test acts.
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until)
        {
            const auto run = run_state();
            // Before the first run is published `run` is null, and indexing a constant null JSON
            // value by key throws. The object check has to come first.
            if (run.is_object() && run["phase"] == phase)
            {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Takes the lines from the captured log rather than from the events, in the order they were
    // logged. Runs that post nothing give an empty vector, which the silent test depends on.
    [[nodiscard]] std::vector<std::string> chat_lines() const
    {
        std::vector<std::string> out;
        for (const auto& line : capture.lines())
        {
            const auto at = line.find("chat: client line: ");
            if (at != std::string::npos)
            {
                // The marker "chat: client line: " is 19 bytes long, so the text begins 19 past
                // the place where it was found. The marker and this number have to change
                // together.
                out.push_back(line.substr(at + 19));
            }
        }
        return out;
    }

    // The mark the history gives each chat line whose text starts so, in order.
    [[nodiscard]] std::vector<bool> marks_of_lines(std::string_view start) const
    {
        // Keeps the second mark of each pair that alerts_of_lines finds, so both helpers match
        // lines and order them in the same way.
        std::vector<bool> out;
        for (const auto& [alert, m] : alerts_of_lines(start))
        {
            out.push_back(m);
        }
        return out;
    }

    // The alert and "m" marks the history gives each chat line whose text
    // starts so, in order.
    [[nodiscard]] std::vector<std::pair<bool, bool>> alerts_of_lines(std::string_view start) const
    {
        // Unlike chat_lines this reads the "chat:message" events in the sink, so clearing the sink
        // between rounds resets it while chat_lines goes on growing. The events can arrive after
        // the run's result, which is why callers poll for the expected number first.
        std::vector<std::pair<bool, bool>> out;
        for (const auto& event : harness.events_named("chat:message"))
        {
            // One event can carry several messages, so they are flattened into a single list in
            // the order of events and then of messages.
            for (const auto& message : event.payload["messages"])
            {
                // A message without text is compared as an empty string, and a missing mark counts
                // as false. The match is on the beginning of the text, so a prefix that includes
                // the quoted name keeps the lines of other sequences out.
                if (message.value("msg", "").starts_with(start))
                {
                    out.emplace_back(message.value("alert", false), message.value("m", false));
                }
            }
        }
        return out;
    }

    // The template for most tests, which then replace the steps or flip a flag. With these four
    // steps the tower purchase has index 2, the number a failure note carries. Effect 9 is asked
    // for although the tower sells just 3 and 7, so a full trip also covers the unavailable
    // effect. The name «Замок» is part of the chat and log lines that tests compare.
    static seq::ActionSequence castle_trip()
    {
        return seq::ActionSequence{
            .return_span = std::nullopt,
            .id = "test-trip",
            .name = "Замок",
            .steps =
                {seq::EquipComplect{.name = "Замковый", .optional = false},
                 seq::EnterBuilding{.building = 0},
                 seq::CastleBuff{.effects = {3, 7, 9}, .vcode = std::nullopt},
                 seq::LeaveBuilding{.building = 0}},
            .quiet = false,
            .unattended = false,
            .silent = false,
            .chat_kind = 0};
    }

    // The loadout fills no belt and wants «Свиток Небывалый» in the pocket.
    void want_a_scroll_in_the_pocket()
    {
        auto& context = harness.context();
        rozuz_ovezoz::settings::activation::activate_player(context);
        // The empty potion list is what leaves the belt alone, while the scroll part is enabled
        // with a name the character does not carry. A BeltPocket step therefore has a wish it
        // cannot meet, unless the test puts that scroll in the pocket itself.
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "loadout",
            nlohmann::json{
                {"enabled", true},
                {"potions", nlohmann::json::array()},
                {"scroll", {{"enabled", true}, {"names", {"Свиток Небывалый"}}}}});
        // A fatal assertion in a helper returns from the helper only. If the save fails, the
        // calling test goes on with the failure recorded.
        ASSERT_TRUE(saved) << saved.error();
    }

    // A busy mine holds the deferred actions back until it is idle again.
    void hold_deferred(bool held)
    {
        *rozuz_ovezoz::locks::write_named(harness.context().mine->state, "test") =
            held ? rozuz_ovezoz::stores::driver_states::MineState::PausedError
                 : rozuz_ovezoz::stores::driver_states::MineState::Idle;
    }

    // The lock is a temporary that lives until the end of the expression, so the size is a
    // consistent snapshot but can be out of date once returned. Tests keep it steady by holding
    // the queue back with hold_deferred(true).
    [[nodiscard]] std::size_t deferred_waiting()
    {
        return rozuz_ovezoz::locks::lock_named(harness.context().deferred->queue.queue, "test")->size();
    }

    // Waits until `check` holds, polling.
    template <class Check>
    static bool eventually(Check check, std::chrono::seconds limit = 20s)
    {
        // The check runs at least once, even with a zero limit, and once more after the last
        // sleep. A condition that becomes true during that sleep still counts, in contrast to
        // wait_phase.
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!check())
        {
            if (std::chrono::steady_clock::now() >= until)
            {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // As a member it is built after the WorldEngine base and destroyed before it. Log lines from
    // the engine's own construction and teardown are therefore not captured, and chat_lines and
    // the log searches see only what lies between.
    common::log::ScopedCapture capture;
};

TEST_F(WorldSequences, before_any_run_the_state_reads_no_run)
{
    // The key "run" is present with a null value rather than missing. The doubled braces make the
    // JSON library build an object, a list holding one name and value pair.
    EXPECT_EQ(control::read_sequences_state(sequences()), nlohmann::json({{"run", nullptr}}));
    EXPECT_FALSE(rozuz_ovezoz::watches::idle::sequence_running(sequences()));
}

TEST_F(WorldSequences, a_runs_chat_lines_carry_its_chat_kind)
{
    // A zero-second pause is the shortest run that still posts its start and completion lines, so
    // each round yields exactly two marks: both true for kind 1, both false for kind 0.
    for (const std::uint8_t kind : {std::uint8_t{1}, std::uint8_t{0}})
    {
        // The sink keeps events across runs. Without clearing it the second round would find four
        // lines and the wait for exactly two would time out.
        harness.sink->clear();
        auto sequence = castle_trip();
        sequence.steps = {seq::PauseSeconds{.seconds = 0}};
        sequence.chat_kind = kind;
        auto result = start(sequence);
        ASSERT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
        // finish waits for the result alone, so the two chat events are polled for before their
        // marks are compared.
        ASSERT_TRUE(eventually([&] { return marks_of_lines("Последовательность «Замок»").size() == 2; }, 5s))
            << "kind " << int{kind};
        EXPECT_EQ(marks_of_lines("Последовательность «Замок»"), (std::vector<bool>{kind != 0, kind != 0}))
            << "kind " << int{kind};
    }
}

TEST_F(WorldSequences, a_castle_trip_equips_uses_an_item_enters_buys_leaves_and_ends_done)
{
    auto trip = castle_trip();
    // Inserted at index 1, so the cups are used after the set is put on and before the castle is
    // entered. The trip then has five steps, which is the number in the start line.
    trip.steps.insert(trip.steps.begin() + 1, seq::UseItem{.item = "chasha_ayris", .count = 2});
    auto result = start(trip);
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    const auto character = world.character(NICK);
    EXPECT_EQ(character->worn_complect, "Замковый");
    const auto cup = std::ranges::find(character->inventory, CUP, &gw::Item::name);
    ASSERT_NE(cup, character->inventory.end());
    EXPECT_EQ(cup->count, 3u) << "two cups used";
    EXPECT_EQ(character->place, gw::Place::Map);
    // 500 less 40 for effect 3 and 50 for effect 7. Effect 9 costs nothing because the tower does
    // not offer it.
    EXPECT_EQ(character->money, 410u);
    // edit is used here to read: it is how the tests reach the parts of the world that character()
    // does not return. The castle is at index 0 because the fixture adds it as the first building.
    world.edit([](gw::WorldState& state) {
        EXPECT_EQ(state.tile_buildings[0].mage_tower_bought, (std::vector<std::uint32_t>{3, 7}));
    });
    const auto run = run_state();
    EXPECT_EQ(run["phase"], "done");
    EXPECT_EQ(run["detail"], "Выполнено");
    // The labels describe what was asked, not what happened: the tower step counts three effects
    // although two are bought. The chat line is the one that reports two bought and one
    // unavailable.
    EXPECT_EQ(
        run["steps"],
        nlohmann::json(
            {"Комплект «Замковый»", "«Чаша Айрис» ×2", "Войти в замок", "Башня магов (3)", "Выйти из замка"}));
    const auto lines = chat_lines();
    // Comparing the whole vector also proves that no other chat line was posted, for instance by
    // the set or the item step.
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "Последовательность «Замок»: запуск (5 шагов).",
            "Башня магов: куплено эффектов — 2, потрачено 90 NV (недоступно на текущей башне: 1)",
            "Последовательность «Замок» выполнена."}));
    // The flag is read straight after the result without a wait, so the runner has to clear it
    // before it answers the receiver.
    EXPECT_FALSE(sequences().running.load());
}

TEST_F(WorldSequences, a_tower_purchase_the_game_refuses_is_noted_and_the_trip_goes_on_home)
{
    // 10 NV is less than the cheapest effect, which costs 40, so the purchase cannot go through
    // whichever effect is tried.
    world.edit([](gw::WorldState& state) { state.characters[0].money = 10; });
    auto result = start(castle_trip());
    const std::string note =
        "Башня магов: сервер не подтвердил покупку (возможно, устарел код доступа) — проверьте NV и "
        "активные эффекты";
    // A failed purchase is a note with the step's zero-based index, 2, and not the end of the run.
    // If it ended the run, the character would be left standing in the castle.
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::CompletedWithFailures{{{2, note}}}));
    const auto character = world.character(NICK);
    EXPECT_EQ(character->money, 10u);
    EXPECT_EQ(character->place, gw::Place::Map) << "the step after the tower still leaves the castle";
}

TEST_F(WorldSequences, a_silent_run_posts_neither_start_nor_completion)
{
    auto sequence = castle_trip();
    sequence.silent = true;
    // The set change does real work in the game, so the empty chat shows that the silent flag
    // holds for a run that acts and not just for one that pauses.
    sequence.steps = {seq::EquipComplect{.name = "Замковый", .optional = false}, seq::PauseSeconds{.seconds = 0}};
    auto result = start(std::move(sequence));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    EXPECT_TRUE(chat_lines().empty());
}

TEST_F(WorldSequences, starts_are_refused_while_one_runs_and_for_no_steps)
{
    // The refusal must come before the running flag is taken. Were the flag left set by an empty
    // sequence, every later start would be refused as already running.
    auto empty = castle_trip();
    empty.steps.clear();
    EXPECT_EQ(
        control::start_sequence(sequences(), empty, std::nullopt),
        Started(std::unexpected(std::string("последовательность пуста"))));
    EXPECT_FALSE(sequences().running.load());

    // 60 s of the runner's clock are 0.6 s here. That keeps the run busy while the second start,
    // the refusal text and the Stop are tried, and the Stop cuts the pause short.
    auto waiting = castle_trip();
    waiting.steps = {seq::PauseSeconds{.seconds = 60}};
    auto result = start(waiting);
    EXPECT_EQ(
        control::start_sequence(sequences(), castle_trip(), std::nullopt),
        Started(std::unexpected(std::string("последовательность уже выполняется"))));
    // The same check guards the player's own actions: it answers a text while a run is active and
    // nothing once the run has ended, as the last line of the test shows.
    EXPECT_EQ(control::refuse_while_sequence_runs(sequences()), std::string(control::REFUSAL_TEXT));
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Stop{}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Stopped{}));
    EXPECT_EQ(run_state()["phase"], "stopped");
    EXPECT_EQ(control::refuse_while_sequence_runs(sequences()), std::nullopt);
}

TEST_F(WorldSequences, an_unsolved_captcha_holds_the_run_waiting_and_fails_after_fifteen_minutes)
{
    // The captcha goes in before the start, so the run meets it ahead of its first action. The
    // lock is released at the end of this statement, which lets the runner read the modifiers
    // afterwards.
    rozuz_ovezoz::locks::lock_named(harness.context().modifiers->state, "test")
        ->insert(ruzad_ived::page::Modifier::Captcha);
    auto result = start(castle_trip());
    ASSERT_TRUE(wait_phase("waitingManual"));
    EXPECT_EQ(run_state()["detail"], "Решите капчу в игровом окне");
    // 900 s of the runner's clock are 9 s here.
    EXPECT_EQ(finish(result, 40s), sq::RunResult(sq::result::Failed{"капча не решена за 15 мин"}));
    EXPECT_EQ(world.character(NICK)->worn_complect, "") << "no action was sent";
}

TEST_F(WorldSequences, a_captcha_solved_while_the_run_waits_lets_it_go_on_to_done)
{
    // Only the reference is kept, and the lock is taken anew for each change. Holding it over the
    // wait would block the runner, which reads the same set to see whether the captcha is gone.
    auto& modifiers = harness.context().modifiers->state;
    rozuz_ovezoz::locks::lock_named(modifiers, "test")->insert(ruzad_ived::page::Modifier::Captcha);
    auto result = start(castle_trip());
    ASSERT_TRUE(wait_phase("waitingManual"));
    EXPECT_EQ(world.character(NICK)->worn_complect, "") << "nothing is sent while the captcha stands";
    rozuz_ovezoz::locks::lock_named(modifiers, "test")->erase(ruzad_ived::page::Modifier::Captcha);
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    EXPECT_EQ(world.character(NICK)->worn_complect, "Замковый");
    EXPECT_EQ(run_state()["phase"], "done");
}

TEST_F(WorldSequences, pause_resume_and_stop_act_between_steps)
{
    // The first pause lasts 10 ms here and gives the Pause command a step to land in. The last one
    // lasts 6 s and keeps the run alive after the set change, so that the Stop still finds
    // something to stop.
    auto sequence = castle_trip();
    sequence.steps = {
        seq::PauseSeconds{.seconds = 1},
        seq::EquipComplect{.name = "Замковый", .optional = false},
        seq::PauseSeconds{.seconds = 600}};
    auto result = start(sequence);
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Pause{}));
    ASSERT_TRUE(wait_phase("paused"));
    EXPECT_EQ(*rozuz_ovezoz::locks::lock_named(sequences().pause, "test"), sq::PauseState::Paused);
    EXPECT_EQ(control::refuse_while_sequence_runs(sequences()), std::nullopt) << "a paused run lets the player act";
    EXPECT_EQ(world.character(NICK)->worn_complect, "") << "paused before the complect";

    *rozuz_ovezoz::locks::lock_named(sequences().pause, "test") = sq::PauseState::NotPaused;
    // The shared pause state is put back to NotPaused first and the Resume command follows. The
    // recorded-states test uses the same two steps in the same order.
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Resume{}));
    const auto until = std::chrono::steady_clock::now() + 20s;
    // Waits for the world to show the set rather than for a phase, because the run goes on into
    // its long pause. If the time runs out, the check after the loop reports what is worn.
    while (world.character(NICK)->worn_complect.empty() && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(world.character(NICK)->worn_complect, "Замковый");
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Stop{}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Stopped{}));
    const auto lines = chat_lines();
    EXPECT_EQ(lines.back(), "Последовательность «Замок» остановлена.");
}

TEST_F(WorldSequences, a_paused_run_stopped_with_two_queued_hotkey_runs_refuses_both)
{
    // The second step is there so that the run still has work ahead when it pauses. A pause
    // requested during the last step is dropped instead, as another test shows.
    auto sequence = castle_trip();
    sequence.steps = {seq::PauseSeconds{.seconds = 1}, seq::PauseSeconds{.seconds = 1}};
    auto result = start(sequence);
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Pause{}));
    ASSERT_TRUE(wait_phase("paused"));
    {
        // Two hotkey runs land in the channel behind the Stop; the held pause
        // lock keeps the runner's drain from starting before they are in.
        auto pause = rozuz_ovezoz::locks::lock_named(sequences().pause, "test");
        // The Stop has to be first in the channel: the two runs behind it are then what is left
        // over when the paused run ends. The block must close before finish is called, or the
        // runner would wait for the pause lock while the test waits for the runner.
        ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Stop{}));
        for (int i = 0; i < 2; ++i)
        {
            auto hotkey = castle_trip();
            hotkey.name = "H";
            hotkey.quiet = true;
            // These runs carry no result receiver, so the chat line is their only answer. It is
            // expected even though the sequences are quiet.
            ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Run{.sequence = hotkey, .done = {}}));
        }
    }
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Stopped{}));
    const auto lines = chat_lines();
    EXPECT_EQ(std::ranges::count(lines, std::string("Последовательность «H» не запущена: уже выполняется другая.")), 2);
    // Stopping out of a pause has to reset the shared state as well. Left at Paused, it would make
    // the next run look paused from the start.
    EXPECT_EQ(*rozuz_ovezoz::locks::lock_named(sequences().pause, "test"), sq::PauseState::NotPaused);
    EXPECT_FALSE(sequences().running.load());
}

TEST_F(WorldSequences, a_failure_before_the_way_home_walks_home_and_names_it)
{
    auto sequence = castle_trip();
    sequence.steps = {
        seq::EquipComplect{.name = "Нет такого", .optional = false},
        seq::PauseSeconds{.seconds = 0},
        seq::EquipComplect{.name = "Замковый", .optional = false}};
    // The pair marks the way home: it begins at index 2 and ends before 3. When the step at index
    // 0 fails, the run jumps to index 2, passes over the pause at index 1 and puts on «Замковый».
    sequence.return_span = std::pair<std::size_t, std::size_t>(2, 3);
    auto result = start(sequence);
    EXPECT_EQ(
        finish(result),
        sq::RunResult(sq::result::Failed{
            "комплект «Нет такого» не найден в инвентаре. Персонаж возвращён (Комплект «Замковый»)."}));
    // The published index stays on the step that failed and does not move to the way home, so a
    // reader still sees where the run broke.
    EXPECT_EQ(run_state()["stepIndex"], 0);
    EXPECT_EQ(world.character(NICK)->worn_complect, "Замковый") << "the way home ran";
}

TEST_F(WorldSequences, steps_of_absent_features_fail_or_note_as_this_build_answers)
{
    struct Case
    {
        const char* name;
        seq::ActionStep step;
        sq::RunResult result;
    };

    const std::string text(sq::NOT_IN_BUILD);
    // The first three steps end the run, while the sell step leaves a note under index 0 and lets
    // the run go on. The sell case must stay last: requests are cleared at the start of each
    // round, and the count after the loop reads those of the final round.
    const std::vector<Case> cases = {
        {"unavailable", seq::Unavailable{.label = "Что-то"}, sq::result::Failed{text}},
        {"statue", seq::UseStatue{}, sq::result::Failed{text}},
        {"fort", seq::AttackFort{}, sq::result::Failed{text}},
        {"sell", seq::AutoSellRun{}, sq::result::CompletedWithFailures{{{0, text}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto sequence = castle_trip();
        // The pause behind the tested step makes the two outcomes differ: a failing step ends the
        // run before it, a noted one lets the run reach it and complete.
        sequence.steps = {c.step, seq::PauseSeconds{.seconds = 0}};
        world.clear_requests();
        auto result = start(sequence);
        EXPECT_EQ(finish(result), c.result);
    }
    // The sell run's settle fetched the main page once.
    EXPECT_EQ(std::ranges::count(queries(), std::string("")), 1);
}

// A stop that reaches a long feature task at its first poll still shows the
// task's stop text before the step ends stopped; the sell run's settle fetch
// runs all the same.
TEST_F(WorldSequences, a_stop_at_the_sell_runs_first_poll_shows_its_stop_text)
{
    auto sequence = castle_trip();
    sequence.steps = {seq::AutoSellRun{}};
    world.clear_requests();
    // Declared outside the block because the receiver is made while the lock is held and read
    // after it is released. It starts empty, as a receiver comes only from start.
    std::optional<rt::OneshotReceiver<sq::RunResult>> result;
    {
        // Held, the modifiers keep the step in its readiness check, after the
        // runner took the commands that came before the step.
        auto held = rozuz_ovezoz::locks::lock_named(harness.context().modifiers->state, "test");
        result.emplace(start(sequence));
        // The log line is the sign that the runner has entered the step. A Stop sent earlier would
        // be taken between steps, and the sell task would never be polled.
        ASSERT_TRUE(eventually([&] {
            return std::ranges::any_of(capture.lines(), [](const std::string& line) {
                return line.find("sequence «Замок»: step 1/1") != std::string::npos;
            });
        }));
        // Sent while the modifiers are still locked, so the Stop is already waiting when the
        // readiness check gets through. The lock is freed at the end of this block, before finish
        // waits for the result.
        ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Stop{}));
    }
    EXPECT_EQ(finish(*result), sq::RunResult(sq::result::Stopped{}));
    bool shown = false;
    // The text is replaced almost at once by the stopped state, so polling the current state could
    // miss it. The events keep each published state, and one that shows the text while still
    // running is enough.
    for (const auto& event : harness.events_named("sequences:state"))
    {
        const auto& run = event.payload["run"];
        shown = shown || (run.is_object() && run["phase"] == "running" && run["detail"] == "Останавливаю продажу…");
    }
    EXPECT_TRUE(shown) << "the stop text was published";
    EXPECT_EQ(std::ranges::count(queries(), std::string("")), 1) << "the settle fetch";
}

TEST_F(WorldSequences, a_sell_run_stopped_in_its_readiness_wait_fetches_no_page)
{
    // The captcha keeps the step in its readiness wait, so the sell task itself never begins. The
    // fetch that settles a sell run belongs to that task, which is why the count here is 0 and not
    // 1 as in the test before.
    rozuz_ovezoz::locks::lock_named(harness.context().modifiers->state, "test")
        ->insert(ruzad_ived::page::Modifier::Captcha);
    auto sequence = castle_trip();
    sequence.steps = {seq::AutoSellRun{}};
    world.clear_requests();
    auto result = start(sequence);
    ASSERT_TRUE(wait_phase("waitingManual"));
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Stop{}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Stopped{}));
    EXPECT_EQ(std::ranges::count(queries(), std::string("")), 0);
}

// The "sequences:state" payloads of a castle trip held by a captcha, then
// paused before its second step and resumed; the front end's tests replay the
// same file, so the two sides cannot drift apart. With
// KELDMARK_RECORD_SEQUENCE_STATES set the run writes the file instead.
TEST_F(WorldSequences, a_trip_held_paused_and_resumed_publishes_the_recorded_states)
{
    const std::string fixture = "sequences/castle_trip_states.json";
    auto& modifiers = harness.context().modifiers->state;
    rozuz_ovezoz::locks::lock_named(modifiers, "test")->insert(ruzad_ived::page::Modifier::Captcha);
    // Held back before the start, so that the first action stays in the queue once the captcha is
    // gone. That gives the Pause a fixed moment to arrive in.
    hold_deferred(true);
    auto result = start(castle_trip());
    ASSERT_TRUE(wait_phase("waitingManual"));
    rozuz_ovezoz::locks::lock_named(modifiers, "test")->erase(ruzad_ived::page::Modifier::Captcha);
    ASSERT_TRUE(eventually([&] { return deferred_waiting() == 1; }));
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Pause{}));
    // The request has to be published before the queue is released. Otherwise the first step could
    // end first, the states would come in another order and the comparison with the file would
    // fail.
    ASSERT_TRUE(eventually([&] { return run_state()["pauseRequested"] == true; }));
    hold_deferred(false);
    ASSERT_TRUE(wait_phase("paused"));
    *rozuz_ovezoz::locks::lock_named(sequences().pause, "test") = sq::PauseState::NotPaused;
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Resume{}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));

    // Events are kept in the order they were published, and array comparison respects that order.
    // One state more, fewer or moved makes the test fail.
    nlohmann::json recorded = nlohmann::json::array();
    for (const auto& event : harness.events_named("sequences:state"))
    {
        recorded.push_back(event.payload);
    }
    // In recording mode the file is overwritten with what this run published, and the test counts
    // as skipped, not passed. Nothing is compared in that mode.
    if (std::getenv("KELDMARK_RECORD_SEQUENCE_STATES") != nullptr)
    {
        std::filesystem::create_directories(test_support::fixture_path(fixture).parent_path());
        std::ofstream(test_support::fixture_path(fixture)) << recorded.dump(2) << "\n";
        GTEST_SKIP() << "recorded " << fixture;
    }
    // Both sides are compared as parsed JSON, so indentation and line ends in the file do not
    // matter. A mismatch prints the full recording for comparison by hand.
    EXPECT_EQ(recorded, nlohmann::json::parse(test_support::load_fixture(fixture))) << recorded.dump(2);
}

TEST_F(WorldSequences, the_first_fair_quest_step_of_a_run_empties_what_an_earlier_run_left)
{
    namespace fair = rozuz_ovezoz::plugins::fair_quests::quest_state;
    auto& quests = *harness.context().fair_quests;
    // Stands in for what an earlier fair run left behind: two taken quests and three signs. The
    // first run has no fair step and must leave both alone.
    fair::store_fair_list(quests.taken, {12, 14});
    fair::store_fair_signs(quests.signs, 3);
    auto sequence = castle_trip();
    sequence.steps = {seq::PauseSeconds{.seconds = 0}};
    auto result = start(sequence);
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    EXPECT_EQ(fair::load_fair_list(quests.taken), (fair::FairList{12, 14})) << "a run without fair steps keeps it";

    // The same variable is started again with other steps, and the receiver is replaced by the new
    // run's. With no check step before it nothing is planned, so the take has nothing to ask for
    // and clears the old values.
    sequence.steps = {seq::TakeFairQuests{}};
    result = start(sequence);
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{})) << "nothing planned, nothing taken";
    EXPECT_TRUE(fair::load_fair_list(quests.taken).empty());
    EXPECT_EQ(fair::load_fair_signs(quests.signs), 0u);
}

// The fair's quest giver and its shop on the character's cell: the quest
// "Странная тыква" ×5 of the catalog and "Быстрые ноги" paid with two signs,
// which the game here may ask more of than the catalog knows.
class WorldFairRun : public WorldSequences
{
protected:
    // Runs after the base constructor and assigns the buildings instead of adding to them, so the
    // castle is gone and the shop is the only one. Quest 631 lies at index 0 and 638 at index 1,
    // the positions tests use to change them.
    WorldFairRun()
    {
        world.edit([&](gw::WorldState& state) {
            state.quest_giver = gw::Cell{80, 50};
            state.fair_quests = {
                {.id = 631, .title = "Великое усиление", .item = PUMPKIN, .count = 5, .reward = 300},
                {.id = 638, .title = "Быстрые ноги", .item = SIGN, .count = 2, .reward = 100},
            };
            state.tile_buildings = {
                {.cell = {80, 50},
                 .kind = gw::TileBuildingKind::Shop,
                 .name = "Лавка ярмарки",
                 .pg_id = 44,
                 .goods = {{.w_uid = 31, .name = SIGN, .price = 20, .stock = 10}}}};
            // Appended last, so the pumpkins are what inventory.back() reaches. Six are one more
            // than quest 631 takes, which leaves one to count after the hand-in.
            state.characters[0].inventory.push_back({.uid = 904, .name = PUMPKIN, .count = 6});
        });
    }

    // The step indices matter to the expected notes: 0 check, 1 to 3 the shop visit, 4 the item
    // count, 5 the take, 6 the hand-in, 7 a closing pause. Erasing the range from 1 up to 4
    // removes the shop visit and moves the later steps down by three.
    static seq::ActionSequence fair_run(std::vector<std::uint32_t> wanted)
    {
        auto sequence = castle_trip();
        sequence.name = "Ярмарка";
        sequence.steps = {
            seq::CheckFairQuests{.quest_ids = std::move(wanted)},
            seq::EnterBuilding{.building = 2},
            seq::FairShopBuy{},
            seq::LeaveBuilding{.building = 2},
            seq::CountFairItems{},
            seq::TakeFairQuests{},
            seq::HandInFairQuests{},
            seq::PauseSeconds{.seconds = 0}};
        return sequence;
    }

    // A used-up stack may be missing from the inventory altogether, so not found counts as 0. Only
    // the first stack of that name is read.
    std::uint32_t carried(const std::string& name)
    {
        const auto character = world.character(NICK);
        const auto item = std::ranges::find(character->inventory, name, &gw::Item::name);
        return item == character->inventory.end() ? 0 : item->count;
    }

    // The id must be one of the quests in the world, 631 or 638, because the search result is used
    // without a check for the end.
    bool quest_done(std::uint32_t id)
    {
        bool done = false;
        world.edit([&](gw::WorldState& state) {
            done = std::ranges::find(state.fair_quests, id, &gw::FairQuestOffer::id)->done;
        });
        return done;
    }

    static inline const std::string PUMPKIN = "Странная тыква";
    static inline const std::string SIGN = "Знак Почёта";
};

TEST_F(WorldFairRun, a_fair_run_buys_signs_takes_both_quests_and_hands_them_in)
{
    // 999 is a quest the world does not have. It is passed over without a note, since the run
    // still ends as plainly completed.
    auto result = start(fair_run({638, 631, 999}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    EXPECT_TRUE(quest_done(631));
    EXPECT_TRUE(quest_done(638));
    EXPECT_EQ(carried(PUMPKIN), 1u) << "five handed in";
    EXPECT_EQ(carried(SIGN), 0u) << "two bought, two handed in";
    const auto character = world.character(NICK);
    // Two signs at 20 each cost 40, quest 631 pays 300 and quest 638 pays 100, so 500 becomes 860.
    EXPECT_EQ(character->money, 500u - 40u + 300u + 100u);
    EXPECT_EQ(character->place, gw::Place::Map);
    EXPECT_EQ(
        chat_lines(),
        (std::vector<std::string>{
            "Последовательность «Ярмарка»: запуск (8 шагов).",
            "Последовательность «Ярмарка» выполнена."}));
    EXPECT_TRUE(
        rozuz_ovezoz::plugins::fair_quests::quest_state::load_fair_list(harness.context().fair_quests->taken).empty());
    const auto reloads = harness.events_named("frame:reload");
    ASSERT_FALSE(reloads.empty());
    // The takes and hand-ins in the catalog's order, each after its opening.
    std::vector<std::string> acts;
    for (const auto& query : queries("/gameplay/ajax/quest_ajax.php"))
    {
        // Queries with "&r=" are left out, which keeps the takes (act=1) and hand-ins (act=2).
        // What remains is cut from "act=" on, so anything in front of it does not disturb the
        // comparison.
        if (query.find("&r=") == std::string::npos)
        {
            acts.push_back(query.substr(query.find("act=")));
        }
    }
    EXPECT_EQ(acts, (std::vector<std::string>{"act=1&qid=638", "act=1&qid=631", "act=2&qid=638", "act=2&qid=631"}));
}

TEST_F(WorldFairRun, quests_the_game_does_not_hand_in_are_named_and_the_run_goes_on)
{
    // The game asks three signs where the catalog knows two.
    world.edit([](gw::WorldState& state) { state.fair_quests[1].count = 3; });
    auto result = start(fair_run({638}));
    // The take at index 5 succeeds and the hand-in at index 6 is noted with the quest's id. The
    // two signs bought by the catalog's count stay in the bag, since the game wanted three.
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::CompletedWithFailures{{{6, "не сданы квесты: 638"}}}));
    EXPECT_FALSE(quest_done(638));
    EXPECT_EQ(carried(SIGN), 2u);
    EXPECT_EQ(carried(PUMPKIN), 6u) << "the item count asked for nothing";
    EXPECT_TRUE(
        rozuz_ovezoz::plugins::fair_quests::quest_state::load_fair_list(harness.context().fair_quests->taken).empty());
}

TEST_F(WorldFairRun, a_recheck_that_fails_on_the_network_fails_the_step)
{
    // Atomic because the observer sets it while the world serves a request and the test reads it
    // after the run. The exchange sits last in the condition, so it is reached by the matching
    // hand-in only and arms the fault once.
    std::atomic<bool> faulted = false;
    world.observe([&](const gw::WorldRequest& request) {
        if (request.path == "/gameplay/ajax/quest_ajax.php" &&
            request.query.find("act=2&qid=631") != std::string::npos && !faulted.exchange(true))
        {
            // The re-check's map read after the hand-in finds no game.
            world.script_fault({.kind = gw::FaultKind::Unavailable, .path = "/main.php", .count = 1000});
        }
    });
    auto sequence = fair_run({631});
    sequence.steps.erase(sequence.steps.begin() + 1, sequence.steps.begin() + 4);
    auto result = start(sequence);
    const auto got = finish(result);
    // The observer refers to locals of this test, so it is removed before they go out of scope.
    // The assertions that can leave the test early come after it for the same reason.
    world.observe({});
    ASSERT_TRUE(faulted.load()) << "the quest was handed in";
    const auto* failed = std::get_if<sq::result::Failed>(&got);
    ASSERT_NE(failed, nullptr);
    // Only the beginning is compared, because the rest is the text of the network error. The quest
    // is done in the world all the same: the failure comes from the check after the hand-in.
    EXPECT_TRUE(failed->text.starts_with("проверка квестов: карта не прочиталась: ")) << failed->text;
    EXPECT_TRUE(quest_done(631));
}

TEST_F(WorldFairRun, nothing_on_offer_skips_past_the_hand_in_and_buys_nothing)
{
    // Quest 637 is known to the catalog by its title but is not among the world's offers. The run
    // gets three lines: its start, the fair's explanation at index 1 and its completion.
    auto result = start(fair_run({637}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    const auto lines = chat_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(
        lines[1],
        "Квесты ярмарки: «Бесценный опыт» сейчас не предлагается — видимо, его эффект ещё действует. Знаки не "
        "покупаю.");
    EXPECT_TRUE(queries("/gameplay/ajax/shop_ajax.php").empty());
    // The fair's own line carries its kind byte, the run's lines the run's.
    EXPECT_EQ(marks_of_lines("Квесты ярмарки"), std::vector<bool>{true});
    EXPECT_EQ(marks_of_lines("Последовательность «Ярмарка»"), (std::vector<bool>{false, false}));
    EXPECT_EQ(world.character(NICK)->money, 500u);
    EXPECT_EQ(world.character(NICK)->place, gw::Place::Map) << "the shop was never entered";
}

TEST_F(WorldFairRun, items_short_for_every_quest_post_what_is_carried_and_skip_the_take)
{
    // Four pumpkins are one short of the five that quest 631 takes. The shop sells signs only, so
    // no step of the run could fill the gap.
    world.edit([](gw::WorldState& state) { state.characters[0].inventory.back().count = 4; });
    auto sequence = fair_run({631});
    // Without the shop steps.
    sequence.steps.erase(sequence.steps.begin() + 1, sequence.steps.begin() + 4);
    auto result = start(sequence);
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    const auto lines = chat_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(
        lines[1],
        "Квесты ярмарки (Хэллоуин): не хватает предметов (с собой «Странная тыква» — 4) — пропускаю квест "
        "«Великое магическое усиление (хэллоуин)».");
    EXPECT_FALSE(quest_done(631));
    world.edit([](gw::WorldState& state) { EXPECT_FALSE(state.fair_quests[0].taken); });
}

TEST_F(WorldFairRun, a_take_the_game_turns_down_in_words_is_reported_as_not_taken_and_the_rest_is_handed_in)
{
    // The refusal is set on quest 638 alone. The note therefore names 638 under the take's index
    // 5, and the hand-in at index 6 adds none, because it deals with quests that were really
    // taken.
    world.edit([](gw::WorldState& state) { state.fair_quests[1].refusal = "Вы уже выполняли это задание сегодня"; });
    auto result = start(fair_run({638, 631}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::CompletedWithFailures{{{5, "не взяты квесты: 638"}}}));
    EXPECT_TRUE(test_support::logged(
        capture,
        "WARN rozuz_ovezoz::sequences::fair: fair-quests: quest 638 not taken: Вы уже выполняли это задание сегодня"));
    world.edit([](gw::WorldState& state) { EXPECT_FALSE(state.fair_quests[1].taken); });
    EXPECT_FALSE(quest_done(638));
    EXPECT_TRUE(quest_done(631)) << "the quest taken is handed in";
    // No hand-in was asked of the quest turned down.
    for (const auto& query : queries("/gameplay/ajax/quest_ajax.php"))
    {
        EXPECT_EQ(query.find("act=2&qid=638"), std::string::npos) << query;
    }
}

TEST_F(WorldFairRun, a_menu_the_quest_giver_turns_down_fails_the_check_with_the_games_words)
{
    // The refusal concerns the whole menu, not one quest, so the check cannot learn what is on
    // offer. It fails the run with the game's words unchanged, and nothing is taken.
    world.edit([](gw::WorldState& state) { state.quest_menu_refusal = "Квесты ярмарки доступны с 5 уровня"; });
    auto result = start(fair_run({638}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Failed{"Квесты ярмарки доступны с 5 уровня"}));
    world.edit([](gw::WorldState& state) { EXPECT_FALSE(state.fair_quests[1].taken); });
}

TEST_F(WorldFairRun, no_quest_giver_on_the_cell_fails_the_check)
{
    // The quest giver is moved off the character's cell 80,50. The run does not walk to it but
    // fails at the check.
    world.edit([](gw::WorldState& state) { state.quest_giver = gw::Cell{1, 1}; });
    auto result = start(fair_run({638}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Failed{"на этой клетке нет квестов"}));
}

// One step a run, each through its executor against the double: what the
// run ends with, the chat line it leaves and what the world shows after.
TEST_F(WorldSequences, single_action_steps_end_as_their_executors_answer)
{
    struct Case
    {
        const char* name;
        // Called unconditionally in each round, so a case without preparation passes the empty
        // lambda `nothing`; calling an empty std::function would throw. `check` may be left empty,
        // because the loop tests it first.
        std::function<void(gw::WorldState&)> setup;
        seq::ActionStep step;
        sq::RunResult result;
        // A line of the run besides its start and end lines; empty: none.
        std::string line;
        std::function<void(const gw::Character&)> check;
    };

    const auto with_scroll = [](gw::WorldState& state) {
        state.characters[0].inventory.push_back(
            {.uid = 811, .name = "Свиток Телепорта", .count = 2, .tab = 28, .w28 = 22});
    };
    const auto nothing = [](gw::WorldState&) {
    };
    const std::string no_scroll = "нет Свитка Телепорта в инвентаре";
    const std::vector<Case> cases = {
        {"a teleport scroll carried",
         with_scroll,
         seq::TeleportScroll{.walk_on_failure = false, .destination = 7},
         sq::result::Completed{},
         "",
         [](const gw::Character& c) {
             const auto scroll = std::ranges::find(c.inventory, std::string("Свиток Телепорта"), &gw::Item::name);
             ASSERT_NE(scroll, c.inventory.end());
             EXPECT_EQ(scroll->count, 1u);
         }},
        {"no teleport scroll",
         nothing,
         seq::TeleportScroll{.walk_on_failure = false},
         sq::result::Failed{no_scroll},
         "",
         {}},
        {"no teleport scroll, walking instead",
         nothing,
         seq::TeleportScroll{.walk_on_failure = true},
         sq::result::Completed{},
         no_scroll + "; иду пешком",
         {}},
        {"an item not carried",
         nothing,
         seq::UseItem{.item = "sushi", .count = 1},
         sq::result::Failed{"«Суши» нет в инвентаре"},
         "",
         {}},
        {"a consumable set that is gone",
         nothing,
         seq::UseSet{.deadline = std::nullopt, .set_id = "gone", .optional = false},
         sq::result::Failed{"набор упивки не найден (удалён?)"},
         "",
         {}},
        {"an optional consumable set that is gone",
         nothing,
         seq::UseSet{.deadline = std::nullopt, .set_id = "gone", .optional = true},
         sq::result::CompletedWithFailures{{{0, "набор упивки не найден (удалён?)"}}},
         "",
         {}},
        {"an ability offered",
         [](gw::WorldState& state) { state.characters[0].berserker = true; },
         seq::UseAbility{.ability = 3},
         sq::result::Completed{},
         "",
         [](const gw::Character& c) {
             // The ability's number in the step, 3, and the code of the effect it leaves, 40, are
             // different numberings. The check looks at the world's effects, so it proves that the
             // game applied it.
             EXPECT_TRUE(std::ranges::any_of(c.effects, [](const gw::Effect& e) { return e.code == 40; }));
         }},
        {"an ability not offered",
         nothing,
         seq::UseAbility{.ability = 3},
         sq::result::Failed{"абилити «Берсеркер» недоступна (откат / заряды / склонность)"},
         "",
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one world, so the inventory, including the fixture's cups, and the
        // ability flag are reset before each setup. Otherwise the scroll left from the first case
        // would make the "no teleport scroll" case succeed.
        world.edit([&](gw::WorldState& state) {
            state.characters[0].inventory.clear();
            state.characters[0].berserker = false;
            c.setup(state);
        });
        const auto before = chat_lines().size();
        auto sequence = castle_trip();
        sequence.silent = true;
        sequence.steps = {c.step};
        auto result = start(sequence);
        EXPECT_EQ(finish(result), c.result);
        auto lines = chat_lines();
        // chat_lines covers the whole test, so the lines that earlier cases left are cut off by
        // the count taken before the start. Lines the run posts about itself are dropped next,
        // which leaves the step's own line or none.
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("Последовательность «"); });
        EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        if (c.check)
        {
            c.check(*world.character(NICK));
        }
    }
}

TEST_F(WorldSequences, a_bliss_step_checking_tiredness_asks_the_game_only_when_the_count_is_not_zero)
{
    const std::string potion = "Зелье Блаженства";

    struct Case
    {
        const char* name;
        std::uint8_t counted; // the client's own count, not read from the game
        std::uint8_t in_game;
        std::uint32_t left;
    };

    // In each round the client's count and the game's value differ, so the potions left show which
    // one decided. With 0 counted and 70 in the game both potions remain; had the step asked the
    // game, one would be gone.
    for (const auto& c : {
             Case{"counted 0%: skipped without asking the game", 0, 70, 2},
             Case{"counted 30%, the game says 0%: skipped", 30, 0, 2},
             Case{"counted 30%, the game says 70%: drunk", 30, 70, 1},
         })
    {
        SCOPED_TRACE(c.name);
        world.edit([&](gw::WorldState& state) {
            state.characters[0].tiredness = c.in_game;
            state.characters[0].inventory = {
                {.uid = 905, .name = potion, .count = 2, .tab = 27, .durability = 1, .magicreform = true}};
        });
        {
            // The inner block frees the player state before the run starts, as the step needs the
            // same lock to read the count.
            auto player = rozuz_ovezoz::locks::lock_named(harness.context().proxy_state->player_state, "test");
            player->fatigue_known = true;
            player->fatigue = c.counted;
            player->fatigue_estimated = true;
        }
        auto sequence = castle_trip();
        sequence.silent = true;
        sequence.steps = {seq::DrinkBliss{.optional = false, .check_tiredness = true}};
        auto result = start(sequence);
        EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
        const auto inventory = world.character(NICK)->inventory;
        const auto held = std::ranges::find(inventory, potion, &gw::Item::name);
        EXPECT_EQ(held == inventory.end() ? 0U : held->count, c.left);
    }
}

TEST_F(WorldSequences, a_teleport_scroll_that_was_not_used_is_not_tried_again)
{
    world.edit([](gw::WorldState& state) {
        state.characters[0].inventory = {{.uid = 811, .name = "Свиток Телепорта", .count = 2, .tab = 28, .w28 = 22}};
    });
    // The inventory does not open, so the scroll is not read.
    world.script_fault({.kind = gw::FaultKind::Unavailable, .path = "/main.php", .count = 50});
    auto sequence = castle_trip();
    sequence.silent = true;
    sequence.steps = {seq::TeleportScroll{.walk_on_failure = false, .destination = 7}};
    auto result = start(sequence);
    const auto got = finish(result);
    const auto* failed = std::get_if<sq::result::Failed>(&got);
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->text.starts_with("Свиток Телепорта: ")) << failed->text;
    const auto inventory = world.character(NICK)->inventory;
    // Read from the double's own state and not over the network, so the scripted fault does not
    // affect it. Both scrolls are still there.
    ASSERT_EQ(inventory.size(), 1U);
    EXPECT_EQ(inventory.front().count, 2U);
    EXPECT_FALSE(std::ranges::any_of(capture.lines(), [](const std::string& line) {
        return line.find("retrying") != std::string::npos && line.find("Свиток Телепорта") != std::string::npos;
    })) << "sent once";
}

TEST_F(WorldSequences, a_runs_warning_lines_carry_the_alert_mark_and_no_run_kind)
{
    // Enables the loadout with a scroll the character does not own, which the last case needs for
    // its warning. The first two cases have no belt step and are not affected.
    want_a_scroll_in_the_pocket();

    struct Case
    {
        std::string name;
        std::vector<seq::ActionStep> steps;
        std::string line;
    };

    const std::vector<Case> cases = {
        {"a castle buff bought",
         {seq::EnterBuilding{.building = 0},
          seq::CastleBuff{.effects = {3, 7}, .vcode = std::nullopt},
          seq::LeaveBuilding{.building = 0}},
         "Башня магов: куплено эффектов — 2, потрачено 90 NV"},
        {"a teleport scroll missing, walking instead",
         {seq::TeleportScroll{.walk_on_failure = true}},
         "нет Свитка Телепорта в инвентаре; иду пешком"},
        {"no scroll for the pocket", {seq::BeltPocket{}}, "Пояс+Карман: подходящего свитка нет — карман пуст"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto sequence = castle_trip();
        sequence.chat_kind = 1;
        sequence.steps = c.steps;
        auto result = start(sequence);
        EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
        ASSERT_TRUE(eventually([&] { return alerts_of_lines(c.line).size() == 1; }, 5s));
        // The pair is alert, then "m". A step's warning has the alert and no "m" even though the
        // run has kind 1, while the completion line has it the other way round.
        EXPECT_EQ(alerts_of_lines(c.line), (std::vector<std::pair<bool, bool>>{{true, false}}));
        EXPECT_EQ(
            alerts_of_lines("Последовательность «Замок» выполнена."),
            (std::vector<std::pair<bool, bool>>{{false, true}}))
            << "the run's own lines keep its kind";
        // Cleared after each case because the completion line reads the same in all of them. Left
        // in the sink, it would be found twice in the next round.
        harness.sink->clear();
    }
}

TEST_F(WorldSequences, a_runs_failure_and_refusal_lines_are_warnings_of_its_chat_kind)
{
    for (const std::uint8_t kind : {std::uint8_t{1}, std::uint8_t{0}})
    {
        SCOPED_TRACE(int{kind});
        harness.sink->clear();
        auto failing = castle_trip();
        failing.chat_kind = kind;
        failing.steps = {seq::Unavailable{.label = "Нет такого"}};
        auto failed = start(failing);
        EXPECT_EQ(finish(failed), sq::RunResult(sq::result::Failed{"функция недоступна в этой сборке"}));
        ASSERT_TRUE(eventually([&] { return alerts_of_lines("Последовательность «Замок» прервана").size() == 1; }, 5s));
        EXPECT_EQ(
            alerts_of_lines("Последовательность «Замок» прервана"),
            (std::vector<std::pair<bool, bool>>{{true, kind != 0}}));

        auto waiting = castle_trip();
        waiting.steps = {seq::PauseSeconds{.seconds = 60}};
        auto result = start(waiting);
        auto other = castle_trip();
        other.name = "Другая";
        other.chat_kind = kind;
        // Sent straight into the runner's channel. start_sequence would refuse at once with an
        // error to its caller, whereas here the runner itself has to refuse and post the line
        // under test. The line follows the kind of the refused run, not of the active one.
        ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Run{.sequence = other, .done = {}}));
        const std::string refused = "Последовательность «Другая» не запущена";
        ASSERT_TRUE(eventually([&] { return alerts_of_lines(refused).size() == 1; }, 5s));
        EXPECT_EQ(alerts_of_lines(refused), (std::vector<std::pair<bool, bool>>{{true, kind != 0}}));
        ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Stop{}));
        EXPECT_EQ(finish(result), sq::RunResult(sq::result::Stopped{}));
    }
}

TEST_F(WorldSequences, a_pocket_that_already_holds_a_scroll_is_not_reported_empty)
{
    want_a_scroll_in_the_pocket();
    // The wanted scroll is neither in the inventory nor needed, since the pocket already holds it.
    // The step must look at the pocket before it reports that no scroll was found.
    world.edit([](gw::WorldState& state) { state.characters[0].pocket = "Свиток Небывалый"; });
    auto sequence = castle_trip();
    sequence.steps = {seq::BeltPocket{}};
    auto result = start(sequence);
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    // The completion line comes after any line of the step, so once it has arrived the absence of
    // a pocket line means something.
    ASSERT_TRUE(eventually([&] { return !alerts_of_lines("Последовательность «Замок» выполнена.").empty(); }, 5s));
    EXPECT_TRUE(alerts_of_lines("Пояс+Карман:").empty());
    EXPECT_EQ(world.character(NICK)->pocket, "Свиток Небывалый");
}

TEST_F(WorldSequences, a_belt_and_pocket_step_with_the_loadout_off_sends_nothing)
{
    // The request list must start empty, since the test takes any request at all as a failure. The
    // loadout is off because want_a_scroll_in_the_pocket is not called.
    world.clear_requests();
    auto sequence = castle_trip();
    sequence.steps = {seq::BeltPocket{}};
    auto result = start(sequence);
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    EXPECT_TRUE(world.requests().empty());
}

TEST_F(WorldSequences, commands_during_a_held_action_mark_one_pause_and_refuse_another_run)
{
    hold_deferred(true);
    auto sequence = castle_trip();
    sequence.steps = {seq::EquipComplect{.name = "Замковый", .optional = false}};
    auto result = start(sequence);
    ASSERT_TRUE(eventually([&] { return deferred_waiting() == 1; }));
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Pause{}));
    }
    auto other = castle_trip();
    other.name = "Другая";
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Run{.sequence = other, .done = {}}));
    const std::string refused = "Последовательность «Другая» не запущена: уже выполняется другая.";
    // Commands are taken in the order they were sent, so this refusal also shows that both pauses
    // before it have been handled. The counts further down depend on that.
    ASSERT_TRUE(eventually([&] { return std::ranges::count(chat_lines(), refused) == 1; }));
    EXPECT_EQ(run_state()["name"], "Замок") << "the active run is untouched";
    EXPECT_EQ(run_state()["pauseRequested"], true);
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Stop{}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Stopped{}));

    const auto lines = capture.lines();
    EXPECT_EQ(
        std::ranges::count_if(
            lines,
            [](const std::string& line) {
                return line.find("sequence «Замок»: pause requested") != std::string::npos;
            }),
        1);
    const auto states = harness.events_named("sequences:state");
    // Counts published states that have a pause requested while still running. The first Pause
    // publishes one; a second that published again would make it two.
    EXPECT_EQ(
        std::ranges::count_if(
            states,
            [](const auto& event) {
                const auto& run = event.payload["run"];
                return run["pauseRequested"] == true && run["phase"] == "running";
            }),
        1)
        << "the second pause publishes nothing";
}

TEST_F(WorldSequences, a_quiet_run_takes_no_pause)
{
    auto sequence = castle_trip();
    sequence.quiet = true;
    // 100 s of the runner's clock are a second here.
    sequence.steps = {seq::PauseSeconds{.seconds = 100}};
    auto result = start(sequence);
    // The pause text shows that the step has begun, so the command arrives in the middle of it,
    // with about a second of real time left. The run must then end by itself, without waiting for
    // a Resume.
    ASSERT_TRUE(eventually([&] { return run_state()["detail"] == "Пауза 100 с"; }));
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Pause{}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    EXPECT_EQ(run_state()["phase"], "done");
    const auto states = harness.events_named("sequences:state");
    EXPECT_TRUE(std::ranges::none_of(states, [](const auto& event) {
        return event.payload["run"]["pauseRequested"] == true || event.payload["run"]["phase"] == "paused";
    }));
}

TEST_F(WorldSequences, a_stop_while_the_action_is_deferred_ends_stopped_and_nothing_reaches_the_game)
{
    hold_deferred(true);
    auto sequence = castle_trip();
    sequence.steps = {seq::EquipComplect{.name = "Замковый", .optional = false}};
    auto result = start(sequence);
    ASSERT_TRUE(eventually([&] { return deferred_waiting() == 1; }));
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Stop{}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Stopped{}));
    // Read right after the result: the action has to leave the queue before the run reports that
    // it stopped.
    EXPECT_EQ(deferred_waiting(), 0u) << "the stop took the action back";
    // Releasing the queue and draining it gives a forgotten action the chance to run. Without
    // these two steps the checks below would pass even if the action were still waiting.
    hold_deferred(false);
    drain();
    EXPECT_EQ(world.character(NICK)->worn_complect, "");
    EXPECT_TRUE(world.requests().empty()) << "the action never went to the dispatcher";
}

TEST_F(WorldSequences, a_pause_taken_during_the_last_step_is_not_needed)
{
    hold_deferred(true);
    auto sequence = castle_trip();
    sequence.steps = {seq::EquipComplect{.name = "Замковый", .optional = false}};
    auto result = start(sequence);
    ASSERT_TRUE(eventually([&] { return deferred_waiting() == 1; }));
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Pause{}));
    // The queue is released only after the request is visible, so the pause surely falls within
    // the last step. With no step behind it there is nothing to hold.
    ASSERT_TRUE(eventually([&] { return run_state()["pauseRequested"] == true; }));
    hold_deferred(false);
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    EXPECT_EQ(world.character(NICK)->worn_complect, "Замковый");
    EXPECT_EQ(run_state()["phase"], "done");
    // This line is the last of the run, so a player who asked for a pause learns why none came.
    // The pause state is back at NotPaused for the next run.
    EXPECT_EQ(chat_lines().back(), "Пауза не понадобилась: последовательность «Замок» завершилась.");
    EXPECT_EQ(*rozuz_ovezoz::locks::lock_named(sequences().pause, "test"), sq::PauseState::NotPaused);
}

TEST_F(WorldSequences, a_failing_complect_is_retried_after_two_five_and_ten_seconds_then_given_up)
{
    // A second of the runner's clock lasts 50 ms here: 120 s are 6 s.
    constexpr int DIVISOR = 20;
    // Replaces the fixture's 100, which makes the waits five times longer. The 120 s then last 6
    // s, so the double's answering time uses up less of the schedule.
    sequences().time_divisor.store(DIVISOR);
    std::mutex guard;
    int sends = 0;
    world.observe([&](const gw::WorldRequest& request) {
        // Picks out the request that puts the set on. Each one arms a single refusal, so no
        // attempt succeeds while the other main page requests between them are left for normal
        // answers.
        if (request.field("get_id") == "57")
        {
            const std::scoped_lock lock(guard);
            ++sends;
            world.script_fault({.kind = gw::FaultKind::Refused, .path = "/main.php", .count = 1});
        }
    });
    auto sequence = castle_trip();
    sequence.steps = {seq::EquipComplect{.name = "Замковый", .optional = false}};
    const auto started = std::chrono::steady_clock::now();
    auto result = start(sequence);
    const auto ended = finish(result, 60s);
    const auto took = std::chrono::steady_clock::now() - started;
    world.observe({});
    const auto* failed = std::get_if<sq::result::Failed>(&ended);
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->text.starts_with("комплект «Замковый»: ")) << failed->text;
    EXPECT_GE(took, std::chrono::milliseconds(120'000 / DIVISOR)) << "given up only after 120 s";

    // The pauses between the attempts, as the runner names them; an attempt
    // on the double takes a while, so only the first few fit in 120 s.
    std::vector<std::string> pauses;
    for (const auto& line : capture.lines())
    {
        const auto at = line.find("failed (");
        const auto in = line.find("— retrying in ");
        if (line.find("sequence: complect «Замковый»") != std::string::npos && at != std::string::npos &&
            in != std::string::npos)
        {
            // The view's size is in bytes, which is right for substr although the dash takes three
            // bytes in UTF-8. What remains is the wait itself, such as "2 s".
            pauses.push_back(line.substr(in + std::string_view("— retrying in ").size()));
        }
    }
    const std::vector<std::string> schedule = {"2 s", "5 s", "10 s", "10 s", "10 s"};
    ASSERT_GE(pauses.size(), 2u);
    for (std::size_t i = 0; i < pauses.size(); ++i)
    {
        // The first two pauses are compared in any case, and from the third on the final one is
        // left out. With four pauses, numbers 1 to 3 are checked and the fourth is not. The five
        // schedule entries are enough for up to six pauses.
        if (i + 1 < pauses.size() || i < 2)
        {
            EXPECT_EQ(pauses[i], schedule.at(i)) << "pause " << i + 1;
        }
    }
    const std::scoped_lock lock(guard);
    // Each failed attempt but the last is followed by a pause, so three pauses mean four sends.
    // The counter is shared with the observer and is read under its mutex.
    EXPECT_EQ(static_cast<std::size_t>(sends), pauses.size() + 1) << "one send more than pauses";
}

TEST_F(WorldSequences, an_entry_answered_with_another_page_five_times_is_sent_a_sixth_time_and_enters)
{
    std::mutex guard;
    int entries = 0;
    world.observe([&](const gw::WorldRequest& request) {
        if (request.field("go") == "dep")
        {
            const std::scoped_lock lock(guard);
            // The first five entries are each answered with a refusal and the sixth is left alone.
            // The count of exactly 6 at the end also shows that nothing is sent once the entry has
            // worked.
            if (++entries <= 5)
            {
                world.script_fault({.kind = gw::FaultKind::Refused, .path = "/main.php", .count = 1});
            }
        }
    });
    auto sequence = castle_trip();
    sequence.steps = {seq::EnterBuilding{.building = 0}};
    auto result = start(sequence);
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    world.observe({});
    EXPECT_EQ(world.character(NICK)->place, gw::Place::TileBuilding);
    const std::scoped_lock lock(guard);
    EXPECT_EQ(entries, 6);
}

TEST_F(WorldSequences, an_entry_whose_request_fails_ends_the_step_without_a_retry)
{
    std::atomic<bool> faulted = false;
    world.observe([&](const gw::WorldRequest& request) {
        // Unavailable makes the request itself fail, unlike the Refused answers of the test
        // before, and the large count keeps the page down for later requests. That difference
        // decides: a wrong page is tried again, a failed request ends the step.
        if (request.field("go") == "dep" && !faulted.exchange(true))
        {
            world.script_fault({.kind = gw::FaultKind::Unavailable, .path = "/main.php", .count = 1000});
        }
    });
    auto sequence = castle_trip();
    sequence.steps = {seq::EnterBuilding{.building = 0}};
    auto result = start(sequence);
    const auto got = finish(result);
    world.observe({});
    const auto* failed = std::get_if<sq::result::Failed>(&got);
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->text.starts_with("вход в замок: вход не выполнен: ")) << failed->text;
    const auto lines = capture.lines();
    EXPECT_FALSE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.find("enter-building: attempt") != std::string::npos;
    }));
}

TEST_F(WorldSequences, a_castle_buff_answered_after_a_stop_is_still_posted)
{
    // The observer sees the purchase before it is answered, so the 300 ms stall applies to this
    // very request and the Stop arrives within it. The money is spent in the game by then, so the
    // line must be posted although the run ends as stopped.
    world.observe([&](const gw::WorldRequest& request) {
        if (request.path == "/gameplay/ajax/castle_ajax.php" && request.field("action") == "mtowerApply")
        {
            // The Stop comes while the purchase is on its way.
            world.script_fault(
                {.kind = gw::FaultKind::Stall,
                 .path = request.path,
                 .count = 1,
                 .stall = std::chrono::milliseconds(300)});
            (void)control::send_sequence_command(sequences(), sq::command::Stop{});
        }
    });
    auto sequence = castle_trip();
    sequence.steps = {seq::EnterBuilding{.building = 0}, seq::CastleBuff{.effects = {3, 7}, .vcode = std::nullopt}};
    auto result = start(sequence);
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Stopped{}));
    const std::string bought = "Башня магов: куплено эффектов — 2, потрачено 90 NV";
    // Polled, because the answer to the purchase may come after the run has already reported that
    // it stopped.
    EXPECT_TRUE(eventually([&] { return std::ranges::count(chat_lines(), bought) == 1; }));
    world.observe({});
    EXPECT_EQ(world.character(NICK)->money, 410u);
}

TEST_F(WorldSequences, the_character_is_located_by_the_map_page_and_the_player_state)
{
    // Fetching the map gives the client both positions that are compared here, the page's and the
    // player state's. It also fills map_page, whose value() further down would throw if no page
    // had been seen.
    show_map();
    const auto here = rozuz_ovezoz::stores::player_state::tile_label_at(80, 50);
    ASSERT_TRUE(here);
    const auto found = readers::locate_character(harness.context());
    EXPECT_TRUE(found.on_map_page);
    EXPECT_EQ(found.map_page_tile, here);
    EXPECT_EQ(found.player_tile, here);

    struct Case
    {
        std::uint16_t x;
        std::uint16_t y;
        bool looked_up;
    };

    // The last cell that is looked up is 179,113. One step further in either direction, x of 180
    // or y of 114, gives no tile instead of a wrong label.
    for (const auto& c : {Case{179, 113, true}, Case{180, 0, false}, Case{0, 114, false}})
    {
        rozuz_ovezoz::locks::write_named(harness.context().movement->map_page, "test")->value().current_pos = {
            .x = c.x,
            .y = c.y};
        EXPECT_EQ(readers::map_page_tile(harness.context()).has_value(), c.looked_up) << c.x << "," << c.y;
    }
}

// Bait series: the double draws a bot fight for every «Приманка Для Ботов»
// used; the player's side of each fight is played by `end_fights`.
class WorldSeries : public WorldSequences
{
protected:
    WorldSeries()
    {
        // Five baits, appended behind the cups, so inventory.back() reaches them. Each one used
        // leaves a fight that has to be ended before the next repetition.
        world.edit([](gw::WorldState& state) {
            state.characters[0].inventory.push_back(
                {.uid = 904, .name = "Приманка Для Ботов", .count = 5, .im = 6, .durability = 1, .usable = true});
        });
        // Noon on the server: far from the bots' break.
        anchor_clock(12 * 3600);
    }

    // A test can end early at a fatal assertion with the thread still running. It has to be joined
    // here, while the world and the harness it uses still exist; destroying a joinable std::thread
    // would end the process.
    ~WorldSeries() override
    {
        stop_ending_fights();
    }

    // The clock takes milliseconds of the day. Noon is 43,200,000, and even a full day of
    // 86,400,000 fits in 32 bits.
    void anchor_clock(std::uint32_t seconds_of_day)
    {
        rozuz_ovezoz::session::server_clock::anchor_server_clock(
            *harness.context().server_clock,
            seconds_of_day * 1000);
    }

    // Closes each fight the character gets into and shows the map again,
    // collecting the fight ids. A page of the fight that reaches the client
    // after the map's keeps the run waiting on a fight already over, so while
    // the run waits on one that the game no longer has, the map is shown
    // again, as a player would look at the game once more.
    void end_fights()
    {
        // Runs beside the test until stop_ending_fights. The fight is closed inside the edit, but
        // the page is fetched after the edit has returned. The id is recorded after that fetch.
        // The second branch asks for the map at most about every 500 ms and only while the run
        // says it waits for a fight.
        ender_ = std::thread([this] {
            auto looked = std::chrono::steady_clock::now();
            while (!stopping_.load())
            {
                std::string ended;
                world.edit([&](gw::WorldState& state) {
                    if (const auto fight = gw::battle::fight_of(state, NICK))
                    {
                        // The id is copied before the fight is ended, and the string left empty
                        // means that there was no fight in this pass.
                        ended = fight->fight_id;
                        gw::battle::end_fight(state, NICK);
                    }
                });
                if (!ended.empty())
                {
                    (void)harness.get("/main.php");
                    looked = std::chrono::steady_clock::now();
                    const std::scoped_lock lock(mutex_);
                    fights_.push_back(ended);
                }
                else if (
                    std::chrono::steady_clock::now() - looked > 500ms &&
                    run_state()["detail"] == "Идёт бой — завершите его")
                {
                    (void)harness.get("/main.php");
                    looked = std::chrono::steady_clock::now();
                }
                std::this_thread::sleep_for(5ms);
            }
        });
    }

    // Can be called more than once: tests call it before reading the fights and the destructor
    // calls it again, when the thread is no longer joinable. The stop flag is not reset, so
    // end_fights works once per fixture.
    void stop_ending_fights()
    {
        stopping_.store(true);
        if (ender_.joinable())
        {
            ender_.join();
        }
    }

    // Answers a copy made under the lock, so the caller can go through it while the thread is
    // still adding fights.
    std::vector<std::string> fights()
    {
        const std::scoped_lock lock(mutex_);
        return fights_;
    }

    // A stack that is used up may be gone from the inventory, which counts as 0 baits left.
    std::uint32_t baits_left()
    {
        const auto character = world.character(NICK);
        const auto bait = std::ranges::find(character->inventory, std::string("Приманка Для Ботов"), &gw::Item::name);
        return bait == character->inventory.end() ? 0 : bait->count;
    }

    std::uint32_t bait_fights()
    {
        std::uint32_t count = 0;
        world.edit([&](gw::WorldState& state) { count = state.bait_fights; });
        return count;
    }

    [[nodiscard]] bool logged(std::string_view text) const
    {
        return std::ranges::any_of(capture.lines(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // Built by the series builder itself and not from castle_trip, so the name «Приманка Для Ботов
    // ×3» and the progress texts that tests compare come from the real code.
    static seq::ActionSequence bait_series(std::uint16_t count)
    {
        return ruzad_ived::plugins::sequences::series::build_series_sequence(
            ruzad_ived::plugins::recurring::settings::recurring_action::Bait{},
            count,
            1,
            0);
    }

private:
    std::atomic<bool> stopping_{false};
    // Members are destroyed in reverse order, so the mutex and the list go before this thread. The
    // join in the destructor is what keeps the thread from using them after that.
    std::thread ender_;
    std::mutex mutex_;
    std::vector<std::string> fights_;
};

TEST_F(WorldSeries, a_bait_series_of_three_draws_three_fights_and_ends_with_its_count)
{
    // Started before the run, because the first bait draws a fight at once and the run does not go
    // on while that fight lasts.
    end_fights();
    auto result = start(bait_series(3));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    // The run can finish before the thread has noted the last fight. Joining it lets the current
    // pass finish, so the list is complete when it is read below.
    stop_ending_fights();
    EXPECT_EQ(bait_fights(), 3u);
    const auto ended = fights();
    ASSERT_EQ(ended.size(), 3u) << "each repetition waited for its fight to end";
    EXPECT_NE(ended[0], ended[1]);
    EXPECT_NE(ended[1], ended[2]);
    EXPECT_EQ(baits_left(), 2u);
    EXPECT_EQ(run_state()["phase"], "done");
    EXPECT_EQ(run_state()["detail"], "Выполнено — использовано 3/3");
    const auto lines = chat_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Последовательность «Приманка Для Ботов ×3» выполнена: использовано 3/3.");
    EXPECT_TRUE(logged("sequence: «Приманка Для Ботов» 3/3 connected"));
}

TEST_F(WorldSeries, running_out_of_bait_in_a_limited_series_fails_with_the_progress)
{
    // One bait for three repetitions: the first is used and its fight ended, the second finds
    // none. The text therefore says 1 of 3, and the run fails instead of ending as done.
    world.edit([](gw::WorldState& state) { state.characters[0].inventory.back().count = 1; });
    end_fights();
    auto result = start(bait_series(3));
    EXPECT_EQ(
        finish(result),
        sq::RunResult(sq::result::Failed{"нет «Приманка Для Ботов» в инвентаре (использовано 1/3)"}));
    EXPECT_EQ(bait_fights(), 1u);
}

TEST_F(WorldSeries, a_stop_while_the_bait_is_deferred_takes_it_back)
{
    hold_deferred(true);
    auto result = start(bait_series(3));
    ASSERT_TRUE(eventually([&] { return deferred_waiting() == 1; }));
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Stop{}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Stopped{}));
    EXPECT_EQ(deferred_waiting(), 0u);
    // Released and drained after the stop, so a bait still in the queue would be laid now. Five
    // baits and no fight show that it was taken back.
    hold_deferred(false);
    drain();
    EXPECT_EQ(baits_left(), 5u);
    EXPECT_EQ(bait_fights(), 0u);
}

TEST_F(WorldSeries, a_bait_in_the_bots_break_waits_for_three_past_the_hour)
{
    // 14:58:20: 280 s to 15:03, 2.8 s of the test's clock.
    anchor_clock(14 * 3600 + 58 * 60 + 20);
    auto result = start(bait_series(1));
    // The count 0/1 in the text shows that the wait comes before the bait is laid. The state must
    // be seen and the Stop sent within the 2.8 s, or the bait would be used after all.
    ASSERT_TRUE(eventually([&] {
        const auto run = run_state();
        return run.is_object() &&
               run["detail"] == "Приманка Для Ботов ×0/1: ждём 15:03 — с :57 до :03 боты не нападают";
    }));
    EXPECT_EQ(bait_fights(), 0u) << "nothing laid during the break";
    ASSERT_TRUE(control::send_sequence_command(sequences(), sq::command::Stop{}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Stopped{}));
    EXPECT_EQ(baits_left(), 5u);
    // The end of the wait, 15:03, is worked out from the anchored server clock, so it does not
    // depend on the time of day at which the test runs.
    EXPECT_TRUE(logged("sequence: «Приманка Для Ботов» waiting out the bot break until 15:03"));
}

} // namespace

} // namespace world_sequences_test
