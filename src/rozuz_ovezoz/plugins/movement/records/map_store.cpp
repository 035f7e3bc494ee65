/*
 * Keeps the current tile graph, the path it came from, and a disk cache of both for the next
 * start. At startup the cache is preferred and the bundled map is the fallback; later,
 * load_movement_map switches between the bundled map and a map.xml of the user's. A custom file is
 * read, parsed, checked and cached before it replaces the graph in memory, so a load that fails
 * leaves the current graph in use. Loads run one at a time, while readers take copies under short
 * named locks. The city location and page escape readers at the end copy out in the same way.
 */
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "runtime/task.hpp"
#include "ruzad_ived/plugins/movement/map_xml.hpp"

namespace rozuz_ovezoz::plugins::movement::map_store
{

namespace
{

namespace fs = std::filesystem;
namespace graph = ruzad_ived::plugins::movement::map::graph;

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view NO_WALKABLE_TILES =
    "в файле нет проходимых клеток — это не похоже на карту мира. Проверьте, что выбран правильный map.xml.";

// The bundled image is part of the program and the last fallback, so if it does not decode there
// is no map to go on with and the program stops.
SharedTileGraph decode_builtin(std::span<const std::byte> builtin)
{
    auto decoded = graph::read_tiles_bin(builtin);
    if (!decoded)
    {
        tasks::channels::fatal_stop("bundled tiles.bin must deserialize");
    }
    return std::make_shared<const graph::TileGraph>(std::move(*decoded));
}

// Each way a cache can be unusable gives none, so the caller needs just one fallback: unreadable,
// over the cap, corrupt, or without a walkable tile.
std::optional<graph::TileGraph> read_cache(const fs::path& path)
{
    auto file = common::bounded_read::read_file_bounded(path, CACHE_CAP);
    if (!file)
    {
        // A missing cache is the normal case when no custom map was loaded, so it is passed over
        // without a warning.
        if (file.error() != std::errc::no_such_file_or_directory)
        {
            common::log::warn(
                LOG_TARGET,
                "movement: reading custom tiles.bin failed ({}); using bundled",
                file.error().message());
        }
        return std::nullopt;
    }
    if (file->exceeds)
    {
        common::log::warn(
            LOG_TARGET,
            "movement: reading custom tiles.bin failed (the file exceeds {} bytes); using bundled",
            CACHE_CAP);
        return std::nullopt;
    }
    auto decoded = graph::read_tiles_bin(std::as_bytes(std::span(file->bytes)));
    if (!decoded)
    {
        common::log::warn(LOG_TARGET, "movement: custom tiles.bin corrupt ({}); using bundled", decoded.error().text());
        return std::nullopt;
    }
    const std::size_t active = graph::active_tile_count(*decoded);
    // An image can decode well and still hold no tile to walk on; the bundled map serves better
    // than such a graph.
    if (active == 0)
    {
        common::log::warn(LOG_TARGET, "movement: custom tiles.bin has no walkable tiles; using bundled");
        return std::nullopt;
    }
    common::log::info(LOG_TARGET, "movement: loaded custom tile graph ({} active tiles)", active);
    return std::move(*decoded);
}

// The path a cache was made from; empty when it cannot be told.
std::string read_cache_source(const fs::path& data)
{
    auto file = common::bounded_read::read_file_bounded(data / CACHE_SOURCE_FILE, CACHE_SOURCE_CAP);
    // An unknown source does not reject the cached graph; the caller then reports an empty path
    // beside it.
    if (!file || file->exceeds)
    {
        return {};
    }
    return std::move(file->bytes);
}

// The file's bytes: only a regular file (a folder or a device would block or
// mislead the reader), and at most MAP_XML_CAP of them.
std::expected<std::string, std::string> read_map_file(const std::string& path)
{
    const auto failure = [&](std::string_view error) {
        return std::unexpected(fmt::format("чтение «{}»: {}", path, error));
    };
    std::error_code error;
    // Follows symbolic links, so a link to a regular file is accepted and a link to a folder is
    // refused as a folder.
    const fs::file_status status = fs::status(path, error);
    if (error)
    {
        return failure(error.message());
    }
    // Handled apart from the other kinds so that the user reads the system's own "is a directory"
    // text.
    if (status.type() == fs::file_type::directory)
    {
        return failure(std::make_error_code(std::errc::is_a_directory).message());
    }
    if (status.type() != fs::file_type::regular)
    {
        return failure("это не обычный файл");
    }
    auto file = common::bounded_read::read_file_bounded(path, MAP_XML_CAP);
    if (!file)
    {
        return failure(file.error().message());
    }
    if (file->exceeds)
    {
        return failure(fmt::format("файл больше {} МиБ", MAP_XML_CAP / (1024 * 1024)));
    }
    return std::move(file->bytes);
}

// Both loaders end here, under the lock that load_movement_map holds for the whole load. Replacing
// the pointer does not disturb a reader of the old graph, which lives on until its last snapshot
// is dropped.
void install(MovementMapState& store, SharedTileGraph next, std::string path)
{
    *locks::write_named(store.graph, MAP_STATE_SLOT) = std::move(next);
    *locks::write_named(store.xml_path, XML_PATH_SLOT) = std::move(path);
}

std::expected<void, std::string> load_builtin(MovementMapState& store)
{
    std::error_code error;
    fs::remove(store.data_folder / CACHE_FILE, error);
    // A cache that cannot be removed fails the load before anything in memory changes; otherwise
    // the next start would bring the custom map back although the bundled one was chosen.
    if (error && error != std::errc::no_such_file_or_directory)
    {
        return std::unexpected(fmt::format("удаление кэша карты: {}", error.message()));
    }
    // The source names a cache that is gone; a stale one would be harmless.
    fs::remove(store.data_folder / CACHE_SOURCE_FILE, error);
    // The empty path is what marks the bundled map.
    install(store, decode_builtin(store.builtin_image), {});
    return {};
}

std::expected<void, std::string> load_custom(MovementMapState& store, const std::string& path)
{
    auto bytes = read_map_file(path);
    if (!bytes)
    {
        return std::unexpected(std::move(bytes.error()));
    }
    std::string_view text = *bytes;
    // The mark is three bytes that some editors put before the text; the XML reader is given the
    // text without them.
    if (text.starts_with(UTF8_BOM))
    {
        text.remove_prefix(UTF8_BOM.size());
    }
    auto tiles = ruzad_ived::plugins::movement::map_xml::read_map_xml(text);
    if (!tiles)
    {
        return std::unexpected(std::move(tiles.error()));
    }
    // Encoded before the graph is built, because the next call takes the tiles away by move.
    const auto image = graph::encode_tiles_bin(*tiles);
    auto built = graph::build_tile_graph(std::move(*tiles));
    // Parsed tiles that do not form a graph are treated as a broken rule of the program, not as a
    // bad file: the message speaks of the layout, and the program stops.
    if (!built)
    {
        tasks::channels::fatal_stop("the area layout covers every grid position exactly once");
    }
    // Checked before the first write, so a file of the wrong sort leaves the earlier cache and
    // graph as they were.
    if (graph::active_tile_count(*built) == 0)
    {
        return std::unexpected(std::string(NO_WALKABLE_TILES));
    }
    const std::string_view image_text(reinterpret_cast<const char*>(image.data()), image.size());
    auto cached = common::atomic_file::write_file_atomic(store.data_folder / CACHE_FILE, image_text);
    if (!cached)
    {
        return std::unexpected(fmt::format("запись кэша карты: {}", cached.error().text()));
    }
    // Written after the cache: a source that fails to follow is removed, so
    // the next start reports no path and the first push loads the setting's
    // map again, never shows one map under another's path.
    auto source = common::atomic_file::write_file_atomic(store.data_folder / CACHE_SOURCE_FILE, path);
    if (!source)
    {
        std::error_code ignored;
        fs::remove(store.data_folder / CACHE_SOURCE_FILE, ignored);
        return std::unexpected(fmt::format("запись кэша карты: {}", source.error().text()));
    }
    // Installed only after both files are written, so a success means the map is in use now and
    // will also be found at the next start.
    install(store, std::make_shared<const graph::TileGraph>(std::move(*built)), path);
    return {};
}

} // namespace

StartupMap load_startup_tile_graph(const fs::path& data, std::span<const std::byte> builtin)
{
    if (auto cached = read_cache(data / CACHE_FILE))
    {
        // The source path may be empty here even though the graph is a custom one, when the source
        // file is missing, unreadable or too long.
        return StartupMap{
            .graph = std::make_shared<const graph::TileGraph>(std::move(*cached)),
            .xml_path = read_cache_source(data)};
    }
    return StartupMap{.graph = decode_builtin(builtin), .xml_path = {}};
}

std::expected<void, std::string> load_movement_map(MovementMapState& store, std::optional<std::string_view> path)
{
    // Held across reading, writing and installing, so that two loads cannot mix one map's cache
    // with the other's source path or graph.
    std::lock_guard whole_load(store.loads);
    // An empty path means the same as none: back to the bundled map, with the cache removed.
    if (!path || path->empty())
    {
        return load_builtin(store);
    }
    return load_custom(store, std::string(*path));
}

SharedTileGraph movement_map_snapshot(const MovementMapState& store)
{
    // Copies the shared pointer, not the tiles, so the lock is held briefly. The graph is const,
    // and the caller's copy stays valid when another map is installed meanwhile.
    return *locks::read_named(store.graph, MAP_STATE_SLOT);
}

std::string movement_map_xml_path(const MovementMapState& store)
{
    return *locks::read_named(store.xml_path, XML_PATH_SLOT);
}

std::optional<CityLocation> current_city_location(const locks::RwLock<CityLocationState>& state)
{
    const auto held = locks::read_named(state, CITY_LOCATION_SLOT);
    // Only a character known to be inside gives a location; the unknown state and any other kind
    // both give none.
    if (held->kind != CityLocationState::Kind::Inside)
    {
        return std::nullopt;
    }
    return held->location;
}

std::optional<CityLocationState> clone_city_location(const locks::RwLock<CityLocationState>& state)
{
    const auto held = locks::read_named(state, CITY_LOCATION_SLOT);
    // Differs from current_city_location in that just the unknown state gives none, so a caller
    // can tell "known to be not inside" from "not known yet".
    if (held->kind == CityLocationState::Kind::Unknown)
    {
        return std::nullopt;
    }
    return *held;
}

std::optional<proxy_state::PageEscape> read_current_page_escape(proxy_state::ProxyState& state)
{
    // Copied under the lock, so the caller may move the link out of its copy without changing the
    // stored escape.
    return *locks::lock_named(state.current_page_escape, proxy_state::slot::CURRENT_PAGE_ESCAPE);
}

} // namespace rozuz_ovezoz::plugins::movement::map_store
