#pragma once

// The mine tiles store: what the active character knows of the mines' cells
// (a mark, a note, its own digs, what others shared), one compact JSON file
// per character in "mine-tiles", "<key>.json". One process-wide cache holds
// the file of one character at a time behind one lock; every change is
// written before the lock is released. A file that does not read as a store
// is kept aside as "<key>.json.corrupt" and the store starts empty.
//
// Thread: any; the store's lock is held for the whole read-change-write.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/records/storage_health.hpp"
#include "ruzad_ived/plugins/mines/findings.hpp"

namespace rozuz_ovezoz::plugins::mines::tiles
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::util";
inline constexpr std::string_view FOLDER = "mine-tiles";
inline constexpr std::string_view LABEL = "mine tiles";
inline constexpr std::string_view EVENT = "mine:tiles";
// A longer file is not read (and kept aside).
inline constexpr std::size_t FILE_CAP = 33554432;

enum class TileKind : std::uint8_t
{
    Good,
    Neutral,
    Bad,
};

struct TileSample
{
    std::uint32_t digs = 0;
    std::uint32_t finds = 0;
    std::map<std::string, std::uint64_t> res{};
    std::uint64_t last_ts_ms = 0;
    friend bool operator==(const TileSample&, const TileSample&) = default;
};

struct MineTile
{
    std::optional<TileKind> kind{};
    std::optional<std::string> note{};
    std::optional<std::uint64_t> kind_at{};
    std::optional<std::uint64_t> note_at{};
    TileSample own{};
    std::map<std::string, TileSample> shared{};
    friend bool operator==(const MineTile&, const MineTile&) = default;
};

struct MineTiles
{
    std::optional<std::string> source_id{};
    std::map<std::string, std::string> sources{};
    std::map<std::string, MineTile> tiles{};
    friend bool operator==(const MineTiles&, const MineTiles&) = default;
};

[[nodiscard]] std::string_view tile_kind_name(TileKind kind);
// {"digs","finds","res","last_ts_ms"}.
[[nodiscard]] nlohmann::ordered_json sample_json(const TileSample& sample);
// No dig, no find and no resource; the time plays no part.
[[nodiscard]] bool sample_is_empty(const TileSample& sample);

// The file and event form: members only where set, maps in key order.
[[nodiscard]] nlohmann::json tile_json(const MineTile& tile);
[[nodiscard]] nlohmann::json tiles_json(const MineTiles& tiles);
// The same with the members in the record's order, as a command answers it.
[[nodiscard]] nlohmann::ordered_json tiles_ordered_json(const MineTiles& tiles);
// The compact file text, members in the order of the file form.
[[nodiscard]] std::string tiles_file_text(const MineTiles& tiles);
// The file's text; an error text when it is not a store.
[[nodiscard]] std::expected<MineTiles, std::string> parse_mine_tiles(std::string_view text);

// Where a file that cannot be read, or a save that fails, is reported (as
// character records). The store is one for the process, and so is this; none
// reports nothing. Set by engine construction.
void use_storage_health(std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health);

// "<data>/mine-tiles/<key>.json"; none without a usable key.
[[nodiscard]] std::optional<std::filesystem::path> mine_tiles_path(
    const std::filesystem::path& data,
    const std::optional<std::string>& key);

// Runs `change` on the document of `path` under the store's lock (warming the
// cache first), then writes the document when `change` answered true.
// Answers what `change` answered.
bool with_mine_tiles(const std::filesystem::path& path, const std::function<bool(MineTiles&)>& change);

// The character's own dig on the cell `key`: one dig, and with `found` one
// find and the findings' amounts in tenths; the tile afterwards.
MineTile add_own_dig(
    MineTiles& tiles,
    const std::string& key,
    std::span<const ruzad_ived::plugins::mines::findings::DiggFinding> findings,
    bool found,
    std::uint64_t now_ms);

// ---- Edits of the store ----

// Runs `change` on the document of `path` under the store's lock, writes the
// document, then calls `after` with it, still under the lock (so events leave
// in the order of the edits).
void edit_mine_tiles(
    const std::filesystem::path& path,
    const std::function<void(MineTiles&)>& change,
    const std::function<void(const MineTiles&)>& after);

// A copy of the document of `path`; an empty store without a path.
[[nodiscard]] MineTiles copy_mine_tiles(const std::optional<std::filesystem::path>& path);

// Deletes the file of `path` (a missing file counts as deleted) and empties
// the cached store, then `emit`s the emptied store, under the lock. On a
// failed delete: "remove <path>: <error>", the cache and the file untouched,
// nothing emitted.
[[nodiscard]] std::expected<void, std::string> reset_mine_tiles(
    const std::filesystem::path& path,
    const std::function<void(const nlohmann::json&)>& emit);

// Sets (or with none clears) the cell's mark and stamps `kind_at`; the cell
// afterwards, none when it is left empty and so removed.
std::optional<MineTile> set_tile_kind(
    MineTiles& tiles,
    const std::string& key,
    std::optional<TileKind> kind,
    std::uint64_t now_ms);

// The same for the note (already cleaned: none for no note), with `note_at`.
std::optional<MineTile> set_tile_note(
    MineTiles& tiles,
    const std::string& key,
    std::optional<std::string> note,
    std::uint64_t now_ms);

// Every mark and note with their times goes; cells left empty are removed.
void clear_tile_marks(MineTiles& tiles);

// The source leaves `sources` and every cell's shared samples; the own
// samples stay, also when `source` equals the own id.
void forget_tile_source(MineTiles& tiles, const std::string& source);

// The own sample and every shared one added up: digs and finds saturating at
// the u32 top, each resource's tenths at the u64 top, by name. The time is
// the latest of them.
[[nodiscard]] TileSample merge_tile_samples(const MineTile& tile);

// ---- Knowledge from outside: imported files, shared maps, old marks ----

// The most distinct sources of shared samples one store holds.
inline constexpr std::size_t SOURCE_LIMIT = 16;
// An unnamed source that contributed is called this and a number.
inline constexpr std::string_view PLAYER_PREFIX = "Игрок ";

struct MineKnowledgeBatch
{
    // What the reader of the source skipped, in its order.
    std::vector<std::string> warnings{};
    std::map<std::string, MineTile> tiles{};
};

struct NamedSource
{
    std::string id;
    std::string name;
};

struct ImportReport
{
    std::uint64_t added = 0;
    std::uint64_t changed = 0;
    std::uint64_t samples = 0;
    std::vector<std::string> sources{};
    std::uint64_t total = 0;
    std::vector<std::string> warnings{};
    // The store was written (not part of the report's JSON form).
    bool saved = false;
};

// {"added","changed","samples","sources","total","warnings"}.
[[nodiscard]] nlohmann::json import_report_json(const ImportReport& report);

// No mark, no note, no own digs and no non-empty shared sample; the times
// play no part.
[[nodiscard]] bool tile_is_empty(const MineTile& tile);

// What one merge run shares across its cells.
struct MergeRun
{
    std::string own_source{};
    // Every source id the store's cells hold, and those accepted since.
    std::set<std::string> known_sources{};
    std::size_t limit = SOURCE_LIMIT;
    // Samples dropped because their source would pass the limit.
    std::uint64_t skipped = 0;
    std::uint64_t samples = 0;
    std::vector<std::string> sources{};
};

// Folds `incoming` into `stored`: a later mark or note wins, an equal time
// keeps the stored one, an untimed one only fills an untimed cell; the own
// sample is never touched; shared samples of accepted sources replace the
// stored ones whole. True when the mark or the note text changed.
bool merge_mine_tile(MineTile& stored, MineTile incoming, MergeRun& run);

// The whole batch into `store`, cell by cell in key order; empty cells are
// removed or never added, contributing sources without a name get
// "Игрок N". Does not write anything.
[[nodiscard]] ImportReport merge_knowledge(
    MineTiles& store,
    MineKnowledgeBatch batch,
    const std::optional<NamedSource>& named);

// `merge_knowledge` on the store of `path` under the store's lock, then the
// write and `emit` with the whole store, also when nothing changed. Without
// a path the batch is dropped and the report is empty.
[[nodiscard]] ImportReport merge_mine_tiles(
    const std::optional<std::filesystem::path>& path,
    MineKnowledgeBatch batch,
    const std::optional<NamedSource>& named,
    const std::function<void(const nlohmann::json&)>& emit);

} // namespace rozuz_ovezoz::plugins::mines::tiles
