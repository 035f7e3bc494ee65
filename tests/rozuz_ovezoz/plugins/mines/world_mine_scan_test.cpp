// The mine scan of the real engine over a mine of the game world double: the
// driver steps the scan, which digs the cell it stands on, walks to the next
// one and digs there, and hands a cell that meets its target over to
// automatic mining, which digs on.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/session/character_stores.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace world_mine_scan_test
{

namespace
{

namespace gw = test_support::game_world;
namespace atlas = ruzad_ived::plugins::mines::atlas;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::string_view NICK = "Разведчик";

const atlas::MineLevel& level_1()
{
    const auto* found = atlas::find_mine_level(atlas::mine_atlas(), 1, 1);
    if (found == nullptr)
    {
        throw std::runtime_error("no level 1/1 in the atlas");
    }
    return *found;
}

std::size_t lines_with(const common::log::ScopedCapture& capture, std::string_view text)
{
    const auto lines = capture.lines();
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

class WorldMineScan : public ::testing::Test
{
protected:
    // The character in the mine at the level's first diggable cell, every
    // diggable cell offering a dig; the engine started with `scan` as the
    // character's "mine_scan" section.
    void start(const json& scan)
    {
        for (std::uint8_t y = 0; y < atlas::MINE_GRID; ++y)
        {
            for (std::uint8_t x = 0; x < atlas::MINE_GRID; ++x)
            {
                const auto& cell = level_1().cells[atlas::cell_index(x, y)];
                if (cell.walkable && !cell.elevator)
                {
                    spots.push_back({.mine_id = 1, .level = 1, .x = x, .y = y});
                }
            }
        }
        ASSERT_FALSE(spots.empty());
        id = world.add_character({
            .nick = std::string(NICK),
            .password = "pw",
            .inventory = {{.uid = 501, .name = "Легкая кирка", .worn_slot = "Оружие", .fits = "Оружие"}},
        });
        auto& context = harness.context();
        const auto login = test_support::login_on_world(context, std::string(NICK), "pw");
        ASSERT_TRUE(login) << login.error();
        rozuz_ovezoz::settings::activation::activate_player(context);
        const auto saved = rozuz_ovezoz::settings::save::mutate_slice(
            *context.settings_data,
            *context.player_settings,
            "mine_scan",
            [&](rozuz_ovezoz::settings::SectionMap& plugins, std::string_view section) {
                rozuz_ovezoz::settings::save::merge_section_object(plugins, section, scan.get<json::object_t>());
            });
        ASSERT_TRUE(saved) << saved.error();
        world.edit([&](gw::WorldState& state) {
            auto* character = state.by_nick(NICK);
            character->place = gw::Place::Mine;
            character->mine = spots.front();
            state.mine_dig_cells = spots;
            state.mine_dig_messages = {"Обнаружены ресурсы: Медная руда (2). Добываем дальше."};
            state.mine_step_secs = 0;
            state.mine_dig_secs = 0;
        });
        auto actions = std::move(*harness.engine->action_queue);
        harness.engine->action_queue.reset();
        ASSERT_TRUE(test_support::start_movement_engine(context, std::move(actions)));
        ASSERT_EQ(harness.get("/main.php").status, 200);
    }

    // The mine ajax actions so far, in order.
    [[nodiscard]] std::vector<std::string> actions() const
    {
        std::vector<std::string> out;
        for (const auto& request : world.requests())
        {
            if (request.path == "/gameplay/ajax/mine_ajax.php")
            {
                out.push_back(request.field("action").value_or("?"));
            }
        }
        return out;
    }

    [[nodiscard]] std::size_t digs() const
    {
        return static_cast<std::size_t>(std::ranges::count(actions(), "digg"));
    }

    [[nodiscard]] json tiles_file() const
    {
        std::ifstream file(harness.box.path("data/mine-tiles/" + id + ".json"));
        std::stringstream text;
        text << file.rdbuf();
        return json::parse(text.str(), nullptr, false);
    }

    [[nodiscard]] std::optional<json> setting(std::string_view section, std::string_view key)
    {
        return rozuz_ovezoz::settings::read_player_setting(*harness.context().player_settings, section, key);
    }

    [[nodiscard]] bool chat_shows(std::string_view text) const
    {
        const auto lines = harness.events_named("chat:message");
        return std::ranges::any_of(lines, [&](const auto& event) {
            return event.payload.dump().find(text) != std::string::npos;
        });
    }

    std::vector<gw::MineSpot> spots;
    std::string id;
    gw::GameWorld world{};
    test_support::ProxyHarness harness{world.base_url()};
};

TEST_F(WorldMineScan, the_scan_digs_a_cell_walks_on_and_digs_the_next)
{
    common::log::ScopedCapture capture;
    start(json{{"enabled", true}, {"digsPerTile", 1}});
    ASSERT_TRUE(test_support::wait_for([&] { return digs() >= 2; }, 40s)) << json(actions()).dump();

    // A dig, the steps to the next cell, a dig: all through the mine ajax endpoint.
    const auto done = actions();
    ASSERT_GE(done.size(), 3u);
    EXPECT_EQ(done.front(), "digg");
    const auto second = std::find(done.begin() + 1, done.end(), "digg");
    ASSERT_NE(second, done.end());
    EXPECT_GE(std::count(done.begin() + 1, second, "move"), 1) << json(done).dump();
    EXPECT_GE(lines_with(capture, "mine: dug «Медная руда (2)»"), 1u);

    // The first cell's dig is in the tiles file; the scan does not dig it again.
    const std::string first = atlas::mine_tile_key(1, 1, spots.front().x, spots.front().y);
    ASSERT_TRUE(test_support::wait_for([&] {
        const json stored = tiles_file();
        return !stored.is_discarded() && stored["tiles"][first]["own"]["digs"] == 1;
    }));
    const auto character = world.character(NICK);
    ASSERT_TRUE(character);
    EXPECT_FALSE(character->mine == spots.front()) << "the scan walked on";
    EXPECT_EQ(setting("mine_scan", "enabled"), json(true));

    // Each dig has its line in the mine journal, in the entry's key order;
    // the second line may land a moment after the second dig request.
    const auto journal_path = harness.box.path("data/mine-journal/" + id + ".jsonl");
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            std::ifstream lines(journal_path);
            return std::count(std::istreambuf_iterator<char>(lines), std::istreambuf_iterator<char>(), '\n') >= 2;
        },
        10s));
    std::ifstream journal(journal_path);
    std::string line;
    ASSERT_TRUE(std::getline(journal, line));
    EXPECT_TRUE(line.starts_with(R"({"ts_ms":)")) << line;
    EXPECT_NE(line.find(R"("mine_id":1,"level":1,"x":)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("findings":[{"name":"Медная руда","amount":"2"}])"), std::string::npos) << line;
    EXPECT_TRUE(std::getline(journal, line)) << "the second dig";
}

TEST_F(WorldMineScan, a_cell_that_meets_the_target_goes_to_automatic_mining)
{
    common::log::ScopedCapture capture;
    start(json{
        {"enabled", true},
        {"digsPerTile", 3},
        {"targetMinDigs", 1},
        {"targetTerms", json::array({{{"query", "медная"}}})},
    });
    const auto& here = spots.front();
    const std::string text = "Разведка остановлена: Медная руда 2,0 на клетке " + std::to_string(here.x) + "×" +
                             std::to_string(here.y) + " — включена авто-добыча.";
    ASSERT_TRUE(test_support::wait_for([&] { return chat_shows(text); }, 30s)) << json(actions()).dump();
    EXPECT_EQ(setting("mine_scan", "enabled"), json(false));
    // The switch follows the line.
    EXPECT_TRUE(test_support::wait_for([&] { return setting("mine", "autoMine") == json(true); }, 10s));
    // Automatic mining digs the same cell again; the scan walked nowhere.
    ASSERT_TRUE(test_support::wait_for([&] { return digs() >= 2; }, 30s)) << json(actions()).dump();
    EXPECT_EQ(std::ranges::count(actions(), "move"), 0);
    EXPECT_EQ(lines_with(capture, "meets the criteria (Медная руда 2,0) — handing off"), 1u);
}

} // namespace

} // namespace world_mine_scan_test
