#include "rozuz_ovezoz/action_queue/executors/executors.hpp"

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"

namespace rozuz_ovezoz::action_queue::executors
{

void extend_map_cooldown(
    engine::records::MovementRecord& movement,
    event_sink::EventSink& sink,
    std::uint16_t seconds,
    std::uint64_t now_ms)
{
    std::uint64_t deadline = 0;
    {
        auto cooldown = rozuz_ovezoz::util::write_named(movement.map_cooldown, engine::records::MAP_COOLDOWN_SLOT);
        const std::uint64_t base = cooldown->active && cooldown->deadline_ms > now_ms ? cooldown->deadline_ms : now_ms;
        cooldown->deadline_ms = base + static_cast<std::uint64_t>(seconds) * 1000;
        cooldown->active = true;
        deadline = cooldown->deadline_ms;
    }
    const std::uint64_t secs = deadline > now_ms ? (deadline - now_ms) / 1000 : 0;
    sink.emit(MAP_TIMEOUT_EVENT, nlohmann::json{{"kind", "work"}, {"secs", secs}});
}

void extend_map_cooldown(engine::records::MovementRecord& movement, event_sink::EventSink& sink, std::uint16_t seconds)
{
    extend_map_cooldown(movement, sink, seconds, proxy_state::request_window::unix_now_ms());
}

void refresh_frame_for_kind(
    const FrameRefreshPorts& ports,
    std::string_view source,
    ruzad_ived::page::PageKind::Variant kind)
{
    bool native_map = false;
    auto own = settings::read_player_setting(*ports.player_settings, "movement", "nativeMap");
    if (own && own->is_boolean())
    {
        native_map = own->get<bool>();
    }
    else
    {
        auto global = settings::read_global_setting(*ports.settings, "movement", "nativeMap");
        if (!global)
        {
            return;
        }
        native_map = !global->is_boolean() || global->get<bool>();
    }
    if (native_map)
    {
        return;
    }
    proxy_state::ProxyState& state = *ports.state;
    const auto current = *rozuz_ovezoz::util::lock_named(state.current_page, proxy_state::slot::CURRENT_PAGE);
    if (!current || current->variant == ruzad_ived::page::PageKind::Variant::Inventory || current->variant != kind)
    {
        return;
    }
    frame_reload::request_frame_reload(
        frame_reload::FrameReloadPorts{*ports.sink, state.frame_link, state.page_load_epoch},
        source,
        frame_reload::FrameReloadKind::Fresh);
}

} // namespace rozuz_ovezoz::action_queue::executors
