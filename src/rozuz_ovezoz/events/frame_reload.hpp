#pragma once

// Asking the front end to reload the game frame after the engine changed the
// game page behind the player's back ("frame:reload"), and the frame link
// record ("proxy_state.frame_link") that remembers the last such request for
// the proxy handler and the action dispatcher.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::events::frame_reload
{

inline constexpr std::string_view FRAME_RELOAD_EVENT = "frame:reload";
inline constexpr std::string_view FRAME_LINK_SLOT = "proxy_state.frame_link";

// How the front end reloads; it decides what each kind means ("replay" loads
// the stored main-page body).
enum class FrameReloadKind
{
    Fresh,
    Replay,
    Soft,
    InPlace,
};

[[nodiscard]] std::string_view json_text(FrameReloadKind kind);  // "fresh", "replay", "soft", "in_place"
[[nodiscard]] std::string_view debug_name(FrameReloadKind kind); // "Fresh", "Replay", "Soft", "InPlace"

void to_json(nlohmann::json& out, FrameReloadKind kind);

// No game frame has loaded yet (the initial state).
struct NoFrame
{
    bool operator==(const NoFrame&) const = default;
};

// A game frame load reached the proxy and no reload is outstanding.
struct Linked
{
    bool operator==(const Linked&) const = default;
};

// A reload was requested at `at`; `pending` while the frame has yet to follow.
struct ReloadRequested
{
    rt::Instant at{};
    bool pending = false;
    bool operator==(const ReloadRequested&) const = default;
};

using FrameLink = std::variant<NoFrame, Linked, ReloadRequested>;
using FrameLinkSlot = locks::Mutex<FrameLink>;

// Records a reload request made at `now`: replay records nothing and a link
// with no frame stays so; otherwise the request is stamped at `now`, pending
// unless an in-place request finds none outstanding or keeps the earlier flag.
void note_frame_reload(FrameLinkSlot& slot, FrameReloadKind kind, rt::Instant now);

// What a reload request touches; all of them outlive the call.
struct FrameReloadPorts
{
    event_sink::EventSink& sink;
    FrameLinkSlot& frame_link;
    // Raised by the page hook for each page it handles; read for the log line.
    const std::atomic<std::uint64_t>& page_load_epoch;
};

// Logs the request (debug), records it on the frame link and emits
// "frame:reload" {"kind", "source"}. Any thread.
void request_frame_reload(const FrameReloadPorts& ports, std::string_view source, FrameReloadKind kind);

} // namespace rozuz_ovezoz::events::frame_reload
