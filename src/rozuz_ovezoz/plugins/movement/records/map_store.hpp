#pragma once

// The engine's one source of the world map: the current tile graph and the
// path of the custom map XML it came from (empty: the built-in map), each
// behind its own named lock, with the "tiles.bin" cache of a custom map in
// the data folder beside "tiles.bin.source", the path it was read from.
//
// Thread: any. Readers copy the graph handle under the read lock and work on
// the copy; whole loads take `loads` so that two never interleave, and hold
// the two write locks only to install.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"

namespace rozuz_ovezoz::proxy_state
{
struct ProxyState;
struct PageEscape;
} // namespace rozuz_ovezoz::proxy_state

namespace rozuz_ovezoz::plugins::movement::map_store
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::movement";
inline constexpr std::string_view MAP_STATE_SLOT = "MovementMapState";
inline constexpr std::string_view XML_PATH_SLOT = "MovementMapState.xml_path";
inline constexpr std::string_view CACHE_FILE = "tiles.bin";
inline constexpr std::string_view CACHE_SOURCE_FILE = "tiles.bin.source";
// Far above any world map (the game's is about 2 MB of XML).
inline constexpr std::size_t MAP_XML_CAP = 32 * 1024 * 1024;
// The cache of the largest map is about 1.5 MB.
inline constexpr std::size_t CACHE_CAP = 64 * 1024 * 1024;
inline constexpr std::size_t CACHE_SOURCE_CAP = 64 * 1024;
inline constexpr std::string_view CITY_LOCATION_SLOT = "CityLocationState";

using SharedTileGraph = std::shared_ptr<const ruzad_ived::plugins::movement::map::graph::TileGraph>;

struct MovementMapState
{
    // `builtin` must outlive the store (the program's embedded image, or a
    // test's buffer).
    MovementMapState(
        SharedTileGraph start_graph,
        std::string start_path,
        std::filesystem::path data,
        std::span<const std::byte> builtin)
        : graph(std::move(start_graph))
        , xml_path(std::move(start_path))
        , data_folder(std::move(data))
        , builtin_image(builtin)
    {}

    locks::RwLock<SharedTileGraph> graph;
    locks::RwLock<std::string> xml_path;
    const std::filesystem::path data_folder;
    const std::span<const std::byte> builtin_image;
    std::mutex loads;
};

// The graph a start begins with and the custom path it was cached from.
struct StartupMap
{
    SharedTileGraph graph;
    // Empty for the built-in map.
    std::string xml_path;
};

// The cached custom map of `data` when it reads, decodes and has walkable
// tiles (each refusal logged), else the built-in image; a built-in image
// that does not decode stops the program.
[[nodiscard]] StartupMap load_startup_tile_graph(const std::filesystem::path& data, std::span<const std::byte> builtin);

// Switches the store to the built-in map (none or empty) or to the custom map
// XML at `path`, writing or deleting the cache. A failure leaves the graph,
// the path and the cache as they were and gives a Russian text.
[[nodiscard]] std::expected<void, std::string> load_movement_map(
    MovementMapState& store,
    std::optional<std::string_view> path);

// A handle on the current graph; a later switch does not disturb it.
[[nodiscard]] SharedTileGraph movement_map_snapshot(const MovementMapState& store);

[[nodiscard]] std::string movement_map_xml_path(const MovementMapState& store);

// Where the character is inside a city, as the city page reader left it.
using CityLocation = ruzad_ived::plugins::movement::driver::state::CityLocation;

struct CityLocationState
{
    enum class Kind
    {
        // No city page was read yet, or a map page came after the last one.
        Unknown,
        // The last city page named no place in its town.
        OutsideCity,
        Inside,
    };

    Kind kind = Kind::Unknown;
    CityLocation location{}; // Inside only
    // The links and buildings of the last city page (both kinds but Unknown).
    ruzad_ived::page::city::CityLinks room{};
};

// The location while one is held; both states without one read as none.
[[nodiscard]] std::optional<CityLocation> current_city_location(const locks::RwLock<CityLocationState>& state);

// A copy of the whole state while a city page is the last town-or-map page
// read; none before the first and after a map page.
[[nodiscard]] std::optional<CityLocationState> clone_city_location(const locks::RwLock<CityLocationState>& state);

// A copy of the current page's way out {link, via}, or none.
[[nodiscard]] std::optional<proxy_state::PageEscape> read_current_page_escape(proxy_state::ProxyState& state);

} // namespace rozuz_ovezoz::plugins::movement::map_store
