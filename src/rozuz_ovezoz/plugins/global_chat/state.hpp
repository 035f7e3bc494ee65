#pragma once

// What the front end shows of the cross-player chat, and its publication.
// One `GlobalChatState` lives behind a named reader-writer lock; the chat
// driver is its only writer and every change goes through `update_state`,
// which emits "global_chat:state" only when the state really changed.
//
// Thread: the chat driver writes; any thread reads through `read_state`.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/global_chat/frames.hpp"

namespace rozuz_ovezoz::plugins::global_chat::state
{

inline constexpr std::string_view STATE_LOCK = "rozuz_ovezoz::plugins::global_chat::GlobalChatState";
inline constexpr std::string_view STATE_EVENT = "global_chat:state";

enum class GlobalChatStatus : std::uint8_t
{
    Off,
    Connecting,
    Online,
    Offline,
    Banned,
    AuthFailed,
    Outdated,
};

// "off", "connecting", "online", "offline", "banned", "authFailed", "outdated"
[[nodiscard]] std::string_view status_name(GlobalChatStatus status) noexcept;

struct GlobalChatState
{
    bool available = false;
    GlobalChatStatus status = GlobalChatStatus::Off;
    std::vector<frames::Player> roster;
    bool muted = false;
    std::optional<std::uint64_t> muted_until;  // Unix seconds
    std::optional<std::uint64_t> banned_until; // Unix seconds
    std::optional<frames::ChatRole> role;
    std::optional<std::uint64_t> trade_every;    // seconds
    std::optional<std::uint64_t> trade_ready_at; // Unix ms

    bool operator==(const GlobalChatState&) const = default;
};

using StateSlot = locks::RwLock<GlobalChatState>;

// The event's payload: the nine members, keys in byte order.
[[nodiscard]] nlohmann::json state_payload(const GlobalChatState& state);
// The same members in declaration order (the state command's answer).
[[nodiscard]] nlohmann::ordered_json state_answer(const GlobalChatState& state);

// What the state's setters reach: the slot and the sink. Both outlive it.
struct StatePorts
{
    StateSlot* slot = nullptr;
    events::event_sink::EventSink* sink = nullptr;
};

// A copy, taken under the read lock.
[[nodiscard]] GlobalChatState read_state(const StateSlot& slot);
// Stores a copy and emits it, always.
void publish_state(StateSlot& slot, events::event_sink::EventSink& sink, const GlobalChatState& next);

// Applies `change` to a copy and publishes it when it differs from the stored
// state. True when it published.
template <class F>
bool update_state(const StatePorts& ports, F&& change)
{
    GlobalChatState next = read_state(*ports.slot);
    change(next);
    if (next == read_state(*ports.slot))
    {
        return false;
    }
    publish_state(*ports.slot, *ports.sink, next);
    return true;
}

// "online" clears the ban's end; any other status empties the roster and the
// role, and clears the ban's end unless it is "banned".
bool set_status(const StatePorts& ports, GlobalChatStatus status);
bool set_available(const StatePorts& ports, bool available);

} // namespace rozuz_ovezoz::plugins::global_chat::state
