#pragma once

// The towns catalog: the quarters of the two walkable towns, their buildings,
// the links between quarters, the ways out and the world-map tiles they are
// entered from. Fixed data embedded in the program ("data/towns/*.json"),
// read once by a strict reader and shared read-only afterwards.
//
// Thread: any. The first call of `towns_catalog` builds it; concurrent first
// callers wait for that one build.

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::movement::town
{

// How a building is entered: by its `pl` code or by a town-page `go` code.
struct BuildingEnter
{
    enum class Kind
    {
        Build,
        Code,
    };

    Kind kind = Kind::Build;
    std::string text;

    bool operator==(const BuildingEnter&) const = default;
};

// {"Build": pl} or {"Code": go}.
[[nodiscard]] nlohmann::ordered_json building_enter_json(const BuildingEnter& enter);
[[nodiscard]] std::optional<BuildingEnter> building_enter_from_json(const nlohmann::json& value);

struct TownEntrance
{
    std::string tile;
    std::string entry_quarter;
};

struct Building
{
    std::optional<std::string> pl;
    std::optional<std::string> go;
    std::string name;
    std::string kind;
    std::string notes;
};

struct Move
{
    std::string go;
    std::string to; // a quarter key
    std::string name;
};

struct Exit
{
    std::string go;
    std::string name;
};

struct Quarter
{
    std::string display_name;
    std::vector<std::string> go;
    std::vector<Building> buildings;
    std::vector<Move> moves;
    std::optional<Exit> exit;
};

struct Town
{
    std::string town;
    std::string display_name;
    std::string entry_go;
    std::vector<std::string> exits;
    std::vector<TownEntrance> entrances;
    // Ordered by key, so that no walk depends on a hash seed.
    std::map<std::string, Quarter> quarters;
};

using TownsCatalog = std::map<std::string, Town>;

// A shipped town text is about 10 KB and nests six levels.
inline constexpr std::size_t MAX_TOWN_TEXT_BYTES = 1024 * 1024;

// One `Town` text: a key a record does not list, or a key twice in one
// record, is an error; a repeated quarter key keeps the later quarter. A text
// longer than MAX_TOWN_TEXT_BYTES or nested deeper than
// common::json_limits::MAX_JSON_DEPTH is refused before it is parsed.
[[nodiscard]] std::expected<Town, std::string> read_town(std::string_view text);

// The catalog of the embedded texts; a text that does not read stops the
// program ("bundled town json must parse: ...").
[[nodiscard]] const TownsCatalog& towns_catalog();

// One building of the flat list.
struct TownBuildingRow
{
    std::string town;
    std::string town_name;
    std::string name;
    std::string kind;
    std::string quarter; // the quarter key
    BuildingEnter enter;

    bool operator==(const TownBuildingRow&) const = default;
};

[[nodiscard]] nlohmann::ordered_json town_building_row_json(const TownBuildingRow& row);

// How a building is entered, when it has exactly one of `pl` and `go`.
[[nodiscard]] std::optional<BuildingEnter> enter_of(const Building& building);

// The next row of quarter `key` of `town` from `cursor` on (an index into its
// buildings), or none at the end; the cursor moves past every building it
// skips or returns.
[[nodiscard]] std::optional<TownBuildingRow> flatten_quarter_buildings(
    const Town& town,
    const std::string& key,
    std::size_t& cursor);

// One town's walk over its quarters in map order, and over each quarter's
// buildings in page order.
struct TownBuildingWalk
{
    explicit TownBuildingWalk(const Town& walked)
        : town(&walked)
        , quarter(walked.quarters.begin())
    {}

    const Town* town;
    std::map<std::string, Quarter>::const_iterator quarter;
    std::size_t building = 0;
};

// The next row of the walk, or none when it is done; a finished walk stays
// finished.
[[nodiscard]] std::optional<TownBuildingRow> next_town_building(TownBuildingWalk& walk);

// Stable, by `town_name` then `name`, both as bytes.
void sort_town_buildings(std::vector<TownBuildingRow>& rows);

// Every building of `catalog` with exactly one of `pl` and `go`, sorted.
[[nodiscard]] std::vector<TownBuildingRow> town_buildings(const TownsCatalog& catalog);

// The flat list of the embedded catalog.
[[nodiscard]] std::vector<TownBuildingRow> list_town_buildings();

// The `go` codes from quarter `from` to quarter `to`, fewest moves first and
// the first found among equals; empty when equal, none when either is no
// quarter of the town or `to` cannot be reached.
[[nodiscard]] std::optional<std::vector<std::string>> plan_quarter_moves(
    const Town& town,
    std::string_view from,
    std::string_view to);

// The key of the quarter holding the building entered by `target`, or none.
[[nodiscard]] std::optional<std::string> quarter_of_building(
    const std::map<std::string, Quarter>& quarters,
    const BuildingEnter& target);

} // namespace ruzad_ived::plugins::movement::town
