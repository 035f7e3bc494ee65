#pragma once

// An engine built in a sandbox for the tests of the wiring and the service
// tasks: a fixed main origin, so no host probe leaves the machine.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_pages.hpp"
#include "rozuz_ovezoz/engine/ports_stores.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "runtime/task.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "support/fixtures.hpp"
#include "support/sandbox.hpp"

namespace test_support
{

// A full grid image whose given tiles are walkable.
inline std::vector<std::byte> grid_tiles_image(std::initializer_list<std::size_t> walkable, std::string_view label = {})
{
    namespace graph = ruzad_ived::plugins::movement::map::graph;
    std::vector<graph::Tile> tiles;
    tiles.reserve(graph::GRID_TILE_COUNT);
    for (std::uint16_t y = 0; y < graph::GRID_HEIGHT; ++y)
    {
        for (std::uint16_t x = 0; x < graph::GRID_WIDTH; ++x)
        {
            tiles.push_back(graph::blank_tile(x, y));
        }
    }
    for (std::size_t position : walkable)
    {
        tiles[position].active = true;
        tiles[position].label = std::string(label);
    }
    return graph::encode_tiles_bin(tiles);
}

// The grid with "17-1" and "17-2" walkable.
inline std::vector<std::byte> walkable_tiles()
{
    static const std::vector<std::byte> image = grid_tiles_image({0, 1});
    return image;
}

// The runtimes of the engines tests built and may drop without a stop. Their
// tasks hold copies of the context, and with them the runtime, so such an
// engine would run on to the process's exit: once every test has run, the
// sweep ends and joins what is left.
class RuntimeSweep final : public ::testing::Environment
{
public:
    // How long the sweep waits for the tasks to end; a loaded machine can
    // take many seconds to run a stopped task's last steps.
    static constexpr std::chrono::seconds SWEEP_WAIT{60};

    static void keep(const std::shared_ptr<rozuz_ovezoz::engine::context::TaskRuntime>& runtime)
    {
        std::lock_guard lock(mutex());
        kept().push_back(runtime);
    }

    void TearDown() override
    {
        std::vector<std::weak_ptr<rozuz_ovezoz::engine::context::TaskRuntime>> all;
        {
            std::lock_guard lock(mutex());
            all.swap(kept());
        }
        for (const auto& weak : all)
        {
            if (const auto runtime = weak.lock())
            {
                (void)runtime->stop_and_join(rt::Clock::now() + SWEEP_WAIT);
            }
        }
        // A task that ended after the wait dropped the runtime's last owner
        // itself and handed its thread over; join those too, so none is left
        // unjoined at the process's exit.
        rt::join_handed_over();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex guard;
        return guard;
    }

    static std::vector<std::weak_ptr<rozuz_ovezoz::engine::context::TaskRuntime>>& kept()
    {
        static std::vector<std::weak_ptr<rozuz_ovezoz::engine::context::TaskRuntime>> runtimes;
        return runtimes;
    }
};

inline ::testing::Environment* const RUNTIME_SWEEP = ::testing::AddGlobalTestEnvironment(new RuntimeSweep);

inline rozuz_ovezoz::engine::Engine build_test_engine(const Sandbox& box, const std::vector<std::byte>& tiles)
{
    rozuz_ovezoz::engine::EngineInputs in;
    in.global_chat_base = test_support::CLOSED_SERVICE_BASE;
    in.sink = std::make_shared<RecordingSink>();
    in.data = box.path("data");
    in.config = box.path("config");
    in.bundled_tiles = tiles;
    in.main_origin_override = "http://127.0.0.1:9";
    auto built = rozuz_ovezoz::engine::Engine::create(std::move(in));
    EXPECT_TRUE(built) << (built ? "" : built.error());
    RuntimeSweep::keep(built->context.runtime);
    return std::move(*built);
}

inline bool has_line(const common::log::ScopedCapture& capture, const std::string& line)
{
    const auto lines = capture.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline std::size_t count_lines(const common::log::ScopedCapture& capture, const std::string& line)
{
    const auto lines = capture.lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

} // namespace test_support
