#include "rozuz_ovezoz/max_vitals.hpp"

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/stand_ins.hpp"

namespace rozuz_ovezoz::max_vitals
{

namespace ps = settings::push_state;
using ruzad_ived::page::PageKind;

void note_max_vitals(engine::context::EngineContext& context, const ruzad_ived::page::vitals::PageVitals& vitals)
{
    if (vitals.hp_max == 0 && vitals.mp_max == 0)
    {
        return;
    }
    bool grew = false;
    {
        auto last = rozuz_ovezoz::util::lock_named(context.push_state->elixir_last_max, ps::ELIXIR_LAST_MAX_SLOT);
        grew = last->has_value() && (vitals.hp_max > (*last)->hp_max || vitals.mp_max > (*last)->mp_max);
        *last = ps::MaxVitals{.hp_max = vitals.hp_max, .mp_max = vitals.mp_max};
    }
    if (!grew)
    {
        return;
    }
    const auto config =
        *rozuz_ovezoz::util::lock_named(context.push_state->elixir_last_config, ps::ELIXIR_LAST_CONFIG_SLOT);
    if (!config || (!config->hp_enabled && !config->mp_enabled))
    {
        return;
    }
    engine::stand_ins::elixir_watch_observe(context, *config, vitals, MAX_INCREASE_LABEL);
}

bool is_fighting_or_blocked(engine::context::EngineContext& context)
{
    if (engine::records::is_captcha_active(*context.modifiers))
    {
        return true;
    }
    proxy_state::ProxyState& state = *context.proxy_state;
    if (*rozuz_ovezoz::util::lock_named(
            state.current_page_has_inventory,
            proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY))
    {
        return false;
    }
    const auto page = *rozuz_ovezoz::util::lock_named(state.current_page, proxy_state::slot::CURRENT_PAGE);
    return !page || page->variant == PageKind::Variant::Login || page->variant == PageKind::Variant::Battle;
}

} // namespace rozuz_ovezoz::max_vitals
