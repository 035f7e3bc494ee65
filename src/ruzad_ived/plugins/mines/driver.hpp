#pragma once

// The mine walker: the decision core of the mine automation. A plain state
// object that takes one event at a time and answers with the effects the mine
// driver carries out in order (game actions, the timer, reloads, notices,
// records, state publication). It reads no clock and does no I/O; waits are
// `Wake` effects and their `WaitElapsed` events. Owned by the mine driver task
// and touched only from it; the mine scan reads and writes a few fields
// between calls.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ruzad_ived/plugins/mines/ajax.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "ruzad_ived/plugins/mines/findings.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"
#include "ruzad_ived/plugins/mines/path.hpp"

namespace ruzad_ived::plugins::mines::driver
{

inline constexpr std::string_view LOG_TARGET = "ruzad_ived::plugins::movement::mine::driver";

using atlas::MineDir;
using parser::MineCoord;
using path::MinePlace;

using MineRoute = std::vector<MineCoord>;

// The action codes of the current mine cell. An empty code: the action is
// not offered.
struct MineCodes
{
    // Indexed by `MineDir`: 0 up, 1 down, 2 left, 3 right.
    std::array<std::string, 4> dir_vcodes{};
    std::string elevup_vcode{};
    std::string elevdown_vcode{};
    std::string digg_vcode{};
    std::uint64_t pg_id = 0;
    // Where the page's "elevup", "elevdown" and "digg" buttons stood among its
    // buttons. The executor refreshes button vcodes by position, so an action
    // reply's codes are read back from these positions.
    std::optional<std::size_t> elevup_pos{};
    std::optional<std::size_t> elevdown_pos{};
    std::optional<std::size_t> digg_pos{};

    friend bool operator==(const MineCodes&, const MineCodes&) = default;
};

// The codes of a mine page.
[[nodiscard]] MineCodes codes_from_page(const parser::MinePage& page);

enum class JourneyMode : std::uint8_t
{
    // A target on another level is set but not walked.
    Planned = 0,
    Walking = 1,
    // Routes stay on the current level.
    Off = 2,
};

namespace phase
{
struct Idle
{
    friend bool operator==(const Idle&, const Idle&) = default;
};

// A game cooldown runs and a wake-up was asked for.
struct IdleCooldown
{
    std::uint16_t secs = 0;
    friend bool operator==(const IdleCooldown&, const IdleCooldown&) = default;
};

// Shown, walked after `StartWalk`.
struct Planned
{
    MineRoute route{};
    std::uint16_t cooldown_secs = 0;
    friend bool operator==(const Planned&, const Planned&) = default;
};

// The next mine page re-plans toward `dest`, and walks on when `resume`.
struct WaitingPage
{
    MineCoord dest{};
    bool resume = false;
    friend bool operator==(const WaitingPage&, const WaitingPage&) = default;
};

// The step to route[idx] is in flight.
struct Stepping
{
    MineRoute route{};
    std::size_t idx = 0;
    friend bool operator==(const Stepping&, const Stepping&) = default;
};

// route[idx] is the next cell, after `secs`.
struct Cooldown
{
    MineRoute route{};
    std::size_t idx = 0;
    std::uint16_t secs = 0;
    friend bool operator==(const Cooldown&, const Cooldown&) = default;
};

struct PausedCaptcha
{
    MineRoute route{};
    std::size_t idx = 0;
    friend bool operator==(const PausedCaptcha&, const PausedCaptcha&) = default;
};

// Held after a refused step; `message` is the game's text.
struct PausedError
{
    MineRoute route{};
    std::size_t idx = 0;
    std::string message{};
    friend bool operator==(const PausedError&, const PausedError&) = default;
};

// Cancelled with a step in flight toward `target`.
struct Halting
{
    MineCoord target{};
    MineRoute rest{};
    friend bool operator==(const Halting&, const Halting&) = default;
};

struct Riding
{
    bool up = false;
    friend bool operator==(const Riding&, const Riding&) = default;
};

// The game answered with its main page; a reload follows after `secs`.
struct Surfacing
{
    std::uint16_t secs = 0;
    friend bool operator==(const Surfacing&, const Surfacing&) = default;
};

// `route` is restored after the dig (empty when none).
struct Digging
{
    MineRoute route{};
    friend bool operator==(const Digging&, const Digging&) = default;
};

struct EquipingPickaxe
{
    friend bool operator==(const EquipingPickaxe&, const EquipingPickaxe&) = default;
};

struct EquipingTorch
{
    MineCoord dest{};
    friend bool operator==(const EquipingTorch&, const EquipingTorch&) = default;
};

// The failure text already shown to the user.
struct Error
{
    std::string message{};
    friend bool operator==(const Error&, const Error&) = default;
};
} // namespace phase

using MinePhase = std::variant<
    phase::Idle,
    phase::IdleCooldown,
    phase::Planned,
    phase::WaitingPage,
    phase::Stepping,
    phase::Cooldown,
    phase::PausedCaptcha,
    phase::PausedError,
    phase::Halting,
    phase::Riding,
    phase::Surfacing,
    phase::Digging,
    phase::EquipingPickaxe,
    phase::EquipingTorch,
    phase::Error>;

// Planned { route: [MineCoord { x: 1, y: 2 }], cooldown_secs: 0 }, Idle, …
[[nodiscard]] std::string value(const MinePhase& phase);

namespace phase
{
// Where common::debug_text finds it for optionals and lists.
using driver::value;
} // namespace phase

// The answer of a pickaxe or torch equip action.
namespace equip
{
// In hand; the executor went back to the mine page, whose `Page` follows.
struct Equipped
{
    friend bool operator==(const Equipped&, const Equipped&) = default;
};

struct NotEquipped
{
    friend bool operator==(const NotEquipped&, const NotEquipped&) = default;
};

// None of the configured items is in the inventory.
struct NoneConfigured
{
    friend bool operator==(const NoneConfigured&, const NoneConfigured&) = default;
};

struct EquipFailed
{
    std::string text{};
    friend bool operator==(const EquipFailed&, const EquipFailed&) = default;
};
} // namespace equip

using EquipOutcome = std::variant<equip::Equipped, equip::NotEquipped, equip::NoneConfigured, equip::EquipFailed>;

namespace stop
{
struct NoPickaxe
{
    friend bool operator==(const NoPickaxe&, const NoPickaxe&) = default;
};

struct InventoryOpenFailed
{
    std::uint8_t attempts = 0;
    std::string reason{};
    friend bool operator==(const InventoryOpenFailed&, const InventoryOpenFailed&) = default;
};

struct NoLicence
{
    friend bool operator==(const NoLicence&, const NoLicence&) = default;
};

struct NotInMine
{
    friend bool operator==(const NotInMine&, const NotInMine&) = default;
};

struct Overweight
{
    friend bool operator==(const Overweight&, const Overweight&) = default;
};
} // namespace stop

using MineStopReason =
    std::variant<stop::NoPickaxe, stop::InventoryOpenFailed, stop::NoLicence, stop::NotInMine, stop::Overweight>;

[[nodiscard]] std::string value(const MineStopReason& reason);

namespace stop
{
using driver::value;
} // namespace stop

// An inventory weight reading, in the game's units.
struct WeightReading
{
    double weight = 0;
    double capacity = 0;
    friend bool operator==(const WeightReading&, const WeightReading&) = default;
};

namespace event
{
// Stored and published before it reaches the walker.
struct Page
{
    parser::MinePage page{};
    friend bool operator==(const Page&, const Page&) = default;
};

struct PageLeft
{
    friend bool operator==(const PageLeft&, const PageLeft&) = default;
};

// A cell of the current level.
struct WalkTo
{
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    friend bool operator==(const WalkTo&, const WalkTo&) = default;
};

struct WalkToLevel
{
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t level = 0;
    friend bool operator==(const WalkToLevel&, const WalkToLevel&) = default;
};

struct StartWalk
{
    friend bool operator==(const StartWalk&, const StartWalk&) = default;
};

struct ResumeWalk
{
    friend bool operator==(const ResumeWalk&, const ResumeWalk&) = default;
};

struct CancelWalk
{
    friend bool operator==(const CancelWalk&, const CancelWalk&) = default;
};

struct Elevator
{
    bool up = false;
    friend bool operator==(const Elevator&, const Elevator&) = default;
};

struct Digg
{
    friend bool operator==(const Digg&, const Digg&) = default;
};

// A dig started by the mine scan.
struct AutoDigg
{
    friend bool operator==(const AutoDigg&, const AutoDigg&) = default;
};

// The answer to a `Step`, `Elevator` or `Digg` action; a failure text when the
// action did not run or its answer did not read.
struct ActionDone
{
    std::expected<ajax::MineAjaxOutcome, std::string> outcome{};
    friend bool operator==(const ActionDone&, const ActionDone&) = default;
};

struct SetAutoMine
{
    bool on = false;
    friend bool operator==(const SetAutoMine&, const SetAutoMine&) = default;
};

struct PickaxeEquipped
{
    EquipOutcome outcome{};
    friend bool operator==(const PickaxeEquipped&, const PickaxeEquipped&) = default;
};

struct SetAutoTorch
{
    bool on = false;
    friend bool operator==(const SetAutoTorch&, const SetAutoTorch&) = default;
};

struct TorchesChanged
{
    friend bool operator==(const TorchesChanged&, const TorchesChanged&) = default;
};

struct TorchEquipped
{
    EquipOutcome outcome{};
    friend bool operator==(const TorchEquipped&, const TorchEquipped&) = default;
};

// The time asked by the last `Wake` has passed.
struct WaitElapsed
{
    friend bool operator==(const WaitElapsed&, const WaitElapsed&) = default;
};

struct Captcha
{
    bool on = false;
    friend bool operator==(const Captcha&, const Captcha&) = default;
};

// The mine return task reached a page that is not the mine.
struct NotInMine
{
    friend bool operator==(const NotInMine&, const NotInMine&) = default;
};

struct WeightReport
{
    std::expected<WeightReading, std::string> reading{};
    std::uint32_t margin = 0;
    friend bool operator==(const WeightReport&, const WeightReport&) = default;
};

// A command waits for the walker's state after its request, sent before; the
// driver answers the ticket and the walker is not touched.
struct StateAsked
{
    std::uint64_t ticket = 0;
    friend bool operator==(const StateAsked&, const StateAsked&) = default;
};
} // namespace event

// The walker's input; the driver's channel "mine event" carries the variants
// sent by others.
using MineEvent = std::variant<
    event::Page,
    event::PageLeft,
    event::WalkTo,
    event::WalkToLevel,
    event::StartWalk,
    event::ResumeWalk,
    event::CancelWalk,
    event::Elevator,
    event::Digg,
    event::AutoDigg,
    event::ActionDone,
    event::SetAutoMine,
    event::PickaxeEquipped,
    event::SetAutoTorch,
    event::TorchesChanged,
    event::TorchEquipped,
    event::WaitElapsed,
    event::Captcha,
    event::NotInMine,
    event::WeightReport,
    event::StateAsked>;

namespace effect
{
struct Step
{
    MineDir dir = MineDir::Up;
    std::uint64_t pg_id = 0;
    std::string vcode{};
    friend bool operator==(const Step&, const Step&) = default;
};

struct Elevator
{
    bool up = false;
    std::uint64_t pg_id = 0;
    std::string vcode{};
    friend bool operator==(const Elevator&, const Elevator&) = default;
};

struct Digg
{
    std::uint64_t pg_id = 0;
    std::string vcode{};
    friend bool operator==(const Digg&, const Digg&) = default;
};

struct Findings
{
    std::uint8_t mine_id = 0;
    std::uint8_t level = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::vector<findings::DiggFinding> findings{};
    friend bool operator==(const Findings&, const Findings&) = default;
};

struct DugNothing
{
    std::uint8_t mine_id = 0;
    std::uint8_t level = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    friend bool operator==(const DugNothing&, const DugNothing&) = default;
};

// The stored mine page after a lift ride.
struct PatchMinePage
{
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t mine_id = 0;
    std::uint8_t level = 0;
    parser::TunnelGrid tunnels{};
    friend bool operator==(const PatchMinePage&, const PatchMinePage&) = default;
};

// Arms the walker's one timer; `WaitElapsed` follows.
struct Wake
{
    std::uint16_t secs = 0;
    friend bool operator==(const Wake&, const Wake&) = default;
};

// A reload of the mine page.
struct Resync
{
    friend bool operator==(const Resync&, const Resync&) = default;
};

struct EquipPickaxe
{
    friend bool operator==(const EquipPickaxe&, const EquipPickaxe&) = default;
};

struct EquipTorch
{
    friend bool operator==(const EquipTorch&, const EquipTorch&) = default;
};

struct OutOfTorches
{
    friend bool operator==(const OutOfTorches&, const OutOfTorches&) = default;
};

struct TiredWait
{
    std::optional<std::string> message{};
    friend bool operator==(const TiredWait&, const TiredWait&) = default;
};

struct Stop
{
    MineStopReason reason{};
    friend bool operator==(const Stop&, const Stop&) = default;
};

// Automatic mining was switched on outside a mine.
struct AutoReturn
{
    friend bool operator==(const AutoReturn&, const AutoReturn&) = default;
};

struct PublishState
{
    friend bool operator==(const PublishState&, const PublishState&) = default;
};

struct Arrived
{
    friend bool operator==(const Arrived&, const Arrived&) = default;
};

struct Failed
{
    std::string message{};
    friend bool operator==(const Failed&, const Failed&) = default;
};

struct Notice
{
    std::string message{};
    friend bool operator==(const Notice&, const Notice&) = default;
};

// A reload after an unclear equip outcome.
struct EquipResync
{
    friend bool operator==(const EquipResync&, const EquipResync&) = default;
};
} // namespace effect

using MineEffect = std::variant<
    effect::Step,
    effect::Elevator,
    effect::Digg,
    effect::Findings,
    effect::DugNothing,
    effect::PatchMinePage,
    effect::Wake,
    effect::Resync,
    effect::EquipPickaxe,
    effect::EquipTorch,
    effect::OutOfTorches,
    effect::TiredWait,
    effect::Stop,
    effect::AutoReturn,
    effect::PublishState,
    effect::Arrived,
    effect::Failed,
    effect::Notice,
    effect::EquipResync>;

using MineEffects = std::vector<MineEffect>;

// Wake { secs: 4 }, Step { dir: Up, pg_id: 7, vcode: "u" }, PublishState, …
[[nodiscard]] std::string value(const MineEffect& effect);

namespace effect
{
using driver::value;
} // namespace effect

// The walker. Its fields are read by the driver and the scan between calls;
// `scan_active` and `torch_missing_strikes` are also written by the scan.
class MineWalker
{
public:
    // Over the built-in atlas.
    MineWalker();
    // Over another atlas, which must outlive the walker.
    explicit MineWalker(const atlas::MineAtlas& atlas);

    // Never fails: refusals come back as a `Failed` effect.
    [[nodiscard]] MineEffects handle(MineEvent event);

    // Absent until a mine page is read; cleared when the mine is left.
    std::optional<MineCodes> codes{};
    // Level 0: not in a mine.
    MinePlace place{};
    MinePhase phase{};
    // 5-second wake-ups spent in `PausedError` since the last retry.
    std::uint16_t wait_ticks = 0;
    std::uint8_t equip_fail_streak = 0;
    // Retries after refused steps, tiredness not counted.
    std::uint8_t error_streak = 0;
    bool torch_tried = false;
    bool captcha = false;
    bool auto_mine = false;
    bool pickaxe_tried = false;
    bool auto_torch = false;
    bool scan_active = false;
    // Arrived during a cooldown; `Arrived` comes when it ends.
    bool arrival_pending = false;
    bool no_dig_notice = false;
    // The dig in flight was started by automatic mining or the scan.
    bool auto_dig = false;
    JourneyMode journey = JourneyMode::Off;
    // Meaningful only while `journey` is not `Off`.
    MinePlace target{};
    std::uint8_t torch_missing_strikes = 0;
    std::uint8_t tired_streak = 0;
    // The game's cooldown after the last step it took; none before one.
    std::optional<std::uint16_t> step_cooldown{};

    // The shared operations. Those taking `out` append their effects to the
    // effects collected so far and return the whole list.
    [[nodiscard]] MineEffects refuse(std::string text);
    [[nodiscard]] MineEffects fail(std::string text, MineEffects out = {});
    [[nodiscard]] MineEffects follow_route(MineRoute route, std::size_t idx, MineEffects out = {});
    [[nodiscard]] MineEffects park(std::optional<MineCoord> dest, std::string_view text, MineEffects out = {});
    [[nodiscard]] MineEffects continue_journey(std::uint16_t secs, MineEffects out = {});
    [[nodiscard]] MineEffects step_refused(
        MineRoute route,
        std::size_t idx,
        std::optional<MineCoord> dest,
        const std::string& message);
    [[nodiscard]] MineEffects settle_idle(MineEffects out = {});
    // Nothing when no dig starts.
    [[nodiscard]] MineEffects try_auto_dig();
    [[nodiscard]] MineEffects dig_command(bool automatic);
    [[nodiscard]] MineEffects no_dig_check();
    // The tiredness effect and the pause in seconds; advances `tired_streak`.
    [[nodiscard]] std::pair<MineEffect, std::uint16_t> tired_pause();

private:
    const atlas::MineAtlas* atlas_;

    [[nodiscard]] std::uint16_t pending_cooldown() const;
    [[nodiscard]] bool busy() const;
    void clear_walk_counters();
    void stop_auto_mine();

    MineEffects on_walk_to(std::uint8_t x, std::uint8_t y);
    MineEffects on_walk_to_level(const event::WalkToLevel& walk);
    MineEffects on_start_walk();
    MineEffects on_resume_walk();
    MineEffects on_cancel_walk();
    MineEffects on_elevator(bool up);
    MineEffects on_page(const parser::MinePage& page);
    MineEffects on_page_left();
    MineEffects on_not_in_mine();
    MineEffects on_wait_elapsed();
    MineEffects on_set_auto_mine(bool on);
    MineEffects on_captcha(bool on);
    MineEffects on_action_done(const std::expected<ajax::MineAjaxOutcome, std::string>& outcome);
    MineEffects on_step_reply(
        MineRoute route,
        std::size_t idx,
        const std::expected<ajax::MineAjaxOutcome, std::string>& outcome);
    MineEffects on_halting_reply(
        MineCoord target,
        MineRoute rest,
        const std::expected<ajax::MineAjaxOutcome, std::string>& outcome);
    MineEffects on_lift_reply(bool up, const std::expected<ajax::MineAjaxOutcome, std::string>& outcome);
    MineEffects on_dig_reply(MineRoute route, const std::expected<ajax::MineAjaxOutcome, std::string>& outcome);
    MineEffects retry_check(MineRoute route, std::size_t idx, std::string message);
    MineEffects on_pickaxe_equipped(const EquipOutcome& outcome);
    MineEffects on_torch_equipped(const EquipOutcome& outcome);
    MineEffects on_weight_report(const event::WeightReport& report);
    [[nodiscard]] bool atlas_agrees(const parser::TunnelGrid& tunnels) const;
};

} // namespace ruzad_ived::plugins::mines::driver
