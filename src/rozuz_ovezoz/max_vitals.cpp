/*
 * Passes page vitals on to the elixir watch and answers, from the modifiers and the proxy state,
 * whether the character counts as fighting or blocked.
 */
#include "rozuz_ovezoz/max_vitals.hpp"

#include "rozuz_ovezoz/elixir_watch.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::max_vitals
{

using ruzad_ived::page::PageKind;

void note_max_vitals(engine::context::EngineContext& context, const ruzad_ived::page::vitals::PageVitals& vitals)
{
    elixir_watch::note_vitals_max(context, vitals);
}

bool is_fighting_or_blocked(engine::context::EngineContext& context)
{
    if (engine::records::is_captcha_active(*context.modifiers))
    {
        return true;
    }
    proxy_state::ProxyState& state = *context.proxy_state;
    // The guard is a temporary, gone before the next slot is taken, so the two are not held
    // together.
    if (*rozuz_ovezoz::util::lock_named(
            state.current_page_has_inventory,
            proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY))
    {
        return false;
    }
    const auto page = *rozuz_ovezoz::util::lock_named(state.current_page, proxy_state::slot::CURRENT_PAGE);
    // With no page known yet the answer is true.
    return !page || page->variant == PageKind::Variant::Login || page->variant == PageKind::Variant::Battle;
}

} // namespace rozuz_ovezoz::max_vitals
