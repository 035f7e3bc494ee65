#pragma once

// The chat driver's command channel: what other features ask of the chat
// driver, and the hook through which later features receive each roster the
// driver reads.
//
// Thread: any sender; the one receiver is the chat driver's task.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/chat/userlist.hpp"

namespace rozuz_ovezoz::plugins::chat
{

// Nothing, or the failure text the player sees.
using SendResult = std::expected<void, std::string>;

namespace command
{

// One chat line the player typed; the driver answers on `reply`.
struct Send
{
    std::string text;
    rt::OneshotSender<SendResult> reply;
};

// A roster reload; with `coalesce` none when one began under 3000 ms ago.
struct Refresh
{
    bool coalesce = false;
};

// The character moved at `at_ms` (Unix ms): the roster is stale from then on.
struct PositionChanged
{
    std::uint64_t at_ms = 0;
};

// A poll at once.
struct PollNow
{};

// The roster interval one feature wants (0 the location monitor; 1 to 3 the
// doctor, 3 being its turbo mode).
struct UserlistInterval
{
    std::uint64_t interval_ms = 0;
    std::uint8_t requester = 0;
};

struct FastRoster
{
    bool enabled = false;
    std::uint64_t interval_ms = 0;
};

} // namespace command

using ChatCommand = std::variant<
    command::Send,
    command::Refresh,
    command::PositionChanged,
    command::PollNow,
    command::UserlistInterval,
    command::FastRoster>;

// Requester keys of `UserlistInterval`.
inline constexpr std::uint8_t REQUESTER_LOCATION_MONITOR = 0;
inline constexpr std::uint8_t REQUESTER_TURBO = 3;

// A feature fed with every roster read: the list and the Unix ms at which
// its request went out. Called on the chat driver's task; it must not block.
using RosterConsumer = std::function<void(const ruzad_ived::plugins::chat::userlist::UserList&, std::uint64_t)>;

} // namespace rozuz_ovezoz::plugins::chat
