/*
 * Asks the front end to reload the game frame and remembers the request in the shared frame link.
 * request_frame_reload logs, then records, then emits, so the record is in place before the front
 * end can act on the event. The lock on the link is held only inside note_frame_reload and is free
 * again when the sink runs.
 */
#include "rozuz_ovezoz/events/frame_reload.hpp"

#include "common/log.hpp"

namespace rozuz_ovezoz::events::frame_reload
{

namespace
{

struct FrameReloadRequest
{
    std::string_view source;
    FrameReloadKind kind;
};

void to_json(nlohmann::json& out, const FrameReloadRequest& request)
{
    out = nlohmann::json{{"source", request.source}, {"kind", request.kind}};
}

} // namespace

std::string_view json_text(FrameReloadKind kind)
{
    switch (kind)
    {
        case FrameReloadKind::Fresh:
            return "fresh";
        case FrameReloadKind::Replay:
            return "replay";
        case FrameReloadKind::Soft:
            return "soft";
        case FrameReloadKind::InPlace:
            return "in_place";
    }
    return "fresh";
}

std::string_view debug_name(FrameReloadKind kind)
{
    switch (kind)
    {
        case FrameReloadKind::Fresh:
            return "Fresh";
        case FrameReloadKind::Replay:
            return "Replay";
        case FrameReloadKind::Soft:
            return "Soft";
        case FrameReloadKind::InPlace:
            return "InPlace";
    }
    return "Fresh";
}

// Without this overload the JSON library would write the enum as a number.
void to_json(nlohmann::json& out, FrameReloadKind kind)
{
    out = json_text(kind);
}

void note_frame_reload(FrameLinkSlot& slot, FrameReloadKind kind, rt::Instant now)
{
    if (kind == FrameReloadKind::Replay)
    {
        return;
    }
    auto link = locks::lock_named(slot, FRAME_LINK_SLOT);
    // From Linked, Fresh or Soft gives pending = true and InPlace gives false.
    if (std::holds_alternative<Linked>(*link))
    {
        *link = ReloadRequested{.at = now, .pending = kind != FrameReloadKind::InPlace};
    }
    else if (auto* requested = std::get_if<ReloadRequested>(&*link))
    {
        requested->at = now;
        // An in-place request renews the time but can't clear a pending reload: Soft at t1, then
        // InPlace at t2, leaves at = t2 and pending = true.
        if (kind != FrameReloadKind::InPlace)
        {
            requested->pending = true;
        }
    }
}

void request_frame_reload(const FrameReloadPorts& ports, std::string_view source, FrameReloadKind kind)
{
    // The epoch is read for the log alone and orders no other memory, so a relaxed load is enough.
    common::log::debug(
        locks::LOG_TARGET,
        "frame:reload ({}, {}) at epoch {}",
        source,
        debug_name(kind),
        ports.page_load_epoch.load(std::memory_order_relaxed));
    note_frame_reload(ports.frame_link, kind, rt::Clock::now());
    event_sink::emit_event(ports.sink, FRAME_RELOAD_EVENT, FrameReloadRequest{.source = source, .kind = kind});
}

} // namespace rozuz_ovezoz::events::frame_reload
