#pragma once

// The mine scan: surveys one level of a mine cell by cell, digging every
// cell that is not yet dug often enough, and stops on a cell that yields the
// wanted resources to hand it over to automatic mining. It has no task of
// its own: the mine driver steps it after every walker pass and on its tick,
// and the scan acts only by sending walker inputs on the driver's own
// channel. The driver also sorts each dig's effects into an outcome for it.
//
// Thread: the mine driver's task, which owns the state; the ports are called
// only from it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "ruzad_ived/plugins/mines/driver.hpp"

namespace rozuz_ovezoz::plugins::mines::scan
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::mine_scan";
inline constexpr std::string_view SECTION = "mine_scan";
inline constexpr std::uint32_t DEFAULT_DIGS_PER_TILE = 3;
inline constexpr std::uint32_t DIGS_PER_TILE_CAP = 50;
inline constexpr std::uint32_t DEFAULT_TARGET_MIN_DIGS = 3;
inline constexpr std::uint32_t REFUSED_LIMIT = 3;
inline constexpr std::uint32_t PICKAXE_DEFERRAL_LIMIT = 10;
// A term's minimum is met within this much of the rate.
inline constexpr double MIN_RATE_SLACK = 0.000000001;

namespace mine = ruzad_ived::plugins::mines;

struct ScanCell
{
    std::uint8_t mine_id = 0;
    std::uint8_t level = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    friend bool operator==(const ScanCell&, const ScanCell&) = default;
};

struct ScanCellHash
{
    std::size_t operator()(const ScanCell& cell) const noexcept
    {
        return std::hash<std::uint32_t>{}(
            std::uint32_t{cell.mine_id} << 24U | std::uint32_t{cell.level} << 16U | std::uint32_t{cell.x} << 8U |
            cell.y);
    }
};

struct MineScanState
{
    // Cells given up for the current run.
    std::unordered_set<ScanCell, ScanCellHash> done_cells{};
    std::uint32_t refused_streak = 0;
    std::uint32_t pickaxe_deferrals = 0;
    bool enabled = false;
    // The scan asked for a dig; the driver consumes it after the walker's
    // next decision.
    bool dig_requested = false;
};

struct ResourceTerm
{
    std::string query;
    double min = 0.0;
    friend bool operator==(const ResourceTerm&, const ResourceTerm&) = default;
};

struct TermMatch
{
    std::string name;
    double rate = 0.0;
    // Tenths of the game's unit.
    std::uint64_t amount = 0;
    friend bool operator==(const TermMatch&, const TermMatch&) = default;
};

struct ScanPorts
{
    std::function<std::optional<nlohmann::json>(std::string_view section, std::string_view key)> player_setting;
    std::function<std::optional<nlohmann::json>(std::string_view section, std::string_view key)> global_setting;
    // Saves one key of the character's section; the error text when it failed.
    std::function<std::expected<void, std::string>(std::string_view section, std::string_view key, nlohmann::json)>
        save_setting;
    // A client chat line marked alert, or notice.
    std::function<void(std::string_view text, bool alert)> post_line;
    // The mine automation's stop notice; without a text its inventory-full form.
    std::function<void(std::optional<std::string_view> text)> notify_stopped;
    // A walker input on the driver's own channel; the send error ("mine event
    // send: channel closed") when it is closed.
    std::function<std::expected<void, std::string>(mine::driver::MineEvent)> send_event;
    // A copy of the active character's tiles, taken once per step.
    std::function<std::map<std::string, tiles::MineTile>()> tiles;
    const mine::atlas::MineAtlas* atlas = nullptr;
};

// ---- Settings readers ----

// "enabled": the character's bool, else the global bool, else false. Turning
// on empties `done_cells`; the new value is kept and returned.
bool refresh_mine_scan_enabled(MineScanState& state, const ScanPorts& ports);

// An array of terms, each {"query": text, "min": number} (min 0 when absent,
// other members ignored) or [query, min]; none when the value is not an
// array or any element is not a term.
[[nodiscard]] std::optional<std::vector<ResourceTerm>> parse_resource_terms(const nlohmann::json& value);

// "digsPerTile", 1 to 50 (0 reads as 1); "targetMinDigs"; "targetTerms":
// the character's value, else the global one, else the default.
[[nodiscard]] std::uint32_t read_digs_per_tile(const ScanPorts& ports);
[[nodiscard]] std::uint32_t read_target_min_digs(const ScanPorts& ports);
[[nodiscard]] std::vector<ResourceTerm> read_target_terms(const ScanPorts& ports);

// ---- Matching ----

// Every non-blank term matched on the tile, in term order; none when one
// fails or the tile has no digs.
[[nodiscard]] std::optional<std::vector<TermMatch>> match_terms(
    const tiles::MineTile& tile,
    std::span<const ResourceTerm> terms);

// "Руда 12,3, Уголь 4,0".
[[nodiscard]] std::string match_items(std::span<const TermMatch> matches);

// "1/3 4x7".
[[nodiscard]] std::string log_cell(const ScanCell& cell);

// ---- The step ----

// One step of the scan over the walker's state; the walker's `scan_active`
// mirrors the answer. With `refresh` nothing is sent.
bool mine_scan_tick(const ScanPorts& ports, MineScanState& state, mine::driver::MineWalker& walker, bool refresh);

// Ends the scan: off, counters and cells cleared, "enabled" saved false, the
// text as a chat line and the notice.
void stop_mine_scan(
    MineScanState& state,
    const ScanPorts& ports,
    std::string_view text,
    std::optional<std::string_view> notice,
    bool alert);

// ---- Dig feedback ----

enum class MineDigOutcome : std::uint8_t
{
    Dug,
    Refused,
    Tired,
    PickaxeDeferred,
    NoLicence,
};

// The outcome of a dig reply from the effects the walker answered with.
[[nodiscard]] MineDigOutcome sort_dig_reply(std::span<const mine::driver::MineEffect> effects);

// Applies `outcome` for the dug `cell` when the scan asked for that dig;
// clears the request either way.
void apply_dig_outcome(MineScanState& state, const ScanPorts& ports, const ScanCell& cell, MineDigOutcome outcome);

// The torches ran out while the scan runs: hand the cell over to automatic
// mining when "mineOnOutOfTorches" says so and the cell can be dug, else stop.
void out_of_torches(MineScanState& state, const ScanPorts& ports, const mine::driver::MineWalker& walker);

} // namespace rozuz_ovezoz::plugins::mines::scan
