#pragma once

// The siege tower's actions: file the defence request (and optionally bid
// once), and the late bid that raises the character's bid click by click
// shortly before the draw, paced against it.
//
// Thread: the dispatcher's task; the time rules are pure.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/click_pause.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::plugins::auto_siege::executor_citydef
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::citydef";
inline constexpr std::string_view RELOAD_SOURCE = "citydef-bid";
// The margin every plan keeps before the draw.
inline constexpr std::uint64_t DRAW_MARGIN_MS = 1000;

// The measured pace of a burst: the longest bid request so far and the
// pause between two clicks.
struct BurstPace
{
    std::uint32_t hop_ms = 0;
    std::uint32_t pause_ms = 0;
    bool operator==(const BurstPace&) const = default;
};

// "hop 200 ms, pause 300 ms"
[[nodiscard]] std::string describe_pace(const BurstPace& pace);

// Clicks of 1000 from `bid` up to `price`, a partial click counting whole; 0
// when the price is not above the bid; at most the 32-bit range.
[[nodiscard]] std::uint32_t clicks_to(std::uint64_t price, std::uint64_t bid);

// Before the first click: hop × clicks + pause × (clicks − 1) + the margin.
[[nodiscard]] std::uint64_t time_to_start_ms(std::uint32_t clicks, const BurstPace& pace);

// Between clicks, each counting its pause: (hop + pause) × clicks + the margin.
[[nodiscard]] std::uint64_t time_to_go_on_ms(std::uint32_t clicks, const BurstPace& pace);

// What the tower's actions touch: the game's requests (their stop also ends
// a pause between clicks), the frame's replay and the frame reload's sink.
struct CitydefPorts
{
    action_queue::util::GamePorts game;
    // Keeps an engine-fetched main page for the frame's next replay load.
    std::function<void(std::string_view body, const ruzad_ived::page::PageKind& kind)> keep_for_replay;
    events::event_sink::SharedEventSink sink;
};

[[nodiscard]] kinds::CitydefJoinReply citydef_join(const CitydefPorts& ports, bool bid_after_join);

// Paced by `pause`; ends the burst at a pause once `action.reply` has no receiver.
[[nodiscard]] kinds::SiegeBidReply citydef_bid(
    const CitydefPorts& ports,
    kinds::CitydefBid& action,
    const action_queue::click_pause::ClickPause& pause);

} // namespace rozuz_ovezoz::plugins::auto_siege::executor_citydef
