#pragma once

// Island mode: keeps the character on a farming spot of an island. It walks
// the character back to the spot when it has left it, tracks the island's
// access window, renews it early with a scroll when asked, and takes the
// character back onto the island from the planar gate after an ejection.
// Away from the island and the gate it only reports "away".
//
// `IslandMode` is the task's record and one method per input; it reaches the
// engine through `IslandPorts` only, so tests drive it inline with a clock
// of their own. `run_island_mode` is the task loop around it.
//
// Thread: the island mode task.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"
#include "runtime/channel.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/plugins/movement/islands.hpp"
#include "ruzad_ived/plugins/movement/settings/island.hpp"

namespace rozuz_ovezoz::plugins::movement::island
{

// The tile of the planar gate, where an ejection puts the character.
inline constexpr std::string_view PLANAR_GATE_TILE = "12-168";

// Waits at the gate until the instant, then tries again.
struct Retryable
{
    rt::Instant at;
    bool operator==(const Retryable&) const = default;
};

// Waits at the gate until the character leaves it.
struct Inert
{
    bool operator==(const Inert&) const = default;
};

using GateWait = std::variant<Retryable, Inert>;

enum class IslandPhase : std::uint8_t
{
    Farming = 0,
    Grace = 1,
    Returning = 2,
    Away = 3,
    Stuck = 4,
    Waiting = 5,
};

[[nodiscard]] std::string_view island_phase_name(IslandPhase phase);

inline constexpr std::uint8_t NO_PHASE = 255;

struct IslandState
{
    ruzad_ived::plugins::movement::settings::island::IslandConfig config{};
    // The spot in force: the main target, or the schedule's second spot.
    std::string spot{};
    std::optional<rt::Instant> deadline{};
    std::optional<rt::Instant> renewal_closed_until{};
    std::optional<rt::Instant> renewal_recheck_at{};
    std::optional<GateWait> gate_wait{};
    bool window_known = false;
    bool scroll_needed = false;
    bool scroll_used_at_gate = false;
    bool parked = false;
    bool walk_pending = false;
    bool wake_pending = false;
    bool renewal_started = false;
    bool renewal_failed = false;
    std::uint8_t last_phase = NO_PHASE;
    std::uint8_t island = 0;
    std::uint8_t gate_scroll_failures = 0;
    std::uint8_t engage_attempts = 0;
    std::uint8_t renewal_failures = 0;
};

struct IslandPorts
{
    std::function<rt::Instant()> now = [] {
        return rt::Clock::now();
    };
    // The tile the last map page shows the character on, or none.
    std::function<std::optional<std::string>()> player_tile;
    // The current page is an inventory, map or info page and no captcha runs.
    std::function<bool()> page_ok;
    std::function<bool()> character_idle;
    std::function<bool()> map_cooldown;
    std::function<bool()> movement_busy;
    // The movement driver is Idle, Planned, Arrived or in Error.
    std::function<bool()> movement_settled;
    // The current page is the map, or the info card.
    std::function<bool()> on_map_page;
    std::function<bool()> on_info_page;
    // The allowance action and the island scroll, queued and awaited; a
    // queueing failure or a dropped reply comes back as a failure text.
    std::function<action_queue::executors::items_kinds::IslandAllowanceOutcome()> scan_allowance;
    std::function<action_queue::executors::items_kinds::ScrollOutcome(std::uint8_t island)> use_scroll;
    // Loads "main.php" through the local proxy under the label, and waits.
    std::function<void(std::string_view label)> fetch_main_page;
    // Brings the character back to a page where it can act, and waits.
    std::function<void(std::string_view label)> return_to_map;
    std::function<std::expected<void, std::string>(ruzad_ived::plugins::movement::driver::state::event::ScheduledStart)>
        send_walk;
    // A client line in the game chat with its flag, and "movement:notice".
    std::function<void(std::string_view text, std::uint8_t flag)> post_notice;
    // The island user notice: the notification path with its switch, cue
    // and Telegram forwarding.
    std::function<void(const ruzad_ived::plugins::movement::islands::IslandStopReason& reason)> notify;
    // Stores the status in its slot and emits "movement:island" (null: off).
    std::function<void(const std::optional<channel::IslandStatus>& status)> publish;
    std::function<void(bool held, std::uint8_t island)> set_claim;
    // The server's second of the day, or none without a clock reading.
    std::function<std::optional<std::uint32_t>()> server_second;
    // Reads the server's time of day so the clock has a reading.
    std::function<std::expected<void, std::string>()> anchor_server_clock;
};

class IslandMode
{
public:
    explicit IslandMode(IslandPorts ports);

    void on_command(channel::IslandCommand command);
    void on_wake_timer();
    void on_edge_timer();
    // Ends the mode's hold on its island (the task is ending).
    void release();

    [[nodiscard]] const std::optional<IslandState>& state() const
    {
        return state_;
    }

    [[nodiscard]] std::optional<rt::Instant> wake_at() const
    {
        return wake_at_;
    }

    [[nodiscard]] std::optional<rt::Instant> edge_at() const
    {
        return edge_at_;
    }

private:
    void configure(const ruzad_ived::plugins::movement::settings::island::IslandConfig& config);
    void planar_outcome(const channel::PlanarOutcome& outcome);
    void run_step();
    void settle();
    bool apply_schedule();

    std::optional<rt::Instant> step();
    std::optional<rt::Instant> step_on_island(const std::string& tile);
    std::optional<rt::Instant> step_at_gate();
    std::optional<rt::Instant> park_at_gate(
        GateWait wait,
        const ruzad_ived::plugins::movement::islands::IslandStopReason& reason);
    // Early renewal; true when it asks to look again soon.
    bool renew_early(std::optional<rt::Instant> deadline_at_start);
    // 0: the failed use went through; 1: still short; 2: cannot tell.
    int check_failed_renewal();
    // A renewal that went through: the window is known again and renewal stays open.
    void window_renewed(std::uint32_t window_secs);
    void post_scroll_used();
    void close_renewal(std::optional<rt::Instant> deadline_at_start);
    void give_up_renewal(std::optional<rt::Instant> deadline_at_start);

    action_queue::executors::items_kinds::IslandAllowanceOutcome scan_allowance();
    void read_window(const action_queue::executors::items_kinds::Allowances& allowances);
    std::optional<std::uint32_t> first_window(
        const action_queue::executors::items_kinds::IslandAllowanceOutcome& outcome) const;
    void dispatch_walk();
    void clear_gate_bookkeeping();
    void set_phase(IslandPhase phase);
    void republish();
    [[nodiscard]] std::uint32_t remaining_secs() const;
    [[nodiscard]] std::string scroll_name() const;
    [[nodiscard]] std::string island_name() const;

    IslandPorts ports_;
    std::optional<IslandState> state_;
    std::optional<rt::Instant> wake_at_;
    std::optional<rt::Instant> edge_at_;
    bool status_shown_ = false;
};

void run_island_mode(IslandPorts ports, rt::Receiver<channel::IslandCommand> commands, rt::StopToken stop);

} // namespace rozuz_ovezoz::plugins::movement::island
