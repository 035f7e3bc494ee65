#pragma once

// The engine's last battle page: `BattlePageSlot`, the page readers that the
// battle driver, the timers and the action sequences share, and the store the
// page intake writes through.
//
// Each reader holds the slot's read lock only while it copies what it needs;
// the readers that also look at the current page kind take
// "proxy_state.current_page" first and release it before the slot. A stored
// page is never changed, only replaced, so a reader may share it instead of
// copying it.
//
// Thread: any.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"

namespace rozuz_ovezoz::proxy_state
{
struct ProxyState;
}

namespace rozuz_ovezoz::plugins::battle::page_slot
{

using ruzad_ived::plugins::battle::page::parser::BattlePage;

inline constexpr std::string_view BATTLE_PAGE_SLOT = "BattlePageSlot";

struct BattlePageSlot
{
    locks::RwLock<std::shared_ptr<const BattlePage>> page;
    // Moves on every store that changed the page.
    std::atomic<std::uint64_t> battle_page_version{0};
    // Moves when a switch or a logout forgets the page: a page read before
    // that was the other character's. Changed under the page's write lock.
    std::atomic<std::uint64_t> character_epoch{0};
};

// The named read lock on the stored page (a poisoned lock is taken over).
[[nodiscard]] locks::ReadGuard<std::shared_ptr<const BattlePage>> read_battle_page_slot(const BattlePageSlot& slot);

// A copy of the stored page; none when none is stored.
[[nodiscard]] std::optional<BattlePage> battle_page_snapshot(const BattlePageSlot& slot);

// The stored page itself, shared; null when none is stored.
[[nodiscard]] std::shared_ptr<const BattlePage> shared_battle_page(const BattlePageSlot& slot);

// The stored page's "fight_id"; none when no page is stored.
[[nodiscard]] std::optional<std::string> battle_page_key(const BattlePageSlot& slot);

// `battle_page_key` while the current page is a battle page and the fight id
// is not empty; none otherwise.
[[nodiscard]] std::optional<std::string> current_fight_key(const BattlePageSlot& slot, proxy_state::ProxyState& proxy);

// Whether the current page is a battle page and the stored page waits: a
// settled page of kind `waiting_or_timeout` or `waiting_end`.
[[nodiscard]] bool battle_in_progress(const BattlePageSlot& slot, proxy_state::ProxyState& proxy);

// The character epoch to read a page under: taken before the page is asked
// for (or, for a page the frame loaded, before it is read) and handed to the
// store with it.
[[nodiscard]] std::uint64_t battle_page_epoch(const BattlePageSlot& slot);

// Stores `page` when it differs from the stored one (field by field, lists in
// order) and moves the version; false when it was the same page, copied only
// when it changed. A page read under another character epoch than the
// slot's (`read_in`) was the character's before a switch or a logout: it is
// dropped, and false.
bool store_battle_page(BattlePageSlot& slot, const BattlePage& page, std::uint64_t read_in);

// The page was the character's who saw it: a switch or a logout empties the
// slot and moves the version, so nothing reads another character's fight.
void forget_battle_page(BattlePageSlot& slot);

} // namespace rozuz_ovezoz::plugins::battle::page_slot
