#pragma once

// The auto-invisibility driver: keeps the character invisible to other
// players. It learns from the chat's player list whether the character is
// listed visible, then uses the first configured invisibility item not found
// missing, staged on the deferred-action queue, and checks through a newer
// player list that the use worked. It says what happened in the game chat.
//
// Its one input is its channel ("auto-invis event"), whose JSON messages are
//   {"Config":{"items":[{"id","duration_ms"}],"enabled"}}
//   {"RosterStatus":{"observed_at_ms","state"}}  state 0 visible, 1 invisible, 2 unknown
//   {"UseFinished":{"request_id","outcome"}}     outcome absent: the use did not run
//   "InventoryOpened", "CharacterSwitch"
//
// Thread: the driver's own task; each use waits for its reply on a short task
// of its own that reports back through the channel.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "runtime/channel.hpp"
#include "runtime/sync.hpp"

namespace rozuz_ovezoz::plugins::auto_invis
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::auto_invis";
inline constexpr std::string_view USE_LABEL = "auto-invis";
inline constexpr std::uint64_t RETRY_MS = 60000;
inline constexpr std::uint64_t REFUSED_WAIT_MS = 300000;
inline constexpr std::chrono::seconds USE_WAIT{30};

inline constexpr std::uint8_t STATE_VISIBLE = 0;
inline constexpr std::uint8_t STATE_INVISIBLE = 1;

struct InvisItem
{
    std::string id;
    std::uint64_t duration_ms = 0;
    bool operator==(const InvisItem&) const = default;
};

// The seven reply kinds of a use, in the dispatcher's order.
enum class UseKind : std::uint8_t
{
    Used,
    Interrupted,
    NotConfirmed,
    OutOfStock,
    NotUsableNow,
    Refused,
    Failed,
};

struct UseResult
{
    UseKind kind = UseKind::Used;
    bool consumed = false;
    // The game's message (refused) or the error (failed).
    std::string text{};
    bool operator==(const UseResult&) const = default;
};

[[nodiscard]] UseResult use_result_of(const action_queue::executors::items_kinds::ConsumableUseOutcome& outcome);

namespace event
{
struct UseFinished
{
    std::uint32_t request_id = 0;
    std::optional<UseResult> outcome;
};

struct Config
{
    std::vector<InvisItem> items;
    bool enabled = false;
};

struct RosterStatus
{
    std::uint64_t observed_at_ms = 0;
    std::uint8_t state = 2;
};

struct InventoryOpened
{};

struct CharacterSwitch
{};
} // namespace event

using AutoInvisEvent = std::
    variant<event::UseFinished, event::Config, event::RosterStatus, event::InventoryOpened, event::CharacterSwitch>;

// The channel's message; none for a message of another shape.
[[nodiscard]] std::optional<AutoInvisEvent> parse_event(const nlohmann::json& message);

enum class Phase : std::uint8_t
{
    Off,
    Ready,
    AwaitingUse,
    Verifying,
    Cooldown,
};

struct LastUse
{
    InvisItem item;
    std::uint64_t at_ms = 0;
};

struct AutoInvisState
{
    std::vector<InvisItem> items{};
    bool enabled = false;
    Phase phase = Phase::Off;
    bool early = false;
    std::uint32_t awaited_id = 0;
    InvisItem subject{};
    // Verifying: the time of the use; Cooldown: the deadline.
    std::uint64_t mark_ms = 0;
    std::set<std::string> missing{};
    std::optional<LastUse> last_used{};
    std::uint32_t next_id = 0;
};

namespace notice
{
struct Used
{
    InvisItem item;
    bool early = false;
    bool operator==(const Used&) const = default;
};

struct NoItems
{
    bool operator==(const NoItems&) const = default;
};

struct StillVisible
{
    InvisItem item;
    bool operator==(const StillVisible&) const = default;
};

struct Refused
{
    InvisItem item;
    std::string reason;
    bool operator==(const Refused&) const = default;
};
} // namespace notice

using AutoInvisNotice = std::variant<notice::Used, notice::NoItems, notice::StillVisible, notice::Refused>;

namespace command
{
struct Notice
{
    AutoInvisNotice notice;
    bool operator==(const Notice&) const = default;
};

struct UseItem
{
    InvisItem item;
    std::uint32_t request_id = 0;
    bool operator==(const UseItem&) const = default;
};

struct RefreshRoster
{
    bool operator==(const RefreshRoster&) const = default;
};
} // namespace command

using AutoInvisCommand = std::variant<command::Notice, command::UseItem, command::RefreshRoster>;

// The item's display name from the consumables catalog.
[[nodiscard]] std::string_view display_name(const InvisItem& item);
// The chat text of a notice; `alert` is set for all but `Used`.
[[nodiscard]] std::string notice_text(const AutoInvisNotice& notice);

// The first configured item not missing, staged as the next request; none
// (and `Ready`) when every item is missing.
[[nodiscard]] std::vector<AutoInvisCommand> next_invis_item(AutoInvisState& state, bool early);

// One event at wall time `now_ms`.
[[nodiscard]] std::vector<AutoInvisCommand> auto_invis_step(
    AutoInvisState& state,
    const AutoInvisEvent& event,
    std::uint64_t now_ms);

struct AutoInvisPorts
{
    // Wall clock, Unix ms.
    std::function<std::uint64_t()> now_ms;
    // A client line in the game chat; `alert` for the warnings.
    std::function<void(std::string text, bool alert)> post_line;
    // Asks the chat driver to read the player list again.
    std::function<std::expected<void, std::string>()> refresh_roster;
    // Stages the action on the deferred-action queue; the entry's id.
    std::function<std::uint64_t(action_queue::ActionBox)> stage;
    // Removes a staged entry; false when the drainer has taken it.
    std::function<bool(std::uint64_t)> cancel;
    // Runs `body` on a short task of its own.
    std::function<void(std::function<void()> body)> spawn;
    // Puts a message on the driver's own channel.
    std::function<void(nlohmann::json)> send_self;
};

// Runs until the channel closes or `stop` is requested.
void run_auto_invis_driver(AutoInvisPorts ports, rt::Receiver<nlohmann::json> events, rt::StopToken stop);

} // namespace rozuz_ovezoz::plugins::auto_invis
