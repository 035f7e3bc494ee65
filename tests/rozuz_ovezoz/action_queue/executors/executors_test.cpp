/*
 * Drives the executors for self info, page fetches, inventory views and the map cooldown against a
 * local game server, mostly by direct calls and once through the dispatcher. Each fixture test
 * first sets cookies, page state and server answers, since the executors read all three from the
 * shared context. It then compares the typed reply with what else the call left behind: requests
 * in their order, events, log lines and stored state. The tables of paths and markers need no
 * server and run as plain tests.
 */
#include "rozuz_ovezoz/action_queue/executors/executors.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/fetch.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"

namespace executors_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace inventory_kinds = rozuz_ovezoz::plugins::inventory::kinds;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace inventory = rozuz_ovezoz::plugins::inventory::executor;
namespace fetch = rozuz_ovezoz::action_queue::executors::fetch;
namespace session = rozuz_ovezoz::action_queue::executors::session;
using ruzad_ived::page::InventoryCategory;
using ruzad_ived::page::InventoryKind;
using test_support::Reply;

// The first line gives hp and hp_max as its second and third fields, 120 and 150. The second line
// has to be there too, or the parser refuses the card.
const std::string SELF_INFO = "4|120|150|30|40|17\n3|x|+42|3|a|Знак|Клан|6|7|8|9|10|11|12| Город \n";

// The expected value comes from the parser itself, so these tests check that it is passed on, not
// how it is computed. The result is dereferenced unchecked, which relies on SELF_INFO staying
// readable.
std::uint8_t self_tiredness()
{
    return ruzad_ived::plugins::player_info::page::self_info::parse_self_info(SELF_INFO)->tiredness;
}

class SelfInfo : public test_support::ActionFixture
{};

TEST_F(SelfInfo, asks_the_card_of_the_cookie_id_and_emits_the_vitals)
{
    server.on("GET", "/modules/api/info.cgi", Reply{.status = 200, .headers = {}, .body = SELF_INFO});
    set_cookie("VazidOdez", "12345");
    // The nick cookie holds percent-encoded windows-1251 bytes: C8 E2 E0 ED are the four letters
    // of "Иван". Decoding them as UTF-8 would fail the nick check below.
    set_cookie("RuduvEder", "%C8%E2%E0%ED");
    EXPECT_EQ(
        inventory::fetch_self_info(ctx()),
        inventory_kinds::SelfInfoReply(inventory_kinds::SelfTiredness{self_tiredness()}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/modules/api/info.cgi?playerid=12345&info=1&hmu=1&effects=1");
    const auto vitals = event_texts("player:vitals");
    ASSERT_EQ(vitals.size(), 1u);
    const auto payload = nlohmann::json::parse(vitals[0]);
    EXPECT_EQ(payload["nick"], "Иван");
    EXPECT_EQ(payload["hp"], 120);
    EXPECT_EQ(payload["hp_max"], 150);
    EXPECT_EQ(payload["tiredness"], self_tiredness());
    EXPECT_TRUE(payload["effects"].is_array());
    // One call feeds two consumers, the front end through the event and the proxy's player state
    // directly, so both are checked.
    const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*ctx().proxy_state);
    EXPECT_TRUE(player.fatigue_known);
    EXPECT_EQ(player.fatigue, self_tiredness()) << "the tiredness reached the tile state";
}

// The front end's vitals record lists its members in this order, not in the
// keys' byte order.
TEST(SelfInfoVitals, the_payload_keeps_the_records_member_order)
{
    // A default record is enough, because only the order of the keys matters here.
    const auto ordered =
        inventory::vitals_payload("Иван", ruzad_ived::plugins::player_info::page::self_info::SelfInfo{});
    std::vector<std::string> keys;
    for (const auto& [key, value] : ordered.items())
    {
        keys.push_back(key);
    }
    // A plain nlohmann::json object sorts its keys and would begin with "align", so this fails if
    // the payload is ever built as one.
    EXPECT_EQ(
        keys,
        (std::vector<std::string>{
            "nick",
            "hp",
            "hp_max",
            "mp",
            "mp_max",
            "tiredness",
            "level",
            "location",
            "clan",
            "align",
            "clan_sign",
            "effects"}));
}

// The nick is optional, unlike the character id: the event is still sent, and the key stays
// present as an empty string.
TEST_F(SelfInfo, without_the_nick_cookie_the_vitals_carry_an_empty_nick)
{
    server.on("GET", "/modules/api/info.cgi", Reply{.status = 200, .headers = {}, .body = SELF_INFO});
    set_cookie("VazidOdez", "12345");
    (void)inventory::fetch_self_info(ctx());
    const auto vitals = event_texts("player:vitals");
    ASSERT_EQ(vitals.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(vitals[0])["nick"], "");
}

TEST_F(SelfInfo, no_usable_character_cookie_answers_no_player_id_without_a_request)
{
    EXPECT_EQ(inventory::fetch_self_info(ctx()), inventory_kinds::SelfInfoReply(inventory_kinds::NoPlayerId{}));
    // Decoded, this value is "12/..", which is not a plain number. It is refused before it can
    // become part of a request, just like a missing cookie.
    set_cookie("VazidOdez", "12%2F..");
    EXPECT_EQ(inventory::fetch_self_info(ctx()), inventory_kinds::SelfInfoReply(inventory_kinds::NoPlayerId{}));
    EXPECT_TRUE(server.requests().empty());
}

// The short card lacks its second line. The reply carries the parser's reason, while the log adds
// the size and the text itself, so an unknown format can be studied from the log.
TEST_F(SelfInfo, an_unreadable_card_fails_with_its_reason_and_emits_nothing)
{
    common::log::ScopedCapture capture;
    server.on("GET", "/modules/api/info.cgi", Reply{.status = 200, .headers = {}, .body = "1|x"});
    set_cookie("VazidOdez", "7");
    EXPECT_EQ(
        inventory::fetch_self_info(ctx()),
        inventory_kinds::SelfInfoReply(inventory_kinds::SelfInfoFailed{"info.cgi parse failed: MissingHmuLine"}));
    EXPECT_TRUE(event_texts("player:vitals").empty());
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::action_queue::executors::inventory: player_info: info.cgi parse failed: MissingHmuLine "
        "(3 bytes): 1|x"));
}

// A failed GET is tried three times before the executor gives up. The reply holds one error text
// and not a collection of all three.
TEST_F(SelfInfo, three_failed_gets_answer_the_last_text)
{
    server.on("GET", "/modules/api/info.cgi", Reply{.status = 502, .headers = {}, .body = ""});
    set_cookie("VazidOdez", "7");
    EXPECT_EQ(
        inventory::fetch_self_info(ctx()),
        inventory_kinds::SelfInfoReply(inventory_kinds::SelfInfoFailed{"GET returned HTTP 502 Bad Gateway"}));
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(SelfInfo, the_dispatcher_runs_it_and_answers_on_its_reply)
{
    server.on("GET", "/modules/api/info.cgi", Reply{.status = 200, .headers = {}, .body = SELF_INFO});
    set_cookie("VazidOdez", "12345");
    auto [tx, rx] = rt::unbounded_channel<aq::QueuedAction>();
    auto [reply, answer] = rt::oneshot<inventory_kinds::SelfInfoReply>();
    // The request carries its own reply sender, and the test keeps the other end to read the
    // result.
    ASSERT_TRUE(aq::enqueue_action(tx, inventory_kinds::FetchSelfInfo{std::move(reply)}));
    {
        // Moving the sender into this block destroys it at the closing brace and closes the
        // channel. The dispatcher runs on the test's own thread, so with a live sender it would
        // wait for more actions and never return.
        auto closing = std::move(tx);
    }
    rozuz_ovezoz::engine::run_action_dispatcher(ctx(), std::move(rx));
    // The dispatcher has returned by now, so the answer must already be there and a look without
    // waiting is enough.
    auto got = answer.try_recv();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, inventory_kinds::SelfInfoReply(inventory_kinds::SelfTiredness{self_tiredness()}));
}

class Fetch : public test_support::ActionFixture
{};

// Both requests share one slot that holds the instant of the last fetch. Sending is what fills it,
// so even a fetch that failed holds back the next one.
TEST_F(Fetch, a_second_floor_fetch_within_the_second_is_refused_unsent)
{
    server.on("GET", "/gameplay/module.php", Reply{.status = 500, .headers = {}, .body = ""});
    auto floor = std::make_shared<items_kinds::FetchFloorSlot>();
    items_kinds::FetchFloor first{
        .path = "gameplay/module.php",
        .floor = floor,
        .reply = test_support::unanswered<items_kinds::FetchReply>(),
        .direct = true,
        .want_text = true};
    auto failed = fetch::fetch_floor(rozuz_ovezoz::engine::fetch_ports(ctx()), first);
    EXPECT_TRUE(std::holds_alternative<items_kinds::FetchFailed>(failed)) << "the first one went out and failed";
    // The stamp is kept to compare with the one after the refusal.
    const auto stamped = *rozuz_ovezoz::locks::lock_named(*floor, "test");
    ASSERT_TRUE(stamped.has_value());

    // Half a second is still inside the one-second limit, yet long enough for a wrongly renewed
    // stamp to differ from the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    items_kinds::FetchFloor second{
        .path = "gameplay/module.php",
        .floor = floor,
        .reply = test_support::unanswered<items_kinds::FetchReply>(),
        .direct = true,
        .want_text = true};
    EXPECT_EQ(
        fetch::fetch_floor(rozuz_ovezoz::engine::fetch_ports(ctx()), second),
        items_kinds::FetchReply(items_kinds::FetchRefused{}));
    // The second fetch never left. The first was not repeated either, although it got a 500: these
    // fetches have no retry, in contrast to the self info card.
    EXPECT_EQ(server.requests().size(), 1u);
    // If a refusal renewed the instant, a caller asking twice a second would be locked out for
    // good.
    EXPECT_EQ(*rozuz_ovezoz::locks::lock_named(*floor, "test"), stamped) << "a refusal keeps the first instant";
}

TEST_F(Fetch, a_direct_fetch_adds_the_cache_buster_and_answers_the_text_when_asked)
{
    server.on("GET", "/gameplay/module.php", Reply{.status = 200, .headers = {}, .body = "page"});
    // Without a slot there is no limit, so the two fetches in this test may follow each other at
    // once.
    items_kinds::FetchFloor with_text{
        .path = "gameplay/module.php?a=1",
        .floor = {},
        .reply = test_support::unanswered<items_kinds::FetchReply>(),
        .direct = true,
        .want_text = true};
    EXPECT_EQ(
        fetch::fetch_floor(rozuz_ovezoz::engine::fetch_ports(ctx()), with_text),
        items_kinds::FetchReply(items_kinds::FetchedPage{.text = "page", .page = std::nullopt}));
    items_kinds::FetchFloor without{
        .path = "gameplay/module.php",
        .floor = {},
        .reply = test_support::unanswered<items_kinds::FetchReply>(),
        .direct = true,
        .want_text = false};
    // The page is still requested, but the reply stays empty, so a caller that only wants the
    // visit gets no text.
    EXPECT_EQ(
        fetch::fetch_floor(rozuz_ovezoz::engine::fetch_ports(ctx()), without),
        items_kinds::FetchReply(items_kinds::FetchedPage{}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The cache buster joins with & when the path already has a query and with ? when it has none.
    // A search from the end limited to position 0 is a prefix test, which leaves the random digits
    // open.
    EXPECT_EQ(requests[0].target.rfind("/gameplay/module.php?a=1&r=0.", 0), 0u) << requests[0].target;
    EXPECT_EQ(requests[1].target.rfind("/gameplay/module.php?r=0.", 0), 0u) << requests[1].target;
}

TEST_F(Fetch, a_module_fetch_posts_the_form_and_words_a_failure_with_its_label)
{
    server.on("POST", "/gameplay/ajax/quest_ajax.php", Reply{.status = 200, .headers = {}, .body = "OK"});
    items_kinds::ModuleFetch post{
        .path = "gameplay/ajax/quest_ajax.php",
        .body = "act=1",
        .reply = test_support::unanswered<items_kinds::FetchReply>()};
    EXPECT_EQ(
        fetch::module_fetch(aq::util::game_ports(ctx()), post),
        items_kinds::FetchReply(items_kinds::FetchedPage{.text = "OK", .page = std::nullopt}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, "act=1");
    // No handler is registered for this path, so the server answers 404. The failure text carries
    // the POST label even though this fetch has no body.
    items_kinds::ModuleFetch missing{
        .path = "nothing.php",
        .body = std::nullopt,
        .reply = test_support::unanswered<items_kinds::FetchReply>()};
    EXPECT_EQ(
        fetch::module_fetch(aq::util::game_ports(ctx()), missing),
        items_kinds::FetchReply(items_kinds::FetchFailed{"module-fetch POST returned HTTP 404 Not Found"}));
}

// The "im" category 0 is the odd one: it belongs to the wearables, while 5 is a special view. With
// no category the path falls back to the wfo=1 view.
TEST(InventoryViews, paths_and_expected_views_follow_the_category)
{
    EXPECT_EQ(session::inventory_view_path(InventoryCategory::im(5)), "main.php?im=5");
    EXPECT_EQ(session::inventory_view_path(InventoryCategory::wca(3)), "main.php?wca=3");
    EXPECT_EQ(session::inventory_view_path(std::nullopt), "main.php?wfo=1");
    EXPECT_EQ(session::expected_view(InventoryCategory::im(5)), InventoryKind::Special);
    EXPECT_EQ(session::expected_view(InventoryCategory::im(0)), InventoryKind::Wearables);
    EXPECT_EQ(session::expected_view(InventoryCategory::wca(3)), InventoryKind::Wearables);
}

TEST(InventoryViews, a_landing_is_judged_by_its_markers)
{
    // The link into gameplay/invent and the one to im=0 mark a page as inventory. The added wfo=1
    // link is what turns it into the wearables view.
    const std::string special = "<a href='gameplay/invent/x'></a><a href='?im=0'>";
    const std::string wearables = special + "<a href='?wfo=1'>";
    EXPECT_TRUE(std::holds_alternative<session::LandingMatch>(
        session::check_inventory_landing(InventoryCategory::im(5), special)));
    // A mismatch counts in both directions: a special page where wearables were wanted, and below
    // it wearables where a special view was wanted.
    EXPECT_TRUE(std::holds_alternative<session::LandingOffScope>(
        session::check_inventory_landing(InventoryCategory::im(0), special)));
    EXPECT_TRUE(std::holds_alternative<session::LandingOffScope>(
        session::check_inventory_landing(InventoryCategory::im(5), wearables)));
    // A page without the markers is no inventory at all, even when no particular category was
    // asked for.
    EXPECT_TRUE(std::holds_alternative<session::LandingNotInventory>(
        session::check_inventory_landing(std::nullopt, "<html>map</html>")));
}

class InventoryOpen : public test_support::ActionFixture
{};

// The page last seen in the session decides whether a warm-up through im=0 comes first, and the
// markers of the landing decide whether one is added afterwards.
TEST_F(InventoryOpen, warms_up_unless_on_wearables_and_retries_an_off_scope_landing_once)
{
    common::log::ScopedCapture capture;
    // Every request gets this wearables page, so opening a wca view always matches and opening
    // im=5 never does.
    const std::string wearables = "<a href='gameplay/invent/x'></a><a href='?im=0'><a href='?wfo=1'>";
    server.on("GET", "/main.php", Reply{.status = 200, .headers = {}, .body = wearables});
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->session_page, "test") =
        ruzad_ived::page::PageKind::inventory({.kind = InventoryKind::Wearables, .category = std::nullopt});
    auto direct = session::open_inventory_view(ctx(), "equip", InventoryCategory::wca(3));
    ASSERT_TRUE(direct) << direct.error();
    ASSERT_EQ(server.requests().size(), 1u) << "no warm-up from the wearables view";
    EXPECT_EQ(server.requests()[0].target, "/main.php?wca=3");

    server.clear_requests();
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->session_page, "test") =
        ruzad_ived::page::PageKind::Variant::Map;
    auto off = session::open_inventory_view(ctx(), "equip", InventoryCategory::im(5));
    // The second landing is off scope as well, yet the call still succeeds. The retry happens once
    // and the last page is handed back, so this result alone does not prove that the wanted view
    // was reached.
    ASSERT_TRUE(off) << off.error();
    std::vector<std::string> targets;
    for (const auto& request : server.requests())
    {
        targets.push_back(request.target);
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"/main.php?im=5", "/main.php?im=0", "/main.php?im=5"}))
        << "an \"?im=\" view needs no warm-up; the off-scope landing gets one";
    EXPECT_TRUE(test_support::has_line(
        capture,
        "DEBUG rozuz_ovezoz::action_queue::executors::session: equip: landed off-scope (" +
            std::to_string(wearables.size()) + " bytes) — warming up ?im=0 and retrying main.php?im=5"));

    // Off the inventory, a "?wca=" view is opened through the wearables view.
    server.clear_requests();
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->session_page, "test") =
        ruzad_ived::page::PageKind::Variant::Map;
    auto from_map = session::open_inventory_view(ctx(), "equip", InventoryCategory::wca(3));
    ASSERT_TRUE(from_map) << from_map.error();
    targets.clear();
    for (const auto& request : server.requests())
    {
        targets.push_back(request.target);
    }
    // The warm-up comes first here, not after a failed attempt as in the im=5 case.
    EXPECT_EQ(targets, (std::vector<std::string>{"/main.php?im=0", "/main.php?wca=3"}));
}

// A mine page with these buttons ([id, label, vcode] each).
std::string mine_page(std::string_view buttons)
{
    return "<script>\nvar pg_id = 48213;\nvar mine = [\"Mine\", 1];\nvar pos = [4, 7, 2, 15];\nvar buttons = [" +
           std::string(buttons) + "];\nvar tunnels = [];\n</script>";
}

// A mine page carries no map buttons; its own "inv" button with a code is the way in.
TEST_F(InventoryOpen, a_route_is_derived_from_the_mine_page_when_main_php_is_a_mine)
{
    const std::string route_link = "main.php?get_id=56&act=10&go=inv&vcode=k9";
    // The "inf" button and the "inv" button with an empty code are both passed over. The third one
    // supplies k9, so the search must not stop at the first "inv" it meets.
    const std::string mine = mine_page(R"(["inf", "Info", "11aa"], ["inv", "Bag", ""], ["inv", "Bag", "k9"])");
    server.on("GET", "/main.php", Reply{.status = 200, .headers = {}, .body = mine});
    const auto route = session::derive_inventory_route(ctx(), "probe");
    ASSERT_TRUE(route) << route.error();
    EXPECT_EQ(*route, std::optional<std::string>(route_link));
    EXPECT_EQ(
        *rozuz_ovezoz::locks::read_named(
            ctx().proxy->inv_entry_url,
            rozuz_ovezoz::proxy::page_flags::INV_ENTRY_URL_SLOT),
        std::optional<std::string>(route_link))
        << "the route is kept for the next opening";

    // Without a code on its "inv" button the mine offers no way in.
    server.on("GET", "/main.php", Reply{.status = 200, .headers = {}, .body = mine_page(R"(["inv", "Bag", ""])")});
    // Finding no way in is a valid result with an empty route, not an error. Callers have to check
    // both layers.
    const auto none = session::derive_inventory_route(ctx(), "probe");
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, std::nullopt);
}

class MapCooldown : public test_support::ActionFixture
{};

TEST_F(MapCooldown, cooldowns_add_up_and_report_the_seconds_left)
{
    namespace executors = rozuz_ovezoz::action_queue::executors;
    // The time is in milliseconds and passed in, so the deadlines can be worked out without
    // waiting.
    const std::uint64_t now = 1'000'000;
    // Zero seconds put the deadline at the present moment, and the event is sent all the same.
    executors::extend_map_cooldown(ctx(), 0, now);
    // At 17,500 ms the first deadline has long passed, so the new one counts from then: 17,500 +
    // 30,000 = 47,500 ms after the start.
    executors::extend_map_cooldown(ctx(), 30, now + 17'500);
    const auto events = event_texts("movement:timeout");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], R"({"kind":"work","secs":0})");
    EXPECT_EQ(events[1], R"({"kind":"work","secs":30})");

    // At 30,000 ms the deadline of 47,500 is still running, so 5 s are added to it and not to the
    // present. That gives 52,500, which leaves 22,500 ms, reported as 22 because the half second
    // is dropped.
    executors::extend_map_cooldown(ctx(), 5, now + 30'000);
    EXPECT_EQ(event_texts("movement:timeout").back(), R"({"kind":"work","secs":22})")
        << "17.5 s were left of the running deadline";
}

} // namespace

} // namespace executors_test
