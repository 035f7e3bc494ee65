// The screened way into the inventory, the settle, and the equip routine.

#include "rozuz_ovezoz/action_queue/executors/session.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/deferred_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"
#include "rozuz_ovezoz/engine/ports_executors_calls.hpp"
#include "rozuz_ovezoz/plugins/craft/records/slots.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"
#include "support/fixtures.hpp"

namespace session_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
namespace session = rozuz_ovezoz::action_queue::executors::session;
namespace excursion = rozuz_ovezoz::action_queue::excursion;
using ruzad_ived::page::InventoryCategory;
using ruzad_ived::page::PageKind;
using test_support::Reply;
using namespace std::chrono_literals;

// Bodies are encoded to CP1251 because the code under test decodes pages from it; the UTF-8
// literals in these tests would otherwise not match after decoding.
Reply page_reply(const std::string& text)
{
    return Reply{.status = 200, .headers = {}, .body = common::cp1251::encode(text)};
}

// An inventory view whose paper doll holds `shield` in slot 12.
std::string inventory_page(const std::string& shield)
{
    // The first slots_inv argument is an '@' list counted from 0, and the sh.gif entry is the
    // thirteenth, hence slot 12; the other two lists also need thirteen entries to line up with
    // it. The rest of the page feeds other tests: the go=ret button is the way out that a settle
    // follows, and the get_id=57 link is what puts on the listed "Лопата".
    return "<script>slots_inv(\"a\", \"b\", \"s0:sl_a@s1:sl_b@w:sl_w@belt:Пояс@sl_b1:x@sl_b2:x@sl_b3:x@s7:sl_r@s8:sl_l@"
           "sl_p:x@s10:sl_x@s11:sl_y@sh.gif:" +
           shield +
           ":1\", \"0@0@0@0@0@0@0@0@0@0@0@0@77\", \"v0@v1@v2@v3@v4@v5@v6@v7@v8@v9@v10@v11@v12\");</script>"
           "<img src=\"gameplay/invent/bg.gif\"><a href=\"main.php?im=0\">a</a><a href=\"main.php?wfo=1\">b</a>"
           "<input type=button value=\"Вернуться\" onclick=\"location='main.php?get_id=56&act=10&go=ret&vcode=r1'\">"
           "Масса Вашего инвентаря: 10/300<br><table>"
           "<tr><td><a href=\"main.php?get_id=57&amp;uid=9&amp;s=1&amp;vcode=q\">Надеть</a></td>"
           "<td class=nickname><b>Лопата</b></td></tr></table>";
}

class InventoryAccess : public test_support::ActionFixture
{
protected:
    // Sets what the proxy believes the player's frame shows. The page kind and the inventory flag
    // are separate values under separate locks, so a test can combine them freely, such as a map
    // with or without a way into the inventory.
    void show(std::optional<PageKind> page, bool has_inventory)
    {
        *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->current_page, "test") = page;
        *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->current_page_has_inventory, "test") = has_inventory;
    }

    // Replaces the remembered go=inv link; nullopt means that no route has been seen yet.
    void store_route(std::optional<std::string> route)
    {
        *rozuz_ovezoz::locks::write_named(ctx().proxy->inv_entry_url, "test") = std::move(route);
    }

    // Request targets in the order the server recorded them, so a test can check both what was
    // sent and in which order.
    std::vector<std::string> targets() const
    {
        std::vector<std::string> out;
        for (const auto& request : server.requests())
        {
            out.push_back(request.target);
        }
        return out;
    }
};

TEST_F(InventoryAccess, a_battle_page_refuses_with_either_guard_and_sends_nothing)
{
    // The inventory flag is false as well, but the battle decides first: on a map the same flag
    // leads to a probe request, here nothing may reach the server.
    show(PageKind::Variant::Battle, false);
    for (auto level : {session::GuardLevel::Full, session::GuardLevel::Light})
    {
        auto opened = session::open_inventory_page(ctx(), level, "inv_weight", std::nullopt);
        ASSERT_FALSE(opened);
        ASSERT_TRUE(std::holds_alternative<session::OpenUnavailable>(opened.error()));
        EXPECT_EQ(session::inventory_open_message(opened.error()), "сейчас нельзя — идёт бой или блокировка");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(InventoryAccess, no_go_inv_route_anywhere_probes_main_php_once_and_warns)
{
    common::log::ScopedCapture capture;
    show(PageKind::Variant::Map, false);
    // The probe's answer carries no go=inv link, so the single look for a route ends without one.
    server.on("GET", "/main.php", page_reply("<html>Карта без кнопок</html>"));
    auto opened = session::open_inventory_page(ctx(), session::GuardLevel::Light, "inv_weight", std::nullopt);
    ASSERT_FALSE(opened);
    ASSERT_TRUE(std::holds_alternative<session::OpenUnavailable>(opened.error()));
    EXPECT_EQ(session::inventory_open_message(opened.error()), "инвентарь сейчас недоступен на этой странице");
    // Comparing the whole list proves that the probe is sent once and is not retried.
    EXPECT_EQ(targets(), (std::vector<std::string>{"/main.php"}));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::engine: inv_weight: blocked — probe found no go=inv route (page=map)"));
}

TEST_F(InventoryAccess, an_inventory_flag_without_a_stored_route_fails_unsent)
{
    // The flag claims an inventory, so no probe is made, unlike the case with the flag off. With
    // no stored route there is then nothing to request, and the call fails before sending.
    show(PageKind::Variant::Map, true);
    store_route(std::nullopt);
    auto opened = session::open_inventory_page(ctx(), session::GuardLevel::Light, "inv_weight", std::nullopt);
    ASSERT_FALSE(opened);
    EXPECT_EQ(
        session::inventory_open_message(opened.error()),
        "no route to the inventory page (visit the map or character page first)");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(InventoryAccess, enters_by_the_stored_route_then_asks_the_view)
{
    show(PageKind::Variant::Map, true);
    store_route("main.php?get_id=56&act=10&go=inv&vcode=z");
    // One body answers both steps: entering by the route and asking for the category view.
    server.on("GET", "/main.php", page_reply(inventory_page("sl_sh")));
    auto opened =
        session::open_inventory_page(ctx(), session::GuardLevel::Light, "loadout", InventoryCategory::wca(27));
    ASSERT_TRUE(opened) << session::inventory_open_message(opened.error());
    // The lower bound guards front() and back() below and leaves room for requests in between. The
    // stored route has no leading slash, yet the request target has one.
    ASSERT_GE(targets().size(), 2u);
    EXPECT_EQ(targets().front(), "/main.php?get_id=56&act=10&go=inv&vcode=z");
    EXPECT_EQ(targets().back(), "/main.php?wca=27");
}

TEST_F(InventoryAccess, a_map_page_an_executor_lands_on_keeps_its_tile_its_vitals_and_the_inventory)
{
    // Starts from a battle without an inventory, so the flag checked below can only have been
    // raised by note_map_page.
    show(PageKind::Variant::Battle, false);
    ruzad_ived::page::MapPage map;
    map.current_pos = {12, 34};
    map.hpmp = ruzad_ived::page::vitals::PageVitals{.hp = 50, .hp_max = 100, .mp = 5, .mp_max = 10};
    // The map page offers the inventory whatever its buttons say.
    session::note_map_page(ctx(), map);
    EXPECT_TRUE(*rozuz_ovezoz::locks::lock_named(ctx().proxy_state->current_page_has_inventory, "test"));
    const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*ctx().proxy_state);
    // The assertion must come before the two reads, since vitals is optional and would be
    // dereferenced empty.
    ASSERT_TRUE(player.vitals);
    EXPECT_EQ(player.vitals->hp, 50U);
    EXPECT_EQ(player.vitals->mp_max, 10U);

    // A page without vitals leaves the last ones.
    map.hpmp.reset();
    session::note_map_page(ctx(), map);
    ASSERT_TRUE(rozuz_ovezoz::proxy_state::snapshot_player_state(*ctx().proxy_state).vitals);
}

TEST(InventoryOpenMessage, names_each_failure)
{
    EXPECT_EQ(session::inventory_open_message(session::OpenFailed{"x"}), "x");
    // An unexpected body is reported by its size in bytes and not quoted: 1234 letters give "1234
    // байт", and "abc" gives "3 байт". OpenFailed differs, as its own text is passed on unchanged.
    EXPECT_EQ(
        session::inventory_open_message(session::OpenNotInventory{std::string(1234, 'a')}),
        "ответ не является страницей инвентаря (1234 байт)");
    EXPECT_EQ(
        session::inventory_open_message(session::OpenWrongCategory{"abc"}),
        "инвентарь открылся на другой категории (3 байт)");
    EXPECT_EQ(session::inventory_open_message(session::OpenBattleInterrupted{}), "бой прервал обращение к инвентарю");
}

TEST(PageLinkUrl, refuses_links_that_are_not_plain_game_paths)
{
    test_support::TestServer server;
    test_support::Sandbox box;
    rozuz_ovezoz::engine::EngineInputs in;
    in.global_chat_base = test_support::CLOSED_SERVICE_BASE;
    in.data = box.path("data");
    in.config = box.path("config");
    // Links are resolved against the main origin, so pointing it at the local server makes the
    // accepted result predictable as base_url() plus the path.
    in.main_origin_override = server.base_url();
    auto tiles = test_support::walkable_tiles();
    in.bundled_tiles = tiles;
    // The inputs are moved into the engine, so they must be filled in before this call and not
    // read after it.
    auto engine = rozuz_ovezoz::engine::Engine::create(std::move(in));
    ASSERT_TRUE(engine) << engine.error();
    auto& context = engine->context;
    EXPECT_EQ(session::page_link_url(context, "/main.php?a=1"), server.base_url() + "/main.php?a=1");
    // The refused forms are an absolute URL, a scheme-relative one that would switch host, a
    // backslash, a control character and an empty string. The first two would otherwise take the
    // request away from the game's origin.
    for (const char* bad : {"http://evil.example/x", "//evil.example/x", "main.php\\x", "main.php?a=\n1", ""})
    {
        EXPECT_FALSE(session::page_link_url(context, bad)) << bad;
    }
    (void)context.runtime->stop_and_join(rt::Clock::now() + 5s);
}

class WaitFrameLoads : public test_support::ActionFixture
{};

TEST_F(WaitFrameLoads, returns_at_once_without_a_load_and_gives_up_after_the_timeout)
{
    common::log::ScopedCapture capture;
    auto& state = *ctx().proxy_state;
    // Time is simulated: the clock moves only when the sleep port is called, so the five-second
    // timeout runs without real waiting and the number of sleeps is exact.
    rt::Instant now{};
    int sleeps = 0;
    const rozuz_ovezoz::action_queue::util::FrameQuietPorts ports{
        .state = state,
        .now = [&] { return now; },
        .sleep =
            [&](std::chrono::milliseconds pause) {
                // The expected count of sleeps below depends on this pause length.
                EXPECT_EQ(pause, 50ms);
                now += pause;
                ++sleeps;
                return true;
            },
    };
    session::wait_frame_loads(ports, "loadout", 5s);
    // With no fetch in flight the wait returns before its first sleep.
    EXPECT_EQ(sleeps, 0);
    // The engine's own tasks may log meanwhile; the wait itself says nothing.
    EXPECT_FALSE(std::ranges::any_of(capture.lines(), [](const std::string& line) {
        return line.find("rozuz_ovezoz::proxy_state") != std::string::npos;
    })) << "no line of the wait";

    *rozuz_ovezoz::locks::lock_named(state.page_fetches, "test") = 1;
    session::wait_frame_loads(ports, "loadout", 5s);
    // The fetch counter stays at 1, so only the timeout can end the wait: 5000 ms / 50 ms = 100
    // sleeps. It then warns and returns normally, which lets the caller proceed.
    EXPECT_EQ(sleeps, 100);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::proxy_state: loadout: a frame page load is still in flight after 5s; proceeding"));
}

class Settle : public InventoryAccess
{
protected:
    // A return from the sales inventory while the frame shows the map.
    void settle_from_the_map(std::string_view label)
    {
        // The page passed in is an inventory while the recorded frame is a map. The settle must
        // therefore take its way out from the page but judge the reload by the frame. The state is
        // set again on each call because an earlier settle may have changed it.
        show(PageKind::Variant::Map, true);
        session::run_settle(
            inventory_page("sl_sh"),
            label,
            ctx(),
            excursion::SettleMode::RestoreReloadIfInventoryOrWorkshop);
    }
};

TEST_F(Settle, reload_only_sends_nothing_and_asks_one_fresh_reload_with_or_without_a_page)
{
    for (const std::optional<std::string>& page : {std::optional<std::string>(), std::optional<std::string>("x")})
    {
        // The recorded events are dropped between passes, so each comparison proves exactly one
        // reload for that pass.
        sink->clear();
        session::run_settle(page, "bait", ctx(), excursion::SettleMode::ReloadOnly);
        EXPECT_EQ(event_texts("frame:reload"), (std::vector<std::string>{R"({"kind":"fresh","source":"bait"})"}));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Settle, restore_only_without_a_page_does_nothing)
{
    // Without a page there is no return link to follow, and RestoreOnly asks for no reload either,
    // so neither requests nor events may appear.
    session::run_settle(std::nullopt, "inv_weight", ctx(), excursion::SettleMode::RestoreOnly);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(sink->events().empty());
}

TEST_F(Settle, leaves_by_the_return_link_and_reloads_only_on_an_inventory_frame)
{
    server.on("GET", "/main.php", page_reply("<html>карта</html>"));
    settle_from_the_map("island-scroll");
    // The one request is the go=ret link taken from the inventory page's button. No reload
    // follows, as the frame already shows the map.
    EXPECT_EQ(targets(), (std::vector<std::string>{"/main.php?get_id=56&act=10&go=ret&vcode=r1"}));
    EXPECT_TRUE(event_texts("frame:reload").empty());
}

// A return can land in a workshop: its resource form updates the counted
// stock, and with no inventory record wired the landing is still read to its
// end, the stock left untouched.
TEST_F(Settle, a_return_onto_a_workshop_form_counts_its_stock_only_with_the_inventory_wired)
{
    const std::string workshop = "<html><form id=\"FRES\"><input name=\"get_id\" value=\"6\">"
                                 "<input name=\"rtype\" value=\"2\"><input name=\"vcode\" value=\"v1\"><td>12</td>"
                                 "<input name=\"use_4\" value=\"12\"><B>Камень</B></FORM></html>";

    struct Case
    {
        const char* what;
        bool wired;
        bool counted;
    };

    const std::vector<Case> cases = {
        {"the inventory wired", true, true},
        {"no inventory record", false, false},
    };
    // Keeps the wired inventory so that the second pass can run with a null one; it is put back
    // after the loop.
    const auto inventory = ctx().inventory;
    server.on("GET", "/main.php", page_reply(workshop));
    for (const Case& c : cases)
    {
        common::log::ScopedCapture capture;
        ctx().inventory = c.wired ? inventory : nullptr;
        // Requests and events are cleared per pass; otherwise the stock event of the wired pass
        // would still be there when the unwired pass expects none.
        server.clear_requests();
        sink->clear();
        settle_from_the_map("craft");
        EXPECT_EQ(targets(), (std::vector<std::string>{"/main.php?get_id=56&act=10&go=ret&vcode=r1"})) << c.what;
        const auto stock = event_texts("inventory:resources");
        // The stock event naming "Камень" is the only result that differs between the rows. The
        // request and both log lines must be the same with and without an inventory.
        EXPECT_EQ(
            std::ranges::any_of(
                stock,
                [](const std::string& text) { return text.find("Камень") != std::string::npos; }),
            c.counted)
            << c.what;
        const auto lines = capture.lines();
        // Matched by its beginning only, so the rest of the warning can vary. The warning comes
        // even though the workshop is then recognised and read.
        EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
            return line.starts_with("WARN rozuz_ovezoz::action_queue::executors::session: craft: return landing was "
                                    "neither map nor mine, no go=inv route");
        })) << c.what;
        EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
            return line == "DEBUG rozuz_ovezoz::action_queue::executors::session: craft: workshop landing — re-seeded "
                           "craft resource page";
        })) << c.what;
    }
    ctx().inventory = inventory;
    // The form is kept for the next craft whatever the inventory.
    const auto kept = rozuz_ovezoz::plugins::craft::slots::read_craft_page_slot(ctx().craft->page_slot);
    // Checked before the dereference. The last pass ran without an inventory, so a slot filled
    // here shows that keeping the form does not depend on one.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->form.vcode, "v1");

    // An empty rack keeps nothing and says so.
    server.on(
        "GET",
        "/main.php",
        page_reply("<html><form id=\"FRES\"><b>НЕТ В НАЛИЧИИ</b></FORM><input name=\"rtype\" value=\"2\"></html>"));
    // A fresh capture, so the lines searched below come from the empty-rack landing and not from
    // the passes above.
    common::log::ScopedCapture capture;
    settle_from_the_map("craft");
    const auto lines = capture.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line == "DEBUG rozuz_ovezoz::action_queue::executors::session: craft: workshop landing — the rack is "
                       "empty, nothing to re-seed";
    })) << fmt::format("{}", fmt::join(lines, "\n"));
}

TEST_F(Settle, two_settles_in_one_drainer_batch_discharge_once_and_a_map_session_needs_no_restore)
{
    common::log::ScopedCapture capture;
    // While the drainer flag is up, settle_excursion stores the settle instead of running it,
    // which is why no request exists after both calls.
    ctx().deferred->queue.draining.store(true);
    session::settle_excursion(ctx(), std::string("first"), "first", excursion::SettleMode::RestoreOnly);
    session::settle_excursion(ctx(), std::string("second"), "second", excursion::SettleMode::ReloadOnly);
    ctx().deferred->queue.draining.store(false);
    EXPECT_TRUE(server.requests().empty());
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->session_page, "test") = PageKind::Variant::Map;

    // The two stored settles have become one, carrying the label and mode of the later call:
    // "second" with ReloadOnly. The session page was set to the map just before, so no return
    // request is needed.
    session::discharge_deferred_settle(ctx());
    // The second discharge finds nothing left; if the first had not emptied the slot, two reload
    // events would show up below.
    session::discharge_deferred_settle(ctx());
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::action_queue::executors::session: second: discharging deferred settle (ReloadOnly), "
        "session on map — no restore"));
    EXPECT_EQ(event_texts("frame:reload"), (std::vector<std::string>{R"({"kind":"fresh","source":"second"})"}));
    EXPECT_TRUE(server.requests().empty());
}

class EquipRoutine : public InventoryAccess
{
protected:
    // Sends one equip action through the real queue and dispatcher on the test's own thread and
    // hands back its answer.
    complects_kinds::EquipReply run_equip(std::vector<std::string> names)
    {
        auto [reply, answer] = rt::oneshot<complects_kinds::EquipReply>();
        auto [tx, rx] = rt::unbounded_channel<aq::QueuedAction>();
        EXPECT_TRUE(
            aq::enqueue_action(tx, complects_kinds::Equip{.names = std::move(names), .reply = std::move(reply)}));
        {
            // Moving the sender into this inner scope destroys it at the closing brace. The
            // channel is then closed, so the dispatcher handles the one queued action and returns
            // instead of waiting for more.
            auto closing = std::move(tx);
        }
        rozuz_ovezoz::engine::run_action_dispatcher(ctx(), std::move(rx));
        // No waiting is needed, because the dispatcher has already returned and any answer must be
        // there by now.
        auto got = answer.try_recv();
        EXPECT_TRUE(got);
        // If no answer came, the helper returns an EquipError, so the caller's comparison fails
        // with a readable value and an empty result is never dereferenced.
        return got ? std::move(*got) : complects_kinds::EquipReply{complects_kinds::EquipError{"no answer"}};
    }
};

TEST_F(EquipRoutine, a_shovel_worn_in_slot_12_counts_as_worn_and_only_the_frame_reloads)
{
    show(PageKind::Variant::Map, true);
    store_route("main.php?get_id=56&act=10&go=inv&vcode=z");
    server.on("GET", "/main.php", page_reply(inventory_page("Лопата (+2)")));
    // The wanted name differs from the worn one in its capital letter and the "(+2)" suffix, yet
    // it matches; the reply carries the name as the paper doll shows it.
    const auto reply = run_equip({"лопата"});
    EXPECT_EQ(reply, complects_kinds::EquipReply(complects_kinds::EquipWorn{"Лопата (+2)"}));
    // The page does offer a link to put on a "Лопата", so the absence of get_id=57 shows that the
    // worn item was noticed before any equip was tried.
    for (const auto& target : targets())
    {
        EXPECT_EQ(target.find("get_id=57"), std::string::npos) << target;
    }
    EXPECT_EQ(
        event_texts("frame:reload"),
        (std::vector<std::string>{R"({"kind":"fresh","source":"inventory-equip"})"}));
}

TEST_F(EquipRoutine, an_equip_the_paper_doll_does_not_confirm_is_a_failure)
{
    show(PageKind::Variant::Map, true);
    store_route("main.php?get_id=56&act=10&go=inv&vcode=z");
    // Every GET gets this same page, so slot 12 still holds "Щит" after the equip request. The
    // routine judges success by the doll and not by having received an answer.
    server.on("GET", "/main.php", page_reply(inventory_page("Щит")));
    const auto reply = run_equip({"Лопата"});
    EXPECT_EQ(
        reply,
        complects_kinds::EquipReply(complects_kinds::EquipError{"игра не приняла «Лопата» при надевании"}));
    // The equip link was followed, with &amp; in the page's href turned into plain &, and it is
    // the last request: nothing is sent after the failed confirmation.
    EXPECT_EQ(targets().back(), "/main.php?get_id=57&uid=9&s=1&vcode=q");
}

} // namespace

} // namespace session_test
