#pragma once

// The hunt plugin's shared record: the driver's status, the hash of the last
// battle page handled, the carve tally of the current fight and two flags.
// The plugin makes one at its init for the driver and the page callbacks;
// the engine's hunt record keeps the "hunt event" channel and, for the
// battle automation and the commands, the status published while the hunt
// is on.
//
// Thread: any; the locks are named and taken one at a time, except the
// tally's, which is held while the resource stock is written.

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "ruzad_ived/plugins/hunt/hunt.hpp"

namespace rozuz_ovezoz::plugins::hunt
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::hunt";
inline constexpr std::string_view STATE_SLOT = "HuntState.state";
inline constexpr std::string_view LAST_BODY_SLOT = "HuntState.last_body";
inline constexpr std::string_view CARVES_SLOT = "HuntState.carves";
inline constexpr std::string_view STATE_EVENT = "hunt:state";

namespace status
{
struct Off
{
    bool operator==(const Off&) const = default;
};

struct Ready
{
    bool operator==(const Ready&) const = default;
};

struct NoKnife
{
    bool operator==(const NoKnife&) const = default;
};

struct Stalled
{
    bool operator==(const Stalled&) const = default;
};

struct Deferred
{
    std::uint64_t not_before_ms = 0;
    std::uint8_t retries = 0;
    bool operator==(const Deferred&) const = default;
};

namespace reason
{
struct Enable
{
    bool operator==(const Enable&) const = default;
};

struct Recovery
{
    bool operator==(const Recovery&) const = default;
};

struct Retry
{
    std::uint8_t retries = 0;
    bool operator==(const Retry&) const = default;
};
} // namespace reason

using VerifyReason = std::variant<reason::Enable, reason::Recovery, reason::Retry>;

struct Verifying
{
    VerifyReason reason;
    bool operator==(const Verifying&) const = default;
};

struct Equipping
{
    std::vector<std::string> candidates;
    std::uint8_t retries = 0;
    bool operator==(const Equipping&) const = default;
};
} // namespace status

using HuntStatus = std::variant<
    status::Off,
    status::Ready,
    status::NoKnife,
    status::Stalled,
    status::Deferred,
    status::Verifying,
    status::Equipping>;

// "Deferred { not_before_ms: 5, retries: 1 }", "Verifying { reason: Retry { retries: 1 } }".
[[nodiscard]] std::string status_debug(const HuntStatus& status);

// The "hunt:state" payload: "status", the variant's fields (not a Verifying
// reason), then "enabled".
[[nodiscard]] nlohmann::ordered_json hunt_state_json(const HuntStatus& status);

// Anything but Off: the battle automation carves.
[[nodiscard]] inline bool hunt_enabled(const HuntStatus& status)
{
    return !std::holds_alternative<status::Off>(status);
}

namespace event
{
struct Config
{
    ruzad_ived::plugins::hunt::HuntSettings settings;
    bool operator==(const Config&) const = default;
};

struct WornObserved
{
    std::vector<std::string> names;
    bool operator==(const WornObserved&) const = default;
};

struct Recheck
{
    bool operator==(const Recheck&) const = default;
};

struct Carved
{
    bool operator==(const Carved&) const = default;
};

// The answer of a carve the battle automation sent: its body's hash, and
// the worn items when it shows them.
struct CarveAnswer
{
    std::uint64_t hash = 0;
    std::optional<std::vector<std::string>> worn;
    bool operator==(const CarveAnswer&) const = default;
};
} // namespace event

// What comes on the "hunt event" channel.
using HuntEvent = std::variant<event::Config, event::WornObserved, event::Recheck, event::Carved, event::CarveAnswer>;

// The channel carries JSON: {"Config": {"knives", "auto_hunt",
// "auto_equip_knife", "show_results_in_chat", "stop_on_overweight"}} from the
// settings push, "Recheck", "Carved", {"WornObserved": [names]} and
// {"CarveAnswer": {"hash", "worn": [names] or null}}.
[[nodiscard]] nlohmann::json hunt_event_json(const HuntEvent& event);
// None for a message of another shape.
[[nodiscard]] std::optional<HuntEvent> read_hunt_event(const nlohmann::json& message);

struct CarveRow
{
    std::string item_name;
    bool stock_known = false;
    std::uint32_t stock_qty = 0; // thousandths
    std::uint32_t item_id = 0;
    std::uint32_t carved_qty = 0; // thousandths
    bool operator==(const CarveRow&) const = default;
};

// A carve's identity: the fight, the log line's text and the item id. Two
// carves in the same minute share it.
using CarveKey = std::tuple<std::string, std::string, std::uint32_t>;

// Carve keys remembered at most; past it the oldest fight's are forgotten.
inline constexpr std::size_t SEEN_CARVES_LIMIT = 4096;

struct CarveTally
{
    std::string fight_id;
    std::vector<CarveRow> rows;
    // How many carves of each key were counted: the most one page showed, so
    // that a log shown again on a changed page adds nothing while each line
    // of one page counts; kept while the fight id stays the same, across
    // summaries.
    std::string seen_fight;
    std::map<CarveKey, std::uint32_t> seen;
};

struct HuntState
{
    locks::RwLock<HuntStatus> state;
    locks::RwLock<std::optional<std::uint64_t>> last_body;
    locks::Mutex<CarveTally> carves;
    std::atomic<bool> on_battle_page{false};
    // Mirrors "showResultsInChat" of the last Config.
    std::atomic<bool> show_results{false};
};

// The published status, copied under its lock.
[[nodiscard]] HuntStatus read_hunt_status(const HuntState& state);

} // namespace rozuz_ovezoz::plugins::hunt
