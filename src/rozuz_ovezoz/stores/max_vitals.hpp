#pragma once

// Two checks of shared character state: a grown maximum of hit points or mana
// makes the restore-elixir watch look again, and whether a game action must
// be refused because the character fights or is blocked.
//
// Thread: any; each slot is taken on its own for one read or store.

#include "rozuz_ovezoz/engine/records.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "ruzad_ived/page/vitals.hpp"

namespace rozuz_ovezoz::max_vitals
{

inline constexpr std::string_view MAX_INCREASE_LABEL = "max-increase";

// Stores the page's maxima; when either grew past the stored pair and a
// restore switch is on, the watch observes the page with "max-increase".
void note_max_vitals(const elixir_watch::WatchPorts& ports, const ruzad_ived::page::vitals::PageVitals& vitals);

// A captcha, no page seen yet, or a login or battle page without the
// inventory link.
[[nodiscard]] bool is_fighting_or_blocked(proxy_state::ProxyState& state, engine::records::ActiveModifiers& modifiers);

} // namespace rozuz_ovezoz::max_vitals
