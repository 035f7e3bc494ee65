/*
 * Passes page maxima on to the elixir watch, and answers the fighting-or-blocked check from the
 * captcha modifier, the inventory flag and the current page, in that order.
 */
#include "rozuz_ovezoz/stores/max_vitals.hpp"

#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"

namespace rozuz_ovezoz::max_vitals
{

using ruzad_ived::page::PageKind;

void note_max_vitals(const elixir_watch::WatchPorts& ports, const ruzad_ived::page::vitals::PageVitals& vitals)
{
    elixir_watch::note_vitals_max(ports, vitals);
}

bool is_fighting_or_blocked(proxy_state::ProxyState& state, engine::records::ActiveModifiers& modifiers)
{
    if (engine::records::is_captcha_active(modifiers))
    {
        return true;
    }
    // Tested before the page, so a battle page with the flag set answers false.
    if (*rozuz_ovezoz::util::lock_named(
            state.current_page_has_inventory,
            proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY))
    {
        return false;
    }
    // Copies the slot's value; the temporary guard goes at the end of this statement.
    const auto page = *rozuz_ovezoz::util::lock_named(state.current_page, proxy_state::slot::CURRENT_PAGE);
    return !page || page->variant == PageKind::Variant::Login || page->variant == PageKind::Variant::Battle;
}

} // namespace rozuz_ovezoz::max_vitals
