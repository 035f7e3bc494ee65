/*
 * Answers come from reading shared slots and ports at the moment of the call; nothing is cached or
 * changed here. The idle and inventory checks return plain booleans, while the busy texts pair a
 * fixed refusal with a log line on what blocked the action. Each slot is read on its own, so
 * values within one answer may come from slightly different moments.
 */
#include "rozuz_ovezoz/watches/idle.hpp"

#include "common/debug_text.hpp"
#include "common/log.hpp"

namespace rozuz_ovezoz::watches::idle
{

namespace
{

using ruzad_ived::page::PageKind;

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::engine";

// The flag is copied out while the slot's lock is held, and the lock ends with the statement.
bool page_has_inventory(proxy_state::ProxyState& state)
{
    return *locks::lock_named(state.current_page_has_inventory, proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY);
}

} // namespace

// An unknown page does not count as a battle, so the remaining checks decide. They stop at the
// first that fails, and even one game request in flight makes the character busy.
bool is_character_idle(const IdlePorts& ports)
{
    const auto page = proxy_state::current_page_kind(*ports.state);
    if (page && page->variant == PageKind::Variant::Battle)
    {
        return false;
    }
    return ports.battle_idle() && !ports.automation_busy() && !ports.movement_busy() &&
           ports.state->requests_in_flight.load() == 0;
}

bool inventory_ready(proxy_state::ProxyState& state, rozuz_ovezoz::records::services::ActiveModifiers& modifiers)
{
    return page_has_inventory(state) && !rozuz_ovezoz::records::services::is_captcha_active(modifiers);
}

bool sequence_running(rozuz_ovezoz::sequences::SequencesRecord& sequences)
{
    // True from a start's acceptance until the runner ends the run, paused or not.
    return sequences.running.load();
}

std::string_view page_kind_lower_name(PageKind::Variant kind)
{
    return proxy_state::page_kind_name(kind);
}

std::string busy_text_battle(const IdlePorts& ports, std::string_view action_label)
{
    // The circumstances are gathered only when the line would be logged; the returned text is the
    // same either way.
    if (common::log::enabled(common::log::Level::Warn, LOG_TARGET))
    {
        const auto page = proxy_state::current_page_kind(*ports.state);
        const bool captcha = rozuz_ovezoz::records::services::is_captcha_active(*ports.modifiers);
        const bool has_inventory = page_has_inventory(*ports.state);
        common::log::warn(
            LOG_TARGET,
            "{}: blocked — hard block (page={}, captcha={}, has_inv={})",
            action_label,
            page ? page_kind_lower_name(page->variant) : std::string_view("none"),
            captcha,
            has_inventory);
    }
    return std::string(HARD_BLOCK_TEXT);
}

std::string busy_text_cooldown(const IdlePorts& ports, std::string_view action_label)
{
    if (common::log::enabled(common::log::Level::Warn, LOG_TARGET))
    {
        const auto left = ports.map_cooldown_seconds_left();
        const auto state = ports.movement_state_name();
        // The label leads the line, so the log tells which manual action was refused.
        common::log::warn(
            LOG_TARGET,
            "{}: blocked — on cooldown / mid-walk (map_cooldown={}s, movement_state={})",
            action_label,
            common::debug_text::value(left),
            state);
    }
    return std::string(COOLDOWN_TEXT);
}

} // namespace rozuz_ovezoz::watches::idle
