// The mine walker digging: the dig command, automatic mining, dig replies and
// refusals, tiredness, pickaxe and torch equips, and the weight check.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "ruzad_ived/plugins/mines/driver.hpp"
#include "ruzad_ived/plugins/mines/walker_support.hpp"

namespace driver_digging_test
{

namespace
{

using namespace ruzad_ived::plugins::mines::driver;
namespace atlas = ruzad_ived::plugins::mines::atlas;
namespace ajax = ruzad_ived::plugins::mines::ajax;
namespace log = common::log;
using mine_test::page_at;
using mine_test::PG_ID;
using mine_test::text;

// A static local, so the atlas is built once and outlives the walkers that are constructed from
// it. The drawing gives a top row of four joined cells with one cell hanging below each end.
const atlas::MineAtlas& corridor()
{
    static const atlas::MineAtlas mines = {mine_test::ascii_level(
        {
            "o-o-o-o",
            "|     |",
            "o     o",
        },
        9,
        1)};
    return mines;
}

// Refers into the static atlas, so the reference stays valid for the whole run.
const atlas::MineLevel& level()
{
    return corridor().front();
}

constexpr MineCoord A{1, 0};
constexpr MineCoord B{2, 0};
// The cells still to be walked from HERE, without the start itself. B is the end, the cell
// expected wherever the walker reloads and waits for a page.
const MineRoute ROUTE = {A, B};
const MinePlace HERE{.x = 0, .y = 0, .mine_id = 9, .level = 1};

// Standing on (0,0), where the page offers a dig.
MineWalker on_dig_cell()
{
    // The walker is brought here through a page event, the way it learns its codes in use; "dg" is
    // the dig code that later appears in the effect::Digg it sends.
    MineWalker walker(corridor());
    (void)walker.handle(event::Page{page_at(level(), 0, 0, {.digg = "dg"})});
    return walker;
}

// The dig reply keeps the cell's dig button.
MineEvent dug(ajax::MineAjaxReply reply)
{
    // The last code belongs to the dig button. Were it empty, the walker would treat the cell as
    // offering no dig, and the tests that dig again after a reply would stop there.
    return mine_test::done(std::move(reply), {"i", "", "", "dg"});
}

// A refusal is a reply that did arrive, with the game's text in it. A request that failed is the
// std::unexpected case and takes another path.
MineEvent dig_refused(std::string message)
{
    return dug(ajax::Error{std::move(message)});
}

// Sets the phase directly, with no route to go back to, so the reply is expected to end in an idle
// phase and not in a plan.
std::function<void(MineWalker&)> nothing_then_digging()
{
    return [](MineWalker& w) {
        w.phase = phase::Digging{};
    };
}

// The 5 s and the 10 min in the text are the first and the longest pause of the ladder tested
// below.
const std::string TIRED_TEXT =
    "Слишком устали — жду, пока усталость спадёт. Следующая попытка через 5 с, дальше паузы растут до 10 мин.";

// given adjusts a walker that already stands on the dig cell, then the one event is handled, and
// both the phase and the effects in their order must match.
struct Case
{
    std::string name;
    std::function<void(MineWalker&)> given;
    MineEvent event;
    MinePhase phase;
    MineEffects effects;
};

// Every case gets a new walker, so flags and counters set by one case cannot reach the next.
void run(const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        auto walker = on_dig_cell();
        c.given(walker);
        const auto effects = walker.handle(c.event);
        EXPECT_EQ(walker.phase, c.phase) << c.name << ": " << text(walker.phase);
        EXPECT_EQ(effects, c.effects) << c.name << ": " << text(effects);
    }
}

const auto nothing = [](MineWalker&) {
};

// A dig may start from idle or from a plan with no cooldown left, and the plan travels inside the
// Digging phase so that it can be restored. In a busy phase the command is dropped without any
// effect; a refusal leaves the phase alone and yields only the message.
TEST(MineWalkerDig, the_dig_command_by_phase_and_refusal)
{
    run({
        {"digs while idle",
         nothing,
         event::Digg{},
         phase::Digging{},
         {effect::Digg{PG_ID, "dg"}, effect::PublishState{}}},
        {"keeps a plan to restore",
         [](MineWalker& w) {
             w.phase = phase::Planned{ROUTE, 0};
         },
         event::Digg{},
         phase::Digging{ROUTE},
         {effect::Digg{PG_ID, "dg"}, effect::PublishState{}}},
        {"not under a plan's cooldown",
         [](MineWalker& w) {
             // Three seconds of cooldown remain, and that is enough to make the command do
             // nothing.
             w.phase = phase::Planned{ROUTE, 3};
         },
         event::Digg{},
         phase::Planned{ROUTE, 3},
         {}},
        {"not while walking",
         [](MineWalker& w) {
             w.phase = phase::Cooldown{ROUTE, 0, 1};
         },
         event::AutoDigg{},
         phase::Cooldown{ROUTE, 0, 1},
         {}},
        {"refused under a captcha",
         [](MineWalker& w) { w.captcha = true; },
         event::Digg{},
         phase::Idle{},
         {effect::Failed{"Сначала пройдите проверку капчи"}}},
        {"refused without a mine page",
         [](MineWalker& w) { w.codes.reset(); },
         event::Digg{},
         phase::Idle{},
         {effect::Failed{"Нет данных шахты — откройте страницу рудника"}}},
        {"refused where no dig is offered",
         [](MineWalker& w) { w.codes->digg_vcode.clear(); },
         event::Digg{},
         phase::Idle{},
         {effect::Failed{"Добыча недоступна на этой клетке"}}},
    });

    // The command decides the flag: AutoDigg sets auto_dig and a manual Digg clears it. The flag
    // matters later, when a refused dig is either handled by the automation or shown to the
    // player.
    auto walker = on_dig_cell();
    (void)walker.handle(event::AutoDigg{});
    EXPECT_TRUE(walker.auto_dig);
    walker = on_dig_cell();
    walker.auto_dig = true;
    (void)walker.handle(event::Digg{});
    EXPECT_FALSE(walker.auto_dig);
}

// The reply's seconds choose the next phase. With 0 and no plan the walker goes idle and asks for
// no wake; with 6 it enters IdleCooldown{6} together with Wake{6}; with a plan the seconds become
// the plan's cooldown. Amounts found are passed on as text, so "1.5" is not rounded.
TEST(MineWalkerDig, a_dig_reply_records_what_was_found_and_waits_the_cooldown)
{
    run({
        {"restores the plan with the dig's cooldown",
         [](MineWalker& w) { w.phase = phase::Digging{ROUTE}; },
         dug(ajax::Digg{"Копаем.", 4}),
         phase::Planned{ROUTE, 4},
         {effect::Wake{4}, effect::PublishState{}}},
        {"records the findings at the current place",
         nothing_then_digging(),
         dug(ajax::Digg{"Обнаружены ресурсы: Медь (2), Олово (1.5). Добываем…", 0}),
         phase::Idle{},
         {effect::Findings{HERE.mine_id, HERE.level, HERE.x, HERE.y, {{"Медь", "2"}, {"Олово", "1.5"}}},
          effect::PublishState{}}},
        {"records a dig that found nothing",
         nothing_then_digging(),
         dug(ajax::Digg{"Вы не нашли ни одного ресурса.", 6}),
         phase::IdleCooldown{6},
         {effect::DugNothing{HERE.mine_id, HERE.level, HERE.x, HERE.y}, effect::Wake{6}, effect::PublishState{}}},
        {"another message records nothing",
         nothing_then_digging(),
         dug(ajax::Digg{"Копаем.", 0}),
         phase::Idle{},
         {effect::PublishState{}}},
        {"a failed dig action reloads toward the plan's end",
         [](MineWalker& w) { w.phase = phase::Digging{ROUTE}; },
         event::ActionDone{std::unexpected(std::string("сеть"))},
         phase::WaitingPage{B, true},
         {effect::Resync{}, effect::PublishState{}}},
        {"an unexpected reply kind fails",
         nothing_then_digging(),
         dug(ajax::Main{2}),
         phase::Error{"неожиданный ответ добычи: Main { secs: 2 }"},
         {effect::Failed{"неожиданный ответ добычи: Main { secs: 2 }"}, effect::PublishState{}}},
    });
}

// The same refusal has two outcomes. An automatic dig reacts to it by stopping or fetching a
// pickaxe, while a manual dig passes the game's text on as a failure and goes back to its plan, or
// to idle without one.
TEST(MineWalkerDig, the_game_s_refusals_of_a_dig)
{
    // Both flags are needed here: auto_mine is the mode being on, auto_dig marks the dig under way
    // as the automation's own.
    const auto auto_digging = [](MineWalker& w) {
        w.auto_mine = true;
        w.auto_dig = true;
        w.phase = phase::Digging{};
    };
    run({
        {"no licence stops automatic mining",
         auto_digging,
         dig_refused("Для добычи нужна лицензия"),
         phase::Idle{},
         {effect::Stop{stop::NoLicence{}}, effect::PublishState{}}},
        {"no pickaxe takes one",
         auto_digging,
         dig_refused("Для добычи нужна кирка"),
         phase::EquipingPickaxe{},
         {effect::EquipPickaxe{}, effect::PublishState{}}},
        {"no pickaxe after one was taken stops",
         [&](MineWalker& w) {
             auto_digging(w);
             // With this flag set a second refusal stops the mining, which prevents an endless
             // round of equipping and being refused.
             w.pickaxe_tried = true;
         },
         dig_refused("Для добычи нужна кирка"),
         phase::Idle{},
         {effect::Stop{stop::NoPickaxe{}}, effect::PublishState{}}},
        {"a manual dig too tired shows the game's text",
         [](MineWalker& w) { w.phase = phase::Digging{ROUTE}; },
         dig_refused("Вы слишком устали"),
         phase::Planned{ROUTE, 0},
         {effect::Failed{"Вы слишком устали"}, effect::PublishState{}}},
        {"a manual dig without licence shows the game's text",
         [](MineWalker& w) { w.phase = phase::Digging{}; },
         dig_refused("Для добычи нужна лицензия"),
         phase::Idle{},
         {effect::Failed{"Для добычи нужна лицензия"}, effect::PublishState{}}},
    });

    auto walker = on_dig_cell();
    auto_digging(walker);
    // Set beforehand to show that the stop clears it, so the notice can appear again after mining
    // is switched back on. The refusal text is shorter here than in the cases above and is still
    // recognised.
    walker.no_dig_notice = true;
    (void)walker.handle(dig_refused("нужна лицензия"));
    EXPECT_FALSE(walker.auto_mine);
    EXPECT_FALSE(walker.no_dig_notice);
}

// Each round is one full turn: the wait ends, a dig is sent, the game refuses, and a longer wait
// begins.
TEST(MineWalkerDig, an_automatic_dig_too_tired_waits_longer_each_time)
{
    auto walker = on_dig_cell();
    walker.auto_mine = true;
    // Switching the flag on by hand arranges nothing: in the idle phase an elapsed wait has no
    // effect. The page that follows is what schedules the first dig.
    ASSERT_EQ(walker.handle(event::WaitElapsed{}), MineEffects{});
    (void)walker.handle(event::Page{page_at(level(), 0, 0, {.digg = "dg"})});
    ASSERT_EQ(walker.phase, MinePhase{phase::IdleCooldown{0}}) << text(walker.phase);

    // Seconds per refusal in a row. The second 600 shows that the pause stays at its maximum and
    // does not run past the end of the ladder.
    const std::vector<std::uint16_t> pauses = {5, 20, 60, 300, 600, 600};
    for (std::size_t i = 0; i < pauses.size(); ++i)
    {
        auto effects = walker.handle(event::WaitElapsed{});
        ASSERT_EQ(effects, (MineEffects{effect::Digg{PG_ID, "dg"}, effect::PublishState{}}))
            << i << ": " << text(effects);
        effects = walker.handle(dig_refused("Вы слишком устали"));
        // The explanation comes with the first refusal only; later ones carry no message, so the
        // player is not told the same thing at every pause.
        const auto message = i == 0 ? std::optional<std::string>(TIRED_TEXT) : std::nullopt;
        EXPECT_EQ(effects, (MineEffects{effect::TiredWait{message}, effect::Wake{pauses[i]}, effect::PublishState{}}))
            << i << ": " << text(effects);
        EXPECT_EQ(walker.phase, MinePhase{phase::IdleCooldown{pauses[i]}}) << i << ": " << text(walker.phase);
    }

    // A dig that goes through starts the ladder again.
    (void)walker.handle(event::WaitElapsed{});
    (void)walker.handle(dug(ajax::Digg{"Копаем.", 3}));
    EXPECT_EQ(walker.tired_streak, 0);
    ASSERT_EQ(walker.handle(event::WaitElapsed{}), (MineEffects{effect::Digg{PG_ID, "dg"}, effect::PublishState{}}));
    const auto effects = walker.handle(dig_refused("Вы слишком устали"));
    ASSERT_FALSE(effects.empty());
    // The text is back because the count began again at zero; without the reset this refusal would
    // wait in silence at the longest pause.
    EXPECT_EQ(effects.front(), (MineEffect{effect::TiredWait{TIRED_TEXT}})) << text(effects);
}

// A page does not dig at once: it sets a wait of zero seconds, and the dig goes out when that wait
// elapses. From then on the cooldown of each reply drives the next dig.
TEST(MineWalkerAutoMine, digs_on_every_page_that_offers_it_and_tells_once_where_none_is)
{
    auto walker = on_dig_cell();
    walker.auto_mine = true;
    // Page → IdleCooldown{0} with a wake → the dig → its cooldown → the next dig.
    auto effects = walker.handle(event::Page{page_at(level(), 0, 0, {.digg = "dg"})});
    EXPECT_EQ(effects, (MineEffects{effect::Wake{0}, effect::PublishState{}})) << text(effects);
    effects = walker.handle(event::WaitElapsed{});
    EXPECT_EQ(effects, (MineEffects{effect::Digg{PG_ID, "dg"}, effect::PublishState{}})) << text(effects);
    // Set by the walker itself this time, so that refusals of this dig are treated as automatic
    // ones.
    EXPECT_TRUE(walker.auto_dig);
    effects = walker.handle(dug(ajax::Digg{"Копаем.", 8}));
    EXPECT_EQ(walker.phase, MinePhase{phase::IdleCooldown{8}}) << text(walker.phase);
    effects = walker.handle(event::WaitElapsed{});
    EXPECT_EQ(effects, (MineEffects{effect::Digg{PG_ID, "dg"}, effect::PublishState{}})) << text(effects);

    // No dig on the cell: one notice, then silence until mining is switched again.
    const MineEffect notice =
        effect::Notice{"Авто-добыча: на этой клетке нет добычи — копка начнётся на клетке с кнопкой «Начать добычу»."};
    walker = on_dig_cell();
    walker.auto_mine = true;
    effects = walker.handle(event::Page{page_at(level(), 0, 0)});
    EXPECT_EQ(effects, (MineEffects{notice, effect::PublishState{}})) << text(effects);
    // The same page again: the state is published but the notice is not repeated.
    effects = walker.handle(event::Page{page_at(level(), 0, 0)});
    EXPECT_EQ(effects, MineEffects{effect::PublishState{}}) << text(effects);
    (void)walker.handle(event::SetAutoMine{false});
    // Switching off and on re-arms the notice, and it is given at once, without waiting for
    // another page.
    effects = walker.handle(event::SetAutoMine{true});
    EXPECT_EQ(effects, (MineEffects{notice, effect::PublishState{}})) << text(effects);

    // Not while a journey is walked, nor under a captcha.
    walker = on_dig_cell();
    walker.auto_mine = true;
    // try_auto_dig is called directly here to test its conditions one by one; an empty result
    // means that the journey or the captcha holds the dig back.
    walker.journey = JourneyMode::Walking;
    EXPECT_EQ(walker.try_auto_dig(), MineEffects{});
    walker.journey = JourneyMode::Off;
    walker.captcha = true;
    EXPECT_EQ(walker.try_auto_dig(), MineEffects{});
    // Clearing the captcha sends the dig straight away, so mining goes on without a new page.
    EXPECT_EQ(walker.handle(event::Captcha{false}), (MineEffects{effect::Digg{PG_ID, "dg"}, effect::PublishState{}}));
}

// A successful equip changes nothing by itself: the walker stays in EquipingPickaxe until the page
// that follows. An outcome that arrives in another phase is dropped, so a late answer cannot stop
// the mining.
TEST(MineWalkerEquip, pickaxe_outcomes)
{
    const auto equiping = [](MineWalker& w) {
        w.auto_mine = true;
        w.pickaxe_tried = true;
        w.phase = phase::EquipingPickaxe{};
    };
    run({
        {"equipped waits for the executor's page",
         equiping,
         event::PickaxeEquipped{equip::Equipped{}},
         phase::EquipingPickaxe{},
         {}},
        {"not equipped",
         equiping,
         event::PickaxeEquipped{equip::NotEquipped{}},
         phase::Idle{},
         {effect::PublishState{}}},
        {"none configured stops",
         equiping,
         event::PickaxeEquipped{equip::NoneConfigured{}},
         phase::Idle{},
         {effect::Stop{stop::NoPickaxe{}}, effect::PublishState{}}},
        {"dropped in another phase", nothing, event::PickaxeEquipped{equip::NoneConfigured{}}, phase::Idle{}, {}},
    });

    // The executor's page settles the walker and the next dig is arranged.
    auto walker = on_dig_cell();
    equiping(walker);
    (void)walker.handle(event::PickaxeEquipped{equip::Equipped{}});
    // The page ends the equip phase and, with auto_mine still on, leads to the next dig in the
    // usual way through a wait of zero.
    EXPECT_EQ(
        walker.handle(event::Page{page_at(level(), 0, 0, {.digg = "dg"})}),
        (MineEffects{effect::Wake{0}, effect::PublishState{}}));

    // Three unreadable outcomes in a row, each after a new refusal.
    log::ScopedCapture capture;
    walker = on_dig_cell();
    walker.auto_mine = true;
    // The first two failures ask for a resync, the third stops with the number of tries and the
    // last reason.
    const std::vector<MineEffects> expected = {
        {effect::EquipResync{}, effect::PublishState{}},
        {effect::EquipResync{}, effect::PublishState{}},
        {effect::Stop{stop::InventoryOpenFailed{3, "инвентарь не открылся"}}, effect::PublishState{}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        // Set by hand in every round, because the previous failure left the walker idle and a
        // refusal counts only as the answer to a dig.
        walker.phase = phase::Digging{};
        walker.auto_dig = true;
        // Rounds two and three still ask for a pickaxe, so an outcome that could not be read must
        // not count as one having been taken; otherwise the refusal would stop the mining here.
        ASSERT_EQ(
            walker.handle(dig_refused("нужна кирка")),
            (MineEffects{effect::EquipPickaxe{}, effect::PublishState{}}))
            << i;
        const auto effects = walker.handle(event::PickaxeEquipped{equip::EquipFailed{"инвентарь не открылся"}});
        EXPECT_EQ(effects, expected[i]) << i << ": " << text(effects);
        EXPECT_EQ(walker.phase, MinePhase{phase::Idle{}}) << i;
    }
    EXPECT_FALSE(walker.auto_mine);
    // The stop also clears the count, which gives the next start its full number of tries.
    EXPECT_EQ(walker.equip_fail_streak, 0);
    // Each of the three failures leaves one log record, the one that stops the mining included.
    EXPECT_EQ(capture.sink().records_for(LOG_TARGET).size(), 3u);
}

// The phase carries the route's end, B, because a torch is taken in the middle of a walk: when the
// equip brings no page of its own, the walker waits for one with that same target.
TEST(MineWalkerEquip, torch_outcomes)
{
    const auto equiping = [](MineWalker& w) {
        w.torch_tried = true;
        w.phase = phase::EquipingTorch{B};
    };
    run({
        {"equipped waits for the executor's page",
         equiping,
         event::TorchEquipped{equip::Equipped{}},
         phase::EquipingTorch{B},
         {}},
        {"not equipped waits for a page",
         equiping,
         event::TorchEquipped{equip::NotEquipped{}},
         phase::WaitingPage{B, true},
         {effect::PublishState{}}},
        {"dropped in another phase", nothing, event::TorchEquipped{equip::NotEquipped{}}, phase::Idle{}, {}},
    });

    // Two looks into the inventory before the walk stops.
    log::ScopedCapture capture;
    auto walker = on_dig_cell();
    equiping(walker);
    auto effects = walker.handle(event::TorchEquipped{equip::NoneConfigured{}});
    // A torch reported missing is not believed the first time: the walker resyncs and waits for a
    // page, since its view of the inventory may be stale.
    EXPECT_EQ(walker.phase, MinePhase{(phase::WaitingPage{B, true})}) << text(walker.phase);
    EXPECT_EQ(effects, (MineEffects{effect::EquipResync{}, effect::PublishState{}})) << text(effects);
    // Cleared so that the walk may try a torch once more after the resync.
    EXPECT_FALSE(walker.torch_tried);
    // Puts the walker back into the equip phase but leaves its count of missing torches alone, so
    // the next report is the second.
    equiping(walker);
    effects = walker.handle(event::TorchEquipped{equip::NoneConfigured{}});
    const std::string out_of_torches =
        "Маршрут остановлен: нет подходящего факела в инвентаре. Положите факел и запустите маршрут заново.";
    // The order is part of the expectation: the failure and the new state come before the signal
    // about torches and the last resync.
    EXPECT_EQ(
        effects,
        (MineEffects{
            effect::Failed{out_of_torches},
            effect::PublishState{},
            effect::OutOfTorches{},
            effect::EquipResync{}}))
        << text(effects);
    EXPECT_EQ(walker.phase, MinePhase{phase::Error{out_of_torches}});
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(
        lines[0],
        "WARN ruzad_ived::plugins::movement::mine::driver: mine walker: no configured torch in inventory (1/2) — "
        "resyncing for a second look");

    // During the scan the walker only shows the stop; the scan reports it.
    walker = on_dig_cell();
    walker.scan_active = true;
    // One report is already counted, so the next one stops the walk at once. Compared with the
    // stop above, effect::Failed is gone, while the Error phase still holds the text.
    walker.torch_missing_strikes = 1;
    equiping(walker);
    effects = walker.handle(event::TorchEquipped{equip::NoneConfigured{}});
    EXPECT_EQ(effects, (MineEffects{effect::PublishState{}, effect::OutOfTorches{}, effect::EquipResync{}}))
        << text(effects);
    EXPECT_EQ(walker.phase, MinePhase{phase::Error{out_of_torches}});
}

// Also covers the Russian plural in the message, which depends on the last digits of the count.
TEST(MineWalkerEquip, unreadable_torch_equips_stop_at_the_third_with_the_count)
{
    struct Case
    {
        std::uint8_t streak_before;
        std::string count;
    };

    // The streak grows by one before it is printed, so 2 becomes "3 попытки". Endings follow the
    // last digit, 21 "попытка" and 22 "попытки", but 11 and 111 take "попыток". At 255 the count
    // stays where it is, since a byte would wrap to 0 and the walk would not stop.
    const std::vector<Case> cases = {
        {2, "3 попытки"},
        {4, "5 попыток"},
        {10, "11 попыток"},
        {20, "21 попытка"},
        {21, "22 попытки"},
        {110, "111 попыток"},
        {254, "255 попыток"},
        {255, "255 попыток"},
    };
    for (const auto& c : cases)
    {
        auto walker = on_dig_cell();
        walker.phase = phase::EquipingTorch{B};
        // Set directly, because counts this high cannot be reached through events: the walk stops
        // at the third failure and the streak starts over.
        walker.equip_fail_streak = c.streak_before;
        const auto effects = walker.handle(event::TorchEquipped{equip::EquipFailed{"нет ответа"}});
        const std::string failure =
            "Маршрут остановлен: не удалось открыть инвентарь (" + c.count + "). Причина: нет ответа";
        EXPECT_EQ(effects, (MineEffects{effect::Failed{failure}, effect::PublishState{}}))
            << c.count << ": " << text(effects);
        EXPECT_EQ(walker.equip_fail_streak, 0) << c.count;
    }

    // From the start: resync, resync, then the stop.
    auto walker = on_dig_cell();
    // Reaches the same stop from a fresh walker. Each of the first two failures returns to waiting
    // for a page, and the streak is kept over that wait.
    for (int i = 0; i < 2; ++i)
    {
        walker.phase = phase::EquipingTorch{B};
        EXPECT_EQ(
            walker.handle(event::TorchEquipped{equip::EquipFailed{"нет ответа"}}),
            (MineEffects{effect::EquipResync{}, effect::PublishState{}}));
        EXPECT_EQ(walker.phase, MinePhase{(phase::WaitingPage{B, true})});
    }
    walker.phase = phase::EquipingTorch{B};
    EXPECT_EQ(
        walker.handle(event::TorchEquipped{equip::EquipFailed{"нет ответа"}}),
        (MineEffects{
            effect::Failed{"Маршрут остановлен: не удалось открыть инвентарь (3 попытки). Причина: нет ответа"},
            effect::PublishState{}}));
}

// Mining stops once the weight reaches capacity minus margin: 500 − 50 = 450 stops, 449.9 does
// not.
TEST(MineWalkerWeight, stops_automatic_mining_at_the_overweight_line)
{
    struct Case
    {
        std::string name;
        double weight;
        double capacity;
        std::uint32_t margin;
        bool stops;
    };

    // A capacity of 0 never stops the mining, whatever the weight. When the margin is as large as
    // the capacity or larger, the line would fall to zero or below and stop even an empty bag, so
    // the full capacity is the line instead: with 40 and a margin of 50, 20 goes on and 40 stops.
    const std::vector<Case> cases = {
        {"exactly capacity − margin", 450, 500, 50, true},
        {"just below it", 449.9, 500, 50, false},
        {"a capacity of 0", 1000, 0, 50, false},
        {"a capacity of 0 with no margin", 0, 0, 0, false},
        {"a margin over the capacity stops only when full", 20, 40, 50, false},
        {"a margin over the capacity, full", 40, 40, 50, true},
        {"a margin equal to the capacity, empty", 0, 50, 50, false},
    };
    for (const auto& c : cases)
    {
        auto walker = on_dig_cell();
        walker.auto_mine = true;
        // A running cooldown shows the difference between the outcomes: the stop drops it and goes
        // idle.
        walker.phase = phase::IdleCooldown{4};
        const auto effects = walker.handle(event::WeightReport{WeightReading{c.weight, c.capacity}, c.margin});
        if (c.stops)
        {
            EXPECT_EQ(effects, (MineEffects{effect::Stop{stop::Overweight{}}, effect::PublishState{}})) << c.name;
            EXPECT_FALSE(walker.auto_mine) << c.name;
            EXPECT_EQ(walker.phase, MinePhase{phase::Idle{}}) << c.name;
        }
        else
        {
            EXPECT_EQ(effects, MineEffects{}) << c.name << ": " << text(effects);
            EXPECT_TRUE(walker.auto_mine) << c.name;
        }
    }

    auto walker = on_dig_cell();
    walker.auto_mine = true;
    // A weight that could not be read is no reason to stop.
    EXPECT_EQ(walker.handle(event::WeightReport{std::unexpected(std::string("нет данных")), 50}), MineEffects{});
    walker.auto_mine = false;
    // A full bag matters only to something that mines; with auto_mine off and no scan running the
    // report is ignored.
    EXPECT_EQ(walker.handle(event::WeightReport{WeightReading{500, 500}, 50}), MineEffects{});
    // The scan stops too; a walked journey keeps its cooldown.
    walker.scan_active = true;
    walker.journey = JourneyMode::Walking;
    walker.phase = phase::IdleCooldown{4};
    EXPECT_EQ(
        walker.handle(event::WeightReport{WeightReading{500, 500}, 50}),
        (MineEffects{effect::Stop{stop::Overweight{}}, effect::PublishState{}}));
    // Unlike the stops in the table, the phase survives here: the journey still needs the wake
    // from this cooldown to take its next step.
    EXPECT_EQ(walker.phase, MinePhase{phase::IdleCooldown{4}});
}

} // namespace

} // namespace driver_digging_test
