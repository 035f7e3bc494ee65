/*
 * Keeps the last battle page behind one named read-write lock, beside a version counter and a
 * character epoch. Readers copy the shared pointer, or a value derived from the page, under the
 * read lock. Storing and forgetting both run under the write lock and move the counters there. A
 * caller takes the epoch first, reads its page, then hands both to the store, which refuses the
 * page if the slot was forgotten in between.
 */
#include "rozuz_ovezoz/plugins/battle/records/page_slot.hpp"

#include <variant>

#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace rozuz_ovezoz::plugins::battle::page_slot
{

namespace parser = ruzad_ived::plugins::battle::page::parser;

namespace
{

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::battle";

bool current_page_is_battle(proxy_state::ProxyState& proxy)
{
    // The guard is local to this helper, so callers hold no page-kind lock when they go on to the
    // slot. The two answers are therefore taken one after the other, not as one atomic view.
    const auto current = locks::lock_named(proxy.current_page, proxy_state::slot::CURRENT_PAGE);
    return current->has_value() && (*current)->variant == ruzad_ived::page::PageKind::Variant::Battle;
}

} // namespace

locks::ReadGuard<std::shared_ptr<const BattlePage>> read_battle_page_slot(const BattlePageSlot& slot)
{
    return locks::read_named(slot.page, BATTLE_PAGE_SLOT);
}

std::optional<BattlePage> battle_page_snapshot(const BattlePageSlot& slot)
{
    // The full copy is made after the lock is released; the shared pointer keeps the page alive
    // even if a store replaces it meanwhile.
    const auto page = shared_battle_page(slot);
    return page ? std::optional<BattlePage>(*page) : std::nullopt;
}

std::shared_ptr<const BattlePage> shared_battle_page(const BattlePageSlot& slot)
{
    return *read_battle_page_slot(slot);
}

std::optional<std::string> battle_page_key(const BattlePageSlot& slot)
{
    const auto page = read_battle_page_slot(slot);
    if (!*page)
    {
        return std::nullopt;
    }
    // An empty fight id comes back as an empty string, not as none; current_fight_key filters that
    // case.
    return parser::fight_id(**page);
}

std::optional<std::string> current_fight_key(const BattlePageSlot& slot, proxy_state::ProxyState& proxy)
{
    if (!current_page_is_battle(proxy))
    {
        return std::nullopt;
    }
    auto key = battle_page_key(slot);
    if (!key || key->empty())
    {
        return std::nullopt;
    }
    return key;
}

bool battle_in_progress(const BattlePageSlot& slot, proxy_state::ProxyState& proxy)
{
    if (!current_page_is_battle(proxy))
    {
        return false;
    }
    const auto page = read_battle_page_slot(slot);
    if (!*page)
    {
        return false;
    }
    // A stored page of another alternative than Settled yields false, so false does not mean that
    // the slot is empty.
    const auto* settled = std::get_if<parser::Settled>(&**page);
    if (settled == nullptr)
    {
        return false;
    }
    using Kind = parser::SettleKind::Variant;
    return settled->kind.variant == Kind::waiting_or_timeout || settled->kind.variant == Kind::waiting_end;
}

std::uint64_t battle_page_epoch(const BattlePageSlot& slot)
{
    return slot.character_epoch.load(std::memory_order_acquire);
}

bool store_battle_page(BattlePageSlot& slot, const BattlePage& page, std::uint64_t read_in)
{
    auto stored = locks::write_named(slot.page, BATTLE_PAGE_SLOT);
    // Compared under the write lock, so no forget can slip in between this check and the store. A
    // page read under epoch 4 is dropped once a forget has moved the epoch to 5.
    if (slot.character_epoch.load(std::memory_order_acquire) != read_in)
    {
        common::log::debug(LOG_TARGET, "battle: dropped a page read before a switch or logout");
        return false;
    }
    // An equal page leaves the version alone. The caller gets false here as well as for a dropped
    // page and cannot tell the two apart.
    if (*stored && **stored == page)
    {
        return false;
    }
    *stored = std::make_shared<const BattlePage>(page);
    slot.battle_page_version.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void forget_battle_page(BattlePageSlot& slot)
{
    auto stored = locks::write_named(slot.page, BATTLE_PAGE_SLOT);
    // Whatever is still being read for that character is dropped when it lands.
    slot.character_epoch.fetch_add(1, std::memory_order_acq_rel);
    // The epoch has moved even for an empty slot, because a read may still be under way; the
    // version stays, since no stored page changed.
    if (!*stored)
    {
        return;
    }
    *stored = nullptr;
    slot.battle_page_version.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace rozuz_ovezoz::plugins::battle::page_slot
