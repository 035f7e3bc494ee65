#pragma once

// Where every line of a cross-player chat session goes: lines of blocked
// senders are dropped; the others go to the session character's day file,
// and, when that character is the one the game session is logged in with,
// to the chat notices and the front end as "global_chat:line".
//
// Thread: the chat driver's task; the file work runs under the history lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "ruzad_ived/plugins/chat/line.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"

namespace rozuz_ovezoz::plugins::chat::global_record
{

inline constexpr std::string_view LINE_EVENT = "global_chat:line";

struct GlobalLinePorts
{
    // The data folder, storage health and sink; the character comes from the
    // chat session, not from these ports' cookie.
    rozuz_ovezoz::records::journal::RecordPorts records{};
    std::function<ruzad_ived::plugins::chat::line::BlockedSet()> blocked{};
    // The "VazidOdez" value of the game session's jar, none without one.
    std::function<std::optional<std::string>()> session_character{};
    // The "trade" switch of the chat's settings.
    std::function<bool()> trade_notices{};
    std::function<void(const ruzad_ived::plugins::chat::message::ChatMessage&)> notices{};
    // Days since the epoch of the local clock.
    std::function<std::int64_t()> local_day{};
};

// Never fails: every failure is logged or reported and the rest goes on.
void record_global_line(
    const GlobalLinePorts& ports,
    const std::string& character,
    ruzad_ived::plugins::chat::message::ChatMessage line);

} // namespace rozuz_ovezoz::plugins::chat::global_record
