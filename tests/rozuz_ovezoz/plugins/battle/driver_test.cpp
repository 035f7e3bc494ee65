/*
 * Pins the battle driver's behaviour, first through its pure text and number helpers and the
 * experience matcher, then through whole steps over fake ports. In the step tests a page is put
 * into the shared BattleRecord and an event is handed to the driver, which reads the page, changes
 * phase, queues actions and reports through the ports. The fixture's fakes write those reports
 * into vectors that the tests inspect. Nothing runs in the background and the clock stands still,
 * so wake-ups, resumes and action answers are fed in by hand, in the order a real fight would
 * bring them.
 */
#include "rozuz_ovezoz/plugins/battle/driver.hpp"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"

namespace battle_driver_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace inventory_kinds = rozuz_ovezoz::plugins::inventory::kinds;
namespace pb = rozuz_ovezoz::plugins::battle;
namespace dr = rozuz_ovezoz::plugins::battle::driver;
namespace pieces = rozuz_ovezoz::plugins::battle::driver_pieces;
namespace vocab = ruzad_ived::plugins::battle;
namespace ev = vocab::event;
namespace ph = vocab::phase;
namespace cfg = vocab::scenario::config;
namespace parser = ruzad_ived::plugins::battle::page::parser;
namespace bj = rozuz_ovezoz::plugins::battle_log::journal_events;
namespace nt = ruzad_ived::plugins::notifications::notice;
namespace em = ruzad_ived::plugins::battle::exp_match;
using namespace std::chrono_literals;
using ruzad_ived::page::vitals::PageVitals;

// ---- Pure pieces --------------------------------------------------------------

TEST(BattleDriverLabels, clan_lines_name_the_boss_the_place_and_a_numeric_fight)
{
    struct Case
    {
        std::string boss;
        std::optional<std::string> location;
        std::string fight;
        std::string text;
    };

    // The fight link is added only when the id is all digits, so "12a" and an empty id both leave
    // it out. Line breaks, control characters and the U+2028 separator are removed without a
    // replacement: «Дух Бездны» keeps just the one space that was already there.
    const Case cases[] = {
        {"Выползень", "клетка 4-196", "123", "%clan% На меня напал Выползень, клетка 4-196, [[[123]]]"},
        {"Выползень", std::nullopt, "12a", "%clan% На меня напал Выползень"},
        {"Выпол\nзень\r\x07", std::nullopt, "", "%clan% На меня напал Выползень"},
        {"Дух\xE2\x80\xA8 Бездны", "Город\n", "5", "%clan% На меня напал Дух Бездны, Город, [[[5]]]"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(pieces::clan_alert_text(c.boss, c.location, c.fight), c.text) << c.boss;
    }
    EXPECT_EQ(pieces::clean_name(std::string(300, 'a')).size(), pieces::NAME_LIMIT);
    // A cut never splits a character.
    std::string cyrillic;
    for (int i = 0; i < 100; ++i)
    {
        cyrillic += "ж";
    }
    // The letter takes two bytes in UTF-8, so the input is 200 bytes long and an even length after
    // the cut shows that only whole letters are left.
    const auto cut = pieces::clean_name(cyrillic);
    EXPECT_EQ(cut.size() % 2, 0u);
    EXPECT_LE(cut.size(), pieces::NAME_LIMIT);
}

TEST(BattleDriverLabels, outcomes_experience_texts_and_pause_notices)
{
    // The dead combatant leaves its hit points unset, which reads as zero. A draw line in the log
    // outranks the hit points, zero hit points mean defeat, and unknown own figures count as a
    // victory.
    parser::Combatant dead;
    dead.hp_max = 100;
    parser::Combatant alive = dead;
    alive.hp = 5;
    const std::vector<parser::LogLine> draw{{"12:00", "Бой окончен. Ничья."}};
    EXPECT_EQ(pieces::fight_outcome(draw, dead), bj::Outcome::Draw);
    EXPECT_EQ(pieces::fight_outcome({}, dead), bj::Outcome::Defeat);
    EXPECT_EQ(pieces::fight_outcome({}, alive), bj::Outcome::Victory);
    EXPECT_EQ(pieces::fight_outcome({}, std::nullopt), bj::Outcome::Victory);

    struct Case
    {
        std::string text;
        std::optional<std::uint32_t> value;
    };

    // Spaces around the number and one leading plus are accepted. The top of the 32-bit range
    // still parses, and one above it gives nullopt instead of wrapping to 0.
    const Case numbers[] = {
        {"120", 120},
        {" +120 ", 120},
        {"4294967295", 4294967295U},
        {"4294967296", std::nullopt},
        {"12a", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"-3", std::nullopt},
        {"++3", std::nullopt},
    };
    for (const auto& c : numbers)
    {
        EXPECT_EQ(pieces::parse_u32_text(c.text), c.value) << "«" << c.text << "»";
    }

    // 150000 ms is 2.5 minutes and is shown as 3, so a part of a minute is not cut off. Without a
    // duration the notice ends after its label, with no colon.
    EXPECT_EQ(pieces::pause_notice_text(vocab::PauseSource::FirstStep, 150000), "Пауза после первого хода: 3 мин");
    EXPECT_EQ(pieces::pause_notice_text(vocab::PauseSource::FirstDamage, 60000), "Пауза после нанесения урона: 1 мин");
    EXPECT_EQ(pieces::pause_notice_text(vocab::PauseSource::StartDelay, std::nullopt), "Пауза с начала боя");
}

// ---- The experience matcher's fight side -------------------------------------

em::FinishedFight finished(std::string id, std::optional<std::uint64_t> at, std::uint32_t shown)
{
    // The label holds the fight id, which is what the matcher later reports as the fid of a capped
    // fight. The stored figure is the experience shown on the end screen and sets the upper limit
    // for a matching line.
    return em::FinishedFight{.end_s = at, .label = std::move(id), .summary = {}, .stored = shown};
}

TEST(BattleDriverLabels, a_malformed_bosses_slice_is_the_settings_stores_warning_and_empty_lists)
{
    common::log::ScopedCapture capture;
    // Only `disabled` has the wrong type, yet the valid `custom` list is lost with it: the slice
    // is read as a whole or not at all, with one warning.
    const auto read = pieces::read_bosses(nlohmann::json{{"custom", {"Кракен"}}, {"disabled", 5}});
    EXPECT_TRUE(read.custom.empty());
    EXPECT_TRUE(read.disabled.empty());
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].starts_with("WARN rozuz_ovezoz::settings: player_settings: malformed `battle.bosses` sub-slice: "))
        << lines[0];

    // A missing `disabled` key isn't malformed, so here the custom list survives.
    const auto good = pieces::read_bosses(nlohmann::json{{"custom", {"Кракен"}}});
    EXPECT_EQ(good.custom, (std::vector<std::string>{"Кракен"}));
}

TEST(BattleExpOffer, a_fight_takes_the_nearest_line_inside_its_window)
{
    struct Case
    {
        std::string name;
        std::vector<em::RecentExp> lines;
        std::uint32_t shown;
        // The line taken (its exp), none when the fight waits.
        std::optional<std::uint32_t> taken;
        std::size_t left;
    };

    const std::uint64_t at = 1'000'000;
    // The window runs from 40 s before the end of the fight to 2 s after it, both ends included. A
    // line worth more than the end screen showed is refused even at 1 s. In the tie, "earlier"
    // means the position in the recent list, not the time: the line at +1 s comes first, so its 20
    // is taken.
    const Case cases[] = {
        {"30 s before", {{at - 30, 120}}, 150, 120, 0},
        {"40 s before", {{at - 40, 100}}, 150, 100, 0},
        {"41 s before", {{at - 41, 100}}, 150, std::nullopt, 1},
        {"3 s after", {{at + 3, 100}}, 150, std::nullopt, 1},
        {"2 s after", {{at + 2, 100}}, 150, 100, 0},
        {"more than shown", {{at - 1, 151}}, 150, std::nullopt, 1},
        {"5 s either side", {{at - 5, 10}, {at + 5, 20}}, 150, 10, 1},
        {"tie takes the earlier", {{at + 1, 20}, {at - 1, 10}}, 150, 20, 1},
    };
    for (const auto& c : cases)
    {
        em::ExpMatchState state;
        state.recent.assign(c.lines.begin(), c.lines.end());
        const auto out = em::offer_finished_fight(state, finished("f", at, c.shown));
        EXPECT_EQ(state.recent.size(), c.left) << c.name;
        // A fight without a match is kept in the finished list and the line stays in the recent
        // one, so either can still be paired later.
        if (!c.taken)
        {
            EXPECT_TRUE(out.empty()) << c.name;
            EXPECT_EQ(state.finished.size(), 1u) << c.name;
            continue;
        }
        // The order is fixed: the gain at index 0, the summary at index 1. A capped fight adds a
        // third item, hence at least two.
        ASSERT_GE(out.size(), 2u) << c.name;
        EXPECT_EQ(std::get<em::ExpSummary>(out[1]).gained, *c.taken) << c.name;
        EXPECT_TRUE(state.finished.empty()) << c.name;
    }
}

TEST(BattleExpOffer, a_capped_fight_counts_only_the_missing_share_and_records_the_cap)
{
    em::ExpMatchState state;
    // The line is 30 s before the end at 1000 and so inside the window. It carries 120 of the 150
    // shown, so the gain event adds only the missing 150 − 120 = 30 as earned and 0 as gained,
    // while the summary holds both full figures.
    state.recent.push_back({.time_s = 970, .exp = 120});
    const auto out = em::offer_finished_fight(state, finished("123", 1000, 150));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(std::get<em::ExpGained>(out[0]), (em::ExpGained{.gained = 0, .earned = 30}));
    EXPECT_EQ(std::get<em::ExpSummary>(out[1]).gained, 120u);
    EXPECT_EQ(std::get<em::ExpSummary>(out[1]).earned, 150u);
    EXPECT_EQ(std::get<em::ExpCapped>(out[2]), (em::ExpCapped{.fid = "123", .received = 120}));
}

TEST(BattleExpOffer, without_a_clock_the_fifth_fight_pushes_the_first_out_with_its_own_experience)
{
    em::ExpMatchState state;
    // With no end time there is no window to match against, so the fights just wait. Four fit:
    // fights 1 to 4 return nothing, and their shown experience is 10, 20, 30 and 40.
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_TRUE(em::offer_finished_fight(state, finished(std::to_string(i), std::nullopt, 10 * i)).empty());
    }
    // The fifth makes room by settling the oldest with its own figure of 10, both gained and
    // earned. Fights 2 to 5 go on waiting, and fight 1 moves to the pending list.
    const auto out = em::offer_finished_fight(state, finished("5", std::nullopt, 50));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::get<em::ExpGained>(out[0]), (em::ExpGained{.gained = 10, .earned = 10}));
    EXPECT_EQ(std::get<em::ExpSummary>(out[1]).gained, 10u);
    ASSERT_EQ(state.finished.size(), 4u);
    EXPECT_EQ(state.finished.front().label, "2");
    ASSERT_EQ(state.pending.size(), 1u);
    EXPECT_EQ(state.pending.front().label, "1");
}

TEST(BattleExpOffer, the_fight_time_follows_the_servers_time_of_day)
{
    // Local 09:00:00 UTC is 12:00:00 game time; the server shows 12:00:05.
    const std::uint64_t local = 1797498000000;
    EXPECT_EQ(em::fight_time_s(12 * 3600000 + 5000, local), local / 1000 + 5);
    // A server just past midnight while the local clock is just before it.
    EXPECT_EQ(em::fight_time_s(1000, local + 12 * 3600000 - 1000), (local + 12 * 3600000 + 1000) / 1000);
    EXPECT_EQ(em::fight_time_s(std::nullopt, local), std::nullopt);
}

// ---- The driver over fakes ------------------------------------------------------

parser::Combatant fighter(std::string name, std::uint32_t hp, std::uint32_t hp_max, std::uint16_t level)
{
    parser::Combatant out;
    out.name = std::move(name);
    out.hp = hp;
    out.hp_max = hp_max;
    out.level = level;
    return out;
}

// Builds a page on which it is our turn. The single group member has the uid the turn form names
// and the same name, level and hit points as the enemy, so the driver can follow it as the
// opponent. The tests compare phases against the code "t-" plus the fight id.
parser::InProgress turn_page(std::string fight_id, std::string enemy, std::uint16_t level)
{
    parser::InProgress page;
    page.own = fighter("Странник", 150, 150, 12);
    page.enemy = fighter(enemy, 80, 100, level);
    page.enemy_group = {
        parser::GroupMember{.kind = 3, .name = enemy, .level = level, .hp = 80, .hp_max = 100, .uid = 555}};
    page.turn.vcode = "t-" + fight_id;
    page.turn.enemy = 555;
    page.turn.action_points = 100;
    // Moved last, because the turn code above is built from the same string.
    page.fight_id = std::move(fight_id);
    return page;
}

parser::Settled end_page(
    std::string fight_id,
    std::uint32_t own_hp,
    std::vector<parser::LogLine> log,
    std::string fexp = "")
{
    parser::Settled page;
    page.kind.variant = parser::SettleKind::Variant::finished;
    // The own hit points settle the outcome when the log names none: 0 is a lost fight. The page
    // carries no enemy, so the opponent's name can only come from an earlier turn page.
    page.own = fighter("Странник", own_hp, 150, 0);
    page.end.emplace();
    page.end->fexp = std::move(fexp);
    // The id is read here before the next line moves it away. Tests expect this code in the
    // EndingBattle phase.
    page.end->vcode = "e-" + fight_id;
    page.fight_id = std::move(fight_id);
    page.log = std::move(log);
    return page;
}

// Runs a real BattleDriver over fake ports. The fakes capture the fixture and read its members on
// each call, so a test can flip a flag such as `captcha` or `hunting` after the driver was built
// and the next step sees it.
class BattleDriverSteps : public ::testing::Test
{
protected:
    BattleDriverSteps()
    {
        // The action queue is a real channel with nobody working it off. The fixture keeps the
        // receiving end, so actions pile up until a test counts them, and their answers have to be
        // handed in as ActionOutcome events.
        auto [sender, receiver] = rt::unbounded_channel<aq::QueuedAction>();
        queue.emplace(std::move(receiver));
        ports.actions.queue = std::make_shared<aq::ActionSender>(std::move(sender));
        ports.actions.battle = battle;
        // Background work is dropped without being run. Timers therefore don't fire by themselves,
        // and tests send PauseWakeup or Resume in their place.
        ports.actions.spawn = [](std::string, std::move_only_function<void()>) {
        };
        ports.on_battle_page = [this] {
            return on_battle_page;
        };
        ports.captcha_active = [this] {
            return captcha;
        };
        ports.player_state = [this] {
            return place;
        };
        ports.publish = [this](pb::BattleStatePayload payload) {
            published.push_back(std::move(payload));
        };
        ports.notice = [this](std::string text) {
            notices.push_back(std::move(text));
        };
        ports.notify = [this](dr::UserNotice notice) {
            notified.push_back(std::move(notice));
        };
        ports.refetch = [this](std::string_view reason) {
            refetches.emplace_back(reason);
            dr::Refetch task;
            // The stop token is kept so that a test can see later whether the driver gave this
            // refetch up or let it run on.
            refetch_tokens.push_back(task.handle.token());
            return task;
        };
        ports.chat_line = [this](std::string text) {
            chat.push_back(std::move(text));
        };
        ports.offer_fight = [this](dr::FinishedFight fight) {
            offered.push_back(std::move(fight));
        };
        ports.telegram_battle = [this](std::string title, std::string text) {
            telegram.push_back(title + " / " + text);
        };
        ports.journal = [this](std::vector<dr::BattleJournalEntry> entries) {
            // Only the event of each entry is kept, in order of arrival, because the tests compare
            // what happened and in which order.
            for (auto& entry : entries)
            {
                journal.push_back(std::move(entry.event));
            }
        };
        ports.logout_muted = [this] {
            return muted;
        };
        ports.start_auto_logout = [this](const vocab::StopReason&) {
            ++logouts;
        };
        ports.player_battle_setting = [this](std::string_view key) -> std::optional<nlohmann::json> {
            // A key the test didn't put in is reported as nullopt, which stands for an unset
            // setting and not for a null value.
            if (player_settings.contains(key))
            {
                return player_settings.at(std::string(key));
            }
            return std::nullopt;
        };
        ports.global_battle_setting = [](std::string_view) {
            return std::optional<nlohmann::json>();
        };
        ports.clan_alert = [this](std::string text) {
            clan.push_back(std::move(text));
        };
        ports.now_ms = [] {
            // The clock stands still at 09:00:00 UTC, so no delay runs out during a test. A
            // two-minute delay counted from here ends at 1797498120 s.
            return std::uint64_t{1797498000000};
        };
        ports.restore_switches = [this] {
            return restore;
        };
        ports.restore_watch = [this](dr::RestoreElixirConfig switches, std::optional<PageVitals> vitals) {
            restore_looks.emplace_back(switches, vitals);
        };
        ports.self_check_wanted = [this] {
            return self_check_wanted;
        };
        ports.self_check = [this] {
            ++self_checks;
        };
        ports.hunting = [this] {
            return hunting;
        };
    }

    // Built on first use, so a test can still replace ports before its first configure call. To
    // start over with a fresh record a test has to set the port to the new record and reset `made`
    // before calling this again.
    dr::BattleDriver& driver()
    {
        if (!made)
        {
            made.emplace(ports);
        }
        return *made;
    }

    // Sends the settings the way the program would. With auto_battle on, a turn page is answered
    // as soon as it is shown, so tests that need a quiet queue pass false or drain the queue
    // afterwards.
    void configure(std::vector<cfg::BattleGroup> groups, bool auto_battle = true)
    {
        driver().handle(
            ev::Config{.groups = std::move(groups), .hp_wait = 0, .mp_wait = 0, .auto_battle = auto_battle});
    }

    static std::vector<cfg::BattleGroup> default_groups()
    {
        // Null settings give the built-in groups. The tests rely on two of them: `default` for
        // levels 0 to 99 and `bosses`.
        return cfg::read_battle_settings(nullptr).groups;
    }

    void show(parser::BattlePage page)
    {
        // The Page event carries no page, so the page has to be in the slot before the event is
        // handled. The slot's current epoch is passed along with the store.
        pb::page_slot::store_battle_page(battle->page, std::move(page), pb::page_slot::battle_page_epoch(battle->page));
        driver().handle(ev::Page{});
    }

    // A two-minute start delay over a fight on its turn page, with a timed
    // resume armed that the game's answer put 2 s early.
    void arm_timed_resume_on_a_turn()
    {
        auto groups = default_groups();
        for (auto& group : groups)
        {
            group.stop.start_delay = {.on = true, .delay_min = 2, .first_turn = false};
        }
        configure(groups);
        // The page comes first and the record is filled in by hand afterwards, which puts the
        // driver on a turn page with known landing figures.
        show(turn_page("81", "Волк", 5));
        auto record = pb::lock_timed_resume_slot(battle->timed_resume);
        record->armed = true;
        record->armed_at = rt::Clock::now();
        // 120 s after the fixed clock, which is the two-minute delay. The answer's 1797498118 lies
        // 2 s before it, so the landing error comes out as −2. `woken_at` is left unset, and a
        // test has to stamp it before a turn can land.
        record->target_unix_secs = 1797498120;
        record->response_date_secs = 1797498118;
        record->start_delay_governs = true;
    }

    // The queue actions handed off so far, by kind name.
    std::size_t queued()
    {
        std::size_t n = 0;
        // Counting empties the queue, so each call tells only what was added since the last one. A
        // bare call whose result is thrown away clears what the setup queued.
        while (queue->try_recv())
        {
            ++n;
        }
        return n;
    }

    template <class T>
    std::size_t journal_count() const
    {
        // Counts by event type alone; tests that care about the contents fetch the event itself.
        return static_cast<std::size_t>(std::ranges::count_if(journal, [](const dr::BattleJournalEvent& e) {
            return std::holds_alternative<T>(e);
        }));
    }

    common::log::ScopedCapture capture;
    // Shared with the driver through the ports, which lets a test change the page slot and the
    // timed-resume record between two steps.
    std::shared_ptr<pb::BattleRecord> battle = std::make_shared<pb::BattleRecord>();
    std::optional<rt::Receiver<aq::QueuedAction>> queue;
    dr::DriverPorts ports;
    std::optional<dr::BattleDriver> made;
    bool on_battle_page = true;
    bool captcha = false;
    bool muted = false;
    int logouts = 0;
    rozuz_ovezoz::stores::player_state::PlayerState place;
    nlohmann::json player_settings = nlohmann::json::object();
    std::vector<pb::BattleStatePayload> published;
    std::vector<std::string> notices;
    std::vector<dr::UserNotice> notified;
    std::vector<std::string> refetches;
    // The stop token of each refetch started, in order.
    std::vector<std::stop_token> refetch_tokens;
    std::vector<std::string> chat;
    std::vector<dr::FinishedFight> offered;
    std::vector<std::string> telegram;
    std::vector<dr::BattleJournalEvent> journal;
    std::vector<std::string> clan;
    std::optional<dr::RestoreElixirConfig> restore;
    std::vector<std::pair<dr::RestoreElixirConfig, std::optional<PageVitals>>> restore_looks;
    bool self_check_wanted = true;
    int self_checks = 0;
    bool hunting = false;
};

TEST_F(BattleDriverSteps, with_no_page_the_driver_stays_idle_and_publishes_each_step)
{
    configure(default_groups());
    driver().handle(ev::SkipPause{});
    driver().handle(ev::PauseWakeup{});
    // The settings event, the skipped pause and the wake-up publish one state each, even though
    // none of them changes the phase.
    EXPECT_EQ(published.size(), 3u);
    for (const auto& payload : published)
    {
        EXPECT_EQ(payload.phase, vocab::BattlePhase(ph::Idle{}));
    }
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(refetches.empty());
}

TEST_F(BattleDriverSteps, the_slow_ticks_refetch_ends_once_the_tick_would_no_longer_ask_for_it)
{
    std::optional<std::string_view> reason = "battle-waiting-turn";
    // Captured by reference, so the test can change what the tick would ask for while the refetch
    // is under way.
    ports.refresh_reason = [&reason](const vocab::BattlePhase&, bool) {
        return reason;
    };
    configure(default_groups());
    driver().slow_tick();
    ASSERT_EQ(refetches, (std::vector<std::string>{"battle-waiting-turn"}));
    // The events here do nothing to the phase and serve only to run a step, in which the driver
    // asks again whether the refetch is still wanted.
    driver().handle(ev::SkipPause{});
    EXPECT_FALSE(refetch_tokens[0].stop_requested()) << "the tick still asks for it";
    reason.reset();
    driver().handle(ev::SkipPause{});
    EXPECT_TRUE(refetch_tokens[0].stop_requested());
    // The slot is free again, so the next reason starts a new one.
    reason = "battle-waiting-turn";
    driver().slow_tick();
    EXPECT_EQ(refetches.size(), 2u);
}

TEST_F(BattleDriverSteps, the_settled_and_the_awaiting_round_refetches_outlive_a_step_without_a_slow_reason)
{
    // The tick has no reason at any point here, so a refetch tied to the slow reason would be
    // stopped by the next step. These two belong to the phase and the fight's end and have to run
    // on.
    ports.refresh_reason = [](const vocab::BattlePhase&, bool) {
        return std::optional<std::string_view>();
    };
    configure(default_groups());
    show(turn_page("55", "Волк", 5));
    (void)queued();
    // The answer to the turn moves the driver to AwaitingRound, the phase in which the fast tick
    // asks for the page again.
    driver().handle(ev::ActionOutcome{.kind = vocab::BattleActionKind::BattleTurn, .result = vocab::ActionValue{}});
    ASSERT_TRUE(std::holds_alternative<ph::AwaitingRound>(driver().phase())) << vocab::phase_log_form(driver().phase());
    driver().fast_tick();
    ASSERT_EQ(refetches, (std::vector<std::string>{"battle-awaiting-round"}));
    driver().handle(ev::SkipPause{});
    EXPECT_FALSE(refetch_tokens[0].stop_requested());

    show(end_page("55", 90, {}));
    // Only a closed end starts the settled refetch. A failed end halts the driver and starts none,
    // as a later test shows.
    driver().handle(
        ev::ActionOutcome{.kind = vocab::BattleActionKind::EndBattle, .result = vocab::EndBattleOutcome::Closed});
    ASSERT_EQ(refetches, (std::vector<std::string>{"battle-awaiting-round", "battle-settled"}));
    driver().handle(ev::SkipPause{});
    EXPECT_FALSE(refetch_tokens[1].stop_requested());
}

TEST_F(BattleDriverSteps, routing_logs_the_group_and_a_settings_change_routes_again_once)
{
    configure(default_groups());
    show(turn_page("77", "Волк", 50));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::battle: battle: routed to group 'Уровни 0–99' (id=default, range=0-99) — "
        "enemy='Волк' lvl=50 kind=bot boss=false fight=77"));
    ASSERT_EQ(journal_count<bj::FightStarted>(), 1u);
    EXPECT_EQ(
        std::get<bj::FightStarted>(journal.front()),
        (bj::FightStarted{.opponent = "Волк", .level = 50, .is_bot = true, .foes = 1}));
    EXPECT_EQ(published.back().active_group_id, "default");

    auto groups = default_groups();
    cfg::BattleGroup fifties;
    fifties.id = "g50";
    fifties.name = "Пятидесятые";
    fifties.range = {.min = 40, .max = 60};
    // Level 50 fits both 40–60 and 0–99. The new group is put ahead of `default`, and it is the
    // one the driver picks.
    groups.insert(groups.begin(), fifties);
    configure(groups, false);
    // A further look at the same page under unchanged settings must not log the routing again,
    // hence the count of one. The fight is also not journaled as started anew, since only its
    // group changed.
    driver().handle(ev::Page{});
    const std::string again =
        "INFO rozuz_ovezoz::plugins::battle: battle: routed to group 'Пятидесятые' (id=g50, range=40-60) after a "
        "settings change — enemy='Волк' lvl=50 kind=bot boss=false fight=77";
    EXPECT_EQ(test_support::count_lines(capture, again), 1u);
    EXPECT_EQ(published.back().active_group_id, "g50");
    EXPECT_EQ(journal_count<bj::FightStarted>(), 1u);
}

TEST_F(BattleDriverSteps, each_fight_takes_its_group_as_the_settings_have_it_when_the_fight_starts)
{
    // The id stays `default` and only the name differs, so a driver that compared groups by id
    // alone would go on showing the old name.
    auto named = [](std::string name) {
        auto groups = default_groups();
        const auto it = std::ranges::find_if(groups, [](const cfg::BattleGroup& g) { return g.id == "default"; });
        EXPECT_NE(it, groups.end());
        if (it != groups.end())
        {
            it->name = std::move(name);
        }
        return groups;
    };
    auto fight = [this](std::string id) {
        on_battle_page = true;
        show(turn_page(std::move(id), "Волк", 50));
        return published.back().active_group_name;
    };
    // The screen flag has to be down before the event, as it would be after really leaving. The
    // active group is then cleared, and the next fight is routed from the settings in force at
    // that time.
    auto leave = [this] {
        on_battle_page = false;
        driver().handle(ev::LeftBattlePage{});
        return published.back().active_group_id;
    };

    configure(named("Первая"), false);
    EXPECT_EQ(fight("1"), "Первая");
    EXPECT_EQ(leave(), std::nullopt);
    // Same id, changed group: the group of the ended fight must not come back.
    configure(named("Вторая"), false);
    EXPECT_EQ(fight("2"), "Вторая");
    EXPECT_EQ(leave(), std::nullopt);
    EXPECT_EQ(fight("3"), "Вторая");
    EXPECT_EQ(leave(), std::nullopt);
    configure(named("Первая"), false);
    EXPECT_EQ(fight("4"), "Первая");
    // Fight 3 runs under the same settings as fight 2 and is still routed and logged for itself,
    // exactly once.
    EXPECT_EQ(
        test_support::count_lines(
            capture,
            "INFO rozuz_ovezoz::plugins::battle: battle: routed to group 'Вторая' (id=default, range=0-99) — "
            "enemy='Волк' lvl=50 kind=bot boss=false fight=3"),
        1u);
}

TEST_F(BattleDriverSteps, a_boss_alerts_the_clan_once_with_its_tile_and_fight)
{
    player_settings["notifyClanOnBoss"] = true;
    place.tile_known = true;
    place.x = 45;
    place.y = 25;
    configure(default_groups(), false);
    show(turn_page("123", "Выползень", 30));
    // The same page again is the same fight: neither the clan line nor the boss notice may be
    // repeated.
    show(turn_page("123", "Выползень", 30));
    ASSERT_EQ(clan.size(), 1u);
    EXPECT_EQ(clan.front(), "%clan% На меня напал Выползень, клетка 4-196, [[[123]]]");
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<nt::BossBattle>(notified.front()));
    // Level 30 lies inside the default group's 0–99 as well, but a boss is routed to the boss
    // group.
    EXPECT_EQ(published.back().active_group_id, "bosses");
}

TEST_F(BattleDriverSteps, the_single_turn_says_why_it_did_nothing)
{
    struct Case
    {
        std::string name;
        std::optional<parser::BattlePage> page;
        bool on_screen;
        bool captcha;
        std::vector<cfg::BattleGroup> groups;
        std::string text;
    };

    auto all_off = default_groups();
    for (auto& group : all_off)
    {
        group.on = false;
    }
    // When several reasons apply, one is given. The two cases off the battle screen get the same
    // text with and without a group, so the missing turn outranks the missing group.
    const Case cases[] = {
        {"captcha",
         turn_page("1", "Волк", 5),
         true,
         true,
         default_groups(),
         "Авто-Ход недоступен: сначала решите каптчу"},
        {"no group", turn_page("2", "Волк", 5), true, false, all_off, "Авто-Ход: нет группы боя для этого противника"},
        {"off the battle screen",
         turn_page("3", "Волк", 5),
         false,
         false,
         default_groups(),
         "Авто-Ход недоступен: сейчас не ваш ход"},
        {"off the battle screen, no group",
         turn_page("3", "Волк", 5),
         false,
         false,
         all_off,
         "Авто-Ход недоступен: сейчас не ваш ход"},
        {"end screen", end_page("4", 10, {}), true, false, default_groups(), "Авто-Ход недоступен: сейчас не ваш ход"},
        {"no page", std::nullopt, true, false, default_groups(), "Авто-Ход недоступен: сейчас не ваш ход"},
    };
    for (const auto& c : cases)
    {
        // Each case starts with a new record and a new driver. The port has to point at the new
        // record before configure builds the driver, otherwise the driver would go on with the
        // page of the case before.
        battle = std::make_shared<pb::BattleRecord>();
        ports.actions.battle = battle;
        made.reset();
        notices.clear();
        on_battle_page = true;
        captcha = false;
        configure(c.groups, false);
        if (c.page)
        {
            show(*c.page);
        }
        // Set only after the page was taken in under normal conditions, so the refusal comes from
        // the state at the moment of the click.
        on_battle_page = c.on_screen;
        captcha = c.captcha;
        driver().handle(ev::SingleTurn{});
        ASSERT_EQ(notices.size(), 1u) << c.name;
        EXPECT_EQ(notices.front(), c.text) << c.name;
        EXPECT_EQ(driver().phase(), vocab::BattlePhase(ph::Idle{})) << c.name;
        EXPECT_TRUE(
            test_support::has_line(capture, "INFO rozuz_ovezoz::plugins::battle: battle: «Авто-Ход» no-op — " + c.text))
            << c.name;
    }
}

TEST_F(BattleDriverSteps, a_single_turn_on_a_turn_page_goes_out_and_a_second_one_waits)
{
    configure(default_groups(), false);
    show(turn_page("9", "Волк", 5));
    (void)queued();
    driver().handle(ev::SingleTurn{});
    // A turn sent by hand has a phase of its own, apart from the Submitting of automation, and
    // carries the code of the page it answers.
    EXPECT_EQ(driver().phase(), vocab::BattlePhase(ph::SubmittingSingle{.vcode = "t-9"}));
    EXPECT_EQ(queued(), 1u);
    // The first turn is still under way. The second request is dropped without an action and
    // without a notice, so the round can't be answered twice.
    driver().handle(ev::SingleTurn{});
    EXPECT_EQ(queued(), 0u);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(published.back().frame.cover);
}

// The round a single turn answered is not sent again when automation comes on
// before the game's next page: the next turn waits for a page of a new round.
TEST_F(BattleDriverSteps, automation_switched_on_after_a_single_turn_waits_for_the_next_round)
{
    configure(default_groups(), false);
    show(turn_page("9", "Волк", 5));
    (void)queued();
    driver().handle(ev::SingleTurn{});
    ASSERT_EQ(queued(), 1u);
    driver().handle(ev::ActionOutcome{.kind = vocab::BattleActionKind::BattleTurn, .result = vocab::ActionValue{}});
    configure(default_groups(), true);
    EXPECT_EQ(queued(), 0u) << "the answered round went out again";
    auto next_round = turn_page("9", "Волк", 5);
    // The new code marks a new round within the same fight. With the old one the driver would have
    // nothing new to answer.
    next_round.turn.vcode = "t-9-2";
    show(std::move(next_round));
    EXPECT_EQ(queued(), 1u);
    EXPECT_EQ(driver().phase(), vocab::BattlePhase(ph::Submitting{.vcode = "t-9-2"}));
}

TEST_F(BattleDriverSteps, previews_refuse_off_a_turn_page_and_under_a_captcha)
{
    configure(default_groups(), false);
    // With no page at all the refusal is the same as on a page where it isn't our turn. A preview
    // returns its refusal as the error value and leaves it to the caller to show it.
    ASSERT_FALSE(driver().preview());
    EXPECT_EQ(driver().preview().error(), "Авто-выбор недоступен: сейчас не ваш ход");
    show(turn_page("9", "Волк", 5));
    EXPECT_TRUE(driver().preview().has_value());
    captcha = true;
    EXPECT_EQ(driver().preview().error(), "Авто-выбор недоступен: сначала решите каптчу");
}

TEST_F(BattleDriverSteps, the_fight_pause_binds_to_the_fight_and_lifts_by_hand)
{
    configure(default_groups(), false);
    configure(default_groups(), true);
    // Stored without a Page event, so the pause is the first step to see this fight. Through
    // show() automation would have answered the turn before the pause could hold it.
    pb::page_slot::store_battle_page(
        battle->page,
        turn_page("5", "Волк", 5),
        pb::page_slot::battle_page_epoch(battle->page));
    driver().handle(ev::SetFightPause{.on = true});
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::battle: battle: fight pause Off → Bound (Some(Paused))"));
    // The pause was switched on with a fight on the page, so it goes straight to Bound, and the
    // waiting turn stays out of the queue although automation is on.
    EXPECT_EQ(published.back().fight_pause, vocab::FightPause::Bound);
    EXPECT_EQ(queued(), 0u);
    driver().handle(ev::SetFightPause{.on = false});
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::battle: battle: fight pause Bound → Off (Some(Lifted(Resumed)))"));
    EXPECT_EQ(journal_count<bj::FightPaused>(), 1u);
    EXPECT_EQ(journal_count<bj::FightPauseLifted>(), 1u);
}

TEST_F(BattleDriverSteps, an_end_screen_served_twice_is_summarised_and_journaled_once)
{
    configure(default_groups());
    show(turn_page("321", "Волк", 5));
    (void)queued();
    driver().handle(ev::ActionOutcome{.kind = vocab::BattleActionKind::BattleTurn, .result = vocab::ActionValue{}});
    // Our hit points are 0, but the log speaks of a draw, so the outcome is Draw. That is also why
    // telegram, which reports lost fights, stays silent further down.
    show(end_page("321", 0, {{"12:05", "Ничья"}}));
    EXPECT_EQ(driver().phase(), vocab::BattlePhase(ph::EndingBattle{.vcode = "e-321"}));
    driver().handle(
        ev::ActionOutcome{.kind = vocab::BattleActionKind::EndBattle, .result = vocab::EndBattleOutcome::Closed});
    EXPECT_EQ(driver().phase(), vocab::BattlePhase(ph::Idle{}));
    EXPECT_EQ(refetches, (std::vector<std::string>{"battle-settled"}));
    // The same end screen again.
    show(end_page("321", 0, {{"12:05", "Ничья"}, {"12:06", "ещё строка"}}));
    show(end_page("321", 0, {{"12:05", "Ничья"}, {"12:06", "ещё строка"}, {"12:07", "и ещё"}}));
    EXPECT_EQ(driver().phase(), vocab::BattlePhase(ph::Idle{}));

    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat.front(), "Ничья, противников 1, травматичность 0%");
    EXPECT_EQ(journal_count<bj::Finished>(), 1u);
    for (const auto& record : journal)
    {
        if (const auto* f = std::get_if<bj::Finished>(&record))
        {
            EXPECT_EQ(f->outcome, bj::Outcome::Draw);
        }
    }
    EXPECT_TRUE(telegram.empty());
    std::size_t reserves = 0;
    // Compared by its beginning only, because the time difference at the end of the line isn't
    // fixed. Two repeats of the screen give one such line.
    for (const auto& line : capture.lines())
    {
        reserves += line.starts_with(
            "INFO rozuz_ovezoz::plugins::battle::settle: battle: Finished re-serve for already-finalized fight 321 "
            "(guard-dropped) — verified=true rotated=false Δt=");
    }
    EXPECT_EQ(reserves, 1u);
}

TEST_F(BattleDriverSteps, an_end_screen_without_a_fight_id_journals_its_end_without_one)
{
    configure(default_groups());
    show(turn_page("", "Волк", 5));
    (void)queued();
    driver().handle(ev::ActionOutcome{.kind = vocab::BattleActionKind::BattleTurn, .result = vocab::ActionValue{}});
    // An empty id can't be used to look the fight up, so the end is journaled with neither a fid
    // nor a damage figure, but it isn't skipped.
    show(end_page("", 0, {{"12:05", "Ничья"}}));
    ASSERT_EQ(journal_count<bj::Finished>(), 1u);
    const auto finished = std::ranges::find_if(journal, [](const dr::BattleJournalEvent& e) {
        return std::holds_alternative<bj::Finished>(e);
    });
    EXPECT_EQ(std::get<bj::Finished>(*finished).fid, std::nullopt);
    EXPECT_EQ(std::get<bj::Finished>(*finished).damage, std::nullopt);
}

TEST_F(BattleDriverSteps, a_lost_fight_tells_telegram_who_won)
{
    struct Case
    {
        std::string name;
        bool with_turn_page;
        std::string text;
    };

    const Case cases[] = {
        {"known opponent", true, "Бой проигран / Противник: Волк (ур. 12) и ещё 2"},
        {"unknown opponent", false, "Бой проигран / Противник неизвестен."},
    };
    for (const auto& c : cases)
    {
        battle = std::make_shared<pb::BattleRecord>();
        ports.actions.battle = battle;
        made.reset();
        telegram.clear();
        configure(default_groups(), false);
        if (c.with_turn_page)
        {
            auto page = turn_page("44", "Волк", 12);
            // Two more members with uids of their own make a group of three, which the message
            // gives as the opponent «и ещё 2». Without a turn page the driver has no opponent to
            // name.
            page.enemy_group.push_back(page.enemy_group.front());
            page.enemy_group.push_back(page.enemy_group.front());
            page.enemy_group[1].uid = 556;
            page.enemy_group[2].uid = 557;
            show(page);
        }
        // Zero hit points and an empty log make this a defeat. The experience text "120" is parsed
        // and offered to the matcher as the stored figure, with or without a known opponent.
        show(end_page("44", 0, {}, "120"));
        EXPECT_EQ(telegram, (std::vector<std::string>{c.text})) << c.name;
        ASSERT_EQ(offered.size(), 1u) << c.name;
        EXPECT_EQ(offered.front().stored, 120u);
        EXPECT_EQ(offered.front().summary.outcome, 1u);
        offered.clear();
    }
}

TEST_F(BattleDriverSteps, a_stop_under_a_waiting_logout_is_muted_once)
{
    auto groups = default_groups();
    // An instant stop halts the fight on its first page, and the logout flag asks for an automatic
    // logout with it. The mute suppresses only the logout: the driver still ends up in Stopped.
    for (auto& group : groups)
    {
        group.stop.instant = true;
        group.stop.logout = true;
    }
    muted = true;
    configure(groups);
    show(turn_page("61", "Волк", 5));
    ASSERT_TRUE(std::holds_alternative<ph::Stopped>(driver().phase()));
    driver().handle(ev::LeftBattlePage{});
    // Coming back to the same fight runs into the same stop. The muted notice and its log line
    // were already given for fight 61 and are not repeated.
    show(turn_page("61", "Волк", 5));
    EXPECT_EQ(notices, (std::vector<std::string>{std::string(dr::LOGOUT_MUTED_NOTICE)}));
    EXPECT_EQ(logouts, 0);
    EXPECT_EQ(
        test_support::count_lines(
            capture,
            "INFO rozuz_ovezoz::plugins::battle: battle: auto-logout muted — re-entered the fight (Instant)"),
        1u);

    muted = false;
    driver().handle(ev::LeftBattlePage{});
    // A new fight with the mute lifted logs out, which shows that the mute is asked at each stop
    // and not remembered.
    show(turn_page("62", "Волк", 5));
    EXPECT_EQ(logouts, 1);
}

TEST_F(BattleDriverSteps, a_start_delay_holds_the_first_turn_and_a_hand_release_sends_it)
{
    auto groups = default_groups();
    for (auto& group : groups)
    {
        group.stop.start_delay = {.on = true, .delay_min = 2, .first_turn = false};
    }
    configure(groups);
    show(turn_page("80", "Волк", 5));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::battle: battle: start-delay armed — fetching fight start (resume at minute 2, "
        "first turn: false)"));
    // The pointer looks into the driver's own phase, so it must be used before the next event
    // replaces that phase.
    const auto* paused = std::get_if<ph::PausedAfterFirstStep>(&driver().phase());
    ASSERT_NE(paused, nullptr) << vocab::phase_log_form(driver().phase());
    EXPECT_EQ(paused->source, vocab::PauseSource::StartDelay);
    EXPECT_EQ(notices, (std::vector<std::string>{"Пауза с начала боя: 2 мин"}));
    EXPECT_EQ(journal_count<bj::FirstStepPause>(), 1u);
    // Automation is on, and without the delay the turn would already be queued.
    EXPECT_EQ(queued(), 0u);

    // A wake-up before the deadline keeps the hold; a hand release ends it.
    driver().handle(ev::PauseWakeup{});
    EXPECT_TRUE(std::holds_alternative<ph::PausedAfterFirstStep>(driver().phase()));
    EXPECT_EQ(notices.size(), 1u);
    driver().handle(ev::SkipPause{});
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::battle: battle: StartDelay pause released by hand — resuming now"));
    // The held turn goes out in the same step as the release, with the code of the page that was
    // waiting. There is no need for a new page.
    EXPECT_EQ(driver().phase(), vocab::BattlePhase(ph::Submitting{.vcode = "t-80"}));
    EXPECT_EQ(queued(), 1u);
    EXPECT_EQ(journal_count<bj::PauseSkipped>(), 1u);
    // Outside a pause a hand release changes nothing.
    driver().handle(ev::SkipPause{});
    EXPECT_EQ(journal_count<bj::PauseSkipped>(), 1u);
}

TEST_F(BattleDriverSteps, a_dropped_or_failed_end_halts_and_leaving_the_screen_idles)
{
    configure(default_groups());
    show(end_page("70", 10, {}));
    ASSERT_TRUE(std::holds_alternative<ph::EndingBattle>(driver().phase()));
    // The request to close the fight is still on its way, so leaving the screen must not reset the
    // phase, or its answer would find the driver idle.
    driver().handle(ev::LeftBattlePage{});
    EXPECT_TRUE(std::holds_alternative<ph::EndingBattle>(driver().phase()));
    // A dropped action arrives as an error text, and that text becomes the reason of the halt. No
    // refetch is started, since the fight wasn't closed.
    driver().handle(ev::ActionOutcome{
        .kind = vocab::BattleActionKind::EndBattle,
        .result = std::unexpected(std::string(dr::ACTION_DROPPED))});
    EXPECT_EQ(driver().phase(), vocab::BattlePhase(ph::Halted{.reason = std::string(dr::ACTION_DROPPED)}));
    EXPECT_TRUE(refetches.empty());
    EXPECT_EQ(journal_count<bj::Halted>(), 1u);
    // Halted isn't permanent: leaving the battle screen brings the driver back to Idle.
    driver().handle(ev::LeftBattlePage{});
    EXPECT_EQ(driver().phase(), vocab::BattlePhase(ph::Idle{}));
}

TEST_F(BattleDriverSteps, an_end_screen_looks_at_the_restore_elixirs_and_the_traumas_once_a_fight)
{
    restore = dr::RestoreElixirConfig{.hp_enabled = true, .hp_threshold = 40, .mp_enabled = false, .mp_threshold = 50};
    configure(default_groups(), false);
    auto page = end_page("501", 60, {});
    page.own->mp = 7;
    page.own->mp_max = 30;
    show(page);
    // The second look at the same end screen must change nothing: both checks run once for a fight
    // id.
    show(page);
    ASSERT_EQ(restore_looks.size(), 1u);
    EXPECT_EQ(restore_looks.front().first, *restore);
    // The driver passes on the raw figures from the end page together with the switches and
    // doesn't apply the threshold itself.
    EXPECT_EQ(restore_looks.front().second, (PageVitals{.hp = 60, .hp_max = 150, .mp = 7, .mp_max = 30}));
    EXPECT_EQ(self_checks, 1);

    // The next fight's end screen without own figures, and nothing wanting
    // the self check.
    self_check_wanted = false;
    auto bare = end_page("502", 0, {});
    // Missing own figures don't cancel the look. It takes place with nullopt in their place, so
    // the receiver has to cope with unknown vitals.
    bare.own.reset();
    show(bare);
    ASSERT_EQ(restore_looks.size(), 2u);
    EXPECT_EQ(restore_looks.back().second, std::nullopt);
    EXPECT_EQ(self_checks, 1);
}

TEST_F(BattleDriverSteps, restore_and_heal_checks_wait_for_the_captcha_and_the_switches)
{
    configure(default_groups(), false);
    captcha = true;
    restore = dr::RestoreElixirConfig{.hp_enabled = false, .hp_threshold = 40, .mp_enabled = true, .mp_threshold = 50};
    show(end_page("601", 60, {}));
    // Summarised under the captcha, checked only once it is gone.
    EXPECT_EQ(chat.size(), 1u);
    EXPECT_TRUE(restore_looks.empty());
    EXPECT_EQ(self_checks, 0);
    captcha = false;
    // The same end screen again, now without the captcha. The summary and the checks are
    // remembered separately: the checks that were held back run now, while the chat line isn't
    // written a second time.
    show(end_page("601", 60, {}));
    EXPECT_EQ(restore_looks.size(), 1u);
    EXPECT_EQ(self_checks, 1);
    EXPECT_EQ(chat.size(), 1u);

    // Both switches off: no restore look, the heal check still runs.
    restore = dr::RestoreElixirConfig{};
    show(end_page("602", 60, {}));
    EXPECT_EQ(restore_looks.size(), 1u);
    EXPECT_EQ(self_checks, 2);
}

TEST_F(BattleDriverSteps, the_self_info_waiter_logs_each_answer_once_and_a_dropped_one_not_at_all)
{
    struct Case
    {
        inventory_kinds::SelfInfoReply reply;
        std::string form;
    };

    const Case cases[] = {
        {inventory_kinds::SelfTiredness{.percent = 30}, "Ok { tiredness: 30 }"},
        {inventory_kinds::NoPlayerId{}, "NoSession"},
        {inventory_kinds::SelfInfoFailed{.text = "сеть"}, "Failed { reason: \"сеть\" }"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(pieces::self_info_reply_debug(c.reply), c.form);
        auto [reply, answer] = rt::oneshot<inventory_kinds::SelfInfoReply>();
        // The answer is sent before anyone waits for it, so the wait below returns at once and the
        // test needs no second thread.
        ASSERT_TRUE(reply.send(c.reply));
        pieces::await_post_battle_self_info(dr::SELF_INFO_LABEL, std::move(answer));
        EXPECT_EQ(
            test_support::count_lines(
                capture,
                "DEBUG rozuz_ovezoz::heal_watch: heal-elixir: post_battle self-info → " + c.form),
            1u);
    }
    const auto before = capture.lines().size();
    {
        auto [reply, answer] = rt::oneshot<inventory_kinds::SelfInfoReply>();
        {
            // Moving the sender into this inner scope destroys it at the closing brace without an
            // answer. The waiter then sees a closed channel and has to return without logging.
            auto dropped = std::move(reply);
        }
        pieces::await_post_battle_self_info(dr::SELF_INFO_LABEL, std::move(answer));
    }
    EXPECT_EQ(capture.lines().size(), before);
}

TEST(BattleDriverLanding, the_landing_line_names_each_stage_or_its_absence)
{
    pb::TimedResumeRecord full;
    full.target_unix_secs = 1797498120;
    full.response_date_secs = 1797498121;
    full.preflight_late_ms = 3;
    full.clock_offset_ms = -250;
    full.delivered_after_ms = 40;
    full.resync_rtt_ms = 90;
    full.send_after_wake_ms = 12;
    full.post_rtt_ms = 180;
    full.resolve_ms = 700;
    full.armed = true;
    full.start_delay_governs = true;
    pb::TimedResumeRecord bare;
    bare.provisional = true;

    struct Case
    {
        std::string name;
        pb::TimedResumeRecord record;
        std::optional<std::uint16_t> minute;
        std::string text;
        std::optional<std::int64_t> error;
    };

    // The error is the answer's time minus the target: 1797498121 − 1797498120 = 1. An unknown
    // stage prints as a dash, but `logs` prints 0ms when nothing was measured. A provisional
    // target gives src=fallback, and without start_delay_governs the governor is first_step.
    const Case cases[] = {
        {"every stage",
         full,
         2,
         "start-delay landing: min=2 err=1 src=log gov=start_delay | aim=+500ms logs=700ms fold=40 wake_late=3 "
         "clock_delta=-250 rtt=90 queue=12 post=180",
         1},
        {"nothing known",
         bare,
         std::nullopt,
         "start-delay landing: min=unknown err=unknown src=fallback gov=first_step | aim=+500ms logs=0ms fold=— "
         "wake_late=— clock_delta=— rtt=— queue=— post=—",
         std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(pieces::landing_log_text(c.record, c.minute), c.text) << c.name;
        EXPECT_EQ(pieces::landing_error_secs(c.record), c.error) << c.name;
    }
    // An early landing is negative; a target past the signed range is none.
    pb::TimedResumeRecord early = full;
    // 1797498100 − 1797498120 = −20.
    early.response_date_secs = 1797498100;
    EXPECT_EQ(pieces::landing_error_secs(early), -20);
    early.target_unix_secs = UINT64_MAX;
    EXPECT_EQ(pieces::landing_error_secs(early), std::nullopt);
    early.target_unix_secs = 1;
    // The target 1 is in range here, but INT64_MIN − 1 isn't, so the subtraction itself has to be
    // checked and not just its operands.
    early.response_date_secs = INT64_MIN;
    EXPECT_EQ(pieces::landing_error_secs(early), std::nullopt);
}

TEST_F(BattleDriverSteps, a_turn_answered_after_a_stamped_wake_up_lands_once)
{
    arm_timed_resume_on_a_turn();
    // Not woken yet: a turn answer lands nothing.
    driver().handle(ev::ActionOutcome{.kind = vocab::BattleActionKind::BattleTurn, .result = vocab::ActionValue{}});
    EXPECT_EQ(journal_count<bj::TimedResumeLanded>(), 0u);
    // The stamp says that the timed resume has really woken. From here on the next answered turn
    // is the one whose landing is measured.
    pb::lock_timed_resume_slot(battle->timed_resume)->woken_at = rt::Clock::now();
    // Another action's answer lands nothing either.
    driver().handle(ev::ActionOutcome{.kind = vocab::BattleActionKind::Carve, .result = vocab::ActionValue{}});
    EXPECT_EQ(journal_count<bj::TimedResumeLanded>(), 0u);

    driver().handle(ev::ActionOutcome{.kind = vocab::BattleActionKind::BattleTurn, .result = vocab::ActionValue{}});
    // The first answer disarms the record, so a second one finds nothing armed and journals no
    // further landing.
    driver().handle(ev::ActionOutcome{.kind = vocab::BattleActionKind::BattleTurn, .result = vocab::ActionValue{}});
    ASSERT_EQ(journal_count<bj::TimedResumeLanded>(), 1u);
    const auto landed = std::ranges::find_if(journal, [](const dr::BattleJournalEvent& e) {
        return std::holds_alternative<bj::TimedResumeLanded>(e);
    });
    EXPECT_EQ(std::get<bj::TimedResumeLanded>(*landed).error_secs, -2);
    std::size_t lines = 0;
    for (const auto& line : capture.lines())
    {
        lines += line.starts_with("INFO rozuz_ovezoz::plugins::battle: start-delay landing: min=2 err=-2 src=log "
                                  "gov=start_delay | aim=+500ms "
                                  "logs=0ms");
    }
    EXPECT_EQ(lines, 1u);
    EXPECT_FALSE(pb::lock_timed_resume_slot(battle->timed_resume)->armed);
}

TEST_F(BattleDriverSteps, a_landing_step_journals_the_landing_after_the_steps_other_moments)
{
    arm_timed_resume_on_a_turn();
    pb::lock_timed_resume_slot(battle->timed_resume)->woken_at = rt::Clock::now();
    // Drops the fight start and the pause journaled during the setup, so the size check below
    // covers this one step.
    journal.clear();
    // The answer's page shows another opponent: that change is journalled
    // before the landing.
    pb::page_slot::store_battle_page(
        battle->page,
        turn_page("81", "Медведь", 6),
        pb::page_slot::battle_page_epoch(battle->page));
    driver().handle(ev::ActionOutcome{.kind = vocab::BattleActionKind::BattleTurn, .result = vocab::ActionValue{}});
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<bj::OpponentChanged>(journal[0]));
    EXPECT_TRUE(std::holds_alternative<bj::TimedResumeLanded>(journal[1]));
}

TEST_F(BattleDriverSteps, an_end_screen_with_a_carve_offer_is_carved_only_while_hunting)
{
    struct Case
    {
        bool hunting;
        bool carved;
    };

    for (const Case c : {Case{.hunting = true, .carved = true}, Case{.hunting = false, .carved = false}})
    {
        battle = std::make_shared<pb::BattleRecord>();
        ports.actions.battle = battle;
        made.reset();
        hunting = c.hunting;
        configure(default_groups(), false);
        (void)queued();
        // The end page offers a carve. While hunting, the driver goes to Butchering and queues one
        // action even with automation off. Otherwise the offer is ignored and the queue stays
        // empty.
        auto page = end_page("701", 90, {});
        page.carve = parser::CarveOffer{.kind = 1, .p = 2, .uid = 9001, .s = 3, .m = 4, .vcode = "c-701"};
        show(page);
        EXPECT_EQ(std::holds_alternative<ph::Butchering>(driver().phase()), c.carved) << c.hunting;
        EXPECT_EQ(queued(), c.carved ? 1u : 0u) << c.hunting;
    }
}

TEST_F(BattleDriverSteps, an_opponent_is_counted_replaced_only_when_it_left_a_shrinking_group)
{
    // Uid 555 is the wolf with 80 of 100 hit points, exactly the enemy that turn_page shows. The
    // others are jackals with 30, so neither name nor hit points can take them for the opponent.
    const auto group_of = [](std::initializer_list<std::uint64_t> uids) {
        auto page = turn_page("90", "Волк", 5);
        page.enemy_group.clear();
        for (const auto uid : uids)
        {
            page.enemy_group.push_back(parser::GroupMember{
                .kind = 3,
                .name = uid == 555 ? "Волк" : "Шакал",
                .level = 5,
                .hp = uid == 555 ? 80U : 30U,
                .hp_max = 100,
                .uid = uid});
        }
        return page;
    };
    configure(default_groups(), false);
    show(group_of({555, 556, 557}));
    EXPECT_EQ(journal_count<bj::FightStarted>(), 1u);
    // A member other than the tracked opponent fell: the same opponent.
    show(group_of({555, 556}));
    EXPECT_EQ(journal_count<bj::OpponentChanged>(), 0u);
    // The tracked opponent left the group.
    auto next = group_of({556});
    // No member has uid 999, so the turn form doesn't point at anyone in the group. The wolf
    // followed until now is gone while the group shrank from 2 to 1, which counts as a replaced
    // opponent.
    next.turn.enemy = 999;
    show(next);
    EXPECT_EQ(journal_count<bj::OpponentChanged>(), 1u);
    // Tracked by name and hit points when the turn form names nobody listed:
    // the group keeps its size, then shrinks without that member.
    auto by_name = group_of({555, 556});
    by_name.turn.enemy = 999;
    // The group grows from 1 to 2 here, so no change is counted. The wolf is found by its name and
    // hit points and is followed from this page on.
    show(by_name);
    EXPECT_EQ(journal_count<bj::OpponentChanged>(), 1u);
    auto without = group_of({556});
    without.turn.enemy = 999;
    show(without);
    EXPECT_EQ(journal_count<bj::OpponentChanged>(), 2u);

    // Nobody tracked: any shrinking counts; the largest group is kept for the summary.
    auto untracked = group_of({556, 557, 558});
    untracked.turn.enemy = 999;
    // Three jackals and no wolf: nobody matches the enemy. The group went from 1 to 3, so this
    // page alone adds nothing to the count.
    show(untracked);
    auto smaller = group_of({557, 558});
    smaller.turn.enemy = 999;
    show(smaller);
    EXPECT_EQ(journal_count<bj::OpponentChanged>(), 3u);
    show(end_page("90", 60, {}));
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat.front(), "Бой завершен, противников 3, травматичность 0%");
}

// "Разбойники" is ten letters in twenty bytes: a whole name, not the enemy's
// shortened one, so nobody is tracked and the shrinking group counts.
TEST_F(BattleDriverSteps, a_short_cyrillic_member_name_does_not_stand_for_the_opponent)
{
    auto page = turn_page("91", "Разбойники Севера", 5);
    page.enemy.hp = 80;
    page.enemy.hp_max = 100;
    page.turn.enemy = 999;
    // The level and hit points are the enemy's own, so the name is the only thing that can keep
    // this member from being taken for the opponent.
    const parser::GroupMember band{.kind = 3, .name = "Разбойники", .level = 5, .hp = 80, .hp_max = 100, .uid = 555};
    parser::GroupMember jackal = band;
    jackal.name = "Шакал";
    jackal.uid = 556;
    configure(default_groups(), false);
    page.enemy_group = {band, jackal};
    show(page);
    // The jackal falls and the band member stays. Were that member followed as the opponent, this
    // would count nothing; the count of one shows that nobody was followed.
    page.enemy_group = {band};
    show(page);
    EXPECT_EQ(journal_count<bj::OpponentChanged>(), 1u);
}

TEST_F(BattleDriverSteps, a_finish_wait_sends_its_end_whether_or_not_a_captcha_is_up)
{
    auto groups = default_groups();
    for (auto& group : groups)
    {
        group.stop.finish_delay = {.on = true, .delay_min = 1};
    }
    for (const bool up : {true, false})
    {
        SCOPED_TRACE(up ? "captcha" : "no captcha");
        battle = std::make_shared<pb::BattleRecord>();
        ports.actions.battle = battle;
        made.reset();
        captcha = false;
        configure(groups);
        show(turn_page("801", "Волк", 5));
        (void)queued();
        driver().handle(ev::ActionOutcome{.kind = vocab::BattleActionKind::BattleTurn, .result = vocab::ActionValue{}});
        show(end_page("801", 90, {}));
        ASSERT_TRUE(std::holds_alternative<ph::WaitingFinishDelay>(driver().phase()))
            << vocab::phase_log_form(driver().phase());
        (void)queued();
        // Raised only once the wait is running, so the captcha can't affect the turn or how the
        // wait began.
        captcha = up;
        vocab::EndForm form;
        form.vcode = "e-801";
        // Stands in for the timer that would end the wait. The form carries the code of the end
        // page, and the driver must send that end in either case.
        driver().handle(ev::Resume{.form = vocab::SettleEnd{.form = form}});
        EXPECT_EQ(driver().phase(), vocab::BattlePhase(ph::EndingBattle{.vcode = "e-801"}))
            << vocab::phase_log_form(driver().phase());
        EXPECT_EQ(queued(), 1u);
    }
}

TEST_F(BattleDriverSteps, a_new_fight_straight_after_another_starts_afresh)
{
    auto groups = default_groups();
    for (auto& group : groups)
    {
        group.stop.finish_delay = {.on = true, .delay_min = 5};
    }
    player_settings["bosses"] = nlohmann::json{{"custom", {"Волк"}}};
    configure(groups);
    auto first = turn_page("901", "Волк", 5);
    // Copies the first member and gives it another uid, so this fight has two opponents. The next
    // one has a single opponent, which is what tells the two summaries apart.
    first.enemy_group.push_back(first.enemy_group.front());
    first.enemy_group.back().uid = 556;
    show(first);
    driver().handle(ev::ActionOutcome{.kind = vocab::BattleActionKind::BattleTurn, .result = vocab::ActionValue{}});
    show(end_page("901", 90, {}));
    ASSERT_TRUE(std::holds_alternative<ph::WaitingFinishDelay>(driver().phase()))
        << vocab::phase_log_form(driver().phase());
    // The summary is written when the end screen appears, not when the finish wait is over.
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat.back(), "Бой завершен, противников 2, травматичность 0%");

    // The next fight shows up while the finish wait still runs.
    show(turn_page("902", "Волк", 5));
    // The same boss is not announced again before the driver goes idle.
    const auto boss_notices = [&] {
        // The notice comes without the clan setting being switched on, so it doesn't depend on the
        // clan alert. «Волк» counts as a boss here only through the custom list.
        return std::ranges::count_if(notified, [](const dr::UserNotice& n) {
            return std::holds_alternative<nt::BossBattle>(n);
        });
    };
    EXPECT_EQ(boss_notices(), 1);
    EXPECT_FALSE(std::holds_alternative<ph::WaitingFinishDelay>(driver().phase()))
        << vocab::phase_log_form(driver().phase());
    show(end_page("902", 90, {}));
    ASSERT_EQ(chat.size(), 2u);
    // The count is back to 1. Had the largest group of fight 901 been carried over, this would
    // read 2.
    EXPECT_EQ(chat.back(), "Бой завершен, противников 1, травматичность 0%");

    // After an idle reset the boss is announced again.
    driver().handle(ev::LeftBattlePage{});
    ASSERT_TRUE(std::holds_alternative<ph::Idle>(driver().phase())) << vocab::phase_log_form(driver().phase());
    show(turn_page("903", "Волк", 5));
    EXPECT_EQ(boss_notices(), 2);
}

} // namespace

} // namespace battle_driver_test
