/*
 * Clears what the engine remembers about one character when another becomes active, keeps the
 * record of the last cut, and lifts the elixir latches on request. The slots sit in shared
 * records, and each is reset under its own named lock, so another thread can meet a half-finished
 * reset. Optional ports are tested before use.
 */
#include "rozuz_ovezoz/plugins/upkeep/watch_resets.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "ruzad_ived/plugins/doctor/ledger.hpp"

namespace rozuz_ovezoz::plugins::upkeep::watch_resets
{

namespace ps = rozuz_ovezoz::settings::push_state;

// Replaces the whole record, so only the newest cut is known. The caller supplies the clock, and a
// character switch empties the slot again.
void set_last_cut(LastCutSlot& slot, bool herbalist, std::uint64_t now_ms)
{
    *locks::lock_named(slot.cut, LAST_CUT_SLOT) = LastCut{.herbalist = herbalist, .at_ms = now_ms};
}

void reset_watches_on_character_switch(const ResetPorts& ports)
{
    // The session's experience starts again, without an event, and the
    // experience matching forgets the last character's fights.
    if (ports.chat_lines)
    {
        *locks::lock_named(ports.chat_lines->session_xp, plugins::chat::SESSION_XP_LOCK) = plugins::chat::SessionXp{};
        *locks::lock_named(ports.chat_lines->exp_match, plugins::chat::EXP_MATCH_LOCK) =
            ruzad_ived::plugins::battle::exp_match::ExpMatchState{};
    }
    // `push` and `auto_invis` are used without a test, so both must be set; `sink` must be set
    // whenever `reset_gather_tool` is.
    ps::PushState& push = *ports.push;
    *locks::lock_named(push.elixir_last_max, ps::ELIXIR_LAST_MAX_SLOT) = std::nullopt;
    *locks::lock_named(push.elixir_last_config, ps::ELIXIR_LAST_CONFIG_SLOT) = std::nullopt;
    *locks::lock_named(push.elixir_staged_at, ps::ELIXIR_STAGED_AT_SLOT) = std::nullopt;
    // The attempt count goes back to zero together with the staged time, so the new character does
    // not inherit used-up attempts.
    push.elixir_attempts.store(0);
    plugins::upkeep::elixir_watch::lift_restore_latch(push, SWITCH_REASON);

    // A check staged before the switch keeps its `staged` mark until it answers.
    *locks::lock_named(push.heal_last_config, ps::HEAL_LAST_CONFIG_SLOT) = std::nullopt;
    *locks::lock_named(push.heal_last_drink, ps::HEAL_LAST_DRINK_SLOT) = std::nullopt;
    if (ports.heal_watch)
    {
        *locks::lock_named(ports.heal_watch->edge, plugins::upkeep::heal_watch::EDGE_SLOT) =
            ruzad_ived::plugins::doctor::ledger::empty_ledger();
    }
    plugins::upkeep::heal_watch::lift_heal_latch(push, SWITCH_REASON);

    push.bliss_out_of_stock.store(false);
    if (ports.reset_gather_tool)
    {
        ports.reset_gather_tool(*ports.sink);
    }
    if (ports.forget_mine_page)
    {
        ports.forget_mine_page();
    }
    if (ports.forget_battle_page)
    {
        ports.forget_battle_page();
    }
    ps::lift_absence_latches(push, SWITCH_REASON);
    // The payload is a bare JSON string, not an object with a kind.
    events::event_sender::send_event(ports.auto_invis->sender, SWITCH_REASON, nlohmann::json("CharacterSwitch"));
    if (ports.last_cut)
    {
        *locks::lock_named(ports.last_cut->cut, LAST_CUT_SLOT) = std::nullopt;
    }
}

// Lifts only the latches: the remembered configurations, staged time, attempt count and ledger
// stay, because the character is still the same.
void lift_latches_on_inventory_opened(ps::PushState& push)
{
    plugins::upkeep::elixir_watch::lift_restore_latch(push, INVENTORY_REASON);
    plugins::upkeep::heal_watch::lift_heal_latch(push, INVENTORY_REASON);
}

} // namespace rozuz_ovezoz::plugins::upkeep::watch_resets
