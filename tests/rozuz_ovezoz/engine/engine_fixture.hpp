#pragma once

// An engine built in a sandbox for the tests of the wiring and the service
// tasks: a fixed main origin, so no host probe leaves the machine.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "support/sandbox.hpp"

namespace test_support
{

inline std::vector<std::byte> walkable_tiles()
{
    namespace graph = ruzad_ived::plugins::movement::map::graph;
    graph::Tile tile;
    tile.id = "17-1";
    tile.image_x = 922;
    tile.image_y = 954;
    tile.active = true;
    return graph::encode_tiles_bin({tile, tile});
}

inline rozuz_ovezoz::engine::Engine build_test_engine(const Sandbox& box, const std::vector<std::byte>& tiles)
{
    rozuz_ovezoz::engine::EngineInputs in;
    in.sink = std::make_shared<RecordingSink>();
    in.data = box.path("data");
    in.config = box.path("config");
    in.bundled_tiles = tiles;
    in.main_origin_override = "http://127.0.0.1:9";
    auto built = rozuz_ovezoz::engine::Engine::create(std::move(in));
    EXPECT_TRUE(built) << (built ? "" : built.error());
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
