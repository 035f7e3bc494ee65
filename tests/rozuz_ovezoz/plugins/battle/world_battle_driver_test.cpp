// The battle driver of the real engine against the game world double, from
// a fight's first page to its settlement: the turns of every round with
// their codes, the end submit, the refetch of the settled fight, the
// published states, the journal and the summary line.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/battle/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/store.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "support/fixtures.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/plugins/battle/battle.hpp"
#include "support/test_server.hpp"

namespace world_battle_driver_test
{

namespace
{

namespace gw = test_support::game_world;
namespace pb = rozuz_ovezoz::plugins::battle;
namespace vocab = ruzad_ived::plugins::battle;
using namespace std::chrono_literals;

// The character's name is also the key by which the world's state is searched for its fight and
// its place.
constexpr std::string_view NICK = "Странник";

// One line per request, as method, path and query, for the messages of failed checks.
std::string dump(const std::vector<gw::WorldRequest>& requests)
{
    std::string out;
    for (const auto& r : requests)
    {
        out += r.method + " " + r.path + "?" + r.query + "\n";
    }
    return out;
}

// Runs the real engine against the game world double. A test configures the driver, puts a fight
// into the world's state and loads the main page through the harness; from there the driver acts
// on its own tasks. The results are therefore polled for with a time limit and read from three
// places: the requests the world received, the events the engine published and the captured log.
class WorldBattleDriver
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldBattleDriver()
        : WorldEngine({.nick = std::string(NICK), .level = 12, .hp = 150, .hp_max = 150})
    {
        rozuz_ovezoz::plugins::battle_init(harness.context());
    }

    // The runtime is stopped here, with up to five seconds to finish, because this body runs
    // before the members below are destroyed. Tasks still running later could log into a capture
    // that is gone or reach the expired_ flag through the world's observer.
    ~WorldBattleDriver() override
    {
        (void)harness.context().runtime->stop_and_join(rt::Clock::now() + 5s);
    }

    // Sends the configuration straight to the battle driver as an event and saves nothing. The
    // section goes through the settings reader, so whatever it leaves out takes the reader's
    // defaults. With auto_battle false the driver still routes and announces a fight but posts no
    // turns.
    void configure(bool auto_battle)
    {
        const nlohmann::json section{{"autoBattle", auto_battle}, {"betweenBattles", {{"hpWait", 0}}}};
        auto read = vocab::scenario::config::read_battle_settings(&section);
        ASSERT_TRUE(pb::send_battle_event(
            *harness.context().battle,
            vocab::event::Config{
                .groups = std::move(read.groups),
                .hp_wait = read.between_battles.hp_wait,
                .mp_wait = read.between_battles.mp_wait,
                .auto_battle = read.auto_battle}));
    }

    // Puts the character into a three-round fight with a level-50 bot and
    // lets the web view show its page.
    void enter_fight()
    {
        // These values return in the expectations: the id in the journal and the routing line,
        // level 50 in the routing line, three rounds as three turn codes, and damage 42 in the
        // summary.
        gw::battle::Fight fight;
        fight.fight_id = "88001";
        fight.rounds = 3;
        fight.enemy_level = 50;
        fight.exp = "";
        fight.damage = 42;
        // The fight is in the world before the page is requested; the request below is what shows
        // it to the engine.
        world.edit([&](gw::WorldState& state) { gw::battle::start_fight(state, NICK, std::move(fight)); });
        (void)harness.get("/main.php");
    }

    // The result is copied out of the callback, since the world's state is reached only inside
    // edit.
    [[nodiscard]] bool fight_closed()
    {
        bool closed = false;
        world.edit([&](gw::WorldState& state) { closed = !gw::battle::fight_of(state, NICK).has_value(); });
        return closed;
    }

    // The turns the world received, in order. Turns answered with a scripted fault are among them,
    // so a repeated turn is counted each time it was sent.
    [[nodiscard]] std::vector<gw::WorldRequest> turn_posts() const
    {
        std::vector<gw::WorldRequest> out;
        for (const auto& request : world.requests())
        {
            if (request.method == "POST" && request.path == "/main.php" && request.field("post_id") == "7")
            {
                out.push_back(request);
            }
        }
        return out;
    }

    // The kinds of the published states in order, with neighbours of the same kind folded into
    // one. The sequence idle, submitting, submitting, idle becomes idle, submitting, idle: a
    // return to an earlier phase stays visible.
    [[nodiscard]] std::vector<std::string> phases() const
    {
        std::vector<std::string> out;
        for (const auto& event : harness.events_named(pb::STATE_EVENT))
        {
            const std::string kind = event.payload.at("kind").get<std::string>();
            if (out.empty() || out.back() != kind)
            {
                out.push_back(kind);
            }
        }
        return out;
    }

    // Waits until the fight has been fought to its end and written down. An idle state alone is
    // not enough, because the driver can also be idle before the fight, so "ending_battle" must
    // have occurred too. The journal's statistics are waited for because expect_settled_fight
    // reads them without waiting.
    [[nodiscard]] bool settled_idle()
    {
        return test_support::wait_for(
            [&] {
                const auto p = phases();
                // The fight must also be gone from the world itself, so the engine's own states
                // are not the only evidence that it is over.
                return fight_closed() && !p.empty() && p.back() == "idle" &&
                       std::ranges::find(p, "ending_battle") != p.end() &&
                       !harness.events_named("battle:journal-stats").empty();
            },
            20s);
    }

    // The checks common to fights that end in victory over the one bot of enter_fight. Call it
    // after settled_idle has succeeded, since most of the checks read the events and requests
    // once, without polling.
    void expect_settled_fight()
    {
        // Three turns, each with the code its round's page carried, none twice.
        const auto posts = turn_posts();
        std::vector<std::string> codes;
        for (const auto& post : posts)
        {
            codes.push_back(post.field("vcode").value_or(""));
        }
        // Sorted first, because std::unique removes only equal neighbours. The copy keeps codes in
        // the order sent for the failure message.
        auto unique = codes;
        std::ranges::sort(unique);
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        // Counts different codes, not posts: in the busy-game test five posts carry three codes.
        // The callers that care check the number of posts themselves.
        EXPECT_EQ(unique.size(), 3u) << ::testing::PrintToString(codes);

        // One end submit, then the settled fight's page read again.
        const auto requests = world.requests();
        const auto end = std::ranges::find_if(requests, [](const gw::WorldRequest& r) {
            return r.field("get_id") == "61" && r.field("act") == "7";
        });
        ASSERT_NE(end, requests.end());
        EXPECT_EQ(
            std::ranges::count_if(
                requests,
                [](const gw::WorldRequest& r) { return r.field("get_id") == "61" && r.field("act") == "7"; }),
            1);
        // Kept as an index because each poll below fetches a new list, in which an iterator into
        // this one would mean nothing. With the end submit at index 12 the search starts at 13, so
        // page loads from before the end do not count.
        const auto after_end = static_cast<std::size_t>(end - requests.begin());
        EXPECT_TRUE(test_support::wait_for([&] {
            const auto now = world.requests();
            return std::any_of(
                now.begin() + static_cast<std::ptrdiff_t>(after_end) + 1,
                now.end(),
                [](const gw::WorldRequest& r) {
                    return r.method == "GET" && r.path == "/main.php" && r.query.empty();
                });
        })) << dump(world.requests());

        const auto p = phases();
        const auto submitting = std::ranges::find(p, "submitting");
        const auto ending = std::ranges::find(p, "ending_battle");
        ASSERT_NE(submitting, p.end()) << ::testing::PrintToString(p);
        ASSERT_NE(ending, p.end()) << ::testing::PrintToString(p);
        // Both iterators point to the first occurrence in the same list, so comparing them
        // compares the order of the phases.
        EXPECT_LT(submitting, ending);
        EXPECT_EQ(p.back(), "idle");

        std::vector<std::string> kinds;
        for (const auto& event : harness.events_named("battle:journal"))
        {
            const auto& record = event.payload.at("event");
            kinds.push_back(record.at("kind").get<std::string>());
            if (kinds.back() == "finished")
            {
                EXPECT_EQ(record.at("outcome"), "victory");
                EXPECT_EQ(record.at("fid"), "88001");
            }
        }
        // The whole list is compared, so a second start or a second finish in the journal fails
        // the test.
        EXPECT_EQ(kinds, (std::vector<std::string>{"fight_started", "finished"}));
        // The last statistics event is the current one, and the single fight counts as one win.
        EXPECT_EQ(harness.events_named("battle:journal-stats").back().payload.at("wins"), 1);

        // The summary may be any one of the chat messages, so the flag stays true once it has been
        // found. One opponent and 42 damage come from the fight that enter_fight set up.
        bool summary = false;
        for (const auto& event : harness.events_named("chat:message"))
        {
            summary = summary ||
                      event.payload.dump().find("Бой завершен, противников 1, травматичность 0%, нанесено урона 42") !=
                          std::string::npos;
        }
        // Gathered for the failure message only: the log and the chat messages together show what
        // was sent in place of the summary.
        std::string lines;
        for (const auto& line : capture.lines())
        {
            lines += line + "\n";
        }
        for (const auto& event : harness.events_named("chat:message"))
        {
            lines += event.payload.dump() + "\n";
        }
        EXPECT_TRUE(summary) << lines;
    }

    // Points the character's sightings reports at the world's service; the
    // token it takes.
    std::string serve_sightings()
    {
        std::string token;
        // The world chooses the token, so it is read from there and not written out in the test.
        world.edit([&](gw::WorldState& state) { token = state.sightings_token; });
        auto& context = harness.context();
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "client",
            nlohmann::json{{"sightingsBase", world.base_url() + "/"}, {"sightingsToken", token}});
        // A non-fatal check, because ASSERT macros work only in functions that return void and
        // this one returns the token.
        EXPECT_TRUE(saved) << saved.error();
        return token;
    }

    // The clan alert is the character's own setting.
    void ask_clan_alerts()
    {
        auto& context = harness.context();
        rozuz_ovezoz::settings::activation::activate_player(context);
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "battle",
            nlohmann::json{{"notifyClanOnBoss", true}});
        // A failure here returns from this helper only; the test that called it goes on, already
        // marked as failed.
        ASSERT_TRUE(saved) << saved.error();
    }

    // A fight with the boss «Выползень», shown in the web view.
    void meet_boss(std::string fight_id)
    {
        // Only the id and the name are set. The other values are the fight's defaults, among them
        // the level 9 seen in the routing line of the attack test.
        gw::battle::Fight fight;
        fight.fight_id = std::move(fight_id);
        fight.enemy_name = "Выползень";
        world.edit([&](gw::WorldState& state) { gw::battle::start_fight(state, NICK, std::move(fight)); });
        (void)harness.get("/main.php");
    }

    // The first report the world's sightings service took; null when none came.
    nlohmann::json first_sighting()
    {
        std::vector<std::string> reports;
        const bool came = test_support::wait_for(
            [&] {
                // Copies the whole list on every poll, so the parse below works on a copy taken
                // inside edit.
                world.edit([&](gw::WorldState& state) { reports = state.sightings; });
                return !reports.empty();
            },
            10s);
        EXPECT_TRUE(came) << ::testing::PrintToString(capture.lines());
        // Parsing depends on the wait's outcome: after a timeout the list is empty and has no
        // first element to read.
        return came ? nlohmann::json::parse(reports[0]) : nlohmann::json();
    }

    common::log::ScopedCapture capture;
    // Becomes true when the first turn arrives in the relogin test. It is atomic because the
    // world's observer may run on another thread than the test.
    std::atomic<bool> expired_{false};
};

TEST_F(WorldBattleDriver, a_three_round_bot_fight_is_fought_ended_and_journaled)
{
    configure(true);
    enter_fight();
    ASSERT_TRUE(settled_idle()) << ::testing::PrintToString(phases());
    expect_settled_fight();
    // No request fails in this test, so the three rounds take exactly three posts.
    EXPECT_EQ(turn_posts().size(), 3u);
    // The bot's level 50 lies within 0–99 and it is no boss, so the default group takes the fight.
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::battle: battle: routed to group 'Уровни 0–99' (id=default, range=0-99) — "
        "enemy='Волк' lvl=50 kind=bot boss=false fight=88001"));
}

TEST_F(WorldBattleDriver, the_fight_goes_on_after_the_session_expires_and_the_client_logs_in_again)
{
    // Gives the engine a way to log in again; it has to be in place before the session ends during
    // the fight.
    harness.context().relogin_runner->store(&test_support::engine_relogin);
    // Read before the fight, so that the wait below can tell the new session from this one.
    const std::string old_session = world.character(NICK)->session;
    // Automatic battle is saved in the character's settings, which the
    // relogin pushes to the drivers again.
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "battle",
        nlohmann::json{{"autoBattle", true}, {"betweenBattles", {{"hpWait", 0}}}});
    ASSERT_TRUE(saved) << saved.error();
    // Hands the saved settings to the drivers now. Without this automatic battle would reach them
    // only with the relogin, and the relogin itself is set off by the first automatic turn.
    rozuz_ovezoz::settings::sync::sync_drivers(context);
    world.observe([this](const gw::WorldRequest& request) {
        // The game ends the session as the fight's first turn arrives.
        if (request.method == "POST" && request.field("post_id") == "7" && !expired_.exchange(true))
        {
            // exchange returns the earlier value, so only the first turn finds false and schedules
            // the fault. One session end is enough; repeating it for later turns would cut off the
            // new session as well.
            world.script_fault({.kind = gw::FaultKind::SessionExpired, .path = "/main.php", .count = 1});
        }
    });
    enter_fight();
    // Waits for the relogin before the end of the fight, so a missing login is reported as such
    // and not as a fight that never settled.
    const std::string session = test_support::await_new_session(world, harness, NICK, old_session);
    ASSERT_FALSE(session.empty()) << "no relogin";
    ASSERT_TRUE(settled_idle()) << ::testing::PrintToString(phases());
    // A settled fight does not show by itself who finished it. At least one turn must carry the
    // new session's cookie, which proves that the driver went on after the login.
    EXPECT_TRUE(std::ranges::any_of(turn_posts(), [&](const gw::WorldRequest& post) {
        return post.cookie_value("ZadurAruv") == session;
    })) << "no turn on the new session";
}

TEST_F(WorldBattleDriver, after_the_fight_the_character_info_is_read_again_for_the_heal_watch)
{
    configure(true);
    enter_fight();
    ASSERT_TRUE(settled_idle()) << ::testing::PrintToString(phases());
    // Only the beginning of the line is compared, as the text after the arrow depends on the
    // answer.
    const std::string waited = "DEBUG rozuz_ovezoz::heal_watch: heal-elixir: post_battle self-info → ";
    ASSERT_TRUE(test_support::wait_for([&] {
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) { return line.starts_with(waited); });
    })) << ::testing::PrintToString(capture.lines());
    // The wait above is content with one or more such lines, so they are counted afterwards: one
    // fight must cause one reading. Each comparison adds 0 or 1.
    std::size_t answers = 0;
    for (const auto& line : capture.lines())
    {
        answers += line.starts_with(waited);
    }
    EXPECT_EQ(answers, 1u);
}

TEST_F(WorldBattleDriver, a_fought_fight_is_archived_whole_by_the_battle_log)
{
    // Started before the fight so that the battle log can follow it from its first page.
    rozuz_ovezoz::plugins::battle_log_init(harness.context());
    configure(true);
    enter_fight();
    ASSERT_TRUE(settled_idle()) << ::testing::PrintToString(phases());
    ASSERT_TRUE(test_support::wait_for([&] {
        for (const auto& event : harness.events_named("battle-log:saved"))
        {
            // Both conditions are needed: the test wants the save of this very fight, and one with
            // complete false must not end the wait, because the stored log is read next and
            // expected whole.
            if (event.payload.at("fid") == "88001" && event.payload.at("complete") == true)
            {
                return true;
            }
        }
        return false;
    })) << ::testing::PrintToString(capture.lines());
    // Reads the archive back through the store instead of trusting the event, so this covers what
    // was really written.
    const auto view = rozuz_ovezoz::plugins::battle_log::store::read_fight_log(
        rozuz_ovezoz::engine::record_ports(harness.context()),
        "88001");
    ASSERT_TRUE(view) << view.error();
    ASSERT_EQ(view->entries.size(), 2u);
    // Entries are numbered from 1, so the index in the list is one less than the entry's own
    // number.
    EXPECT_EQ(view->entries[0].i, 1u);
    EXPECT_EQ(view->entries[1].i, 2u);
    ASSERT_TRUE(view->end);
    EXPECT_EQ(view->end->outcome, rozuz_ovezoz::plugins::battle_log::journal_events::Outcome::Victory);
    // Both sides, as the game's log page names them.
    ASSERT_TRUE(view->meta.g1 && view->meta.g2) << dump(world.requests());
    // In each side's list, the first member's name is at index 1.
    EXPECT_EQ((*view->meta.g1)[0][1], std::string(NICK));
    EXPECT_EQ((*view->meta.g2)[0][1], "Волк");
}

TEST_F(WorldBattleDriver, a_battle_reply_the_executor_reads_feeds_the_log_and_the_attack_check)
{
    // The test takes the receiving end of the channel and so stands in for the battle log, which
    // is not started here. What the executor feeds stays in the channel until it is read below.
    auto log = rozuz_ovezoz::tasks::channels::take_receiver(harness.context().battle_log->events, "the test reads it");
    std::string page = test_support::load_fixture("page/battle/in_progress.html");
    // Finds the fixture's line that assigns the log, to replace it up to but not including its
    // line break. The surrounding page stays as recorded, which is where the fight id 77123 and
    // the health 120 come from.
    const auto logs = page.find("var logs = ");
    ASSERT_NE(logs, std::string::npos);
    page.replace(
        logs,
        page.find('\n', logs) - logs,
        common::cp1251::encode(
            R"js(var logs = [1, [[0, "12:01"], "Бой между ", [1, 1, "Волк"], [1, 1, "Разбойник"], [1, 2, "Странник"], )js"
            R"js(" начался (12:01) (нападение)"]];)js"));
    // Called directly with the page, so no fight in the world and no request is involved. The
    // epoch is taken at the call, which makes the page count as current for the slot.
    rozuz_ovezoz::plugins::battle::executor::feed_battle_response(
        rozuz_ovezoz::engine::battle_ports(harness.context()),
        page,
        rozuz_ovezoz::plugins::battle::page_slot::battle_page_epoch(harness.context().battle->page));

    // The two names on the other side from the character are announced as attackers; the
    // character's own name is not.
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::battle_attack: battle attack: fight 77123 — Нападение: Волк, Разбойник"));
    // The settings push's configuration may come first.
    std::optional<rozuz_ovezoz::plugins::battle_log::PageSnapshot> snapshot;
    // Empties the channel without waiting. Events of other types are passed over, and the last
    // page snapshot is the one kept.
    while (auto fed = log.try_recv())
    {
        if (auto* seen = std::get_if<rozuz_ovezoz::plugins::battle_log::PageSnapshot>(&*fed))
        {
            snapshot = std::move(*seen);
        }
    }
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->page.fid, "77123");
    ASSERT_TRUE(snapshot->page.entries);
    // The replaced log has a single entry, so the newest number is 1.
    EXPECT_EQ(snapshot->page.entries->newest, 1u);
    ASSERT_TRUE(snapshot->page.vitals);
    EXPECT_EQ(snapshot->page.vitals->hp, 120u);
    EXPECT_FALSE(snapshot->page.ended);
}

TEST_F(WorldBattleDriver, a_busy_game_gets_the_same_turn_three_times_and_the_fight_ends_alike)
{
    // Automatic battle is off at first, so that the page can be loaded and the fight routed before
    // a fault is set.
    configure(false);
    enter_fight();
    const std::string routed =
        "INFO rozuz_ovezoz::plugins::battle: battle: routed to group 'Уровни 0–99' (id=default, range=0-99) — "
        "enemy='Волк' lvl=50 kind=bot boss=false fight=88001";
    // Routing shows that the driver has taken in the fight; only then does an empty list of turns
    // mean that it is holding back.
    ASSERT_TRUE(test_support::wait_for([&] { return test_support::has_line(capture, routed); }, 10s));
    EXPECT_TRUE(turn_posts().empty());
    // The fault is chosen by path, and the page load uses the same path as the turns. Set any
    // earlier, it could be spent on that load and not on the first turn.
    world.script_fault({.kind = gw::FaultKind::Unavailable, .path = "/main.php", .count = 2});
    configure(true);
    ASSERT_TRUE(settled_idle()) << ::testing::PrintToString(phases());
    expect_settled_fight();
    // The first round's turn went three times, the two others once.
    EXPECT_EQ(turn_posts().size(), 5u);
}

TEST_F(WorldBattleDriver, an_attack_by_players_and_a_boss_are_announced_once)
{
    // Automatic battle stays off, so the fight does not move on and both page loads below show the
    // same attack.
    configure(false);
    gw::battle::Fight fight;
    fight.fight_id = "88002";
    fight.enemy_name = "Выползень";
    // The repeated name must be folded into "Разбойник ×2" in the notice, while the boss, listed
    // once, has no count.
    fight.attackers = {"Выползень", "Разбойник", "Разбойник"};
    world.edit([&](gw::WorldState& state) { gw::battle::start_fight(state, NICK, std::move(fight)); });
    (void)harness.get("/main.php");
    (void)harness.get("/main.php");
    const std::string notice =
        "INFO rozuz_ovezoz::plugins::battle_attack: battle attack: fight 88002 — Нападение: Выползень, Разбойник ×2";
    // This line also shows that a boss goes to the "Боссы" group although the default group's
    // range would cover level 9 too.
    ASSERT_TRUE(test_support::wait_for([&] {
        return test_support::has_line(
            capture,
            "INFO rozuz_ovezoz::plugins::battle: battle: routed to group 'Боссы' (id=bosses, range=0-99) — "
            "enemy='Выползень' lvl=9 kind=bot boss=true fight=88002");
    })) << ::testing::PrintToString(capture.lines());
    // The page was requested twice for the same fight, but the attack is logged once.
    EXPECT_EQ(test_support::count_lines(capture, notice), 1u);
    // The chat is checked separately from the log, since a notice could be logged once and still
    // be posted twice.
    std::size_t lines = 0;
    for (const auto& event : harness.events_named("chat:message"))
    {
        lines += event.payload.dump().find("Нападение: Выползень, Разбойник ×2") != std::string::npos;
    }
    EXPECT_EQ(lines, 1u);
    // Announcing and routing are independent of automatic battle, which is off, so not one turn
    // was sent.
    EXPECT_TRUE(turn_posts().empty());
}

// "Разбойники" takes twenty bytes but only ten letters: the game did not
// shorten it, so it is an attacker of its own and not the enemy again.
TEST_F(WorldBattleDriver, a_short_cyrillic_attacker_is_announced_under_its_own_name)
{
    configure(false);
    gw::battle::Fight fight;
    fight.fight_id = "88003";
    fight.enemy_name = "Разбойники Севера";
    // The second name is the beginning of the first. Had it been cut by the game, both would be
    // the same attacker; with ten letters it is a whole name and must be listed beside the other.
    fight.attackers = {"Разбойники Севера", "Разбойники"};
    world.edit([&](gw::WorldState& state) { gw::battle::start_fight(state, NICK, std::move(fight)); });
    (void)harness.get("/main.php");
    const std::string notice = "INFO rozuz_ovezoz::plugins::battle_attack: battle attack: fight 88003 — Нападение: "
                               "Разбойники Севера, Разбойники";
    // The notice appears as soon as the attack check has run, so this test waits for it directly
    // and not for the routing.
    ASSERT_TRUE(test_support::wait_for([&] { return test_support::has_line(capture, notice); }))
        << ::testing::PrintToString(capture.lines());
    std::size_t lines = 0;
    for (const auto& event : harness.events_named("chat:message"))
    {
        lines += event.payload.dump().find("Нападение: Разбойники Севера, Разбойники") != std::string::npos;
    }
    EXPECT_EQ(lines, 1u);
}

} // namespace

namespace
{

TEST_F(WorldBattleDriver, a_boss_met_on_the_map_is_reported_to_the_sightings_service)
{
    // The service's address and token are saved before the fight begins, so the first report
    // already has somewhere to go.
    const std::string token = serve_sightings();
    configure(false);
    // The map comes before the fight because a boss is reported only with a known place, and this
    // report is expected to name one in the open world.
    show_map();
    meet_boss("88003");

    const auto report = first_sighting();
    EXPECT_EQ(report["boss"], "Выползень");
    EXPECT_EQ(report["fight_id"], "88003");
    EXPECT_EQ(report["event"], "seen");
    EXPECT_EQ(report["place"]["area"]["kind"], "world");
    // The service can have the report before the engine logs its success, so this line is waited
    // for separately.
    ASSERT_TRUE(test_support::wait_for([&] {
        return test_support::has_line(
            capture,
            "INFO rozuz_ovezoz::plugins::boss_sightings: boss sightings: reported Выползень in fight 88003 (Seen)");
    })) << ::testing::PrintToString(capture.lines());
    // The token is sent with the report but must not appear in any log line, including those about
    // the request itself.
    for (const auto& line : capture.lines())
    {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
}

TEST_F(WorldBattleDriver, a_clan_alert_to_a_stopped_chat_driver_names_the_closed_channel_once)
{
    auto& context = harness.context();
    // The alert is switched on while the sightings service is left unconfigured, since the alert
    // to the clan is a path of its own.
    ask_clan_alerts();
    // The chat driver is gone: its receiver is dropped.
    (void)rozuz_ovezoz::tasks::channels::try_take_receiver(context.chat->commands);
    configure(false);
    show_map();
    meet_boss("88006");
    const std::string warning =
        "WARN rozuz_ovezoz::plugins::battle: battle: clan boss-alert send failed: chat command send: channel closed";
    // The failed send must end in a warning that gives the reason, and not vanish with the closed
    // channel.
    ASSERT_TRUE(test_support::wait_for([&] { return test_support::has_line(capture, warning); }, 10s))
        << ::testing::PrintToString(capture.lines());
}

TEST_F(WorldBattleDriver, a_boss_met_in_a_mine_is_reported_with_its_mine_and_named_to_the_clan)
{
    (void)serve_sightings();
    auto& context = harness.context();
    ask_clan_alerts();
    // The chat driver has to run here, as the alert is checked where it arrives: in a request to
    // the world's chat.
    rozuz_ovezoz::plugins::chat_init(context);
    // The mine driver is started for the place: it reads the mine's page, from which both the
    // report and the alert take their location.
    rozuz_ovezoz::plugins::start_mine_driver(context);
    configure(false);
    world.edit([&](gw::WorldState& state) {
        // The character is put into the mine before the page is loaded, so the load below returns
        // the mine and not the map.
        auto* character = state.by_nick(NICK);
        character->place = gw::Place::Mine;
        character->mine = gw::MineSpot{.mine_id = 1, .level = 2, .x = 9, .y = 5};
    });
    (void)harness.get("/main.php");
    // The boss must not appear before the mine's page has been read, or the place would still be
    // unknown when the fight is first seen.
    ASSERT_TRUE(test_support::wait_for([&] { return !harness.events_named("movement:mine-page").empty(); }));
    meet_boss("88004");

    const auto report = first_sighting();
    EXPECT_EQ(report["boss"], "Выползень");
    EXPECT_EQ(report["event"], "seen");
    // The area is compared whole: it names the mine and the level, while the spot's coordinates 9
    // and 5 are not part of it.
    EXPECT_EQ(report["place"]["area"], (nlohmann::json{{"kind", "mine"}, {"mine_id", 1}, {"level", 2}}));

    // The place is written for people here: the mine by its name in place of the id 1, then level
    // 2 and the fight's id in triple brackets.
    const std::string alert = "%clan% На меня напал Выползень, Рудник Подгорный, ур. 2, [[[88004]]]";
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const auto requests = world.requests();
            return std::ranges::any_of(requests, [&](const gw::WorldRequest& r) {
                // The decoded text field must equal the alert exactly, so a changed word or a
                // missing part fails the test.
                return r.method == "POST" && r.path == "/ch.php" && r.field("text") == alert;
            });
        },
        10s))
        << dump(world.requests()) << ::testing::PrintToString(capture.lines());
}

} // namespace

} // namespace world_battle_driver_test
