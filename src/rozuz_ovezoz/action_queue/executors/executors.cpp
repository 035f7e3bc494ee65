/*
 * Requests a fresh reload of the game frame when the native map is off and the frame shows the
 * expected page, and otherwise returns without a sign to the caller.
 */
#include "rozuz_ovezoz/action_queue/executors/executors.hpp"

#include "rozuz_ovezoz/events/frame_reload.hpp"

namespace rozuz_ovezoz::action_queue::executors
{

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
        // A global value that is not a boolean counts as true and so prevents the reload, whereas
        // a character's own non-boolean value merely falls through to this one.
        native_map = !global->is_boolean() || global->get<bool>();
    }
    if (native_map)
    {
        return;
    }
    proxy_state::ProxyState& state = *ports.state;
    // Copied out under the lock, which ends with this statement, so the reload request below runs
    // without holding it.
    const auto current = *rozuz_ovezoz::locks::lock_named(state.current_page, proxy_state::slot::CURRENT_PAGE);
    if (!current || current->variant == ruzad_ived::page::PageKind::Variant::Inventory || current->variant != kind)
    {
        return;
    }
    events::frame_reload::request_frame_reload(
        events::frame_reload::FrameReloadPorts{*ports.sink, state.frame_link, state.page_load_epoch},
        source,
        events::frame_reload::FrameReloadKind::Fresh);
}

} // namespace rozuz_ovezoz::action_queue::executors
