/*
 * Checks the battle planner by feeding it hand-built pages, settings and phases and comparing the
 * phase and commands it returns. Small builders make a turn page or an ended fight in a plain
 * state, and a fixture joins the page, the routed group and the remaining input into one call of
 * decide_battle_step. A test changes only the fields its rule depends on, so the rest must stay
 * neutral: full health, automation on, no wait for health. The final test leaves decisions aside
 * and pins the JSON and log text of phases.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/battle/scenario/scenario.hpp"

namespace decide_test
{

namespace
{

using namespace ruzad_ived::plugins::battle;
using namespace ruzad_ived::plugins::battle::scenario;
using config::BattleGroup;
using config::FirstStepCount;
using config::FirstStepMode;
namespace bp = ruzad_ived::plugins::battle::page::parser;
using SV = bp::SettleKind::Variant;

// Fixed values let a test call this again to build the expected form and compare it whole with the
// one inside a command. The token alone is variable, since the ending phase carries it too.
bp::FightEnd end_form(std::string vcode = "e1")
{
    bp::FightEnd end;
    end.fexp = "10";
    end.fres = "1";
    end.vcode = std::move(vcode);
    end.ftype = "2";
    return end;
}

// Builds an ended or waiting page with only the kind, fight id and own fighter set. The end form,
// finalize step and timeout claim stay unset, so a test has to add the one its kind needs. Health
// is full, which means no regeneration wait unless a test lowers it.
bp::Settled settled(SV kind, std::string fight = "f1")
{
    bp::Settled page;
    page.kind.variant = kind;
    page.fight_id = std::move(fight);
    page.own = bp::Combatant{.name = "Странник", .hp = 100, .hp_max = 100, .mp = 100, .mp_max = 100};
    return page;
}

// A turn page that the planner can always answer: a plain strike fits.
bp::InProgress fight()
{
    bp::InProgress page;
    page.own.name = "Странник";
    page.own.hp = page.own.hp_max = 100;
    page.own.mp = page.own.mp_max = 100;
    // This token ties a page to a phase: Submitting with "t1" means this very form was already
    // sent, while any other token means the form is new.
    page.turn.vcode = "t1";
    page.turn.enemy = 42;
    page.turn.action_points = 150;
    page.turn.od_offset = 30;
    page.fight_id = "f1";
    page.can_give_up = true;
    return page;
}

// Only the kind matters to the stop rules tested here: the bloody cases pass 1 for a player and 0
// for a bot.
bp::GroupMember member(std::uint8_t kind)
{
    bp::GroupMember out;
    out.kind = kind;
    return out;
}

// Owns everything a decision reads, so a test can change a field and run again. The input holds
// pointers into this object, and run sets them anew at the start of a call.
struct Step
{
    Step()
    {
        group.scenario = config::default_turn_scenario();
        input.automation_active = true;
        // Zero switches off the health wait, so an end page goes straight to its next step unless
        // a test asks for a percentage.
        input.hp_wait = 0;
    }

    Decision run(const BattlePhase& phase = phase::Idle{})
    {
        // Null stands for no page. Taking the address on each run means a page assigned or
        // replaced since the last run is the one seen.
        input.page = page ? &*page : nullptr;
        input.active_group = routed ? &group : nullptr;
        input.groups = groups;
        return decide_battle_step(phase, input);
    }

    std::optional<bp::BattlePage> page;
    BattleGroup group;
    // False hides the group from the planner as the active one, though its settings stay in the
    // fixture.
    bool routed = true;
    std::vector<BattleGroup> groups;
    DecisionInput input;
};

TEST(DecideBattleStep, leaves_single_turns_and_carving_alone)
{
    Step step;
    step.page = fight();
    // Both phases must come back unchanged with no commands, even though the turn page could be
    // answered. Planning here would send a second action over one still under way.
    for (const BattlePhase& phase : {BattlePhase(phase::SubmittingSingle{"t1"}), BattlePhase(phase::Butchering{9})})
    {
        EXPECT_EQ(step.run(phase), (Decision{phase, {}}));
    }
}

TEST(DecideBattleStep, carves_for_the_hunt_even_without_automation)
{
    Step step;
    bp::InProgress page = fight();
    page.carve = bp::CarveOffer{.kind = 1, .p = 2, .uid = 77, .s = 3, .m = 4, .vcode = "c1"};
    step.page = page;
    step.input.hunting = true;
    // The hunt's carving has to be decided before the automation check, because with automation
    // off the planner otherwise rests in Idle.
    step.input.automation_active = false;
    const Decision d = step.run();
    // The phase keeps just the uid of the offer, 77, while the command carries the whole offer.
    EXPECT_EQ(d.phase, BattlePhase(phase::Butchering{77}));
    ASSERT_EQ(d.commands.size(), 1U);
    EXPECT_EQ(d.commands[0], BattleCommand(command::Carve{*page.carve}));
}

TEST(DecideBattleStep, rests_without_automation_a_group_or_a_page)
{
    struct Case
    {
        const char* name;
        bool automation;
        bool routed;
        bool with_page;
        BattlePhase phase;
    };

    // The first case starts from Stopped to show that switching automation off also clears an
    // earlier stop, so the result is Idle and not the old phase.
    const std::vector<Case> cases = {
        {"automation off, even when stopped", false, true, true, phase::Stopped{stop::Instant{}}},
        {"turn page without a group", true, false, true, phase::Idle{}},
        {"no page", true, true, false, phase::Idle{}},
    };
    for (const Case& c : cases)
    {
        Step step;
        step.input.automation_active = c.automation;
        step.routed = c.routed;
        if (c.with_page)
        {
            step.page = fight();
        }
        EXPECT_EQ(step.run(c.phase), (Decision{phase::Idle{}, {}})) << c.name;
    }
}

TEST(DecideBattleStep, captcha_pauses_with_the_current_token)
{
    Step step;
    step.page = fight();
    step.input.captcha_active = true;
    // The pause keeps the token of the turn being sent, here "v". Idle has no token to keep, so
    // the pause from it holds an empty optional.
    EXPECT_EQ(step.run(phase::Submitting{"v"}).phase, BattlePhase(phase::PausedCaptcha{"v"}));
    EXPECT_EQ(step.run(phase::Idle{}).phase, BattlePhase(phase::PausedCaptcha{std::nullopt}));
}

TEST(DecideBattleStep, end_page_with_a_captcha_is_left_alone)
{
    Step step;
    bp::Settled page = settled(SV::finished);
    page.end = end_form();
    page.end->captcha_code = "123";
    step.page = page;
    // A code on the end form is enough to keep the fight from being ended, even with the captcha
    // flag off. Once the flag is on, the usual pause applies to this page as well.
    EXPECT_EQ(step.run().phase, BattlePhase(phase::Idle{}));
    step.input.captcha_active = true;
    EXPECT_EQ(step.run().phase, BattlePhase(phase::PausedCaptcha{std::nullopt}));
}

TEST(DecideBattleStep, an_end_page_acted_on_before_is_idle_unless_its_finalize_token_rotated)
{
    Step step;
    bp::Settled finished = settled(SV::finished);
    finished.end = end_form();
    step.page = finished;
    // Remembers the fight id, kind and finalize token already handled. A page matching them gives
    // no command, so a reload of the same end page does not end the fight twice.
    step.input.settled_fight = {"f1", bp::SettleKind{SV::finished, 0}, std::nullopt};
    EXPECT_EQ(step.run(phase::HoldingEndBattle{}), (Decision{phase::Idle{}, {}}));

    bp::Settled finalize = settled(SV::finalize);
    finalize.finalize = bp::FinalizeStep{.st = 3, .vcode = "new"};
    step.page = finalize;
    step.input.settled_fight = {"f1", bp::SettleKind{SV::finalize, 0}, "new"};
    EXPECT_EQ(step.run().phase, BattlePhase(phase::Idle{}));
    // The page still offers "new", so a remembered "old" marks the finalize step as a fresh one
    // and it is sent again, although fight and kind are the same.
    step.input.settled_fight.finalize_vcode = "old";
    const Decision again = step.run();
    EXPECT_EQ(again.phase, BattlePhase(phase::Finalizing{"new"}));
    ASSERT_EQ(again.commands.size(), 1U);
    EXPECT_EQ(again.commands[0], BattleCommand(command::Finalize{"new", 3}));
}

TEST(DecideBattleStep, end_screen_waits_for_regeneration_and_the_finish_delay)
{
    struct Case
    {
        const char* name;
        std::uint32_t hp;
        std::uint8_t hp_wait;
        std::uint16_t finish_min;
        std::optional<std::uint32_t> end_screen_ms;
        BattlePhase expected;
    };

    // The longer of the two waits wins, and a tie goes to the finish delay. Without vitals the
    // regeneration figures come to 20000 ms per missing percent: 95 - 40 = 55 gives 1100000, and
    // 95 - 92 = 3 gives 60000, equal to one minute. Time on the end screen counts against the
    // delay: 120000 - 30000 = 90000. With 200000 ms seen the remainder is zero and does not wrap
    // around.
    const std::vector<Case> cases = {
        {"HP 40 of 100 to 95%", 40, 95, 0, std::nullopt, phase::WaitingRegen{1100000}},
        {"2-minute delay, 30 s seen", 100, 95, 2, 30000, phase::WaitingFinishDelay{90000}},
        {"delay and regeneration equal", 95 - 3, 95, 1, std::nullopt, phase::WaitingFinishDelay{60000}},
        {"delay already served", 100, 95, 2, 200000, phase::EndingBattle{"e1"}},
        {"nothing to wait for", 100, 95, 0, std::nullopt, phase::EndingBattle{"e1"}},
    };
    for (const Case& c : cases)
    {
        Step step;
        bp::Settled page = settled(SV::finished);
        page.own->hp = c.hp;
        page.end = end_form();
        step.page = page;
        step.input.hp_wait = c.hp_wait;
        step.input.end_screen_ms = c.end_screen_ms;
        step.group.stop.finish_delay = {.on = c.finish_min != 0, .delay_min = c.finish_min};
        const Decision d = step.run();
        EXPECT_EQ(d.phase, c.expected) << c.name;
        ASSERT_EQ(d.commands.size(), 1U) << c.name;
        // The expected phase also selects the expected command: ending sends the form at once,
        // while a wait schedules an event that resumes with the same form.
        if (const auto* ending = std::get_if<phase::EndingBattle>(&c.expected))
        {
            EXPECT_EQ(d.commands[0], BattleCommand(command::EndBattle{end_form(ending->vcode)})) << c.name;
            continue;
        }
        const auto* regen = std::get_if<phase::WaitingRegen>(&c.expected);
        const auto* delay = std::get_if<phase::WaitingFinishDelay>(&c.expected);
        // A case may expect only EndingBattle, WaitingRegen or WaitingFinishDelay; past the first,
        // a null regen is taken to mean the delay. The timer must equal the eta shown in the
        // phase.
        const std::uint32_t wait = regen ? regen->eta_ms : delay->eta_ms;
        EXPECT_EQ(d.commands[0], BattleCommand(command::ScheduleEvent{event::Resume{SettleEnd{end_form()}}, wait}))
            << c.name;
    }
}

TEST(DecideBattleStep, regeneration_uses_the_vitals_and_saturates)
{
    Step step;
    bp::Settled page = settled(SV::finished);
    page.own->hp = 0;
    page.own->hp_max = 4000000000U;
    page.end = end_form();
    step.page = page;
    step.input.hp_wait = 100;
    step.input.vitals = ruzad_ived::page::vitals::PageVitals{.int_hp = 4000000000U};
    // The figures fit missing health / maximum * int_hp seconds. Here that is 4000000000 seconds,
    // far more milliseconds than 32 bits hold, so the eta stops at the largest value and does not
    // wrap to a short wait.
    EXPECT_EQ(step.run().phase, BattlePhase(phase::WaitingRegen{4294967295U}));

    page.own->hp = 50;
    page.own->hp_max = 100;
    step.page = page;
    step.input.vitals = ruzad_ived::page::vitals::PageVitals{.int_hp = 100};
    // Half the health is missing and int_hp is 100, so the wait is 50 seconds.
    EXPECT_EQ(step.run().phase, BattlePhase(phase::WaitingRegen{50000}));
}

TEST(DecideBattleStep, never_holds_the_end_screen)
{
    Step step;
    bp::Settled page = settled(SV::finished);
    page.end = end_form();
    step.page = page;
    step.group.stop.never = true;
    // Holding gives no command and no timer, so nothing scheduled here will end the battle later.
    EXPECT_EQ(step.run(), (Decision{phase::HoldingEndBattle{}, {}}));
}

TEST(DecideBattleStep, a_settled_page_without_a_routed_group_takes_the_default_group)
{
    Step step;
    bp::Settled page = settled(SV::finished);
    page.end = end_form();
    step.page = page;
    step.routed = false;
    // With no active group and an empty list there are no settings to act on, so the planner
    // rests. Adding one default-built group is enough for the same page to be settled.
    EXPECT_EQ(step.run().phase, BattlePhase(phase::Idle{}));
    step.groups.push_back(BattleGroup{});
    EXPECT_EQ(step.run().phase, BattlePhase(phase::EndingBattle{"e1"}));
}

TEST(DecideBattleStep, timeout_pages_claim_a_victory_or_a_draw)
{
    struct Case
    {
        const char* name;
        bool timeout;
        bool draw;
        std::optional<BattleCommand> command;
    };

    // With both options on, the victory claim is chosen over the draw. Both commands take the two
    // strings of the page's claim, and the phase keeps the first.
    const std::vector<Case> cases = {
        {"victory first", true, true, command::ClaimTimeoutVictory{"w1", "2"}},
        {"draw", false, true, command::ClaimDraw{"w1", "2"}},
        {"neither", false, false, std::nullopt},
    };
    for (const Case& c : cases)
    {
        Step step;
        bp::Settled page = settled(SV::waiting_or_timeout);
        page.timeout = bp::TimeoutClaim{"w1", "2"};
        step.page = page;
        step.group.stop.timeout = c.timeout;
        step.group.stop.draw = c.draw;
        // Starting from Stopped shows that a stop does not block a claim. If neither option is on,
        // the stop and its reason are kept.
        const Decision d = step.run(phase::Stopped{stop::PvpAttack{}});
        if (c.command)
        {
            EXPECT_EQ(d, (Decision{phase::ClaimingTimeout{"w1"}, {*c.command}})) << c.name;
        }
        else
        {
            EXPECT_EQ(d, (Decision{phase::Stopped{stop::PvpAttack{}}, {}})) << c.name;
        }
    }
}

TEST(DecideBattleStep, waiting_pages_hold_the_phase_or_show_the_pause)
{
    Step step;
    step.page = settled(SV::waiting_end);
    // Halted survives a waiting page so its reason stays visible, whereas AwaitingRound falls back
    // to Idle.
    EXPECT_EQ(step.run(phase::Halted{"нет ОД"}).phase, BattlePhase(phase::Halted{"нет ОД"}));
    EXPECT_EQ(step.run(phase::AwaitingRound{"t1"}).phase, BattlePhase(phase::Idle{}));
    step.group.stop.start_delay = {.on = true, .delay_min = 2};
    // The eta is taken from this remaining time, 5000 ms, and not from the full two minutes of the
    // setting.
    step.input.start_remaining_ms = 5000;
    EXPECT_EQ(
        step.run(phase::AwaitingRound{"t1"}).phase,
        BattlePhase(phase::PausedAfterFirstStep{5000, PauseSource::StartDelay}));
}

TEST(DecideBattleStep, finalize_pages_wait_out_the_finish_delay)
{
    Step step;
    bp::Settled page = settled(SV::finalize);
    page.finalize = bp::FinalizeStep{.st = 1, .vcode = "z"};
    step.page = page;
    step.group.stop.finish_delay = {.on = true, .delay_min = 1};
    step.input.end_screen_ms = 1000;
    // One minute less the 1000 ms already seen leaves 59000, used for both the phase and the
    // timer. The resume event carries the finalize step, so it can be sent when the wait is over.
    EXPECT_EQ(
        step.run(),
        (Decision{
            phase::WaitingFinishDelay{59000},
            {command::ScheduleEvent{event::Resume{SettleFinalize{*page.finalize}}, 59000}}}));
    // Without a finalize step there is nothing to send or wait for, so the result is Idle even
    // with the delay still on.
    step.page = settled(SV::finalize);
    EXPECT_EQ(step.run().phase, BattlePhase(phase::Idle{}));
    step.page = settled(SV::other);
    EXPECT_EQ(step.run().phase, BattlePhase(phase::Idle{}));
}

TEST(DecideBattleStep, the_later_pause_wins)
{
    struct Case
    {
        const char* name;
        std::uint32_t first_step_ms;
        std::uint32_t start_ms;
        PendingPause expected;
    };

    // Both pauses are active and the one with more time left is shown, with the start delay taking
    // a tie. The first-step pause reports FirstDamage because its count is set to Damage below.
    const std::vector<Case> cases = {
        {"equal: the start delay", 60000, 60000, {60000, PauseSource::StartDelay}},
        {"first step later", 70000, 60000, {70000, PauseSource::FirstDamage}},
        {"start later", 1000, 60000, {60000, PauseSource::StartDelay}},
    };
    for (const Case& c : cases)
    {
        Step step;
        step.page = fight();
        step.group.stop
            .first_step = {.on = true, .mode = FirstStepMode::Pause, .pause_min = 1, .count = FirstStepCount::Damage};
        step.group.stop.start_delay = {.on = true, .delay_min = 1};
        step.input.pause_remaining_ms = c.first_step_ms;
        step.input.start_remaining_ms = c.start_ms;
        EXPECT_EQ(
            step.run().phase,
            BattlePhase(phase::PausedAfterFirstStep{c.expected.remaining_ms, c.expected.source}))
            << c.name;
    }
}

TEST(DecideInFight, stop_conditions_in_their_order)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas must not capture. They change the group, page
        // and input of a fresh fixture, which keeps one case from leaking into the next.
        void (*setup)(BattleGroup&, bp::InProgress&, DecisionInput&);
        std::optional<StopReason> expected;
    };

    // Limits are compared as percentages: 29 of 100 is under 30, and 10 of 100 is under 50. The
    // reason records threshold, current and maximum in that order. Cases without a reason prove
    // that the setting alone does not stop the fight: the first step needs a turn already made,
    // and the bloody stop needs a player on the enemy side.
    const std::vector<Case> cases = {
        {"give-up unavailable before the first turn",
         [](BattleGroup& g, bp::InProgress& p, DecisionInput&) {
             g.stop.give_up = true;
             p.can_give_up = false;
         },
         stop::GiveUpUnavailable{}},
        {"give-up already sent",
         [](BattleGroup& g, bp::InProgress&, DecisionInput& in) {
             g.stop.give_up = true;
             in.surrender_sent = true;
         },
         stop::GiveUpUnavailable{}},
        {"instant", [](BattleGroup& g, bp::InProgress&, DecisionInput&) { g.stop.instant = true; }, stop::Instant{}},
        {"first step lets the first turn through",
         [](BattleGroup& g, bp::InProgress&, DecisionInput&) {
             g.stop.first_step = {.on = true, .mode = FirstStepMode::Stop};
         },
         std::nullopt},
        {"first step stops after a turn",
         [](BattleGroup& g, bp::InProgress&, DecisionInput& in) {
             g.stop.first_step = {.on = true, .mode = FirstStepMode::Stop};
             in.auto_turns = 1;
         },
         stop::AfterFirstStep{}},
        {"first damage",
         [](BattleGroup& g, bp::InProgress& p, DecisionInput&) {
             g.stop.first_step = {.on = true, .mode = FirstStepMode::Stop, .count = FirstStepCount::Damage};
             p.damage_dealt = 12;
         },
         stop::AfterDamage{}},
        {"bloody against a bot goes on",
         [](BattleGroup& g, bp::InProgress& p, DecisionInput&) {
             g.stop.bloody = true;
             p.trauma = 80;
             p.own_group.push_back(member(1));
             p.enemy_group.push_back(member(0));
         },
         std::nullopt},
        {"bloody between players",
         [](BattleGroup& g, bp::InProgress& p, DecisionInput&) {
             g.stop.bloody = true;
             p.trauma = 80;
             p.own_group.push_back(member(1));
             p.enemy_group.push_back(member(1));
         },
         stop::BloodyAttack{80}},
        {"pvp",
         [](BattleGroup& g, bp::InProgress& p, DecisionInput&) {
             g.stop.pvp = true;
             p.own_group.push_back(member(1));
             p.enemy_group.push_back(member(1));
         },
         stop::PvpAttack{}},
        {"hp below",
         [](BattleGroup& g, bp::InProgress& p, DecisionInput&) {
             g.stop.hp_below = {.on = true, .percent = 30};
             p.own.hp = 29;
         },
         stop::HpBelow{30, 29, 100}},
        {"mp below",
         [](BattleGroup& g, bp::InProgress& p, DecisionInput&) {
             g.stop.mp_below = {.on = true, .percent = 50};
             p.own.mp = 10;
         },
         stop::MpBelow{50, 10, 100}},
    };
    for (const Case& c : cases)
    {
        Step step;
        bp::InProgress page = fight();
        c.setup(step.group, page, step.input);
        step.page = page;
        const Decision d = step.run();
        if (c.expected)
        {
            EXPECT_EQ(d, (Decision{phase::Stopped{*c.expected}, {}})) << c.name;
        }
        else
        {
            // No stop must mean that a turn is really sent, not merely that some other phase came
            // out.
            EXPECT_EQ(d.phase, BattlePhase(phase::Submitting{"t1"})) << c.name;
        }
    }
}

TEST(DecideInFight, gives_up_once)
{
    Step step;
    step.page = fight();
    step.group.stop.give_up = true;
    const Decision d = step.run();
    // The command carries the whole turn form, the phase only its token. Once surrender_sent is
    // set, the same option leads to the GiveUpUnavailable stop, as the stop cases show.
    EXPECT_EQ(d, (Decision{phase::Surrendering{"t1"}, {command::GiveUp{fight().turn}}}));
}

TEST(DecideInFight, a_sent_turn_awaits_the_round_and_a_new_form_is_planned_again)
{
    Step step;
    step.page = fight();
    // The page still shows the form just sent, so the planner waits for the round and gives no
    // command. Sending again would answer the same turn twice.
    EXPECT_EQ(step.run(phase::Submitting{"t1"}), (Decision{phase::AwaitingRound{"t1"}, {}}));
    const Decision again = step.run(phase::Submitting{"t0"});
    EXPECT_EQ(again.phase, BattlePhase(phase::Submitting{"t1"}));
    ASSERT_EQ(again.commands.size(), 1U);
    const auto* turn = std::get_if<command::Turn>(&again.commands[0]);
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->form, fight().turn);
    // Only the presence of a move and a summary is checked, which leaves the planner free to
    // choose different moves.
    EXPECT_FALSE(turn->inu.empty());
    EXPECT_FALSE(turn->summary.empty());
}

TEST(DecideInFight, a_planner_refusal_halts_with_its_text)
{
    Step step;
    bp::InProgress page = fight();
    // No action points leave the planner without a move it can afford.
    page.turn.action_points = 0;
    step.page = page;
    const PlanInputs inputs{page, step.group.scenario, step.group.recovery, step.group.scrolls.items, {}};
    // The planner is called directly with the same page and settings to obtain its error text, so
    // rewording the message does not break this test.
    const TurnResult planned = plan_turn(inputs);
    ASSERT_FALSE(planned.has_value());
    EXPECT_EQ(step.run(), (Decision{phase::Halted{planned.error().text}, {}}));
}

TEST(BattleVocabulary, phases_write_their_json_and_log_forms)
{
    struct Case
    {
        BattlePhase phase;
        const char* json;
        const char* log;
    };

    // Pins exact text, key order included. An empty optional is null in JSON and None in the log.
    // The token of Submitting is written in full to JSON but redacted in the log, so secrets stay
    // out of log files.
    const std::vector<Case> cases = {
        {phase::Idle{}, R"({"kind":"idle"})", "Idle"},
        {phase::Stopped{stop::MpBelow{30, 120, 500}},
         R"({"kind":"stopped","reason":{"kind":"mp_below","threshold":30,"current":120,"max":500}})",
         "Stopped { reason: MpBelow { threshold: 30, current: 120, max: 500 } }"},
        {phase::Halted{"нет"}, R"({"kind":"halted","reason":"нет"})", "Halted { reason: \"нет\" }"},
        {phase::PausedAfterFirstStep{std::nullopt, PauseSource::FirstStep},
         R"({"kind":"paused_after_first_step","eta_ms":null,"source":"first_step"})",
         "PausedAfterFirstStep { eta_ms: None, source: FirstStep }"},
        {phase::PausedCaptcha{std::nullopt},
         R"({"kind":"paused_captcha","vcode":null})",
         "PausedCaptcha { vcode: None }"},
        {phase::Submitting{"secret"}, R"({"kind":"submitting","vcode":"secret"})", "Submitting { vcode: <redacted> }"},
        {phase::WaitingRegen{2000}, R"({"kind":"waiting_regen","eta_ms":2000})", "WaitingRegen { eta_ms: 2000 }"},
        {phase::Butchering{5}, R"({"kind":"butchering","uid":5})", "Butchering { uid: 5 }"},
    };
    for (const Case& c : cases)
    {
        // The ordered variant keeps keys in the order they were written; the plain json type would
        // sort them and the string comparison would fail.
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        write_phase_json(out, c.phase);
        EXPECT_EQ(out.dump(), c.json);
        EXPECT_EQ(phase_log_form(c.phase), c.log);
    }
    EXPECT_EQ(battle_action_name(BattleActionKind::FinalizeBattle), "FinalizeBattle");
    // Pins the number as well as the name, so a reordering of the enumerators that moves this one
    // fails here.
    EXPECT_EQ(static_cast<int>(BattleActionKind::FinalizeBattle), 5);
    EXPECT_EQ(settled_kind_log_form(bp::SettleKind{SV::other, 7}), "Other(7)");
}

} // namespace

} // namespace decide_test
