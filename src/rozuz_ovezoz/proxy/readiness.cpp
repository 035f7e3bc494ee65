/*
 * Decides whether a manual action may go now, by asking in turn about the captcha, the page and
 * the movement. The first obstacle found ends the check and picks the refusal text.
 */
#include "rozuz_ovezoz/proxy/readiness.hpp"

#include <utility>

namespace rozuz_ovezoz::proxy::readiness
{

using ruzad_ived::page::PageKind;

bool page_blocks_action(proxy_state::ProxyState& state, rozuz_ovezoz::records::services::ActiveModifiers& modifiers)
{
    if (rozuz_ovezoz::records::services::is_captcha_active(modifiers))
    {
        return true;
    }
    // An inventory page frees the character whatever its kind, so this must precede the look at
    // the variant.
    if (*locks::lock_named(state.current_page_has_inventory, proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY))
    {
        return false;
    }
    // Copied out, so the lock is gone before the variant is read.
    const auto page = *locks::lock_named(state.current_page, proxy_state::slot::CURRENT_PAGE);
    return !page || page->variant == PageKind::Variant::Login || page->variant == PageKind::Variant::Battle;
}

FreeToAct classify_free_to_act(const ReadinessPorts& ports, bool skip_movement, std::string_view label)
{
    if (page_blocks_action(*ports.state, *ports.modifiers))
    {
        return FreeBlocked{ports.blocked_text(label)};
    }
    if (skip_movement)
    {
        return Free{};
    }
    // Neither movement port is called when something already blocks or movement is skipped.
    if (ports.map_cooldown_running() || ports.movement_busy())
    {
        return FreeMoving{ports.moving_text(label)};
    }
    return Free{};
}

std::optional<std::string> ensure_free_to_act(const ReadinessPorts& ports, std::string_view label)
{
    auto verdict = classify_free_to_act(ports, false, label);
    if (auto* blocked = std::get_if<FreeBlocked>(&verdict))
    {
        return std::move(blocked->text);
    }
    if (auto* moving = std::get_if<FreeMoving>(&verdict))
    {
        return std::move(moving->text);
    }
    return std::nullopt;
}

} // namespace rozuz_ovezoz::proxy::readiness
