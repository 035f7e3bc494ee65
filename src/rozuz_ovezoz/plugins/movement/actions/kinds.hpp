#pragma once

// The action kinds of moves on the world map (steps, the teleport, leaving a
// building, map actions and drinks): each request with its one-shot reply and
// the outcomes it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::plugins::movement::kinds
{

// One step on the world map to the neighbour tile (x, y); the request names
// it in image coordinates. `vcode` and `gti` come from the map page.
struct WalkStep
{
    static constexpr action_queue::kinds::ActionKind KIND{"WalkStep", "", false};
    std::string vcode;
    std::string gti;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::WalkStepOutcome> reply;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

void perform(action_queue::Performer& performer, WalkStep& action);

// Through the teleport building at `path` (relative to the main game base) to
// the destination shown at image (image_x, image_y) on its menu.
struct TeleportTransit
{
    static constexpr action_queue::kinds::ActionKind KIND{"TeleportTransit", "", false};
    std::string path;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::TeleportTransitOutcome> reply;
    std::uint16_t image_x = 0;
    std::uint16_t image_y = 0;
};

void perform(action_queue::Performer& performer, TeleportTransit& action);

// Follows the current page's own way out until a walkable page shows.
struct LeaveBuilding
{
    static constexpr action_queue::kinds::ActionKind KIND{"LeaveBuilding", "", false};
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::BuildingExitOutcome> reply;
};

void perform(action_queue::Performer& performer, LeaveBuilding& action);

// ---- Map actions ----

// A "RESO" reply that parsed.
struct MapActionDone
{
    std::vector<std::string> messages;
    // Fields 5 and later joined with "@", trimmed.
    std::string tail;
    std::uint16_t cooldown = 0;
    // No messages, or an empty first message.
    bool no_message = false;
    bool operator==(const MapActionDone&) const = default;
};

// "ERR", or an untagged reply with a message (its first one is the detail).
struct MapActionRefused
{
    std::optional<std::string> detail;
    bool operator==(const MapActionRefused&) const = default;
};

// "F5" or "QUEST": the main frame was asked to reload.
struct MapActionReload
{
    bool operator==(const MapActionReload&) const = default;
};

// The request did not reach the game; a repeat may succeed.
struct MapActionUnreachable
{
    std::string text;
    bool operator==(const MapActionUnreachable&) const = default;
};

// "MESS": the game put the action off.
struct MapActionDeferred
{
    std::string message;
    std::uint16_t cooldown = 0;
    bool operator==(const MapActionDeferred&) const = default;
};

struct MapActionUnrecognized
{
    std::string reason;
    bool operator==(const MapActionUnrecognized&) const = default;
};

// The game answered with an error status; a repeat will not help.
struct MapActionFailed
{
    std::string text;
    bool operator==(const MapActionFailed&) const = default;
};

using MapActionOutcome = std::variant<
    MapActionDone,
    MapActionRefused,
    MapActionReload,
    MapActionUnreachable,
    MapActionDeferred,
    MapActionUnrecognized,
    MapActionFailed>;

// The wire order of a map action's parameters.
using MapActionParams = std::vector<std::pair<std::string, std::string>>;

// One ajax script under "gameplay/ajax/" with the sender's parameters; the
// outcome is answered unchanged.
struct MapAjax
{
    static constexpr action_queue::kinds::ActionKind KIND{"MapAjax", "", false};
    std::string script; // "map_act_ajax.php"
    MapActionParams params;
    rt::OneshotSender<MapActionOutcome> reply;
};

void perform(action_queue::Performer& performer, MapAjax& action);

// A drink against tiredness on the map; `sm` goes out as "sm" 1 or 0.
struct Drink
{
    static constexpr action_queue::kinds::ActionKind KIND{"Drink", "", false};
    std::string vcode;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::DrinkOutcome> reply;
    bool sm = false;
};

void perform(action_queue::Performer& performer, Drink& action);

} // namespace rozuz_ovezoz::plugins::movement::kinds
