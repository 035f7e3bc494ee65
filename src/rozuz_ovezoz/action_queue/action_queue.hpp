#pragma once

// The queue of game actions: senders put a `QueuedAction` with its own
// one-shot reply on it, and the dispatcher task performs them one at a time
// in arrival order. Each kind's variant comes with its executor and carries
// its dispatch index (`kinds::KIND_TABLE`); the variants stand in index order.
//
// Thread: any sender; one dispatcher task.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "rozuz_ovezoz/util.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::action_queue
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue";

// What a plain action answers: nothing on success, or an error text.
using ActionResult = std::expected<void, std::string>;
using ActionReply = rt::OneshotSender<ActionResult>;

// Does nothing but pass the dispatcher's pre-step, so it brings back a
// pending settle. No reply.
struct Noop
{
    static constexpr std::size_t INDEX = 0;
};

// Answered when the dispatcher reaches it, so its answer means every action
// sent before it has run.
struct Barrier
{
    static constexpr std::size_t INDEX = 1;
    std::string label;
    ActionReply reply;
};

// One step on the world map to the neighbour tile (x, y); the request names
// it in image coordinates. `vcode` and `gti` come from the map page.
struct WalkStep
{
    static constexpr std::size_t INDEX = 2;
    std::string vcode;
    std::string gti;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::WalkStepOutcome> reply;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

// Through the teleport building at `path` (relative to the main game base) to
// the destination shown at image (image_x, image_y) on its menu.
struct TeleportTransit
{
    static constexpr std::size_t INDEX = 10;
    std::string path;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::TeleportTransitOutcome> reply;
    std::uint16_t image_x = 0;
    std::uint16_t image_y = 0;
};

// Follows the current page's own way out until a walkable page shows.
struct LeaveBuilding
{
    static constexpr std::size_t INDEX = 15;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::BuildingExitOutcome> reply;
};

// The answer of a self-info refresh.
struct SelfTiredness
{
    std::uint8_t percent = 0; // 0-100
    bool operator==(const SelfTiredness&) const = default;
};

// The session's jar has no character cookie; nothing was requested.
struct NoPlayerId
{
    bool operator==(const NoPlayerId&) const = default;
};

struct SelfInfoFailed
{
    std::string text;
    bool operator==(const SelfInfoFailed&) const = default;
};

using SelfInfoReply = std::variant<SelfTiredness, NoPlayerId, SelfInfoFailed>;

// Reads the character's own info from the game and publishes it.
struct FetchSelfInfo
{
    static constexpr std::size_t INDEX = 31;
    rt::OneshotSender<SelfInfoReply> reply;
};

// The instant of the last fetch made under a floor; shared by the senders that
// must not fetch more often than once a second.
inline constexpr std::string_view FETCH_FLOOR_SLOT = "module fetch floor";
using FetchFloorSlot = rozuz_ovezoz::util::Mutex<std::optional<rt::Instant>>;

// A fetched page: its text when asked for, and the kind the local proxy gave it.
struct FetchedPage
{
    std::optional<std::string> text;
    std::optional<ruzad_ived::page::PageKind> page;
    bool operator==(const FetchedPage&) const = default;
};

// Sooner than the floor, or the character is busy; nothing was requested.
struct FetchRefused
{
    bool operator==(const FetchRefused&) const = default;
};

struct FetchFailed
{
    std::string text;
    bool operator==(const FetchFailed&) const = default;
};

using FetchReply = std::variant<FetchedPage, FetchRefused, FetchFailed>;

// Reads a game page for a driver.
struct FetchFloor
{
    static constexpr std::size_t INDEX = 68;
    std::string path; // relative to the main game base
    std::shared_ptr<FetchFloorSlot> floor;
    rt::OneshotSender<FetchReply> reply;
    // Straight to the game instead of through the local proxy.
    bool direct = false;
    bool want_text = false;
};

// Posts a form to a game page and answers the page's text.
struct ModuleFetch
{
    static constexpr std::size_t INDEX = 69;
    std::string path;
    std::optional<std::string> body; // already form-encoded; none posts an empty form
    rt::OneshotSender<FetchReply> reply;
};

// The kinds in dispatch order.
using QueuedAction =
    std::variant<Noop, Barrier, WalkStep, TeleportTransit, LeaveBuilding, FetchSelfInfo, FetchFloor, ModuleFetch>;

using ActionSender = rt::Sender<QueuedAction>;
using ActionReceiver = rt::Receiver<QueuedAction>;

// The dispatch index of the action's kind.
[[nodiscard]] std::size_t dispatch_index(const QueuedAction& action);

// Fails with "action queue send: channel closed" once the dispatcher is gone;
// the action and its reply sender are dropped then.
[[nodiscard]] std::expected<void, std::string> enqueue_action(const ActionSender& queue, QueuedAction action);

} // namespace rozuz_ovezoz::action_queue
