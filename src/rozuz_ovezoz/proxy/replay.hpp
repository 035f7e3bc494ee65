#pragma once

// Requests the proxy answers itself: the replay of the last main page kept
// for the game frame, and the chat roster beacon the page shim sends when
// the game would reload its online-players frame.
//
// Thread: any.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/proxy/message.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace rozuz_ovezoz::proxy::replay
{

inline constexpr std::string_view REPLAY_PATH = "/__replay/main";
// Sends the frame to a live load of "main.php" when nothing is kept (78 bytes).
inline constexpr std::string_view REPLAY_FALLBACK =
    R"(<html><head><meta http-equiv="refresh" content="0;url=main.php"></head></html>)";

// The kept body (it stays kept), or the fallback page; 200, windows-1251, no-store.
[[nodiscard]] message::Answer serve_replay_main(proxy_state::ProxyState& state);

// The frame link after a replay load: linked, unless a reload is still pending.
void mark_replay_load(proxy_state::ProxyState& state);

// Tells the chat driver the character's position changed at `now_ms`, so it
// reloads the town roster; fails only when the driver is gone.
using ChatPositionChanged = std::function<std::expected<void, std::string>(std::uint64_t now_ms)>;

// Asks the chat for a town roster refresh (at the last page load while the
// page is still loading, else now) and answers 204.
[[nodiscard]] message::Answer on_ch_list_beacon(
    proxy_state::ProxyState& state,
    const ChatPositionChanged& chat,
    bool loading);

} // namespace rozuz_ovezoz::proxy::replay
