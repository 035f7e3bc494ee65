#pragma once

// Bookkeeping after an executor acted on the world map or in a mine: the
// game frame the player sees.
//
// Thread: the dispatcher's task.

#include <cstdint>
#include <memory>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::action_queue::executors
{

// What the frame refresh reads: the "movement"/"nativeMap" setting (the
// character's own before the global one), the page the frame shows, and the
// sink the reload request goes out through.
struct FrameRefreshPorts
{
    std::shared_ptr<settings::PlayerSettings> player_settings;
    std::shared_ptr<settings::GlobalSettings> settings;
    proxy_state::SharedProxyState state;
    events::event_sink::SharedEventSink sink;
};

// Asks the front end to reload its game frame with `source` when the native
// map is off and the frame shows a page of `kind` (an inventory page never).
void refresh_frame_for_kind(
    const FrameRefreshPorts& ports,
    std::string_view source,
    ruzad_ived::page::PageKind::Variant kind);

} // namespace rozuz_ovezoz::action_queue::executors
