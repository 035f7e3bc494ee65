// The craft driver end to end: the real engine with its dispatcher on the
// world double, whose clock runs while the test waits. A hand craft with
// "autoRepeat" on is repeated until the stock runs out; a captcha parks the
// run until it is solved; a two-step sequence runs to its summary.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/craft/records/recorder.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/session/login_guard.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/craft/run.hpp"
#include "support/game_world/game_world.hpp"

namespace world_craft_driver_test
{

namespace
{

namespace gw = test_support::game_world;
namespace rc = ruzad_ived::plugins::craft;
namespace cs = ruzad_ived::plugins::craft::state;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* NICK = "Плотник";

gw::Character carpenter(std::uint32_t spruce)
{
    gw::Character character;
    character.nick = NICK;
    character.inventory = {
        {.uid = 601, .name = "Ель", .count = spruce, .im = 4, .res_id = 12},
        {.uid = 602, .name = "Камень", .count = 1, .im = 4, .res_id = 30},
    };
    return character;
}

class WorldCraftDriver
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    explicit WorldCraftDriver(std::uint32_t spruce = 3)
        : WorldEngine(carpenter(spruce))
    {
        world.edit([](gw::WorldState& state) {
            state.workshop.recipes = {{.recid = 77, .name = "Доска", .sources = {12}, .seconds = 1}};
            state.by_nick(NICK)->in_workshop = true;
        });
        auto& context = harness.context();
        rozuz_ovezoz::settings::activation::activate_player(context);
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "craft",
            json{{"autoCraftAll", false}, {"autoRepeat", true}, {"showInChat", true}});
        EXPECT_TRUE(saved) << saved.error();
        rozuz_ovezoz::plugins::inventory_init(context);
        rozuz_ovezoz::plugins::init_craft(context);
        // The world's clock runs with the test's.
        ticker = std::thread([this] {
            while (!stop_ticking)
            {
                std::this_thread::sleep_for(50ms);
                world.advance(50ms);
            }
        });
        harness.sink->clear();
    }

    ~WorldCraftDriver() override
    {
        stop_ticking = true;
        ticker.join();
    }

    std::vector<json> payloads(std::string_view name) const
    {
        std::vector<json> out;
        for (const auto& event : harness.events_named(name))
        {
            out.push_back(event.payload);
        }
        return out;
    }

    // The form's code, a pick of `units` of spruce ("1", "1.25") and the
    // recipe applied by hand.
    void craft_by_hand(const std::string& units)
    {
        const auto form = harness.get("/main.php");
        ASSERT_EQ(form.status, 200);
        const std::string text = ruzad_ived::page::text::decode_cp1251(form.body);
        const auto vcode_at = text.find("name=\"vcode\" value=\"") + 20;
        const std::string vcode = text.substr(vcode_at, text.find('"', vcode_at) - vcode_at);
        const auto list = harness.get("/main.php?get_id=6&act=3&rtype=4&res_12=12&use_12=" + units + "&vcode=" + vcode);
        ASSERT_EQ(list.status, 200);
        const std::string page = ruzad_ived::page::text::decode_cp1251(list.body);
        const std::string needle = "main.php?get_id=6&act=5&recid=77";
        const auto at = page.find(needle);
        ASSERT_NE(at, std::string::npos) << page;
        const auto answer = harness.get("/" + page.substr(at, page.find('"', at) - at));
        ASSERT_EQ(answer.status, 200);
    }

    std::uint32_t spruce_left() const
    {
        return world.character(NICK)->inventory[0].count;
    }

    // In thousandths.
    std::uint32_t spruce_stock() const
    {
        const auto spruce = world.character(NICK)->inventory[0];
        return spruce.count * 1000 + spruce.res_milli;
    }

    // The "use_12" values of the resource forms sent, in order.
    std::vector<std::string> spruce_put_in() const
    {
        std::vector<std::string> out;
        for (const auto& request : world.requests())
        {
            if (request.path == "/main.php" && request.field("act") == "3" && request.field("use_12"))
            {
                out.push_back(*request.field("use_12"));
            }
        }
        return out;
    }

    bool state_is(std::string_view status) const
    {
        const auto states = payloads("craft:state");
        return !states.empty() && states.back()["status"] == status;
    }

    static std::string craft_log(const common::log::ScopedCapture& capture)
    {
        std::string out;
        for (const auto& line : capture.lines())
        {
            if (line.find("craft") != std::string::npos)
            {
                out += line + "\n";
            }
        }
        return out;
    }

    std::atomic<bool> stop_ticking{false};
    std::thread ticker;
};

TEST_F(WorldCraftDriver, a_hand_craft_repeats_until_the_stock_runs_out_and_a_captcha_parks_it)
{
    common::log::ScopedCapture capture;
    craft_by_hand("1");
    // The driver takes over: processes, applies and cools down on the world's clock.
    ASSERT_TRUE(test_support::wait_for([&] { return spruce_left() <= 1; }, 30s)) << spruce_left() << craft_log(capture);

    // A captcha on the next workshop request parks the run.
    world.script_fault({.kind = gw::FaultKind::Captcha, .path = "/main.php", .count = 1});
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            return test_support::logged(
                capture,
                "INFO rozuz_ovezoz::plugins::chat: chat: client line: Крафт: требуется капча — жду, пока вы её решите");
        },
        30s));
    ASSERT_TRUE(test_support::wait_for([&] { return state_is("retrying"); }, 5s)) << craft_log(capture);
    EXPECT_EQ(payloads("craft:state").back()["cause"], "captcha");
    // Solved: the page shows the workshop again and the captcha is gone.
    auto& context = harness.context();
    rozuz_ovezoz::records::modifiers::set_active_modifiers(context.modifiers, {ruzad_ived::page::Modifier::Captcha});
    ASSERT_EQ(harness.get("/main.php").status, 200);
    rozuz_ovezoz::records::modifiers::set_active_modifiers(context.modifiers, {});
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            return test_support::logged(
                capture,
                "INFO rozuz_ovezoz::plugins::chat: chat: client line: Крафт продолжен");
        },
        30s));

    // The stock runs out: the run ends and waits for the next hand craft.
    ASSERT_TRUE(test_support::wait_for([&] { return spruce_left() == 0 && state_is("idle"); }, 30s))
        << spruce_left() << craft_log(capture);
    EXPECT_TRUE(test_support::logged(
        capture,
        "INFO rozuz_ovezoz::plugins::chat: chat: client line: Крафт: ресурсы закончились — жду следующий крафт"));
    EXPECT_TRUE(
        test_support::logged(capture, "INFO rozuz_ovezoz::plugins::chat: chat: client line: Крафт: Доска — крафт 1"));
    const auto logged = payloads("craft:logged");
    ASSERT_EQ(logged.size(), 2U) << "the two crafts the driver made";
    EXPECT_EQ(logged[0]["entry"]["name"], "Доска");
    EXPECT_EQ(logged[0]["entry"]["amount"], 1.0);
    // The history file holds both.
    const auto path = rozuz_ovezoz::locks::read_named(context.craft->history.state, context.craft->history.label)->path;
    ASSERT_TRUE(path);
    std::ifstream file(*path);
    std::stringstream text;
    text << file.rdbuf();
    const auto history = rc::parse_history_file(text.str());
    ASSERT_TRUE(history) << text.str();
    EXPECT_EQ(history->size(), 2U);
    // Every turn that changed the picture was published, the last one idle.
    EXPECT_EQ(payloads("craft:state").back(), json::parse(R"({"runs":2,"status":"idle"})"));
}

TEST_F(WorldCraftDriver, a_hand_selection_of_part_of_a_unit_is_repeated_in_the_games_units)
{
    common::log::ScopedCapture capture;
    craft_by_hand("1.25");
    // 3 less 1.25 by hand, 1.25 by the driver, then the 0.5 left.
    ASSERT_TRUE(test_support::wait_for([&] { return spruce_stock() == 0 && state_is("idle"); }, 30s))
        << spruce_stock() << craft_log(capture);
    // The driver may send the last form again as the run winds down; every
    // amount is in units, none a thousand times over.
    const auto put_in = spruce_put_in();
    ASSERT_GE(put_in.size(), 3U);
    EXPECT_EQ(
        std::vector<std::string>(put_in.begin(), put_in.begin() + 3),
        (std::vector<std::string>{"1.25", "1.25", "0.5"}));
    for (std::size_t i = 3; i < put_in.size(); ++i)
    {
        EXPECT_EQ(put_in[i], "0.5") << i;
    }
    EXPECT_EQ(payloads("craft:logged").size(), 2U) << craft_log(capture);
}

TEST_F(WorldCraftDriver, the_workshop_refuses_more_than_the_stock)
{
    const auto form = harness.get("/main.php");
    ASSERT_EQ(form.status, 200);
    const std::string text = ruzad_ived::page::text::decode_cp1251(form.body);
    const auto vcode_at = text.find("name=\"vcode\" value=\"") + 20;
    const std::string vcode = text.substr(vcode_at, text.find('"', vcode_at) - vcode_at);
    // A thousand times the selection, as thousandths written as units would be.
    const auto list = harness.get("/main.php?get_id=6&act=3&rtype=4&res_12=12&use_12=1250&vcode=" + vcode);
    ASSERT_EQ(list.status, 200);
    const std::string page = ruzad_ived::page::text::decode_cp1251(list.body);
    EXPECT_EQ(page.find("act=5&recid=77"), std::string::npos) << page;
    EXPECT_EQ(spruce_stock(), 3000U);
}

TEST_F(WorldCraftDriver, a_run_that_meets_an_ended_session_waits_for_the_relogin_and_finishes)
{
    common::log::ScopedCapture capture;
    harness.context().relogin_runner->store(&test_support::engine_relogin);
    craft_by_hand("1");
    ASSERT_TRUE(test_support::wait_for([&] { return spruce_left() <= 1; }, 30s)) << spruce_left() << craft_log(capture);
    // The game ends the session while the run waits out its cooldown; no
    // frame shows it, so only the run's own request can notice.
    const std::string old_session = world.character(NICK)->session;
    world.expire_session(NICK);
    const std::string session = test_support::await_new_session(world, harness, NICK, old_session);
    ASSERT_FALSE(session.empty()) << "no relogin\n" << craft_log(capture);
    ASSERT_TRUE(test_support::wait_for([&] { return spruce_left() == 0 && state_is("idle"); }, 90s))
        << spruce_left() << craft_log(capture);
    EXPECT_EQ(payloads("craft:logged").size(), 2U) << "both crafts of the driver, one after the new login";
    bool crafted_on_new_session = false;
    for (const auto& request : world.requests())
    {
        crafted_on_new_session =
            crafted_on_new_session || (request.path == "/main.php" && request.field("act") == "5" &&
                                       request.cookie_value("ZadurAruv") == session);
    }
    EXPECT_TRUE(crafted_on_new_session) << craft_log(capture);
}

// Six boards by the driver, three seconds each on the world's clock: long
// enough for the game to end the session twice while it runs.
class WorldCraftSessionEnds : public WorldCraftDriver
{
protected:
    WorldCraftSessionEnds()
        : WorldCraftDriver(7)
    {
        world.edit([](gw::WorldState& state) { state.workshop.recipes[0].seconds = 3; });
    }

    std::size_t restorations() const
    {
        std::size_t n = 0;
        for (const auto& payload : payloads("relogin:state"))
        {
            n += payload == json{{"kind", "restored"}} ? 1 : 0;
        }
        return n;
    }

    static std::size_t lines_logged(const common::log::ScopedCapture& capture, std::string_view text)
    {
        std::size_t n = 0;
        for (const auto& line : capture.lines())
        {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }
};

TEST_F(WorldCraftSessionEnds, two_ends_within_the_login_guards_minute_wait_for_the_held_relogin_and_finish_every_board)
{
    namespace lg = rozuz_ovezoz::session::login_guard;
    common::log::ScopedCapture capture;
    auto& context = harness.context();
    context.relogin_runner->store(&test_support::engine_relogin);
    craft_by_hand("1");
    ASSERT_TRUE(test_support::wait_for([&] { return spruce_left() <= 5; }, 30s)) << spruce_left() << craft_log(capture);

    // The game ends the session while the driver's first board cooks.
    const auto first_end = std::chrono::steady_clock::now();
    const std::string old_session = world.character(NICK)->session;
    world.expire_session(NICK);
    const std::string first = test_support::await_new_session(world, harness, NICK, old_session);
    ASSERT_FALSE(first.empty()) << "no first relogin\n" << craft_log(capture);
    ASSERT_TRUE(test_support::wait_for([&] { return lines_logged(capture, "client line: Крафт продолжен") == 1; }, 30s))
        << craft_log(capture);

    // The guard's minute holds the login of 50 s ago and the relogin just made.
    const lg::LoginGuard& guard = *context.login_attempts;
    for (const auto& entry : std::filesystem::directory_iterator(guard.folder))
    {
        std::filesystem::remove(entry.path());
    }
    const auto key = lg::login_rate_key("hero", std::nullopt);
    const std::uint64_t now = lg::unix_seconds_now();
    ASSERT_TRUE(lg::claim_login_attempt_at(guard, key, now - 50));
    ASSERT_TRUE(lg::claim_login_attempt_at(guard, key, now));

    // Ten seconds after the first, the game ends the session again.
    std::this_thread::sleep_until(first_end + 10s);
    ASSERT_GT(spruce_left(), 0U) << "the run ended before the second end";
    world.expire_session(NICK);
    ASSERT_TRUE(test_support::wait_for([&] { return restorations() == 2; }, test_support::WORLD_SETTLE))
        << craft_log(capture);
    (void)harness.get("/main.php");
    ASSERT_TRUE(test_support::wait_for([&] { return spruce_left() == 0 && state_is("idle"); }, 90s))
        << spruce_left() << craft_log(capture);

    EXPECT_EQ(payloads("craft:logged").size(), 6U) << "every board of the driver";
    // The relogin waited out the guard instead of giving up.
    EXPECT_TRUE(
        test_support::logged_prefix(capture, "INFO rozuz_ovezoz::relogin: relogin: the login guard holds logins for "))
        << craft_log(capture);
    EXPECT_EQ(lines_logged(capture, "relogin: giving up"), 0U);
    // Each wait named its cause and ended with the new session, not the ladder.
    EXPECT_EQ(lines_logged(capture, "chat: client line: Крафт: сессия игры прервана — жду повторного входа"), 2U)
        << craft_log(capture);
    EXPECT_EQ(lines_logged(capture, "Крафт: мастерская не отвечает"), 0U);
    EXPECT_EQ(lines_logged(capture, "craft: the game session is back — retrying now"), 2U) << craft_log(capture);
    const auto states = payloads("craft:state");
    EXPECT_TRUE(std::ranges::any_of(states, [](const json& state) {
        return state["status"] == "retrying" && state["cause"] == "session_ended";
    }));
}

// The character stands in the dwarf shop, whose pick takes two seconds to
// make and of which it takes four orders.
class WorldDwarfShop : public WorldCraftDriver
{
protected:
    WorldDwarfShop()
    {
        world.edit([](gw::WorldState& state) {
            state.dwarf_recipes = {{.id = 41, .name = "Кирка", .category = 3, .seconds = 2, .left = 4}};
            state.by_nick(NICK)->in_workshop = false;
            state.by_nick(NICK)->in_dwarf_shop = true;
        });
    }

    // The shop on screen, its list and one order by hand.
    void order_by_hand()
    {
        ASSERT_EQ(harness.get("/main.php").status, 200);
        const auto list = harness.get("/gameplay/ajax/quest_ajax.php?type=dwarfshop&action=getRecipes&categoryId=3");
        ASSERT_EQ(list.status, 200);
        const json reply = json::parse(ruzad_ived::page::text::decode_cp1251(list.body));
        const std::string code = reply["a"]["craft_41"];
        const auto order =
            harness.post("/gameplay/ajax/event.php", "type=dwarfshop&action=craft&recipeId=41&vcode=" + code);
        ASSERT_EQ(order.status, 200);
    }

    std::size_t orders()
    {
        std::size_t n = 0;
        world.edit([&](gw::WorldState& state) { n = state.dwarf_orders.size(); });
        return n;
    }

    static std::size_t lines_logged(const common::log::ScopedCapture& capture, std::string_view text)
    {
        return static_cast<std::size_t>(std::ranges::count_if(capture.lines(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
};

TEST_F(WorldDwarfShop, a_run_that_meets_an_ended_session_waits_for_the_relogin_and_finishes)
{
    common::log::ScopedCapture capture;
    harness.context().relogin_runner->store(&test_support::engine_relogin);
    order_by_hand();
    ASSERT_TRUE(test_support::wait_for([&] { return orders() >= 2; }, 30s)) << orders() << craft_log(capture);
    // The game ends the session while the shop cools down; the run's own
    // load of the shop's page is the first to see it.
    const std::string old_session = world.character(NICK)->session;
    world.expire_session(NICK);
    const std::string session = test_support::await_new_session(world, harness, NICK, old_session);
    ASSERT_FALSE(session.empty()) << "no relogin\n" << craft_log(capture);
    ASSERT_TRUE(test_support::wait_for([&] { return orders() == 4 && state_is("idle"); }, 60s))
        << orders() << craft_log(capture);

    EXPECT_TRUE(test_support::logged(
        capture,
        "INFO rozuz_ovezoz::plugins::chat: chat: client line: Крафт: сессия игры прервана — жду повторного входа"))
        << craft_log(capture);
    EXPECT_EQ(lines_logged(capture, "Крафт: мастерская не отвечает"), 0U) << craft_log(capture);
    EXPECT_EQ(lines_logged(capture, "craft: the game session is back — retrying now"), 1U) << craft_log(capture);
    EXPECT_TRUE(std::ranges::any_of(payloads("craft:state"), [](const json& state) {
        return state["status"] == "retrying" && state["cause"] == "session_ended";
    }));
    bool ordered_on_new_session = false;
    for (const auto& request : world.requests())
    {
        ordered_on_new_session =
            ordered_on_new_session || (request.path == "/gameplay/ajax/event.php" && request.method == "POST" &&
                                       request.cookie_value("ZadurAruv") == session);
    }
    EXPECT_TRUE(ordered_on_new_session) << craft_log(capture);
    EXPECT_TRUE(test_support::logged(
        capture,
        "INFO rozuz_ovezoz::plugins::chat: chat: client line: Крафт: ресурсы закончились — жду следующий крафт"))
        << craft_log(capture);
}

class WorldCraftSequence : public WorldCraftDriver
{
protected:
    WorldCraftSequence()
        : WorldCraftDriver(7)
    {}
};

TEST_F(WorldCraftSequence, a_two_step_sequence_runs_to_its_summary)
{
    common::log::ScopedCapture capture;
    // The workshop page is on screen and the hand selection known, without a start.
    auto& context = harness.context();
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "craft",
        json{{"autoCraftAll", false}, {"autoRepeat", false}, {"showInChat", true}});
    ASSERT_TRUE(saved) << saved.error();
    craft_by_hand("1");
    ASSERT_EQ(spruce_left(), 6U);
    ASSERT_TRUE(test_support::wait_for([&] { return state_is("idle") || payloads("craft:state").empty(); }, 5s));

    const rc::RecordedCraft board = rc::WorkshopCraft{
        .recid = 77,
        .name = "Доска",
        .source_res_ids = {12},
        .source_amounts = {{12, 1000}},
        .rtype = 4};
    const cs::CraftPlan plan{
        .id = "s1",
        .name = "N",
        .building = rc::WorkshopBuilding{.rtype = 4},
        .steps = {
            cs::CraftPlanStep{.label = "Доска", .bound = 2, .craft = board},
            cs::CraftPlanStep{.label = "Доска", .bound = 3, .craft = board}}};
    ASSERT_TRUE(rozuz_ovezoz::events::event_sender::try_send_event(
        context.craft->events.sender,
        ruzad_ived::plugins::craft::run::run_sequence_message(plan)));
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            return test_support::logged(
                capture,
                "INFO rozuz_ovezoz::plugins::chat: chat: client line: Последовательность «N» завершена: 2 шага, 5 "
                "крафтов");
        },
        60s))
        << spruce_left();
    EXPECT_EQ(spruce_left(), 1U);
    // The state that says so may come just after the chat line.
    json last;
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            for (const auto& payload : payloads("craft:state"))
            {
                const auto sequence = payload.find("sequence");
                if (sequence != payload.end() && sequence->is_object() && sequence->contains("outcome") &&
                    sequence->at("outcome") == "finished")
                {
                    last = payload;
                }
            }
            return !last.is_null();
        },
        10s));
    EXPECT_EQ(last["sequence"]["steps"][0]["ending"], "done");
    EXPECT_EQ(last["sequence"]["steps"][1]["made"], 3);
}

} // namespace

} // namespace world_craft_driver_test
