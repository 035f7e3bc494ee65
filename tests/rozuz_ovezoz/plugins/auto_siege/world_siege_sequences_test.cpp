// The siege steps on the real runner and engine against the game world
// double: the wait hears the tower's announcement in the chat, the join
// files the application, the auto-siege reads and raises the bid before the
// draws on the server's clock, and the draw sends the character into the
// fight or leaves it out.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/click_pause.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/records/heard.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/reader.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/plugins/auto_siege/siege.hpp"
#include "support/game_world/plugins/battle/battle.hpp"
#include "support/sanitizers.hpp"

namespace world_siege_sequences_test
{

namespace
{

namespace gw = test_support::game_world;
namespace sq = rozuz_ovezoz::sequences;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace control = rozuz_ovezoz::sequences::control;
namespace reader = rozuz_ovezoz::plugins::chat::reader;
using namespace std::chrono_literals;

// Nick of the character the whole fixture plays. The world is logged in with it, and the draw, the
// end of the fight and the lookups among the tower's requests all match on it.
constexpr std::string_view NICK = "Защитник";
// Name the engine shows for target 0. draw_when_waiting builds the status it waits for from this
// name, so it works only for runs against that target.
constexpr std::string_view FORPOST = "Форпост без артефактов";

// Milliseconds since the epoch, the unit of AwaitSiege::siege_at. The steps use two clocks: the
// wait for the announcement goes by this wall clock, the draws by the server's time of day set
// through anchor_clock. Moving one does not move the other.
std::uint64_t wall_ms()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Time of day in milliseconds, as anchor_clock takes it: at(6, 44, 52) is 24292 s, so 24292000.
// The last second of a day gives 86399000, well within 32 bits.
constexpr std::uint32_t at(std::uint32_t h, std::uint32_t m, std::uint32_t s)
{
    return (h * 3600 + m * 60 + s) * 1000;
}

// Each test gets a fresh engine, game world and tower. WorldEngine is a base, so the harness and
// the world are built before the members below and outlive them; the constructor and the helper
// thread rely on that.
class WorldSiegeRun
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldSiegeRun()
        : WorldEngine({.nick = std::string(NICK)})
    {
        // With every pause at zero, the run's pacing adds no random or fixed delay to the timings
        // the tests rely on. The lock is held for this one statement.
        auto& sequences = *harness.context().sequences;
        *rozuz_ovezoz::locks::lock_named(sequences.pacing, "test") =
            sq::Pacing{.min_ms = 0, .max_ms = 0, .fixed_ms = 0};
        sequences.time_divisor.store(100);
        siege_ = std::make_shared<gw::siege::Siege>();
        // Two rivals for two places, with bids of 3000 and 1000. The character has to beat the
        // lower one to be drawn. The tower is filled before it is installed; afterwards the tests
        // change it only inside world.edit, because the world shares the same object.
        siege_->tower.requests = {{.nick = "", .money = 3000}, {.nick = "", .money = 1000}};
        siege_->tower.fighters = 2;
        gw::siege::install(world, siege_);
        // The first chat reply after the login is the backlog.
        read_chat();
    }

    // The flag has to be set before the join: if no battle page ever came, the helper loop would
    // otherwise run for good and the join would hang. The join itself is needed because destroying
    // a joinable std::thread ends the program, and because the thread uses this fixture and its
    // world.
    ~WorldSiegeRun() override
    {
        stopping_.store(true);
        if (ender_.joinable())
        {
            ender_.join();
        }
    }

    // One chat poll read by the chat frame reader and its line pipeline.
    void read_chat()
    {
        auto& context = harness.context();
        // Copies the client handle out of its slot, so the slot is not held while the request is
        // on its way.
        auto client = *rozuz_ovezoz::locks::read_named(
            context.proxy_state->upstream_client,
            rozuz_ovezoz::proxy_state::slot::UPSTREAM_CLIENT);
        rozuz_ovezoz::http::Request request;
        request.url =
            rozuz_ovezoz::upstream::hosts::upstream_url(*context.upstream_hosts, "ch.php?0.000000000&show=1&fyo=0");
        request.headers.push_back(
            {"Referer", rozuz_ovezoz::upstream::hosts::upstream_main_base(*context.upstream_hosts) + "/game.php"});
        auto reply = client->fetch(std::move(request));
        // ASSERT leaves only this function, so a failed poll marks the test as failed but the
        // caller goes on. It can stand here because the function returns void.
        ASSERT_TRUE(reply);
        // The same chat_ goes into each poll, so the reader can tell the backlog of the first one
        // from lines that come later. A new state per call would make each poll a first one.
        reader::read_chat_script(
            chat_,
            rozuz_ovezoz::plugins::chat::init_ports::chat_reader_ports(context),
            reply->body);
    }

    void anchor_clock(std::uint32_t ms_of_day)
    {
        rozuz_ovezoz::session::server_clock::anchor_server_clock(*harness.context().server_clock, ms_of_day);
    }

    // Starts a run and hands back the receiving end of its result; the sending end goes to the
    // engine. The call does not wait for the run, so a test can act on the world in the meantime
    // and collect the outcome later with finish.
    rt::OneshotReceiver<sq::RunResult> start(std::vector<seq::ActionStep> steps)
    {
        seq::ActionSequence sequence{
            .return_span = std::nullopt,
            .id = "test-siege",
            .name = "Осада",
            .steps = std::move(steps),
            .quiet = false,
            .unattended = false,
            .silent = false,
            .chat_kind = 0};
        auto [done, result] = rt::oneshot<sq::RunResult>();
        auto started = control::start_sequence(*harness.context().sequences, std::move(sequence), std::move(done));
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        // After a refused start the test goes on.
        EXPECT_TRUE(started) << (started ? "" : started.error());
        return std::move(result);
    }

    // Blocks until the run reports or the limit passes. On a timeout it fails the test and returns
    // a Failed result, so callers can still compare without checking for an empty value. The
    // channel carries one result, so call it once per run.
    static sq::RunResult finish(
        rt::OneshotReceiver<sq::RunResult>& result,
        std::chrono::seconds limit = test_support::WORLD_SETTLE)
    {
        auto got = result.recv_until(rt::Clock::now() + limit);
        EXPECT_TRUE(got.has_value()) << "no run result";
        return got ? *got : sq::RunResult(sq::result::Failed{"no result"});
    }

    // Progress text of the current run, or an empty string when the state holds no run object.
    // That makes it fit for polling before a run has begun and after it has ended.
    [[nodiscard]] std::string detail()
    {
        const auto run = control::read_sequences_state(*harness.context().sequences)["run"];
        return run.is_object() ? run["detail"].get<std::string>() : std::string();
    }

    // Polls for an exact match. A text that comes and goes between two polls is missed, so wait
    // for states the run stays in.
    bool wait_detail(std::string_view text, std::chrono::seconds limit = test_support::WORLD_SETTLE)
    {
        return test_support::wait_for([&] { return detail() == text; }, limit);
    }

    // Takes what the chat was told from the captured log, in log order. The marker "chat: client
    // line: " is 19 characters long, hence the offset; the two must change together.
    [[nodiscard]] std::vector<std::string> chat_lines() const
    {
        std::vector<std::string> out;
        for (const auto& line : capture.lines())
        {
            const auto found = line.find("chat: client line: ");
            if (found != std::string::npos)
            {
                out.push_back(line.substr(found + 19));
            }
        }
        return out;
    }

    [[nodiscard]] bool logged(std::string_view text) const
    {
        return std::ranges::any_of(capture.lines(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // Counts the bid requests that reached the game, whatever it answered. Three of them carry a
    // bid from 0 to 3000 NV.
    [[nodiscard]] std::size_t bid_clicks() const
    {
        return std::ranges::count_if(world.requests(), [](const gw::WorldRequest& request) {
            return request.method == "POST" && request.path == "/gameplay/ajax/event.php" &&
                   request.field("action") == "requestUp";
        });
    }

    // Copies the tower inside world.edit, the same way the tests change it, so that checks work on
    // one snapshot and not on the object the running game is using.
    gw::siege::Tower tower()
    {
        gw::siege::Tower out;
        world.edit([&](gw::WorldState&) { out = siege_->tower; });
        return out;
    }

    // Draws once the run waits for the fight; answers whether the character
    // was sent to fight.
    bool draw_when_waiting()
    {
        EXPECT_TRUE(wait_detail(std::string(FORPOST) + ": жду начала боя"));
        bool drawn = false;
        world.edit([&](gw::WorldState& state) { drawn = gw::siege::draw(state, siege_->tower, NICK); });
        return drawn;
    }

    // Closes the character's fight once the engine has seen its battle page,
    // then shows the tower again, as the game frame would.
    void end_fight_when_seen()
    {
        // A thread of its own, because the test's thread is blocked in finish while the run sits
        // in the fight.
        ender_ = std::thread([this] {
            auto& proxy = *harness.context().proxy_state;
            while (!stopping_.load())
            {
                // There may be no page kind yet, so it is checked before use. Waiting for the
                // battle page makes sure the engine has seen the fight before it is closed.
                const auto kind = rozuz_ovezoz::proxy_state::current_page_kind(proxy);
                if (kind && kind->variant == ruzad_ived::page::PageKind::Variant::Battle)
                {
                    // The fight ends first, so that the page fetched next is no longer the battle.
                    // The flag comes last and means both have been done.
                    world.edit([&](gw::WorldState& state) { gw::battle::end_fight(state, NICK); });
                    (void)harness.get("/main.php");
                    fight_ended_.store(true);
                    return;
                }
                std::this_thread::sleep_for(5ms);
            }
        });
    }

    // First of the members, so it captures the log from the fixture's constructor on; what the
    // WorldEngine base logged while it was built is not in it.
    common::log::ScopedCapture capture;
    std::shared_ptr<gw::siege::Siege> siege_;
    reader::ChatDriverState chat_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> fight_ended_{false};
    // Started at most once per test: assigning to a std::thread that is still joinable ends the
    // program.
    std::thread ender_;
};

TEST_F(WorldSiegeRun, the_wait_hears_the_announcement_the_join_bids_and_the_draw_leads_into_the_fight)
{
    // 61 s before the siege's start on the wall clock.
    const std::uint64_t siege_at = wall_ms() + 61000;
    // The steps run in order, so the join can start only once the wait has completed.
    auto result = start({
        seq::AwaitSiege{.siege_at = siege_at, .target = 0},
        seq::JoinCityDefence{.groups = {}, .limit_nv = 5500, .advance = 1, .bid = true, .target = 0},
    });
    // The minutes are rounded up: 61 s shows as 2. The spare second keeps the text stable while
    // the run starts.
    ASSERT_TRUE(wait_detail("Форпост без артефактов: жду объявления, осада через 2 мин"));
    EXPECT_EQ(tower().requests.size(), 2u) << "no application before the announcement";

    // 06:44:52 on the server: the 06:40 slot draws at 06:45:00.
    anchor_clock(at(6, 44, 52));
    // This only puts the announcement into the game's chat. The engine learns of it from the poll
    // that follows.
    gw::siege::announce(world, 0);
    read_chat();
    const auto heard = rozuz_ovezoz::plugins::auto_siege::last_siege_heard(*harness.context().siege_heard);
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->target, 0);
    EXPECT_TRUE(draw_when_waiting()) << "the character's bid is among the two highest";
    end_fight_when_seen();

    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    EXPECT_TRUE(fight_ended_.load());
    const auto now = tower();
    ASSERT_EQ(now.draws.size(), 1u);
    // The bids are 3000, 3000 and 1000 for two places, so drawing level with the highest rival is
    // enough and the 1000 NV bid is left out.
    EXPECT_EQ(now.draws[0], (std::vector<std::string>{"", std::string(NICK)}));
    const auto own = std::ranges::find(now.requests, std::string(NICK), &gw::siege::TowerRequest::nick);
    ASSERT_NE(own, now.requests.end());
    EXPECT_EQ(own->money, 3000u) << "raised click by click to the highest rival";
    EXPECT_EQ(bid_clicks(), 3u);

    EXPECT_TRUE(logged("auto-siege: «Форпост без артефактов» announced — done waiting"));
    EXPECT_TRUE(logged("auto-siege: tower reloaded after the fight — landed"));
    const auto lines = chat_lines();
    // Cuts the chat from the first siege line up to the line that closes the sequence. The exact
    // comparison below then also catches a line too many, not just a missing one. The 3 defenders
    // are the two rivals and the character.
    const std::vector<std::string> siege_lines(
        std::ranges::find_if(lines, [](const std::string& l) { return l.starts_with("Авто-Осада"); }),
        std::ranges::find_if(lines, [](const std::string& l) {
            return l.starts_with("Последовательность «Осада» вып");
        }));
    EXPECT_EQ(
        siege_lines,
        (std::vector<std::string>{
            "Авто-Осада: заявка принята (Форпост без артефактов) — защитников 3",
            "Авто-Осада: защитников 3, ставлю заранее — ставка 3000 NV"}));
    // The probes and the reload after the fight went through the proxy.
    const auto frames = harness.events_named("frame:reload");
    EXPECT_TRUE(std::ranges::any_of(frames, [](const auto& event) {
        return event.payload == nlohmann::json{{"kind", "fresh"}, {"source", "citydef-joined"}};
    }));
    EXPECT_TRUE(std::ranges::any_of(frames, [](const auto& event) {
        return event.payload.value("source", "") == "auto-siege-after-fight";
    }));
}

TEST_F(WorldSiegeRun, the_clicks_are_discounted_from_a_read_by_the_measured_request_duration)
{
#if defined(KELDMARK_TEST_ASAN) || defined(KELDMARK_TEST_TSAN)
    // The verdict rests on the board fetch taking well under 400 ms besides
    // the slowed clicks, which a sanitized build under load cannot promise.
    GTEST_SKIP() << "the read's timing is checked in the optimised build";
#endif
    // Each bid click and each clock reading takes 600 ms at the game; the
    // engine learns that from a clock reading.
    world.observe([](const gw::WorldRequest& request) {
        if (request.path == "/ch/but.php" || request.field("action") == "requestUp")
        {
            std::this_thread::sleep_for(600ms);
        }
    });
    auto& context = harness.context();
    // This clock reading passes through the slowed observer, which is how the engine comes to
    // measure at least 600 ms per request.
    ASSERT_TRUE(rozuz_ovezoz::session::server_time::resync_server_clock(context));
    EXPECT_GE(context.request_estimate->current_ms(), 600u);
    *rozuz_ovezoz::locks::lock_named(*context.click_pause, "test") =
        rozuz_ovezoz::action_queue::click_pause::ClickPause{.fixed_ms = 0};

    // 4.9 s before the draw: the first read clicks three times (1.8 s), and
    // the next, 3 s out, counts only what the read took besides the clicks
    // after the first. At the default 300 ms a click the read would seem to
    // have taken 1.2 s, too long for another.
    anchor_clock(at(6, 44, 55) + 100);
    auto result = start({
        seq::JoinCityDefence{.groups = {}, .limit_nv = 5500, .advance = 1, .bid = true, .target = 0},
    });
    EXPECT_TRUE(draw_when_waiting());
    world.observe({});
    end_fight_when_seen();
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    EXPECT_EQ(bid_clicks(), 3u);
    // The real verdict of this test, as the three clicks are made in the first read either way.
    // Three clicks take 1800 ms; less two at the measured 600 ms, 600 ms remain as the read's own
    // time, short enough to look again.
    EXPECT_FALSE(logged("not looking again"));
}

TEST_F(WorldSiegeRun, a_bid_over_the_limit_is_told_once_and_the_draw_leaves_the_character_out)
{
    world.edit([&](gw::WorldState&) {
        // One place, held by a bid of 9000 NV against a limit of 2000, so no raise within the
        // limit can win it.
        siege_->tower.requests = {{.nick = "", .money = 9000}};
        siege_->tower.fighters = 1;
    });
    // The first draw has passed a moment ago; the second comes 15 s later.
    anchor_clock(at(6, 45, 45));
    auto result = start({
        seq::JoinCityDefence{.groups = {}, .limit_nv = 2000, .advance = 1, .bid = true, .target = 0},
    });
    EXPECT_FALSE(draw_when_waiting()) << "the first draw";
    // Waits for the countdown to the next draw to replace the old status. Without this the second
    // draw_when_waiting could match the text left from the first and draw too early.
    EXPECT_TRUE(test_support::wait_for(
        [&] { return detail().starts_with("Форпост без артефактов: бой через "); },
        test_support::WORLD_SETTLE));
    EXPECT_FALSE(draw_when_waiting()) << "the second draw";

    const auto outcome = finish(result);
    EXPECT_EQ(
        outcome,
        sq::RunResult(
            sq::result::CompletedWithFailures{{{0, "в бой не отобрали, хотя ставка 0 NV была в первых рядах"}}}));
    EXPECT_EQ(bid_clicks(), 0u) << "a place at 9000 NV is above the 2000 NV limit";
    const auto lines = chat_lines();
    EXPECT_EQ(
        std::ranges::count(
            lines,
            std::string("Авто-Осада: выше моей ставки 1, лимит 2000 NV исчерпан — дальше не повышаю")),
        1)
        << "one line for the draw's several reads";
    // The board holds the rival and the character, and one bid stands above the character's own.
    EXPECT_TRUE(logged("auto-siege: 2 queued, board 2/2"));
    EXPECT_TRUE(logged("Capped { above: 1 }"));
    EXPECT_TRUE(logged("auto-siege: not drawn — the last board before the draw: "));
    EXPECT_EQ(tower().draws.size(), 2u);
}

TEST_F(WorldSiegeRun, a_tower_refusing_the_application_ends_the_step_incomplete_and_the_run_goes_on)
{
    // The character has applied already.
    world.edit([&](gw::WorldState&) { siege_->tower.requests.push_back({.nick = std::string(NICK), .money = 0}); });
    auto result = start({
        seq::JoinCityDefence{.groups = {"g1"}, .limit_nv = 2000, .advance = 0, .bid = false, .target = 2},
        seq::PauseSeconds{.seconds = 0},
    });
    // The failure is kept with the index of its step, 0. A run that had stopped there would end as
    // Failed; this one went on through the pause to its end.
    EXPECT_EQ(
        finish(result),
        sq::RunResult(sq::result::CompletedWithFailures{{{0, "заявка отклонена: Вы уже подали заявку"}}}));
    EXPECT_TRUE(tower().draws.empty());
}

TEST_F(WorldSiegeRun, a_tower_taking_applications_ends_the_wait_without_an_announcement)
{
    // 31 s after the siege's start: the first tower look is due at once.
    auto result = start({seq::AwaitSiege{.siege_at = wall_ms() - 31000, .target = 1}});
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    // The second chat line of the run. at() throws if it is missing, which fails the test instead
    // of reading past the end.
    EXPECT_EQ(
        chat_lines().at(1),
        "Авто-Осада: Форпост с артефактами — объявления в чате не видно, но башня принимает заявки.");
    EXPECT_TRUE(logged("auto-siege: «Форпост с артефактами» — the tower takes applications though chat said nothing"));
}

TEST_F(WorldSiegeRun, a_wait_started_too_late_or_given_up_fails_with_the_target_named)
{
    // One millisecond past six minutes. Time only moves on from here, so the step cannot start
    // inside its window.
    auto late = start({seq::AwaitSiege{.siege_at = wall_ms() - 360001, .target = 2}});
    EXPECT_EQ(finish(late), sq::RunResult(sq::result::Failed{"Октал: время осады прошло"}));
    // Another target's announcement within the window does not end the wait,
    // nor a page that is no tower.
    world.on("GET", "/main.php", [](const gw::WorldRequest&, gw::WorldState&) {
        return test_support::Reply{.status = 200, .headers = {}, .body = "<html>map</html>"};
    });
    gw::siege::announce(world, 0);
    read_chat();
    // Half a second short of five minutes after the start: still early enough to begin waiting, so
    // the step gives up later and with a different reason than the first run.
    auto given_up = start({seq::AwaitSiege{.siege_at = wall_ms() - 299500, .target = 2}});
    EXPECT_EQ(finish(given_up), sq::RunResult(sq::result::Failed{"Октал: осаду не объявили"}));
}

TEST_F(WorldSiegeRun, the_step_switches_its_groups_on_for_the_siege_and_off_again_when_stopped)
{
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    // Three cases for the step below: g1 is off and named, g2 is off and not named, g3 is named
    // but already on. The step also names "gone", which does not exist here.
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "battle",
        nlohmann::json::parse(
            R"({"groups":[{"id":"g1","name":"Осада","on":false},{"id":"g2","on":false},{"id":"g3","on":true}]})"));
    ASSERT_TRUE(saved) << saved.error();
    // Reads the stored settings anew on each call, by position: 0 is g1, 1 is g2, 2 is g3.
    const auto group_on = [&](std::size_t i) {
        const auto battle = rozuz_ovezoz::settings::read_player_section(*context.player_settings, "battle");
        return battle && (*battle)["groups"][i]["on"].get<bool>();
    };
    // Four minutes before the first draw: the auto-siege sleeps until its first read.
    anchor_clock(at(6, 41, 0));
    auto result = start({
        seq::JoinCityDefence{.groups = {"g1", "gone", "g3"}, .limit_nv = 3000, .advance = 0, .bid = true, .target = 0},
    });
    // Two siege lines are due, one for the application and one for the missing group. Once both
    // are there the switching can be checked while the step sleeps.
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const auto lines = chat_lines();
            return std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("Авто-Осада"); }) == 2;
        },
        test_support::WORLD_SETTLE));
    EXPECT_TRUE(group_on(0)) << "on for the siege";
    EXPECT_FALSE(group_on(1)) << "a group the step does not name stays as it was";
    const auto lines = chat_lines();
    // Only g1 is named in the line, by its name and not its id; g3 was on already and is not
    // mentioned.
    EXPECT_NE(
        std::ranges::find(
            lines,
            std::string("Авто-Осада: заявка принята (Форпост без артефактов) — защитников 3, группа боя «Осада»")),
        lines.end());
    EXPECT_NE(
        std::ranges::find(lines, std::string("Авто-Осада: групп боя из карточки больше нет (1) — не включаю")),
        lines.end());

    ASSERT_TRUE(control::send_sequence_command(*context.sequences, sq::command::Stop{}));
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Stopped{}));
    // The step puts back only what it changed itself: g1 goes off again, while g3, which it found
    // on, is left alone.
    EXPECT_FALSE(group_on(0)) << "off again after a stopped siege";
    EXPECT_TRUE(group_on(2)) << "a group that was on before the step stays on";
    EXPECT_TRUE(tower().draws.empty());
}

TEST_F(WorldSiegeRun, a_pause_during_the_wait_holds_the_run_and_the_wait_goes_on_after_the_resume)
{
    auto& sequences = *harness.context().sequences;
    const auto phase = [&] {
        const auto run = control::read_sequences_state(sequences)["run"];
        return run.is_object() ? run["phase"].get<std::string>() : std::string();
    };
    // With two minutes to go no look at the tower is due yet, so only the chat can end this wait.
    auto result = start({seq::AwaitSiege{.siege_at = wall_ms() + 120000, .target = 2}});
    ASSERT_TRUE(wait_detail("Октал: жду объявления, осада через 2 мин"));
    ASSERT_TRUE(control::send_sequence_command(sequences, sq::command::Pause{}));
    // The command is only sent above; the run takes it up in its own time. Resuming before the
    // phase has changed might not test a pause at all.
    ASSERT_TRUE(test_support::wait_for([&] { return phase() == "paused"; }, test_support::WORLD_SETTLE));
    ASSERT_TRUE(control::send_sequence_command(sequences, sq::command::Resume{}));
    ASSERT_TRUE(wait_detail("Октал: жду объявления, осада через 2 мин")) << "the same step again";
    // Announced only after the resume, so the completed run shows that the resumed wait is still
    // listening to the chat.
    gw::siege::announce(world, 2);
    read_chat();
    EXPECT_EQ(finish(result), sq::RunResult(sq::result::Completed{}));
    EXPECT_TRUE(logged("auto-siege: «Октал» announced — done waiting"));
}

} // namespace

} // namespace world_siege_sequences_test
