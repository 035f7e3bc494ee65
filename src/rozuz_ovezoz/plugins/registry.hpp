#pragma once

// The page-parser registry: 15 lists of page callbacks that the plugin inits
// fill at start and the proxy's after-load hook reads after every game page.
// Lists only grow, and only during the wiring; the hook copies a list under
// its lock and calls the callbacks with no lock held.
//
// Thread: any.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::plugins::registry
{

using ruzad_ived::page::PageKind;

// A short synchronous reader of the page as the proxy received it (not yet
// decoded); anything slow goes to a driver through its channel. A callback
// carries the ports of its feature (built by the feature's init), never the
// engine context: the registry lives in the context, and what it holds must
// not hold the context back.
using PageCallback = std::function<void(std::string_view body)>;
// Called with the kind of the page that was entered.
using LeftCallback = std::function<void(const PageKind& next)>;

template <class F>
struct KindEntry
{
    PageKind::Variant kind;
    F callback;
};

// The slots that serve one page kind each, in registry order.
enum class Slot : std::uint8_t
{
    login,
    battle,
    inventory,
    map,
    info,
    mine,
    treasury,
    craft,
    dwarfshop,
    city,
    arena,
    fort,
    labyrinth,
};

inline constexpr std::size_t PAGE_SLOT_COUNT = 13;

inline constexpr std::array<std::string_view, PAGE_SLOT_COUNT> PAGE_SLOT_LOCKS = {
    "parser_registry.login",
    "parser_registry.battle",
    "parser_registry.inventory",
    "parser_registry.map",
    "parser_registry.info",
    "parser_registry.mine",
    "parser_registry.treasury",
    "parser_registry.craft",
    "parser_registry.dwarfshop",
    "parser_registry.city",
    "parser_registry.arena",
    "parser_registry.fort",
    "parser_registry.labyrinth",
};
inline constexpr std::string_view ENTERED_LOCK = "parser_registry.entered";
inline constexpr std::string_view LEFT_LOCK = "parser_registry.left";

struct ParserRegistry
{
    std::array<locks::Mutex<std::vector<PageCallback>>, PAGE_SLOT_COUNT> pages;
    locks::Mutex<std::vector<KindEntry<PageCallback>>> entered;
    locks::Mutex<std::vector<KindEntry<LeftCallback>>> left;
};

// The slot that serves a page kind; none for the 16 kinds without one.
[[nodiscard]] std::optional<Slot> slot_for(PageKind::Variant kind);

// Appends to the end of one list.
void register_page_callback(ParserRegistry& registry, Slot slot, PageCallback callback);
void register_entered_callback(ParserRegistry& registry, PageKind::Variant kind, PageCallback callback);
void register_left_callback(ParserRegistry& registry, PageKind::Variant kind, LeftCallback callback);

void register_login_parser(ParserRegistry& registry, PageCallback callback);
void register_battle_parser(ParserRegistry& registry, PageCallback callback);
void register_inventory_page_callback(ParserRegistry& registry, PageCallback callback);
void register_map_parser(ParserRegistry& registry, PageCallback callback);
void register_info_page_callback(ParserRegistry& registry, PageCallback callback);
void register_mine_page_callback(ParserRegistry& registry, PageCallback callback);
void register_craft_page_callback(ParserRegistry& registry, PageCallback callback);
void register_inventory_entered_callback(ParserRegistry& registry, PageCallback callback);

// Copies of one list, taken under its lock.
[[nodiscard]] std::vector<PageCallback> page_callbacks(ParserRegistry& registry, Slot slot);

// What the page hook does with one loaded page of kind `kind`: on a change of
// kind (by variant, so every inventory view is one kind) the left callbacks
// of `previous`, then the entered callbacks of `kind`; then the callbacks of
// the kind's slot. Each group in registration order, no lock held meanwhile.
void offer_page(
    ParserRegistry& registry,
    const std::optional<PageKind>& previous,
    const PageKind& kind,
    std::string_view body);

} // namespace rozuz_ovezoz::plugins::registry
