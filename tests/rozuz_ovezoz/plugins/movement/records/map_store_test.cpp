/*
 * Exercises the map store, the island channel, the city location state and the map cooldown
 * through their public calls. Fixture tests build a store over a sandbox folder, load maps into
 * it, then check the active graph, the remembered XML path, the cache files on disk and the
 * captured log lines together. Engine tests write settings or cache files first, because building
 * the engine pushes the settings, and stop the runtime with a five-second deadline at the end. The
 * city, claim and cooldown tests work on small locked states, mostly without an engine. Many log
 * lines and error texts are compared word for word, so rewording a message breaks a test here.
 */
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/plugins/movement/city_location.hpp"
#include "rozuz_ovezoz/plugins/movement/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/movement/sync.hpp"
#include "rozuz_ovezoz/proxy/after_load.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "support/fixtures.hpp"
#include "support/sandbox.hpp"

namespace map_store_test
{

namespace
{

namespace fs = std::filesystem;
namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace store = rozuz_ovezoz::plugins::movement::map_store;
namespace island = rozuz_ovezoz::plugins::movement::island::channel;

// Both cells end up as active tiles although the second has no cost, so a load of this text is
// recognised by a count of 2.
constexpr std::string_view TWO_CELLS =
    R"(<map><cell Number="17-1" cost="3" Label="Поле"/><cell Number="17-2" Label="Лес"/></map>)";
// Compared as the complete error, not as a prefix, so it has to match the loader's text exactly.
constexpr std::string_view NO_WALKABLE_TILES =
    "в файле нет проходимых клеток — это не похоже на карту мира. Проверьте, что выбран правильный map.xml.";

// Reads bytes unchanged, which the cache comparisons need. A file that can't be opened gives an
// empty string rather than a failure, so compare the result with text known not to be empty.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own sandbox and starts the log capture before any store exists, so lines
// written during startup are caught too.
class MapStoreTest : public ::testing::Test
{
protected:
    // The built-in map here has the tile 17-6 walkable, so a switch shows.
    std::vector<std::byte> builtin = test_support::grid_tiles_image({5}, "built-in");
    test_support::Sandbox box;
    common::log::ScopedCapture capture;

    // Follows the startup path: the loader picks cache or built-in map, and its graph and path are
    // moved into the state. A cache already lying in the sandbox would therefore become the
    // starting map.
    store::MovementMapState make_store()
    {
        fs::create_directories(box.path("data"));
        auto start = store::load_startup_tile_graph(box.path("data"), builtin);
        return store::MovementMapState(std::move(start.graph), std::move(start.xml_path), box.path("data"), builtin);
    }

    // Returns the path as the same string a load receives, so tests can compare it directly with
    // the remembered path. Reusing a name replaces the earlier file.
    std::string write_map(std::string_view content, const std::string& name = "map.xml")
    {
        box.write(name, std::string(content));
        return box.path(name).string();
    }

    // Tile index 5 is the one the built-in image marks, and its label is what tells the maps
    // apart; neither cell of TWO_CELLS carries this label.
    static bool builtin_shown(const store::MovementMapState& s)
    {
        return store::movement_map_snapshot(s)->tiles[5].label == "built-in";
    }
};

TEST_F(MapStoreTest, a_custom_map_is_cached_with_its_source_and_read_back_at_the_next_start)
{
    auto s = make_store();
    EXPECT_TRUE(builtin_shown(s));
    EXPECT_TRUE(capture.lines().empty()) << "a first start without a cache is silent";
    const std::string path = write_map(TWO_CELLS);
    auto loaded = store::load_movement_map(s, path);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(graph::active_tile_count(*store::movement_map_snapshot(s)), 2U);
    EXPECT_EQ(store::movement_map_xml_path(s), path);
    ASSERT_TRUE(fs::exists(box.path("data/tiles.bin")));
    // The source file holds the bare path with nothing around it, not even a line break.
    EXPECT_EQ(read_text(box.path("data/tiles.bin.source")), path);

    // The next start takes the cache, even with the XML gone.
    fs::remove(path);
    // Drops lines from the load above, so the exact comparison below covers the next start alone.
    capture.sink().clear();
    // Called directly instead of through make_store, which would move the graph and path into a
    // state.
    auto next = store::load_startup_tile_graph(box.path("data"), builtin);
    EXPECT_EQ(graph::active_tile_count(*next.graph), 2U);
    EXPECT_EQ(next.xml_path, path);
    EXPECT_EQ(
        capture.lines(),
        std::vector<std::string>{
            "INFO rozuz_ovezoz::plugins::movement: movement: loaded custom tile graph (2 active tiles)"});

    // Cut by one byte: the built-in map, and the broken file stays.
    std::string cache = read_text(box.path("data/tiles.bin"));
    // Losing a single byte at the end must be enough for the loader to reject the whole image
    // instead of using the tiles that still fit.
    cache.pop_back();
    box.write("data/tiles.bin", cache);
    capture.sink().clear();
    auto cut = store::load_startup_tile_graph(box.path("data"), builtin);
    EXPECT_EQ(cut.graph->tiles[5].label, "built-in");
    // The path comes back empty although this test leaves tiles.bin.source in place: a source
    // counts only together with a cache that could be read.
    EXPECT_EQ(cut.xml_path, "");
    // The size is asserted first because the checks below index the first line. Only its start and
    // end are pinned, since the middle carries the decoder's own reason.
    ASSERT_EQ(capture.lines().size(), 1U);
    EXPECT_TRUE(capture.lines()[0].starts_with(
        "WARN rozuz_ovezoz::plugins::movement: movement: custom tiles.bin corrupt (corrupt tile binary: "))
        << capture.lines()[0];
    EXPECT_TRUE(capture.lines()[0].ends_with("); using bundled")) << capture.lines()[0];
    EXPECT_TRUE(fs::exists(box.path("data/tiles.bin")));
}

TEST_F(MapStoreTest, failed_loads_leave_the_graph_the_path_and_the_cache_alone)
{
    auto s = make_store();
    const std::string good = write_map(TWO_CELLS);
    ASSERT_TRUE(store::load_movement_map(s, good));
    const std::string cache = read_text(box.path("data/tiles.bin"));
    // The handle itself is compared after each failure, not the tiles behind it, so swapping in an
    // equal copy of the graph would be noticed as well.
    const auto before = store::movement_map_snapshot(s);

    fs::create_directories(box.path("folder"));

    struct Case
    {
        const char* what;
        std::string path;
        // An empty value selects the other check: the error must then equal NO_WALKABLE_TILES in
        // full.
        std::string error_start;
    };

    // The last case is well-formed XML that yields no tile: the number 0-0 is not accepted, and a
    // lowercase "number" attribute does not count as "Number". The files are written while this
    // array is built, before the first failing load.
    const Case cases[] = {
        {"a folder", box.path("folder").string(), "чтение «" + box.path("folder").string() + "»: "},
        {"a missing file", box.path("absent.xml").string(), "чтение «" + box.path("absent.xml").string() + "»: "},
        {"malformed XML", write_map("<map><cell Number=\"17-1\"></map>", "bad.xml"), "разбор карты: "},
        {"no valid cell", write_map("<map><cell Number=\"0-0\"/><cell number=\"17-1\"/></map>", "empty.xml"), ""},
    };
    // The store is not rebuilt between cases, so each failure is measured against the same good
    // load.
    for (const auto& c : cases)
    {
        auto loaded = store::load_movement_map(s, c.path);
        ASSERT_FALSE(loaded) << c.what;
        if (c.error_start.empty())
        {
            EXPECT_EQ(loaded.error(), NO_WALKABLE_TILES) << c.what;
        }
        else
        {
            EXPECT_TRUE(loaded.error().starts_with(c.error_start)) << c.what << ": " << loaded.error();
            // Strictly longer than the prefix means that a reason has to follow the path or the
            // stage name.
            EXPECT_GT(loaded.error().size(), c.error_start.size()) << c.what;
        }
        EXPECT_EQ(store::movement_map_snapshot(s), before) << c.what;
        EXPECT_EQ(store::movement_map_xml_path(s), good) << c.what;
        EXPECT_EQ(read_text(box.path("data/tiles.bin")), cache) << c.what;
    }
}

TEST_F(MapStoreTest, an_oversized_map_file_is_refused_before_it_is_read_whole)
{
    auto s = make_store();
    const std::string path = box.path("huge.xml").string();
    {
        std::ofstream out(path, std::ios::binary);
        // Seeking to the cap and writing one byte makes a file of cap + 1 bytes, the smallest size
        // over the limit. With the 32 MiB named in the message that is 33,554,433 bytes. The inner
        // scope closes the stream, so the full size is on disk before the load.
        out.seekp(static_cast<std::streamoff>(store::MAP_XML_CAP));
        out.put(' ');
    }
    auto loaded = store::load_movement_map(s, path);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "чтение «" + path + "»: файл больше 32 МиБ");
}

TEST_F(MapStoreTest, a_byte_order_mark_reads_like_the_file_without_it)
{
    auto s = make_store();
    // The three leading bytes are the UTF-8 byte order mark; without special handling they would
    // stand before the root element.
    ASSERT_TRUE(store::load_movement_map(s, write_map("\xEF\xBB\xBF" + std::string(TWO_CELLS), "bom.xml")));
    const auto with_mark = store::movement_map_snapshot(s);
    ASSERT_TRUE(store::load_movement_map(s, write_map(TWO_CELLS, "plain.xml")));
    // Tiles are compared by value because the two loads produce separate graphs.
    EXPECT_EQ(with_mark->tiles, store::movement_map_snapshot(s)->tiles);
}

TEST_F(MapStoreTest, the_built_in_map_drops_the_cache_and_a_held_handle_keeps_the_old_map)
{
    auto s = make_store();
    // Without a cache the switch back succeeds too.
    ASSERT_TRUE(store::load_movement_map(s, std::nullopt));
    ASSERT_TRUE(store::load_movement_map(s, write_map(TWO_CELLS)));
    const auto custom = store::movement_map_snapshot(s);
    // An empty path means the same as no path: both select the built-in map.
    ASSERT_TRUE(store::load_movement_map(s, ""));
    EXPECT_TRUE(builtin_shown(s));
    EXPECT_EQ(store::movement_map_xml_path(s), "");
    // Both files have to go. A cache left behind would be taken at the next start and bring the
    // custom map back.
    EXPECT_FALSE(fs::exists(box.path("data/tiles.bin")));
    EXPECT_FALSE(fs::exists(box.path("data/tiles.bin.source")));
    // The handle was taken before the switch and still reads 2 tiles, so readers holding a
    // snapshot are not affected by a later load.
    EXPECT_EQ(graph::active_tile_count(*custom), 2U);
}

TEST(MapStorePush, a_setting_whose_cache_is_gone_is_loaded_by_the_first_push)
{
    test_support::Sandbox box;
    // Only the XML and the setting are written, no tiles.bin, so startup has no custom map and the
    // path differs from the setting when the push arrives.
    box.write("maps/world.xml", std::string(TWO_CELLS));
    const std::string path = box.path("maps/world.xml").string();
    box.write("config/settings.json", R"({"version":2,"plugins":{"movement":{"mapXmlPath":")" + path + R"("}}})");
    box.write("config/players/_template", "blocks the lift");
    // Has to exist before the engine is built, as the reload line is written during construction.
    common::log::ScopedCapture capture;
    // Construction pushes the settings once.
    auto engine = test_support::build_test_engine(box, test_support::walkable_tiles());
    auto& map = engine.context.movement->map;
    EXPECT_EQ(store::movement_map_xml_path(map), path);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::movement: movement: tile graph reloaded for map " + path));
    EXPECT_EQ(graph::active_tile_count(*store::movement_map_snapshot(map)), 2U);

    // The same setting again loads nothing.
    capture.sink().clear();
    // The store already remembers this path, so the sync finds nothing to change. Only the reload
    // line is counted, which leaves room for unrelated lines from the running engine.
    rozuz_ovezoz::plugins::movement::init_ports::sync_movement_map(engine.context);
    EXPECT_EQ(
        test_support::count_lines(
            capture,
            "INFO rozuz_ovezoz::plugins::movement: movement: tile graph reloaded for map " + path),
        0U);
    (void)engine.context.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
}

TEST(MapStorePush, a_left_over_cache_without_a_setting_is_dropped_by_the_first_push)
{
    test_support::Sandbox box;
    // The cached image has three tiles while the engine's built-in map has two active ones, so the
    // count checked below shows which map won. The bytes are copied into a string because the
    // sandbox writes text.
    box.write("data/tiles.bin", [] {
        const auto image = test_support::grid_tiles_image({0, 1, 2});
        return std::string(reinterpret_cast<const char*>(image.data()), image.size());
    }());
    // Names an XML file that need not exist: startup takes the cache without it, and the push then
    // sees a remembered path that no setting asks for.
    box.write("data/tiles.bin.source", "/gone/map.xml");
    common::log::ScopedCapture capture;
    auto engine = test_support::build_test_engine(box, test_support::walkable_tiles());
    auto& map = engine.context.movement->map;
    EXPECT_EQ(store::movement_map_xml_path(map), "");
    EXPECT_EQ(graph::active_tile_count(*store::movement_map_snapshot(map)), 2U);
    EXPECT_FALSE(fs::exists(box.path("data/tiles.bin")));
    // With no path to name, the reload line says "(bundled)" in its place.
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::movement: movement: tile graph reloaded for map (bundled)"));
    (void)engine.context.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
}

TEST(IslandWake, every_map_page_wakes_island_mode_and_a_closed_channel_is_logged)
{
    test_support::Sandbox box;
    auto engine = test_support::build_test_engine(box, test_support::walkable_tiles());
    auto& context = engine.context;
    // Taking the receiver out makes this test the consumer, so it sees the commands in the order
    // they were sent.
    auto receiver = rozuz_ovezoz::tasks::channels::try_take_receiver(context.movement->island);
    ASSERT_TRUE(receiver);
    // The settings push of construction sent the island settings.
    auto configure = receiver->try_recv();
    // This first command must be taken off the queue, otherwise the loop below would read it in
    // place of a wake.
    ASSERT_TRUE(configure);
    EXPECT_TRUE(std::holds_alternative<island::Configure>(*configure));

    const std::string page = test_support::load_fixture("page/map.html");
    // Two rounds show that the wake is sent again for a repeated page and not just for the first
    // one.
    for (int i = 0; i < 2; ++i)
    {
        // A fresh copy each round, so changes made to the served text cannot carry over into the
        // next one.
        std::string served = page;
        const auto kind = rozuz_ovezoz::proxy::after_load::on_page_loaded(
            rozuz_ovezoz::engine::after_load_ports(context),
            "/main.php",
            page,
            served,
            200);
        ASSERT_EQ(kind.variant, ruzad_ived::page::PageKind::Variant::Map);
        // try_recv does not wait, so the wake has to be queued by the time on_page_loaded returns.
        auto woken = receiver->try_recv();
        ASSERT_TRUE(woken) << "map page " << i;
        EXPECT_EQ(*woken, island::IslandCommand(island::Wake{}));
    }
    std::string served = test_support::load_fixture("page/login.html");
    (void)rozuz_ovezoz::proxy::after_load::on_page_loaded(
        rozuz_ovezoz::engine::after_load_ports(context),
        "/",
        served,
        served,
        200);
    EXPECT_FALSE(receiver->try_recv()) << "only map pages wake it";

    // Dropping the receiver closes the channel, which makes the two sends below fail.
    receiver.reset();
    common::log::ScopedCapture capture;
    // The line is a trace line; the application's filters stop those.
    const common::log::Filters saved = common::log::filters();
    common::log::Filters traced = saved;
    // Added to a copy of the filters, for the island target alone. The saved set is restored right
    // after the call, before the check, so a failed expectation cannot leave tracing on.
    traced.targets.emplace_back(std::string(island::LOG_TARGET), common::log::LevelFilter::Trace);
    common::log::set_filters(traced);
    rozuz_ovezoz::plugins::movement::init_ports::send_island_page_event(context, "map-page");
    common::log::set_filters(saved);
    EXPECT_EQ(
        capture.lines(),
        std::vector<std::string>{
            "TRACE rozuz_ovezoz::plugins::movement_island: island mode: map-page wake failed: island command send: "
            "channel closed"});

    // The settings push to a closed island channel is logged under island mode's target.
    capture.sink().clear();
    // The usual filters are back by now, so this warning must get through without the extra trace
    // target.
    rozuz_ovezoz::plugins::movement::init_ports::push_island_config(context);
    EXPECT_EQ(
        capture.lines(),
        std::vector<std::string>{
            "WARN rozuz_ovezoz::plugins::movement_island: sync_drivers: island push failed: island command send: "
            "channel closed"});
    (void)context.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
}

TEST(CityLocation, a_city_page_stores_where_it_stands_and_one_without_a_quarter_stores_none)
{
    namespace store = rozuz_ovezoz::plugins::movement::map_store;
    namespace city = rozuz_ovezoz::plugins::movement::city_location;
    rozuz_ovezoz::locks::RwLock<store::CityLocationState> state;
    EXPECT_EQ(store::current_city_location(state), std::nullopt) << "no city page read yet";
    const store::CityLocation inside{.town = "abc", .quarter = "abc_12"};
    // Town and quarter come from the image path: "cities/abc/abc_12.jpg" gives the folder "abc"
    // and the file name without its extension, "abc_12".
    EXPECT_EQ(city::read_city_location(state, "<img src=\"cities/abc/abc_12.jpg\">"), inside);
    EXPECT_EQ(store::current_city_location(state), inside);
    // The folder between the slashes is empty, so no location is formed even though a file name is
    // there. The result also overwrites the stored one.
    EXPECT_EQ(city::read_city_location(state, "<img src=\"cities//loc1.jpg\">"), std::nullopt);
    EXPECT_EQ(store::current_city_location(state), std::nullopt) << "the earlier quarter is gone";
}

TEST(CityLocation, a_city_page_stores_its_links_which_a_copy_takes_once_a_city_page_was_read)
{
    namespace store = rozuz_ovezoz::plugins::movement::map_store;
    namespace city = rozuz_ovezoz::plugins::movement::city_location;
    rozuz_ovezoz::locks::RwLock<store::CityLocationState> state;
    EXPECT_EQ(store::clone_city_location(state), std::nullopt) << "no city page read yet";
    (void)city::read_city_location(
        state,
        "<img src=\"cities/abc/loc2.jpg\"><a href=\"main.php?get_id=56&act=10&go=n&vcode=v1\">Север</a>"
        "<a href=\"main.php?get_id=56&act=10&go=build&pl=7&vcode=b7\">Лавка</a>");
    const auto held = store::clone_city_location(state);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->kind, store::CityLocationState::Kind::Inside);
    EXPECT_EQ(held->location, (store::CityLocation{.town = "abc", .quarter = "loc2"}));
    // Direction links are keyed by their "go" value: go=n with vcode=v1 becomes n → v1.
    EXPECT_EQ(held->room.go_links, (std::unordered_map<std::string, std::string>{{"n", "v1"}}));
    // A link with go=build is filed separately under its "pl" value, so pl=7 with vcode=b7 becomes
    // 7 → b7 and no "build" entry appears among the directions.
    EXPECT_EQ(held->room.build_links, (std::unordered_map<std::string, std::string>{{"7", "b7"}}));

    (void)city::read_city_location(state, "<a href=\"main.php?get_id=56&act=10&go=s&vcode=v2\">Юг</a>");
    const auto bare = store::clone_city_location(state);
    ASSERT_TRUE(bare) << "a city page without a place still holds its links";
    // OutsideCity still counts as a page having been read, so the copy has a value. It differs
    // from the state after forget_city_location, where there is nothing to copy.
    EXPECT_EQ(bare->kind, store::CityLocationState::Kind::OutsideCity);
    EXPECT_EQ(bare->room.go_links, (std::unordered_map<std::string, std::string>{{"s", "v2"}}));
    EXPECT_TRUE(bare->room.build_links.empty()) << "the earlier room is replaced whole";

    city::forget_city_location(state);
    EXPECT_EQ(store::clone_city_location(state), std::nullopt) << "a map page leaves no room behind";
    EXPECT_EQ(store::current_city_location(state), std::nullopt);
}

TEST(CityLocation, a_landing_reseeds_the_room_and_keeps_the_town_and_quarter)
{
    namespace store = rozuz_ovezoz::plugins::movement::map_store;
    namespace city = rozuz_ovezoz::plugins::movement::city_location;
    rozuz_ovezoz::locks::RwLock<store::CityLocationState> state;
    // Only the room is filled in; with no place known, the kind becomes OutsideCity.
    city::reseed_city_room(state, "<a href=\"main.php?get_id=56&act=10&go=e&vcode=v0\">Восток</a>");
    const auto first = store::clone_city_location(state);
    ASSERT_TRUE(first) << "a landing before any city page still holds its room";
    EXPECT_EQ(first->kind, store::CityLocationState::Kind::OutsideCity);
    EXPECT_EQ(first->room.go_links, (std::unordered_map<std::string, std::string>{{"e", "v0"}}));

    (void)city::read_city_location(state, "<img src=\"cities/abc/loc2.jpg\">");
    // The page read just before has no links, so the n → v3 entry below can only come from this
    // call, while kind and location must survive from that page.
    city::reseed_city_room(state, "<a href=\"main.php?get_id=56&act=10&go=n&vcode=v3\">Север</a>");
    const auto held = store::clone_city_location(state);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->kind, store::CityLocationState::Kind::Inside);
    EXPECT_EQ(held->location, (store::CityLocation{.town = "abc", .quarter = "loc2"}));
    EXPECT_EQ(held->room.go_links, (std::unordered_map<std::string, std::string>{{"n", "v3"}}));
}

TEST(IslandClaim, holds_what_was_set)
{
    rozuz_ovezoz::locks::Mutex<island::IslandClaim> claim;
    // Before anything is set, the claim reads as a default-constructed one.
    EXPECT_EQ(island::read_island_claim(claim), island::IslandClaim{});
    island::set_island_claim(claim, true, 7);
    EXPECT_EQ(island::read_island_claim(claim), (island::IslandClaim{.held = true, .island = 7}));
}

TEST(MapCooldownDeadline, runs_until_its_deadline_strictly)
{
    test_support::Sandbox box;
    auto engine = test_support::build_test_engine(box, test_support::walkable_tiles());
    auto& movement = *engine.context.movement;
    const std::uint64_t now = 1'700'000'000'000;
    *rozuz_ovezoz::locks::write_named(movement.map_cooldown, rozuz_ovezoz::plugins::movement::MAP_COOLDOWN_SLOT) = {
        .deadline_ms = now,
        .active = true};
    // At the deadline itself the cooldown is over, and one millisecond earlier it still runs: the
    // test is now < deadline, not <=.
    EXPECT_FALSE(rozuz_ovezoz::plugins::movement::map_cooldown_active(movement, now));
    EXPECT_TRUE(rozuz_ovezoz::plugins::movement::map_cooldown_active(movement, now - 1));
    *rozuz_ovezoz::locks::write_named(movement.map_cooldown, rozuz_ovezoz::plugins::movement::MAP_COOLDOWN_SLOT) = {
        .deadline_ms = now + 5000,
        .active = false};
    // The deadline lies 5000 ms ahead, yet a cleared active flag alone ends the cooldown, so both
    // conditions have to hold.
    EXPECT_FALSE(rozuz_ovezoz::plugins::movement::map_cooldown_active(movement, now));
    (void)engine.context.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
}

TEST(CityLocation, only_a_held_location_reads_back)
{
    // The slot is written directly below, without parsing a page, so this covers the reading side
    // alone: of the two kinds written, only Inside yields a location.
    rozuz_ovezoz::locks::RwLock<store::CityLocationState> state;
    EXPECT_EQ(store::current_city_location(state), std::nullopt);
    *rozuz_ovezoz::locks::write_named(state, store::CITY_LOCATION_SLOT) = {
        .kind = store::CityLocationState::Kind::OutsideCity};
    EXPECT_EQ(store::current_city_location(state), std::nullopt);
    *rozuz_ovezoz::locks::write_named(state, store::CITY_LOCATION_SLOT) = {
        .kind = store::CityLocationState::Kind::Inside,
        .location = {.town = "Форпост", .quarter = "loc2"}};
    EXPECT_EQ(store::current_city_location(state), (store::CityLocation{.town = "Форпост", .quarter = "loc2"}));
}

} // namespace

} // namespace map_store_test
