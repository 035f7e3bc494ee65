#pragma once

// The battle log driver: captures every fight the character takes part in
// into the fight log archive. The battle driver sends a snapshot of each
// battle page it reads; the driver keeps the fight's entries by position,
// the character's vitals as its mana changes and the statistics table, and
// appends what is new after each message. The entries the battle page no
// longer shows are fetched from the game's fight log pages by the backfill,
// one page at a time, 1 s apart within a chain, at most 3 tries a page.
//
// Thread: one driver task owns the capture and handles one message at a time;
// the fetch runs on a task of its own and reports only through the channel.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/store.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/pause.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/battle_log/log_page.hpp"

namespace rozuz_ovezoz::plugins::battle_log
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::battle_log";
inline constexpr std::string_view SAVED_EVENT = "battle-log:saved";
inline constexpr std::string_view SEND_LABEL = "battle log";
inline constexpr std::uint32_t DEFAULT_RETENTION_DAYS = 10;
// Ends recorded in one folder between two prunings.
inline constexpr std::uint32_t PRUNE_EVERY = 50;
inline constexpr std::uint8_t PAGE_ATTEMPTS = 3;
inline constexpr std::chrono::milliseconds CHAIN_PAUSE{1000};
// A fight's log holds far fewer entries; a page claiming more is not trusted
// (its entries are left out), so no position or page count runs away.
inline constexpr std::uint64_t NEWEST_LIMIT = 100000;

using ruzad_ived::plugins::battle_log::log_page::FetchedPage;
using store::FightLogMeta;
using store::FightLogVitals;
using store::FightOutcome;

// ---- Messages of the channel "battle log event" ----

struct Config
{
    std::uint32_t retention_days = DEFAULT_RETENTION_DAYS; // 1 to 10
    bool enabled = true;
    bool operator==(const Config&) const = default;
};

// The log a battle page shows: newest first, the first at position `newest`.
struct PageEntries
{
    std::vector<nlohmann::json> entries{};
    std::uint64_t newest = 0;
};

// What the battle driver read of one battle page.
struct BattleLogPage
{
    std::string fid{};
    std::optional<FightLogVitals> vitals{};
    std::optional<PageEntries> entries{};
    std::optional<nlohmann::json::array_t> stat_rows{};
    std::optional<std::uint32_t> exp{};
    bool ended = false;
    std::optional<FightOutcome> outcome{};
    // The page's "lives_g1" and "lives_g2": the sides, for a fight whose log
    // the battle pages show whole, so no log page is ever fetched.
    std::optional<nlohmann::json> g1{};
    std::optional<nlohmann::json> g2{};
};

struct PageSnapshot
{
    BattleLogPage page{};
};

// A fetched page, or the fetch's error text.
using FetchedLogPage = std::expected<FetchedPage, std::string>;

struct PageFetched
{
    std::string fid{};
    std::uint32_t page = 0; // requested
    FetchedLogPage result{};
};

using ClearReply = rt::OneshotSender<std::expected<void, std::string>>;

struct ClearArchive
{
    std::shared_ptr<ClearReply> reply{};
};

// Experience the chat announced for a fight.
struct FightExp
{
    std::string fid{};
    std::uint32_t received = 0;
};

using BattleLogMsg = std::variant<Config, PageSnapshot, PageFetched, ClearArchive, FightExp>;

// ---- The capture ----

// The driver's record of the current fight.
struct FightCapture
{
    FightLogMeta meta{};
    bool meta_dirty = true;
    std::map<std::uint64_t, nlohmann::json> entries{};
    std::vector<std::uint64_t> pending_positions{};
    std::uint64_t seq_high = 0;
    std::optional<FightLogVitals> last_vitals{};
    std::vector<FightLogVitals> pending_vitals{};
    nlohmann::json::array_t stat_rows{};
    bool stats_dirty = false;
    bool end_written = false;
    std::uint64_t end_seq_high = 0;
    std::uint64_t end_count = 0;
    std::optional<FightOutcome> outcome{};
    std::optional<std::uint32_t> exp{};
    // The backfill's.
    std::optional<std::uint32_t> page_size{};
    bool inconsistent = false;
    std::map<std::uint32_t, std::uint8_t> page_attempts{};
    std::uint32_t chain = 0;
    bool dropped = false;
};

// Stores one entry unless its position is 0 or already held; true when stored.
bool record_entry(FightCapture& capture, std::uint64_t position, nlohmann::json value);

// The pages holding a position from 1 to `seq_high` that the capture lacks,
// ascending, each once (page 1 alone while the page size is unknown). Found
// from the gaps between captured positions.
[[nodiscard]] std::vector<std::uint32_t> missing_pages(const FightCapture& capture);

// What the driver needs besides its messages; built by the plugin's init,
// faked by tests.
struct DriverPorts
{
    rozuz_ovezoz::records::journal::RecordPorts records{};
    // Mirrors "enabled" for the battle driver.
    std::function<void(bool)> set_enabled{};
    // Starts the fetch of one page after `pause`; the result comes back as
    // `PageFetched`.
    std::function<void(std::string fid, std::uint32_t page, std::chrono::milliseconds pause)> start_fetch{};
    // Unix ms.
    std::function<std::uint64_t()> now_ms{};
};

// The driver's state and handling; one owner thread.
class BattleLogDriver
{
public:
    explicit BattleLogDriver(DriverPorts ports);

    void handle(BattleLogMsg message);

    [[nodiscard]] const std::optional<FightCapture>& capture() const
    {
        return capture_;
    }

    [[nodiscard]] bool fetch_in_flight() const
    {
        return fetch_in_flight_;
    }

private:
    void on_config(const Config& config);
    void on_snapshot(BattleLogPage page);
    void on_fetched(PageFetched fetched);
    void on_clear(ClearArchive clear);
    void on_exp(const FightExp& exp);

    void drop_capture();
    void flush();
    void finalize(std::optional<FightOutcome> outcome, std::optional<std::uint32_t> exp);
    void schedule();
    void merge(const FetchedPage& page);

    DriverPorts ports_;
    std::optional<FightCapture> capture_{};
    bool enabled_ = true;
    std::uint32_t retention_days_ = DEFAULT_RETENTION_DAYS;
    std::optional<std::filesystem::path> last_pruned_dir_{};
    std::uint32_t saves_since_prune_ = 0;
    bool fetch_in_flight_ = false;
};

// The driver task's body: handles messages until the channel closes or the
// stop is asked.
void run_battle_log_driver(DriverPorts ports, rt::Receiver<BattleLogMsg> receiver, rt::StopToken stop);

// ---- The fetch ----

struct FetchPorts
{
    explicit FetchPorts(events::event_sender::EventSender<BattleLogMsg> sender)
        : to(std::move(sender))
    {}

    // One GET of a path on the main game base with the session's client;
    // the status and the body, or the client's error text.
    struct Reply
    {
        int status = 0;
        std::expected<std::string, std::string> body{};
    };

    std::function<std::expected<Reply, std::string>(const std::string& path)> get{};
    rt::Pause pause{};
    rt::StopToken stop{};
    events::event_sender::EventSender<BattleLogMsg> to;
};

// "logs.fcg?fid=<fid>&p=<page>"
[[nodiscard]] std::string log_page_path(std::string_view fid, std::uint32_t page);

// Waits `pause`, fetches and reads one page and sends the result as
// `PageFetched`; nothing is sent when the stop ends the wait.
void fetch_log_page(
    const FetchPorts& ports,
    const std::string& fid,
    std::uint32_t page,
    std::chrono::milliseconds pause);

} // namespace rozuz_ovezoz::plugins::battle_log
