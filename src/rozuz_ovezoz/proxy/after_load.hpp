#pragma once

// The after-load hook: where the engine learns which game page the player (or
// an engine-made request) has just loaded. It classifies the page, keeps the
// page and session slots of the session record current, announces page
// changes, offers the page to the registered page callbacks, and notices the
// game's "session interrupted" page, starting one relogin incident per run of
// such pages.
//
// Thread: the request's task; concurrent runs interleave slot by slot.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/literal_set.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/proxy/overlays.hpp"
#include "rozuz_ovezoz/proxy/replay.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::proxy::after_load
{

inline constexpr std::string_view PAGE_CHANGED_EVENT = "page:changed";
inline constexpr std::string_view SESSION_EXPIRED_EVENT = "session:expired";

// "Сеанс работы прерван" in windows-1251.
inline constexpr std::string_view SESSION_INTERRUPTED_CP1251 =
    "\xD1\xE5\xE0\xED\xF1 \xF0\xE0\xE1\xEE\xF2\xFB \xEF\xF0\xE5\xF0\xE2\xE0\xED";

// What a loaded page reaches: the session's state and the proxy service,
// the sink, the settings and the slot machine series the overlays read, the
// chat and loadout drivers and the deferred actions it wakes, the modifiers,
// the page callbacks, the island's map-page notice and the start of a relogin
// incident.
struct AfterLoadPorts
{
    proxy_state::SharedProxyState state;
    std::shared_ptr<service::ProxyService> proxy;
    events::event_sink::SharedEventSink sink;
    std::shared_ptr<settings::GlobalSettings> global;
    std::shared_ptr<settings::PlayerSettings> player;
    // The slot machine's series; none where the feature is not built.
    std::shared_ptr<const locks::RwLock<overlays::SlotSeriesState>> slot_series;
    replay::ChatPositionChanged chat;
    std::shared_ptr<rozuz_ovezoz::records::services::ActiveModifiers> modifiers;
    std::shared_ptr<plugins::registry::ParserRegistry> registry;
    std::shared_ptr<tasks::channels::DriverChannel<rozuz_ovezoz::records::services::DriverMessage>> loadout;
    // Wakes the deferred actions that wait for the character to be free.
    std::function<void()> wake_deferred;
    std::function<void()> island_map_page;
    std::function<void()> start_relogin;
    // The towns catalog's name of the building `pl` of town `town`; none when
    // the catalog lists no such building.
    std::function<std::optional<std::string>(std::string_view town, std::string_view pl)> catalog_building;
};

// The inputs of a page served by the engine: its two settings stores and its
// slot machine series slot. `ports` must outlive the inputs.
[[nodiscard]] overlays::OverlayInputs overlay_inputs(const AfterLoadPorts& ports, std::string_view local_origin);

// A body of at least 20 bytes holding the interrupted-session text and "clear.php".
[[nodiscard]] bool shows_expired_session(std::string_view body);

// What the hook looks for in the reply besides its kind.
struct ReplyMarkers
{
    bool chat_list = false;
    bool expired_session = false;
    // The page holds the building globals' mark.
    bool building = false;
};

// The texts of the reply markers, for a caller that finds them in a reply
// together with texts of its own.
[[nodiscard]] const common::LiteralSet& reply_marker_set();

// The markers of a reply from `first`, what `reply_marker_set().find_first`
// gives for it; none from positions of another length.
[[nodiscard]] ReplyMarkers reply_markers_from(std::span<const std::size_t> first);

// The markers of a reply, found in one walk.
[[nodiscard]] ReplyMarkers reply_markers(std::string_view body);

// `path` is the effective request path with its query; `body` the reply as
// received (windows-1251); `served` the body the web view gets, replaced in
// place by the page-kind overlays.
ruzad_ived::page::PageKind on_page_loaded(
    const AfterLoadPorts& ports,
    std::string_view path,
    std::string_view body,
    std::string& served,
    int status);

// The same for a page the caller has classified already: `kind` is
// `classify_page` of `path` and `body`; `markers`, where given, is
// `reply_markers(body)`, and `flag_marks`, where given, what
// `page_flags::page_mark_set().find_first(body)` gives (without them the
// page flags search the body).
ruzad_ived::page::PageKind on_page_loaded(
    const AfterLoadPorts& ports,
    std::string_view path,
    std::string_view body,
    std::string& served,
    int status,
    const ruzad_ived::page::PageKind& kind,
    std::optional<ReplyMarkers> markers = std::nullopt,
    std::span<const std::size_t> flag_marks = {});

} // namespace rozuz_ovezoz::proxy::after_load
