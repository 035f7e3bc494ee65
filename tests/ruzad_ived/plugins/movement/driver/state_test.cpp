#include "ruzad_ived/plugins/movement/driver/state.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/movement/driver/evaluate/machinery.hpp"

namespace driver_state_test
{

namespace
{

namespace state = ruzad_ived::plugins::movement::driver::state;
namespace machinery = ruzad_ived::plugins::movement::driver::evaluate::machinery;
namespace ph = state::phase;
namespace fx = state::effect;
namespace ev = state::event;
namespace leg = ruzad_ived::plugins::movement::route::leg;
using state::MovementError;
using ErrorKind = state::MovementError::Kind;
using state::RouteError;
using state::TravelTarget;

state::RouteCursor marked_cursor()
{
    state::RouteCursor cursor = state::fresh_cursor({leg::Walk{"8-1"}});
    cursor.replans_used = 1;
    cursor.tired_rechecks = 2;
    cursor.dig_pending = true;
    cursor.scheduled = "x";
    return cursor;
}

TravelTarget shop()
{
    return TravelTarget{TravelTarget::Building{"city2", {state::BuildingEnter::Kind::Build, "shop_3"}}};
}

struct JsonCase
{
    const char* name;
    state::MovementState state;
    const char* json;
};

TEST(MovementStateJson, writes_each_state_with_its_keys_in_declaration_order)
{
    const std::vector<JsonCase> cases = {
        {"unit Idle", ph::Idle{}, R"("Idle")"},
        {"unit ManualDrinking", ph::ManualDrinking{}, R"("ManualDrinking")"},
        {"unit Arrived", ph::Arrived{}, R"("Arrived")"},
        {"halted 30 s", ph::HaltedCooldown{30}, R"({"HaltedCooldown":{"cooldown_secs":30}})"},
        {"manual drink cooldown", ph::ManualDrinkCooldown{12}, R"({"ManualDrinkCooldown":{"cooldown_secs":12}})"},
        {"stepping: the cursor inline, its three marks left out",
         ph::Stepping{marked_cursor(), 2, 7, true},
         R"({"Stepping":{"route":[{"Walk":"8-1"}],"idx":0,"replans_used":1,"attempt":2,"outbound_secs":7,"stop_requested":true}})"},
        {"cooldown",
         ph::Cooldown{marked_cursor(), 5, false},
         R"({"Cooldown":{"route":[{"Walk":"8-1"}],"idx":0,"replans_used":1,"cooldown_secs":5,"stop_requested":false}})"},
        {"drink cooldown",
         ph::DrinkCooldown{marked_cursor(), 9, true},
         R"({"DrinkCooldown":{"route":[{"Walk":"8-1"}],"idx":0,"replans_used":1,"cooldown_secs":9,"stop_requested":true}})"},
        {"too tired",
         ph::TooTired{marked_cursor(), 86},
         R"({"TooTired":{"route":[{"Walk":"8-1"}],"idx":0,"replans_used":1,"tiredness":86}})"},
        {"plan failed, without route and idx",
         ph::Error{std::nullopt, std::nullopt, MovementError::plan_failed(RouteError::NoPath)},
         R"({"Error":{"route":null,"idx":null,"error":{"PlanFailed":"NoPath"}}})"},
        {"error with a route but no idx",
         ph::Error{state::Route{}, std::nullopt, MovementError::of(ErrorKind::NoExit)},
         R"({"Error":{"route":[],"idx":null,"error":"NoExit"}})"},
        {"error with a text",
         ph::Error{std::nullopt, 3, MovementError::with_text(ErrorKind::TransitFailed, "exit refused")},
         R"({"Error":{"route":null,"idx":3,"error":{"TransitFailed":"exit refused"}}})"},
        {"error with an island",
         ph::Error{std::nullopt, std::nullopt, MovementError::with_text(ErrorKind::PlanarClosed, "Гиблая Топь")},
         R"({"Error":{"route":null,"idx":null,"error":{"PlanarClosed":{"island":"Гиблая Топь"}}}})"},
        {"page event f5",
         ph::PausedEvent{{}, 0, state::PageEventKind::F5},
         R"({"PausedEvent":{"route":[],"idx":0,"kind":"f5"}})"},
        {"page event mess",
         ph::PausedEvent{{}, 1, state::PageEventKind::Mess},
         R"({"PausedEvent":{"route":[],"idx":1,"kind":"mess"}})"},
        {"manual dig without a walk", ph::ManualDigging{std::nullopt}, R"({"ManualDigging":{"resume":null}})"},
        {"reveal with a walk: three keys",
         ph::Revealing{marked_cursor()},
         R"({"Revealing":{"resume":{"route":[{"Walk":"8-1"}],"idx":0,"replans_used":1}}})"},
        {"waiting origin at a building",
         ph::WaitingOrigin{shop(), "утро"},
         R"({"WaitingOrigin":{"dest":{"Building":{"town":"city2","enter":{"Build":"shop_3"}}},"label":"утро"}})"},
        {"waiting origin at a tile",
         ph::WaitingOrigin{TravelTarget{TravelTarget::Tile{"8-1"}}, "t"},
         R"({"WaitingOrigin":{"dest":{"Tile":"8-1"},"label":"t"}})"},
        {"planned exits without a target, a planar jump by number",
         ph::Planned{{leg::LeaveBuilding{std::nullopt}, leg::PlanarJump{6, "11-398"}}},
         R"({"Planned":{"route":[{"LeaveBuilding":{"then":null}},{"PlanarJump":{"island_id":6,"landing":"11-398"}}]}})"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(state::serialize_movement_state(c.state).dump(), c.json) << c.name;
        // The event sink may sort keys: the value is what matters there.
        EXPECT_EQ(nlohmann::json::parse(state::serialize_movement_state(c.state).dump()), nlohmann::json::parse(c.json))
            << c.name;
    }
}

TEST(MovementStateJson, covers_every_state)
{
    // Each state's name is its JSON name; a new state without a form fails here.
    const std::vector<state::MovementState> all = {
        ph::Idle{},           ph::Planned{},
        ph::Stepping{},       ph::Cooldown{},
        ph::HaltedCooldown{}, ph::Retrying{},
        ph::HeldInTown{},     ph::PausedCaptcha{},
        ph::PausedDig{},      ph::AutoDigArmed{},
        ph::AutoDigging{},    ph::ManualDigging{},
        ph::PausedEvent{},    ph::PausedOffMap{},
        ph::RefreshingMap{},  ph::WaitingServer{},
        ph::WaitingOrigin{},  ph::TooTired{},
        ph::Drinking{},       ph::DrinkCooldown{},
        ph::ManualDrinking{}, ph::ManualDrinkCooldown{},
        ph::Revealing{},      ph::UsingBliss{},
        ph::Arrived{},        ph::Error{},
    };
    ASSERT_EQ(all.size(), state::MOVEMENT_STATE_COUNT);
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        ASSERT_EQ(all[i].index(), i);
        const auto json = state::serialize_movement_state(all[i]);
        const std::string name(state::state_name(all[i]));
        if (json.is_string())
        {
            EXPECT_EQ(json.get<std::string>(), name);
        }
        else
        {
            ASSERT_EQ(json.size(), 1U) << name;
            EXPECT_TRUE(json.contains(name)) << json.dump();
            EXPECT_FALSE(json.dump().find("tired_rechecks") != std::string::npos) << name;
            EXPECT_FALSE(json.dump().find("dig_pending") != std::string::npos) << name;
            EXPECT_FALSE(json.dump().find("scheduled") != std::string::npos) << name;
        }
        EXPECT_EQ(state::walk_under_way(all[i]), i >= 1 && i <= 23) << name;
    }
}

TEST(MovementDebugText, states_show_every_field_in_order)
{
    EXPECT_EQ(state::value(state::MovementState{ph::Idle{}}), "Idle");
    EXPECT_EQ(state::value(state::MovementState{ph::HaltedCooldown{30}}), "HaltedCooldown { cooldown_secs: 30 }");
    EXPECT_EQ(
        state::value(state::MovementState{ph::Stepping{marked_cursor(), 2, 7, true}}),
        R"(Stepping { cursor: RouteCursor { route: [Walk("8-1")], idx: 0, replans_used: 1, tired_rechecks: 2, dig_pending: true, scheduled: Some("x") }, attempt: 2, outbound_secs: 7, stop_requested: true })");
    EXPECT_EQ(
        state::value(state::MovementState{
            ph::Error{std::nullopt, std::nullopt, MovementError::plan_failed(RouteError::NoPath)}}),
        "Error { route: None, idx: None, error: PlanFailed(NoPath) }");
    EXPECT_EQ(
        state::value(state::MovementState{ph::PausedEvent{{}, 4, state::PageEventKind::F5}}),
        "PausedEvent { route: [], idx: 4, kind: F5 }");
    EXPECT_EQ(
        state::value(state::MovementState{ph::WaitingOrigin{shop(), "t"}}),
        R"(WaitingOrigin { dest: Building { town: "city2", enter: Build("shop_3") }, label: "t" })");
    EXPECT_EQ(state::value(state::MovementState{ph::ManualDigging{std::nullopt}}), "ManualDigging { resume: None }");
    EXPECT_EQ(
        state::value(state::MovementState{ph::Planned{{leg::ExitTown{"city2", {"city2_1"}, "up", std::nullopt}}}}),
        R"(Planned { route: [ExitTown { town: "city2", quarter_gos: ["city2_1"], up_go: "up", then: None }] })");
}

TEST(MovementDebugText, effects_and_events)
{
    const std::vector<std::pair<state::MovementEffect, const char*>> effects = {
        {fx::StartCooldown{std::chrono::seconds(30)}, "StartCooldown(30s)"},
        {fx::StartCooldown{std::chrono::seconds(0)}, "StartCooldown(0ns)"},
        {fx::Walk{3, 4, "ab", "7"}, R"(Walk { target_x: 3, target_y: 4, vcode: <redacted>, gti: "7" })"},
        {fx::Drink{"ab", true}, "Drink { vcode: <redacted>, sm: true }"},
        {fx::BareDig{"", false}, R"(BareDig { vcode: "", sm: false })"},
        {fx::RefreshFrame{state::RefreshReason::StalePage}, "RefreshFrame(StalePage)"},
        {fx::RefreshFrame{state::RefreshReason::Rejected}, "RefreshFrame(Rejected)"},
        {fx::UseBliss{{state::BlissChoice::Kind::Blazh, state::BlazhOrder::EliksirFirst}},
         "UseBliss(Blazh(EliksirFirst))"},
        {fx::UseBliss{{state::BlissChoice::Kind::Pohlebka, state::BlazhOrder::ZelyeFirst}}, "UseBliss(Pohlebka)"},
        {fx::AutoDigg{{"Лопата"}, std::nullopt}, R"(AutoDigg { shovels: ["Лопата"], complect_after: None })"},
        {fx::NotifyPlanarClosed{12}, "NotifyPlanarClosed { island_id: 12 }"},
        {fx::AbandonSchedule{"t"}, R"(AbandonSchedule { label: "t" })"},
        {fx::ReturnToMap{}, "ReturnToMap"},
        {fx::LeaveBuilding{}, "LeaveBuilding"},
    };
    for (const auto& [effect, text] : effects)
    {
        EXPECT_EQ(state::value(effect), text);
    }
    const std::vector<std::pair<state::MovementEvent, const char*>> events = {
        {ev::WalkTo{"8-1", state::WalkOrigin::Player}, R"(WalkTo { tile: "8-1", origin: Player })"},
        {ev::StepCompleted{{state::WalkStepOutcome::Kind::ServerReject, std::nullopt, {}}},
         "StepCompleted(ServerReject { reason: None })"},
        {ev::ModifierChange{true}, "ModifierChange(true)"},
        {ev::PageChanged{false}, "PageChanged { on_map: false }"},
        {ev::DrinkCompleted{{state::DrinkOutcome::Kind::Ok, 15, std::nullopt}},
         "DrinkCompleted(Ok { cooldown_secs: 15 })"},
        {ev::DrinkCompleted{{state::DrinkOutcome::Kind::Skippable, 0, "подождите 3 сек."}},
         R"(DrinkCompleted(Skippable { reason: "подождите 3 сек." }))"},
        {ev::DrinkCompleted{{state::DrinkOutcome::Kind::Unavailable, 0, "connection refused"}},
         R"(DrinkCompleted(Unavailable { reason: "connection refused" }))"},
        {ev::BlissUsed{{state::BlissOutcome::Kind::Ineffective, {}, "Вы недавно пили зелье"}},
         R"(BlissUsed(Ineffective { reason: "Вы недавно пили зелье" }))"},
        {ev::CooldownElapsed{}, "CooldownElapsed"},
    };
    for (const auto& [event, text] : events)
    {
        EXPECT_EQ(state::value(event), text);
    }
}

TEST(MovementDebugText, bliss_choice_bytes)
{
    EXPECT_EQ((state::BlissChoice{state::BlissChoice::Kind::Blazh, state::BlazhOrder::ZelyeFirst}).number(), 0);
    EXPECT_EQ((state::BlissChoice{state::BlissChoice::Kind::Blazh, state::BlazhOrder::EliksirFirst}).number(), 1);
    EXPECT_EQ((state::BlissChoice{state::BlissChoice::Kind::Pohlebka, state::BlazhOrder::ZelyeFirst}).number(), 2);
    EXPECT_EQ(static_cast<int>(state::RefreshReason::Rejected), 0);
    EXPECT_EQ(static_cast<int>(state::RefreshReason::StalePage), 1);
}

TEST(MovementStopText, one_sentence_per_reason_and_no_diagnostic_in_it)
{
    const std::vector<std::pair<MovementError, const char*>> cases = {
        {MovementError::of(ErrorKind::NoMapState), "Положение неизвестно — карта ещё не загружена."},
        {MovementError::plan_failed(RouteError::NoPath), "Не удалось проложить маршрут."},
        {MovementError::plan_failed(RouteError::PlayerOnInactiveTile), "Не удалось проложить маршрут."},
        {MovementError::plan_failed(RouteError::DestinationNotWalkable), "Не удалось проложить маршрут."},
        {MovementError::with_text(ErrorKind::StepFailed, "server rejected"), "Шаг отклонён сервером."},
        {MovementError::with_text(ErrorKind::DrinkFailed, "нет воды"), "Питьё отклонено сервером."},
        {MovementError::with_text(ErrorKind::TransitFailed, "not a town interior"),
         "Не удалось пройти через телепорт или город. Движение остановлено."},
        {MovementError::with_text(ErrorKind::TransitFailed, "destination unavailable"),
         "Не удалось пройти через телепорт или город. Движение остановлено."},
        {MovementError::with_text(ErrorKind::PlanarClosed, "Гиблая Топь"),
         "Проход на «Гиблая Топь» закрыт — нужен свиток «Телепорт»."},
        {MovementError::with_text(ErrorKind::PlanarClosed, ""), "Проход на «» закрыт — нужен свиток «Телепорт»."},
        {MovementError::with_text(ErrorKind::PlanarOff, "Гиблая Топь"),
         "Маршрут на «Гиблая Топь» через Планарные Врата выключен в настройках карты."},
        {MovementError::of(ErrorKind::RouteInvalidated), "Маршрут сбился — нужен новый."},
        {MovementError::of(ErrorKind::ScheduleBlocked), "Запланированный переход отменён — путь был заблокирован."},
        {MovementError::of(ErrorKind::NoExit), "Отсюда сейчас нельзя выйти."},
        {MovementError::of(ErrorKind::TownExitHeld), "Игра не выпускает: выход закрыт дольше двух минут."},
    };
    for (const auto& [error, text] : cases)
    {
        EXPECT_EQ(state::movement_stop_text(error), text) << state::value(error);
    }
}

TEST(MovementStopText, an_unknown_island_is_named_by_its_number)
{
    EXPECT_EQ(machinery::planar_island_name(12), "остров #12");
    EXPECT_EQ(machinery::planar_island_name(7), "Гиблая Топь");
    EXPECT_EQ(
        state::movement_stop_text(MovementError::with_text(ErrorKind::PlanarClosed, machinery::planar_island_name(12))),
        "Проход на «остров #12» закрыт — нужен свиток «Телепорт».");
}

} // namespace

} // namespace driver_state_test
