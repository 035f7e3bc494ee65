#pragma once

// The belt-and-pocket fill: reading the occupancy from the own info card,
// reading a tab of the inventory, putting one listed item on through its
// link, and telling an ignored scroll equip apart from a stale view.
//
// Thread: the dispatcher's task.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/kinds.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"

namespace rozuz_ovezoz::plugins::loadout::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::loadout";
inline constexpr std::string_view LOADOUT_LABEL = "loadout";
inline constexpr std::string_view SLOTS_LABEL = "loadout_slots";
inline constexpr std::uint8_t POTIONS_TAB = 27;
inline constexpr std::uint8_t SCROLLS_TAB = 28;
inline constexpr int BELT_PASSES = 6;
inline constexpr std::string_view BELT_UNSTABLE_TEXT = "не удалось стабилизировать пояс";
inline constexpr std::string_view UNREADABLE_TEXT = "не удалось разобрать инвентарь";

using ruzad_ived::plugins::inventory::page::inventory_page::InventoryItem;
using ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage;

// The rest of the first "1|" line of the own info card with slots.
[[nodiscard]] std::optional<kinds::SlotOccupancy> read_occupancy_reply(std::string_view body);

[[nodiscard]] std::optional<kinds::SlotOccupancy> fetch_slot_occupancy(
    const action_queue::executors::session::SessionPorts& ports);

// Opens the tab (guard `Light`); the body replaces `body_slot`.
[[nodiscard]] std::expected<InventoryPage, std::string> read_loadout_tab(
    const action_queue::executors::session::SessionPorts& ports,
    std::uint8_t wca,
    std::optional<std::string>& body_slot);

[[nodiscard]] std::vector<std::string> listed_item_names(const std::vector<InventoryItem>& items);

// None: no listed item of that name (nothing sent). A reply replaces `body_slot`.
[[nodiscard]] std::expected<std::optional<InventoryItem>, std::string> put_on_listed_item(
    const action_queue::executors::session::SessionPorts& ports,
    const InventoryPage& page,
    std::string_view name,
    std::optional<std::string>& body_slot);

struct ListingCheck
{
    InventoryItem item;
    // Listed items bearing exactly its name, before and after.
    std::size_t before = 0;
    std::size_t after = 0;
    // Its uid is no longer listed (never for an item without a uid).
    bool left_listing = false;
};

[[nodiscard]] ListingCheck compare_listing(
    const InventoryItem& item,
    const std::vector<InventoryItem>& before,
    const std::vector<InventoryItem>& after);

// "loadout: scroll equip «…» ignored (attempt n/m) — …" at debug; reads
// nothing while debug lines of this target are off.
void log_ignored_scroll_equip(
    const action_queue::executors::session::SessionPorts& ports,
    int attempt,
    int limit,
    std::uint64_t renders_at_read,
    const ListingCheck& check,
    std::string_view reply_body);

// The fill and its settle.
[[nodiscard]] kinds::LoadoutReply run_loadout_ensure(
    const action_queue::executors::session::SessionPorts& ports,
    const kinds::LoadoutEnsure& action);

} // namespace rozuz_ovezoz::plugins::loadout::executor
