#pragma once

// The mine driver: the one long-lived task that runs the mine walker against
// the game. It feeds the walker every event (the "mine event" channel, the
// replies of its actions, its timer, the captcha), carries out the walker's
// effects in order through its ports, and publishes the walker's state.
// Also the texts and records it makes: the stop texts, the dig records and
// the dig report, and the state payload.
//
// Thread: the driver's own task; the ports are called only from it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"
#include "rozuz_ovezoz/plugins/mines/records/view.hpp"
#include "rozuz_ovezoz/plugins/mines/scan.hpp"
#include "rozuz_ovezoz/plugins/mines/stats.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/stores/driver_states.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/sync.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"
#include "ruzad_ived/plugins/mines/driver.hpp"
#include "ruzad_ived/plugins/mines/findings.hpp"

namespace rozuz_ovezoz::plugins::mines::walker::driver
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::movement_mine";
inline constexpr std::string_view MINE_STATE_EVENT = "movement:mine-state";
inline constexpr std::string_view MINE_JOURNAL_EVENT = "mine:journal";
inline constexpr std::string_view MINE_TILE_EVENT = "mine:tile";
inline constexpr std::string_view MINE_FEATURE_TITLE = "Остановлено: Добыча в шахте";
inline constexpr std::string_view INVENTORY_FULL_BODY = "Инвентарь переполнен — разгрузите вещи, чтобы продолжить.";
inline constexpr std::string_view DIG_REPORT_TITLE = "Шахтер";
inline constexpr std::chrono::seconds TICK_PERIOD{15};
inline constexpr std::chrono::seconds RESYNC_SPACING{60};
inline constexpr std::chrono::seconds NUDGE_SPACING{60};

namespace mine = ruzad_ived::plugins::mines;
using mine::driver::MineEvent;
using mine::findings::DiggFinding;

// A dug cell.
using MineCell = scan::ScanCell;

// How a client chat line is marked.
enum class LineMark : std::uint8_t
{
    Plain,
    Alert,
    // A dig result, of the system kind `digg`.
    Digg,
    Notice,
};

struct MineDriverPorts
{
    std::function<std::expected<void, std::string>(action_queue::ActionBox)> enqueue;
    std::function<void(std::string_view, nlohmann::ordered_json)> emit;
    // Replaces "mine_state" and the phase kind the idle checks read.
    std::function<void(const view::MineStateView&, stores::driver_states::MineState)> store_state;
    // Answers a command's ask with the walker's state; none where no command asks.
    std::function<void(std::uint64_t ticket, const view::MineStateView&)> answer_state;
    // The stored mine page after a ride; an empty slot stays empty.
    std::function<void(const mine::driver::effect::PatchMinePage&)> patch_mine_page;
    std::function<void(std::string_view, LineMark)> post_chat_line;
    std::function<void(std::string_view title, std::string_view body)> notify;
    // The active character's value, else the global one; none when both are absent.
    std::function<std::optional<nlohmann::json>(std::string_view section, std::string_view key)> setting;
    std::function<std::optional<nlohmann::json>(std::string_view section, std::string_view key)> player_setting;
    std::function<std::optional<nlohmann::json>(std::string_view section, std::string_view key)> global_setting;
    // Saves one key of the character's section (which pushes the settings);
    // the error text when it failed.
    std::function<std::expected<void, std::string>(std::string_view section, std::string_view key, nlohmann::json)>
        save_setting;
    // The mine return task, labelled; and the reload after a wait.
    std::function<void(std::string label)> return_task;
    std::function<void(std::chrono::milliseconds wait)> resync_task;
    // Wakes the bliss upkeep driver: the character is too tired.
    std::function<void()> wake_bliss;
    // None when no deferred actions wait; else completes once they have run.
    std::function<std::optional<rt::OneshotReceiver<std::monostate>>()> deferred_barrier;
    // The captcha as it stands when the driver starts, and its changes after.
    std::function<bool()> captcha_active;
    std::optional<rt::Receiver<records::modifiers::ModifierChange>> modifier_changes{};
    // The current page allows a return nudge: an inventory or info page, or a
    // battle page while no battle runs; no map cooldown; nothing busy.
    std::function<bool()> nudge_allowed;
    // The character's own dig on a cell of the mine tiles store; the cell
    // key and the tile's JSON after the change, none without a store.
    std::function<std::optional<nlohmann::json>(const std::string& key, std::span<const DiggFinding>, bool found)>
        record_tile;
    // The mine journal line; a dig's findings into the mine statistics.
    std::function<void(const nlohmann::json& line)> append_mine_journal;
    std::function<void(std::span<const DiggFinding>)> update_mine_stats;
    // Telegram forwarding of a dig report, when set up for mine events.
    std::function<void(std::string_view title, std::string_view text)> forward_to_telegram;
    std::function<std::uint64_t()> unix_now_ms;
    // The mine scan's walker inputs go back on the driver's own channel; the
    // send error when it is closed.
    std::function<std::expected<void, std::string>(MineEvent)> send_event;
    // A copy of the active character's mine tiles, for the mine scan.
    std::function<std::map<std::string, tiles::MineTile>()> mine_tiles;
    rt::StopToken stop;
};

// The task body; returns when the channel is closed or the engine stops.
void run_mine_driver(MineDriverPorts ports, rt::Receiver<MineEvent> events);

// ---- Texts and payloads ----

// The kilograms kept free below the weight limit: "overweightBufferKg" of
// the section "inventory", the character's value before the global one.
[[nodiscard]] std::uint32_t overweight_margin(const MineDriverPorts& ports);

// The plural ending of "попыт…": "ка", "ки" or "ок".
[[nodiscard]] std::string_view attempts_ending(std::uint8_t attempts);

// The stop text of the scan ("Разведка …") or of automatic mining.
[[nodiscard]] std::string stop_text(const mine::driver::MineStopReason& reason, bool scan);

// How long the walker waits out a game cooldown of `secs`: the game counts
// its seconds loosely, so a wait ends a margin after them; none for 0.
inline constexpr std::chrono::seconds WAKE_MARGIN{2};
[[nodiscard]] std::chrono::seconds wake_wait(std::uint16_t secs);

// The whole seconds left until `deadline`, a fraction counting as one, at most 65535.
[[nodiscard]] std::uint16_t remaining_secs(rt::Instant deadline, rt::Instant now);

// The snapshot of the walker with the remaining wait.
[[nodiscard]] view::MineStateView mine_state_view(
    const mine::driver::MineWalker& walker,
    std::optional<std::uint16_t> cooldown_secs);
[[nodiscard]] nlohmann::ordered_json mine_state_json(const view::MineStateView& view);
[[nodiscard]] stores::driver_states::MineState phase_kind(const mine::driver::MinePhase& phase);

// "A (2), B (1.5)".
[[nodiscard]] std::string findings_list(std::span<const DiggFinding> findings);
// The journal line {"ts_ms","mine_id","level","x","y","findings"}.
[[nodiscard]] nlohmann::json journal_line(
    std::uint64_t ts_ms,
    const MineCell& cell,
    std::span<const DiggFinding> found);
// "Добыты ресурсы (Подгорный, уровень 3, клетка 4x7): «A» (2), «B» (1.5)." or "Ничего не найдено (…).".
[[nodiscard]] std::string dig_report_text(const MineCell& cell, std::span<const DiggFinding> findings);

// The dig records of a `Findings` effect (`found`) or a `DugNothing` one.
void record_dig(const MineDriverPorts& ports, const MineCell& cell, std::span<const DiggFinding> findings, bool found);

// The tool of `names` that an equip put in hand: the first weapon slot
// whose item carries an id and matches one of the names; none otherwise.
[[nodiscard]] std::optional<ruzad_ived::plugins::inventory::page::inventory_page::SlotEntry> tool_in_hand(
    std::span<const ruzad_ived::plugins::inventory::page::inventory_page::SlotEntry> slots,
    std::span<const std::string> names);

// A mine list setting: the character's array (its texts), else the global
// one, else `fallback`.
[[nodiscard]] std::vector<std::string> read_mine_list_setting(
    const MineDriverPorts& ports,
    std::string_view key,
    std::span<const std::string_view> fallback);

inline constexpr std::string_view DEFAULT_PICKAXES[] = {
    "Легкая кирка",
    "Тяжелая кирка",
    "Сбалансированная кирка",
    "Боевая Кирка",
    "Кирка Мастера-рудокопа",
    "Зачарованная Кирка Новичка",
    "Праздничная Кирка Рудокопа",
};
inline constexpr std::string_view DEFAULT_TORCHES[] = {"Дварфийский фонарь", "Смоляной Факел", "Масляный факел"};

} // namespace rozuz_ovezoz::plugins::mines::walker::driver
