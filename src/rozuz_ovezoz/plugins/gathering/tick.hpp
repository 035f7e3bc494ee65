#pragma once

// The gathering tracker's two service tasks: the reset sweep once a minute
// and the timer tick once a second (regrown plants, a reset that came while
// timers were pending, the end of the cut cooldown, the owed tool's equip). Each step is one call
// over `TickPorts`, so tests run them without the engine.
//
// Thread: the calling task; the store's locks are taken one at a time.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/store.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace rozuz_ovezoz::plugins::gathering
{

struct ServerTime
{
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::uint32_t second = 0;
};

struct TickPorts
{
    std::function<std::uint64_t()> now_ms{};
    // The anchored server clock's ms of the day; none when it is not fresh.
    std::function<std::optional<std::uint32_t>()> server_ms_of_day{};
    // Anchors the clock first when needed.
    std::function<std::expected<ServerTime, std::string>()> server_time_of_day{};
    // The game's session cookie is in the jar.
    std::function<bool()> logged_in{};
    // "timerReadyInChat" of the character is stored as true.
    std::function<bool()> ready_in_chat{};
    // A client line of the profession's system kind.
    std::function<void(std::string_view, ruzad_ived::plugins::chat::message::SystemKind)> chat_line{};
    std::function<void(ruzad_ived::plugins::notifications::UserNotice)> notify{};
    rozuz_ovezoz::events::event_sink::SharedEventSink sink{};
    // Starts the owed gathering tool equip when it is due and the character
    // is free for it, without waiting for it.
    std::function<void(std::uint64_t now)> start_tool_equip{};
};

// One run of the minute's sweep: nothing while nothing is known or nobody is
// logged in; else the sweep at the server's latest reset moment, with its log
// line and notice.
void sweep_once(GatheringStore& store, const TickPorts& ports);

// One tick of the timer task.
void tick_once(GatheringStore& store, const TickPorts& ports);

// "Лесоруб: «Ива» снова можно добыть (8_280)"
[[nodiscard]] std::string plant_ready_line(const state::ActiveTimer& timer);

} // namespace rozuz_ovezoz::plugins::gathering
