#include "rozuz_ovezoz/proxy/bookkeeping.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/literal_set.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/proxy/after_load.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "support/fixtures.hpp"

namespace bookkeeping_test
{

namespace proxy = rozuz_ovezoz::proxy;
namespace slot = rozuz_ovezoz::proxy_state::slot;
using rozuz_ovezoz::locks::lock_named;
using ruzad_ived::page::PageKind;
using test_support::ProxyHarness;

TEST(Bookkeeping, page_loading_turns_on_at_the_first_fetch_and_off_at_the_last)
{
    ProxyHarness harness;
    auto& state = *harness.context().proxy_state;
    proxy::bookkeeping::adjust_page_fetches(state, 1);
    proxy::bookkeeping::adjust_page_fetches(state, 1);
    proxy::bookkeeping::adjust_page_fetches(state, -1);
    proxy::bookkeeping::adjust_page_fetches(state, -1);
    proxy::bookkeeping::adjust_page_fetches(state, -1); // absorbed below zero
    const auto events = harness.events_named("page:loading");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload, (nlohmann::json{{"active", true}}));
    EXPECT_EQ(events[1].payload, (nlohmann::json{{"active", false}}));
    EXPECT_EQ(*lock_named(state.page_fetches, slot::PAGE_FETCHES), 0u);
}

TEST(Bookkeeping, the_go_target_reports_a_change_once)
{
    ProxyHarness harness;
    auto& state = *harness.context().proxy_state;
    EXPECT_TRUE(proxy::bookkeeping::set_last_go_target(state, "inv"));
    EXPECT_FALSE(proxy::bookkeeping::set_last_go_target(state, "inv"));
}

TEST(Bookkeeping, session_pages_are_only_main_pages)
{
    ProxyHarness harness;
    auto& state = *harness.context().proxy_state;
    proxy::bookkeeping::record_session_page(state, "/other.php", std::string("<html>"));
    EXPECT_EQ(state.main_page_observations.load(), 0u);
    proxy::bookkeeping::record_session_page(state, "/main.php?go=map", test_support::load_fixture("page/map.html"));
    EXPECT_EQ(state.main_page_observations.load(), 1u);
    EXPECT_EQ(lock_named(state.session_page, slot::SESSION_PAGE)->value().variant, PageKind::Variant::Map);
    EXPECT_TRUE(lock_named(state.last_activity, slot::LAST_ACTIVITY)->has_value());
}

TEST(PageFlags, reads_the_inventory_link_and_the_way_out)
{
    struct Case
    {
        std::string name;
        PageKind::Variant kind;
        std::string body;
        bool has_inventory;
        bool link_stored;
        bool escape;
    };

    const std::string inv_button =
        "<input type=button onclick=\"location='main.php?get_id=56&act=10&go=inv&vcode=1'\">";
    const std::string up_button = "<input type=button onclick=\"location='main.php?get_id=56&act=10&go=up&vcode=2'\">";
    const std::vector<Case> cases = {
        {"five bytes", PageKind::Variant::Map, "go=in", false, false, false},
        {"five bytes of an inventory page", PageKind::Variant::Inventory, "abcde", true, false, false},
        {"map with an inventory button", PageKind::Variant::Map, inv_button + up_button, true, true, false},
        {"shop with both buttons", PageKind::Variant::Shop, inv_button + up_button, true, true, true},
        {"inventory page never looks for its button", PageKind::Variant::Inventory, inv_button, true, false, false},
        {"no marker", PageKind::Variant::Shop, "<html><body>plain page</body></html>", false, false, false},
    };
    for (const Case& c : cases)
    {
        ProxyHarness harness;
        auto& state = *harness.context().proxy_state;
        auto& url = harness.context().proxy->inv_entry_url;
        proxy::page_flags::update_page_flags(state, url, PageKind(c.kind), c.body);
        EXPECT_EQ(*lock_named(state.current_page_has_inventory, slot::CURRENT_PAGE_HAS_INVENTORY), c.has_inventory)
            << c.name;
        EXPECT_EQ(
            rozuz_ovezoz::locks::read_named(url, proxy::page_flags::INV_ENTRY_URL_SLOT)->has_value(),
            c.link_stored)
            << c.name;
        EXPECT_EQ(lock_named(state.current_page_escape, slot::CURRENT_PAGE_ESCAPE)->has_value(), c.escape) << c.name;
    }
}

// The stored links are the decoded page's text, whichever way the page's bytes
// were written.
TEST(PageFlags, keeps_the_links_as_the_decoded_page_writes_them)
{
    struct Case
    {
        std::string name;
        std::string body;
        std::optional<std::string> inventory_link;
        std::optional<rozuz_ovezoz::proxy_state::PageEscape> escape;
    };

    const std::vector<Case> cases = {
        {"windows-1251 buttons",
         "<input value=\"\xD0\xFE\xEA\xE7\xE0\xEA\" onclick=\"location='main.php?go=inv&vcode=\xE6'\">"
         "<input onclick=\"location='main.php?go=up&vcode=\xFF"
         "1'\">",
         "main.php?go=inv&vcode=ж",
         rozuz_ovezoz::proxy_state::PageEscape{.link = "main.php?go=up&vcode=я1", .via = "up"}},
        {"windows-1251 globals",
         "<b>\xCB\xE5\xF1</b>var mapbt = [[\"ret\", \"\xCD\xE0\xE7\xE0\xE4\", \"\xE2"
         "2\"], [\"inv\", \"\", \"\xE8\"]];",
         "main.php?get_id=56&act=10&go=inv&vcode=и",
         rozuz_ovezoz::proxy_state::PageEscape{.link = "main.php?get_id=56&act=10&go=ret&vcode=в2", .via = "ret"}},
        {"UTF-8 after its byte-order mark",
         "\xEF\xBB\xBF<input onclick=\"location='main.php?go=ret&vcode=ж'\">var vcode = [[0, \"и\"], [0, \"к\"]];",
         "main.php?get_id=56&act=10&go=inv&vcode=к",
         rozuz_ovezoz::proxy_state::PageEscape{.link = "main.php?go=ret&vcode=ж", .via = "ret"}},
    };
    for (const Case& c : cases)
    {
        ProxyHarness harness;
        auto& state = *harness.context().proxy_state;
        auto& url = harness.context().proxy->inv_entry_url;
        proxy::page_flags::update_page_flags(state, url, PageKind(PageKind::Variant::Shop), c.body);
        EXPECT_EQ(*rozuz_ovezoz::locks::read_named(url, proxy::page_flags::INV_ENTRY_URL_SLOT), c.inventory_link)
            << c.name;
        EXPECT_EQ(*lock_named(state.current_page_escape, slot::CURRENT_PAGE_ESCAPE), c.escape) << c.name;
    }
}

// What the flags read from a page: whether it has the inventory, the
// inventory link kept, and the way out.
struct Flags
{
    bool has_inventory = false;
    std::optional<std::string> inventory_link;
    std::optional<rozuz_ovezoz::proxy_state::PageEscape> escape;

    friend bool operator==(const Flags&, const Flags&) = default;
};

// The slots the flags and the hook may leave as they were, made empty, so
// one harness serves several pages.
void forget_page(ProxyHarness& harness)
{
    *rozuz_ovezoz::locks::write_named(harness.context().proxy->inv_entry_url, proxy::page_flags::INV_ENTRY_URL_SLOT) =
        std::nullopt;
    lock_named(harness.context().proxy_state->player_state, rozuz_ovezoz::stores::player_state::SLOT_NAME)->building =
        std::nullopt;
}

Flags flags_of(ProxyHarness& harness)
{
    auto& state = *harness.context().proxy_state;
    return Flags{
        .has_inventory = *lock_named(state.current_page_has_inventory, slot::CURRENT_PAGE_HAS_INVENTORY),
        .inventory_link = *rozuz_ovezoz::locks::read_named(
            harness.context().proxy->inv_entry_url,
            proxy::page_flags::INV_ENTRY_URL_SLOT),
        .escape = *lock_named(state.current_page_escape, slot::CURRENT_PAGE_ESCAPE),
    };
}

// Bodies for the flags read with the marks found beforehand: each mark
// absent, at the start, at the end, several times, and only in another case
// (the marks are case-sensitive), pages whose only mark is "go=inv", and a
// page decoded whole.
std::vector<std::string> marked_bodies()
{
    const std::string inv_button = "<input onclick=\"location='main.php?get_id=56&act=10&go=inv&vcode=1'\">";
    const std::string up_button = "<input onclick=\"location='main.php?get_id=56&act=10&go=up&vcode=2'\">";
    return {
        "",
        "go=re",
        "go=ret",
        "<b>x</b>go=ret",
        "objActions",
        "var mapbt = [[\"inv\", \"\", \"m1\"], [\"ret\", \"\", \"m2\"]]",
        "<b>x</b> var mapbt = [[\"up\", \"\", \"m3\"]]",
        "var mapbt = 1; var mapbt = [[\"inv\", \"\", \"m4\"]]; var mapbt = [[\"up\", \"\", \"m5\"]]",
        "VAR MAPBT = [[\"inv\", \"\", \"m6\"]]; GO=RET OBJACTIONS Var vcode = [[0, \"1\"], [0, \"2\"]]",
        "VAR MAPBT = [[\"inv\", \"\", \"m7\"]]; go=inv",
        "var vcode = [[0, \"v1\"], [0, \"v2\"], [0, \"v3\"]]",
        "go=inv var vcode = [[0, \"v4\"], [0, \"v5\"], [0, \"v6\"]]",
        inv_button + up_button,
        inv_button + inv_button + up_button,
        "<input onclick=\"LOCATION='main.php?get_id=56&act=10&go=inv&vcode=3'\"> var mapbt = [[\"inv\", \"\", \"m8\"]]",
        "var buttons = {\"inv\": \"x\", \"up\": \"y\"}; var objActions = {\"inv\": \"o1\", \"up\": \"o2\"};",
        "var Buttons = {\"inv\": \"x\"}; var objActions = {\"inv\": \"o3\"}; var vcode = [[0, \"v7\"], [0, \"v8\"]]",
        "\xEF\xBB\xBF<input onclick=\"location='main.php?go=ret&vcode=\xD0\xB6'\">var vcode = [[0, \"a\"], [0, "
        "\"b\"]];",
    };
}

TEST(PageFlags, marks_found_beforehand_read_as_the_flags_own_search)
{
    const common::LiteralSet& marks = proxy::page_flags::page_mark_set();
    // As the proxy finds them: among other texts, in one pass.
    const common::LiteralSet other({"go=inv", "var "});
    const std::array<const common::LiteralSet*, 2> members = {&other, &marks};
    const common::JoinedLiteralSet joined(members);
    ProxyHarness harness;
    auto& state = *harness.context().proxy_state;
    auto& url = harness.context().proxy->inv_entry_url;
    for (const PageKind::Variant kind : {PageKind::Variant::Shop, PageKind::Variant::Map, PageKind::Variant::Inventory})
    {
        for (const std::string& body : marked_bodies())
        {
            SCOPED_TRACE(testing::PrintToString(body));
            forget_page(harness);
            proxy::page_flags::update_page_flags(state, url, PageKind(kind), body);
            const Flags own = flags_of(harness);
            const auto found = joined.find_first(body);
            const std::vector<std::size_t> alone = marks.find_first(body);
            // Marks of another length, however they read, are not taken.
            const std::vector<std::size_t> longer(marks.size() + 1, 0);
            const std::vector<std::size_t> none;
            for (const auto& given :
                 {found.of(1),
                  std::span<const std::size_t>(alone),
                  std::span<const std::size_t>(longer),
                  std::span<const std::size_t>(none)})
            {
                forget_page(harness);
                proxy::page_flags::update_page_flags(state, url, PageKind(kind), body, given);
                EXPECT_EQ(flags_of(harness), own) << given.size() << " marks";
            }
        }
    }
}

TEST(AfterLoad, a_login_page_ends_the_live_flags_and_keeps_nothing_for_replay)
{
    ProxyHarness harness;
    auto& context = harness.context();
    auto& state = *context.proxy_state;
    *lock_named(state.session_live, slot::SESSION_LIVE) = true;
    *lock_named(state.underground, slot::UNDERGROUND) = true;
    std::string served = test_support::load_fixture("page/login.html");
    const auto kind =
        proxy::after_load::on_page_loaded(rozuz_ovezoz::engine::after_load_ports(context), "/", served, served, 200);
    EXPECT_EQ(kind.variant, PageKind::Variant::Login);
    EXPECT_FALSE(*lock_named(state.session_live, slot::SESSION_LIVE));
    EXPECT_FALSE(*lock_named(state.underground, slot::UNDERGROUND));
    EXPECT_FALSE(lock_named(state.last_activity, slot::LAST_ACTIVITY)->has_value());
    EXPECT_FALSE(lock_named(state.replay_main, slot::REPLAY_MAIN)->has_value());
    EXPECT_EQ(state.page_load_epoch.load(), 1u);
}

TEST(AfterLoad, an_unknown_main_page_keeps_its_go_target)
{
    ProxyHarness harness;
    auto& context = harness.context();
    std::string served = "<html><body>x</body></html>";
    (void)proxy::after_load::on_page_loaded(
        rozuz_ovezoz::engine::after_load_ports(context),
        "/main.php?go=inv&pl=5",
        served,
        served,
        200);
    EXPECT_EQ(*lock_named(context.proxy_state->last_go_target, slot::LAST_GO_TARGET), "inv:5");
    (void)proxy::after_load::on_page_loaded(
        rozuz_ovezoz::engine::after_load_ports(context),
        "/main.php?pl=7",
        served,
        served,
        200);
    EXPECT_EQ(*lock_named(context.proxy_state->last_go_target, slot::LAST_GO_TARGET), "inv:5");
}

TEST(AfterLoad, an_ajax_reply_of_no_page_of_its_own_leaves_the_page_on_screen)
{
    ProxyHarness harness;
    auto& context = harness.context();
    auto& state = *context.proxy_state;
    // The page as read and the page as served are two strings, as in the
    // pipeline: the served one is rewritten while the read one is still read.
    const auto load = [&](std::string_view path, const std::string& body) {
        std::string served = body;
        return proxy::after_load::on_page_loaded(
            rozuz_ovezoz::engine::after_load_ports(context),
            path,
            body,
            served,
            200);
    };

    struct Case
    {
        std::string_view path;
        std::string body;
        bool leaves;
    };

    const Case cases[] = {
        {"/gameplay/ajax/quest_ajax.php?vcode=q1&act=1", test_support::load_fixture("page/quest_reply.txt"), false},
        {"gameplay/ajax/fish_ajax.php", "ERROR@", false},
        // A page of the game's own that no marker names is still a page.
        {"/main.php?go=pl&pl=5", "<html><body>x</body></html>", true},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(load("/main.php", test_support::load_fixture("page/map.html")).variant, PageKind::Variant::Map);
        const auto before = harness.events_named(proxy::after_load::PAGE_CHANGED_EVENT).size();
        const auto epoch = state.page_load_epoch.load();
        EXPECT_EQ(load(c.path, c.body).variant, PageKind::Variant::Unknown) << c.path;
        // The map page's codes stay the ones to read.
        EXPECT_EQ(state.page_load_epoch.load() > epoch, c.leaves) << c.path;
        const bool left = lock_named(state.current_page, slot::CURRENT_PAGE)->value().variant != PageKind::Variant::Map;
        EXPECT_EQ(left, c.leaves) << c.path;
        EXPECT_EQ(harness.events_named(proxy::after_load::PAGE_CHANGED_EVENT).size() > before, c.leaves) << c.path;
    }
}

TEST(AfterLoad, the_expired_session_needs_both_texts_and_twenty_bytes)
{
    const std::string marker(proxy::after_load::SESSION_INTERRUPTED_CP1251);
    EXPECT_TRUE(proxy::after_load::shows_expired_session(marker + " clear.php"));
    EXPECT_FALSE(proxy::after_load::shows_expired_session(marker + " elsewhere"));
    EXPECT_FALSE(proxy::after_load::shows_expired_session("clear.php only here."));
}

TEST(AfterLoad, reply_markers_found_beforehand_read_as_the_hooks_own_walk)
{
    const std::string marker(proxy::after_load::SESSION_INTERRUPTED_CP1251);

    struct Case
    {
        std::string body;
        bool chat_list;
        bool expired_session;
        bool building = false;
    };

    const std::vector<Case> cases = {
        {"", false, false},
        {"ch_list", true, false},
        {"<a href=\"ch_list.php\">", true, false},
        {marker + " clear.php", false, true},
        {"clear.php " + marker + " ch_list", true, true},
        {marker, false, false},
        {"CH_LIST clear.php", false, false},
        {"var build = [1]", false, false, true},
        {"ch_list var build", true, false, true},
        {"var build = 1; var build = [2]", false, false, true},
        {"VAR BUILD = [1]; var buil", false, false, false},
    };
    const auto& texts = proxy::after_load::reply_marker_set();
    for (const Case& c : cases)
    {
        const auto own = proxy::after_load::reply_markers(c.body);
        const auto found = proxy::after_load::reply_markers_from(texts.find_first(c.body));
        EXPECT_EQ(own.chat_list, c.chat_list) << c.body;
        EXPECT_EQ(own.expired_session, c.expired_session) << c.body;
        EXPECT_EQ(found.chat_list, c.chat_list) << c.body;
        EXPECT_EQ(found.expired_session, c.expired_session) << c.body;
        EXPECT_EQ(own.building, c.building) << c.body;
        EXPECT_EQ(found.building, c.building) << c.body;
    }
    // Positions of another length are not the markers' own: none is read.
    for (const std::size_t size : {std::size_t{1}, texts.size() + 1})
    {
        const std::vector<std::size_t> other(size, 0);
        const auto read = proxy::after_load::reply_markers_from(other);
        EXPECT_FALSE(read.chat_list || read.expired_session || read.building) << size << " positions";
    }
}

// The hook given what one pass found in the reply (as the proxy hands it)
// keeps the flags and the building its own search gives.
TEST(AfterLoad, marks_found_beforehand_keep_the_flags_and_building_of_its_own_search)
{
    const common::LiteralSet& reply_texts = proxy::after_load::reply_marker_set();
    const common::LiteralSet& flag_texts = proxy::page_flags::page_mark_set();
    const std::array<const common::LiteralSet*, 2> members = {&reply_texts, &flag_texts};
    const common::JoinedLiteralSet joined(members);
    std::vector<std::string> bodies = marked_bodies();
    for (const std::string_view building : {
             "var build = [0,0,0,0,0,0,0,0,\"Forge\",\"b1\"]; var objInfo = {\"name\": \"Smithy\"};",
             "go=ret var build = [0,0,0,0,0,0,0,0,\"Forge\",\"b2\"]",
             "VAR BUILD = [0,0,0,0,0,0,0,0,\"Forge\",\"b3\"]",
         })
    {
        bodies.emplace_back(building);
    }
    ProxyHarness harness;
    for (const std::string& body : bodies)
    {
        SCOPED_TRACE(testing::PrintToString(body));
        const auto run = [&](bool marked) {
            forget_page(harness);
            std::string served = body;
            const auto found = joined.find_first(body);
            (void)proxy::after_load::on_page_loaded(
                rozuz_ovezoz::engine::after_load_ports(harness.context()),
                "/main.php",
                body,
                served,
                200,
                PageKind(PageKind::Variant::Shop),
                marked ? std::optional(proxy::after_load::reply_markers_from(found.of(0))) : std::nullopt,
                marked ? found.of(1) : std::span<const std::size_t>());
            const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*harness.context().proxy_state);
            return std::pair(flags_of(harness), player.building);
        };
        EXPECT_EQ(run(true), run(false));
    }
}

// A building page names the place: the towns catalog's name of the building
// in the character's town, else the page's object, else its building name.
TEST(AfterLoad, a_building_page_takes_its_name_from_the_towns_catalog_in_a_town_and_keeps_its_id)
{
    namespace ps = rozuz_ovezoz::stores::player_state;

    struct Case
    {
        const char* name;
        ps::Place place;
        std::string body;
        std::string building;
        std::string building_id;
    };

    const std::string tavern =
        "var build = [0,0,0,0,0,0,0,0,\"Forge\",\"bar1\"]; var objInfo = {\"name\": \"Smithy\"};";
    const std::vector<Case> cases = {
        {"a catalog building of the town", ps::InCityQuarter{"city2", "city2_1"}, tavern, "Таверна", "bar1"},
        {"another town's catalog", ps::InCityQuarter{"forpost", "loc5"}, tavern, "Smithy", "bar1"},
        {"on the map", ps::OnWorldMap{}, tavern, "Smithy", "bar1"},
        {"no object name",
         ps::InCityQuarter{"city2", "city2_1"},
         "var build = [0,0,0,0,0,0,0,0,\"Forge\",\"nosuch\"]",
         "Forge",
         "nosuch"},
        {"neither name nor id", ps::InCityQuarter{"city2", "city2_1"}, "var build = [0,0,0]", "", ""},
    };
    ProxyHarness harness;
    auto& context = harness.context();
    for (const auto& c : cases)
    {
        forget_page(harness);
        ps::update_player_state(context.proxy_state->player_state, *context.sink, [&](ps::PlayerState& player) {
            player.place = c.place;
            player.building = "before";
            player.building_id = "before";
        });
        std::string served = c.body;
        (void)proxy::after_load::on_page_loaded(
            rozuz_ovezoz::engine::after_load_ports(context),
            "/main.php",
            c.body,
            served,
            200,
            PageKind(PageKind::Variant::Shop));
        const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*context.proxy_state);
        EXPECT_EQ(player.building, c.building) << c.name;
        EXPECT_EQ(player.building_id, c.building_id) << c.name;
    }
}

TEST(Bookkeeping, a_character_is_live_only_while_another_open_file_holds_its_lock)
{
    ProxyHarness harness;
    auto& state = *harness.context().proxy_state;
    const auto folder = state.sessions_root / "abc_1";
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(proxy::bookkeeping::is_character_live(state, "abc_1")); // no file yet
    auto other = platform::system::file_lock::open_lock_file(folder / "session.lock");
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->try_lock().value_or(false));
    EXPECT_TRUE(proxy::bookkeeping::is_character_live(state, "abc_1"));
    for (const std::string id : {"", "a b", "a/b", "a.b", "../abc_1"})
    {
        EXPECT_FALSE(proxy::bookkeeping::is_character_live(state, id)) << id;
    }
    // Held by this process's own session-lock slot: not another copy.
    *lock_named(state.session_lock, slot::SESSION_LOCK) =
        rozuz_ovezoz::proxy_state::HeldSessionLock{folder / "session.lock", std::move(*other)};
    EXPECT_FALSE(proxy::bookkeeping::is_character_live(state, "abc_1"));
    EXPECT_EQ(proxy::bookkeeping::held_session_character(state), "abc_1");
}

} // namespace bookkeeping_test
