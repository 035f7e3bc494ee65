/*
 * Runs the page callbacks on small hand-written pages and checks what they leave behind: the
 * stored page, the cooldown slot, the events in the sink and the events queued for the movement
 * driver. The fixture takes the driver's receiver, so a test reads that queue in the driver's
 * place. Some tests swap one function of the ports for a lambda, to see when it is called or to
 * make it fail. The sink keeps its events for the whole test, so the event lists grow from call to
 * call.
 */
#include "rozuz_ovezoz/plugins/movement/pages.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "support/fixtures.hpp"

namespace movement_pages_test
{

namespace
{

namespace pages = rozuz_ovezoz::plugins::movement::pages;
namespace ms = ruzad_ived::plugins::movement::driver::state;

// A map page at image (1000, 990) with one neighbour, a dep button and the
// waiting timer `timer`.
std::string map_body(const std::string& timer)
{
    // The timer is pasted in as script text, so "[]" stands for no timer. The image position
    // (1000, 990) is read back as tile (78, 36), and the neighbour one further each way as (79,
    // 37).
    return "<script>var map = [[1000,990],[[1001,991,\"c1\"]],7,\"day\"," + timer +
           ",\"\"];\nvar mapbt = [[\"dep\",\"Телепорт\",\"d1\"]];</script>";
}

class MapPageCallback : public test_support::ActionFixture
{
protected:
    // Drains the queue: a second call returns just what was sent after the first. A test calls it
    // to drop earlier events before the one it checks.
    std::vector<ms::MovementEvent> driver_events()
    {
        std::vector<ms::MovementEvent> out;
        while (auto event = movement->try_recv())
        {
            out.push_back(std::move(*event));
        }
        return out;
    }

    // The receiver can be taken from the channel once, so the fixture holds it for the whole test.
    std::optional<rt::Receiver<ms::MovementEvent>> movement =
        rozuz_ovezoz::tasks::channels::try_take_receiver(ctx().movement->events);
};

TEST_F(MapPageCallback, a_work_cooldown_arms_the_map_cooldown_and_the_timeout_and_the_page_is_stored)
{
    // Taken before the call: the deadline must lie between this time and the time after the call,
    // each plus 30 seconds, which avoids comparing with one exact clock reading.
    const std::uint64_t before = rozuz_ovezoz::proxy_state::request_window::unix_now_ms();
    pages::on_map_page(rozuz_ovezoz::engine::page_ports(ctx()), map_body("[1,30]"));
    const auto cooldown = *rozuz_ovezoz::locks::read_named(
        ctx().movement->map_cooldown,
        rozuz_ovezoz::plugins::movement::MAP_COOLDOWN_SLOT);
    EXPECT_TRUE(cooldown.active);
    EXPECT_GE(cooldown.deadline_ms, before + 30'000);
    EXPECT_LE(cooldown.deadline_ms, rozuz_ovezoz::proxy_state::request_window::unix_now_ms() + 30'000);
    // The timer [1,30] is a "work" timeout of 30 seconds here. The map-page payload further down
    // names the same timer "busy", so the two events must not be read with one set of names.
    EXPECT_EQ(event_texts("movement:timeout"), std::vector<std::string>{R"({"kind":"work","secs":30})"});
    const auto shown = event_texts("movement:map-page");
    ASSERT_EQ(shown.size(), 1u);
    const auto payload = nlohmann::json::parse(shown[0]);
    EXPECT_EQ(payload["current_pos"], nlohmann::json::array({78, 36}));
    // The script has the number 7; the payload carries it as text.
    EXPECT_EQ(payload["outbound_gti"], "7");
    EXPECT_EQ(payload["adjacents"][0], (nlohmann::json{{"x", 79}, {"y", 37}, {"vcode", "c1"}}));
    EXPECT_EQ(payload["mapbt"][0]["key"], "dep");
    EXPECT_EQ(payload["fin_timeout"], (nlohmann::json{{"kind", "busy"}, {"remaining_sec", 30}}));
    EXPECT_EQ(event_texts("player:tile").size(), 1u);
    const auto events = driver_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], ms::MovementEvent(ms::event::PageChanged{.on_map = true}));
    // The page's one button is the dep one, so asking for that kind must give the link stored with
    // it.
    EXPECT_EQ(
        pages::map_object_url(
            rozuz_ovezoz::engine::page_ports(ctx()),
            ruzad_ived::page::button::PageButtonKind::Variant::Dep),
        pages::last_map_page(rozuz_ovezoz::engine::page_ports(ctx()))->mapbt[0].link);
}

TEST_F(MapPageCallback, without_a_timer_the_cooldown_is_off_and_the_timeout_null)
{
    // With no timer the timeout is still announced, as null, so that whoever shows an earlier
    // countdown can drop it.
    pages::on_map_page(rozuz_ovezoz::engine::page_ports(ctx()), map_body("[]"));
    EXPECT_FALSE(rozuz_ovezoz::locks::read_named(
                     ctx().movement->map_cooldown,
                     rozuz_ovezoz::plugins::movement::MAP_COOLDOWN_SLOT)
                     ->active);
    EXPECT_EQ(event_texts("movement:timeout"), std::vector<std::string>{"null"});
    const auto shown = event_texts("movement:map-page");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(shown[0])["fin_timeout"], nullptr);
}

// An elapsed transport timer ([0, t, 0, t]) is still the page's timer.
TEST_F(MapPageCallback, a_timer_with_nothing_left_is_an_active_cooldown_of_zero_seconds)
{
    const std::uint64_t before = rozuz_ovezoz::proxy_state::request_window::unix_now_ms();
    // Both pairs hold the same time, so nothing is left to wait. The cooldown is nevertheless set,
    // with a deadline that falls within the call itself.
    pages::on_map_page(rozuz_ovezoz::engine::page_ports(ctx()), map_body("[0,1700000000,0,1700000000]"));
    const auto cooldown = *rozuz_ovezoz::locks::read_named(
        ctx().movement->map_cooldown,
        rozuz_ovezoz::plugins::movement::MAP_COOLDOWN_SLOT);
    // This is where it differs from a page without a timer: that one leaves the cooldown inactive
    // and sends null, this one is active and announces 0 seconds.
    EXPECT_TRUE(cooldown.active);
    EXPECT_GE(cooldown.deadline_ms, before);
    EXPECT_LE(cooldown.deadline_ms, rozuz_ovezoz::proxy_state::request_window::unix_now_ms());
    EXPECT_EQ(event_texts("movement:timeout"), std::vector<std::string>{R"({"kind":"transport","secs":0})"});
    const auto shown = event_texts("movement:map-page");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(
        nlohmann::json::parse(shown[0])["fin_timeout"],
        (nlohmann::json{{"kind", "transport"}, {"remaining_sec", 0}}));
}

TEST_F(MapPageCallback, an_unreadable_page_changes_nothing_and_tells_the_driver_nothing)
{
    common::log::ScopedCapture capture;
    // A body without a map must not count as a map page: nothing is stored, the sink stays empty
    // and the driver is not told of a page change.
    pages::on_map_page(rozuz_ovezoz::engine::page_ports(ctx()), "<html>no map</html>");
    EXPECT_FALSE(pages::last_map_page(rozuz_ovezoz::engine::page_ports(ctx())));
    EXPECT_TRUE(driver_events().empty());
    EXPECT_TRUE(sink->events().empty());
    // Leaving the map is told through its own callback. It also shows that the queue works, so the
    // empty one above was no accident.
    pages::on_other_page(rozuz_ovezoz::engine::page_ports(ctx()));
    const auto events = driver_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], ms::MovementEvent(ms::event::PageChanged{.on_map = false}));
}

TEST_F(MapPageCallback, the_vitals_of_a_map_page_reach_the_restore_watch_maxima)
{
    // Uses map_page_ports and not page_ports as most tests here do: the vitals have to travel on
    // to the restore watch.
    pages::on_map_page(rozuz_ovezoz::engine::map_page_ports(ctx()), test_support::load_fixture("page/world_map.html"));
    // The value is copied out of the slot, and the lock is let go at the end of the statement.
    const auto stored = *rozuz_ovezoz::locks::lock_named(ctx().push_state->elixir_last_max, "test");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->hp_max, 150u);
    EXPECT_EQ(stored->mp_max, 40u);
    const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*ctx().proxy_state);
    ASSERT_TRUE(player.vitals) << "the character's vitals are the page's";
    EXPECT_EQ(player.vitals->hp_max, 150u);
    EXPECT_EQ(player.vitals->mp_max, 40u);
}

// The restore watch hears the vitals before the page's cooldown is armed and
// announced.
TEST_F(MapPageCallback, the_vitals_are_recorded_before_the_cooldown_is_written)
{
    auto ports = rozuz_ovezoz::engine::map_page_ports(ctx());
    // Both probes start at the value that would fail the test, so it also fails if vitals_seen is
    // never called.
    bool cooldown_armed = true;
    std::size_t timeouts_before = 1;
    // Replaces the port with a probe that notes the state at the moment of the call: whether the
    // cooldown is already active and how many timeouts have been sent.
    ports.vitals_seen = [&](const ruzad_ived::page::vitals::PageVitals&) {
        cooldown_armed = rozuz_ovezoz::locks::read_named(
                             ctx().movement->map_cooldown,
                             rozuz_ovezoz::plugins::movement::MAP_COOLDOWN_SLOT)
                             ->active;
        timeouts_before = event_texts("movement:timeout").size();
    };
    std::string body = map_body("[1,30]");
    // The vitals go into the same script block, ahead of its closing tag.
    body.insert(body.find("</script>"), "\nvar inshp = [120, 150, 30, 40, 600, 900];");
    pages::on_map_page(ports, body);
    // Makes sure the page did yield vitals; otherwise a failure below would say nothing about the
    // order.
    ASSERT_TRUE(pages::last_map_page(ports)->hpmp) << body;
    EXPECT_FALSE(cooldown_armed);
    EXPECT_EQ(timeouts_before, 0u);
    EXPECT_EQ(event_texts("movement:timeout"), std::vector<std::string>{R"({"kind":"work","secs":30})"});
}

// The second page has another position and no vitals. The stored page must move on while keeping
// the older vitals, or the known values would be lost on such a page.
TEST_F(MapPageCallback, a_page_without_vitals_keeps_the_earlier_ones)
{
    ruzad_ived::page::MapPage first;
    first.hpmp = ruzad_ived::page::vitals::PageVitals{.hp = 5, .hp_max = 10};
    pages::publish_player_position(rozuz_ovezoz::engine::page_ports(ctx()), first);
    ruzad_ived::page::MapPage second;
    second.current_pos = {1, 1};
    pages::publish_player_position(rozuz_ovezoz::engine::page_ports(ctx()), second);
    EXPECT_EQ(pages::last_map_page(rozuz_ovezoz::engine::page_ports(ctx()))->hpmp, first.hpmp);
    EXPECT_EQ(event_texts("movement:map-page").size(), 2u);
}

TEST_F(MapPageCallback, a_changed_position_is_pushed_to_the_chat_roster_and_a_failed_push_is_logged)
{
    common::log::ScopedCapture capture;
    std::vector<std::uint64_t> pushes;
    bool chat_gone = false;
    auto ports = rozuz_ovezoz::engine::page_ports(ctx());
    // The lambda reads `chat_gone` by reference, so the test can make a later push fail. The
    // attempt is recorded first, which is why a failed push still counts in `pushes`.
    ports.roster_moved = [&](std::uint64_t now_ms) -> std::expected<void, std::string> {
        pushes.push_back(now_ms);
        if (chat_gone)
        {
            return std::unexpected(std::string("chat position-changed command: channel closed"));
        }
        return {};
    };
    const std::uint64_t before = rozuz_ovezoz::proxy_state::request_window::unix_now_ms();
    ruzad_ived::page::MapPage page;
    page.current_pos = {3, 4};
    pages::publish_player_position(ports, page);
    ASSERT_EQ(pushes.size(), 1u) << "a first page counts as a move";
    EXPECT_GE(pushes[0], before);
    // The page itself is published again, as the three map-page events at the end show; just the
    // push to the roster depends on the tile having changed.
    pages::publish_player_position(ports, page);
    EXPECT_EQ(pushes.size(), 1u) << "the same tile pushes nothing";
    chat_gone = true;
    page.current_pos = {4, 4};
    pages::publish_player_position(ports, page);
    EXPECT_EQ(pushes.size(), 2u);
    EXPECT_TRUE(test_support::logged(
        capture,
        "DEBUG rozuz_ovezoz::plugins::movement: movement: roster position-change push failed: chat position-changed "
        "command: channel closed"));
    // The failed push does not stop the publishing: the third page still reaches the sink.
    EXPECT_EQ(event_texts("movement:map-page").size(), 3u);
}

TEST_F(MapPageCallback, a_dig_button_is_told_once_until_a_page_without_one)
{
    common::log::ScopedCapture capture;
    const std::string with_dig = "<script>var map = [[1000,990],[],7,\"day\",[0,0,0,0],\"\"];\nvar mapbt = "
                                 "[[\"dig\",\"Копать\",\"g1\"]];</script>";
    auto ports = rozuz_ovezoz::engine::page_ports(ctx());
    std::vector<std::optional<std::string>> notices;
    // Stands in for the notice port, so both the number of notices and the tile they name can be
    // checked.
    ports.dig_site_found = [&notices](std::optional<std::string> tile) {
        notices.push_back(std::move(tile));
    };
    pages::on_map_page(ports, with_dig);
    // The same button on the next page must stay quiet, or every reload of the page would repeat
    // the chat line.
    pages::on_map_page(ports, with_dig);
    const auto graph = rozuz_ovezoz::plugins::movement::map_store::movement_map_snapshot(ctx().movement->map);
    // Tiles are stored row by row, 180 to a row: column 78 in row 36 is index 78 + 180 * 36 =
    // 6558.
    const std::string line = "INFO rozuz_ovezoz::plugins::chat: chat: client line: Найдено место для раскопок "
                             "(Копать) — " +
                             graph->tiles.at(78 + 180 * 36).id + ".";
    // Reads the captured lines anew on each call, so the same helper serves before and after the
    // third and fourth page.
    const auto count = [&](std::string_view prefix) {
        const auto lines = capture.lines();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    };
    EXPECT_EQ(count(line), 1);
    EXPECT_EQ(notices, std::vector<std::optional<std::string>>{graph->tiles.at(78 + 180 * 36).id})
        << "the dig-site notice names the tile";
    const auto messages = event_texts("chat:message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(R"("sys":"treasure")"), std::string::npos) << messages[0];
    // A page without the dig button resets the mark. The one after it then counts as a new find,
    // though the tile is the same.
    pages::on_map_page(ports, map_body("[0,0,0,0]"));
    pages::on_map_page(ports, with_dig);
    EXPECT_EQ(count(line), 2) << "a dig button that shows again is told again";
    EXPECT_EQ(notices.size(), 2u);
}

// A map page an executor stored (a step's answer, a patched page) keeps its
// first inventory button's link as the way into the inventory; a page
// without one leaves the kept link alone.
TEST_F(MapPageCallback, a_stored_map_page_keeps_its_first_inventory_link)
{
    namespace button = ruzad_ived::page::button;
    // Copies the link out and releases the lock at once, so the next publish can take it.
    const auto kept = [&] {
        return *rozuz_ovezoz::locks::read_named(
            ctx().proxy->inv_entry_url,
            rozuz_ovezoz::proxy::page_flags::INV_ENTRY_URL_SLOT);
    };
    ruzad_ived::page::MapPage page;
    page.current_pos = {3, 4};
    // The first inventory button has no link, the second one has. The search stops at the first of
    // its kind and does not go on to one with a link.
    page.mapbt = {
        {.label = "Инвентарь", .vcode = "", .link = std::nullopt, .kind = button::PageButtonKind::Variant::Inv},
        {.label = "Инвентарь", .vcode = "i2", .link = "/inv.php?v=2", .kind = button::PageButtonKind::Variant::Inv},
    };
    pages::publish_player_position(rozuz_ovezoz::engine::page_ports(ctx()), page);
    EXPECT_EQ(kept(), std::nullopt) << "only the first inventory button counts";
    page.mapbt[0].link = "/inv.php?v=1";
    pages::publish_player_position(rozuz_ovezoz::engine::page_ports(ctx()), page);
    EXPECT_EQ(kept(), std::optional<std::string>("/inv.php?v=1"));
    // With no inventory button left the kept link must survive; clearing it here would lose the
    // way in on any page without that button.
    page.mapbt.clear();
    pages::publish_player_position(rozuz_ovezoz::engine::page_ports(ctx()), page);
    EXPECT_EQ(kept(), std::optional<std::string>("/inv.php?v=1"));
}

TEST_F(MapPageCallback, a_city_page_names_its_quarter_and_one_without_puts_the_tile_back)
{
    pages::on_map_page(rozuz_ovezoz::engine::page_ports(ctx()), map_body("[0,0,0,0]"));
    // The label sent for the map tile is kept to compare with the one that comes back after the
    // town.
    const auto tile = event_texts("player:tile");
    ASSERT_EQ(tile.size(), 1u);
    (void)driver_events();

    // The town is the folder and the quarter the file name without its extension, both read from
    // the image path.
    pages::on_city_page(rozuz_ovezoz::engine::page_ports(ctx()), "<img src=\"cities/abc/abc_12.jpg\">");
    EXPECT_EQ(event_texts("movement:city-location"), std::vector<std::string>{R"({"quarter":"abc_12","town":"abc"})"});
    EXPECT_EQ(event_texts("player:tile"), (std::vector<std::string>{tile[0], "null"})) << "a town has no tile";
    {
        // Copies the state so that the lock is not held during the checks; town and building must
        // follow the event, not just be announced.
        const auto state = *rozuz_ovezoz::locks::lock_named(
            ctx().proxy_state->player_state,
            rozuz_ovezoz::stores::player_state::SLOT_NAME);
        EXPECT_EQ(state.town, "abc");
        EXPECT_EQ(state.building, "abc_12");
    }
    // The driver sees a town as any other page off the map. The earlier map event was drained
    // above, so this one stands alone.
    EXPECT_EQ(driver_events(), std::vector<ms::MovementEvent>{ms::event::PageChanged{.on_map = false}});

    // With an empty folder name no town can be read. The location event turns null, the town in
    // the player state is cleared, and the tile stored from the map page is shown again.
    pages::on_city_page(rozuz_ovezoz::engine::page_ports(ctx()), "<img src=\"cities//loc1.jpg\">");
    EXPECT_EQ(
        event_texts("movement:city-location"),
        (std::vector<std::string>{R"({"quarter":"abc_12","town":"abc"})", "null"}));
    EXPECT_EQ(event_texts("player:tile"), (std::vector<std::string>{tile[0], "null", tile[0]}))
        << "an unresolved quarter clears the location and the tile label returns";
    EXPECT_FALSE(
        rozuz_ovezoz::locks::lock_named(ctx().proxy_state->player_state, rozuz_ovezoz::stores::player_state::SLOT_NAME)
            ->town);

    // The same page once more: the label has already returned, so the list stays at three entries.
    pages::on_city_page(rozuz_ovezoz::engine::page_ports(ctx()), "<img src=\"cities//loc1.jpg\">");
    EXPECT_EQ(event_texts("player:tile").size(), 3u) << "an unchanged label is not sent again";
}

TEST(MovementTimeout, kinds_are_named_and_none_is_null)
{
    test_support::RecordingSink sink;
    // Kind 3 is named "transport" and kind 0 "step". Without a kind the payload is a bare null,
    // and the seconds passed along are not used.
    pages::emit_movement_timeout(sink, std::uint8_t{3}, 40);
    pages::emit_movement_timeout(sink, std::uint8_t{0}, 5);
    pages::emit_movement_timeout(sink, std::nullopt, 0);
    std::vector<std::string> got;
    for (const auto& event : sink.events())
    {
        got.push_back(event.payload.dump());
    }
    EXPECT_EQ(
        got,
        (std::vector<std::string>{R"({"kind":"transport","secs":40})", R"({"kind":"step","secs":5})", "null"}));
}

} // namespace

} // namespace movement_pages_test
